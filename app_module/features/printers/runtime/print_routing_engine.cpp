/*
 * Decides whether a branch, or one order of it, can be printed, and says in Persian what stands in
 * the way. evaluateBranch and evaluateOrder both lead to evaluate, which finds the vendor, loads
 * devices, printers and rules, resolves an agent's address and returns at the first check that
 * fails: agent, printers, rules and, for an order, the rules that match it. With a registry vendor
 * the registry decides which printers exist; otherwise, in local mode, the lists come from the
 * caller or the source and several fallbacks apply. Failed loads turn into empty lists, so they
 * surface as a status and not as an exception.
 */
#include "features/printers/runtime/print_routing_engine.h"

#include "common/async/clock.h"
#include "common/async/within.h"
#include "common/text/persian_digits.h"
#include "features/printers/data/print_agent_source.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/runtime/print_deduplicator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(routingEngineLog, "PrintRoutingEngine")

namespace qiro::app::printers {

namespace {

// Stands in for the device id when an agent answers without naming one. deviceReachable accepts a
// device with this id for whichever endpoint was found.
const QString kLocalAgentId = QStringLiteral("local_lan_agent");
const QString kNotAvailable =
    QStringLiteral("دریافت تنظیمات چاپ این شعبه امکان‌پذیر نیست.");

bool nonEmpty(const std::optional<QString> &t) { return t && !t->trimmed().isEmpty(); }

PrintReadinessEvaluation evaluation(PrintReadinessStatus status, QString message) {
    PrintReadinessEvaluation e;
    e.status = status;
    e.message = std::move(message);
    return e;
}

QString lowerTrim(const QString &s) { return s.trimmed().toLower(); }

} // namespace

// A null clock selects the system clock. The engine itself copes with a null lanDiscovery, which
// agentsPresent tests, and with an empty vendorId function, which evaluate tests. The same client
// and source also go to the resolver, which does the address search.
PrintRoutingEngine::PrintRoutingEngine(QiroPrintAgentClient client, std::shared_ptr<MdnsDiscoveryService> mdns,
                                       bool desktopPlatform, LanProbeDiscovery *lanDiscovery, PrintAgentSource &source,
                                       std::function<std::optional<QString>()> vendorId, common::Clock *clock)
    : client_(client),
      lan_(lanDiscovery),
      source_(source),
      vendorId_(std::move(vendorId)),
      clock_(clock ? *clock : common::systemClock()),
      resolver_(client, source, std::move(mdns), lanDiscovery, desktopPlatform) {}

std::vector<PrintRoutingPreset> PrintRoutingEngine::catalogue() {
    return {
        {PrintPresetType::separateKitchenAndCashier, QStringLiteral("تفکیک آشپزخانه و صندوق"),
         QStringLiteral(
             "ارسال فیش آماده‌سازی به چاپگر آشپزخانه و فاکتور مشتری به چاپگر صندوق"),
         QStringLiteral("split"), QStringLiteral("۱ فیش آشپزخانه + ۱ رسید صندوق"), 2},
        {PrintPresetType::allInOneShared, QStringLiteral("تک‌چاپگر مشترک (همه در یک)"),
         QStringLiteral(
             "چاپ هم‌زمان فاکتور مشتری و فیش آشپزخانه به صورت پشت‌سرهم روی یک چاپگر"),
         QStringLiteral("printer"), QStringLiteral("۱ رسید صندوق + ۱ فیش آشپزخانه روی یک دستگاه"), 1},
        {PrintPresetType::cashierOnly, QStringLiteral("فقط رسید صندوق / مشتری"),
         QStringLiteral("چاپ تنها یک نسخه فاکتور نهایی برای تحویل به مشتری یا بایگانی صندوق"),
         QStringLiteral("receipt_long"), QStringLiteral("۱ رسید صندوق"), 1},
        {PrintPresetType::kitchenOnly, QStringLiteral("فقط فیش سفارش آشپزخانه"),
         QStringLiteral(
             "ارسال برگه آماده‌سازی اقلام به آشپزخانه بدون چاپ فاکتور مالی"),
         QStringLiteral("soup_kitchen"), QStringLiteral("۱ فیش آشپزخانه"), 1},
    };
}

// Filters by the number of printers passed in, active or not. Two or more give all four presets;
// one, or even none, gives the three that need a single printer and drops the split between
// kitchen and cashier.
std::vector<PrintRoutingPreset>
PrintRoutingEngine::getAvailablePresets(const std::vector<PrintAgentPrinterModel> &printers) {
    std::vector<PrintRoutingPreset> out;
    for (const auto &p : catalogue())
        if (printers.size() >= 2 || p.printersNeeded == 1) out.push_back(p);
    return out;
}

// A missing kind is treated as classic_boxed_receipt, and that kind, like any other not listed
// here, ends at the cashier receipt label.
QString PrintRoutingEngine::kindLabel(const std::optional<QString> &templateKind) {
    const QString kind = templateKind.value_or(QStringLiteral("classic_boxed_receipt"));
    if (kind == QLatin1String("kitchen_ticket") || kind == QLatin1String("kitchen"))
        return QStringLiteral("فیش آشپزخانه");
    if (kind == QLatin1String("bar_ticket") || kind == QLatin1String("bar")) return QStringLiteral("فیش بار / نوشیدنی");
    if (kind == QLatin1String("takeaway_grid_receipt")) return QStringLiteral("رسید بیرون‌بر");
    return QStringLiteral("رسید صندوق");
}

QCoro::Task<PrintReadinessEvaluation> PrintRoutingEngine::evaluateBranch(QString branchId) {
    const std::optional<orders::Order> noOrder;
    const std::optional<std::vector<PrintAgentDeviceModel>> noDevices;
    const std::optional<std::vector<PrintAgentPrinterModel>> noPrinters;
    const std::optional<std::vector<PrintRoutingRuleModel>> noRules;
    PrintReadinessEvaluation e = co_await evaluate(branchId, noOrder, noDevices, noPrinters, noRules);
    co_return e;
}

// Lists the caller already holds save their loads. With a registry vendor only the given rules are
// used as they are; devices and printers are then read anew, and the given devices serve at most
// to find the vendor.
QCoro::Task<PrintReadinessEvaluation>
PrintRoutingEngine::evaluateOrder(orders::Order order, std::optional<std::vector<PrintAgentDeviceModel>> devices,
                                  std::optional<std::vector<PrintAgentPrinterModel>> printers,
                                  std::optional<std::vector<PrintRoutingRuleModel>> rules) {
    const QString branch = order.branchId;
    // Nothing can be looked up for an order without a branch.
    if (branch.trimmed().isEmpty()) {
        PrintReadinessEvaluation none;
        none.status = PrintReadinessStatus::noAgent;
        none.message = QStringLiteral("شناسه شعبه سفارش مشخص نیست.");
        co_return none;
    }
    const std::optional<orders::Order> theOrder = order;
    PrintReadinessEvaluation e = co_await evaluate(branch, theOrder, devices, printers, rules);
    co_return e;
}

// Tells whether the agent behind a device can be expected to answer. A found endpoint vouches for
// the device if it names that device or names none; if it names another, the last-seen time
// decides. Minutes are whole numbers: 299 seconds give 4 and pass, 300 give 5 and fail. The
// isOnline flag counts only when there is no last-seen time.
bool PrintRoutingEngine::deviceReachable(const PrintAgentDeviceModel *device,
                                         const std::optional<ResolvedAgentEndpoint> &endpoint) const {
    if (!device || !device->isActive) return false;
    if (endpoint) {
        const auto &named = endpoint->identity.deviceId;
        if (!nonEmpty(named) || *named == device->id || device->id == kLocalAgentId) return true;
    }
    if (!device->lastSeenAt) return device->isOnline;
    return device->lastSeenAt->secsTo(clock_.now()) / 60 < 5;
}

// Used when no endpoint was resolved, to look for other signs that an agent is there. Cheap
// evidence comes first, a recent sign of life or printers found on the LAN, and the network is
// probed only when that gives nothing.
QCoro::Task<bool> PrintRoutingEngine::agentsPresent(std::vector<PrintAgentDeviceModel> devices) {
    for (const auto &d : devices)
        if (d.isActive && (d.isOnline || (d.lastSeenAt && d.lastSeenAt->secsTo(clock_.now()) / 60 < 5))) co_return true;
    if (lan_ && !lan_->discoveredPrinters().empty()) co_return true;
    QStringList endpoints;
    for (const auto &d : devices) {
        if (!nonEmpty(d.localIp)) continue;
        QString ip = d.localIp->trimmed();
        if (!ip.contains(QLatin1Char(':'))) ip += QLatin1Char(':') + QString::number(d.localPort.value_or(9500));
        // A loopback address would be answered by this machine, whichever device the entry belongs
        // to, so it proves nothing about the device and is skipped.
        if (ip.startsWith(QLatin1String("127.0.0.1:")) || ip.startsWith(QLatin1String("localhost:"))) continue;
        if (!endpoints.contains(ip)) endpoints << ip;
    }
    // The tasks are eager, so the probes run side by side: at a 600 ms limit, three silent
    // addresses cost about 600 ms together, not 1800.
    std::vector<QCoro::Task<bool>> probes;
    for (const QString &ep : endpoints)
        probes.push_back(client_.isAlive(ep, std::chrono::milliseconds(600)));
    bool any = false;
    // The await stands left of ||, so each probe is waited for even after one has succeeded.
    // Swapped, the short circuit would leave the rest unawaited.
    for (auto &probe : probes)
        any = (co_await std::move(probe)) || any;
    co_return any;
}

template <class T>
QCoro::Task<std::vector<T>> PrintRoutingEngine::readyList(std::vector<T> list) {
    co_return list;
}

QCoro::Task<std::vector<PrintAgentDeviceModel>> PrintRoutingEngine::loadDevices(QString branchId) {
    try {
        // The list waits 3 s at most; the branch's cached agents stand in after that.
        std::optional<std::vector<PrintAgentDeviceModel>> listed =
            co_await common::within(source_.listDevices(branchId), kDeviceListLimit, clock_);
        // An empty list that arrived in time is an answer and is returned as it is; the cached
        // devices replace only a missing answer. An exception does not reach the cache and yields
        // an empty list.
        if (listed) co_return std::move(*listed);
        co_return source_.lastKnownDevices(branchId);
    } catch (const std::exception &e) {
        qCDebug(routingEngineLog).noquote() << "PrintRoutingEngine: Error listing devices:" << e.what();
    }
    co_return std::vector<PrintAgentDeviceModel>{};
}

QCoro::Task<std::vector<PrintAgentPrinterModel>> PrintRoutingEngine::loadPrinters(QString branchId) {
    try {
        co_return co_await source_.fetchPrinters(branchId);
    } catch (const std::exception &e) {
        qCDebug(routingEngineLog).noquote() << "PrintRoutingEngine: Error fetching printers:" << e.what();
    }
    co_return std::vector<PrintAgentPrinterModel>{};
}

QCoro::Task<std::vector<PrintRoutingRuleModel>> PrintRoutingEngine::loadRules(QString branchId) {
    try {
        co_return co_await source_.fetchPrintRules(branchId);
    } catch (const std::exception &e) {
        qCDebug(routingEngineLog).noquote() << "PrintRoutingEngine: Error fetching rules:" << e.what();
    }
    co_return std::vector<PrintRoutingRuleModel>{};
}

// Turns a resolver exception into no endpoint, which evaluate treats the same as an agent that was
// not found. The await has to be inside the try, because the exception surfaces there.
QCoro::Task<std::optional<ResolvedAgentEndpoint>>
PrintRoutingEngine::resolveQuietly(std::optional<QString> key, QString branchId, std::optional<QString> ip,
                                   std::optional<int> port, std::optional<QString> expected,
                                   std::optional<QString> vendorId, ResolveOptions options) {
    try {
        co_return co_await resolver_.resolveVerifiedEndpoint(std::move(key), std::move(branchId), std::move(ip), port,
                                                             std::move(expected), std::move(vendorId),
                                                             std::move(options));
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

// Resolves one registry device with the key held for it. Without a key, or if reading it fails,
// the result is empty before any address is tried. Parameters are values, so each suspended task
// has its own copies while evaluate holds several of them.
QCoro::Task<std::optional<ResolvedAgentEndpoint>>
PrintRoutingEngine::resolveRegistered(PrintAgentDeviceModel device, QString branchId, QString registryVendor,
                                      std::optional<QString> vendorId) {
    std::optional<QString> key;
    try {
        if (source_.registry()) key = co_await source_.registry()->credential(registryVendor, branchId, device.id);
    } catch (const std::exception &) {
    }
    if (!nonEmpty(key)) co_return std::nullopt;
    ResolveOptions ro;
    ro.allowActiveDiscovery = false;
    ro.configuredTimeout = std::chrono::milliseconds(900);
    ro.maxRecoveryBudget = std::chrono::milliseconds(1600);
    ro.expectedInstallationId = device.installationId;
    co_return co_await resolveQuietly(key, branchId, device.localIp, device.localPort, device.id, vendorId, ro);
}

// The numbered steps run in a fixed order and the first obstacle ends the evaluation, so a status
// from a later step implies that the earlier checks passed. The loads start before the address
// search and are collected after it, which lets slow requests overlap. Parameters are values
// because the coroutine suspends many times and keeps pointers into its own copies of the lists.
QCoro::Task<PrintReadinessEvaluation>
PrintRoutingEngine::evaluate(QString branchId, std::optional<orders::Order> order,
                             std::optional<std::vector<PrintAgentDeviceModel>> preDevices,
                             std::optional<std::vector<PrintAgentPrinterModel>> prePrinters,
                             std::optional<std::vector<PrintRoutingRuleModel>> preRules) {
    // 1. Vendor.
    std::optional<QString> vendorId =
        order && nonEmpty(order->vendorId) ? order->vendorId : (vendorId_ ? vendorId_() : std::nullopt);
    // The order's vendor wins, then the vendorId function, then the first given device that has
    // one. Step 5 repeats the last attempt with the loaded devices.
    if (!nonEmpty(vendorId) && preDevices)
        for (const auto &d : *preDevices)
            if (!d.vendorId.isEmpty()) {
                vendorId = d.vendorId;
                break;
            }
    const auto registryVendor = source_.registryVendor();
    const bool registry = registryVendor.has_value();
    // 2./3. Sources by mode.
    std::optional<QString> localKey;
    std::optional<std::vector<PrintAgentDeviceModel>> registryDevices;
    std::optional<std::vector<PrintAgentPrinterModel>> printers = prePrinters;
    if (registry) {
        // Comparing the optionals also turns away an unknown vendor, since an empty vendorId
        // differs from the registry's. The result is returned without devices, before anything is
        // loaded.
        if (vendorId != registryVendor) co_return evaluation(PrintReadinessStatus::noAgent, kNotAvailable);
        try {
            registryDevices = co_await source_.listDevices(branchId);
        } catch (const std::exception &) {
            registryDevices = std::vector<PrintAgentDeviceModel>{};
        }
        printers = source_.registry() ? source_.registry()->printers(*registryVendor, branchId)
                                      : std::vector<PrintAgentPrinterModel>{};
    } else {
        try {
            localKey = co_await source_.getLocalAgentKey(branchId, vendorId);
        } catch (const std::exception &) {
        }
    }
    // 4. The four loads run together: each starts at once (the tasks are eager) and is waited for after.
    QCoro::Task<std::vector<PrintAgentDeviceModel>> devicesLoad =
        registry ? readyList(*registryDevices) : (preDevices ? readyList(*preDevices) : loadDevices(branchId));
    QCoro::Task<std::vector<PrintAgentPrinterModel>> printersLoad =
        printers ? readyList(*printers) : loadPrinters(branchId);
    QCoro::Task<std::vector<PrintRoutingRuleModel>> rulesLoad = preRules ? readyList(*preRules) : loadRules(branchId);
    std::optional<ResolvedAgentEndpoint> endpoint;
    std::vector<ResolvedAgentEndpoint> registered;
    if (registry) {
        // Every device's address is resolved at the same time; the first found, in device order, is the endpoint.
        std::vector<QCoro::Task<std::optional<ResolvedAgentEndpoint>>> resolutions;
        for (const auto &d : *registryDevices)
            resolutions.push_back(resolveRegistered(d, branchId, *registryVendor, vendorId));
        // There is no early exit: registered must hold every device that answered, since steps 15
        // and 16 accept a device found there even if endpoint names another. If the second and
        // third of three devices answer, registered holds both and endpoint is the second.
        for (auto &resolution : resolutions) {
            auto found = co_await std::move(resolution);
            if (!found) continue;
            registered.push_back(*found);
            if (!endpoint) endpoint = found;
        }
    } else {
        const PrintAgentDeviceModel *first = nullptr;
        if (preDevices)
            for (const auto &d : *preDevices)
                if (d.isActive) {
                    first = &d;
                    break;
                }
        QStringList keys;
        if (preDevices)
            for (const auto &d : *preDevices)
                if (nonEmpty(d.localPairingKey)) keys << d.localPairingKey->trimmed();
        ResolveOptions ro;
        ro.candidateKeys = keys;
        ro.allowActiveDiscovery = false;
        ro.configuredTimeout = std::chrono::milliseconds(900);
        ro.loopbackTimeout = std::chrono::milliseconds(600);
        if (first) ro.expectedInstallationId = first->installationId;
        const std::optional<QString> key =
            nonEmpty(localKey) ? localKey : (first ? first->localPairingKey : std::nullopt);
        const std::optional<QString> ip = first ? first->localIp : std::nullopt;
        const std::optional<int> port = first ? first->localPort : std::nullopt;
        const std::optional<QString> expected = first ? std::optional<QString>(first->id) : std::nullopt;
        endpoint = co_await resolveQuietly(key, branchId, ip, port, expected, vendorId, ro);
    }
    // Awaited in turn, but the waiting overlaps, as all three have been running since step 4. From
    // here on devices and printers hold a value, which the later dereferences rely on.
    std::optional<std::vector<PrintAgentDeviceModel>> devices = co_await std::move(devicesLoad);
    printers = co_await std::move(printersLoad);
    std::vector<PrintRoutingRuleModel> rules = co_await std::move(rulesLoad);
    // 5.
    if (!nonEmpty(vendorId))
        for (const auto &d : *devices)
            if (!d.vendorId.isEmpty()) {
                vendorId = d.vendorId;
                break;
            }
    // 6. A second try with every key the devices carry.
    if (!registry && !endpoint && !devices->empty()) {
        const PrintAgentDeviceModel *first = nullptr;
        for (const auto &d : *devices)
            if (d.isActive && (nonEmpty(d.localIp) || nonEmpty(d.localPairingKey))) {
                first = &d;
                break;
            }
        QStringList keys;
        for (const auto &d : *devices)
            if (nonEmpty(d.localPairingKey)) keys << d.localPairingKey->trimmed();
        std::optional<QString> key;
        try {
            // Asked again because step 5 may have supplied the vendor that was still unknown at
            // the first call.
            key = co_await source_.getLocalAgentKey(branchId, vendorId);
        } catch (const std::exception &) {
        }
        if (!nonEmpty(key) && first) key = first->localPairingKey;
        // The second try is skipped if it has nothing new to offer: no device keys, the same local
        // key and no address or port. A device with a localIp is enough to run it, even when no
        // key is known.
        const bool pointless = keys.isEmpty() && key == localKey && (!first || (!first->localIp && !first->localPort));
        if (!pointless) {
            ResolveOptions ro;
            ro.candidateKeys = keys;
            ro.allowActiveDiscovery = false;
            ro.configuredTimeout = std::chrono::milliseconds(900);
            ro.loopbackTimeout = std::chrono::milliseconds(700);
            ro.maxRecoveryBudget = std::chrono::milliseconds(2200);
            if (first) ro.expectedInstallationId = first->installationId;
            const std::optional<QString> ip = first ? first->localIp : std::nullopt;
            const std::optional<int> port = first ? first->localPort : std::nullopt;
            const std::optional<QString> expected = first ? std::optional<QString>(first->id) : std::nullopt;
            endpoint = co_await resolveQuietly(key, branchId, ip, port, expected, vendorId, ro);
        }
    }
    // 7. Verified agent.
    const bool verified =
        endpoint && endpoint->identity.authenticated &&
        (!nonEmpty(vendorId) || !nonEmpty(endpoint->identity.vendorId) || endpoint->identity.vendorId == vendorId);
    // 8. Devices of the result.
    std::vector<PrintAgentDeviceModel> resultDevices = *devices;
    // A verified agent without a registered device gets a made-up one, so that the checks below
    // have a device to work with. isOnline can stay false: the id equals the one the endpoint
    // names, or the endpoint names none, and deviceReachable accepts both.
    if (!registry && resultDevices.empty() && verified) {
        PrintAgentDeviceModel synthetic;
        synthetic.id = nonEmpty(endpoint->identity.deviceId) ? *endpoint->identity.deviceId : kLocalAgentId;
        synthetic.vendorId = endpoint->identity.vendorId.value_or(QString());
        synthetic.branchId = branchId;
        synthetic.name = QStringLiteral("Local Print Agent");
        synthetic.isOnline = false;
        synthetic.isActive = true;
        resultDevices.push_back(synthetic);
    }
    // Every return from here on passes through finish, so the result carries the devices whatever
    // the status. It holds a reference, and resultDevices is not changed after this point.
    auto finish = [&resultDevices](PrintReadinessEvaluation e) {
        e.devices = resultDevices;
        return e;
    };
    // 9.
    if (resultDevices.empty()) {
        // Both cases are noAgent, but a registry that is not confirmed for this branch cannot
        // prove that the branch has no agent, so the message speaks of unavailable settings.
        const bool unconfirmed =
            registry && source_.registry() && !source_.registry()->confirmed(*registryVendor, branchId);
        co_return finish(evaluation(
            PrintReadinessStatus::noAgent,
            unconfirmed ? kNotAvailable : QStringLiteral("هیچ سرویس چاپی برای این شعبه ثبت یا متصل نشده است.")));
    }
    // 10.
    if (!endpoint) {
        // No address does not yet mean offline. Registry devices are judged by their last-seen
        // time or online flag, and otherwise agentsPresent looks for signs of life. If there is
        // one, evaluation goes on without an endpoint, and the steps below judge each device by
        // those same two fields.
        bool reachable = false;
        if (registry) {
            for (const auto &d : resultDevices)
                reachable = reachable || deviceReachable(&d, std::nullopt);
        } else {
            reachable = co_await agentsPresent(resultDevices);
        }
        if (!reachable)
            co_return finish(evaluation(
                PrintReadinessStatus::agentOffline,
                QStringLiteral(
                    "سرویس چاپ روی شبکه یا سیستم محلی در دسترس نیست. نرم‌افزار Qiro Printer را بررسی کنید.")));
    }
    // 11. Active printers.
    std::vector<PrintAgentPrinterModel> active;
    for (const auto &p : *printers)
        if (p.isActive) active.push_back(p);
    // Without active printers the local mode tries three more sources, each only while the list is
    // still empty: a repeated fetch, the printers embedded in the devices, and the agent's own
    // status. A registry's empty list is final.
    if (!registry && active.empty()) {
        const bool embedded =
            std::any_of(resultDevices.begin(), resultDevices.end(), [](const auto &d) { return !d.printers.empty(); });
        if (!prePrinters && embedded) {
            try {
                const auto refetched = co_await source_.fetchPrinters(branchId, true);
                for (const auto &p : refetched)
                    if (p.isActive) active.push_back(p);
            } catch (const std::exception &) {
            }
        }
        if (active.empty())
            for (const auto &d : resultDevices)
                for (const auto &info : d.printers) {
                    if (!info.enabled) continue;
                    PrintAgentPrinterModel p;
                    p.id = nonEmpty(info.id) ? *info.id : d.id + QLatin1Char('_') + info.name;
                    p.deviceId = d.id;
                    p.deviceName = d.name;
                    p.name = info.name;
                    p.branchId = branchId;
                    p.branchName = d.branchName;
                    p.agentPrinterId = info.id;
                    p.endpointType = info.endpointType;
                    p.isActive = info.reachable;
                    p.isDefault = info.role == QLatin1String("cashier") || info.role == QLatin1String("default");
                    if (p.isActive) active.push_back(p);
                }
        if (active.empty() && endpoint) {
            try {
                std::optional<QString> key = localKey;
                if (!nonEmpty(key))
                    for (const auto &d : resultDevices)
                        if (nonEmpty(d.localPairingKey)) {
                            key = d.localPairingKey;
                            break;
                        }
                const Json status = co_await client_.getStatus(endpoint->endpoint, key, nonEmpty(key));
                const QString agentId =
                    nonEmpty(endpoint->identity.deviceId) ? *endpoint->identity.deviceId : kLocalAgentId;
                for (const Json &entry : status.value("printers", Json::array())) {
                    const Json m = entry.is_object() ? entry : Json::object();
                    // A field of the wrong type counts as missing. contains comes first because
                    // operator[] on a const Json needs an existing key.
                    auto text = [&m](const char *k) -> std::optional<QString> {
                        return m.contains(k) && m[k].is_string()
                                   ? std::optional<QString>(QString::fromStdString(m[k].get<std::string>()))
                                   : std::nullopt;
                    };
                    const QString name = text("name").value_or(QStringLiteral("چاپگر محلی"));
                    const QString role = text("role").value_or(QStringLiteral("cashier"));
                    // Absent flags count as true. An entry with just the name Bar becomes
                    // reachable, enabled and, by its assumed cashier role, a default printer, with
                    // the id local_lan_agent_Bar if the agent named no device.
                    const bool reachableFlag =
                        m.contains("reachable") && m["reachable"].is_boolean() ? m["reachable"].get<bool>() : true;
                    const bool enabled =
                        m.contains("enabled") && m["enabled"].is_boolean() ? m["enabled"].get<bool>() : true;
                    PrintAgentPrinterModel p;
                    p.id = agentId + QLatin1Char('_') + name;
                    p.deviceId = agentId;
                    p.deviceName = QStringLiteral("Local Print Agent");
                    p.name = name;
                    p.branchId = branchId;
                    p.agentPrinterId = text("id");
                    p.endpointType = text("endpoint_type");
                    p.isActive = enabled && reachableFlag;
                    p.isDefault = role == QLatin1String("cashier") || role == QLatin1String("default");
                    if (p.isActive) active.push_back(p);
                }
            } catch (const std::exception &e) {
                qCDebug(routingEngineLog).noquote()
                    << QStringLiteral("PrintRoutingEngine: Error probing LAN printers from %1: %2")
                           .arg(endpoint->endpoint, e.what());
            }
        }
    }
    // 12.
    if (active.empty())
        co_return finish(evaluation(PrintReadinessStatus::noPrinters,
                                    QStringLiteral("سرویس چاپ متصل است اما هیچ چاپگری فعال یا تعریف نشده است.")));
    // 13.
    std::vector<PrintRoutingRuleModel> usable;
    for (const auto &r : rules) {
        if (!r.isActive) continue;
        // A registry rule must name an active printer by id. Local rules are kept without such a
        // match, since step 16 can also find their printer by agent id or name, and reports it
        // offline if it cannot.
        if (registry && std::none_of(active.begin(), active.end(), [&r](const auto &p) { return p.id == r.printerId; }))
            continue;
        usable.push_back(r);
    }
    // 14.
    if (usable.empty()) {
        auto e = evaluation(PrintReadinessStatus::noRulesConfigured,
                            QStringLiteral("چاپگرها متصل هستند اما هیچ قانونی برای هدایت چاپ تنظیم نشده است."));
        e.printers = active;
        co_return finish(e);
    }
    // An empty id means the first device, which exists because step 9 returned for an empty list.
    // An unknown id gives null, and deviceReachable treats null as out of reach.
    auto deviceOf = [&resultDevices](const QString &id) -> const PrintAgentDeviceModel * {
        if (id.isEmpty()) return resultDevices.empty() ? nullptr : &resultDevices.front();
        for (const auto &d : resultDevices)
            if (d.id == id) return &d;
        return nullptr;
    };
    auto registeredDevice = [&registered](const QString &id) {
        return std::any_of(registered.begin(), registered.end(), [&id](const ResolvedAgentEndpoint &r) {
            return r.identity.deviceId == std::optional<QString>(id);
        });
    };
    auto printerReachable = [](const PrintAgentDeviceModel *device, const PrintAgentPrinterModel &printer) {
        if (!printer.isActive) return false;
        if (!device) return true;
        if (!device->printers.empty()) {
            // The first entry that matches by agent id or by name decides. Names are compared
            // without case and outer blanks, so " Bar" equals "bar". A printer the device does not
            // list keeps its own isActive.
            for (const auto &info : device->printers) {
                const bool byId = nonEmpty(printer.agentPrinterId) && info.id == printer.agentPrinterId;
                const bool byName = lowerTrim(info.name) == lowerTrim(printer.name);
                if (byId || byName) return info.enabled && info.reachable;
            }
        }
        return printer.isActive;
    };
    // 15. The branch alone.
    if (!order) {
        // One reachable printer is enough for a branch to be ready. With two of three reachable
        // the result lists those two, whereas the offline result lists all active ones.
        std::vector<PrintAgentPrinterModel> ready;
        for (const auto &p : active) {
            const PrintAgentDeviceModel *d = deviceOf(p.deviceId);
            const bool agentOk = (d && registeredDevice(d->id)) || deviceReachable(d, endpoint);
            if (agentOk && printerReachable(d, p)) ready.push_back(p);
        }
        if (ready.empty()) {
            auto e = evaluation(PrintReadinessStatus::printerOffline,
                                QStringLiteral("تمام چاپگرهای این شعبه آفلاین یا غیرفعال هستند."));
            e.rules = usable;
            e.printers = active;
            co_return finish(e);
        }
        auto e = evaluation(PrintReadinessStatus::ready,
                            QStringLiteral("تنظیمات چاپ فعال است (%1 قانون).")
                                .arg(common::toPersianDigits(static_cast<qint64>(usable.size()))));
        e.rules = usable;
        e.printers = ready;
        co_return finish(e);
    }
    // 16. One order.
    std::vector<PrintRoutingRuleModel> matching;
    for (const auto &r : usable)
        if (PrintRuleMatcher::matchesRule(r, *order)) matching.push_back(r);
    auto withLists = [&](PrintReadinessEvaluation e) {
        e.rules = usable;
        e.printers = active;
        return finish(e);
    };
    if (matching.empty())
        co_return withLists(evaluation(
            PrintReadinessStatus::noMatchingRuleForOrder,
            QStringLiteral("قانونی متناسب با نوع سفارش (%1) یا مبدا آن یافت نشد.").arg(order->fulfillmentType)));
    QStringList offlineAgents, offlinePrinters, labels;
    for (const auto &r : matching) {
        labels << kindLabel(r.templateKind);
        const PrintAgentPrinterModel *printer = nullptr;
        // The first active printer that fits by id, agent id or name is taken. The three are
        // alternatives without rank, so an earlier match by name comes before a later one by id.
        for (const auto &p : active) {
            if (p.id == r.printerId || (nonEmpty(r.agentPrinterId) && p.agentPrinterId == r.agentPrinterId) ||
                (nonEmpty(r.printerName) && lowerTrim(p.name) == lowerTrim(*r.printerName))) {
                printer = &p;
                break;
            }
        }
        // Inactive printers were dropped in step 11, so a rule that points to one ends here and
        // its printer is reported as offline.
        if (!printer) {
            const QString name = nonEmpty(r.printerName) ? *r.printerName : QStringLiteral("چاپگر انتخابی");
            if (!offlinePrinters.contains(name)) offlinePrinters << name;
            continue;
        }
        // The rule's own device comes before that of the printer. If the id is unknown, the agent
        // counts as offline under a general name.
        const QString deviceId = nonEmpty(r.deviceId) ? *r.deviceId : printer->deviceId;
        const PrintAgentDeviceModel *d = deviceOf(deviceId);
        if (!(d && registeredDevice(d->id)) && !deviceReachable(d, endpoint)) {
            const QString name = d && !d->name.isEmpty() ? d->name : QStringLiteral("سرویس چاپ");
            if (!offlineAgents.contains(name)) offlineAgents << name;
            continue;
        }
        if (!printerReachable(d, *printer) && !offlinePrinters.contains(printer->name))
            offlinePrinters << printer->name;
    }
    // Agents come before printers: if one rule lacks its agent and another its printer, only the
    // agent is reported. A single failed rule is enough to keep the whole order from being ready.
    if (!offlineAgents.isEmpty())
        co_return withLists(evaluation(
            PrintReadinessStatus::agentOffline,
            QStringLiteral(
                "سرویس چاپ (%1) آفلاین است. نرم‌افزار چاپ را بررسی کنید.")
                .arg(offlineAgents.join(QStringLiteral("، ")))));
    if (!offlinePrinters.isEmpty())
        co_return withLists(
            evaluation(PrintReadinessStatus::printerOffline,
                       QStringLiteral("چاپگر (%1) آفلاین یا قطع است. کابل برق یا اتصال آن را بررسی کنید.")
                           .arg(offlinePrinters.join(QStringLiteral("، ")))));
    // Labels repeat, one for each matching rule: two kitchen rules and a cashier rule give three
    // parts joined by plus signs.
    co_return withLists(evaluation(PrintReadinessStatus::ready,
                                   QStringLiteral("آماده چاپ (%1)").arg(labels.join(QStringLiteral(" + ")))));
}

} // namespace qiro::app::printers
