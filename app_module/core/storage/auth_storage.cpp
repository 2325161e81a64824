/*
 * Keeps the sign-in state across two stores: the session goes to the secure store with a copy in
 * memory, the context, data owner and reset marker go to preferences, and the device id goes to
 * both. Writing and clearing the session take the same lock, held over their awaits, so the two
 * cannot interleave. Session reads run as a separate task raced against a timer, so a store that
 * never answers cannot hold up the caller forever. The owner record and the reset marker are
 * linked: saving an owner also ends a pending reset.
 */
#include "core/storage/auth_storage.h"

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/state_error.h"
#include "core/errors/transport_errors.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <memory>

namespace qiro::app {

Q_LOGGING_CATEGORY(qiroAuthStorageLog, "qiro.app.auth_storage")

using common::json::Json;

namespace {

// Shared by the reading task and the waiting caller through a shared_ptr, because either may
// finish first. After a timeout the reader still has somewhere valid to put its late result, which
// is then dropped with the last reference.
struct ReadRace {
    explicit ReadRace(common::Clock *clock) : done(clock) {}
    common::Notifier done;
    std::optional<QString> value;
    std::exception_ptr error;
};

// The parameters are taken by value so that they live in the coroutine frame, as this task can
// outlast the call that started it. Errors are stored, not thrown, so that the notification is
// reached on failure too.
QCoro::Task<void> runRead(SecureStorage *storage, QString key, std::shared_ptr<ReadRace> race) {
    try {
        race->value = co_await storage->read(key);
    } catch (...) {
        race->error = std::current_exception();
    }
    // Comes last: the waiter looks at the value and the error as soon as it wakes.
    race->done.notify();
}

} // namespace

Json LocalDataOwner::toJson() const {
    Json json = Json::object();
    // An absent id is written as an explicit JSON null, so the three members are present in every
    // record.
    json["userId"] = userId ? Json(userId->toStdString()) : Json();
    json["vendorId"] = vendorId ? Json(vendorId->toStdString()) : Json();
    json["apiBaseUrl"] = apiBaseUrl.toStdString();
    return json;
}

LocalDataOwner LocalDataOwner::fromJson(const Json &json) {
    LocalDataOwner owner;
    owner.apiBaseUrl = common::json::requireAs<QString>(json, "apiBaseUrl");
    owner.userId = common::json::optionalMember<QString>(json, "userId");
    owner.vendorId = common::json::optionalMember<QString>(json, "vendorId");
    return owner;
}

// Both references are kept, so the secure store and the clock must outlive this object. The
// preferences may be null, and an empty validator means that any JSON object counts as a session.
AuthStorage::AuthStorage(SecureStorage &secure, SharedPreferences *prefs, common::Clock &clock,
                         SessionValidator isValidSession)
    : secure_(secure), prefs_(prefs), clock_(clock), isValidSession_(std::move(isValidSession)) {}

QCoro::Task<void> AuthStorage::writeSession(Json session) {
    // Held until the coroutine ends, across the write below. Without it a slow write could land
    // after a delete and bring a signed-out session back.
    auto guard = co_await chain_.lock();
    // Set before the write, so the session is available from memory while the write is pending and
    // also when it fails.
    memorySession_ = session;
    try {
        co_await secure_.write(authkeys::session, QString::fromStdString(common::json::dumpOrdered(session)));
    } catch (const std::exception &e) {
        qCDebug(qiroAuthStorageLog).noquote()
            << "[AuthStorage] SecureStorage write note: " + QString::fromUtf8(e.what());
    }
}

// A timeout ends only the waiting; the spawned read is not cancelled and runs on by itself. An
// error from the store is rethrown here, so the caller sees it as if it had awaited the read
// directly.
QCoro::Task<std::optional<QString>> AuthStorage::readWithTimeout(const QString &key) {
    auto race = std::make_shared<ReadRace>(&clock_);
    common::spawn(runRead(&secure_, key, race), QStringLiteral("AuthStorage.read"));
    const bool finished = co_await race->done.wait(kReadTimeout);
    // Checked before the other fields, which are settled only once the reader has notified.
    if (!finished) throw TimeoutError(kReadTimeout);
    if (race->error) std::rethrow_exception(race->error);
    co_return race->value;
}

// With both tries timing out this takes about 2000 + 100 + 2000 = 4100 ms. An absent or empty
// value also uses up a try, but the second one then follows without a pause.
QCoro::Task<std::optional<Json>> AuthStorage::readSession() {
    std::optional<QString> text;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        bool failed = false;
        try {
            auto value = co_await readWithTimeout(authkeys::session);
            if (value && !value->isEmpty()) {
                text = value;
                break;
            }
        } catch (const std::exception &e) {
            qCDebug(qiroAuthStorageLog) << "[AuthStorage] session read attempt" << attempt << "failed:" << e.what();
            failed = true;
        }
        // The pause sits outside the handler because C++ does not allow co_await inside a catch
        // block; the flag carries the failure out.
        if (failed && attempt == 1) co_await clock_.sleep(kReadRetryPause);
    }
    if (!text) co_return std::nullopt;
    try {
        Json session = common::json::parseStrict(text->toUtf8());
        if (!session.is_object()) co_return std::nullopt;
        if (isValidSession_ && !isValidSession_(session)) co_return std::nullopt;
        // Reached only after parsing and validation, so a bad stored text does not replace the
        // session already in memory.
        memorySession_ = session;
        co_return session;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> AuthStorage::clearSession() {
    auto guard = co_await chain_.lock();
    // Forgotten first, so the in-memory session is gone even if the secure store refuses the
    // delete.
    memorySession_.reset();
    std::exception_ptr lastError;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            co_await secure_.remove(authkeys::session);
            co_return;
        } catch (...) {
            lastError = std::current_exception();
        }
        if (attempt == 0) co_await clock_.sleep(kReadRetryPause);
    }
    // The delete keeps failing: an empty value reads as "no session", so the
    // signed-out state holds at the next start either way.
    QString outcome;
    try {
        const QString emptySession;
        co_await secure_.write(authkeys::session, emptySession);
        outcome = QStringLiteral("overwritten with an empty value");
    } catch (const std::exception &e) {
        outcome = QStringLiteral("overwrite failed too: ") + QString::fromUtf8(e.what());
    }
    const QString message = QStringLiteral("[AuthStorage] session delete failed; ") + outcome;
    qCWarning(qiroAuthStorageLog).noquote() << message << errorText(lastError);
    // Runs even when the overwrite worked, since the delete itself failed twice. The text passed
    // on is the error of the last delete, while the message tells how the overwrite went.
    if (reporter_) reporter_(message, errorText(lastError));
}

// A failed read is treated like a missing id, so the preference copy gets its chance before a new
// id is made.
QCoro::Task<QString> AuthStorage::ensureDeviceId() {
    std::optional<QString> id;
    try {
        id = co_await secure_.read(authkeys::deviceId);
    } catch (const std::exception &) {
        id.reset();
    }
    if (!id || id->isEmpty()) id = pref(authkeys::deviceIdBackup);
    if (!id || id->isEmpty()) {
        // 16 random bytes become 32 lowercase hex digits, for example bytes 0x0A 0xFF give "0aff".
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        id = QString::fromLatin1(bytes.toHex());
    }
    // A failed write is tolerated because the preference copy below can supply the same id next
    // time.
    try {
        co_await secure_.write(authkeys::deviceId, *id);
    } catch (const std::exception &) {
    }
    if (prefs_) prefs_->setString(authkeys::deviceIdBackup, *id);
    co_return *id;
}

std::optional<QString> AuthStorage::pref(const QString &key) const {
    if (!prefs_) return std::nullopt;
    return prefs_->getString(key);
}

// Null and empty ids remove the stored one, so no id of an earlier account lingers. An empty base
// URL is ignored instead and the previous one stays.
void AuthStorage::updateActiveContext(const QString &apiBaseUrl, const std::optional<QString> &userId,
                                      const std::optional<QString> &vendorId) {
    if (!prefs_) return;
    if (vendorId && !vendorId->isEmpty())
        prefs_->setString(authkeys::vendorId, *vendorId);
    else
        prefs_->remove(authkeys::vendorId);
    if (userId && !userId->isEmpty())
        prefs_->setString(authkeys::userId, *userId);
    else
        prefs_->remove(authkeys::userId);
    if (!apiBaseUrl.isEmpty()) prefs_->setString(authkeys::apiBaseUrl, apiBaseUrl);
}

// Leaves the base URL in place, so getLastApiBaseUrl() still answers afterwards.
void AuthStorage::clearContext() {
    if (!prefs_) return;
    prefs_->remove(authkeys::vendorId);
    prefs_->remove(authkeys::userId);
}

std::optional<QString> AuthStorage::getLastApiBaseUrl() const { return pref(authkeys::apiBaseUrl); }
std::optional<QString> AuthStorage::getLastVendorId() const { return pref(authkeys::vendorId); }
std::optional<QString> AuthStorage::getLastUserId() const { return pref(authkeys::userId); }

void AuthStorage::writeLocalDataOwner(const LocalDataOwner &owner) {
    const bool ok = prefs_ && prefs_->setString(authkeys::localDataOwner,
                                                QString::fromStdString(common::json::dumpOrdered(owner.toJson())));
    if (!ok) throw StateError(QStringLiteral("Could not save local data owner"));
    // Only after the owner is saved: if saving throws, the marker stays and the cleanup is still
    // pending. If this step throws, the new owner is already stored.
    finishLocalDataReset();
}

std::optional<LocalDataOwner> AuthStorage::readLocalDataOwner() const {
    const auto text = pref(authkeys::localDataOwner);
    if (!text) return std::nullopt;
    return LocalDataOwner::fromJson(common::json::parseStrict(text->toUtf8()));
}

// One key holds both the marker and its reason, so a second call replaces the earlier reason.
void AuthStorage::markLocalDataResetPending(bool manual) {
    const bool ok = prefs_ && prefs_->setString(authkeys::localDataResetPending,
                                                manual ? QStringLiteral("manual") : QStringLiteral("account_switch"));
    if (!ok) throw StateError(QStringLiteral("Could not mark account data for cleanup"));
}

// Only the presence of the key counts, so both reasons answer true here.
bool AuthStorage::isLocalDataResetPending() const {
    return prefs_ && prefs_->containsKey(authkeys::localDataResetPending);
}

bool AuthStorage::isManualLocalDataResetPending() const {
    // An empty optional never equals a string, so a missing marker or null preferences give false.
    return pref(authkeys::localDataResetPending) == QStringLiteral("manual");
}

void AuthStorage::finishLocalDataReset() {
    if (!prefs_ || !prefs_->remove(authkeys::localDataResetPending))
        throw StateError(QStringLiteral("Could not finish account data cleanup"));
}

} // namespace qiro::app
