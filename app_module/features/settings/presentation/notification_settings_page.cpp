/*
 * Builds the notification settings screen from the shared preference state and writes the user's
 * choices straight back to it. There is no form and no save step: a switch or mute choice calls a
 * setter on the notifier, its change signal reaches the page, and the whole body is rebuilt from
 * the new value. The static tables at the top describe the switch rows and the mute choices, so
 * the building code loops over them and holds no wording for single rows. The mute sheet works on
 * the notifier alone, without the page object, and the page learns of the result through the same
 * signal. User input is reported to the interaction tracker as a click before the state changes
 * and as an action after it.
 */
#include "features/settings/presentation/notification_settings_page.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/notifications/notification_preferences.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/feature_kit/app_services.h"
#include "features/settings/presentation/settings_widgets.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>

namespace qiro::app::settings {

namespace {

using Setter = bool (NotificationPreferencesNotifier::*)(bool);

// One switch row as plain data. The two member pointers must name the same preference: field is
// what the switch shows after a rebuild, setter is what a flip calls, and a mismatched pair would
// make the switch jump back while another preference changed.
struct NotificationSwitchRow {
    const char *title;
    const char *subtitle;
    bool NotificationPreferences::*field;
    Setter setter;
    // Serves twice, as the switch's object name and as the id sent to the tracker, so renaming it
    // touches both.
    const char *trackingId;
};

// The length of this table and of the two below is passed by hand where rebuild() calls
// switchRows, so a row added here appears once that number is raised too.
const NotificationSwitchRow kSoundRows[] = {
    {"پخش صدای زنگ سفارشات", "پخش صدای زنگ اختصاصی سفارش هنگام ثبت سفارش جدید", &NotificationPreferences::soundEnabled,
     &NotificationPreferencesNotifier::setSoundEnabled, "toggle_sound"},
    {"لرزش دستگاه (ویبره)", "ایجاد لرزش هنگام دریافت اعلان‌های مهم",
     &NotificationPreferences::vibrationEnabled, &NotificationPreferencesNotifier::setVibrationEnabled,
     "toggle_vibration"},
};
const NotificationSwitchRow kDisplayRows[] = {
    {"نوتیفیکیشن سیستمی و صفحه قفل", "نمایش اعلان در نوار اعلان گوشی (Status Bar) و صفحه قفل",
     &NotificationPreferences::systemNotificationEnabled,
     &NotificationPreferencesNotifier::setSystemNotificationEnabled, "toggle_system_notification"},
};
const NotificationSwitchRow kEventRows[] = {
    {"سفارش‌های جدید",
     "اطلاع‌رسانی فوری برای ثبت سفارشات سالن، بیرون‌بر و حضوری",
     &NotificationPreferences::notifyNewOrders, &NotificationPreferencesNotifier::setNotifyNewOrders,
     "toggle_notify_new_orders"},
    {"تغییر وضعیت و لغو سفارش",
     "اطلاع‌رسانی درخواست‌های لغو یا تغییر وضعیت توسط مشتری و کارکنان",
     &NotificationPreferences::notifyOrderStatusChanged, &NotificationPreferencesNotifier::setNotifyOrderStatusChanged,
     "toggle_notify_order_status_changed"},
    {"فراخوانی گارسون و میز",
     "هشدار درخواست‌های فراخوانی گارسون یا درخواست صورتحساب میز",
     &NotificationPreferences::notifyWaiterCalls, &NotificationPreferencesNotifier::setNotifyWaiterCalls,
     "toggle_notify_waiter_calls"},
    {"اطلاعیه‌ها و نکات سیستم",
     "اخبار قابلیت‌های جدید، بروزرسانی‌ها و راهنمایی‌های قیرو",
     &NotificationPreferences::notifySystemAnnouncements,
     &NotificationPreferencesNotifier::setNotifySystemAnnouncements, "toggle_notify_system_announcements"},
};

// One line of the mute sheet. Its seconds value decides how the tap is carried out: a number is a
// plain length of time, an empty one sends the tap handler to clickId for the rule.
struct MuteOption {
    const char *label;
    const char *description;
    AppIcon icon;
    std::optional<int> seconds; // none: a rule of its own (tomorrow, forever)
    // More than a tracking id: it is also the row's object name, and the tap handler compares it
    // with "mute_tomorrow" to tell the two choices without a length apart.
    const char *clickId;
    const char *duration;
    bool destructive = false;
};

// The sheet lists these in table order. Lengths are in seconds, so 30 minutes is 30 * 60 = 1800
// and 8 hours is 8 * 3600 = 28800. A new entry without seconds would mute forever unless the tap
// handler learns its clickId.
const MuteOption kMuteOptions[] = {
    {"۳۰ دقیقه", "بی‌صدا تا ۳۰ دقیقه آینده", AppIcon::timer, 1800, "mute_30m", "30m"},
    {"۱ ساعت", "بی‌صدا تا یک ساعت آینده", AppIcon::timer, 3600, "mute_1h", "1h"},
    {"۲ ساعت", "بی‌صدا تا ۲ ساعت آینده", AppIcon::timer, 7200, "mute_2h", "2h"},
    {"۴ ساعت", "بی‌صدا تا ۴ ساعت آینده", AppIcon::clock, 14400, "mute_4h", "4h"},
    {"۸ ساعت (شیفت کاری)", "بی‌صدا تا پایان شیفت کاری جاری", AppIcon::clock, 28800, "mute_8h",
     "8h"},
    {"تا فردا ساعت ۰۹:۰۰ صبح", "بی‌صدا در طول شب تا آغاز ساعت کاری فردا",
     AppIcon::lightMode, std::nullopt, "mute_tomorrow", "until_tomorrow_09am"},
    {"برای همیشه (تا زمان فعال‌سازی دستی)",
     "توقف دائم دریافت تمام اعلان‌ها و زنگ‌ها", AppIcon::minusCircle, std::nullopt,
     "mute_forever", "forever", true},
};

// The row texts are Persian and need decoding as UTF-8; the ids in the same tables are plain
// ASCII, which is why they go through fromLatin1 instead.
QString u8(const char *text) { return QString::fromUtf8(text); }

// Puts a heading above a card and moves rowsBody into that card. Callers can therefore build the
// rows without a parent first; from here on the card's widget tree owns them.
QWidget *notificationSection(const QString &title, QWidget *rowsBody, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::s);
    auto *heading = settingsLabel(title, 14, 700, roles::onSurfaceVariant, box);
    heading->setContentsMargins(AppSpacing::insets(AppSpacing::sm, 0));
    v->addWidget(heading);
    auto *card = new AppCard(box);
    rowsBody->setParent(card);
    card->setChild(rowsBody);
    v->addWidget(card);
    return box;
}

// The 1-pixel line between two rows of a card or of the mute sheet's panel.
class NotificationDivider : public QWidget {
public:
    explicit NotificationDivider(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("settingsDivider"));
        setFixedHeight(1);
    }

protected:
    // Looks the colour up at paint time, so a repaint under another theme draws the line in that
    // theme's colour.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).colors.outlineVariant);
    }
};

} // namespace

// Both references are kept, not copied, so the services and the notifier must outlive the page.
// content_ has to be set before the first rebuild(), which creates the body inside it.
NotificationSettingsPage::NotificationSettingsPage(AppServices &app, NotificationPreferencesNotifier &prefs,
                                                   const AppPageHeaderServices *header, QWidget *parent)
    : QWidget(parent), app_(app), prefs_(prefs) {
    setObjectName(QStringLiteral("notificationSettingsPage"));
    setLayoutDirection(Qt::RightToLeft);
    content_ = buildSettingsPageFrame(this, QStringLiteral("اعلان‌ها"), header).content;
    // This is the one route by which a change reaches the widgets, whether it came from a switch
    // here, from the mute sheet or from elsewhere in the program. Having the page as context
    // object ends the connection with the page.
    connect(&prefs_, &StateBase::changed, this, [this] { rebuild(); });
    rebuild();
}

NotificationSettingsPage::~NotificationSettingsPage() { *alive_ = false; }

// A page can be shown many times, for example after its window was hidden; viewed_ limits the
// report to one view for each page object.
void NotificationSettingsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (viewed_) return;
    viewed_ = true;
    app_.interactionTracker().trackView(QStringLiteral("notification_settings_page"), QStringLiteral("settings"));
}

// Turns the mute into one of three texts: forever, until a time today, or until a time tomorrow.
// Disabled notifications, an indefinite mute and a missing end time share the first text, and that
// early return is also what makes reading mutedUntil below valid.
QString NotificationSettingsPage::formatMuteRemaining(const NotificationPreferences &prefs, const QDateTime &now) {
    if (!prefs.enabled || prefs.isMutedIndefinitely(now) || !prefs.mutedUntil)
        return QStringLiteral("بی‌صدا برای همیشه (تا فعال‌سازی مجدد)");
    // Both times are made local before their dates are compared, since the day boundary must be
    // the user's. With local time three hours ahead of UTC, a mute from 20:00 to 22:00 UTC runs
    // from 23:00 to 01:00 and must read as tomorrow, though the UTC date is the same.
    const QDateTime end = prefs.mutedUntil->toLocalTime();
    const QDateTime here = now.toLocalTime();
    // The end clock is written in Western digits (09:05), unlike the rest of the page.
    const QString clock = end.toString(QStringLiteral("HH:mm"));
    // Only the date decides here. At 14:00 a four-hour mute ends at 18:00 the same day and reads
    // as today; at 22:00 it ends at 02:00 and reads as tomorrow.
    if (end.date() == here.date())
        return QStringLiteral("بی‌صدا تا ساعت ") + clock + QStringLiteral(" امروز");
    return QStringLiteral("بی‌صدا تا فردا ساعت ") + clock;
}

// Replaces the whole body with one drawn from the current preferences. Nothing kept in the old
// widgets survives, so whatever must last belongs in the notifier or in a member of the page.
void NotificationSettingsPage::rebuild() {
    if (body_) {
        // Deletion is put off because this can run while a handler of a switch or button inside
        // the old body is still on the stack. Until the event loop deletes it, hiding keeps the
        // old body from showing beside the new one.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(content_);
    body_->setMaximumWidth(800);
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::lg);
    const NotificationPreferences &p = prefs_.value();
    // The time is read once, so the banner, its remaining text and the mute row below all judge
    // the mute at the same moment.
    const QDateTime now = app_.clock().now();
    const bool muted = p.isMuted(now);
    InteractionTracker *tracker = &app_.interactionTracker();
    const auto alive = alive_;

    // The banner exists only while a mute is in force; ending the mute takes it away through the
    // rebuild rather than by hiding it.
    if (muted) {
        auto *banner = new AppCard(body_, QMargins(16, 14, 16, 14));
        banner->setObjectName(QStringLiteral("notificationMuteBanner"));
        // An amber card: the mute is a state the user should not miss.
        followThemeOf(banner, [banner](const ThemeData &t) {
            banner->setBackgroundColor(withOpacity(settingsMuted(t), 0.12));
            banner->setBorderColor(withOpacity(settingsMuted(t), 0.4));
        });
        auto *inner = new QWidget(banner);
        auto *h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(AppSpacing::md);
        auto *dnd = new AppIconView(AppIcon::minusCircle, 28, settingsMuted, inner);
        dnd->setObjectName(QStringLiteral("notificationMuteBannerIcon"));
        h->addWidget(dnd, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->addWidget(settingsLabel(QStringLiteral("حالت بی‌صدا (عدم مزاحمت) فعال است"),
                                       14, 700, settingsMuted, inner));
        auto *remaining = settingsLabel(formatMuteRemaining(p, now), 12, 400, roles::onSurfaceVariant, inner);
        remaining->setObjectName(QStringLiteral("notificationMuteRemaining"));
        texts->addWidget(remaining);
        h->addLayout(texts, 1);
        auto *unmute =
            new AppButton(QStringLiteral("لغو بی‌صدا"), AppButtonType::primary, AppIcon::none, inner);
        unmute->setObjectName(QStringLiteral("notificationUnmuteButton"));
        unmute->setFillOverride(settingsMuted);
        // The handler goes on to use its captured tracker after unmute(), which may already have
        // caused a rebuild. That works because the old body, and this button with it, is deleted
        // later and not on the spot.
        connect(unmute, &QAbstractButton::clicked, this, [this, tracker] {
            tracker->trackClick(QStringLiteral("unmute_button"), QStringLiteral("notification_settings"));
            prefs_.unmute();
            tracker->trackAction(QStringLiteral("unmute_notifications"), QStringLiteral("notification_settings"),
                                 QStringLiteral("settings"));
        });
        h->addWidget(unmute);
        banner->setChild(inner);
        v->addWidget(banner);
    }

    // Created without a parent, since the card that will hold it does not exist until
    // notificationSection() is called below.
    auto *master = new QWidget;
    auto *mv = new QVBoxLayout(master);
    mv->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    mv->setSpacing(0);
    auto *masterSwitch = new AppSwitch(p.enabled, master);
    masterSwitch->setObjectName(QStringLiteral("notificationMasterSwitch"));
    // The handler captures the page and the tracker but nothing local to rebuild(), because it
    // runs long after this call has returned.
    masterSwitch->setOnChanged([this, tracker](bool on) {
        tracker->trackClick(QStringLiteral("toggle_master_notifications"), QStringLiteral("notification_settings"));
        prefs_.toggleMaster(on);
        tracker->trackAction(QStringLiteral("toggle_master_notifications"), QStringLiteral("notification_settings"),
                             QStringLiteral("settings"), common::json::Json{{"enabled", on}});
    });
    // A tap anywhere on the row works the switch itself instead of writing the preference, so the
    // row needs no second copy of the tracking and the write. Switch and tile sit in the same body
    // and go away together.
    mv->addWidget(new QiroSettingsTile(
        SettingsItem{
            .icon = AppIcon::infoOutline,
            .title = QStringLiteral("فعال‌سازی کلی اعلان‌ها"),
            .subtitle = p.enabled
                            ? QStringLiteral(
                                  "دریافت اعلان‌های سفارشات و رویدادها فعال است")
                            : QStringLiteral("تمام اعلان‌های برنامه غیرفعال هستند"),
            .onTap = [masterSwitch] { masterSwitch->toggle(); },
            .trailing = masterSwitch,
            .objectName = QStringLiteral("notificationMasterRow")},
        master));
    mv->addWidget(new NotificationDivider(master));
    // While muted, the subtitle gives the same text as the banner; tapping the row still opens the
    // sheet, so a running mute can be replaced by another without ending it first.
    mv->addWidget(new QiroSettingsTile(
        SettingsItem{
            .icon = AppIcon::timer,
            .title = QStringLiteral("بی‌صدا کردن موقت (Do Not Disturb)"),
            .subtitle = muted
                            ? formatMuteRemaining(p, now)
                            : QStringLiteral(
                                  "توقف موقت دریافت اعلان‌ها برای مدت زمان مشخص"),
            .onTap =
                [this, tracker] {
                    tracker->trackClick(QStringLiteral("open_mute_bottom_sheet"),
                                        QStringLiteral("notification_settings"));
                    // The sheet runs on as a task of its own and the click handler returns at
                    // once. Nothing needs doing when it finishes, as the chosen mute comes back
                    // through the change signal.
                    common::spawn(showMuteSheet(this, app_, prefs_), QStringLiteral("[Notifications] mute"));
                },
            .objectName = QStringLiteral("notificationMuteRow")},
        master));
    v->addWidget(notificationSection(QStringLiteral("کنترل اصلی و حالت عدم مزاحمت"), master, body_));

    // Builds the rows of one table into a parentless box for notificationSection(). It captures by
    // reference and so may be called only within this rebuild(); the handlers it creates capture
    // by value because they live on.
    auto switchRows = [&](const NotificationSwitchRow *rows, int count) {
        auto *box = new QWidget;
        auto *bv = new QVBoxLayout(box);
        bv->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
        bv->setSpacing(0);
        for (int i = 0; i < count; ++i) {
            // Lines go between rows and not around them: four rows get three dividers, a single
            // row gets none.
            if (i > 0) bv->addWidget(new NotificationDivider(box));
            // Copied so the handlers can hold the row by value. The copy is cheap, being pointers
            // into the static tables.
            const NotificationSwitchRow row = rows[i];
            // Reads the preference through the row's member pointer; for the first sound row this
            // is p.soundEnabled.
            auto *sw = new AppSwitch(p.*(row.field), box);
            sw->setObjectName(QString::fromLatin1(row.trackingId));
            // With the master switch off the row is locked but still displays its stored value, so
            // the user's detailed choices are seen again unchanged when the master comes back on.
            sw->setEnabled(p.enabled);
            // The member pointer call below writes the preference that this row's field reads, on
            // the notifier and not on the copy shown here.
            sw->setOnChanged([this, tracker, row](bool on) {
                const QString id = QString::fromLatin1(row.trackingId);
                tracker->trackClick(id, QStringLiteral("notification_settings"));
                (prefs_.*(row.setter))(on);
                tracker->trackAction(id, QStringLiteral("notification_settings"), QStringLiteral("settings"),
                                     common::json::Json{{"enabled", on}});
            });
            bv->addWidget(new QiroSettingsTile(SettingsItem{.icon = AppIcon::checkCircleOutline,
                                                            .title = u8(row.title),
                                                            .subtitle = u8(row.subtitle),
                                                            .onTap =
                                                                [sw] {
                                                                    // The tile can still be tapped while its switch is
                                                                    // disabled. Without this test a tap on the row would
                                                                    // flip a preference that the master switch has
                                                                    // locked.
                                                                    if (sw->isEnabled()) sw->toggle();
                                                                },
                                                            .trailing = sw},
                                               box));
        }
        return box;
    };
    // The numbers 2, 1 and 4 in these calls are the table lengths. A smaller one would drop rows,
    // a larger one would read past the end of the array.
    v->addWidget(notificationSection(QStringLiteral("صدا و بازخورد لمسی"), switchRows(kSoundRows, 2), body_));
    v->addWidget(notificationSection(QStringLiteral("روش‌های نمایش اعلان"),
                                     switchRows(kDisplayRows, 1), body_));
    v->addWidget(
        notificationSection(QStringLiteral("دسته‌بندی رویدادها"), switchRows(kEventRows, 4), body_));
    Q_UNUSED(alive);

    // Comes last, when the body already holds its banner and all its sections.
    placeSettingsBody(content_, body_);
}

// Static, so it needs just a context widget and the shared state, not a page object. The caller's
// task resumes when the sheet is gone; the mute itself was set earlier, at the moment of the tap.
QCoro::Task<void> NotificationSettingsPage::showMuteSheet(QWidget *context, AppServices &app,
                                                          NotificationPreferencesNotifier &prefs) {
    InteractionTracker *tracker = &app.interactionTracker();
    NotificationPreferencesNotifier *notifier = &prefs;
    // Captures plain pointers to the tracker and the notifier, so the row handlers built inside do
    // not refer back to the parameters or locals of this coroutine.
    const std::function<QWidget *()> builder = [tracker, notifier]() -> QWidget * {
        // Solves an order problem: the rows need the sheet in order to close it, but the sheet is
        // created from the finished rows. They share this holder, which is filled once the sheet
        // exists, and the QPointer inside turns null if the sheet is destroyed.
        auto holder = std::make_shared<QPointer<QiroBottomSheet>>();
        auto *card = new AppCard(nullptr);
        auto *panel = new QWidget(card);
        panel->setObjectName(QStringLiteral("notificationMuteOptions"));
        auto *v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        int index = 0;
        for (const MuteOption &option : kMuteOptions) {
            const MuteOption o = option;
            SettingsItem item{
                .icon = o.icon,
                .title = u8(o.label),
                .subtitle = u8(o.description),
                .onTap =
                    [tracker, notifier, o, holder] {
                        tracker->trackClick(QString::fromLatin1(o.clickId), QStringLiteral("notification_mute"));
                        // Picks one of three rules. The two-hour row has 7200 and calls muteFor
                        // with 7200 seconds; the tomorrow row has no seconds and is recognised by
                        // its clickId; what is left is the permanent mute.
                        if (o.seconds)
                            notifier->muteFor(std::chrono::seconds(*o.seconds));
                        else if (QLatin1String(o.clickId) == QLatin1String("mute_tomorrow"))
                            notifier->muteUntilTomorrowMorning();
                        else
                            notifier->muteForever();
                        // The mute is set by now whatever happens to the sheet. If the sheet no
                        // longer exists, the action report and the closing are skipped.
                        QiroBottomSheet *sheet = holder->data();
                        if (!sheet) return;
                        tracker->trackAction(QStringLiteral("mute_notifications"),
                                             QStringLiteral("notification_settings"), QStringLiteral("settings"),
                                             common::json::Json{{"duration", o.duration}});
                        sheet->closeWith(QVariant(true));
                    },
                .objectName = QString::fromLatin1(o.clickId)};
            // Sets the permanent mute apart in the danger colour, as it is the one choice in the
            // table that does not end by itself.
            if (o.destructive) item.tone = [](const ThemeData &t) { return t.status.danger; };
            if (index++ > 0) v->addWidget(new NotificationDivider(panel));
            v->addWidget(new QiroSettingsTile(item, panel));
        }
        card->setChild(panel);
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("بی‌صدا کردن اعلان‌ها (عدم مزاحمت)");
        params.subtitle = QStringLiteral(
            "مدت زمان مورد نظر برای توقف اعلان‌ها و صدای زنگ را انتخاب کنید");
        // No footer is needed, because tapping a row both chooses and closes.
        params.showFooter = false;
        auto *dnd = new AppIconView(AppIcon::minusCircle, 28, settingsMuted);
        dnd->setObjectName(QStringLiteral("notificationMuteSheetIcon"));
        params.leading = dnd;
        params.body = card;
        auto *sheet = new QiroBottomSheet(params);
        sheet->setObjectName(QStringLiteral("notificationMuteSheet"));
        *holder = sheet;
        return sheet;
    };
    // The builder is a named local, so it stays in the coroutine frame for as long as this wait
    // lasts.
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    Q_UNUSED(result);
}

} // namespace qiro::app::settings
