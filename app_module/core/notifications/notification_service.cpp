/*
 * Takes an incoming notification through a chain of gates: repeated keys, order arrivals told by
 * another notice, the user's preferences, and events this device or user caused. What passes can
 * give a chime, a haptic tap and a desktop notice; a click on the notice raises the window and
 * emits the stored payload. Local orders are made known through the mark methods and aliasOrderId,
 * and must be there before the matching notification is judged. The memories run on the steady
 * clock, so changing the wall clock does not stretch them.
 */
#include "core/notifications/notification_service.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/log/log.h"
#include "core/platform/haptics/haptic_feedback.h"
#include "core/platform/notifications/desktop_notifier.h"

#include <QDebug>
#include <QPointer>

namespace qiro::app {

namespace {

constexpr int kShownKept = 200;
// U+200F, the right-to-left mark: placed first, it lets a text that opens with a Latin word still
// lay out from the right.
const QChar kRlm(0x200F);

// Two missing or empty ids do not match, so an unknown user is not taken for the actor of an event
// that names none.
bool same(const std::optional<QString> &a, const std::optional<QString> &b) {
    return a && b && !a->isEmpty() && *a == *b;
}
bool nonEmpty(const std::optional<QString> &s) { return s && !s->isEmpty(); }

} // namespace

// deps_ is declared before sound_ and haptics_, so it is already filled when their initialisers
// read it; the order in the header has to stay that way.
NotificationService::NotificationService(Deps deps, QObject *parent)
    : QObject(parent),
      deps_(std::move(deps)),
      sound_(deps_.chimePlayer),
      haptics_(deps_.haptics ? deps_.haptics : &HapticFeedback::current()) {
    connect(&deps_.notifier, &DesktopNotifier::activated, this, &NotificationService::onActivated);
    initLocalNotifications();
}

NotificationService::~NotificationService() { dispose(); }

void NotificationService::dispose() {
    if (disposed_) return;
    disposed_ = true;
    simulations_.clear();
    sound_.dispose();
}

void NotificationService::initLocalNotifications() {
    // Reached from the constructor and again before a notice, but setup gets one attempt: the flag
    // is also set after a caught failure.
    if (localNotificationsReady_) return;
    try {
        deps_.notifier.setup(kAppName);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[NotificationService] LocalNotifier setup note:" << e.what();
    }
    // Notices are attempted even when the set-up failed.
    localNotificationsReady_ = true;
}

// A repeat does not renew its entry: a key first seen at 0 s is dropped at 30 s and at exactly 45
// s, but passes at 50 s. Expired entries must go before the lookup, which checks presence and not
// age.
bool NotificationService::isDuplicateAndMark(const QString &key) {
    const Steady now = deps_.clock.steadyNow();
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (now - it.value() > kDedupWindow)
            it = seen_.erase(it);
        else
            ++it;
    }
    if (seen_.contains(key)) return true;
    seen_.insert(key, now);
    return false;
}

bool NotificationService::wasArrivalTold(const NotificationPayload &payload) {
    if (payload.type != NotificationType::newOrder) return false;
    const Steady now = deps_.clock.steadyNow();
    // Oldest first: the day's arrivals are not all walked for each new one.
    while (!arrivalsByAge_.empty() && now - arrivalsByAge_.begin()->first > kArrivalMemory) {
        const auto oldest = arrivalsByAge_.begin();
        // aliasOrderId can overwrite an arrival whose key is already indexed. Comparing the times
        // keeps the leftover index row from erasing an entry it no longer describes.
        if (const auto it = arrivals_.find(oldest->second); it != arrivals_.end() && it->at == oldest->first)
            arrivals_.erase(it);
        arrivalsByAge_.erase(oldest);
    }
    QStringList keys{payload.deduplicationKey()};
    if (const auto client = payload.clientOrderDeduplicationKey()) keys << *client;
    bool told = false;
    // An entry made by this same notice id does not count; a second notice of the order under
    // another id does, for up to 12 hours.
    for (const QString &key : keys)
        if (const auto it = arrivals_.constFind(key); it != arrivals_.constEnd() && it->noticeId != payload.id)
            told = true;
    // Both names are kept, so a later notice that names only one is known too.
    for (const QString &key : keys)
        if (!arrivals_.contains(key)) {
            // Existing entries are left alone, so the first notice and its time stand. Both maps
            // get the same time, which the clean-up above relies on.
            arrivals_.insert(key, Arrival{now, payload.id});
            arrivalsByAge_.emplace(now, key);
        }
    for (auto it = unnamed_.begin(); it != unnamed_.end();)
        it = now - it.value() > kArrivalMemory ? unnamed_.erase(it) : std::next(it);
    // With clientOrderId and orderId both offline_1, or orderId missing, a notice that has an
    // event name is recorded as unnamed; with orderId 57 it is not.
    if (!told && payload.eventName && nonEmpty(payload.clientOrderId) &&
        (!nonEmpty(payload.orderId) || *payload.orderId == *payload.clientOrderId))
        unnamed_.insert(*payload.clientOrderId, now);
    return told;
}

bool NotificationService::mayBeUnnamedHubOrder(const NotificationPayload &payload) const {
    return payload.type == NotificationType::newOrder && !payload.eventName && !nonEmpty(payload.clientOrderId) &&
           nonEmpty(payload.orderId) && !unnamed_.isEmpty();
}

QCoro::Task<void> NotificationService::handleIncomingNotification(NotificationPayload payload,
                                                                  bool allowDesktopNotification) {
    if (disposed_) co_return;
    const QString key = payload.deduplicationKey();
    // Marking happens before the preferences are read, so a notification they suppress still uses
    // up its key.
    if (isDuplicateAndMark(key)) {
        qDebug().noquote() << "[NotificationService] Deduplicated incoming notification for key: " +
                                  common::log::quoted(key) + ". Skipping duplicate handling.";
        co_return;
    }
    const auto clientKey = payload.clientOrderDeduplicationKey();
    // The comparison with key matters: the call above has just marked it, so an equal client key
    // would be found at once and a first notification dropped.
    if (clientKey && *clientKey != key && isDuplicateAndMark(*clientKey)) {
        qDebug().noquote() << "[NotificationService] Deduplicated incoming notification for client key: " +
                                  common::log::quoted(*clientKey) + ". Skipping duplicate handling.";
        co_return;
    }
    if (mayBeUnnamedHubOrder(payload)) {
        // Waits for the push's answer to name the order (aliasOrderId), or
        // for no hub order to be left without its cloud id.
        QPointer<NotificationService> guard(this);
        const QString cloudKey = payload.deduplicationKey();
        // At most 12 sleeps, 3000 ms in steps of 250. Once aliasOrderId has copied the arrival
        // under cloudKey the loop ends, and wasArrivalTold below stops a notice with another id.
        for (auto waited = std::chrono::milliseconds(0); waited < kCloudIdWait; waited += kCloudIdPoll) {
            co_await deps_.clock.sleep(kCloudIdPoll);
            // guard is tested first, because disposed_ is a member and cannot be read once the
            // service is gone.
            if (!guard || disposed_) co_return;
            if (arrivals_.contains(cloudKey) || unnamed_.isEmpty()) break;
        }
    }
    if (wasArrivalTold(payload)) {
        qDebug().noquote() << "[NotificationService] Order arrival already told: " + common::log::quoted(key);
        co_return;
    }
    const NotificationPreferences prefs =
        (deps_.preferences ? deps_.preferences() : std::nullopt).value_or(NotificationPreferences{});
    if (!prefs.isNotificationAllowed(payload.type, deps_.clock.now())) {
        qDebug().noquote() << "[NotificationService] Notification suppressed by user preferences / DND for type: " +
                                  notification_type::name(payload.type);
        co_return;
    }
    const bool self = isSelfInitiated(payload);
    if (prefs.soundEnabled && !self) sound_.playOrderChime();
    if (prefs.vibrationEnabled && !self) {
        // A haptic failure must not cost the user the desktop notice below.
        try {
            haptics_->lightImpact();
        } catch (...) {
        }
    }
    if (allowDesktopNotification && prefs.systemNotificationEnabled && !self) {
        QPointer<NotificationService> guard(this);
        co_await showCustomRemoteViewsNotification(std::move(payload), false);
        if (!guard) co_return;
    }
}

bool NotificationService::isSelfInitiated(const NotificationPayload &p) const {
    if (p.isLocalInitiator) return true;
    const auto user = deps_.currentUserId ? deps_.currentUserId() : std::nullopt;
    const auto employee = deps_.currentEmployeeId ? deps_.currentEmployeeId() : std::nullopt;
    const auto device = deps_.deviceId ? deps_.deviceId() : std::nullopt;
    const bool actor = same(p.actorDeviceId, device) || same(p.actorUserId, user) || same(p.actorEmployeeId, employee);
    switch (p.type) {
    case NotificationType::newOrder:
        // New orders are matched by the marked ids or the placedBy fields; the actor fields are
        // not consulted here.
        return isLocallyPlacedOrder(p.orderId, p.clientOrderId) || same(p.placedByDeviceId, device) ||
               same(p.placedByUserId, user) || same(p.placedByEmployeeId, employee);
    case NotificationType::orderStatusChanged:
    case NotificationType::orderCancelled:
    case NotificationType::orderPaymentRecorded: {
        std::optional<QString> status = p.status;
        // These two types imply their status, so a notification without one can still match an
        // update marked as cancelled or paid.
        if (!status && p.type == NotificationType::orderCancelled) status = QStringLiteral("cancelled");
        if (!status && p.type == NotificationType::orderPaymentRecorded) status = QStringLiteral("paid");
        return actor || isLocallyUpdatedOrder(p.orderId, status, p.clientOrderId);
    }
    default: return actor;
    }
}

QCoro::Task<bool> NotificationService::showCustomRemoteViewsNotification(NotificationPayload payload, bool playSound) {
    if (playSound) sound_.playOrderChime();
    const bool shown = co_await showRichSystemNotification(std::move(payload));
    co_return shown;
}

QCoro::Task<bool> NotificationService::showRichSystemNotification(NotificationPayload payload) {
    initLocalNotifications();
    if (!co_await checkPermission()) {
        qDebug().noquote()
            << "[NotificationService] Notice: OS notification permission not granted. Requesting native permission...";
        if (!co_await checkPermission()) {
            qDebug().noquote() << "[NotificationService] Warning: Notification permission was denied by user/system.";
            co_return false;
        }
    }
    DesktopNotifier::Notice notice;
    notice.id = payload.id;
    // The texts as the hub or the cloud wrote them; only the amount is ours.
    notice.title = kRlm + payload.title;
    const auto price = payload.formattedPrice();
    // A body of Table 4 and a price of 120 give Table 4 • 120; with an empty body the price stands
    // alone.
    if (!payload.body.isEmpty())
        notice.body = kRlm + payload.body + (price ? QStringLiteral(" • ") + *price : QString());
    else
        notice.body = price.value_or(QString());
    notice.buttons = {kViewButton, kCloseButton};
    // Stored before the post is awaited, so a click that arrives while post is still running finds
    // its payload.
    shown_.insert(payload.id, payload);
    shownOrder_.append(payload.id);
    while (shownOrder_.size() > kShownKept)
        shown_.remove(shownOrder_.takeFirst());
    QPointer<NotificationService> guard(this);
    try {
        co_await deps_.notifier.post(notice);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[NotificationService] Error posting desktop notification:" << e.what();
        co_return false;
    }
    if (!guard) co_return false;
    qDebug().noquote() << "[NotificationService] Desktop notification posted successfully (ID: " +
                              common::log::quoted(notice.id) + ")";
    co_return true;
}

void NotificationService::onActivated(const QString &id, int button) {
    // -1 is the notice itself and 0 the first entry of buttons, the view button; 1, the close
    // button, ends here.
    if (disposed_ || (button != -1 && button != 0)) return;
    const auto it = shown_.constFind(id);
    if (it == shown_.constEnd()) return;
    // A copy, because the window callback and the slots could lead to a change of shown_ that
    // invalidates the iterator.
    const NotificationPayload payload = *it;
    if (deps_.showAndFocusWindow) deps_.showAndFocusWindow();
    emit notificationTapped(payload);
}

// Values here are expiry times, not times of entry as in seen_. The hashes are mutable so that
// const lookups can prune first.
void NotificationService::prune() const {
    const Steady now = deps_.clock.steadyNow();
    for (auto it = placed_.begin(); it != placed_.end();)
        it = it.value() <= now ? placed_.erase(it) : std::next(it);
    for (auto it = updated_.begin(); it != updated_.end();)
        it = it.value().expires <= now ? updated_.erase(it) : std::next(it);
}

void NotificationService::markLocallyPlacedOrder(const QString &orderId, const std::optional<QString> &clientOrderId) {
    const Steady expires = deps_.clock.steadyNow() + kPlacedMemory;
    if (!orderId.isEmpty()) placed_.insert(orderId, expires);
    if (nonEmpty(clientOrderId)) placed_.insert(*clientOrderId, expires);
}

void NotificationService::markLocallyUpdatedOrder(const QString &orderId, const QString &status) {
    if (orderId.isEmpty()) return;
    updated_.insert(orderId, Updated{status, deps_.clock.steadyNow() + kUpdatedMemory});
}

bool NotificationService::isLocallyPlacedOrder(const std::optional<QString> &orderId,
                                               const std::optional<QString> &clientOrderId) const {
    prune();
    return (nonEmpty(orderId) && placed_.contains(*orderId)) ||
           (nonEmpty(clientOrderId) && placed_.contains(*clientOrderId));
}

bool NotificationService::isLocallyUpdatedOrder(const std::optional<QString> &orderId,
                                                const std::optional<QString> &status,
                                                const std::optional<QString> &clientOrderId) const {
    if (!nonEmpty(status)) return false;
    prune();
    const auto holds = [&](const std::optional<QString> &id) {
        if (!nonEmpty(id)) return false;
        const auto it = updated_.constFind(*id);
        // The status has to match too: after this device set an order to ready, a notice that it
        // was cancelled finds no match here.
        return it != updated_.constEnd() && it->status == *status;
    };
    return holds(orderId) || holds(clientOrderId);
}

void NotificationService::aliasOrderId(const QString &localId, const QString &serverId) {
    if (localId.isEmpty() || serverId.isEmpty() || localId == serverId) return;
    prune();
    // Entries are copied, not moved, so notices under either id are recognised.
    if (const auto it = placed_.constFind(localId); it != placed_.constEnd()) placed_.insert(serverId, *it);
    if (const auto it = updated_.constFind(localId); it != updated_.constEnd()) updated_.insert(serverId, *it);
    // Only the whole id inside an order key moves: "order_offline_1_..." must
    // not also rename "order_offline_12_...".
    const QString from = QStringLiteral("order_") + localId + u'_';
    const QString to = QStringLiteral("order_") + serverId + u'_';
    // Gathered first, since inserting into seen_ during the loop could rehash it and invalidate
    // the iterator. With localId offline_1 and serverId 57, order_offline_1_new_order gains the
    // twin order_57_new_order.
    QHash<QString, Steady> added;
    for (auto it = seen_.cbegin(); it != seen_.cend(); ++it)
        if (it.key().startsWith(from)) added.insert(to + it.key().mid(from.size()), it.value());
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        seen_.insert(it.key(), it.value());
    // The cloud id is known now; if this was the last unnamed order, a waiting
    // handleIncomingNotification stops polling.
    unnamed_.remove(localId);
    // An arrival is kept under its new-order key alone: looked up, not
    // searched for among the day's.
    const QString word = QStringLiteral("new_order");
    if (const auto it = arrivals_.constFind(from + word); it != arrivals_.constEnd()) {
        // Copied before the insert, which may move the entry. The notice id stays the first one's,
        // so a cloud notice with its own id counts as told.
        const Arrival arrival = *it;
        arrivals_.insert(to + word, arrival);
        arrivalsByAge_.emplace(arrival.at, to + word);
    }
}

common::Timer *NotificationService::scheduleDelayedSimulation(NotificationPayload payload,
                                                              std::function<void()> shown) {
    auto timer = deps_.clock.createTimer();
    common::Timer *raw = timer.get();
    QPointer<NotificationService> self(this);
    raw->onTimeout([self, payload, shown]() {
        if (!self) return;
        common::spawn(
            [self, payload, shown]() -> QCoro::Task<void> {
                if (!self) co_return;
                co_await self->showCustomRemoteViewsNotification(payload, true);
                if (shown) shown();
            },
            QStringLiteral("notification simulation"));
    });
    raw->start(kSimulationDelay, true);
    // simulations_ owns the timer until dispose, so the caller must not delete the returned
    // pointer or use it after that.
    simulations_.push_back(std::move(timer));
    return raw;
}

bool NotificationService::registerDeviceTokenWithBackend(const std::optional<QString> &branchId) {
    tokenBranchId_ = branchId;
    // Without a push token nothing is sent, and the desktop never has one.
    return false;
}

void NotificationService::initializeTokenSync(const std::optional<QString> &branchId) {
    // The signal goes out before the attempt, and the attempt's result is not passed on.
    emit tokenSyncStarted(branchId);
    registerDeviceTokenWithBackend(branchId);
}

} // namespace qiro::app
