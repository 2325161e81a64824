#pragma once

// The devices this station knows on the branch network (hubs, workers, print
// agents), filled from the beacons it hears and from unauthenticated health
// probes. Probes go to this machine, what the user typed, devices already
// heard, and on the branch network also the usual router and hotspot
// addresses, where a hub on a phone's hotspot or a shop router is found.

#include "common/async/clock.h"
#include "features/lan/discovery/lan_discovery_beacon.h"
#include "features/lan/models/lan_records.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qiro::app::lan {

struct LanDiscoveryOptions {
    // Off: no UDP at all (the composition root's default, so tests send no datagrams).
    bool beaconEnabled = false;
    LanBeaconOptions beacon;
    // Hosts a scan probes besides 127.0.0.1, a preferred host and the known
    // devices; none by default (tests), kRouterHosts from the environment.
    std::function<QStringList()> extraHosts;
    static inline const QStringList kRouterHosts{QStringLiteral("192.168.1.1"), QStringLiteral("192.168.0.1"),
                                                 QStringLiteral("192.168.4.1"), QStringLiteral("192.168.43.1"),
                                                 QStringLiteral("172.20.10.1")};
    // The ports a scan probes on each host; none by default (tests), the
    // print agent's and the hub's (kScanPorts) from the environment.
    static inline const std::vector<int> kScanPorts{9500, 9600, 9605, 9610, 9615, 9620, 9625, 9630, 9700};
    std::vector<int> ports;

    // QIRO_LAN_DISCOVERY: "off", "loopback" (127.0.0.1 only, what "make run"
    // and the tests use), else beacons on every IPv4 interface and probes of
    // the router addresses too.
    static LanDiscoveryOptions fromEnvironment();
    static LanDiscoveryOptions loopbackOnly(quint16 port = LanBeaconOptions::kPort);
};

// What a health route answered.
struct LanHealthReply {
    int status = 0; // 0: nothing answered in time
    Json body;      // the JSON object, or null
    int latencyMs = 0;
};

class LanDiscoveryService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPruneEvery{5};
    static constexpr std::chrono::seconds kSilentFor{60};
    static constexpr std::chrono::milliseconds kDebounce{150};
    static constexpr std::chrono::milliseconds kScanProbeLimit{750};
    static constexpr std::chrono::seconds kLatencyEvery{30};

    LanDiscoveryService(common::Clock &clock, LanDiscoveryOptions options, LanDiscoveryScope scope,
                        QObject *parent = nullptr);
    ~LanDiscoveryService() override;

    QCoro::Task<void> startScanning();
    QCoro::Task<void> startAdvertising(LanDeviceInfo hub);
    QCoro::Task<void> triggerScan(QString preferredHost = {});
    // The device that answers the health route there, stored in the table; none otherwise.
    QCoro::Task<std::optional<LanDeviceInfo>> probeHost(QString host, int port, std::chrono::milliseconds limit);
    // "/api/lan/health", then "/v1/health" when that is not 200.
    // "/api/lan/health", then "/v1/health" (with `fallbackLimit` when given) unless the first answered 200.
    QCoro::Task<LanHealthReply> probeHealth(QString host, int port, std::chrono::milliseconds limit,
                                            std::optional<std::chrono::milliseconds> fallbackLimit = {});
    void updateScope(std::optional<QString> branchId, std::optional<QString> deviceId, std::optional<QString> vendorId);
    const LanDiscoveryScope &scope() const { return scope_; }
    void touchDevice(const QString &key, std::optional<int> latencyMs);
    void protectDevice(const QString &id) { protected_.insert(id); }
    void unprotectDevice(const QString &id) { protected_.erase(id); }
    void stop();

    std::vector<LanDeviceInfo> discoveredDevices() const;
    std::vector<LanDeviceInfo> connectableHubs() const;
    std::vector<LanDeviceInfo> discoveredPrinters() const;
    bool isScanning() const { return scanning_; }
    LanDiscoveryBeacon *beacon() const { return beacon_.get(); }

    static QString normalizeEndpoint(const QString &address, int port);
    static std::vector<LanDeviceInfo> deduplicate(const std::vector<LanDeviceInfo> &devices);
    static bool isPlaceholderId(const QString &id);

    // Runs a prune pass now (the 5 s timer's work).
    void prune();
    // Stores a device heard or probed (beacons and probes come through here).
    void record(const LanDeviceInfo &device) { store(device); }

signals:
    void devicesChanged(const std::vector<qiro::app::lan::LanDeviceInfo> &devices);
    void scanningChanged(bool scanning);

private:
    struct Entry {
        QString key;
        LanDeviceInfo device;
    };
    void store(const LanDeviceInfo &incoming);
    QCoro::Task<void> latencyProbe(QString key, QString address, int port);
    void publishNow();
    void publishSoon();
    void setScanning(bool scanning);
    void ensurePruneTimer();
    Entry *findKey(const QString &key);
    std::vector<LanDeviceInfo> devices() const;
    QStringList candidateHosts(const QString &preferred) const;

    common::Clock &clock_;
    LanDiscoveryOptions options_;
    LanDiscoveryScope scope_;
    std::unique_ptr<LanDiscoveryBeacon> beacon_;
    std::unique_ptr<QNetworkAccessManager> http_;
    std::vector<Entry> table_;
    std::map<QString, std::chrono::steady_clock::time_point> latencyAt_;
    std::set<QString> protected_;
    std::unique_ptr<common::Timer> pruneTimer_;
    std::unique_ptr<common::Timer> notifyTimer_;
    bool scanning_ = false;
    int scans_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
