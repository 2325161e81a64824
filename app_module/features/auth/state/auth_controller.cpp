/*
 * Keeps the session in memory and in storage in step, and decides when local data must go with the
 * account. A new session goes through setSession, which takes queue_, compares its account with
 * the recorded data owner, wipes local data if they differ, then stores and publishes it. Sign-out
 * takes the same lock in clearSession. Callers note generation_ before a network wait and hand it
 * on afterwards; clearSession and resetLocalData raise it, so a result begun before them is
 * dropped. At start, bootstrap publishes the stored session before it asks the server for
 * anything.
 */
#include "features/auth/state/auth_controller.h"

#include "common/async/clock.h"
#include "core/errors/app_error.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/server_clock.h"
#include "core/storage/preferences_storage.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/local_account_data.h"
#include "shared/utils/money_formatter.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

using namespace std::chrono_literals;

namespace qiro::app {

namespace {

void trace(const QString &line) { qDebug().noquote() << "[AuthController]" << line; }

// An absent string and an empty one count the same here, as neither can serve as an id or a token.
bool nonEmpty(const std::optional<QString> &t) { return t && !t->isEmpty(); }

} // namespace

// ---- phone memory ----

AuthPhoneMemory::AuthPhoneMemory(PreferencesStorage &prefs, QObject *parent) : StateBase(parent), prefs_(prefs) {
    value_ = prefs_.lastAuthPhoneNumber().value_or(QString()).trimmed();
}

// Blank input keeps the number already known. The preference is written even when the value is
// unchanged, but changed() is emitted just for a different number.
void AuthPhoneMemory::remember(const QString &phone) {
    const QString v = MoneyFormatter::convertPersianToEnglishNumbers(phone).trimmed();
    if (v.isEmpty()) return;
    if (v != value_) {
        value_ = v;
        emit changed();
    }
    prefs_.setLastAuthPhoneNumber(v);
}

// Takes free text such as a login field's content; text that does not look like a phone number
// leaves the remembered one alone.
void AuthPhoneMemory::rememberIfPhone(const QString &text) {
    const QString c = extractPhoneCandidate(text);
    if (!c.isEmpty()) remember(c);
}

// The length limit applies before separators are removed. For example "+1 555-0100" has ten
// characters after the plus, so it matches and becomes "+15550100", while a text with letters
// gives an empty string.
QString AuthPhoneMemory::extractPhoneCandidate(const QString &text) {
    // Any white space counts, a no-break space pasted with a number too.
    static const QRegularExpression re(QStringLiteral("^\\+?[0-9\\x{06F0}-\\x{06F9}\\x{0660}-\\x{0669}\\s\\-]{7,18}$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch()) return {};
    QString out = MoneyFormatter::convertPersianToEnglishNumbers(t);
    static const QRegularExpression separators(QStringLiteral("[\\s\\-]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    out.remove(separators);
    return out;
}

// ---- controller ----

AuthController::AuthController(Deps d, QObject *parent)
    : StateBase(parent),
      env_(std::move(d.env)),
      repository_(d.repository),
      storage_(d.storage),
      prefs_(d.preferences),
      cache_(d.cache),
      serverClock_(d.serverClock),
      localData_(d.localData),
      clock_(d.clock),
      lanWorkerConnected_(std::move(d.lanWorkerConnected)),
      notify_(std::move(d.notify)),
      phoneMemory_(d.preferences) {}

AuthController::~AuthController() = default;

QString AuthController::unsyncedChangesMessage() {
    return QStringLiteral(
        "تغییرات آفلاین هنوز همگام‌سازی نشده‌اند. به حساب قبلی برگردید و آن‌ها را همگام‌سازی کنید، یا "
        "از تنظیمات داده‌های محلی را پاک کنید.");
}

// Compares against server-calibrated time rather than the device clock. Without a session the
// answer is false.
bool AuthController::isAccessTokenExpiringSoon() const {
    return state_.session && state_.session->isAccessTokenExpiringSoon(serverClock_.serverCalibratedNow());
}

// The state is replaced before the signal, so a directly connected slot already reads the new
// session. The signal is sent without comparing old and new; listeners that care about a certain
// field must compare it themselves.
void AuthController::publish(AuthState next) {
    state_ = std::move(next);
    emit changed();
}

void AuthController::notify(NoticeKind kind, const QString &title, const QString &message,
                            std::chrono::milliseconds d) {
    if (notify_) notify_(Notice{kind, title, message, d});
}

QString AuthController::normalizeApiUrl(const QString &raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return {};
    const QUrl url(text, QUrl::StrictMode);
    // Text with neither scheme nor host, such as "Example.com/Api/", cannot be split into parts;
    // it is compared as lower-case text without end slashes, "example.com/api".
    if (!url.isValid() || (url.scheme().isEmpty() && url.host().isEmpty())) {
        QString t = text;
        while (t.endsWith(u'/'))
            t.chop(1);
        return t.toLower();
    }
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme().toLower();
    QString host = url.host().toLower();
    // Both addresses reach the development machine itself, the second from inside the Android
    // emulator, so they count as localhost.
    if (host == QLatin1String("127.0.0.1") || host == QLatin1String("10.0.2.2")) host = QStringLiteral("localhost");
    const QString port = url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString();
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return scheme + QStringLiteral("://") + host + port + path;
}

// Prefers the stored owner record. If that is absent or unreadable, the owner is pieced together
// from the last known ids, with the given session filling the gaps. The result is empty when there
// is no user, no vendor and no last base URL to go by.
std::optional<LocalDataOwner> AuthController::readDataOwner(const std::optional<AuthSession> &session) const {
    try {
        if (auto stored = storage_.readLocalDataOwner()) return stored;
    } catch (const std::exception &e) {
        trace(QStringLiteral("unreadable data owner record: %1").arg(QString::fromUtf8(e.what())));
    }
    LocalDataOwner owner;
    owner.userId = storage_.getLastUserId();
    if (!owner.userId && session) owner.userId = session->userId();
    owner.vendorId = storage_.getLastVendorId();
    if (!owner.vendorId && session) owner.vendorId = session->vendorId();
    const auto base = storage_.getLastApiBaseUrl();
    if (!owner.userId && !owner.vendorId && !base) return std::nullopt;
    // With no last URL on record the current server is assumed, so a missing URL alone never looks
    // like a change of server.
    owner.apiBaseUrl = normalizeApiUrl(base.value_or(env_.apiBaseUrl));
    return owner;
}

QCoro::Task<void> AuthController::setSession(AuthSession session, std::optional<int> expectedGeneration) {
    // The guard lives until the coroutine ends, so it also covers the waits inside the reset and
    // the storage writes. Another session change or a manual wipe cannot slip in at one of those
    // points.
    auto guard = co_await queue_.lock();
    co_await setSessionLocked(std::move(session), expectedGeneration);
}

QCoro::Task<void> AuthController::setSessionLocked(AuthSession session, std::optional<int> expectedGeneration) {
    // Tested with the lock held, because a sign-out may have raised the counter while this call
    // waited. A call without an expected generation, such as a fresh sign-in, skips the test.
    if (expectedGeneration && *expectedGeneration != generation_) {
        trace(QStringLiteral("session dropped: it began before the last sign-out"));
        co_return;
    }
    const QString apiBase = normalizeApiUrl(env_.apiBaseUrl);
    std::optional<AuthSession> previous = state_.session;
    // Nothing is in memory yet when bootstrap restores the session, so the stored one helps to
    // tell whose data is on the device.
    if (!previous) {
        if (const auto stored = co_await storage_.readSession()) previous = AuthSession::fromJson(*stored);
    }
    const auto owner = readDataOwner(previous);

    std::optional<QString> userId = session.userId();
    // A missing user id is borrowed from the current session just for follow-up answers, which
    // carry a generation. A new sign-in without an id fails instead, since borrowing would credit
    // it to the account already here. The throw comes before any reset, so no data is lost.
    if (!nonEmpty(userId) && expectedGeneration && state_.session) userId = state_.session->userId();
    if (!nonEmpty(userId))
        throw AppError(AppErrorCode::unauthenticated, QStringLiteral("شناسه حساب کاربری مشخص نیست. دوباره وارد شوید."));
    const std::optional<QString> vendorId = session.vendorId();

    // A vendor id missing on either side is not a difference. With an owner of user u1 and vendor
    // v1, a session for u1 without a vendor keeps the data; u1 with vendor v2, or user u2, counts
    // as another account.
    const bool sameUserAndServer = owner && owner->userId == userId && owner->apiBaseUrl == apiBase;
    const bool accountChanged =
        owner && (!sameUserAndServer || (owner->vendorId && vendorId && *owner->vendorId != *vendorId));
    // A manual wipe that did not finish is completed first. The second reset also runs when the
    // data has no known owner, and it throws if unsynced changes would be lost, which leaves the
    // current session in place.
    if (storage_.isManualLocalDataResetPending()) co_await resetLocalData(true);
    if (accountChanged || !owner || storage_.isLocalDataResetPending()) co_await resetLocalData(false);

    LocalDataOwner next{apiBase, userId, vendorId};
    // Keeps the vendor on record when this session names none, so that a later session for a
    // different vendor is still recognised as a change.
    if (!vendorId && sameUserAndServer) next.vendorId = owner->vendorId;
    // Written after the resets and before the session: done earlier, a failed wipe would leave the
    // previous account's data marked as the new account's.
    storage_.writeLocalDataOwner(next);

    AuthUser user = session.user.value_or(AuthUser{});
    user.id = userId;
    session.user = user;
    co_await storage_.writeSession(session.toJson());
    storage_.updateActiveContext(apiBase, userId, vendorId);
    cache_.clearAll();

    // Copying the state keeps isLoading as it is; bootstrap relies on this and ends the loading
    // phase itself.
    AuthState s = state_;
    s.session = session;
    publish(std::move(s));
    if (user.phoneNumber && !user.phoneNumber->trimmed().isEmpty()) phoneMemory_.remember(*user.phoneNumber);
}

QCoro::Task<void> AuthController::clearSession(int generation) {
    auto guard = co_await queue_.lock();
    co_await clearSessionLocked(generation);
}

QCoro::Task<void> AuthController::clearSessionLocked(int generation) {
    // A sign-out that began before another sign-out or a reset does nothing. If two callers both
    // hold generation 3, the first moves it to 4 and the second returns here.
    if (generation != generation_) co_return;
    // Remember whose data stays here, so the same account finds it again.
    try {
        // Must come before the session and the context are cleared, since readDataOwner may need
        // both to work out the owner. Data already due for a wipe gets no owner. A failure here
        // does not stop the sign-out.
        if (const auto owner = readDataOwner(state_.session); owner && !storage_.isLocalDataResetPending())
            storage_.writeLocalDataOwner(*owner);
    } catch (const std::exception &e) {
        trace(QStringLiteral("could not keep the data owner: %1").arg(QString::fromUtf8(e.what())));
    }
    // Raised before the first wait, so a refresh or profile answer arriving while storage is being
    // cleared is already out of date.
    ++generation_;
    prefs_.advanceAccountDataGeneration();
    AuthState s = state_;
    s.session.reset();
    publish(std::move(s));
    co_await storage_.clearSession();
    storage_.clearContext();
    cache_.clearAll();
    // Emitted last, when storage, context and cache are already cleared; listeners have seen
    // changed() without a session before this.
    emit sessionCleared();
}

// Both handleUnauthorized and bootstrap refresh through this one shared task, and refreshOnce is
// started nowhere else.
QCoro::Task<bool> AuthController::handleRefreshToken() {
    return refresh_.run([this]() { return refreshOnce(); });
}

// Makes up to three attempts. A refused token ends the session, unless a LAN hub is in use; other
// failures return false and keep it for offline work.
QCoro::Task<bool> AuthController::refreshOnce() {
    // Session, token and generation are copied before the first wait, as state_ can change during
    // each one. They are compared with the live values later.
    const auto current = state_.session;
    if (!current || !nonEmpty(current->refreshToken)) co_return false;
    const QString refreshToken = *current->refreshToken;
    const int generation = generation_;

    std::optional<AuthSession> refreshed;
    std::optional<AppErrorCode> lastError;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The handlers just choose the pause, because C++ does not allow co_await inside a catch
        // block. An AppError waits 500 ms after the first attempt and 1500 ms after the second;
        // other exceptions wait 500 and 1000 ms. No pause follows the third attempt.
        std::chrono::milliseconds pause{0};
        try {
            const QString deviceId = co_await storage_.ensureDeviceId();
            refreshed = co_await repository_.refreshToken(refreshToken, deviceId, current);
        } catch (const AppError &e) {
            lastError = e.code();
            trace(QStringLiteral("refresh attempt %1 failed (%2)").arg(attempt).arg(e.statusCode().value_or(0)));
            // Asking again with a refused token cannot help, so the loop ends with this code in
            // lastError. Other exceptions do not set lastError and therefore do not lead to a
            // sign-out.
            if (e.code() == AppErrorCode::unauthenticated) break;
            pause = attempt == 1 ? 500ms : 1500ms;
        } catch (const std::exception &e) {
            trace(QStringLiteral("refresh attempt %1 failed: %2").arg(attempt).arg(QString::fromUtf8(e.what())));
            pause = attempt == 1 ? 500ms : 1000ms;
        }
        if (refreshed) break;
        if (attempt < 3 && pause.count() > 0) co_await clock_.sleep(pause);
    }
    if (generation != generation_) {
        trace(QStringLiteral("refresh result dropped: the session changed meanwhile"));
        co_return false;
    }
    if (refreshed) {
        // An answer that names no user, vendor or roles leaves the session's own.
        AuthSession next = *refreshed;
        if (!next.user) next.user = current->user;
        if (!next.vendor) next.vendor = current->vendor;
        if (!next.employee) next.employee = current->employee;
        if (!next.branchId) next.branchId = current->branchId;
        if (next.roles.empty()) next.roles = current->roles;
        if (next.permissions.isEmpty()) next.permissions = current->permissions;
        if (!next.highestRoleLevel) next.highestRoleLevel = current->highestRoleLevel;
        // The generation goes along because setSession may have to wait for the lock, and a
        // sign-out can happen in that time.
        co_await setSession(next, generation);
        trace(QStringLiteral("token refreshed"));
        co_return true;
    }
    if (lastError != AppErrorCode::unauthenticated) {
        trace(QStringLiteral("refresh failed for now; the session stays for offline work"));
        co_return false;
    }
    // Storing a newer session for the same account does not raise the generation, so the token is
    // compared as well. A refusal of the old token says nothing about a newer one.
    if (!state_.session || state_.session->refreshToken != refreshToken) co_return false;
    // While the hub is connected the session stays, so in-store work goes on, and the user is told
    // to sign in again for cloud work.
    if (lanWorkerConnected_ && lanWorkerConnected_()) {
        trace(QStringLiteral("refresh refused; kept for in-store work through the hub"));
        notify(NoticeKind::warning, QStringLiteral("اتصال ابری قطع شد"),
               QStringLiteral("نشست ابری منقضی شده است. برای ادامه کار آنلاین دوباره وارد شوید."), 8000ms);
        co_return false;
    }
    trace(QStringLiteral("refresh refused; signing out"));
    co_await clearSession(generation_);
    co_return false;
}

// With a refresh token the outcome is left to refreshOnce, which may keep the session after a
// temporary failure. Without one there is nothing to retry, so the session ends and the user is
// told why.
QCoro::Task<void> AuthController::handleUnauthorized() {
    if (!state_.session) co_return;
    if (nonEmpty(state_.session->refreshToken)) {
        trace(QStringLiteral("401: refreshing"));
        co_await handleRefreshToken();
        co_return;
    }
    trace(QStringLiteral("401 without a refresh token: signing out"));
    co_await clearSession(generation_);
    notify(NoticeKind::warning, QStringLiteral("نشست منقضی شده"),
           QStringLiteral("نشست کاربری شما منقضی شده است. لطفاً دوباره وارد شوید."), 5000ms);
}

// Lays the account details over the current session and leaves its tokens and their expiry alone.
// Absent fields and empty role or permission lists keep the current values; onboardingRequired is
// a plain bool with no absent state, so it is always taken over.
AuthSession AuthController::mergeMe(const AuthSession &current, const AuthSession &me) {
    AuthSession s = current;
    if (me.user) s.user = me.user;
    if (me.vendor) s.vendor = me.vendor;
    if (me.employee) s.employee = me.employee;
    if (me.branchId) s.branchId = me.branchId;
    if (me.highestRoleLevel) s.highestRoleLevel = me.highestRoleLevel;
    if (me.onboardingStatus) s.onboardingStatus = me.onboardingStatus;
    if (me.nextStep) s.nextStep = me.nextStep;
    if (me.realtimeConfig) s.realtimeConfig = me.realtimeConfig;
    if (!me.roles.empty()) s.roles = me.roles;
    if (!me.permissions.isEmpty()) s.permissions = me.permissions;
    s.onboardingRequired = me.onboardingRequired;
    return s;
}

// Returns true after handing changed account details to setSession. No access token, an outdated
// answer, equal details and a failed call give false.
QCoro::Task<bool> AuthController::refreshSession(bool silent) {
    const int generation = generation_;
    if (!state_.session || !nonEmpty(state_.session->accessToken)) co_return false;
    try {
        const AuthSession me = co_await repository_.me();
        if (generation != generation_ || !state_.session) co_return false;
        const AuthSession old = *state_.session;
        const AuthSession merged = mergeMe(old, me);
        const auto userJson = [](const AuthSession &s) { return s.user ? s.user->toJson() : Json(); };
        const auto vendorJson = [](const AuthSession &s) { return s.vendor ? s.vendor->toJson() : Json(); };
        // Storing a session clears the API cache and wakes the listeners, so an equal answer is
        // dropped. A field not compared here is stored just when one of the compared ones changes
        // too.
        const bool differs = userJson(old) != userJson(merged) || old.permissions != merged.permissions ||
                             old.roles != merged.roles || old.highestRoleLevel != merged.highestRoleLevel ||
                             old.branchId != merged.branchId || vendorJson(old) != vendorJson(merged);
        if (!differs) co_return false;
        co_await setSession(merged, generation);
        trace(QStringLiteral("roles and permissions reloaded"));
        if (!silent)
            notify(NoticeKind::info, QStringLiteral("دسترسی‌های کاربری به‌روزرسانی شد"),
                   QStringLiteral(
                       "نقش‌ها و دسترسی‌های جدید حساب کاربری شما اعمال شد."),
                   4000ms);
        co_return true;
    } catch (const std::exception &e) {
        trace(QStringLiteral("permission reload failed: %1").arg(QString::fromUtf8(e.what())));
        co_return false;
    }
}

QCoro::Task<void> AuthController::signout() {
    // Taken before the server call: if that call is slow and a reset or another sign-out happens
    // meanwhile, the clearSession below leaves the newer state alone.
    const int generation = generation_;
    if (state_.session && nonEmpty(state_.session->accessToken)) {
        try {
            co_await repository_.signout(state_.session->refreshToken);
        } catch (const std::exception &e) {
            trace(QStringLiteral("sign-out call failed; signing out here anyway: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    co_await clearSession(generation);
}

QCoro::Task<void> AuthController::updateProfile(QString firstName, QString lastName,
                                                std::optional<QString> avatarStagedUploadId, bool removeAvatar) {
    const int generation = generation_;
    AuthSession answer = co_await repository_.updateProfile(avatarStagedUploadId, firstName, lastName, removeAvatar);
    // Read after the wait, so tokens refreshed during the upload are the ones carried over.
    const auto current = state_.session;
    AuthUser user = answer.user ? *answer.user : (current && current->user ? *current->user : AuthUser{});
    // A name the server returns wins over the submitted one, which is used when the answer leaves
    // it absent or empty.
    user.firstName = nonEmpty(answer.user ? answer.user->firstName : std::nullopt) ? answer.user->firstName
                                                                                   : std::optional(firstName);
    user.lastName =
        nonEmpty(answer.user ? answer.user->lastName : std::nullopt) ? answer.user->lastName : std::optional(lastName);
    // A removal wins over whatever URL the answer holds. Otherwise an answer without a URL keeps
    // the current picture.
    if (removeAvatar)
        user.avatarUrl.reset();
    else if (!nonEmpty(answer.user ? answer.user->avatarUrl : std::nullopt))
        user.avatarUrl = current && current->user ? current->user->avatarUrl : std::nullopt;
    // setSession replaces the session instead of merging it, so an answer without tokens would
    // leave the user signed out. Each missing token field is taken from the current session.
    if (current) {
        if (!answer.accessToken) answer.accessToken = current->accessToken;
        if (!answer.tokenType) answer.tokenType = current->tokenType;
        if (!answer.expiresAt) answer.expiresAt = current->expiresAt;
        if (!answer.refreshToken) answer.refreshToken = current->refreshToken;
        if (!answer.refreshExpiresAt) answer.refreshExpiresAt = current->refreshExpiresAt;
    }
    answer.user = user;
    co_await setSession(answer, generation);
}

QCoro::Task<void> AuthController::updateBusinessProfile(QString companyName, std::optional<QString> taxId) {
    const int generation = generation_;
    AuthSession answer = co_await repository_.updateBusinessProfile(companyName, taxId);
    const auto current = state_.session;
    // Starts from the vendor in the answer, then the current one, then an empty one, and applies
    // the submitted values on top.
    VendorInfo vendor = answer.vendor ? *answer.vendor : (current && current->vendor ? *current->vendor : VendorInfo{});
    answer.vendor = vendor.copyWith(companyName, taxId);
    if (current) {
        if (!answer.accessToken) answer.accessToken = current->accessToken;
        if (!answer.tokenType) answer.tokenType = current->tokenType;
        if (!answer.expiresAt) answer.expiresAt = current->expiresAt;
        if (!answer.refreshToken) answer.refreshToken = current->refreshToken;
        if (!answer.refreshExpiresAt) answer.refreshExpiresAt = current->refreshExpiresAt;
    }
    co_await setSession(answer, generation);
}

// The caller must hold queue_. An automatic reset, for a change of account, refuses to drop
// unsynced changes and removes the session; a manual one skips that check and keeps the user
// signed in.
QCoro::Task<void> AuthController::resetLocalData(bool manual) {
    co_await localData_.pauseSync();
    try {
        if (!manual && localData_.unsettledMutationCount() > 0)
            throw AppError(AppErrorCode::validation, unsyncedChangesMessage());
        // The marker is stored before anything is deleted, so a reset cut short by a crash is
        // still known at the next start or sign-in. If this step throws, nothing has been deleted
        // and sync resumes.
        storage_.markLocalDataResetPending(manual);
    } catch (...) {
        localData_.resumeSync();
        throw;
    }
    std::exception_ptr failure;
    try {
        prefs_.advanceAccountDataGeneration();
        cache_.clearAll();
        // Voids requests begun before the wipe, whose answers could otherwise bring back the old
        // session.
        ++generation_;
        co_await localData_.clearLanData();
        // The session leaves the state before the database is wiped, so listeners let go of the
        // old account first. This path emits changed() and later localDataReset(), but not
        // sessionCleared().
        if (!manual && state_.session) {
            AuthState s = state_;
            s.session.reset();
            publish(std::move(s));
        }
        if (!manual) co_await storage_.clearSession();
        co_await localData_.clearPrintAgentData();
        localData_.wipeEntireDatabase(!manual);
        prefs_.clearAccountData();
        // Cleared a second time because other coroutines can fill the cache during the waits
        // above.
        cache_.clearAll();
        if (manual) storage_.finishLocalDataReset();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The marker makes the next start or sign-in wipe again; sync and the
        // LAN must not stay paused for the rest of the run meanwhile.
        try {
            // A standard exception from this step is just logged, so the caller still gets the
            // error that stopped the reset.
            localData_.afterFailedReset();
        } catch (const std::exception &e) {
            trace(QStringLiteral("after a failed reset: %1").arg(QString::fromUtf8(e.what())));
        }
        localData_.resumeSync();
        trace(QStringLiteral("local data reset failed; it runs again later"));
        std::rethrow_exception(failure);
    }
    // Caches and LAN state follow the reset before the first sync after it runs.
    try {
        localData_.afterReset();
    } catch (...) {
        localData_.resumeSync();
        throw;
    }
    localData_.resumeSync();
    trace(manual ? QStringLiteral("local data cleared by hand") : QStringLiteral("previous account's data cleared"));
    emit localDataReset();
}

QCoro::Task<void> AuthController::flushLocalDataAndCaches() {
    return flush_.run([this]() -> QCoro::Task<void> {
        auto guard = co_await queue_.lock();
        // Checked with the lock held, since a sign-out may have finished while this call waited.
        if (!isAuthenticated())
            throw AppError(
                AppErrorCode::unauthenticated,
                QStringLiteral("برای پاک‌سازی داده‌های محلی وارد حساب شوید."));
        co_await resetLocalData(true);
    });
}

QCoro::Task<void> AuthController::bootstrap() {
    try {
        if (storage_.isManualLocalDataResetPending()) {
            // The lock covers just this block and is released before setSession takes it below. If
            // the cleanup fails again, the start goes on, and setSessionLocked tries once more
            // while the marker stands.
            auto guard = co_await queue_.lock();
            try {
                co_await resetLocalData(true);
            } catch (const std::exception &e) {
                trace(
                    QStringLiteral("unfinished local data cleanup failed again: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        const QString apiBase = normalizeApiUrl(env_.apiBaseUrl);
        if (const auto owner = readDataOwner(std::nullopt);
            owner && !owner->apiBaseUrl.isEmpty() && owner->apiBaseUrl != apiBase) {
            trace(QStringLiteral("the app now talks to another server: signing out"));
            bool stored = false;
            try {
                stored = storage_.readLocalDataOwner().has_value();
            } catch (const std::exception &) {
            }
            // Records whose data this is before the session goes, so the next sign-in on the new
            // server sees a different owner.
            if (!stored) storage_.writeLocalDataOwner(*owner);
            co_await storage_.clearSession();
            // Unsynced changes keep the data on the device. A sign-in to the new server then fails
            // with unsyncedChangesMessage until they are synced from the old account or wiped by
            // hand.
            if (localData_.unsettledMutationCount() == 0) {
                auto guard = co_await queue_.lock();
                try {
                    co_await resetLocalData(false);
                } catch (const std::exception &e) {
                    trace(QStringLiteral("previous server's data not cleared: %1").arg(QString::fromUtf8(e.what())));
                }
            }
            storage_.updateActiveContext(env_.apiBaseUrl, owner->userId, owner->vendorId);
            publish(AuthState{false, std::nullopt});
            co_return;
        }

        std::optional<Json> stored;
        // The backup is read when the normal read throws, not when it finds no session.
        try {
            stored = co_await storage_.readSession();
        } catch (const std::exception &) {
            stored = storage_.readSessionFromBackupOnly();
        }
        if (!stored) {
            publish(AuthState{false, std::nullopt});
            co_return;
        }
        const AuthSession session = AuthSession::fromJson(*stored);
        const QDateTime now = serverClock_.serverCalibratedNow();
        // Says just that a token is present; its expiry is looked at further down. A session is
        // given up when it has neither an access token nor a refresh token still valid by server
        // time.
        const bool hasAccess = nonEmpty(session.accessToken);
        const bool canRefresh = nonEmpty(session.refreshToken) && !session.isRefreshTokenExpired(now);
        if (!hasAccess && !canRefresh) {
            try {
                // The stored session supplies missing ids here, so the owner is recorded before
                // that session is deleted and the same account can find its data again.
                if (const auto owner = readDataOwner(session); owner && !storage_.isLocalDataResetPending()) {
                    bool has = false;
                    try {
                        has = storage_.readLocalDataOwner().has_value();
                    } catch (const std::exception &) {
                    }
                    if (!has) storage_.writeLocalDataOwner(*owner);
                }
            } catch (const std::exception &) {
            }
            co_await storage_.clearSession();
            trace(QStringLiteral("stored session can no longer be used"));
            publish(AuthState{false, std::nullopt});
            co_return;
        }
        // Publishes the stored session before any network call, so the app can open offline. A
        // session without a user id throws to the outer handler, and the start ends signed out.
        co_await setSession(session);
        {
            AuthState s = state_;
            s.isLoading = false;
            publish(std::move(s));
        }
        // Read after setSession, because a reset inside it raises the counter and an earlier value
        // would void the account reload below.
        const int generation = generation_;
        if (!(hasAccess && !session.isAccessTokenExpiringSoon(now)) && canRefresh) {
            const bool ok = co_await handleRefreshToken();
            // False with a session still present means a temporary failure, and the start goes on
            // with it. False without one means the user was signed out.
            if (!ok && !state_.session) {
                trace(QStringLiteral("start: refresh refused, signed out"));
                co_return;
            }
        }
        try {
            const AuthSession me = co_await repository_.me();
            // Merges into the live session, not the one read from storage, since the refresh above
            // may have replaced its tokens.
            if (generation == generation_ && state_.session)
                co_await setSession(mergeMe(*state_.session, me), generation);
        } catch (const std::exception &e) {
            trace(QStringLiteral("start: account reload failed, keeping the stored session: %1")
                      .arg(QString::fromUtf8(e.what())));
        }
    } catch (const std::exception &e) {
        trace(QStringLiteral("start-up error: %1").arg(QString::fromUtf8(e.what())));
    }
    // Reached with loading still on when an exception cut the start short; without this the app
    // would stay in its loading state.
    if (state_.isLoading) {
        AuthState s = state_;
        s.isLoading = false;
        publish(std::move(s));
    }
}

} // namespace qiro::app
