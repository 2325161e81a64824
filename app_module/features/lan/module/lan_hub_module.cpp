/*
 * Builds the station's hub from a token verifier, a guard and a server, and runs it by the
 * session. install() constructs these parts and then followSession() starts the server at sign-in
 * and clears it at sign-out. updateScope() turns the session and the selected branch into the
 * guard's scope, which the host name, the menu tree and the key registration all read. The station
 * key is loaded and registered in a step before the server listens, and registered again when the
 * scope changes while serving. Coroutines here can outlive the module, so they hold a copy of
 * alive_ and test it before touching members after a wait.
 */
#include "features/lan/module/lan_hub_module.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/config/app_env.h"
#include "core/database/local_menu_tree_builder.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/platform/networking/http_client.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/lan/module/hub_event_mapper.h"
#include "features/lan/worker/hub_worker_client.h"

#include <QDebug>

namespace qiro::app::lan {
namespace {

struct HubBranchNames {
    QString name;
    QString venueId;
    QString venueName;
};

// Takes the names from the first cached entry whose id, read as text, equals branchId. With no
// cache, no match or a list of another shape the three names stay empty, which updateScope()
// passes on as they are.
HubBranchNames hubBranchNames(PreferencesStorage &prefs, const QString &branchId) {
    HubBranchNames names;
    if (branchId.isEmpty()) return names;
    const auto cache = prefs.getBranchesCache();
    if (!cache || cache->isEmpty()) return names;
    try {
        const Json list = common::json::parseStrict(cache->toUtf8());
        if (!list.is_array()) return names;
        // Absent and null both read as an empty string. Other kinds become their JSON text, so a
        // numeric id 12 matches the branchId "12".
        const auto text = [](const Json &m, const char *key) {
            const auto it = m.find(key);
            if (it == m.end() || it->is_null()) return QString();
            return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                   : QString::fromStdString(common::json::dumpOrdered(*it));
        };
        for (const Json &item : list) {
            if (!item.is_object() || text(item, "id") != branchId) continue;
            names.name = text(item, "name");
            names.venueId = text(item, "venue_id");
            names.venueName = text(item, "venue_name");
            break;
        }
    } catch (const std::exception &) {
        // An unreadable cache leaves the names empty.
    }
    return names;
}

// The one branch of the account's branch list, when it lists exactly one.
QString hubOnlyBranch(PreferencesStorage &prefs) {
    const auto cache = prefs.getBranchesCache();
    if (!cache || cache->isEmpty()) return {};
    try {
        const Json list = common::json::parseStrict(cache->toUtf8());
        // With two or more entries there is no telling which one the station serves, so none is
        // picked.
        if (!list.is_array() || list.size() != 1 || !list[0].is_object()) return {};
        const auto it = list[0].find("id");
        if (it == list[0].end()) return {};
        if (it->is_string()) return QString::fromStdString(it->get<std::string>());
        // An integer id 7 becomes "7", the same text hubBranchNames() compares with. An id of
        // another kind falls through to the empty result.
        if (it->is_number_integer()) return QString::number(it->get<qint64>());
    } catch (const std::exception &) {
        // Unreadable: no branch from it.
    }
    return {};
}

// Empty and "all" are treated alike, so updateScope() can test after each source whether it still
// has to try the next one.
bool hubAllBranches(const QString &branch) { return branch.isEmpty() || branch == QLatin1String("all"); }

} // namespace

// The value is trimmed and lower-cased first, so " OFF " counts as "off". Unset or unknown text
// keeps the defaults: enabled, on every IPv4 interface.
LanHubOptions LanHubOptions::fromEnvironment() {
    LanHubOptions o;
    const QString mode = qEnvironmentVariable("QIRO_LAN_HUB").trimmed().toLower();
    if (mode == QLatin1String("off")) o.enabled = false;
    if (mode == QLatin1String("loopback")) o.bindAddress = QHostAddress(QHostAddress::LocalHost);
    return o;
}

LanHubOptions LanHubOptions::loopbackOnly() {
    LanHubOptions o;
    o.bindAddress = QHostAddress(QHostAddress::LocalHost);
    return o;
}

// The constructor is private, which rules out std::make_unique. The watches are set up only once
// the object is fully built and owned, so an exception there still destroys it properly.
std::unique_ptr<LanHubModule> LanHubModule::install(AppServices &app, LanHubOptions options) {
    std::unique_ptr<LanHubModule> module(new LanHubModule(app, std::move(options)));
    module->followSession();
    return module;
}

// The order matters: the guard refers to the verifier and the server to the guard, and the members
// are declared in that order so that they are destroyed in reverse. updateScope() comes last
// because it uses both guard_ and server_.
LanHubModule::LanHubModule(AppServices &app, LanHubOptions options) : app_(app), options_(std::move(options)) {
    CloudIdentityFetch fetch = options_.cloudIdentity;
    // A fetch given in the options is used as it is and no client is created, so http_ may stay
    // null for the module's whole life.
    if (!fetch) {
        // A client of its own: the app's API client would refresh or sign
        // out the station's own user on a worker's 401.
        http_ = createHttpClient(app_.clock());
        const QString base = app_.env().apiBaseUrl;
        fetch = bareCloudIdentityFetch(*http_, [base] { return base; });
    }
    verifier_ = std::make_unique<HubWorkerVerifier>(std::move(fetch), app_.clock(), &app_.sharedPreferences());
    guard_ = std::make_unique<HubSecurityGuard>(*verifier_);
    LanHubServer::Options serverOptions;
    serverOptions.bindAddress = options_.bindAddress;
    serverOptions.ports = options_.ports;
    serverOptions.networkAddresses = options_.networkAddresses;
    serverOptions.socketsPerPerson = options_.socketsPerPerson;
    serverOptions.socketsInAll = options_.socketsInAll;
    // Passed as a callback, so the name is worked out at the time of asking and follows a change
    // of vendor.
    serverOptions.hostName = [this] { return hostName(); };
    const LanHubServer::MenuTreeLoader menuTree = [this](QString branchId) {
        return loadMenuTree(std::move(branchId));
    };
    server_ = std::make_unique<LanHubServer>(*guard_, app_.clock(), menuTree, std::move(serverOptions));
    // The station's key is loaded and registered for the served branch
    // before the hub listens (without the cloud it listens all the same).
    server_->setBeforeListen([this, alive = alive_]() -> QCoro::Task<void> {
        // The flag is shared, so it can still be read if a pending start reaches this step after
        // the module has gone.
        if (*alive) co_await prepareStationKey();
    });
    updateScope();
}

// release() runs while all members still exist. The flag then turns false, and suspended
// coroutines that hold a copy of it stop at their next check.
LanHubModule::~LanHubModule() {
    release();
    *alive_ = false;
}

// The returned function reads the scope anew at each call. It holds a plain pointer to the guard,
// so it must not be called once the module is destroyed.
std::function<HubScope()> LanHubModule::scope() const {
    HubSecurityGuard *guard = guard_.get();
    return [guard] { return guard->scope(); };
}

LanNotificationMapper LanHubModule::notificationMapper() {
    return [](const LanEventPayload &event) { return notificationFromHubEvent(event); };
}

QString LanHubModule::hostName() const {
    const QString vendor = guard_->scope().vendorName;
    return (vendor.isEmpty() ? QStringLiteral("Qiro") : vendor) + QStringLiteral(" POS Hub");
}

void LanHubModule::updateScope() {
    const auto &session = app_.authController().session();
    HubScopeUpdate u;
    // A hub serves one branch: the one the station works for, else the
    // account's own, else the vendor's only branch. On "all branches" of a
    // vendor with several it has none and admits no worker until one is chosen.
    QString branch = app_.vendorContext().state().selectedBranchId.value_or(QString());
    // Example: with "all" selected and a session branch "4", the hub serves "4". Without a session
    // branch, a cache listing only id 7 gives "7", and a cache of two gives nothing. The word
    // "all" itself is cleared below, so it never enters the scope as a branch id.
    if (hubAllBranches(branch) && session && session->branchId) branch = *session->branchId;
    if (hubAllBranches(branch) && session) branch = hubOnlyBranch(app_.preferences());
    if (hubAllBranches(branch)) branch.clear();
    if (session) {
        u.vendorId = session->vendorId();
        u.userId = session->userId();
        u.deviceId = session->userId().value_or(QStringLiteral("desktop_hub"));
        if (session->employee && session->employee->id) u.employeeId = session->employee->id;
        if (session->vendor && session->vendor->name) u.vendorName = session->vendor->name;
    } else if (guard_->scope().deviceId.isEmpty()) {
        // Signed out, the fallback id is set only when the scope has none, so an id from an
        // earlier session is not overwritten here.
        u.deviceId = QStringLiteral("desktop_hub");
    }
    if (!branch.isEmpty()) {
        u.branchId = branch;
        const HubBranchNames names = hubBranchNames(app_.preferences(), branch);
        u.branchName = names.name;
        u.venueId = names.venueId;
        u.venueName = names.venueName;
    }
    // Must be a copy: a reference could show the updated values, and the comparison below would
    // then find no change.
    const HubScope before = guard_->scope();
    guard_->updateScope(u);
    const HubScope &after = guard_->scope();
    // A socket was let in for the scope it was opened under.
    if (before.vendorId != after.vendorId || before.branchId != after.branchId) server_->scopeChanged();
    // Covers a scope that moves while the hub is serving. The first registration comes from
    // prepareStationKey(), so nothing is spawned here before the key is loaded.
    if (serving_ && stationKey_ && registrationKey() != registeredFor_)
        common::spawn(registerStationKey(), QStringLiteral("[LanHub] station key"));
}

// Joins all that a registration depends on, such as "3/7/" and the key text for vendor 3 and
// branch 7. A change in any of the three gives another text and so calls for a new registration;
// an empty result means there is nothing to register yet.
QString LanHubModule::registrationKey() const {
    const HubScope &scope = guard_->scope();
    if (!stationKey_ || scope.vendorId.isEmpty() || scope.branchId.isEmpty()) return {};
    return scope.vendorId + u'/' + scope.branchId + u'/' + stationKey_->publicKeyText();
}

// The test for empty is needed: with no key or no branch both sides could be empty, and would
// compare as equal.
bool LanHubModule::stationKeyRegistered() const {
    return !registeredFor_.isEmpty() && registeredFor_ == registrationKey();
}

// A loaded key is kept for later starts, while the registration is tried at each one. A failed
// load is only logged, so the hub's start goes on.
QCoro::Task<void> LanHubModule::prepareStationKey() {
    const std::shared_ptr<bool> alive = alive_;
    if (!stationKey_) {
        try {
            std::shared_ptr<HubStationKey> key = co_await HubStationKey::loadOrCreate(app_.secureStorage());
            if (!*alive) co_return;
            stationKey_ = std::move(key);
            server_->setStationKey(stationKey_);
        } catch (const common::WaitAbandoned &) {
            // Caught ahead of the general handler, so that an abandoned wait is passed on and not
            // logged as an unavailable key.
            throw;
        } catch (const std::exception &e) {
            // Without its key the hub proves nothing, and no worker sends it a token.
            if (!*alive) co_return;
            qWarning().noquote() << "[LanHub] station key unavailable: " + QString::fromUtf8(e.what());
        }
    }
    // After a failed load registrationKey() is empty, and this call returns without asking the
    // cloud.
    co_await registerStationKey();
}

// Sends one registration at a time, guarded by registering_. It returns early when there is
// nothing to register, when this very key and branch are already registered, or when nobody is
// signed in.
QCoro::Task<void> LanHubModule::registerStationKey() {
    const std::shared_ptr<bool> alive = alive_;
    const QString wanted = registrationKey();
    if (wanted.isEmpty() || wanted == registeredFor_ || registering_ || !app_.authController().isAuthenticated())
        co_return;
    registering_ = true;
    // Copied before the wait, so the log line further down names the branch that was sent even if
    // the scope has changed since.
    const HubScope scope = guard_->scope();
    Json body = Json::object();
    body["branch_id"] = scope.branchId.toStdString();
    body["device_id"] = server_->reportedDeviceId().toStdString();
    body["installation_id"] = HubWorkerClient::installationDeviceId(app_.sharedPreferences()).toStdString();
    body["public_key"] = stationKey_->publicKeyText().toStdString();
    body["host_name"] = hostName().toStdString();
    bool done = false;
    try {
        const QString path = hub_proof::kCloudKeysRoute;
        // The hub's start waits for this request through prepareStationKey(), so it is given a
        // limit of five seconds.
        const std::optional<std::chrono::milliseconds> limit = std::chrono::milliseconds(5000);
        co_await app_.cloud().apiClient().post(path, body, true, limit);
        done = true;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const std::exception &e) {
        if (*alive)
            qWarning().noquote() << "[LanHub] the cloud did not take the station key: " + QString::fromUtf8(e.what());
    }
    // The module may have been destroyed during the request. Up to this check only locals are
    // used.
    if (!*alive) co_return;
    registering_ = false;
    if (done) {
        // Records what was sent, not what is current. If the branch went from 7 to 8 during the
        // request, stationKeyRegistered() stays false and the check at the end spawns a
        // registration for 8.
        registeredFor_ = wanted;
        qInfo().noquote() << "[LanHub] station key registered for branch " + scope.branchId;
    } else if (serving_) {
        // Tried again while the hub serves: workers that met it before keep
        // its key meanwhile; new ones wait for the cloud.
        if (!registerRetry_) {
            registerRetry_ = app_.clock().createTimer();
            registerRetry_->onTimeout([this, alive] {
                if (*alive && serving_) common::spawn(registerStationKey(), QStringLiteral("[LanHub] station key"));
            });
        }
        // A failure with the scope unchanged waits for this timer. The check below skips that case
        // by comparing with wanted, which avoids an immediate loop of retries.
        registerRetry_->start(std::chrono::seconds(30), true);
    }
    // The scope may have moved on while the cloud was asked.
    if (serving_ && registrationKey() != registeredFor_ && registrationKey() != wanted)
        common::spawn(registerStationKey(), QStringLiteral("[LanHub] station key"));
}

// The clearing hook is installed even when the hub is disabled; the session and branch watches are
// not. watcher_ is the object both watches are tied to.
void LanHubModule::followSession() {
    watcher_ = std::make_unique<QObject>();
    app_.localAccountData().hooks().clearLanData = [this, alive = alive_]() -> QCoro::Task<void> {
        if (*alive) co_await clearAccountData();
    };
    if (!options_.enabled) return;
    const auto follow = [this, alive = alive_] {
        if (!*alive || !watcher_) return;
        updateScope();
        const bool signedIn = app_.authController().isAuthenticated() && !guard_->scope().vendorId.isEmpty();
        if (signedIn && !serving_) {
            // Set before the start is spawned, so a further session change while the server is
            // still starting does not start it twice.
            serving_ = true;
            common::spawn(server_->start(), QStringLiteral("[LanHub] start"));
        } else if (!signedIn && serving_) {
            // Goes false before the clearing, which reads it at its end to see whether a sign-in
            // came in the meantime.
            serving_ = false;
            common::spawn(clearAccountData(), QStringLiteral("[LanHub] sign-out"));
        }
    };
    app_.authController().watch(watcher_.get(), follow);
    // A change of branch only moves the scope. Starting and stopping is left to the session watch.
    app_.vendorContext().watch(watcher_.get(), [this, alive = alive_] {
        if (*alive && watcher_) updateScope();
    });
}

// Reached from the sign-out watch and from the clearLanData hook. Through the hook serving_ may
// still be true, and if the user is still signed in by the end the hub is started again.
QCoro::Task<void> LanHubModule::clearAccountData() {
    const std::shared_ptr<bool> alive = alive_;
    co_await server_->clearAccountData();
    if (!*alive) co_return;
    registeredFor_.clear(); // the next account registers the key anew
    // A sign-in while the hub was clearing starts it again.
    if (options_.enabled && watcher_ && app_.authController().isAuthenticated() && serving_)
        common::spawn(server_->start(), QStringLiteral("[LanHub] start"));
}

// Can be called more than once: a null watcher_ marks the work as done, so the destructor may
// follow an earlier explicit call. The server stops before the HTTP client closes, because its
// verifier may be asking the cloud through that client.
void LanHubModule::release() {
    if (!watcher_) return;
    watcher_.reset(); // ends the session and branch watches
    app_.localAccountData().hooks().clearLanData = {};
    serving_ = false;
    if (server_) server_->stop();
    if (http_) http_->close();
}

// The cache is looked up by branch, while the fallback is built for the scope's vendor. A cached
// text that parses but is no object, such as "[]", also leads to the fallback.
QCoro::Task<std::optional<Json>> LanHubModule::loadMenuTree(QString branchId) {
    if (const auto cached = app_.preferences().getBranchMenuTreeCache(branchId); cached && !cached->isEmpty()) {
        try {
            const Json tree = common::json::parseStrict(cached->toUtf8());
            if (tree.is_object()) co_return tree;
        } catch (const std::exception &) {
            // Unreadable: built from the catalog below.
        }
    }
    // Only the hub's own vendor: the catalog may still hold another account's rows.
    const QString vendor = guard_->scope().vendorId;
    if (vendor.isEmpty()) co_return std::nullopt;
    try {
        co_return buildLocalMenuTreeFromDatabase(app_.appDatabase(), vendor);
    } catch (const std::exception &e) {
        // A database error becomes "no tree", the same answer as for a missing vendor, so the
        // caller gets no exception from the build.
        qWarning().noquote() << "[LanHub] menu tree unavailable: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

} // namespace qiro::app::lan
