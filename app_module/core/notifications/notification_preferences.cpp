/*
 * Converts the user's notification choices to and from JSON, decides whether a notification may be
 * told at a given moment, and holds the current choices for the app. A setter of the notifier
 * builds a new value from value_ through copyWith or a mute method; persist swaps it in, emits
 * changed and then writes the JSON to storage. An open-ended mute is enabled being false, a timed
 * one is mutedUntil. The value struct reads no clock, so the notifier passes in clock_.now().
 */
#include "core/notifications/notification_preferences.h"

#include "common/json/lenient.h"

#include "common/async/clock.h"
#include "core/storage/preferences_storage.h"

#include <QTime>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using common::json::Json;

namespace {

// Handed to flagOr as its callback in fromMap. It leaves by throwing, and the message names the
// key while the second argument is ignored.
[[noreturn]] void notABoolean(std::string_view key, std::string_view) {
    throw common::json::JsonError("not a boolean: " + std::string(key));
}

// fromMap picks these by index, so a name inserted in the middle shifts the later flags to wrong
// fields. toMap spells the names out itself, so a rename concerns both.
constexpr const char *kBoolKeys[] = {"enabled",
                                     "soundEnabled",
                                     "vibrationEnabled",
                                     "inAppBannerEnabled",
                                     "systemNotificationEnabled",
                                     "notifyNewOrders",
                                     "notifyOrderStatusChanged",
                                     "notifyWaiterCalls",
                                     "notifySystemAnnouncements"};

// Local time with milliseconds and no offset, which Qt's ISO parsing in fromMap reads back as
// local time; a UTC value is converted first.
QString localIso(const QDateTime &t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")); }

} // namespace

Json NotificationPreferences::toMap() const {
    Json m = Json::object();
    m["enabled"] = enabled;
    m["mutedUntil"] = mutedUntil ? Json(localIso(*mutedUntil).toStdString()) : Json(nullptr);
    m["soundEnabled"] = soundEnabled;
    m["vibrationEnabled"] = vibrationEnabled;
    m["inAppBannerEnabled"] = inAppBannerEnabled;
    m["systemNotificationEnabled"] = systemNotificationEnabled;
    m["notifyNewOrders"] = notifyNewOrders;
    m["notifyOrderStatusChanged"] = notifyOrderStatusChanged;
    m["notifyWaiterCalls"] = notifyWaiterCalls;
    m["notifySystemAnnouncements"] = notifySystemAnnouncements;
    return m;
}

QString NotificationPreferences::toJson() const { return QString::fromStdString(toMap().dump()); }

NotificationPreferences NotificationPreferences::fromMap(const Json &map) {
    if (!map.is_object()) throw common::json::JsonError("not an object");
    NotificationPreferences p;
    p.enabled = lenient::flagOr(map, kBoolKeys[0], true, notABoolean);
    p.soundEnabled = lenient::flagOr(map, kBoolKeys[1], true, notABoolean);
    p.vibrationEnabled = lenient::flagOr(map, kBoolKeys[2], true, notABoolean);
    p.inAppBannerEnabled = lenient::flagOr(map, kBoolKeys[3], true, notABoolean);
    p.systemNotificationEnabled = lenient::flagOr(map, kBoolKeys[4], true, notABoolean);
    p.notifyNewOrders = lenient::flagOr(map, kBoolKeys[5], true, notABoolean);
    p.notifyOrderStatusChanged = lenient::flagOr(map, kBoolKeys[6], true, notABoolean);
    p.notifyWaiterCalls = lenient::flagOr(map, kBoolKeys[7], true, notABoolean);
    p.notifySystemAnnouncements = lenient::flagOr(map, kBoolKeys[8], true, notABoolean);
    const auto it = map.find("mutedUntil");
    if (it != map.end() && !it->is_null()) {
        if (!it->is_string()) throw common::json::JsonError("mutedUntil is not a text");
        const QString text = QString::fromStdString(it->get<std::string>());
        // The form with milliseconds, which toMap writes, is tried before the plain ISO form. Text
        // that fits neither leaves mutedUntil empty, whereas a value of another JSON type throws
        // above.
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
        if (t.isValid()) p.mutedUntil = t;
    }
    return p;
}

NotificationPreferences NotificationPreferences::fromJson(const QString &text) {
    try {
        return fromMap(common::json::parseStrict(text.toUtf8()));
    } catch (const std::exception &) {
        // No half-read value comes out: fields read before the exception are lost with it, and the
        // caller gets the defaults, enabled and without a mute.
        return {};
    }
}

NotificationPreferences NotificationPreferences::copyWith(const Changes &c) const {
    NotificationPreferences p = *this;
    p.enabled = c.enabled.value_or(enabled);
    // The one field of Changes taken without value_or: leaving it out clears the mute, so a caller
    // that wants a timed mute must pass its end along.
    p.mutedUntil = c.mutedUntil;
    p.notifyNewOrders = c.notifyNewOrders.value_or(notifyNewOrders);
    p.notifyOrderStatusChanged = c.notifyOrderStatusChanged.value_or(notifyOrderStatusChanged);
    p.notifySystemAnnouncements = c.notifySystemAnnouncements.value_or(notifySystemAnnouncements);
    p.notifyWaiterCalls = c.notifyWaiterCalls.value_or(notifyWaiterCalls);
    p.soundEnabled = c.soundEnabled.value_or(soundEnabled);
    p.systemNotificationEnabled = c.systemNotificationEnabled.value_or(systemNotificationEnabled);
    p.vibrationEnabled = c.vibrationEnabled.value_or(vibrationEnabled);
    return p;
}

bool NotificationPreferences::isMuted(const QDateTime &now) const {
    // The end is exclusive: with mutedUntil at 09:00:00.000, a call at that very instant is no
    // longer muted. An expired end needs no clean-up.
    return !enabled || (mutedUntil && *mutedUntil > now);
}

bool NotificationPreferences::isMutedIndefinitely(const QDateTime &now) const {
    if (!enabled) return true;
    if (!mutedUntil) return false;
    // Integer division drops the part day: an end 30 days and 23 hours away counts as 30 and is
    // not indefinite, 31 full days are. A past end gives false.
    const qint64 wholeDays = now.secsTo(*mutedUntil) / 86400;
    return wholeDays > 30;
}

bool NotificationPreferences::isNotificationAllowed(NotificationType type, const QDateTime &now) const {
    if (isMuted(now)) return false;
    switch (type) {
    case NotificationType::newOrder: return notifyNewOrders;
    case NotificationType::orderCancelled:
    case NotificationType::orderStatusChanged:
    case NotificationType::orderPaymentRecorded:
    case NotificationType::tableSessionUpdated: return notifyOrderStatusChanged;
    case NotificationType::catalogImportCompleted:
    case NotificationType::catalogImportFailed:
    case NotificationType::employeePermissionsUpdated:
    case NotificationType::general: return notifySystemAnnouncements;
    // These two are refused whatever the preferences say.
    case NotificationType::printRulesUpdated:
    case NotificationType::printAgentUpdated: return false;
    }
    return false;
}

NotificationPreferences NotificationPreferences::muteForever() const {
    return copyWith({.enabled = false, .mutedUntil = std::nullopt});
}

NotificationPreferences NotificationPreferences::unmute() const {
    return copyWith({.enabled = true, .mutedUntil = std::nullopt});
}

NotificationPreferences NotificationPreferences::muteFor(std::chrono::milliseconds duration,
                                                         const QDateTime &now) const {
    // enabled goes back to true because isMuted looks at it first; left false, the mute would
    // outlast its end. With a duration of zero nothing is muted.
    return copyWith({.enabled = true, .mutedUntil = now.addMSecs(duration.count())});
}

NotificationPreferences NotificationPreferences::muteUntilTomorrowMorning(const QDateTime &now) const {
    const QDateTime local = now.toLocalTime();
    QDateTime nine(local.date(), QTime(9, 0), Qt::LocalTime);
    // At 08:00 the mute ends at 09:00 the same day; at 09:00 sharp or at 22:30 it moves on by 24
    // hours. With < instead, a call at 09:00 would give a mute already over.
    if (nine <= local) nine = nine.addSecs(24 * 3600);
    return copyWith({.enabled = true, .mutedUntil = nine});
}

bool operator==(const NotificationPreferences &a, const NotificationPreferences &b) {
    // Mutes are compared as instants in milliseconds, so the same moment held in UTC and in local
    // time is equal.
    const bool sameMute =
        (!a.mutedUntil && !b.mutedUntil) ||
        (a.mutedUntil && b.mutedUntil && a.mutedUntil->toMSecsSinceEpoch() == b.mutedUntil->toMSecsSinceEpoch());
    return sameMute && a.enabled == b.enabled && a.soundEnabled == b.soundEnabled &&
           a.vibrationEnabled == b.vibrationEnabled && a.inAppBannerEnabled == b.inAppBannerEnabled &&
           a.systemNotificationEnabled == b.systemNotificationEnabled && a.notifyNewOrders == b.notifyNewOrders &&
           a.notifyOrderStatusChanged == b.notifyOrderStatusChanged && a.notifyWaiterCalls == b.notifyWaiterCalls &&
           a.notifySystemAnnouncements == b.notifySystemAnnouncements;
}

NotificationPreferencesNotifier::NotificationPreferencesNotifier(PreferencesStorage &storage, common::Clock &clock,
                                                                 QObject *parent)
    : StateBase(parent), storage_(storage), clock_(clock) {
    // Absent or empty stored text leaves value_ at its defaults. Loading neither emits changed nor
    // writes back.
    const auto stored = storage_.notificationPreferences();
    if (stored && !stored->isEmpty()) value_ = NotificationPreferences::fromJson(*stored);
}

// changed goes out before the store is tried, so listeners read the new value in any case and a
// failed write shows in the return value alone.
bool NotificationPreferencesNotifier::persist(NotificationPreferences next) {
    value_ = std::move(next);
    emit changed();
    return storage_.setNotificationPreferences(value_.toJson());
}

bool NotificationPreferencesNotifier::setSoundEnabled(bool on) {
    return persist(value_.copyWith({.soundEnabled = on}));
}
bool NotificationPreferencesNotifier::setVibrationEnabled(bool on) {
    return persist(value_.copyWith({.vibrationEnabled = on}));
}
bool NotificationPreferencesNotifier::setSystemNotificationEnabled(bool on) {
    return persist(value_.copyWith({.systemNotificationEnabled = on}));
}
bool NotificationPreferencesNotifier::setNotifyNewOrders(bool on) {
    return persist(value_.copyWith({.notifyNewOrders = on}));
}
bool NotificationPreferencesNotifier::setNotifyOrderStatusChanged(bool on) {
    return persist(value_.copyWith({.notifyOrderStatusChanged = on}));
}
bool NotificationPreferencesNotifier::setNotifyWaiterCalls(bool on) {
    return persist(value_.copyWith({.notifyWaiterCalls = on}));
}
bool NotificationPreferencesNotifier::setNotifySystemAnnouncements(bool on) {
    return persist(value_.copyWith({.notifySystemAnnouncements = on}));
}
// Both directions drop a timed mute, since neither unmute nor muteForever passes an end time on.
bool NotificationPreferencesNotifier::toggleMaster(bool on) { return on ? unmute() : muteForever(); }
bool NotificationPreferencesNotifier::muteForever() { return persist(value_.muteForever()); }
bool NotificationPreferencesNotifier::unmute() { return persist(value_.unmute()); }
bool NotificationPreferencesNotifier::muteUntilTomorrowMorning() {
    return persist(value_.muteUntilTomorrowMorning(clock_.now()));
}
bool NotificationPreferencesNotifier::muteFor(std::chrono::milliseconds duration) {
    return persist(value_.muteFor(duration, clock_.now()));
}

} // namespace qiro::app
