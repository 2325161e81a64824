/*
 * Finds print agents on the local network in two independent ways. IoPrintDiscovery asks over
 * multicast DNS for the service type, collects the answers in a Records table, asks again for what
 * is missing and returns loose maps, which MdnsDiscoveryService turns into typed agents.
 * LanProbeDiscovery sends a small JSON probe to loopback and broadcast addresses, and merges the
 * answers into a device list that it keeps between probes. Both read from a UDP socket that lives
 * for one search and share waitForDatagram(). Malformed datagrams are dropped without ending the
 * search.
 */
#include "features/printers/runtime/agent_discovery.h"

#include "common/json/json.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtEndian>

Q_LOGGING_CATEGORY(printDiscoveryLog, "PlatformPrintDiscovery")

namespace qiro::app::printers {

namespace {

const QHostAddress kMdnsGroup(QStringLiteral("224.0.0.251"));
constexpr quint16 kMdnsPort = 5353;
// Kept in lower case because parseMessage() compares it with names that went through lower().
const QString kServiceType = QStringLiteral("_qiroprint._tcp.local");
const QString kInstanceSuffix = QStringLiteral("._qiroprint._tcp.local");

enum : quint16 { kTypeA = 1, kTypePtr = 12, kTypeTxt = 16, kTypeSrv = 33 };

// Builds a DNS query: a 12-byte header with one question, then the name as length-prefixed labels,
// the type and the class. "_qiroprint._tcp.local" is written as 10 "_qiroprint", 4 "_tcp", 5
// "local" and a closing 0, which makes 39 bytes in all.
QByteArray question(const QString &name, quint16 type) {
    QByteArray m(12, '\0');
    m[5] = 1; // one question
    for (const QString &label : name.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray l = label.toUtf8();
        m.append(char(l.size()));
        m.append(l);
    }
    m.append('\0');
    m.append(char(type >> 8));
    m.append(char(type & 0xff));
    m.append(char(0x00));
    m.append(char(0x01)); // IN
    return m;
}

// A name at `pos` (labels and compression pointers); `pos` moves past it.
std::optional<QString> readName(const QByteArray &m, int &pos) {
    QStringList labels;
    int p = pos;
    bool jumped = false;
    // The limit on steps ends a name whose compression pointers lead back to themselves, which
    // would otherwise loop forever.
    for (int guard = 0; guard < 64; ++guard) {
        if (p >= m.size()) return std::nullopt;
        const auto len = static_cast<quint8>(m[p]);
        if (len == 0) {
            // After a jump, pos already stands behind the pointer, where the record goes on; the
            // place where the jumped-to name ends does not matter to the caller.
            if (!jumped) pos = p + 1;
            return labels.join(QLatin1Char('.'));
        }
        // Two set top bits mark a pointer, and the other 14 bits are an offset from the start of
        // the message. The bytes c0 0c point to offset 12, the first byte after the header, and
        // take up two bytes in the record.
        if ((len & 0xc0) == 0xc0) {
            if (p + 1 >= m.size()) return std::nullopt;
            const int target = ((len & 0x3f) << 8) | static_cast<quint8>(m[p + 1]);
            if (!jumped) pos = p + 2;
            jumped = true;
            p = target;
            continue;
        }
        if (p + 1 + len > m.size()) return std::nullopt;
        labels << QString::fromUtf8(m.mid(p + 1, len));
        p += 1 + len;
    }
    return std::nullopt;
}

// DNS names compare without regard to case, and a closing dot carries no meaning. Names used as
// keys in Records pass through here, so lookups match however the sender wrote them.
QString lower(QString s) {
    s = s.toLower();
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

// Gathers records over all datagrams of one search, whatever order they arrive in. A later SRV,
// TXT or A record for the same name replaces the earlier one.
struct Records {
    QStringList ptrOrder;                       // instance names in the order first heard
    QMap<QString, QString> ptrName;             // lower-cased -> as sent
    QMap<QString, std::pair<QString, int>> srv; // instance -> target, port
    QMap<QString, QStringList> txt;             // instance -> strings
    QMap<QString, QString> a;                   // host -> address
    int ptrAnswers = 0;
};

// Adds the usable records of one datagram to the table. It stops at the first record that does not
// fit into the datagram and keeps those read before it.
void parseMessage(const QByteArray &m, Records &r) {
    if (m.size() < 12) return;
    const quint16 flags = qFromBigEndian<quint16>(m.constData() + 2);
    if (!(flags & 0x8000)) return; // a question, not an answer
    const int qd = qFromBigEndian<quint16>(m.constData() + 4);
    // Answer, authority and additional records are read alike, because a responder may put the
    // SRV, TXT and A records of an instance into the additional section of its PTR answer.
    const int rrCount = qFromBigEndian<quint16>(m.constData() + 6) + qFromBigEndian<quint16>(m.constData() + 8) +
                        qFromBigEndian<quint16>(m.constData() + 10);
    int pos = 12;
    for (int i = 0; i < qd; ++i) {
        if (!readName(m, pos)) return;
        // Skips the type and class of the question, two bytes each.
        pos += 4;
    }
    for (int i = 0; i < rrCount; ++i) {
        const auto name = readName(m, pos);
        // Ten fixed bytes follow the name: type 2, class 2, time to live 4, data length 2.
        if (!name || pos + 10 > m.size()) return;
        const quint16 type = qFromBigEndian<quint16>(m.constData() + pos);
        const quint32 ttl = qFromBigEndian<quint32>(m.constData() + pos + 4);
        const int rdlen = qFromBigEndian<quint16>(m.constData() + pos + 8);
        pos += 10;
        if (pos + rdlen > m.size()) return;
        const int rdata = pos;
        // Moved on before the data is looked at, so a skipped or unknown record still leaves pos
        // at the next one. The data is read through a separate index, as names in it may point
        // elsewhere in the message.
        pos += rdlen;
        if (ttl == 0) continue; // goodbye
        const QString key = lower(*name);
        if (type == kTypePtr && key == kServiceType) {
            int p = rdata;
            if (auto target = readName(m, p)) {
                const QString t = lower(*target);
                // A repeated instance keeps the place it was first heard in.
                if (!r.ptrOrder.contains(t)) r.ptrOrder << t;
                r.ptrName[t] = *target;
                ++r.ptrAnswers;
            }
        } else if (type == kTypeSrv && rdlen >= 7) {
            // SRV data holds priority, weight and port in two bytes each, then the target name.
            // The port is thus at offset 4 and the name at 6, and the shortest possible data is 7
            // bytes.
            const int port = qFromBigEndian<quint16>(m.constData() + rdata + 4);
            int p = rdata + 6;
            if (auto target = readName(m, p)) r.srv[key] = {lower(*target), port};
        } else if (type == kTypeTxt) {
            // TXT data is a row of strings, each behind one length byte: 3 "a=b" adds "a=b" and
            // moves p on by 4.
            QStringList strings;
            int p = rdata;
            while (p < rdata + rdlen) {
                const int len = static_cast<quint8>(m[p]);
                strings << QString::fromUtf8(m.mid(p + 1, len));
                p += 1 + len;
            }
            r.txt[key] = strings;
        } else if (type == kTypeA && rdlen == 4) {
            r.a[key] = QHostAddress(qFromBigEndian<quint32>(m.constData() + rdata)).toString();
        }
    }
}

// A datagram arrived within `timeout` (a bound UDP socket is never "connected",
// so the socket wait helpers do not apply).
QCoro::Task<bool> waitForDatagram(QUdpSocket &socket, std::chrono::milliseconds timeout) {
    // Datagrams that are already queued may not raise readyRead again, so waiting for the signal
    // first could use up the whole timeout with data at hand.
    if (socket.hasPendingDatagrams()) co_return true;
    auto signal = qCoro(&socket, &QUdpSocket::readyRead, timeout);
    const auto fired = co_await std::move(signal);
    co_return fired.has_value() || socket.hasPendingDatagrams();
}

QCoro::Task<void> drain(QUdpSocket &socket, Records &records) {
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket.receiveDatagram(9000);
        parseMessage(d.data(), records);
    }
    co_return;
}

// Reads until nothing has arrived for `silence`, or until `done` holds.
QCoro::Task<void> readUntilQuiet(QUdpSocket &socket, Records &records, std::chrono::milliseconds silence,
                                 const std::function<bool()> &done) {
    // The silence is counted anew after each arrival. With 3000 ms and datagrams at 1000 and 2500
    // ms, reading ends at about 5500 ms. The condition is tested before the first wait, so one
    // that already holds costs no time, and an empty function means no early end.
    for (;;) {
        if (done && done()) co_return;
        if (!socket.hasPendingDatagrams()) {
            const bool arrived = co_await waitForDatagram(socket, silence);
            if (!arrived) co_return;
        }
        co_await drain(socket, records);
    }
}

} // namespace

QMap<QString, QString> parseTxtLines(const QStringList &strings) {
    QMap<QString, QString> out;
    // Joining and splitting again treats one string with several lines in it like several strings.
    for (const QString &line : strings.join(QLatin1Char('\n')).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char('='));
        // Only lines with exactly one "=" are kept: "name=Bar" gives an entry, while "name" and
        // "a=b=c" are skipped. A repeated key keeps its last value.
        if (parts.size() != 2) continue;
        out[parts[0].trimmed()] = parts[1].trimmed();
    }
    return out;
}

QString DiscoveredPrintAgent::toString() const {
    return QStringLiteral("DiscoveredPrintAgent(%1 @ %2:%3, deviceId: %4)")
        .arg(instanceName, ip)
        .arg(port)
        .arg(deviceId.value_or(QStringLiteral("null")));
}

IoPrintDiscovery::IoPrintDiscovery(bool loopbackOnly) : loopbackOnly_(loopbackOnly) {}

// Surrounding blanks and case do not matter, so " Loopback " counts; an unset variable gives
// false.
bool IoPrintDiscovery::loopbackFromEnvironment() {
    return qEnvironmentVariable("QIRO_AGENT_PRESENCE").trimmed().toLower() == QLatin1String("loopback");
}

QCoro::Task<std::vector<QVariantMap>> IoPrintDiscovery::discoverRawAgents(std::chrono::milliseconds window) {
    std::vector<QVariantMap> results;
    QUdpSocket socket;
    try {
        // The system picks the port. Responders answer a query that does not come from the mDNS
        // port directly to its sender, so the socket gets its answers without joining the
        // multicast group.
        if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
            qCWarning(printDiscoveryLog).noquote() << "mDNS discovery IO error" << socket.errorString();
            co_return results;
        }
        if (loopbackOnly_) {
            for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
                if (iface.flags() & QNetworkInterface::IsLoopBack) socket.setMulticastInterface(iface);
        }
        socket.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(255));
        auto ask = [&socket](const QString &name, quint16 type) {
            socket.writeDatagram(question(name, type), kMdnsGroup, kMdnsPort);
        };
        Records records;
        ask(kServiceType, kTypePtr);
        const std::function<bool()> never;
        co_await readUntilQuiet(socket, records, window, never);
        for (const QString &instance : records.ptrOrder) {
            // Records that came along with the browse answer are used as they are; only a missing
            // one is asked for, under the name as the agent sent it.
            if (!records.srv.contains(instance)) {
                ask(records.ptrName[instance], kTypeSrv);
                const std::function<bool()> hasSrv = [&records, instance] { return records.srv.contains(instance); };
                co_await readUntilQuiet(socket, records, kResolveWait, hasSrv);
            }
            // Missing TXT data does not drop the agent; it is listed with its ids, version and
            // name unset. This wait has no early end and lasts until kResolveWait has passed in
            // silence.
            if (!records.txt.contains(instance)) {
                ask(records.ptrName[instance], kTypeTxt);
                co_await readUntilQuiet(socket, records, kResolveWait, never);
            }
            // The port and the host name come from the SRV record, so an instance without one
            // cannot be reached and is left out. The same goes below for a host without an IPv4
            // address.
            if (!records.srv.contains(instance)) continue;
            const auto [target, port] = records.srv[instance];
            if (!records.a.contains(target)) {
                ask(target, kTypeA);
                const QString host = target;
                const std::function<bool()> hasA = [&records, host] { return records.a.contains(host); };
                co_await readUntilQuiet(socket, records, kResolveWait, hasA);
            }
            const QString ip = records.a.value(target);
            if (ip.isEmpty()) continue;
            const QMap<QString, QString> txt = parseTxtLines(records.txt.value(instance));
            QString instanceName = records.ptrName[instance];
            if (instanceName.endsWith(QLatin1Char('.'))) instanceName.chop(1);
            // Leaves the readable part of the name: "Kitchen._qiroprint._tcp.local" becomes
            // "Kitchen".
            const int at = instanceName.indexOf(kInstanceSuffix);
            if (at >= 0) instanceName.remove(at, kInstanceSuffix.size());
            QVariantMap raw;
            raw[QStringLiteral("instanceName")] = instanceName;
            raw[QStringLiteral("ip")] = ip;
            raw[QStringLiteral("port")] = port;
            // A key that the agent did not send becomes an invalid QVariant, which fromRaw() reads
            // as an absent value and not as empty text.
            auto txtValue = [&txt](const char *key) {
                return txt.contains(QLatin1String(key)) ? QVariant(txt.value(QLatin1String(key))) : QVariant();
            };
            raw[QStringLiteral("deviceId")] = txtValue("device_id");
            raw[QStringLiteral("installationId")] = txtValue("installation_id");
            raw[QStringLiteral("version")] = txtValue("version");
            raw[QStringLiteral("name")] = txtValue("name");
            QVariantMap txtMap;
            for (auto it = txt.begin(); it != txt.end(); ++it)
                txtMap[it.key()] = it.value();
            raw[QStringLiteral("rawTxtRecords")] = txtMap;
            results.push_back(raw);
        }
    } catch (const std::exception &e) {
        // An exception ends the search, but the agents resolved before it are still returned.
        qCWarning(printDiscoveryLog).noquote() << "mDNS discovery IO error" << e.what();
    }
    socket.close();
    co_return results;
}

std::unique_ptr<PrintDiscovery> getPrintDiscovery() { return std::make_unique<IoPrintDiscovery>(); }

// A null argument is replaced by the default discovery, so discoverAgents() has an object to call.
MdnsDiscoveryService::MdnsDiscoveryService(std::shared_ptr<PrintDiscovery> discovery)
    : discovery_(discovery ? std::move(discovery) : std::shared_ptr<PrintDiscovery>(getPrintDiscovery())) {}

DiscoveredPrintAgent MdnsDiscoveryService::fromRaw(const QVariantMap &raw) {
    auto optText = [&raw](const char *key) -> std::optional<QString> {
        const QVariant v = raw.value(QLatin1String(key));
        if (!v.isValid() || v.isNull()) return std::nullopt;
        return v.toString();
    };
    DiscoveredPrintAgent a;
    a.instanceName = raw.value(QStringLiteral("instanceName")).toString();
    a.ip = raw.value(QStringLiteral("ip")).toString();
    const QVariant port = raw.value(QStringLiteral("port"));
    // Maps from another PrintDiscovery may lack a port; they get the same default that the agent
    // client puts on an address without one.
    a.port = port.isValid() && !port.isNull() ? port.toInt() : 9500;
    a.deviceId = optText("deviceId");
    a.installationId = optText("installationId");
    a.version = optText("version");
    a.name = optText("name");
    const QVariant txt = raw.value(QStringLiteral("rawTxtRecords"));
    if (txt.isValid() && !txt.isNull()) {
        QMap<QString, QString> map;
        const QVariantMap m = txt.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            map[it.key()] = it.value().toString();
        a.rawTxtRecords = map;
    }
    return a;
}

QCoro::Task<std::vector<DiscoveredPrintAgent>> MdnsDiscoveryService::discoverAgents() {
    // Holds the discovery object alive through the wait, even if the service is destroyed
    // meanwhile.
    auto discovery = discovery_;
    const std::vector<QVariantMap> raw = co_await discovery->discoverRawAgents(kBrowseWindow);
    std::vector<DiscoveredPrintAgent> out;
    for (const QVariantMap &r : raw)
        out.push_back(fromRaw(r));
    co_return out;
}

LanProbeDiscovery::LanProbeDiscovery(bool loopbackOnly, quint16 probePort)
    : loopbackOnly_(loopbackOnly), probePort_(probePort) {}

QCoro::Task<std::vector<LanDeviceInfo>> LanProbeDiscovery::probe(std::chrono::milliseconds window) {
    QUdpSocket socket;
    // Bound to loopback, the socket exchanges datagrams with this computer alone. If binding
    // fails, the caller still gets the printers that earlier probes found.
    if (!socket.bind(QHostAddress(loopbackOnly_ ? QHostAddress::LocalHost : QHostAddress::AnyIPv4), 0))
        co_return discoveredPrinters();
    const QByteArray probe = "{\"type\":\"qiro_lan_probe\"}";
    std::vector<QHostAddress> targets{QHostAddress(QHostAddress::LocalHost)};
    // The general broadcast is joined by the broadcast address of each IPv4 network of this
    // computer. One device may therefore get the probe, and answer it, more than once; the merge
    // below takes care of that.
    if (!loopbackOnly_) {
        targets.push_back(QHostAddress(QHostAddress::Broadcast));
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
            for (const QNetworkAddressEntry &e : iface.addressEntries())
                if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.broadcast().isNull())
                    targets.push_back(e.broadcast());
    }
    for (const QHostAddress &t : targets)
        socket.writeDatagram(probe, t, probePort_);
    std::vector<LanDeviceInfo> found;
    QElapsedTimer timer;
    timer.start();
    // Unlike in readUntilQuiet(), the window limits the whole search: with 1000 ms and an answer
    // at 300 ms, the next wait lasts 700 ms at most.
    while (timer.elapsed() < window.count()) {
        const auto left = std::chrono::milliseconds(window.count() - timer.elapsed());
        if (!socket.hasPendingDatagrams()) {
            const bool arrived = co_await waitForDatagram(socket, left);
            if (!arrived) break;
        }
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram(4096);
            if (auto info = parseAnswer(d.data(), d.senderAddress())) found.push_back(std::move(*info));
        }
    }
    // A known device id is overwritten in place and keeps its position; a new one goes to the end.
    // Devices that did not answer this time stay in the list from earlier probes.
    for (const LanDeviceInfo &f : found) {
        auto same = [&f](const LanDeviceInfo &d) { return d.deviceId == f.deviceId; };
        auto it = std::find_if(devices_.begin(), devices_.end(), same);
        if (it != devices_.end())
            *it = f;
        else
            devices_.push_back(f);
    }
    co_return discoveredPrinters();
}

std::optional<LanDeviceInfo> LanProbeDiscovery::parseAnswer(const QByteArray &datagram, const QHostAddress &sender) {
    try {
        const auto m = common::json::Json::parse(datagram.toStdString());
        if (!m.is_object() || m.value("type", std::string()) != "qiro_lan_beacon") return std::nullopt;
        LanDeviceInfo info;
        info.port = 0; // an answer that names no port has none
        // value() gives the default for a missing key but throws when the key holds another type.
        // A numeric deviceId therefore ends in the catch below and drops the whole answer.
        info.deviceId = QString::fromStdString(m.value("deviceId", std::string()));
        info.deviceName = QString::fromStdString(m.value("deviceName", std::string()));
        info.ipAddress = QString::fromStdString(m.value("ipAddress", std::string()));
        if (const auto port = m.find("port"); port != m.end()) {
            // Any host on the LAN may answer: a port beyond 0..65535 (or 1e19) drops the answer.
            const auto checked = common::json::checkedNumber<quint16>(*port, common::json::Fraction::truncate);
            if (!checked) return std::nullopt;
            info.port = *checked;
        }
        // A missing or unknown role becomes worker, so discoveredPrinters() leaves that device
        // out.
        info.role = lan::lanDeviceRoleFromName(QString::fromStdString(m.value("role", std::string())))
                        .value_or(lan::LanDeviceRole::worker);
        // The check for the key must come first, because operator[] on a const object requires
        // that the key exists.
        if (m.contains("branchId") && m["branchId"].is_string())
            info.branchId = QString::fromStdString(m["branchId"].get<std::string>());
        if (m.contains("vendorId") && m["vendorId"].is_string())
            info.vendorId = QString::fromStdString(m["vendorId"].get<std::string>());
        // An answer without an address is taken to come from the host that sent it;
        // toIPv4Address() also turns an IPv4-mapped IPv6 sender into its plain IPv4 form.
        if (info.ipAddress.isEmpty()) info.ipAddress = QHostAddress(sender.toIPv4Address()).toString();
        return info;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::vector<LanDeviceInfo> LanProbeDiscovery::discoveredPrinters() const {
    // Used for comparison only: the wildcard address and the Android emulator's alias for its host
    // count as loopback here, while the returned entry keeps the address it was announced with.
    auto host = [](QString ip) {
        if (ip == QLatin1String("0.0.0.0") || ip == QLatin1String("10.0.2.2")) ip = QStringLiteral("127.0.0.1");
        return ip;
    };
    std::vector<LanDeviceInfo> out;
    QStringList seen;
    for (const LanDeviceInfo &d : devices_) {
        if (d.role != lan::LanDeviceRole::printer) continue;
        const QString endpoint = host(d.ipAddress) + QLatin1Char(':') + QString::number(d.port);
        // Two device ids at the same address and port give one entry, the one that comes first in
        // devices_. An agent announced on port 9500 under both the wildcard and the loopback
        // address is thus listed once.
        if (seen.contains(endpoint)) continue;
        seen << endpoint;
        out.push_back(d);
    }
    return out;
}

} // namespace qiro::app::printers
