// LAN datagrams: answers to the app's print-agent probe and the DNS-SD
// records it reads, and the DNS queries the agent's responder answers. Any
// host on the LAN can send these.

#include "features/printers/runtime/agent_discovery.h"
#include "fuzz_support.h"
#include "network/mdns_responder.h"

#include <QHostAddress>

using namespace qiro::app::printers;

namespace {

qiro::agent::MdnsServiceRecord sampleRecord() {
    qiro::agent::MdnsServiceRecord r;
    r.serviceType = QStringLiteral("_qiroprint._tcp.local.");
    r.instanceName = QStringLiteral("Qiro-Agent-3f2a9c01");
    r.hostName = QStringLiteral("Qiro-Agent-3f2a9c01.local.");
    r.port = 9500;
    r.address = QHostAddress(QStringLiteral("127.0.0.1"));
    r.txt = {{QStringLiteral("device_id"), QStringLiteral("dev-1")},
             {QStringLiteral("version"), QStringLiteral("0.1.0")}};
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qiro::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto answer = LanProbeDiscovery::parseAnswer(datagram, QHostAddress(QStringLiteral("127.0.0.1")))) {
        LanProbeDiscovery table(true);
        table.setDevices({*answer});
        (void)table.discoveredPrinters();
    }

    // The same bytes as TXT strings of a DNS-SD answer.
    const QStringList strings = QString::fromUtf8(datagram).split(QLatin1Char('\0'));
    QVariantMap raw;
    raw[QStringLiteral("port")] = size > 0 ? int(data[0]) << 8 | int(size) : 9500;
    QVariantMap txt;
    const QMap<QString, QString> lines = parseTxtLines(strings);
    for (auto it = lines.begin(); it != lines.end(); ++it)
        txt[it.key()] = it.value();
    raw[QStringLiteral("rawTxtRecords")] = txt;
    (void)MdnsDiscoveryService::fromRaw(raw).toString();

    static const qiro::agent::MdnsServiceRecord record = sampleRecord();
    qiro::fuzz::refusalAllowed([&] { (void)qiro::agent::mdns::answerQuery(datagram, record, size % 2 == 1); });
    return 0;
}
