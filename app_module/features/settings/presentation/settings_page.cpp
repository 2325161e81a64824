/*
 * Builds the settings page as a header over a body of cards: the account's hero card, grouped
 * rows, developer tools and the version. The body holds no state of its own. When the session,
 * vendor context, notification preferences, desktop settings, support summary or update state
 * changes, the old body is dropped and rebuild() makes a new one from the current values. Row
 * callbacks either open a route or start a coroutine through common::spawn. Work that touches the
 * page after a wait first checks the shared alive_ flag, which the destructor clears. Permissions
 * and switch values are captured when a row is built, so they stay right only because a change
 * causes a rebuild.
 */
#include "features/settings/presentation/settings_page.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/device/package_info.h"
#include "core/errors/network_exception_mapper.h"
#include "core/notifications/notification_preferences.h"
#include "core/sync/sync_status_indicator.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/update/app_update_notifier.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/settings/dev_tools/developer_tool_cards.h"
#include "features/settings/presentation/settings_widgets.h"
#include "features/settings/state/desktop_settings.h"
#include "features/support/state/support_state.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_switch.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qiro::app::settings {

namespace {

// The whole card opens the profile.
class SettingsHeroButton : public QAbstractButton {
public:
    // A plain button around a card laid out inside it. It has no text or icon, and its clicked
    // signal is what buildHeroCard() connects to the profile route.
    explicit SettingsHeroButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("settingsProfileHeroCard"));
        setCursor(Qt::PointingHandCursor);
    }
    // The size follows the card through the layout. The 300 by 96 fallback counts only before a
    // layout is set.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(300, 96); }

protected:
    // Empty because the card inside does the drawing. QAbstractButton leaves paintEvent pure
    // virtual, so the class could not be created without this override.
    void paintEvent(QPaintEvent *) override {}
};

// Reduces the context's loosely typed JSON roles to one code, looking at the first entry alone. A
// string is taken as it is, and an object gives the first of code, name and slug that holds a
// string: {"code": 7, "name": "cashier"} gives "cashier", because the number is passed over. Other
// non-null values, such as {"id": 3}, come back as their JSON text.
QString roleCodeOf(const VendorContextState &ctx) {
    if (ctx.roles.is_array() && !ctx.roles.empty()) {
        const auto &first = ctx.roles.front();
        if (first.is_string()) return QString::fromStdString(first.get<std::string>());
        if (first.is_object())
            for (const char *key : {"code", "name", "slug"})
                if (first.contains(key) && first[key].is_string())
                    return QString::fromStdString(first[key].get<std::string>());
        // The type check skips null, which would otherwise come back as the text "null". A null
        // first role ends in an empty code and does not reach the level test below, which is for
        // missing or empty role lists.
        if (!first.is_null()) return QString::fromStdString(first.dump());
        return {};
    }
    // With no roles listed, the level decides: 100 or more gives "owner", while 99 or an absent
    // level (counted as 0) gives an empty code.
    return ctx.highestRoleLevel.value_or(0) >= 100 ? QStringLiteral("owner") : QString();
}

// The launch-at-log-on row names the system the app runs on.
QString autostartSubtitle() {
#ifdef Q_OS_WIN
    // The preprocessor picks the text, so a binary carries one of the two and nothing is asked at
    // run time.
    return QStringLiteral(
        "اجرای خودکار برنامه قیرو در پس‌زمینه هنگام شروع به کار ویندوز");
#else
    return QStringLiteral(
        "اجرای خودکار برنامه قیرو در پس‌زمینه هنگام شروع به کار لینوکس");
#endif
}

// Makes the switch that sits at the end of a row. The start value goes in through the constructor,
// before the callback is set, so building a switch during a rebuild cannot fire the toggle it
// stands for.
QWidget *settingsSwitch(bool value, bool enabled, std::function<void(bool)> onChanged, const QString &name,
                        QWidget *parent) {
    auto *sw = new AppSwitch(value, parent);
    sw->setObjectName(name);
    sw->setEnabled(enabled);
    sw->setOnChanged(std::move(onChanged));
    return sw;
}

} // namespace

// Sets up the parts that outlive a rebuild: the content holder, the scaffold with its header, and
// the signal connections. rebuild() replaces only the body inside content_, so the header and the
// scaffold stay in place.
SettingsPage::SettingsPage(SettingsPageDeps deps, QWidget *parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("settingsPage"));
    setLayoutDirection(Qt::RightToLeft);
    content_ = new QWidget(this);
    auto *v = new QVBoxLayout(content_);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::sm, AppSpacing::lg, AppSpacing::xxl);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    AppScrollablePageScaffold::Params sp;
    const QString fallback = deps_.backFallback;
    sp.header = settingsPageHeader(QStringLiteral("تنظیمات"), deps_.header, fallback, false, this, true);
    sp.child = content_;
    sp.reserveBottomNavigation = true; // the page's end clears the narrow window's bottom bar
    outer->addWidget(new AppScrollablePageScaffold(std::move(sp), this));
    // Shared by the connections below. The built_ test drops signals that arrive while the
    // constructor is still at work, for instance from the two desktop calls further down; the
    // rebuild() at the end then shows whatever they changed.
    const auto redraw = [this] {
        if (built_) rebuild();
    };
    // Passing this as the context object makes Qt drop the connections when the page is destroyed,
    // which matters because the sources are not owned by the page and can outlive it.
    connect(&deps_.app.authController(), &StateBase::changed, this, redraw);
    connect(&deps_.app.vendorContext(), &StateBase::changed, this, redraw);
    connect(&deps_.notifications, &StateBase::changed, this, redraw);
    connect(&deps_.desktop, &StateBase::changed, this, redraw);
    // The support state and the update notifier are optional. Without them the page has no such
    // signal to follow, and buildSupportGroup() makes no unread pill when support is null.
    if (deps_.support) connect(deps_.support, &support::SupportState::summaryChanged, this, redraw);
    if (deps_.updates.notifier) connect(deps_.updates.notifier, &AppUpdateNotifier::stateChanged, this, redraw);
    deps_.desktop.ensureAutostartLoaded();
    // The check runs in the background, so the page is built without waiting for the answer. The
    // agent row shows its result once the desktop settings report a change and the body is
    // rebuilt.
    common::spawn(deps_.desktop.checkAgent(), QStringLiteral("[SettingsPage] agent liveness"));
    rebuild();
}

// Coroutines hold their own copy of the shared pointer, so the flag can still be read after the
// page is gone. Clearing it here tells them not to touch this.
SettingsPage::~SettingsPage() { *alive_ = false; }

// An empty optional means there is no label for the code, and the hero card then leaves the role
// chip out.
std::optional<QString> SettingsPage::resolveRoleLabel(const QString &code) {
    return AuthSession::persianRoleName(code);
}

// Runs on each show, with two different rhythms: the support summary is fetched again on each show
// made by the application, while the page view is tracked once in the life of the page object.
// Spontaneous events come from the window system, such as a restored window, and do not cause a
// fetch.
void SettingsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The unread badge is as fresh as the last visit.
    if (deps_.support && !event->spontaneous())
        common::spawn(deps_.support->refreshSummary(), QStringLiteral("[SettingsPage] support summary"));
    if (viewed_) return;
    viewed_ = true;
    deps_.app.interactionTracker().trackView(QStringLiteral("settings_page"), QStringLiteral("settings"));
}

// Chooses the layout from two widths. The page's own width less 32 decides between one and two
// columns, and the window's width decides whether the sync card is needed. With kWideFrom at 900,
// a page 931 wide leaves 899 and keeps one column, while 932 leaves 900 and gets two.
void SettingsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() - 32 >= kWideFrom;
    const bool narrowWindow = window()->width() < kWideFrom;
    // Rebuilding only when a threshold is crossed keeps a drag of the window edge from recreating
    // the whole body at every step; between thresholds the layouts stretch by themselves.
    if (wide != wide_ || narrowWindow != narrowWindow_) {
        wide_ = wide;
        narrowWindow_ = narrowWindow;
        rebuild();
    }
}

// Pushes a route without making the caller wait. With no router the tap does nothing.
void SettingsPage::open(const QString &path) {
    Router *router = deps_.app.router();
    if (!router) return;
    // The lambda captures the router and the path but not this, so the page may go away while the
    // pushed route is open. It is handed over uncalled because a coroutine lambda's captures live
    // in the closure, not in the coroutine frame: called in place, the temporary closure would die
    // at the end of the statement.
    common::spawn(
        [router, path]() -> QCoro::Task<void> {
            const QVariant result = co_await router->push(path);
            Q_UNUSED(result);
        },
        QStringLiteral("[SettingsPage] open"));
}

// Replaces the whole body with one made from the current state. Widgets from the previous body
// must not be kept across a call, so code elsewhere should reach them through state and not
// through stored pointers.
void SettingsPage::rebuild() {
    built_ = true;
    if (body_) {
        // Deletion is put off to the event loop because a rebuild can be set off by a widget in
        // this very body, such as a switch whose toggle changes the desktop settings. Deleting at
        // once would destroy that widget inside its own handler. Hiding it first keeps the old
        // body from showing next to the new one until then.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(content_);
    body_->setObjectName(QStringLiteral("settingsBody"));
    auto *hero = buildHeroCard(body_);
    auto *management = buildManagementGroup(body_);
    auto *appGroup = buildAppGroup(body_);
    auto *desktop = buildDesktopGroup(body_);
    auto *support = buildSupportGroup(body_);
    QWidget *developer = buildDeveloperToolCards(deps_.developerTools, body_);
    // Stays null when the package reports no version, and the layouts below skip null widgets. The
    // developer cards are tested for null in the same way.
    QWidget *footer = nullptr;
    const QString version = PackageInfo::current().version;
    if (!version.isEmpty()) {
        auto *label = settingsLabel(QStringLiteral("نسخه ") + common::toPersianDigits(version), 13, 400,
                                    roles::onSurfaceVariant, body_);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QStringLiteral("settingsVersionFooter"));
        footer = label;
    }
    // Two columns shared 5 to 7. The order differs from the narrow layout: account, desktop,
    // support and version go first, and management, application and developer tools go second. A
    // new group has to be added to both branches, or it stays a child of the body outside its
    // layout.
    if (wide_) {
        auto *row = new QHBoxLayout(body_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppSpacing::xxl);
        auto *first = new QVBoxLayout;
        first->setSpacing(AppSpacing::lg);
        for (QWidget *w : {hero, desktop, support, footer})
            if (w) first->addWidget(w);
        // The stretch takes up the spare height, so the shorter column keeps its cards at the top
        // instead of spreading them.
        first->addStretch(1);
        auto *second = new QVBoxLayout;
        second->setSpacing(AppSpacing::lg);
        second->addWidget(management);
        second->addWidget(appGroup);
        if (developer) second->addWidget(developer);
        second->addStretch(1);
        row->addLayout(first, 5);
        row->addLayout(second, 7);
    } else {
        auto *column = new QVBoxLayout(body_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(AppSpacing::lg);
        // Without the side bar (below 900) the sync's state is shown here.
        QWidget *sync = nullptr;
        if (narrowWindow_) {
            auto *card = new AppCard(body_, {12, 8, 12, 8});
            card->setObjectName(QStringLiteral("settingsSyncStatus"));
            card->contentLayout()->addWidget(new SyncStatusIndicator(deps_.app.syncService(), card));
            sync = card;
        }
        for (QWidget *w : {hero, sync, management, appGroup, desktop, developer, support, footer})
            if (w) column->addWidget(w);
    }
    // The limit follows the layout: up to 1408 for two columns and 640 for one, so a single column
    // does not stretch its rows across a broad page.
    body_->setMaximumWidth(wide_ ? 1408 : 640);
    placeSettingsBody(content_, body_);
}

// Makes the account card from the session and the vendor context. It copes with three levels of
// missing data: no session, a session whose user fields are absent, and blank names.
QWidget *SettingsPage::buildHeroCard(QWidget *parent) {
    auto *button = new SettingsHeroButton(parent);
    auto *h = new QHBoxLayout(button);
    h->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(button, QMargins(16, 16, 16, 16));
    // Mouse events pass through the card and its children to the button beneath, so a press on the
    // avatar or a label counts as a click on the whole card.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setForegroundRole(QPalette::WindowText); // the labels' own colours, not the button's text role
    auto *inner = new QWidget(card);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::ml);
    const auto &session = deps_.app.authController().session();
    const std::optional<AuthUser> user = session ? session->user : std::nullopt;
    // True when the first or last name has a character other than white space. With a first name
    // of two spaces and no last name it is false: the avatar gets an empty name and the person
    // icon, while the label below still shows userDisplayName().
    const bool hasName = user && (!user->firstName.value_or(QString()).trimmed().isEmpty() ||
                                  !user->lastName.value_or(QString()).trimmed().isEmpty());
    auto *avatar = new AppUserAvatar(user ? user->avatarUrl.value_or(QString()) : QString(),
                                     hasName ? session->userDisplayName() : QString(), 64, AvatarShape::circle,
                                     AppIcon::person, inner);
    avatar->setObjectName(QStringLiteral("settingsHeroAvatar"));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xs);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(AppSpacing::sm);
    auto *name = settingsLabel(session ? session->userDisplayName() : QStringLiteral("حساب کاربری"), 16, 700,
                               roles::onSurface, inner);
    name->setWordWrap(false);
    name->setElide(true);
    name->setObjectName(QStringLiteral("settingsHeroName"));
    // The stretch factor gives the name the room left by the role chip, which keeps its own width
    // at the end of the row.
    nameRow->addWidget(name, 1);
    if (const auto role = resolveRoleLabel(roleCodeOf(deps_.app.vendorContext().state()))) {
        auto *chip = settingsPill(*role, roles::primary, inner);
        chip->setObjectName(QStringLiteral("settingsHeroRoleChip"));
        nameRow->addWidget(chip);
    }
    texts->addLayout(nameRow);
    // A missing user, an absent number and an empty number all end as an empty string, which the
    // label replaces with the word for unknown.
    const QString phone = user ? user->phoneNumber.value_or(QString()) : QString();
    auto *phoneLabel = settingsLabel(phone.isEmpty() ? QStringLiteral("نامشخص") : common::toPersianDigits(phone), 13,
                                     400, roles::onSurfaceVariant, inner);
    phoneLabel->setObjectName(QStringLiteral("settingsHeroPhone"));
    texts->addWidget(phoneLabel);
    row->addLayout(texts, 1);
    card->setChild(inner);
    h->addWidget(card);
    connect(button, &QAbstractButton::clicked, this, [this] { open(QStringLiteral("/profile")); });
    return button;
}

// Lists the account and access rows. The first three open for everyone, while the business
// profile, the employees and the activity log depend on the vendor context's view permissions.
QWidget *SettingsPage::buildManagementGroup(QWidget *parent) {
    const VendorContextState &ctx = deps_.app.vendorContext().state();
    const bool business = ctx.canView(QStringLiteral("business_profile"));
    const bool employees = ctx.canView(QStringLiteral("employees"));
    // Builds the tap handler for a row that may be locked. A locked row stays visible and
    // tappable, but a tap shows a warning naming the section instead of opening the path. The
    // permission is copied in when the row is built; the vendor context's change signal rebuilds
    // the rows with the new value.
    auto lockedOr = [this](bool allowed, QString path, QString section) {
        return [this, allowed, path, section] {
            if (allowed) {
                open(path);
                return;
            }
            const QString message =
                QStringLiteral("شما دسترسی لازم برای مشاهده بخش «") + section +
                QStringLiteral(
                    "» را ندارید. برای فعال‌سازی دسترسی با مدیر مجموعه تماس بگیرید.");
            common::spawn(QiroWarningBottomSheet::show(this, message), QStringLiteral("[SettingsPage] no access"));
        };
    };
    QList<SettingsItem> items;
    items << SettingsItem{.icon = AppIcon::person,
                          .title = QStringLiteral("پروفایل من"),
                          .onTap = [this] { open(QStringLiteral("/profile")); },
                          .objectName = QStringLiteral("settingsProfileEntry")};
    items << SettingsItem{.icon = AppIcon::grid,
                          .title = QStringLiteral("دستگاه‌ها و نشست‌های فعال"),
                          .onTap = [this] { open(QStringLiteral("/settings/sessions")); },
                          .objectName = QStringLiteral("settingsSessionsEntry")};
    items << SettingsItem{.icon = AppIcon::router,
                          .title = QStringLiteral("شبکه محلی (LAN)"),
                          .onTap = [this] { open(QStringLiteral("/settings/lan-devices")); },
                          .objectName = QStringLiteral("settingsLanDevicesEntry")};
    items << SettingsItem{.icon = AppIcon::business,
                          .title = QStringLiteral("پروفایل کسب‌وکار"),
                          .onTap = lockedOr(business, QStringLiteral("/settings/business-profile"),
                                            QStringLiteral("پروفایل کسب‌وکار")),
                          .isLocked = !business,
                          .objectName = QStringLiteral("settingsBusinessProfileEntry")};
    items << SettingsItem{.icon = AppIcon::badge,
                          .title = QStringLiteral("کارمندان"),
                          .onTap = lockedOr(employees, QStringLiteral("/employees"), QStringLiteral("کارمندان")),
                          .isLocked = !employees,
                          .objectName = QStringLiteral("settingsEmployeesEntry")};
    // The activity log has no permission of its own here: it opens and locks with the employees
    // permission.
    items << SettingsItem{.icon = AppIcon::clock,
                          .title = QStringLiteral("تاریخچه فعالیت‌ها"),
                          .onTap = lockedOr(employees, QStringLiteral("/activity-logs"),
                                            QStringLiteral("تاریخچه فعالیت‌ها")),
                          .isLocked = !employees,
                          .objectName = QStringLiteral("settingsActivityEntry")};
    return buildSettingsGroup(AppIcon::lock, QStringLiteral("مدیریت و دسترسی‌ها"), items, parent);
}

// Shows the notification state as a chip, followed by the rows about updates. Muting is judged
// against the application's clock at the moment the group is built.
QWidget *SettingsPage::buildAppGroup(QWidget *parent) {
    const NotificationPreferences &prefs = deps_.notifications.value();
    const bool muted = prefs.isMuted(deps_.app.clock().now());
    QWidget *chip = nullptr;
    // Being switched off wins over being muted: preferences that are both off and muted get the
    // "off" chip, and the "on" chip needs neither to hold.
    if (!prefs.enabled)
        chip = settingsPill(QStringLiteral("غیرفعال"), settingsOff, parent);
    else if (muted)
        chip = settingsPill(QStringLiteral("بی‌صدا"), settingsMuted, parent);
    else
        chip = settingsPill(QStringLiteral("فعال"), settingsOn, parent);
    chip->setObjectName(QStringLiteral("settingsNotificationsChip"));
    // The state's chip, then the row's chevron.
    auto *notificationsTrailing = new QWidget(parent);
    auto *nt = new QHBoxLayout(notificationsTrailing);
    nt->setContentsMargins(0, 0, 0, 0);
    nt->setSpacing(AppSpacing::s);
    chip->setParent(notificationsTrailing);
    nt->addWidget(chip);
    // A custom trailing widget is used here, so the chevron is added by hand next to the chip. The
    // unread pill in buildSupportGroup() is put together in the same way.
    nt->addWidget(settingsChevron(notificationsTrailing));
    QList<SettingsItem> items;
    items << SettingsItem{.icon = muted ? AppIcon::minusCircle : AppIcon::infoOutline,
                          .title = QStringLiteral("اعلان‌ها"),
                          .onTap = [this] { open(QStringLiteral("/settings/notifications")); },
                          .trailing = notificationsTrailing,
                          .objectName = QStringLiteral("settingsNotificationsEntry")};
    // The update rows are built elsewhere and receive alive_ along with the page, so work they
    // start can find out whether the page still exists.
    items << buildSettingsUpdateRows(deps_.updates, this, alive_, parent);
    return buildSettingsGroup(AppIcon::infoOutline, QStringLiteral("برنامه و اعلان‌ها"), items, parent);
}

// Rows for launch at log-on, the print agent's automatic start and the agent's present state. The
// handlers use values read here, and a change in the desktop settings rebuilds the group with
// fresh ones.
QWidget *SettingsPage::buildDesktopGroup(QWidget *parent) {
    DesktopSettings &d = deps_.desktop;
    const auto alive = alive_;
    QList<SettingsItem> items;
    const bool autoLoading = d.isAutostartLoading();
    const bool autoOn = d.autostartEnabled();
    // Two ways lead to the same setting: a tap on the row asks for the opposite of the value
    // shown, and the switch passes on its own new value. While the setting is loading both are
    // blocked, the row by the early return and the switch by being disabled, so no toggle starts
    // from a value not yet known.
    items << SettingsItem{
        .icon = AppIcon::refresh,
        .title = QStringLiteral("اجرای خودکار با روشن شدن سیستم"),
        .subtitle = autostartSubtitle(),
        .onTap =
            [this, autoLoading, autoOn] {
                if (autoLoading) return;
                common::spawn(deps_.desktop.toggleAutostart(!autoOn), QStringLiteral("[SettingsPage] autostart"));
            },
        .trailing = settingsSwitch(
            autoOn, !autoLoading,
            [this](bool on) {
                common::spawn(deps_.desktop.toggleAutostart(on), QStringLiteral("[SettingsPage] autostart"));
            },
            QStringLiteral("settingsAutostartSwitch"), parent),
        .objectName = QStringLiteral("settingsAutostartEntry")};
    const bool agentAuto = d.printAgentAutoStart();
    // Works like the row above but without a loading state, so the switch is always enabled and
    // the row tap has no guard.
    items << SettingsItem{
        .icon = AppIcon::settingsTune,
        .title = QStringLiteral("اجرای خودکار سرویس چاپگر"),
        .subtitle = QStringLiteral(
            "بررسی و اجرای خودکار رابط چاپگر در پس‌زمینه هنگام شروع به کار برنامه"),
        .onTap =
            [this, agentAuto] {
                common::spawn(deps_.desktop.togglePrintAgentAutoStart(!agentAuto),
                              QStringLiteral("[SettingsPage] agent auto start"));
            },
        .trailing = settingsSwitch(
            agentAuto, true,
            [this](bool on) {
                common::spawn(deps_.desktop.togglePrintAgentAutoStart(on),
                              QStringLiteral("[SettingsPage] agent auto start"));
            },
            QStringLiteral("settingsAgentAutoStartSwitch"), parent),
        .objectName = QStringLiteral("settingsAgentAutoStartEntry")};
    const bool agentAlive = d.isAgentAlive();
    QWidget *trailing = new QWidget(parent);
    auto *th = new QHBoxLayout(trailing);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(AppSpacing::s);
    // A running check comes first, so the spinner shows even if the agent was alive at the last
    // check. After that the row shows either the online pill or a button that starts the agent.
    // The icon and subtitle below go by agentAlive alone and do not change for the spinner.
    if (d.isCheckingAgent()) {
        auto *spinner = new AppSpinner(16, trailing);
        spinner->setObjectName(QStringLiteral("settingsAgentSpinner"));
        th->addWidget(spinner);
    } else if (agentAlive) {
        auto *online = settingsPill(QStringLiteral("آنلاین"), settingsOn, trailing);
        online->setObjectName(QStringLiteral("settingsAgentOnline"));
        th->addWidget(online);
    } else {
        auto *run = new AppButton(QStringLiteral("اجرای اکنون"), AppButtonType::success, AppIcon::none, trailing);
        run->setObjectName(QStringLiteral("settingsAgentRunNow"));
        run->setCursor(Qt::PointingHandCursor);
        connect(run, &QAbstractButton::clicked, this, [this] { startAgentNow(); });
        th->addWidget(run);
    }
    // A tap on the row checks the agent again; starting it is left to the button inside the row.
    items << SettingsItem{
        .icon = agentAlive ? AppIcon::checkCircleOutline : AppIcon::cloudOff,
        .title = QStringLiteral("وضعیت سرویس چاپگر محلی"),
        .subtitle = agentAlive ? QStringLiteral("سرویس چاپگر فعال و آماده دریافت سفارشات است")
                               : QStringLiteral("سرویس در حال حاضر فعال نیست"),
        .onTap = [this] { common::spawn(deps_.desktop.checkAgent(), QStringLiteral("[SettingsPage] agent liveness")); },
        .trailing = trailing,
        .objectName = QStringLiteral("settingsAgentStatusEntry")};
    Q_UNUSED(alive);
    return buildSettingsGroup(AppIcon::grid, QStringLiteral("تنظیمات دسکتاپ و سیستم"), items, parent);
}

// Asks the desktop settings to start the print agent and reports the outcome in a toast. True is
// reported as a start command that was sent, not as a running agent; the row's state still comes
// from isAgentAlive().
void SettingsPage::startAgentNow() {
    const auto alive = alive_;
    common::spawn(
        [this, alive]() -> QCoro::Task<void> {
            const bool started = co_await deps_.desktop.startAgent();
            // The page may have been destroyed during the wait, and both toasts below need it as
            // their context. The flag is read through the coroutine's own copy, because reading
            // alive_ would already go through this.
            if (!*alive) co_return;
            if (started)
                QiroToast::showMinimal(QStringLiteral("دستور اجرای سرویس چاپگر ارسال شد."), this);
            else
                QiroToast::showWarning(
                    QStringLiteral("فایل اجرایی سرویس چاپگر یافت نشد. لطفاً از نصب آن اطمینان حاصل کنید."),
                    QStringLiteral("سرویس چاپگر یافت نشد"), this);
        },
        QStringLiteral("[SettingsPage] start agent"));
}

// Support, clearing of local data and sign-out. Only the support row depends on a permission; the
// other two can be used by anyone.
QWidget *SettingsPage::buildSupportGroup(QWidget *parent) {
    const VendorContextState &ctx = deps_.app.vendorContext().state();
    const bool support = ctx.canView(QStringLiteral("support"));
    QList<SettingsItem> items;
    // The unread pill only from a summary that loaded; loading (a count about
    // to change, such as after reading a ticket) or failed: none.
    QWidget *unread = nullptr;
    // The tests run from left to right, so the summary is read only when the support state exists,
    // has a summary and is in the data phase. Otherwise the count is 0 and no pill is made. A
    // count of 3 gives a pill with the Persian digit three before the words for new messages.
    const int unreadCount =
        deps_.support && deps_.support->hasSummary() && deps_.support->summaryPhase() == support::LoadPhase::data
            ? deps_.support->summary().unreadMessagesCount
            : 0;
    if (unreadCount >= 1) {
        unread = new QWidget(parent);
        auto *row = new QHBoxLayout(unread);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppSpacing::s);
        auto *pill = settingsPill(MoneyFormatter::convertEnglishToPersianNumbers(QString::number(unreadCount)) +
                                      QStringLiteral(" پیام جدید"),
                                  settingsMuted, unread, true);
        pill->setObjectName(QStringLiteral("settingsSupportUnread"));
        row->addWidget(pill);
        row->addWidget(settingsChevron(unread));
    }
    items << SettingsItem{
        .icon = AppIcon::infoOutline,
        .title = QStringLiteral("مرکز پشتیبانی و راهنمایی"),
        .onTap =
            [this, support] {
                if (support) {
                    open(QStringLiteral("/support"));
                    return;
                }
                common::spawn(
                    QiroWarningBottomSheet::show(
                        this, QStringLiteral(
                                  "شما دسترسی لازم برای مشاهده بخش «مرکز پشتیبانی» را ندارید. "
                                  "برای فعال‌سازی با مدیر مجموعه تماس بگیرید.")),
                    QStringLiteral("[SettingsPage] no access"));
            },
        .isLocked = !support,
        .trailing = support ? unread : nullptr,
        .objectName = QStringLiteral("settingsSupportEntry")};
    // A locked row does not take the pill, which was already created as a child of the body. Left
    // there, it would belong to no layout and appear as a stray widget.
    if (!support && unread) unread->deleteLater();
    // Three entries only: the tour is switched off in this build, so a reset row would promise nothing.
    items << SettingsItem{.icon = AppIcon::deleteOutline,
                          .title = QStringLiteral("پاکسازی داده‌های محلی و کش"),
                          .onTap = [this] { flushLocalData(); },
                          .objectName = QStringLiteral("settingsFlushEntry")};
    // The colour is read from the theme when the group is built, and marks the sign-out row's
    // title and icon as a step with consequences.
    const QColor danger = AppTheme::of(this).colors.error;
    items << SettingsItem{.icon = AppIcon::arrowBack,
                          .title = QStringLiteral("خروج از حساب"),
                          .onTap = [this] { signOut(); },
                          .titleColor = danger,
                          .iconColor = danger,
                          .objectName = QStringLiteral("settingsSignOutEntry")};
    return buildSettingsGroup(AppIcon::infoOutline, QStringLiteral("پشتیبانی و نگهداری"), items, parent);
}

// Asks for confirmation before clearing local data. The click is tracked as soon as the row is
// tapped, and the action separately when the dialog runs it, so a cancelled dialog leaves a click
// without an action.
void SettingsPage::flushLocalData() {
    deps_.app.interactionTracker().trackClick(QStringLiteral("flush_local_db_button"), QStringLiteral("settings"));
    const auto alive = alive_;
    // The work handed to the dialog. It takes its own copy of the alive flag, since the flush can
    // outlast the page and the error toast needs the page.
    AppConfirmDialog::Action action = [this, alive]() -> QCoro::Task<void> {
        deps_.app.interactionTracker().trackAction(QStringLiteral("reset_local_data"),
                                                   QStringLiteral("flush_local_db_button"), QStringLiteral("settings"));
        try {
            co_await deps_.app.authController().flushLocalDataAndCaches();
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            if (*alive)
                QiroToast::showError(
                    QStringLiteral("پاک‌سازی ناموفق"), this,
                    QStringLiteral("پاک‌سازی کامل نشد. دوباره تلاش کنید."));
            // Thrown again after the toast, so that whoever awaits the action sees a failure and
            // does not take the clean-up as done.
            throw;
        }
    };
    common::spawn(
        [this, action]() -> QCoro::Task<void> {
            const QString message = QStringLiteral(
                "داده‌ها و کش محلی، تغییرات همگام‌سازی‌نشده و حذف‌های در انتظار "
                "چاپگر پاک می‌شوند. ورود شما به حساب حفظ می‌شود. ادامه می‌دهید؟");
            const bool done =
                co_await AppConfirmDialog::show(this, QStringLiteral("پاک‌سازی"), message,
                                                QStringLiteral("پاک‌سازی داده‌های محلی"),
                                                QStringLiteral("انصراف"), true, action, true);
            Q_UNUSED(done);
        },
        QStringLiteral("[SettingsPage] flush"));
}

// Confirms, then signs out through the auth controller. Nothing here moves to another page or
// shows an error; the page only follows the controller's change signal like any other rebuild.
void SettingsPage::signOut() {
    AppConfirmDialog::Action action = [this]() -> QCoro::Task<void> { co_await deps_.app.authController().signout(); };
    common::spawn(
        [this, action]() -> QCoro::Task<void> {
            const QString message = QStringLiteral("آیا از خروج از حساب کاربری اطمینان دارید؟");
            const bool done = co_await AppConfirmDialog::show(this, QStringLiteral("خروج"), message,
                                                              QStringLiteral("خروج از حساب کاربری"),
                                                              QStringLiteral("انصراف"), true, action, false);
            Q_UNUSED(done);
        },
        QStringLiteral("[SettingsPage] sign out"));
}

} // namespace qiro::app::settings
