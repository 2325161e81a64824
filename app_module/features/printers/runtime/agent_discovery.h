#pragma once

// Finding print agents on the local network: a DNS-SD browse of
// "_qiroprint._tcp.local" (our own small multicast DNS client) and the UDP
// probe the agents answer on port 9601. Both keep to the loopback interface
// when the app runs with QIRO_AGENT_PRESENCE=loopback.

#include "features/lan/models/lan_records.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app::printers {

struct DiscoveredPrintAgent {
    QString instanceName;
    QString ip;
    int port = 9500;
    std::optional<QString> deviceId;
    std::optional<QString> installationId;
    std::optional<QString> version;
    std::optional<QString> name;
    std::optional<QMap<QString, QString>> rawTxtRecords;

    QString toString() const;
};

// The platform's DNS-SD browse: one map per instance with "instanceName",
// "ip", "port", "deviceId", "installationId", "version", "name" and
// "rawTxtRecords". Never throws.
class PrintDiscovery {
public:
    virtual ~PrintDiscovery() = default;
    virtual QCoro::Task<std::vector<QVariantMap>> discoverRawAgents(std::chrono::milliseconds window) = 0;
};

// Multicast DNS questions over UDP, answers read as they come.
class IoPrintDiscovery final : public PrintDiscovery {
public:
    static constexpr std::chrono::milliseconds kResolveWait{800};
    // Loopback only: questions leave through the loopback interface.
    explicit IoPrintDiscovery(bool loopbackOnly = loopbackFromEnvironment());
    QCoro::Task<std::vector<QVariantMap>> discoverRawAgents(std::chrono::milliseconds window) override;
    static bool loopbackFromEnvironment();

private:
    bool loopbackOnly_;
};

std::unique_ptr<PrintDiscovery> getPrintDiscovery();

class MdnsDiscoveryService {
public:
    static constexpr std::chrono::milliseconds kBrowseWindow{1500};
    explicit MdnsDiscoveryService(std::shared_ptr<PrintDiscovery> discovery = nullptr);
    virtual ~MdnsDiscoveryService() = default;
    virtual QCoro::Task<std::vector<DiscoveredPrintAgent>> discoverAgents();
    static DiscoveredPrintAgent fromRaw(const QVariantMap &raw);

private:
    std::shared_ptr<PrintDiscovery> discovery_;
};

// A print agent known from its UDP beacon or probe answer: the LAN's one
// device record.
using LanDeviceInfo = lan::LanDeviceInfo;

// The table of agents that answered the UDP probe ("qiro_lan_probe").
class LanProbeDiscovery {
public:
    static constexpr quint16 kProbePort = 9601;
    explicit LanProbeDiscovery(bool loopbackOnly = IoPrintDiscovery::loopbackFromEnvironment(),
                               quint16 probePort = kProbePort);
    virtual ~LanProbeDiscovery() = default;

    // Sends one probe and collects the answers that arrive within `window`.
    QCoro::Task<std::vector<LanDeviceInfo>> probe(std::chrono::milliseconds window = std::chrono::milliseconds(1000));
    // Print agents in table order, one per endpoint (local host spellings count as one).
    virtual std::vector<LanDeviceInfo> discoveredPrinters() const;
    void setDevices(std::vector<LanDeviceInfo> devices) { devices_ = std::move(devices); }
    // One answer to the probe ("qiro_lan_beacon"); nullopt for anything else,
    // including a field of the wrong type or a port outside 0..65535.
    static std::optional<LanDeviceInfo> parseAnswer(const QByteArray &datagram, const QHostAddress &sender);

private:
    bool loopbackOnly_;
    quint16 probePort_;
    std::vector<LanDeviceInfo> devices_;
};

// TXT strings to a map: "key=value" lines, trimmed; other lines ignored.
QMap<QString, QString> parseTxtLines(const QStringList &strings);

} // namespace qiro::app::printers
