/*
 * Answers questions about print agents, printers and routing rules from several sources, and keeps
 * the keys and addresses of local agents. When registryVendor() names a vendor, agents and
 * printers of a real branch come from the registry; otherwise they come from memory, the database,
 * the preference cache, a worker's hub or the cloud, and fresh answers are written back. Many
 * coroutines copy alive_ before an await and test it afterwards, because the object may be gone or
 * reset by then. While cleared_ is set, the setters store nothing. Keys are loaded once at
 * start-up, which ready() waits for.
 */
#include "features/printers/data/print_agent_repository.h"
#include "core/errors/network_exception_mapper.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/errors/state_error.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/sync/sync_engine.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QLoggingCategory>

#include <set>
#include <stdexcept>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::printers {

// Either the error code or the wording is enough, so a "not found" reported under another code
// still counts. The deletes here take it to mean the agent is already gone and go on with the
// local clean-up.
bool isPrintAgentNotFound(const AppError &e) {
    return e.code() == AppErrorCode::notFound || e.message().contains(QStringLiteral("یافت نشد")) ||
           e.message().toLower().contains(QStringLiteral("not found"));
}

Q_LOGGING_CATEGORY(lcPrintRepo, "qiro.app.printers.repository")

namespace cj = common::json;

namespace {

// Stands in agentCache_ for reads that are not tied to one branch.
const QString kAllKey = QStringLiteral("__all__");

// An empty id and "all" both mean that no single branch is asked for.
bool isBranch(const QString &id) { return !id.isEmpty() && id != QLatin1String("all"); }
// "b1" stays "b1", while nullopt, "" and "all" share the "__all__" entry.
QString cacheKeyOf(const std::optional<QString> &branchId) {
    return branchId && isBranch(*branchId) ? *branchId : kAllKey;
}

// Strict on purpose of its callers' fallback: text that is no list, or one element that fromJson
// refuses, throws for the whole list, and cachedList turns that into a miss.
template <class T>
std::vector<T> decodeList(const QString &text) {
    const Json json = cj::parseStrict(text.toUtf8());
    if (!json.is_array()) throw cj::JsonError("not a list");
    std::vector<T> out;
    for (const Json &element : json)
        out.push_back(T::fromJson(element));
    return out;
}

template <class T>
QString encodeList(const std::vector<T> &items) {
    Json json = Json::array();
    for (const T &item : items)
        json.push_back(item.toJson());
    return QString::fromStdString(cj::dumpOrdered(json));
}

// Rows of the local database as records; an unreadable row makes the whole read a miss.
template <class T>
std::vector<T> recordsOf(const std::vector<Json> &rows) {
    std::vector<T> out;
    try {
        for (const Json &row : rows)
            out.push_back(T::fromJson(row));
    } catch (const std::exception &) {
        // Rows decoded before the bad one go too: with three rows and an unreadable second, the
        // result is empty instead of one row. Callers test empty() to move on to their next
        // source, so a partial list would pass as a complete one.
        out.clear();
    }
    return out;
}

// A preference cache's list; none when absent, blank, undecodable, or empty unless accepted.
template <class T>
std::optional<std::vector<T>> cachedList(const std::optional<QString> &text, bool acceptEmpty) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    try {
        auto list = decodeList<T>(*text);
        // Callers pass false while there is still another source to ask, and true for the last
        // read after the cloud has failed.
        if (list.empty() && !acceptEmpty) return std::nullopt;
        return list;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

template <class T>
std::vector<Json> jsonRows(const std::vector<T> &items) {
    std::vector<Json> rows;
    for (const T &item : items)
        rows.push_back(item.toJson());
    return rows;
}

// The names, after the common prefix: vendor "v1" with branch "b1" gives "v1_b1", "v1" alone gives
// "v1_default", "b1" alone gives "b1", and neither gives "default". Lookup, migration and clearing
// all depend on these four forms.
QString vendorKeyName(const QString &vendorId, const QString &branchId) {
    const QString suffix = branchId.isEmpty() ? QStringLiteral("default") : branchId;
    if (vendorId.isEmpty()) return printkeys::localKeyPrefix + suffix;
    return printkeys::localKeyPrefix + vendorId + QLatin1Char('_') + suffix;
}

bool isNotFound(const AppError &e) { return isPrintAgentNotFound(e); }

// Vendor "v1" with branch "b1" ends in "v1_b1", and no vendor gives "default_b1". The branch must
// stay last, because clearing without a vendor finds the flags by that ending.
QString pendingFlagKey(const QString &branchId, const QString &vendorId) {
    return printkeys::pendingRulePrefix + (vendorId.isEmpty() ? QStringLiteral("default") : vendorId) +
           QLatin1Char('_') + branchId;
}

} // namespace

PrintAgentRepository::PrintAgentRepository(Deps deps, QObject *parent)
    : QObject(parent),
      api_(deps.api),
      db_(deps.database),
      prefs_(deps.prefs),
      storage_(deps.storage),
      secure_(deps.secure),
      nowMs_(std::move(deps.nowMs)),
      registryVendor_(std::move(deps.registryVendor)),
      clock_(deps.clock) {
    // Built in the body, once the members that makeRegistry reads (api_, prefs_, secure_, clock_)
    // are set.
    registry_ = makeRegistry();
    // Start-up may still be running when the constructor returns. Code that needs the stored keys
    // has to await ready() first.
    common::spawn(startUp(), QStringLiteral("print agent repository start-up"));
}

// Gives the registry its cloud calls as lambdas over this repository's api_. It runs at
// construction and again in resetAccount, so the next account gets a registry of its own with its
// change signal connected anew.
std::unique_ptr<PrinterRegistry> PrintAgentRepository::makeRegistry() {
    PrinterRegistryCloud cloud;
    cloud.listDevices = [this](QString branchId) -> QCoro::Task<PrintAgentDevices> {
        const std::optional<QString> branch = branchId;
        co_return co_await api_.listDevices(branch, PrinterRegistry::kLoadTimeout);
    };
    cloud.fetchPrinters = [this](QString branchId) -> QCoro::Task<PrintAgentPrinters> {
        const std::optional<QString> branch = branchId;
        co_return co_await api_.fetchPrinters(branch, PrinterRegistry::kLoadTimeout);
    };
    cloud.deleteDevice = [this](QString deviceId) -> QCoro::Task<void> {
        try {
            // The registry's removal waits 4 s at most; a slow cloud leaves it pending for the next retry.
            co_await api_.deleteDevice(deviceId, PrinterRegistry::kLoadTimeout);
        } catch (const AppError &e) {
            // Swallowing "not found" lets the registry treat the agent as removed; any other error
            // goes back to it as a failed delete.
            if (!isNotFound(e)) throw;
            qCDebug(lcPrintRepo).noquote() << "[PrintAgentRepository] Device " + deviceId +
                                                  " was not found on server (404); proceeding with local purge.";
        }
    };
    cloud.diagnosticOrigin = api_.diagnosticOrigin();
    auto registry = std::make_unique<PrinterRegistry>(std::move(cloud), prefs_, secure_, clock_);
    connect(registry.get(), &PrinterRegistry::changes, this, &PrintAgentRepository::inventoryChanged);
    return registry;
}

// The flag goes down before the registry is disposed, so a coroutine holding a copy of it finds
// false when it resumes and leaves the members alone.
PrintAgentRepository::~PrintAgentRepository() {
    *alive_ = false;
    registry_->dispose();
}

// An empty vendor id is turned into none, so callers need to test only the optional. The vendor is
// asked for afresh at each call and can differ after an await, which is why pairDevice and
// projectRegistry compare it again.
std::optional<QString> PrintAgentRepository::registryVendor() const {
    auto vendor = registryVendor_ ? registryVendor_() : std::nullopt;
    if (vendor && vendor->isEmpty()) return std::nullopt;
    return vendor;
}

qint64 PrintAgentRepository::nowMs() const { return nowMs_ ? nowMs_() : QDateTime::currentMSecsSinceEpoch(); }

QCoro::Task<void> PrintAgentRepository::ready() {
    // The flag is tested before waiting, so a call made after start-up returns at once instead of
    // waiting for a signal that has already been sent.
    while (!startedUp_)
        co_await qCoro(this, &PrintAgentRepository::startUpFinished);
}

QCoro::Task<void> PrintAgentRepository::startUp() {
    const auto alive = alive_;
    // A failure here is only logged: start-up must still reach startUpFinished, or whoever awaits
    // ready() would wait for ever.
    try {
        co_await loadLocalKeys();
    } catch (const std::exception &e) {
        qCWarning(lcPrintRepo).noquote() << "Local agent keys could not be loaded:" << userMessage(e);
    }
    if (!*alive) co_return;
    if (db_ && storage_) migrateLegacyPreferencesCacheToSql();
    // Set before the signal, because a waiter woken by it tests the flag again.
    startedUp_ = true;
    emit startUpFinished();
}

// Works in two passes: plain entries are first moved to secure storage, then each name in the
// index is read into localKeys_. The later lookups use that copy and never go back to secure
// storage.
QCoro::Task<void> PrintAgentRepository::loadLocalKeys() {
    const auto alive = alive_;
    // Keys that older releases kept in the plain preferences move to secure storage.
    QStringList names = prefs_.getStringList(printkeys::localKeyIndex).value_or(QStringList());
    for (const QString &key : prefs_.getKeys()) {
        if (!key.startsWith(printkeys::localKeyPrefix)) continue;
        const QString value = prefs_.getString(key).value_or(QString());
        try {
            // The secure write comes before the plain entry is removed. If it throws, the entry
            // stays where it was and the next start tries to move it again.
            co_await secure_.write(key, value);
            if (!*alive) co_return;
            prefs_.remove(key);
            if (!names.contains(key)) names << key;
        } catch (const std::exception &e) {
            qCWarning(lcPrintRepo).noquote() << "A local agent key could not be moved:" << userMessage(e);
        }
    }
    if (!*alive) co_return;
    prefs_.setStringList(printkeys::localKeyIndex, names);
    for (const QString &name : names) {
        if (localKeys_.count(name)) continue; // changed while loading
        std::optional<QString> value;
        try {
            value = co_await secure_.read(name);
        } catch (const std::exception &e) {
            // The name stays in the index, so the key is missing for this run only and is read
            // again at the next start.
            qCWarning(lcPrintRepo).noquote() << "A local agent key could not be read:" << userMessage(e);
        }
        if (!*alive) co_return;
        // Tested a second time because storeKey may have run during the read; its newer value must
        // not be replaced by the one just loaded.
        if (value && !localKeys_.count(name)) localKeys_[name] = *value;
    }
}

// Carries rules and printers from the preference caches into the database, branch by branch. The
// inner try blocks keep one failing branch from stopping those after it.
void PrintAgentRepository::migrateLegacyPreferencesCacheToSql() {
    try {
        for (const QString &branch : storage_->getAllLegacyPrintRuleBranchIds()) {
            try {
                // Rows already in the database win; the cache is used only to fill a branch that
                // has none.
                if (db_->getLocalPrintRules(branch).empty())
                    if (const auto rules =
                            cachedList<PrintRoutingRuleModel>(storage_->getBranchPrintRulesCache(branch), false))
                        db_->replaceLocalPrintRulesForBranch(branch, jsonRows(*rules));
            } catch (const std::exception &) {
            }
            storage_->clearBranchPrintRulesCache(branch);
        }
        for (const QString &branch : storage_->getAllLegacyPrinterBranchIds()) {
            try {
                if (db_->getLocalPrinters(branch).empty())
                    if (const auto printers =
                            cachedList<PrintAgentPrinterModel>(storage_->getBranchPrintersCache(branch), false))
                        db_->replaceLocalPrintersForBranch(branch, jsonRows(*printers));
            } catch (const std::exception &) {
            }
            storage_->clearBranchPrintersCache(branch);
        }
    } catch (const std::exception &e) {
        qCDebug(lcPrintRepo).noquote() << "[PrintAgentRepository] Legacy preferences cache migration error: " +
                                              userMessage(e);
    }
}

// ---- local agent address ----

void PrintAgentRepository::setLocalAgentIp(QString address, QString branchId) {
    setLocalAgentIp(address, branchId, true);
}

// With a branch and updateDefault set, the address is written twice: for the branch, and as the
// default that getLocalAgentIp falls back to. An empty branch without updateDefault writes
// nothing.
void PrintAgentRepository::setLocalAgentIp(const QString &address, const QString &branchId, bool updateDefault) {
    if (cleared_) return;
    const QString value = address.trimmed();
    if (!branchId.isEmpty()) prefs_.setString(printkeys::lanIpPrefix + branchId, value);
    if (updateDefault) prefs_.setString(printkeys::lanIpPrefix + QStringLiteral("default"), value);
}

// The branch's own address comes first, and a blank one counts as absent. The default follows:
// nullopt means that none was ever stored, while a default stored blank comes back as an empty
// string, so callers should test for both.
std::optional<QString> PrintAgentRepository::getLocalAgentIp(QString branchId) {
    if (!branchId.isEmpty()) {
        const QString value = prefs_.getString(printkeys::lanIpPrefix + branchId).value_or(QString()).trimmed();
        if (!value.isEmpty()) return value;
    }
    const auto fallback = prefs_.getString(printkeys::lanIpPrefix + QStringLiteral("default"));
    if (!fallback) return std::nullopt;
    return fallback->trimmed();
}

// Removes only the branch's entry, so a later lookup for this branch can still answer with the
// default address.
void PrintAgentRepository::clearLocalAgentIp(QString branchId) {
    if (branchId.isEmpty()) return;
    prefs_.remove(printkeys::lanIpPrefix + branchId);
}

// ---- local agent key ----

void PrintAgentRepository::rememberKeyName(const QString &name, bool present) {
    // The index is how loadLocalKeys and clearAccountData know which names to look for in secure
    // storage. A key missing from it would not be loaded at the next start.
    QStringList names = prefs_.getStringList(printkeys::localKeyIndex).value_or(QStringList());
    const bool had = names.contains(name);
    if (present && !had) names << name;
    if (!present && had) names.removeAll(name);
    // Differs just when the list was changed: adding a known name or removing an unknown one
    // writes nothing.
    if (present != had) prefs_.setStringList(printkeys::localKeyIndex, names);
}

// The copy in memory and the index change at once, and the secure write follows in the background.
// A lookup right after this call therefore already sees the new value.
void PrintAgentRepository::storeKey(const QString &name, const QString &value) {
    localKeys_[name] = value;
    rememberKeyName(name, true);
    // Counted before the write is started, so waitForKeyWrites called straight afterwards already
    // sees it as outstanding.
    ++pendingKeyWrites_;
    const auto alive = alive_;
    common::spawn(
        [this, alive, name, value]() -> QCoro::Task<void> {
            try {
                co_await secure_.write(name, value);
            } catch (const std::exception &e) {
                // The copy keeps the key for the rest of the run.
                qCWarning(lcPrintRepo).noquote() << "A local agent key could not be saved:" << userMessage(e);
            }
            if (!*alive) co_return;
            // Reached after a failed write too, otherwise the count would never return to zero and
            // waitForKeyWrites would hang. With two writes out, only the one that ends last sends
            // the signal.
            if (--pendingKeyWrites_ == 0) emit keyWritesIdle();
        },
        QStringLiteral("store local agent key"));
}

// Mirrors storeKey and shares its counter, so one wait covers both writes and removals.
void PrintAgentRepository::removeKey(const QString &name) {
    localKeys_.erase(name);
    rememberKeyName(name, false);
    ++pendingKeyWrites_;
    const auto alive = alive_;
    common::spawn(
        [this, alive, name]() -> QCoro::Task<void> {
            try {
                co_await secure_.remove(name);
            } catch (const std::exception &) {
                // Ignored: the entry is gone from the copy and the index.
            }
            if (!*alive) co_return;
            if (--pendingKeyWrites_ == 0) emit keyWritesIdle();
        },
        QStringLiteral("remove local agent key"));
}

QCoro::Task<void> PrintAgentRepository::waitForKeyWrites() {
    // Tests the count again after each signal, as a new write may have started before this
    // coroutine resumed.
    while (pendingKeyWrites_ > 0)
        co_await qCoro(this, &PrintAgentRepository::keyWritesIdle);
}

// For vendor "v1", branch "b1" and updateDefault, the key is stored under "v1_b1" and
// "v1_default". Without a branch it goes to the default name whatever updateDefault says, so a key
// is never silently dropped for want of a branch.
void PrintAgentRepository::setLocalAgentKey(const QString &key, const QString &branchId, bool updateDefault,
                                            const QString &vendorId) {
    if (cleared_) return;
    const QString value = key.trimmed();
    if (!branchId.isEmpty()) storeKey(vendorKeyName(vendorId, branchId), value);
    if (updateDefault || branchId.isEmpty()) storeKey(vendorKeyName(vendorId, {}), value);
}

// Search order for vendor "v1" and branch "b1": "v1_b1", then plain "b1", then "v1_default" if the
// fallback is allowed. Without a vendor it is "b1", then "default". It reads only the copy in
// memory, so before start-up has ended a stored key may not be found; the coroutine overload waits
// for that.
std::optional<QString> PrintAgentRepository::getLocalAgentKey(const QString &branchId, const QString &vendorId,
                                                              bool fallbackToDefault) {
    const auto nonBlank = [this](const QString &name) -> std::optional<QString> {
        auto it = localKeys_.find(name);
        if (it == localKeys_.end()) return std::nullopt;
        const QString v = it->second.trimmed();
        if (v.isEmpty()) return std::nullopt;
        return v;
    };
    if (!branchId.isEmpty()) {
        if (!vendorId.isEmpty())
            if (auto v = nonBlank(vendorKeyName(vendorId, branchId))) return v;
        const QString plain = printkeys::localKeyPrefix + branchId;
        if (auto v = nonBlank(plain)) {
            // A key found under the old name without a vendor is moved to the vendor's name as it
            // is read. While the account is being cleared it is returned but not moved, since
            // nothing may be stored then.
            if (!vendorId.isEmpty() && !cleared_) {
                storeKey(vendorKeyName(vendorId, branchId), *v);
                removeKey(plain);
            }
            return v;
        }
        if (!fallbackToDefault) return std::nullopt;
    }
    // A lookup with a vendor ends here and does not reach the plain "default" key, which names no
    // vendor. That key becomes the vendor's through migrateLegacyDefaultKeyToVendor.
    if (!vendorId.isEmpty()) return nonBlank(vendorKeyName(vendorId, {}));
    auto it = localKeys_.find(printkeys::localKeyPrefix + QStringLiteral("default"));
    if (it == localKeys_.end()) return std::nullopt;
    return it->second.trimmed();
}

QCoro::Task<std::optional<QString>>
PrintAgentRepository::getLocalAgentKey(QString branchId, std::optional<QString> vendorId, bool fallbackToDefault) {
    // The keys are read from secure storage once, at start-up.
    co_await ready();
    co_return getLocalAgentKey(branchId, vendorId.value_or(QString()), fallbackToDefault);
}

// Drops the plain name along with the vendor's, because getLocalAgentKey would otherwise find the
// plain one and store it again for the vendor. An empty branch clears the defaults even when
// clearDefault is false.
void PrintAgentRepository::clearLocalAgentKey(const QString &vendorId, const QString &branchId, bool clearDefault) {
    const auto drop = [this](const QString &name) {
        // The index is checked as well as the copy: a key whose read failed at start-up is known
        // by name only, yet its entry must go too.
        if (localKeys_.count(name) ||
            prefs_.getStringList(printkeys::localKeyIndex).value_or(QStringList()).contains(name))
            removeKey(name);
    };
    if (!branchId.isEmpty()) {
        if (!vendorId.isEmpty()) drop(vendorKeyName(vendorId, branchId));
        drop(printkeys::localKeyPrefix + branchId);
    }
    if (clearDefault || branchId.isEmpty()) {
        if (!vendorId.isEmpty()) drop(vendorKeyName(vendorId, {}));
        drop(printkeys::localKeyPrefix + QStringLiteral("default"));
    }
}

// Gives the key stored without vendor or branch to this vendor as its default. Returns true only
// when a key was moved, so a second call finds nothing and returns false.
bool PrintAgentRepository::migrateLegacyDefaultKeyToVendor(const QString &vendorId) {
    if (vendorId.isEmpty() || cleared_) return false;
    const QString legacy = printkeys::localKeyPrefix + QStringLiteral("default");
    // Before start-up has moved them, legacy entries are still in the plain preferences.
    QString value;
    if (auto it = localKeys_.find(legacy); it != localKeys_.end())
        value = it->second.trimmed();
    else
        value = prefs_.getString(legacy).value_or(QString()).trimmed();
    if (value.isEmpty()) return false;
    // The new entry is made first, then the old one is removed from both places it can be in: the
    // plain preferences and secure storage.
    storeKey(vendorKeyName(vendorId, {}), value);
    prefs_.remove(legacy);
    removeKey(legacy);
    return true;
}

// Takes over the key and address each listed agent reports; a blank value leaves the stored one
// alone.
void PrintAgentRepository::syncDevicesCredentials(const PrintAgentDevices &agents) {
    for (const auto &agent : agents) {
        if (cleared_) return;
        const QString key = agent.localPairingKey.value_or(QString());
        // With updateDefault false the vendor's default key stays as it is, unless the agent names
        // no branch, in which case the default is what gets written.
        if (!key.trimmed().isEmpty()) setLocalAgentKey(key, agent.branchId, false, agent.vendorId);
        if (cleared_) return;
        QString ip = agent.localIp.value_or(QString()).trimmed();
        if (!ip.isEmpty()) {
            // An address "pc1" with port 9600 is stored as "pc1:9600". With port 9500, with no
            // port, or when the address already holds a colon, it is stored as it came.
            if (!ip.contains(QLatin1Char(':')) && agent.localPort && *agent.localPort != 9500)
                ip += QLatin1Char(':') + QString::number(*agent.localPort);
            // This form also writes the default address, so after the loop the default is that of
            // the last agent that reported one.
            setLocalAgentIp(ip, agent.branchId);
        }
    }
}

// Brings the stored addresses, keys and printers into line with the agents just listed. An empty
// list for a branch drops what was kept for it; an empty list without a branch removes only the
// default address.
void PrintAgentRepository::reconcileLocalAgentState(const QString &scope, const PrintAgentDevices &agents) {
    if (cleared_) return;
    const QString branch = isBranch(scope) ? scope : QString();
    const QString defaultKey = printkeys::lanIpPrefix + QStringLiteral("default");
    if (agents.empty()) {
        if (branch.isEmpty()) {
            prefs_.remove(defaultKey);
            return;
        }
        // Read before the branch entry is removed, since afterwards the lookup would answer with
        // the default. The default goes only if it equals this address, so one that differs
        // survives. When the branch had no address of its own, the value read is the default,
        // which is then removed.
        const auto effective = getLocalAgentIp(branch);
        prefs_.remove(printkeys::lanIpPrefix + branch);
        if (effective && prefs_.getString(defaultKey).value_or(QString()).trimmed() == *effective)
            prefs_.remove(defaultKey);
        clearLocalAgentKey({}, branch);
        clearPendingPostPairRulePrompt(branch, {});
        try {
            if (db_) db_->clearLocalPrinters(branch);
        } catch (const std::exception &) {
        }
        if (storage_) storage_->clearBranchPrintersCache(branch);
        return;
    }
    if (!branch.isEmpty()) {
        const QString effective = getLocalAgentIp(branch).value_or(QString());
        if (!effective.isEmpty()) {
            bool known = false;
            for (const auto &agent : agents) {
                const QString ip = agent.localIp.value_or(QString()).trimmed();
                // The prefix test lets a stored "pc1:9600" match an agent that reports just "pc1".
                if (!ip.isEmpty() && (effective == ip || effective.startsWith(ip))) known = true;
            }
            // An address on this machine is kept even if no listed agent reports it. Any other
            // unknown address gives way to the first agent's, or is removed when that agent
            // reports none.
            if (!known && !effective.startsWith(QLatin1String("127.0.0.1")) &&
                !effective.startsWith(QLatin1String("localhost"))) {
                const QString first = agents.front().localIp.value_or(QString()).trimmed();
                if (!first.isEmpty())
                    setLocalAgentIp(first, branch);
                else
                    prefs_.remove(printkeys::lanIpPrefix + branch);
            }
        }
    }
    if (db_) {
        try {
            std::set<QString> ids;
            for (const auto &agent : agents)
                ids.insert(agent.id);
            // Removes printers whose agent is no longer listed. A row without a device id is kept,
            // as nothing ties it to a missing agent.
            for (const Json &row : db_->getLocalPrinters(scope)) {
                const QString device = lenient::textFormOr(row, "device_id");
                if (!device.isEmpty() && !ids.count(device)) db_->deleteLocalPrinter(lenient::textFormOr(row, "id"));
            }
        } catch (const std::exception &) {
        }
    }
}

// ---- agents ----

std::optional<PrintAgentDevices> PrintAgentRepository::getCachedDevices(QString branchId) {
    // For a registry vendor the result is always set, even to an empty list, and has no age limit.
    // Without one, nullopt tells the caller that the memory cache is absent or too old.
    if (const auto vendor = registryVendor(); vendor && isBranch(branchId)) return registry_->agents(*vendor, branchId);
    return freshCachedDevices(branchId);
}

// Like getCachedDevices but without the age limit: an old list is better than none here, and an
// unknown branch gives an empty list.
PrintAgentDevices PrintAgentRepository::lastKnownDevices(QString branchId) {
    if (const auto vendor = registryVendor(); vendor && isBranch(branchId)) return registry_->agents(*vendor, branchId);
    auto it = agentCache_.find(cacheKeyOf(branchId));
    return it == agentCache_.end() ? PrintAgentDevices{} : it->second.agents;
}

std::optional<PrintAgentDevices> PrintAgentRepository::freshCachedDevices(const QString &branchId) const {
    auto it = agentCache_.find(cacheKeyOf(branchId));
    if (it == agentCache_.end()) return std::nullopt;
    const auto &agents = it->second.agents;
    bool anyPrinters = false;
    for (const auto &a : agents)
        anyPrinters = anyPrinters || !a.printers.empty();
    // Right after pairing the printers are not reported yet: look again soon.
    const qint64 maxAge = !agents.empty() && !anyPrinters ? 2000 : 20000;
    // A list of agents without a single printer expires after 2000 ms; an empty list, or one with
    // at least one printer, after 20000 ms. An age of exactly the limit already counts as expired.
    if (nowMs() - it->second.fetchedAtMs >= maxAge) return std::nullopt;
    return agents;
}

void PrintAgentRepository::clearDeviceCache(const QString &branchId) {
    if (branchId.isEmpty()) {
        agentCache_.clear();
        return;
    }
    agentCache_.erase(branchId);
    // The list across branches holds this branch's agents as well, so it would go on showing the
    // old state if it stayed.
    agentCache_.erase(kAllKey);
}

QCoro::Task<PrintAgentDevices> PrintAgentRepository::listDevices(QString branchId, bool forceRefresh) {
    // Converted into a named variable before the await, in line with the note on temporaries in
    // the overload below.
    const std::optional<QString> branch = branchId;
    co_return co_await listDevices(branch, forceRefresh);
}

// With a registry vendor, one branch is answered by the registry and a request without a branch by
// vendorWideDevices. Otherwise a fresh memory entry is used, then the cloud.
QCoro::Task<PrintAgentDevices> PrintAgentRepository::listDevices(std::optional<QString> branchId, bool forceRefresh) {
    if (const auto vendor = registryVendor()) {
        const QString branch = branchId.value_or(QString());
        if (!isBranch(branch)) co_return co_await vendorWideDevices(*vendor);
        if (!forceRefresh && registry_->confirmed(*vendor, branch)) co_return registry_->agents(*vendor, branch);
        try {
            co_await refreshRegistry(*vendor, branch, forceRefresh);
        } catch (const std::exception &) {
            // A failed refresh reaches the caller only if the registry has nothing to offer: the
            // branch was never confirmed and no agent is known for it. Otherwise the saved agents
            // are returned.
            if (!registry_->confirmed(*vendor, branch) && registry_->agents(*vendor, branch).empty()) throw;
        }
        co_return registry_->agents(*vendor, branch);
    }
    const QString key = cacheKeyOf(branchId);
    if (!forceRefresh)
        if (auto cached = freshCachedDevices(branchId.value_or(QString()))) co_return *cached;
    // Each cache key has its own SharedTask, so requests for different branches do not share an
    // answer. Held by pointer, the task keeps its address while other keys are added to the map
    // during a fetch.
    auto &slot = agentFetches_[key];
    if (!slot) slot = std::make_unique<common::SharedTask<PrintAgentDevices>>();
    // Named and typed: GCC 12 destroys a temporary converted inside a co_await expression twice.
    common::SharedTask<PrintAgentDevices>::Factory factory = [this, branchId, key]() {
        return fetchDevicesFromCloud(branchId, key);
    };
    co_return co_await slot->run(factory);
}

// Asks the cloud each time and leaves agentCache_ alone. If the cloud fails, the registry's saved
// agents answer instead, and the error is passed on only when there are none.
QCoro::Task<PrintAgentDevices> PrintAgentRepository::vendorWideDevices(QString vendorId) {
    const auto alive = alive_;
    try {
        auto agents = co_await api_.listDevices(std::nullopt, PrinterRegistry::kLoadTimeout);
        if (!*alive || cleared_) co_return PrintAgentDevices{};
        // Keeps out agents of other vendors, and those the registry does not show as visible, so
        // this list agrees with what the registry gives per branch.
        std::erase_if(agents, [&](const PrintAgentDeviceModel &a) {
            return a.vendorId != vendorId || !registry_->visible(vendorId, a.branchId, a.id);
        });
        co_return agents;
    } catch (const std::exception &) {
        // Checked before registry_ is touched, since this object may be gone when the call fails.
        if (!*alive) throw;
        auto saved = registry_->vendorAgents(vendorId);
        if (saved.empty()) throw;
        co_return saved;
    }
}

QCoro::Task<PrintAgentDevices> PrintAgentRepository::fetchDevicesFromCloud(std::optional<QString> branchId,
                                                                           QString cacheKey) {
    const auto alive = alive_;
    auto agents = co_await api_.listDevices(branchId);
    // The answer belongs to an account that is being cleared or was replaced: returning here keeps
    // its keys and addresses out of the stored data.
    if (!*alive || cleared_) co_return PrintAgentDevices{};
    // Credentials are stored first, so the reconciling step compares the agents with the addresses
    // they have just reported and not with older ones.
    syncDevicesCredentials(agents);
    reconcileLocalAgentState(branchId.value_or(QString()), agents);
    // Stamped after the answer arrives, so the time spent waiting for the cloud does not count
    // towards its age.
    agentCache_[cacheKey] = CachedAgents{agents, nowMs()};
    co_return agents;
}

// Removes the agent at the cloud first, through the registry or directly, and only then what is
// kept here. A failed removal throws before any local address, key or printer is touched, so the
// call can be repeated.
QCoro::Task<void> PrintAgentRepository::deleteDevice(QString deviceId, QString branchId) {
    const auto alive = alive_;
    // The record is looked up before anything is removed, because it supplies the vendor, branch
    // and address that the clean-up below needs.
    std::optional<PrintAgentDeviceModel> record;
    for (const auto &[key, entry] : agentCache_) {
        for (const auto &agent : entry.agents)
            if (agent.id == deviceId) {
                record = agent;
                break;
            }
        if (record) break;
    }
    // Agents with these ids are not deleted at the cloud. The test matters only without a registry
    // vendor; with one, the registry handles the removal whatever the id is.
    const bool lanOnly =
        deviceId == QLatin1String("local_lan_agent") || deviceId.startsWith(QLatin1String("local_print_agent_"));
    const auto registryOwner = registryVendor();
    if (registryOwner) {
        const QString vendor = *registryOwner;
        if (branchId.isEmpty()) throw StateError(QStringLiteral("Printer agent removal requires a branch"));
        // The registry's record replaces one found in the memory cache. It has to be read before
        // revoke, after which the agent may no longer be listed.
        for (const auto &agent : registry_->agents(vendor, branchId))
            if (agent.id == deviceId) record = agent;
        co_await registry_->revoke(vendor, branchId, deviceId);
        if (!*alive) co_return;
        // An agent unknown to cache and registry still gets a record naming the vendor, so that
        // the vendor's key names can be cleared below.
        if (!record) record = PrintAgentDeviceModel{};
        if (record->vendorId.isEmpty()) record->vendorId = vendor;
    } else if (!lanOnly) {
        try {
            co_await api_.deleteDevice(deviceId);
        } catch (const AppError &e) {
            if (!isNotFound(e)) throw;
            qCDebug(lcPrintRepo).noquote() << "[PrintAgentRepository] Device " + deviceId +
                                                  " was not found on server (404); proceeding with local purge.";
        }
    }
    if (!*alive) co_return;
    // The branch on the record wins over the one passed in, which is only used when the agent is
    // unknown or names no branch.
    const QString branch = record && !record->branchId.isEmpty() ? record->branchId : branchId;
    const QString vendor = record ? record->vendorId : QString();
    if (!branch.isEmpty()) {
        clearPendingPostPairRulePrompt(branch, vendor);
        clearLocalAgentIp(branch);
        // Clears the default keys too, since getLocalAgentKey would otherwise go on offering one
        // for the branch after its agent is gone.
        clearLocalAgentKey(vendor, branch, true);
        if (storage_) storage_->clearBranchPrintersCache(branch);
    } else {
        clearLocalAgentKey(vendor, {}, true);
    }
    const QString defaultKey = printkeys::lanIpPrefix + QStringLiteral("default");
    const QString localIp = record ? record->localIp.value_or(QString()).trimmed() : QString();
    // Uses contains because the stored default may carry a port: "pc1:9600" is matched by the
    // agent's "pc1". A default that belongs to another agent stays.
    if (!localIp.isEmpty() && prefs_.getString(defaultKey).value_or(QString()).contains(localIp))
        prefs_.remove(defaultKey);
    try {
        if (db_) db_->deleteLocalPrintersForDevice(deviceId);
    } catch (const std::exception &) {
    }
    emit deviceRemoved(deviceId);
    // The whole cache goes, as the agent can be listed under its branch and under "__all__".
    agentCache_.clear();
    // The branch's preference cache was cleared above, so the printers of its remaining agents are
    // written back from the registry before devicesChanged is sent.
    if (registryOwner && !branch.isEmpty()) projectRegistry(*registryOwner, branch);
    emit devicesChanged(branch);
}

QCoro::Task<PrintAgentDeviceModel> PrintAgentRepository::pairDevice(QString branchId, std::optional<QString> deviceName,
                                                                    QString pairingCode) {
    const auto alive = alive_;
    // Taken before the request and compared after it, so that a change of account while the cloud
    // answers is noticed.
    const std::optional<QString> vendor = registryVendor();
    auto device = co_await api_.pairDevice(branchId, deviceName, pairingCode);
    // Signed out or reset meanwhile: nothing of this pairing goes into the next account's records.
    if (!*alive || cleared_) throw StateError(QStringLiteral("Printer account changed"));
    // A reply that names no branch is the branch asked for.
    if (device.branchId.isEmpty()) device.branchId = branchId;
    if (!vendor) {
        syncDevicesCredentials({device});
    } else {
        // Recorded only in the registry of the vendor and branch the pairing was asked for.
        if (device.vendorId != *vendor || device.branchId != branchId || registryVendor() != vendor)
            throw StateError(QStringLiteral("Printer agent pairing scope changed"));
        co_await registry_->pair(device);
        if (!*alive || cleared_) throw StateError(QStringLiteral("Printer account changed"));
        // Runs in the background so the pairing answers without waiting for the printer list. Its
        // failure is only logged, because the pairing itself has already been recorded.
        common::spawn(
            [this, alive, v = *vendor, b = device.branchId]() -> QCoro::Task<void> {
                try {
                    co_await refreshRegistry(v, b, true);
                } catch (const std::exception &e) {
                    if (*alive)
                        qCDebug(lcPrintRepo).noquote() << "Paired agent inventory refresh failed: " + errorClassName(e);
                }
            },
            QStringLiteral("paired agent inventory refresh"));
    }
    // Notes that this branch may still need print rules. Creating or updating a rule, applying a
    // preset or removing the agent clears the note.
    markPendingPostPairRulePrompt(device.branchId, device.vendorId);
    clearDeviceCache(branchId);
    // Only without a registry, and only if the reply already lists printers: they are loaded now
    // so that they are stored before devicesChanged goes out. A failure does not undo the pairing.
    if (!registryVendor() && !device.printers.empty()) {
        try {
            co_await fetchPrinters(branchId, true);
        } catch (const std::exception &) {
        }
        if (!*alive) co_return device;
    }
    emit devicesChanged(device.branchId);
    co_return device;
}

// ---- printers ----

PrintAgentPrinters PrintAgentRepository::printersFromDatabase(const QString &branchId) {
    // No database, a failing read and an unreadable row all look the same to the caller, an empty
    // list, which sends it on to its next source.
    if (!db_) return {};
    try {
        return recordsOf<PrintAgentPrinterModel>(db_->getLocalPrinters(branchId));
    } catch (const std::exception &) {
        return {};
    }
}

std::optional<PrintAgentPrinters> PrintAgentRepository::printersFromCache(const QString &branchId, bool acceptEmpty) {
    if (!storage_) return std::nullopt;
    return cachedList<PrintAgentPrinterModel>(storage_->getBranchPrintersCache(branchId), acceptEmpty);
}

// Replaces the branch's printers in both stores and then tells the listeners. If the database
// write throws, the signal is not sent and the exception reaches the caller.
void PrintAgentRepository::writePrinters(const QString &branchId, const PrintAgentPrinters &printers) {
    // toJson never carries the pairing key.
    if (storage_) storage_->setBranchPrintersCache(branchId, encodeList(printers));
    if (db_) db_->replaceLocalPrintersForBranch(branchId, jsonRows(printers));
    emit printersStored(branchId, printers);
}

// Tries the sources in a fixed order: the registry, which settles the matter for its vendor's
// branches; the hub, for a worker; the local copies, unless forced; the cloud; and after a cloud
// failure the local copies again. A failing cloud request gives an older or empty list instead of
// an exception.
QCoro::Task<PrintAgentPrinters> PrintAgentRepository::fetchPrinters(QString branchId, bool forceRefresh) {
    const auto alive = alive_;
    if (const auto vendor = registryVendor(); vendor && isBranch(branchId)) {
        if (forceRefresh || !registry_->confirmed(*vendor, branchId)) {
            try {
                co_await refreshRegistry(*vendor, branchId, forceRefresh);
            } catch (const std::exception &e) {
                qCDebug(lcPrintRepo).noquote() << "Printer inventory refresh failed: " + userMessage(e);
            }
            if (!*alive) co_return PrintAgentPrinters{};
        }
        // Also reached after a failed refresh, so the list may be older than the one asked for.
        co_return registry_->printers(*vendor, branchId);
    }
    if (workerOfHub()) {
        if (!forceRefresh) {
            auto fromDb = printersFromDatabase(branchId);
            if (!fromDb.empty()) co_return fromDb;
            if (auto cached = printersFromCache(branchId, false)) {
                // Copies the cached list into the database, so the next read finds it there and
                // need not decode the text again.
                if (db_) db_->replaceLocalPrintersForBranch(branchId, jsonRows(*cached));
                co_return *cached;
            }
        }
        PrintHubLink *hub = hub_;
        const std::optional<PrintAgentPrinters> fromHub = co_await hub->fetchPrinters(branchId, forceRefresh);
        if (!*alive || cleared_) co_return PrintAgentPrinters{};
        // Any answer is final, even an empty list, and replaces what was stored. Only nullopt,
        // meaning no answer, lets the call go on below.
        if (fromHub) {
            writePrinters(branchId, *fromHub);
            co_return *fromHub;
        }
        // No answer from the hub: as a station on its own.
    }
    if (!forceRefresh) {
        auto fromDb = printersFromDatabase(branchId);
        if (!fromDb.empty()) {
            emit printersRead(branchId, fromDb);
            co_return fromDb;
        }
        if (auto cached = printersFromCache(branchId, false)) {
            if (db_) db_->replaceLocalPrintersForBranch(branchId, jsonRows(*cached));
            emit printersRead(branchId, *cached);
            co_return *cached;
        }
    }
    try {
        const std::optional<QString> target = branchId.isEmpty() ? std::nullopt : std::optional(branchId);
        auto printers = co_await api_.fetchPrinters(target);
        if (!*alive || cleared_) co_return PrintAgentPrinters{};
        for (const auto &p : printers) {
            // A printer may belong to another branch than the one asked for, so its agent's key
            // and address are filed under the printer's own branch when it names one.
            const QString branch = p.branchId && !p.branchId->isEmpty() ? *p.branchId : branchId;
            if (p.deviceLocalPairingKey && !p.deviceLocalPairingKey->trimmed().isEmpty())
                setLocalAgentKey(*p.deviceLocalPairingKey, branch);
            if (p.deviceLocalIp && !p.deviceLocalIp->trimmed().isEmpty()) setLocalAgentIp(*p.deviceLocalIp, branch);
        }
        writePrinters(branchId, printers);
        co_return printers;
    } catch (const std::exception &e) {
        qCDebug(lcPrintRepo).noquote() << "[PrintAgentRepository] Cloud printer fetch failed: " + userMessage(e);
    }
    if (!*alive) co_return PrintAgentPrinters{};
    // The stored printers are used here even if the call was forced: after a failed request they
    // are the best answer left.
    auto fromDb = printersFromDatabase(branchId);
    if (!fromDb.empty()) co_return fromDb;
    if (auto cached = printersFromCache(branchId, true)) co_return *cached;
    co_return PrintAgentPrinters{};
}

// An empty branch id clears the preference caches of all branches. A failing database does not
// keep the preference cache from being cleared.
void PrintAgentRepository::clearPrinterCache(const QString &branchId) {
    clearDeviceCache(branchId);
    try {
        if (db_) db_->clearLocalPrinters(branchId);
    } catch (const std::exception &) {
    }
    if (storage_) {
        if (branchId.isEmpty())
            storage_->clearAllBranchPrintersCache();
        else
            storage_->clearBranchPrintersCache(branchId);
    }
    // Sent for a named branch only, with an empty list, so listeners drop the printers they hold
    // for it.
    if (!branchId.isEmpty()) emit printersStored(branchId, {});
}

// ---- rules ----

int PrintAgentRepository::branchGeneration(const QString &branchId) const {
    auto it = generations_.find(branchId);
    return it == generations_.end() ? 0 : it->second;
}

// Counts local rule changes per branch. If a fetch starts at 2 and a rule is created meanwhile,
// the count has moved on when the answer arrives; the caller still gets that answer, but it is not
// stored over the new rule.
void PrintAgentRepository::bumpGeneration(const QString &branchId) { ++generations_[branchId]; }

PrintRules PrintAgentRepository::rulesFromDatabase(const QString &branchId) {
    if (!db_) return {};
    try {
        return recordsOf<PrintRoutingRuleModel>(db_->getLocalPrintRules(branchId));
    } catch (const std::exception &) {
        return {};
    }
}

std::optional<PrintRules> PrintAgentRepository::rulesFromCache(const QString &branchId, bool acceptEmpty) {
    // Rules read without a branch have no preference cache, so there is nothing to look up.
    if (!storage_ || branchId.isEmpty()) return std::nullopt;
    return cachedList<PrintRoutingRuleModel>(storage_->getBranchPrintRulesCache(branchId), acceptEmpty);
}

// Sends no signal, unlike writePrinters; methods that change rules emit rulesChanged themselves
// once the stores are up to date.
void PrintAgentRepository::writeRules(const QString &branchId, const PrintRules &rules) {
    if (storage_) storage_->setBranchPrintRulesCache(branchId, encodeList(rules));
    if (db_) db_->replaceLocalPrintRulesForBranch(branchId, jsonRows(rules));
}

// Applies rule changes still waiting in the sync queue to the cloud's list, in queue order, so
// that a fetch does not undo them on screen. With cloud rules A and B and a queue of "delete A"
// and "create C", the result is B and C. If the queue cannot be read, the list stays as the cloud
// gave it.
PrintRules PrintAgentRepository::overlayOfflineChanges(PrintRules rules, const QString &branchId) {
    if (!db_) return rules;
    std::vector<SyncMutation> queued;
    try {
        queued = db_->getUnsettledMutations();
    } catch (const std::exception &) {
        return rules;
    }
    for (const auto &m : queued) {
        if (m.entityType != QLatin1String("print_routing_rule")) continue;
        if (m.action == QLatin1String("delete")) {
            // A delete is matched by id alone, as its entry is not read for a branch; creates and
            // updates must name this branch.
            std::erase_if(rules, [&](const PrintRoutingRuleModel &r) { return r.id == m.localId; });
        } else if (m.action == QLatin1String("create") || m.action == QLatin1String("update")) {
            try {
                const auto rule = PrintRoutingRuleModel::fromJson(cj::parseStrict(m.payload.toUtf8()));
                if (rule.branchId != branchId) continue;
                auto it = std::find_if(rules.begin(), rules.end(),
                                       [&](const PrintRoutingRuleModel &r) { return r.id == rule.id; });
                // An update for a rule the cloud did not list is added, so creates and updates can
                // share this path. A payload that cannot be read is skipped and the rest still
                // apply.
                if (it != rules.end())
                    *it = rule;
                else
                    rules.push_back(rule);
            } catch (const std::exception &) {
            }
        }
    }
    return rules;
}

QCoro::Task<PrintRules> PrintAgentRepository::fetchPrintRules(std::optional<QString> branchIdArg, bool forceRefresh) {
    const auto alive = alive_;
    const QString branchId = branchIdArg.value_or(QString());
    // Only a request for one real branch goes to the hub; a request across branches goes on to the
    // local copies and the cloud.
    if (workerOfHub() && isBranch(branchId)) {
        if (!forceRefresh) {
            auto fromDb = rulesFromDatabase(branchId);
            if (!fromDb.empty()) co_return fromDb;
            if (auto cached = rulesFromCache(branchId, false)) {
                if (db_) db_->replaceLocalPrintRulesForBranch(branchId, jsonRows(*cached));
                co_return *cached;
            }
        }
        PrintHubLink *hub = hub_;
        const std::optional<PrintRules> fromHub = co_await hub->fetchPrintRules(branchId);
        if (!*alive || cleared_) co_return PrintRules{};
        if (fromHub) {
            writeRules(branchId, *fromHub);
            co_return *fromHub;
        }
    }
    if (!forceRefresh) {
        auto fromDb = rulesFromDatabase(branchId);
        if (!fromDb.empty()) {
            emit rulesRead(branchId, fromDb);
            co_return fromDb;
        }
        if (!branchId.isEmpty()) {
            if (auto cached = rulesFromCache(branchId, false)) {
                try {
                    if (db_) db_->replaceLocalPrintRulesForBranch(branchId, jsonRows(*cached));
                } catch (const std::exception &) {
                }
                emit rulesRead(branchId, *cached);
                co_return *cached;
            }
        }
    }
    // Read before the request, so any local change made while the cloud answers shows as a
    // different number afterwards.
    const int generation = branchGeneration(branchId);
    try {
        const std::optional<QString> target = branchId.isEmpty() ? std::nullopt : std::optional(branchId);
        auto rules = co_await api_.fetchPrintRules(target);
        if (!*alive || cleared_) co_return PrintRules{};
        // The answer may hold rules of other branches or of none; they are dropped, because what
        // is written below replaces the stored rules of this one branch.
        if (isBranch(branchId))
            std::erase_if(rules, [&](const PrintRoutingRuleModel &r) { return r.branchId != branchId; });
        // An answer that crossed a local change must not overwrite what the change wrote.
        if (branchId.isEmpty() || generation != branchGeneration(branchId)) co_return rules;
        rules = overlayOfflineChanges(std::move(rules), branchId);
        writeRules(branchId, rules);
        co_return rules;
    } catch (const std::exception &e) {
        qCDebug(lcPrintRepo).noquote() << "[PrintAgentRepository] Cloud rules fetch failed: " + userMessage(e);
    }
    if (!*alive) co_return PrintRules{};
    // Reached only when the request or the storing of its answer failed. Stored rules come back
    // even for a forced call, and an empty list means that nothing is known.
    auto fromDb = rulesFromDatabase(branchId);
    if (!fromDb.empty()) co_return fromDb;
    if (!branchId.isEmpty())
        if (auto cached = rulesFromCache(branchId, true)) co_return *cached;
    co_return PrintRules{};
}

QCoro::Task<PrintRules> PrintAgentRepository::fetchPrintRules(QString branchId) {
    const std::optional<QString> branch = branchId;
    co_return co_await fetchPrintRules(branch, false);
}

// Forces the fetch past the local copies. They are still the answer if neither hub nor cloud can
// give one.
QCoro::Task<PrintRules> PrintAgentRepository::reconcileBranchPrintRules(QString branchId) {
    const std::optional<QString> branch = branchId;
    co_return co_await fetchPrintRules(branch, true);
}

// Reads printers, rules and agents afresh, in that order. The agents come last because, without a
// registry, listing them also removes stored printers whose agent is gone, which would miss
// printers stored later. Their list itself is not needed here.
QCoro::Task<PrintRules> PrintAgentRepository::reconcileBranchPrintConfiguration(QString branchId) {
    clearDeviceCache(branchId);
    const std::optional<QString> branch = branchId;
    co_await fetchPrinters(branchId, true);
    auto rules = co_await fetchPrintRules(branch, true);
    try {
        co_await listDevices(branch, true);
    } catch (const std::exception &) {
        // A failing agent list counts as an empty one.
    }
    co_return rules;
}

// Fills in the printer's name, device id and agent printer id from the local database when the
// caller left them out. Values already given are never overwritten, and an unknown printer leaves
// the payload as it was.
Json PrintAgentRepository::enrichRulePayload(const Json &payload) {
    Json out = payload;
    const QString printerId = lenient::textFormOr(payload, "printer_id");
    if (printerId.isEmpty()) return out;
    const auto blank = [&](const char *key) { return lenient::textFormOr(out, key).trimmed().isEmpty(); };
    // Nothing is missing, so the database need not be read.
    if (!blank("printer_name") && !blank("device_id") && !blank("agent_printer_id")) return out;
    for (const auto &printer : printersFromDatabase(lenient::textFormOr(payload, "branch_id"))) {
        if (printer.id != printerId) continue;
        if (blank("printer_name") && !printer.name.isEmpty()) out["printer_name"] = printer.name.toStdString();
        if (blank("device_id") && !printer.deviceId.isEmpty()) out["device_id"] = printer.deviceId.toStdString();
        if (blank("agent_printer_id") && printer.agentPrinterId && !printer.agentPrinterId->isEmpty())
            out["agent_printer_id"] = printer.agentPrinterId->toStdString();
        break;
    }
    return out;
}

// Puts the rule into the database and into the branch's cached list. Without a branch only the
// database is written, since the cache is kept per branch.
void PrintAgentRepository::storeRuleLocally(const PrintRoutingRuleModel &rule, const QString &branchId) {
    if (db_) db_->upsertLocalPrintRule(rule.toJson());
    if (!storage_ || branchId.isEmpty()) return;
    Json cache = Json::array();
    if (const auto text = storage_->getBranchPrintRulesCache(branchId)) {
        try {
            // A cached text that cannot be read, or is no list, is replaced by a new list holding
            // just this rule, so a damaged cache does not block saving.
            cache = cj::parseStrict(text->toUtf8());
            if (!cache.is_array()) cache = Json::array();
        } catch (const std::exception &) {
            cache = Json::array();
        }
    }
    bool replaced = false;
    // Goes on after a match, so if the id occurs twice both copies are updated and no old version
    // is left.
    for (Json &element : cache)
        if (element.is_object() && lenient::textFormOr(element, "id") == rule.id) {
            element = rule.toJson();
            replaced = true;
        }
    if (!replaced) cache.push_back(rule.toJson());
    storage_->setBranchPrintRulesCache(branchId, QString::fromStdString(cj::dumpOrdered(cache)));
}

// Takes the rule out of the database and the branch's cached list. Elements that are not objects
// are kept as they are.
void PrintAgentRepository::removeRuleLocally(const QString &ruleId, const QString &branchId) {
    if (db_) db_->deleteLocalPrintRule(ruleId);
    if (!storage_ || branchId.isEmpty()) return;
    const auto text = storage_->getBranchPrintRulesCache(branchId);
    if (!text || text->trimmed().isEmpty()) return;
    try {
        const Json cache = cj::parseStrict(text->toUtf8());
        if (!cache.is_array()) return;
        Json kept = Json::array();
        for (const Json &element : cache)
            if (!(element.is_object() && lenient::textFormOr(element, "id") == ruleId)) kept.push_back(element);
        storage_->setBranchPrintRulesCache(branchId, QString::fromStdString(cj::dumpOrdered(kept)));
    } catch (const std::exception &) {
        // An undecodable cache stays as it is.
    }
}

// Sends the rule through the hub on a worker, or to the cloud when there is no hub or it gave no
// answer, and stores what came back. The generation is raised before the request and again after
// it, so neither a fetch already running nor one started meanwhile can overwrite the stored rule
// with an older list.
QCoro::Task<PrintRoutingRuleModel> PrintAgentRepository::createPrintRule(Json payload) {
    const auto alive = alive_;
    const QString branch = lenient::textFormOr(payload, "branch_id");
    if (!branch.isEmpty()) bumpGeneration(branch);
    const Json enriched = enrichRulePayload(payload);
    std::optional<PrintRoutingRuleModel> viaHub;
    if (workerOfHub()) {
        PrintHubLink *hub = hub_;
        viaHub = co_await hub->createPrintRule(enriched);
        if (!*alive) co_return viaHub.value_or(PrintRoutingRuleModel{});
    }
    PrintRoutingRuleModel rule;
    if (viaHub)
        rule = *viaHub;
    else
        rule = co_await api_.createPrintRule(enriched);
    if (!*alive) co_return rule;
    // A payload without a branch is filed under the branch the answer names.
    const QString stored = branch.isEmpty() ? rule.branchId : branch;
    if (!stored.isEmpty()) bumpGeneration(stored);
    storeRuleLocally(rule, stored);
    // The branch now has a rule, so the question asked after pairing is settled.
    if (!stored.isEmpty()) clearPendingPostPairRulePrompt(stored, rule.vendorId);
    emit rulesChanged(stored);
    co_return rule;
}

// Follows the same steps as createPrintRule, including both generation changes; storeRuleLocally
// replaces the stored version because the id matches.
QCoro::Task<PrintRoutingRuleModel> PrintAgentRepository::updatePrintRule(QString ruleId, Json payload) {
    const auto alive = alive_;
    const QString branch = lenient::textFormOr(payload, "branch_id");
    if (!branch.isEmpty()) bumpGeneration(branch);
    const Json enriched = enrichRulePayload(payload);
    std::optional<PrintRoutingRuleModel> viaHub;
    if (workerOfHub()) {
        PrintHubLink *hub = hub_;
        viaHub = co_await hub->updatePrintRule(ruleId, enriched);
        if (!*alive) co_return viaHub.value_or(PrintRoutingRuleModel{});
    }
    PrintRoutingRuleModel rule;
    if (viaHub)
        rule = *viaHub;
    else
        rule = co_await api_.updatePrintRule(ruleId, enriched);
    if (!*alive) co_return rule;
    const QString stored = branch.isEmpty() ? rule.branchId : branch;
    if (!stored.isEmpty()) bumpGeneration(stored);
    storeRuleLocally(rule, stored);
    if (!stored.isEmpty()) clearPendingPostPairRulePrompt(stored, rule.vendorId);
    emit rulesChanged(stored);
    co_return rule;
}

QCoro::Task<void> PrintAgentRepository::deletePrintRule(QString ruleId, QString branchId) {
    const auto alive = alive_;
    if (!branchId.isEmpty()) bumpGeneration(branchId);
    if (workerOfHub()) {
        // A worker has no cloud way around its hub for a delete.
        PrintHubLink *hub = hub_;
        const bool deleted = co_await hub->deletePrintRule(ruleId, branchId);
        if (!*alive) co_return;
        if (!deleted) throw std::runtime_error("حذف قانون چاپ بر روی هاب از طریق شبکه محلی ناموفق بود.");
    } else {
        co_await api_.deletePrintRule(ruleId);
    }
    if (!*alive) co_return;
    // Reached only once the hub or cloud has confirmed the delete; a failure throws earlier and
    // leaves the local rule in place.
    removeRuleLocally(ruleId, branchId);
    emit rulesChanged(branchId);
}

// Replaces a branch's rules by those of a preset. A worker's hub may do it all; otherwise the new
// rules are created first and the earlier ones deleted after that, so a failure halfway leaves the
// branch with the rules it had.
QCoro::Task<PrintRules> PrintAgentRepository::applyPrintPreset(Json payload) {
    const auto alive = alive_;
    const QString branch = lenient::textFormOr(payload, "branch_id");
    if (!branch.isEmpty()) bumpGeneration(branch);
    if (workerOfHub()) {
        PrintHubLink *hub = hub_;
        const std::optional<PrintRules> fromHub = co_await hub->applyPrintPreset(payload);
        if (!*alive) co_return PrintRules{};
        if (fromHub) {
            // Without a branch the rules are only added or updated, because replacing needs to
            // know whose rules to replace.
            if (branch.isEmpty()) {
                if (db_) db_->upsertLocalPrintRules(jsonRows(*fromHub));
            } else {
                bumpGeneration(branch);
                writeRules(branch, *fromHub);
                QString vendor = lenient::textFormOr(payload, "vendor_id");
                if (vendor.isEmpty() && !fromHub->empty()) vendor = fromHub->front().vendorId;
                clearPendingPostPairRulePrompt(branch, vendor);
            }
            emit rulesChanged(branch);
            co_return *fromHub;
        }
    }
    const QString venue = lenient::textFormOr(payload, "venue_id");
    const QString preset = lenient::textFormOr(payload, "preset_type");
    const QString cashier = lenient::textFormOr(payload, "cashier_printer_id").trimmed();
    QString kitchen = lenient::textFormOr(payload, "kitchen_printer_id").trimmed();
    // With cashier printer "p1" and no kitchen printer, separateKitchenAndCashier plans both the
    // kitchen ticket and the receipt on "p1".
    if (kitchen.isEmpty()) kitchen = cashier;

    std::vector<std::pair<QString, QString>> plan; // printer id, template kind
    const QString kitchenKind = QStringLiteral("kitchen_ticket");
    const QString receiptKind = QStringLiteral("classic_boxed_receipt");
    if (preset == QLatin1String("separateKitchenAndCashier"))
        plan = {{kitchen, kitchenKind}, {cashier, receiptKind}};
    else if (preset == QLatin1String("allInOneShared"))
        plan = {{cashier, receiptKind}, {cashier, kitchenKind}};
    else if (preset == QLatin1String("cashierOnly"))
        plan = {{cashier, receiptKind}};
    else if (preset == QLatin1String("kitchenOnly"))
        plan = {{kitchen, kitchenKind}};

    // The rules to replace, read before anything changes; a failed read
    // fails the preset with nothing changed.
    PrintRules previous;
    if (!branch.isEmpty()) {
        const std::optional<QString> target = branch;
        // Asks the cloud directly and not fetchPrintRules, which would hide a failure behind local
        // copies. The list decides what gets deleted later, so it has to be the cloud's own.
        previous = co_await api_.fetchPrintRules(target);
        if (!*alive) co_return PrintRules{};
        std::erase_if(previous, [&](const PrintRoutingRuleModel &r) { return r.branchId != branch; });
    }

    PrintRules created;
    // The exception is kept and dealt with after the handler, because C++ does not allow co_await
    // inside a catch block.
    std::exception_ptr failure;
    try {
        for (const auto &[printerId, kind] : plan) {
            Json rule = Json::object();
            rule["branch_id"] = branch.toStdString();
            if (!venue.isEmpty()) rule["venue_id"] = venue.toStdString();
            rule["printer_id"] = printerId.toStdString();
            rule["template_kind"] = kind.toStdString();
            rule["copies"] = 1;
            rule["is_active"] = true;
            // Goes through this class's own createPrintRule, so each new rule is also stored
            // locally and announced as it is made.
            created.push_back(co_await createPrintRule(std::move(rule)));
            if (!*alive) co_return PrintRules{};
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Take back what this preset created; the previous rules were never touched.
        for (const auto &rule : created) {
            try {
                co_await deletePrintRule(rule.id, branch);
            } catch (const std::exception &e) {
                qCWarning(lcPrintRepo).noquote() << "A preset rule could not be taken back:" << userMessage(e);
            }
            if (!*alive) break;
        }
        // The caller gets the error that stopped the preset, even if taking back some rules failed
        // as well.
        std::rethrow_exception(failure);
    }

    std::set<QString> createdIds;
    for (const auto &rule : created)
        createdIds.insert(rule.id);
    for (const auto &old : previous) {
        // A rule that came back under an id the branch already had is one of the new ones now and
        // must not be deleted.
        if (createdIds.count(old.id)) continue;
        try {
            co_await api_.deletePrintRule(old.id);
        } catch (const std::exception &e) {
            // The old rule stays beside the new ones; nothing is lost.
            qCWarning(lcPrintRepo).noquote() << "An earlier rule could not be removed:" << userMessage(e);
        }
        if (!*alive) co_return created;
    }
    if (!branch.isEmpty()) {
        // Raised once more, so a fetch that started during the deletes cannot store a list that
        // still holds the earlier rules.
        bumpGeneration(branch);
        writeRules(branch, created);
    }
    QString vendor = lenient::textFormOr(payload, "vendor_id");
    if (vendor.isEmpty() && !created.empty()) vendor = created.front().vendorId;
    if (!branch.isEmpty()) clearPendingPostPairRulePrompt(branch, vendor);
    emit rulesChanged(branch);
    co_return created;
}

QCoro::Task<void> PrintAgentRepository::flushPendingPrintRuleSync() {
    // Does nothing unless an engine is set and serving() answers true; an unset function counts as
    // not serving.
    if (!hubSync_.engine || !hubSync_.serving || !hubSync_.serving()) co_return;
    co_await hubSync_.engine->flushPendingSync();
}

QCoro::Task<Json> PrintAgentRepository::triggerCloudPrint(QString orderId, std::optional<QString> attemptId,
                                                          std::optional<QStringList> eligiblePrinterIds, bool force) {
    co_return co_await api_.triggerCloudPrint(orderId, attemptId, eligiblePrinterIds, force);
}

// Sends no signal, unlike clearPrinterCache. An empty branch id clears the preference caches of
// all branches.
void PrintAgentRepository::clearPrintRulesCache(const QString &branchId) {
    try {
        if (db_) db_->clearLocalPrintRules(branchId);
    } catch (const std::exception &) {
    }
    if (storage_) {
        if (branchId.isEmpty())
            storage_->clearAllBranchPrintRulesCache();
        else
            storage_->clearBranchPrintRulesCache(branchId);
    }
}

// ---- post-pair prompt flags ----

void PrintAgentRepository::markPendingPostPairRulePrompt(const QString &branchId, const QString &vendorId) {
    if (branchId.isEmpty() || cleared_) return;
    prefs_.setBool(pendingFlagKey(branchId, vendorId), true);
}

bool PrintAgentRepository::hasPendingPostPairRulePrompt(const QString &branchId, const QString &vendorId) const {
    if (branchId.isEmpty()) return false;
    if (prefs_.getBool(pendingFlagKey(branchId, vendorId)).value_or(false)) return true;
    // The agent may have been paired without a vendor id, which files the flag under "default", so
    // that one is checked as well.
    if (!vendorId.isEmpty()) return prefs_.getBool(pendingFlagKey(branchId, {})).value_or(false);
    return false;
}

// Reads and clears in one step: the first call after a pairing returns true, the next one false.
bool PrintAgentRepository::consumePendingPostPairRulePrompt(const QString &branchId, const QString &vendorId) {
    if (branchId.isEmpty()) return false;
    const bool pending = hasPendingPostPairRulePrompt(branchId, vendorId);
    clearPendingPostPairRulePrompt(branchId, vendorId);
    return pending;
}

// Removes the vendor's flag and the one without a vendor, since hasPendingPostPairRulePrompt
// accepts either. With no vendor given, the flags of all vendors for this branch go, found by
// their "_" and branch ending.
void PrintAgentRepository::clearPendingPostPairRulePrompt(const QString &branchId, const QString &vendorId) {
    if (branchId.isEmpty()) return;
    prefs_.remove(pendingFlagKey(branchId, vendorId));
    prefs_.remove(pendingFlagKey(branchId, {}));
    if (vendorId.isEmpty()) {
        const QString suffix = QLatin1Char('_') + branchId;
        for (const QString &key : prefs_.getKeys())
            if (key.startsWith(printkeys::pendingRulePrefix) && key.endsWith(suffix)) prefs_.remove(key);
    }
}

// ---- printer registry ----

QCoro::Task<void> PrintAgentRepository::refreshRegistry(QString vendorId, QString branchId, bool force) {
    const auto alive = alive_;
    const bool applied = co_await registry_->refresh(vendorId, branchId, force);
    // Nothing is written when the registry did not apply the refresh, so the stored printers stay
    // as they were.
    if (applied && *alive) projectRegistry(vendorId, branchId);
}

// Copies the registry's printers for a branch into the database and cache, which other readers
// use. The vendor is compared again because it may have changed during the refresh; one vendor's
// printers must not land in another's records. A failed write is only logged, as the registry
// still holds the list.
void PrintAgentRepository::projectRegistry(const QString &vendorId, const QString &branchId) {
    if (cleared_ || registryVendor() != vendorId || !isBranch(branchId)) return;
    try {
        writePrinters(branchId, registry_->printers(vendorId, branchId));
    } catch (const std::exception &e) {
        qCWarning(lcPrintRepo).noquote() << "The registry's printers could not be stored:" << userMessage(e);
    }
}

// Works through the pending removals one after the other; a failing one is logged and does not
// hold up the rest.
QCoro::Task<void> PrintAgentRepository::retryPendingRemovals(QString vendorId, QString branchId) {
    for (const QString &device : registry_->pending(vendorId, branchId)) {
        try {
            co_await registry_->revoke(vendorId, branchId, device);
            projectRegistry(vendorId, branchId);
        } catch (const std::exception &e) {
            // Stays pending; the next round tries again.
            qCDebug(lcPrintRepo).noquote() << "Print agent removal pending: " + device + ": " + userMessage(e);
        }
    }
}

// Drops what is kept here for a branch that is no longer available: its registry entry, printers,
// rules and address. Keys are left alone.
void PrintAgentRepository::invalidateUnavailableBranch(const QString &vendorId, const QString &branchId) {
    registry_->invalidateBranch(vendorId, branchId);
    // Registry projections run synchronously here: none is left to wait for.
    if (cleared_ || branchId.isEmpty()) return;
    clearPrinterCache(branchId);
    clearPrintRulesCache(branchId);
    const QString branchKey = printkeys::lanIpPrefix + branchId;
    const QString defaultKey = printkeys::lanIpPrefix + QStringLiteral("default");
    // Read before the entry is removed, because the default address below is judged by it.
    const std::optional<QString> noted = prefs_.getString(branchKey);
    prefs_.remove(branchKey);
    if (!noted || prefs_.getString(defaultKey) != noted) return;
    // The default goes only if no other branch uses the same address. If "b1" and "b2" both stored
    // "pc1", losing "b1" keeps the default "pc1" for "b2".
    for (const QString &key : prefs_.getKeys())
        if (key.startsWith(printkeys::lanIpPrefix) && key != defaultKey && prefs_.getString(key) == noted) return;
    prefs_.remove(defaultKey);
}

// ---- account reset ----

QCoro::Task<void> PrintAgentRepository::resetAccount() {
    // If this throws, the reset ends here with cleared_ still set, so the setters go on refusing
    // to store anything until a later reset succeeds.
    co_await clearAccountData();
    // Work started for the previous account stores nothing from here on.
    *alive_ = false;
    // A new flag, and not the old one raised again: coroutines of the previous account hold the
    // old one and must go on reading false.
    alive_ = std::make_shared<bool>(true);
    agentCache_.clear();
    generations_.clear();
    // The cleared registry is disposed; calls still running inside it end there.
    retiredRegistries_.push_back(std::move(registry_));
    registry_ = makeRegistry();
    // Lowered last, when the caches are empty and the new registry is in place.
    cleared_ = false;
}

QCoro::Task<void> PrintAgentRepository::clearAccountData() {
    // Set before the first await, so nothing new is stored while the steps below wait.
    cleared_ = true;
    // Start-up must be over, or it could put keys back into localKeys_ after they are cleared
    // here.
    co_await ready();
    // A write still under way could otherwise reach secure storage after the removal and leave a
    // key behind.
    co_await waitForKeyWrites();
    QStringList names = prefs_.getStringList(printkeys::localKeyIndex).value_or(QStringList());
    // Joins the index with the names in memory, so a key known to only one of them is removed too.
    for (const auto &[name, value] : localKeys_)
        if (!names.contains(name)) names << name;
    localKeys_.clear();
    // A key the secure store would not remove stays in the index, so the
    // reset that runs again still finds it.
    QStringList left;
    for (const QString &name : names) {
        try {
            co_await secure_.remove(name);
        } catch (const std::exception &) {
            left << name;
        }
    }
    bool failed = !left.isEmpty();
    if (failed)
        prefs_.setStringList(printkeys::localKeyIndex, left);
    else
        failed = !prefs_.remove(printkeys::localKeyIndex) && prefs_.containsKey(printkeys::localKeyIndex);
    for (const QString &key : prefs_.getKeys()) {
        if (key.startsWith(printkeys::localKeyPrefix) || key.startsWith(printkeys::lanIpPrefix) ||
            key.startsWith(printkeys::pendingRulePrefix))
            failed = !prefs_.remove(key) || failed;
    }
    agentCache_.clear();
    try {
        co_await registry_->clearAccountData();
    } catch (const std::exception &e) {
        qCWarning(lcPrintRepo).noquote() << "The printer registry could not be cleared:" << userMessage(e);
        failed = true;
    }
    // Thrown only after each step has been tried, so a repeated reset finds as little as possible
    // left to remove.
    if (failed) throw StateError(QStringLiteral("Could not clear saved printer agent data"));
}

} // namespace qiro::app::printers
