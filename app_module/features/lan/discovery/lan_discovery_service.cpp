/*
 * Keeps a table of LAN devices fed from two sources, beacons and HTTP health probes, which both
 * end in store(). store() merges an answer into an entry by key or endpoint, starts a latency
 * probe when one is due and announces changes through publishNow() or the debounced publishSoon().
 * A repeating timer drops silent entries through prune(). Coroutines that touch members after a
 * wait hold their own copy of alive_ and test it first, because the service can be destroyed while
 * they are suspended.
 */
#include "features/lan/discovery/lan_discovery_service.h"

#include "core/networking/reply_wait.h"

#include "common/async/spawn.h"
#include "common/json/json.h"

#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include "common/json/lenient.h"
#include <algorithm>
#include <cstdlib>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

bool isLoopbackLike(const QString &ip) { return ip == QLatin1String("127.0.0.1") || ip == QLatin1String("0.0.0.0"); }

} // namespace

// An unset or unknown value falls through to the full mode, so silence has to be asked for with
// "off". Case and outer blanks do not matter.
LanDiscoveryOptions LanDiscoveryOptions::fromEnvironment() {
    const QString mode = qEnvironmentVariable("QIRO_LAN_DISCOVERY").trimmed().toLower();
    if (mode == QLatin1String("off")) return LanDiscoveryOptions{};
    if (mode == QLatin1String("loopback")) return loopbackOnly();
    LanDiscoveryOptions o;
    o.beaconEnabled = true;
    o.ports = kScanPorts;
    o.extraHosts = [] { return kRouterHosts; };
    return o;
}

// Both the listening address and the targets are the loopback address, so datagrams stay on this
// machine. extraHosts stays unset, which leaves the router addresses out of candidateHosts().
LanDiscoveryOptions LanDiscoveryOptions::loopbackOnly(quint16 port) {
    LanDiscoveryOptions o;
    o.beaconEnabled = true;
    o.beacon.port = port;
    o.beacon.listenAddress = QHostAddress(QHostAddress::LocalHost);
    o.beacon.targets = [] { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
    o.ports = kScanPorts;
    return o;
}

LanDiscoveryService::LanDiscoveryService(common::Clock &clock, LanDiscoveryOptions options, LanDiscoveryScope scope,
                                         QObject *parent)
    : QObject(parent),
      clock_(clock),
      options_(std::move(options)),
      scope_(std::move(scope)),
      http_(std::make_unique<QNetworkAccessManager>()) {
    // LAN probes never go through a proxy.
    http_->setProxy(QNetworkProxy::NoProxy);
    // With beacons off, beacon_ stays null, so its users test it first and scans rest on HTTP
    // probes alone. Listening and the prune timer wait for startScanning() or startAdvertising().
    if (options_.beaconEnabled) {
        beacon_ = std::make_unique<LanDiscoveryBeacon>(clock_, options_.beacon);
        connect(beacon_.get(), &LanDiscoveryBeacon::discovered, this,
                [this](const LanDeviceInfo &device) { store(device); });
    }
}

// The flag must fall before the members go. Destroying http_ deletes its pending replies, which
// wakes the probes waiting on them. They still can read the flag because they share its ownership,
// although alive_ itself is destroyed before http_.
LanDiscoveryService::~LanDiscoveryService() {
    *alive_ = false;
    stop();
}

QString LanDiscoveryService::normalizeEndpoint(const QString &address, int port) {
    const bool local = address == QLatin1String("127.0.0.1") || address == QLatin1String("0.0.0.0") ||
                       address == QLatin1String("10.0.2.2");
    return (local ? QStringLiteral("127.0.0.1") : address) + u':' + QString::number(port);
}

// True for an id that does not identify a device: an empty one, or one of the two forms
// probeHost() makes up when the answer carries no device_id. store() lets a real id replace such
// an id, but not the reverse.
bool LanDiscoveryService::isPlaceholderId(const QString &id) {
    return id.isEmpty() || id == QLatin1String("hub_pos") || id.startsWith(QLatin1String("local_print_agent_"));
}

// The first device at an endpoint wins and the input order is kept, so for the table the older
// entry hides a later one.
std::vector<LanDeviceInfo> LanDiscoveryService::deduplicate(const std::vector<LanDeviceInfo> &devices) {
    std::vector<LanDeviceInfo> out;
    QSet<QString> seen;
    for (const LanDeviceInfo &d : devices) {
        const QString key = normalizeEndpoint(d.ipAddress, d.port);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.push_back(d);
    }
    return out;
}

std::vector<LanDeviceInfo> LanDiscoveryService::devices() const {
    std::vector<LanDeviceInfo> out;
    out.reserve(table_.size());
    for (const Entry &e : table_)
        out.push_back(e.device);
    return out;
}

std::vector<LanDeviceInfo> LanDiscoveryService::discoveredDevices() const { return deduplicate(devices()); }

// The filter runs before deduplicate(). The other way round, an older entry of another role at the
// same endpoint could hide a connectable hub.
std::vector<LanDeviceInfo> LanDiscoveryService::connectableHubs() const {
    std::vector<LanDeviceInfo> hubs;
    for (const Entry &e : table_)
        if (e.device.role == LanDeviceRole::hub && e.device.isConnectable()) hubs.push_back(e.device);
    return deduplicate(hubs);
}

std::vector<LanDeviceInfo> LanDiscoveryService::discoveredPrinters() const {
    std::vector<LanDeviceInfo> printers;
    for (const Entry &e : table_)
        if (e.device.role == LanDeviceRole::printer) printers.push_back(e.device);
    return deduplicate(printers);
}

// The pointer leads into table_ and is valid until an entry is added or erased. Look it up again
// after a co_await instead of keeping it.
LanDiscoveryService::Entry *LanDiscoveryService::findKey(const QString &key) {
    for (Entry &e : table_)
        if (e.key == key) return &e;
    return nullptr;
}

// Safe to call repeatedly: a second call leaves the running timer alone. stop() resets the
// pointer, so a later start builds a new timer.
void LanDiscoveryService::ensurePruneTimer() {
    if (pruneTimer_) return;
    pruneTimer_ = clock_.createTimer();
    pruneTimer_->onTimeout([this] { prune(); });
    pruneTimer_->start(kPruneEvery);
}

// publishSoon() comes first so that listeners get the present table even when the scan finds
// nothing new. The beacon listens before triggerScan() sends its probe, so that an answer does not
// arrive unheard.
QCoro::Task<void> LanDiscoveryService::startScanning() {
    publishSoon();
    ensurePruneTimer();
    if (beacon_) beacon_->startListening(scope_);
    co_await triggerScan();
}

// The scope takes over the hub's own ids first, because store() compares deviceId with the scope
// to drop this station's own beacons. No scan is started, and the task ends without suspending.
QCoro::Task<void> LanDiscoveryService::startAdvertising(LanDeviceInfo hub) {
    scope_.deviceId = hub.deviceId;
    scope_.vendorId = hub.vendorId;
    scope_.branchId = hub.branchId;
    ensurePruneTimer();
    if (beacon_) {
        beacon_->startBroadcasting(hub);
        beacon_->startListening(scope_);
    }
    co_return;
}

void LanDiscoveryService::setScanning(bool scanning) {
    if (scanning_ == scanning) return;
    scanning_ = scanning;
    emit scanningChanged(scanning);
}

QStringList LanDiscoveryService::candidateHosts(const QString &preferred) const {
    QStringList hosts{QStringLiteral("127.0.0.1")};
    const auto add = [&hosts](const QString &h) {
        if (!h.isEmpty() && h != QLatin1String("0.0.0.0") && !hosts.contains(h)) hosts << h;
    };
    add(preferred);
    for (const Entry &e : table_)
        add(e.device.ipAddress);
    if (options_.extraHosts)
        for (const QString &h : options_.extraHosts())
            add(h);
    return hosts;
}

QCoro::Task<void> LanDiscoveryService::triggerScan(QString preferredHost) {
    const std::shared_ptr<bool> alive = alive_;
    ++scans_;
    setScanning(true);
    if (beacon_) beacon_->sendProbe(scope_);
    // A QCoro task runs as soon as it is called, so this loop starts all the probes and the next
    // one merely collects them. The scan therefore lasts about as long as its slowest probe. With
    // an empty table, no preferred host and the environment's defaults, that is 6 hosts times 9
    // ports, or 54 probes. The host list is a copy, so probes that change table_ do not disturb
    // the loop.
    std::vector<QCoro::Task<std::optional<LanDeviceInfo>>> probes;
    for (const QString &host : candidateHosts(preferredHost))
        for (int port : options_.ports)
            probes.push_back(probeHost(host, port, kScanProbeLimit));
    for (auto &probe : probes)
        co_await std::move(probe);
    if (!*alive) co_return;
    --scans_;
    setScanning(false); // the first scan to end clears the flag
}

// Tries the routes in turn and stops at the first 200. Otherwise status is that of the last route
// tried: 404 and then a time-out gives 0. The arguments are taken by value because the coroutine
// outlives the caller's expression.
QCoro::Task<LanHealthReply> LanDiscoveryService::probeHealth(QString host, int port, std::chrono::milliseconds limit,
                                                             std::optional<std::chrono::milliseconds> fallbackLimit) {
    const std::shared_ptr<bool> alive = alive_;
    LanHealthReply out;
    QElapsedTimer watch;
    watch.start();
    for (const char *path : {"/api/lan/health", "/v1/health"}) {
        // The second pass uses http_ again after a wait, so the service must be known to exist
        // still.
        if (!*alive) co_return out;
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(host);
        url.setPort(port);
        url.setPath(QString::fromLatin1(path));
        QNetworkRequest request(url);
        const bool fallback = QLatin1String(path) == QLatin1String("/v1/health");
        // Without fallbackLimit both routes get the full limit: at 750 ms a silent host can hold a
        // probe for about 1.5 s.
        request.setTransferTimeout(static_cast<int>((fallback && fallbackLimit ? *fallbackLimit : limit).count()));
        // A guarded pointer, since the reply belongs to http_ and may be deleted with it during
        // the wait. The scope guard then finds null and does nothing; otherwise it releases the
        // reply at the end of the pass, also when the wait throws.
        const QPointer<QNetworkReply> raw = http_->get(request);
        const auto drop = qScopeGuard([&raw] {
            if (raw) raw->deleteLater();
        });
        // The transfer time-out ends the reply. A reply deleted with the
        // service ends the wait at once (WaitAbandoned): no probe stays
        // suspended once its owner is gone.
        const std::optional<std::chrono::milliseconds> noLimit;
        co_await waitForReply(raw.data(), ReplyStage::Finished, clock_, noLimit);
        out.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (out.status == 200) {
            try {
                out.body = common::json::parseStrict(raw->readAll());
            } catch (const std::exception &) {
                // The status stays 200 with a null body. probeHost() rejects that answer, while
                // latencyProbe() looks at the status alone and still counts the device as alive.
                out.body = nullptr;
            }
            break;
        }
    }
    // The clock started before the first route, so a device that answers on the second one has the
    // failed attempt included in its latency.
    out.latencyMs = static_cast<int>(watch.elapsed());
    co_return out;
}

QCoro::Task<std::optional<LanDeviceInfo>> LanDiscoveryService::probeHost(QString host, int port,
                                                                         std::chrono::milliseconds limit) {
    const std::shared_ptr<bool> alive = alive_;
    const LanHealthReply reply = co_await probeHealth(host, port, limit);
    // scope_ and store() are used from here on, so the flag is tested before anything else.
    if (!*alive || reply.status != 200 || !reply.body.is_object()) co_return std::nullopt;
    const Json &body = reply.body;
    LanDeviceInfo d;
    d.vendorId = lenient::textForm(body, "vendor_id");
    d.branchId = lenient::textForm(body, "branch_id");
    d.deviceId = lenient::textForm(body, "device_id")
                     .value_or(port == 9500 ? QStringLiteral("local_print_agent_") + host : QStringLiteral("hub_pos"));
    // This station answered its own probe. An empty scope id turns the check off.
    if (!scope_.deviceId.isEmpty() && d.deviceId == scope_.deviceId) co_return std::nullopt;
    // These flags serve the copy returned to the caller; store() works them out again for the
    // table.
    d.isSameVendor = LanDeviceInfo::calculateIsSameVendor(scope_.vendorId, d.vendorId);
    d.isSameBranch = LanDeviceInfo::calculateIsSameBranch(scope_.branchId, d.branchId);
    const QString role = lenient::textFormOr(body, "role");
    // The probed port outranks the role in the body, so whatever answers on 9500 is a printer. An
    // absent or unknown role means hub.
    if (port == 9500 || role == QLatin1String("printer"))
        d.role = LanDeviceRole::printer;
    else if (role == QLatin1String("worker"))
        d.role = LanDeviceRole::worker;
    else
        d.role = LanDeviceRole::hub;
    d.deviceName = lenient::textForm(body, "host_name")
                       .value_or(lenient::textForm(body, "device_name")
                                     .value_or(d.role == LanDeviceRole::printer ? QStringLiteral("Local Print Agent")
                                                                                : QStringLiteral("هاب مرکزی")));
    d.platform = lenient::textForm(body, "platform").value_or(QStringLiteral("desktop"));
    const auto p = body.find("port");
    // The port the device reports wins over the probed one: a probe of 9600 answered with "port":
    // 9605 is stored under 9605. Text or a missing value leaves the probed port.
    d.port = p != body.end() && p->is_number() ? static_cast<int>(p->get<double>()) : port;
    d.ipAddress = host;
    d.status = LanDeviceStatus::connected;
    d.lastSeenAt = clock_.now().toLocalTime();
    d.latencyMs = reply.latencyMs;
    d.employeeId.reset();
    d.employeeName.reset();
    // store() merges into the table but leaves d alone, so the caller gets what the device
    // answered and not the merged entry.
    store(d);
    co_return d;
}

// Merges one sighting into the table. The entry is looked up by key first and by endpoint second,
// so a device that changed its id or its address still meets its old entry. stored keeps a copy of
// the old data, because found is cleared when the entry is replaced.
void LanDiscoveryService::store(const LanDeviceInfo &r) {
    if (!scope_.deviceId.isEmpty() && r.deviceId == scope_.deviceId) return;
    const QString endpoint = normalizeEndpoint(r.ipAddress, r.port);
    Entry *found = findKey(r.deviceId);
    if (!found)
        for (Entry &e : table_)
            if (normalizeEndpoint(e.device.ipAddress, e.device.port) == endpoint) {
                found = &e;
                break;
            }
    QString key = r.deviceId;
    QString id = r.deviceId;
    std::optional<LanDeviceInfo> stored;
    if (found) stored = found->device;
    if (found) {
        // A real id takes the place of a made-up one: "hub_pos" at an endpoint is erased and the
        // device is added again under its own key. oldKey has to be a copy, since erasing moves
        // the entries about.
        if (isPlaceholderId(found->device.deviceId) && !isPlaceholderId(r.deviceId)) {
            latencyAt_.erase(found->key);
            const QString oldKey = found->key;
            table_.erase(std::remove_if(table_.begin(), table_.end(), [&](const Entry &e) { return e.key == oldKey; }),
                         table_.end());
            found = nullptr;
        } else {
            // The entry keeps its key even if the device id changes, so key and deviceId may
            // differ afterwards. A placeholder answer does not overwrite a known id.
            key = found->key;
            id = isPlaceholderId(r.deviceId) ? found->device.deviceId : r.deviceId;
        }
    }
    LanDeviceInfo next = r;
    next.deviceId = id;
    if (stored && !isLoopbackLike(stored->ipAddress) && isLoopbackLike(r.ipAddress)) next.ipAddress = stored->ipAddress;
    // An answer without a real id may carry just a default name, so the known name stays.
    if (stored && !isPlaceholderId(stored->deviceId) && isPlaceholderId(r.deviceId))
        next.deviceName = stored->deviceName;
    next.lastSeenAt = clock_.now().toLocalTime();
    next.latencyMs = stored && stored->latencyMs ? stored->latencyMs : r.latencyMs;
    next.status = stored ? stored->status : LanDeviceStatus::connected;
    // The flags follow what the device says now: an entry merged from
    // another answer (same id or endpoint) never lends it its own.
    next.isSameVendor = LanDeviceInfo::calculateIsSameVendor(scope_.vendorId, r.vendorId);
    next.isSameBranch = LanDeviceInfo::calculateIsSameBranch(scope_.branchId, r.branchId);
    // Compared with the copy, because the entry itself is overwritten next.
    const bool moved = stored && (stored->ipAddress != next.ipAddress || stored->port != next.port);
    if (found)
        found->device = next;
    else
        table_.push_back(Entry{key, next});

    if (next.isConnectable() || r.role == LanDeviceRole::printer) {
        const auto now = clock_.steadyNow();
        const auto it = latencyAt_.find(key);
        if (it == latencyAt_.end() || now - it->second > kLatencyEvery) {
            // The time is noted before the probe starts, so another sighting during the probe does
            // not launch a second one. Sightings within the following 30 s start none either.
            latencyAt_[key] = now;
            common::spawn(latencyProbe(key, next.ipAddress, r.port), QStringLiteral("[LanDiscovery] latency"));
        }
    }
    // A device seen for the first time is announced at once. A replaced placeholder or a changed
    // endpoint goes through the debounce, and a plain repeat announces nothing here.
    if (!found && !stored)
        publishNow();
    else if (!found || moved)
        publishSoon();
}

QCoro::Task<void> LanDiscoveryService::latencyProbe(QString key, QString address, int port) {
    const std::shared_ptr<bool> alive = alive_;
    const LanHealthReply reply =
        co_await probeHealth(address, port, std::chrono::milliseconds(1200), std::chrono::milliseconds(800));
    if (!*alive || reply.status != 200) co_return;
    // The table may have changed during the wait, so the entry is looked up by key again; it may
    // have been pruned.
    Entry *e = findKey(key);
    if (!e) co_return;
    const std::optional<int> before = e->device.latencyMs;
    e->device.ipAddress = address;
    e->device.latencyMs = reply.latencyMs;
    e->device.status = LanDeviceStatus::connected;
    // Small jitter is not announced: 20 ms to 70 ms stays quiet, 20 ms to 71 ms is published. A
    // first measurement is published too.
    if (!before || std::abs(*before - reply.latencyMs) > 50) publishSoon();
}

// An absent argument leaves its value as it is. A beacon that is already listening is restarted
// with the new scope, but an idle one is not woken. The entries' flags are recomputed from their
// own ids, with at most one signal for the whole table.
void LanDiscoveryService::updateScope(std::optional<QString> branchId, std::optional<QString> deviceId,
                                      std::optional<QString> vendorId) {
    if (branchId) scope_.branchId = branchId;
    if (deviceId) scope_.deviceId = *deviceId;
    if (vendorId) scope_.vendorId = vendorId;
    if (beacon_ && beacon_->isListening()) beacon_->startListening(scope_);
    bool changed = false;
    for (Entry &e : table_) {
        const bool vendor = LanDeviceInfo::calculateIsSameVendor(scope_.vendorId, e.device.vendorId);
        const bool branch = LanDeviceInfo::calculateIsSameBranch(scope_.branchId, e.device.branchId);
        if (vendor == e.device.isSameVendor && branch == e.device.isSameBranch) continue;
        e.device.isSameVendor = vendor;
        e.device.isSameBranch = branch;
        changed = true;
    }
    if (changed) publishNow();
}

// Takes the entry's key, which can differ from the device id. An unknown key is ignored, an absent
// latency keeps the old one, and no signal is sent.
void LanDiscoveryService::touchDevice(const QString &key, std::optional<int> latencyMs) {
    Entry *e = findKey(key);
    if (!e) return;
    e->device.lastSeenAt = clock_.now().toLocalTime();
    if (latencyMs) e->device.latencyMs = latencyMs;
    e->device.status = LanDeviceStatus::connected;
}

void LanDiscoveryService::prune() {
    const QDateTime now = clock_.now();
    const auto before = table_.size();
    table_.erase(std::remove_if(table_.begin(), table_.end(),
                                [&](const Entry &e) {
                                    // Protection holds by key or by device id, since store() can
                                    // let the two drift apart. Without this test a protected
                                    // device would go once it had been silent for over 60 s;
                                    // exactly 60 s still stays.
                                    if (protected_.count(e.key) || protected_.count(e.device.deviceId)) return false;
                                    if (!e.device.lastSeenAt) return false;
                                    if (e.device.lastSeenAt->secsTo(now) <= kSilentFor.count()) return false;
                                    // Dropped with the entry, so a device that comes back is
                                    // measured at once.
                                    latencyAt_.erase(e.key);
                                    return true;
                                }),
                 table_.end());
    if (table_.size() != before) publishSoon();
}

// Stops a pending debounced signal, which would repeat the same list.
void LanDiscoveryService::publishNow() {
    if (notifyTimer_) notifyTimer_->stop();
    emit devicesChanged(discoveredDevices());
}

// The first call fixes the moment and later ones do not push it back: changes at 0, 50 and 140 ms
// give one signal at 150 ms. The list is read when the timer fires, so it holds all of them.
void LanDiscoveryService::publishSoon() {
    if (!notifyTimer_) {
        notifyTimer_ = clock_.createTimer();
        notifyTimer_->onTimeout([this] { emit devicesChanged(discoveredDevices()); });
    }
    if (notifyTimer_->isActive()) return;
    notifyTimer_->start(kDebounce, true);
}

// The table is kept, so the device lists stay readable and a later startScanning() goes on from
// them.
void LanDiscoveryService::stop() {
    pruneTimer_.reset();
    if (notifyTimer_) notifyTimer_->stop();
    if (beacon_) {
        beacon_->stopBroadcasting();
        beacon_->stopListening();
    }
}

} // namespace qiro::app::lan
