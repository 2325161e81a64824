/*
 * Builds the dashboard's scrolling page from the vendor's rights and the summaries, and refreshes
 * it as cheaply as it can. A change of context, connection or width class asks for a whole
 * rebuild, a change of the summaries for new figures only, and queueBuild merges such requests
 * into one. layoutNow() describes which cards ought to stand; while that equals what the last
 * rebuild stored, updateFigures() feeds the existing cards in place. After the first frame the
 * page reports itself or offers a welcome sheet that can lead to the catalog wizard. Coroutines
 * that use the page after a wait check `alive_` first.
 */
#include "features/dashboard/presentation/dashboard_page.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/config/app_env.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/presentation_queue.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/dashboard/data/dashboard_summaries.h"
#include "features/dashboard/presentation/dashboard_cards.h"
#include "features/dashboard/presentation/simulation_card.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "shared/components/app_greeting_card.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/responsive/app_responsive_container.h"
#include "shared/widgets/app_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

#include <utility>

namespace qiro::app::dashboard {

namespace {

// The greeting reads the signed-in user and the connection.
class DashboardGreetingContext : public GreetingCardContext {
public:
    // Sign-in changes and connection changes are forwarded to the one `changed` signal, so the
    // greeting card has a single thing to listen to.
    DashboardGreetingContext(AppServices &app, QObject *parent) : GreetingCardContext(parent), app_(app) {
        connect(&app.authController(), &StateBase::changed, this, &GreetingCardContext::changed);
        connect(&app.cloud().isOffline(), &StateBase::changed, this, &GreetingCardContext::changed);
    }
    // No session, or a session without a user, gives nullopt. Missing names or a missing picture
    // become empty strings, so the card need not tell the two apart.
    std::optional<GreetingUser> currentUser() const override {
        const auto &session = app_.authController().session();
        if (!session || !session->user) return std::nullopt;
        const AuthUser &u = *session->user;
        return GreetingUser{u.firstName.value_or(QString()), u.lastName.value_or(QString()),
                            u.avatarUrl.value_or(QString())};
    }
    bool isOffline() const override { return app_.cloud().isOffline().value(); }
    // The names are taken by value, so they live in the coroutine's own frame while the update is
    // awaited.
    QCoro::Task<void> updateProfile(QString firstName, QString lastName) override {
        co_await app_.authController().updateProfile(std::move(firstName), std::move(lastName));
    }

private:
    AppServices &app_;
};

// A compact line while the connection is away.
class DashboardOfflineLine : public QWidget {
public:
    explicit DashboardOfflineLine(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("dashboardOfflineIndicator"));
        setFixedHeight(64);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.setPen(QPen(withOpacity(t.colors.error, 0.3), 1));
        p.setBrush(withOpacity(t.colors.errorContainer, 0.25));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRect in = rect().adjusted(12, 8, -12, -8);
        // right() is the last pixel inside, so right() - 21 sets the 22 px icon flush with the
        // right edge.
        AppIcons::paint(p, AppIcon::cloudOff, QRect(rtl ? in.right() - 21 : in.left(), in.top() + 2, 22, 22),
                        t.colors.error, rtl);
        // Gives up 32 px on the icon's side, 22 for the icon and 10 for the gap; in a
        // right-to-left layout they come off the right.
        const QRect text = in.adjusted(rtl ? 0 : 32, 0, rtl ? -32 : 0, 0);
        QFont title = t.text.bodyMedium.font;
        title.setPixelSize(14);
        title.setBold(true);
        p.setFont(title);
        p.setPen(t.colors.onSurface);
        const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(QRect(text.left(), text.top(), text.width(), 22), int(start | Qt::AlignVCenter | Qt::AlignAbsolute),
                   QStringLiteral("عدم اتصال به اینترنت"));
        QFont body = t.text.bodySmall.font;
        body.setPixelSize(12);
        p.setFont(body);
        p.setPen(t.colors.onSurfaceVariant);
        p.drawText(
            QRect(text.left(), text.top() + 24, text.width(), 22), int(start | Qt::AlignVCenter | Qt::AlignAbsolute),
            QFontMetrics(body).elidedText(QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."),
                                          Qt::ElideRight, text.width()));
    }
};

// The analytics block's failure box.
class DashboardErrorBox : public QWidget {
public:
    explicit DashboardErrorBox(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("dashboardAnalyticsError"));
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.setPen(QPen(withOpacity(t.colors.error, 0.3), 1));
        p.setBrush(withOpacity(t.colors.errorContainer, 0.2));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // Of the fixed 48 px, 24 remain inside the padding: one line of text beside a 20 px icon.
        const QRect in = rect().adjusted(12, 12, -12, -12);
        AppIcons::paint(p, AppIcon::infoOutline, QRect(rtl ? in.right() - 19 : in.left(), in.top() + 2, 20, 20),
                        t.colors.error, rtl);
        p.setPen(t.colors.onErrorContainer);
        p.drawText(in.adjusted(rtl ? 0 : 28, 0, rtl ? -28 : 0, 0),
                   int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute),
                   QStringLiteral("خطا در بارگذاری آمار روزانه. با کشیدن به پایین تلاش مجدد کنید."));
    }
};

// The heading over a shortcut grid. The side is chosen on each paint from the current layout
// direction, so it is not stored.
class DashboardSectionTitle : public QWidget {
public:
    DashboardSectionTitle(QString text, QWidget *parent) : QWidget(parent), text_(std::move(text)) {
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const ThemeData &t = AppTheme::of(this);
        QFont f = t.text.titleMedium.font;
        f.setBold(true);
        p.setFont(f);
        p.setPen(withOpacity(t.colors.onSurfaceVariant, 0.8));
        p.drawText(rect(),
                   int((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter |
                       Qt::AlignAbsolute),
                   text_);
    }

private:
    QString text_;
};

// One tile of a shortcut grid. `right` is the module name asked of canView(), and `section` is the
// name put into the notice shown when that is refused. Label and section are read as UTF-8, while
// right and route are read as Latin-1 and so have to stay plain ASCII.
struct ShortcutDef {
    const char *label;
    AppIcon icon;
    const char *right;
    const char *route;
    const char *section;
};
// The grid builder gets a bare pointer and always reads four entries, so this table and the next
// must each hold at least four; a fifth would not be shown.
const ShortcutDef kCatalogTiles[] = {
    {"غذاها", AppIcon::fastfood, "menus", "/foods", "غذاها"},
    {"دسته‌ها", AppIcon::category, "menus", "/categories", "دسته‌بندی‌ها"},
    {"منوها", AppIcon::menuBook, "menus", "/menus", "منوها"},
    {"پکیج‌ها", AppIcon::inventory, "menus", "/bundles", "پکیج‌های تخفیفی (Bundles)"},
};
const ShortcutDef kLocationTiles[] = {
    {"مجموعه‌ها", AppIcon::storefront, "venues", "/venues", "مجموعه‌ها"},
    {"شعبه‌ها", AppIcon::locationOn, "branches", "/branches", "شعبه‌ها"},
    {"نمایشگرها", AppIcon::tv, "displays", "/displays", "نمایشگرها"},
    {"کدهای QR", AppIcon::qrCode, "qr_codes", "/qr-codes", "کدهای QR"},
};

// The welcome after onboarding: add a catalog now or later, or just a note
// for a role that may not build one. Closes with "add" for the wizard.
QiroBottomSheet *buildOnboardingWelcomeSheet(bool mayAddCatalog) {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("راه‌اندازی اولیه کامل شد");
    p.subtitle =
        mayAddCatalog
            ? QStringLiteral(
                  "برای شروع، منو، دسته‌بندی‌ها و غذاهای خود را ثبت کنید.")
            : QStringLiteral(
                  "اکنون می‌توانید از فضای کاری فروشنده استفاده کنید.");
    auto *buttonsBox = new QWidget;
    auto *col = new QVBoxLayout(buttonsBox);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::sm);
    // Pairs each button with the value the sheet closes with: "add", false for later, true for the
    // plain note. showOnboardingSuccessSheet acts on "add" alone.
    QList<QPair<AppButton *, QVariant>> buttons;
    if (mayAddCatalog) {
        auto *add = new AppButton(QStringLiteral("افزودن کاتالوگ"), AppButtonType::primary, AppIcon::add, buttonsBox);
        add->setObjectName(QStringLiteral("onboardingWelcomeAddCatalog"));
        auto *later = new AppButton(QStringLiteral("بعداً انجام می‌دهم"), AppButtonType::text,
                                    AppIcon::none, buttonsBox);
        later->setObjectName(QStringLiteral("onboardingWelcomeLater"));
        buttons = {{add, QStringLiteral("add")}, {later, false}};
    } else {
        auto *ok = new AppButton(QStringLiteral("متوجه شدم"), AppButtonType::primary, AppIcon::none, buttonsBox);
        ok->setObjectName(QStringLiteral("onboardingWelcomeOk"));
        buttons = {{ok, true}};
    }
    // Full width, one under the other, as the sheet's whole body.
    for (const auto &b : std::as_const(buttons)) {
        b.first->setFullWidth(true);
        col->addWidget(b.first);
    }
    p.body = buttonsBox;
    // The body already holds the buttons.
    p.showFooter = false;
    auto *sheet = new QiroBottomSheet(std::move(p));
    sheet->setObjectName(QStringLiteral("onboarding_welcome_sheet"));
    // The buttons are made before the sheet that will hold them, so their actions can be set only
    // now. The guarded pointer turns a press into nothing once the sheet is gone.
    QPointer<QiroBottomSheet> guard(sheet);
    for (const auto &b : std::as_const(buttons)) {
        const QVariant result = b.second;
        b.first->setOnPressed([guard, result] {
            if (guard) guard->closeWith(result);
        });
    }
    return sheet;
}

// Width divided by height of a shortcut tile, so a larger ratio means a flatter tile. The
// thresholds are those of widthClass(), so crossing one of them leads to a rebuild with the new
// ratio.
double tileRatio(int windowWidth) {
    if (windowWidth >= 1440) return 2.1;
    if (windowWidth >= 1024) return 2.0;
    if (windowWidth >= 600) return 1.45;
    return 1.22;
}

} // namespace

DashboardPage::DashboardPage(DashboardPageDeps deps, QWidget *parent) : QWidget(parent), d_(std::move(deps)) {
    setObjectName(QStringLiteral("dashboardPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, AppSpacing::md, 0, 0);
    outer->setSpacing(AppSpacing::sm);
    AppPageHeaderTopBar::Params header;
    header.title = QStringLiteral("داشبورد");
    header.leadingType = AppPageHeaderLeadingType::none;
    // The hooks are optional at two levels, the set itself and each function in it; without one,
    // the header gets a null pointer for its services.
    header.services = d_.hooks && d_.hooks->headerServices ? d_.hooks->headerServices() : nullptr;
    header.location = d_.location;
    if (d_.hooks && d_.hooks->branchSwitch)
        if (BranchVenueContext *branchSwitch = d_.hooks->branchSwitch()) {
            auto *chip = new AppBranchVenueSelector(*branchSwitch, this);
            chip->setObjectName(QStringLiteral("headerBranchVenueSelector"));
            header.actions << chip;
        }
    auto *bar = new AppPageHeaderTopBar(std::move(header), this);
    bar->setObjectName(QStringLiteral("dashboardHeader"));
    outer->addWidget(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("dashboardScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // A pull (or F5) reloads the figures; the failure box asks for exactly that.
    pull_ = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { co_await refresh(); }, this);
    pull_->setObjectName(QStringLiteral("dashboardRefresh"));
    pull_->setChild(scroll_);
    outer->addWidget(pull_, 1);
    // A changed summary usually alters numbers only and takes the cheap path. The other two
    // signals can change which cards may stand, so they ask for the whole page.
    connect(&d_.summaries, &DashboardSummaries::changed, this, &DashboardPage::scheduleFigures);
    connect(&d_.app.vendorContext(), &StateBase::changed, this, &DashboardPage::scheduleRebuild);
    connect(&d_.app.cloud().isOffline(), &StateBase::changed, this, &DashboardPage::scheduleRebuild);
    // Called directly, because a queued build would merely mark the still hidden page as stale. It
    // also fills `built_`, which updateFigures() compares against.
    rebuild();
    // After the first frame: the page view, then the welcome sheet or the tutorial.
    QTimer::singleShot(0, this, &DashboardPage::afterFirstFrame);
}

// Coroutines hold their own share of this flag, so it outlives the page and can still be read when
// a wait ends after the page has gone.
DashboardPage::~DashboardPage() { *alive_ = false; }

TodayVitalCarousel *DashboardPage::carousel() const { return carousel_.data(); }

// Packs the three breakpoints into separate bits, so that any crossing changes the number: 500
// gives 0, 800 gives 1, 1100 gives 3 and 1500 gives 7.
int DashboardPage::widthClass() const {
    const int w = width();
    // The layout changes at 600 (grids, cards side by side) and 1024 (two slides).
    return (w >= 600 ? 1 : 0) + (w >= 1024 ? 2 : 0) + (w >= 1440 ? 4 : 0);
}

void DashboardPage::scheduleRebuild() { queueBuild(false); }

void DashboardPage::scheduleFigures() { queueBuild(true); }

// Merges build requests into one. `wholePage_` stays set until a build takes it, so a figures
// request that arrives after a whole-page request cannot reduce it.
void DashboardPage::queueBuild(bool figuresOnly) {
    if (!figuresOnly) wholePage_ = true;
    // A page not shown (another page, a hub behind another) builds once when
    // it is shown again, not on every order event meanwhile.
    if (!isVisible()) {
        // showEvent turns this mark into a single rebuild, whichever kind of request set it.
        stale_ = true;
        return;
    }
    // Ten summary changes before the timer fires lead to one build, which reads the state as it is
    // by then.
    if (queued_) return;
    queued_ = true;
    // With the page as the timer's context object, the call is dropped if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        // The page may have been hidden between the request and this call.
        if (!isVisible()) {
            stale_ = true;
            return;
        }
        // Each order of a rush changes the figures only: building every card
        // again, and painting the whole page for it, cost the station more
        // than the order itself.
        if (!std::exchange(wholePage_, false) && updateFigures()) return;
        // Reached for a whole-page request and also when updateFigures() declines, so a changed
        // set of cards still gets built.
        rebuild();
    });
}

// Works out which cards should stand, without making any. rebuild() stores the result and
// updateFigures() compares a fresh one with it, so whatever adds or removes a widget in rebuild()
// has to be reflected here by the same conditions. A condition known to rebuild() alone would
// leave an outdated card standing while its figures are updated.
DashboardPage::Layout DashboardPage::layoutNow() {
    Layout l;
    const VendorContextState &ctx = d_.app.vendorContext().state();
    const auto may = [&ctx](const char *module) { return ctx.canView(QString::fromLatin1(module)); };
    l.analytics = may("analytics");
    l.mayOrders = may("orders");
    l.mayInventory = may("inventory");
    l.mayManageMenus = ctx.canManage(QStringLiteral("menus"));
    l.branch = ctx.selectedBranchId;
    l.widthClass = widthClass();
    l.offline = d_.app.cloud().isOffline().value();
    l.emptyCatalog = d_.summaries.isEmptyCatalog(may("menus"), l.analytics, l.branch);
    // Neither case shows any analytics, so the summary fields keep their defaults and a changing
    // summary does not make two layouts differ.
    if (l.emptyCatalog || !l.analytics) return l;
    using Kind = DashboardSummaryState::Kind;
    const DashboardSummaryState &summary = d_.summaries.state(l.branch);
    const bool failed = summary.kind == Kind::failed;
    l.carouselShown = (summary.kind == Kind::loading && !summary.summary) || (!failed && summary.summary);
    // An earlier summary stays on show during a reload: loading with a summary present passes this
    // test by and ends at the cards, so the skeleton appears only when there is nothing to show
    // yet.
    if (summary.kind == Kind::loading && !summary.summary)
        l.summary = Layout::Summary::skeleton;
    else if (failed)
        l.summary = Layout::Summary::error;
    else if (summary.summary && (l.mayOrders || l.mayInventory))
        l.summary = Layout::Summary::cards;
    else
        l.summary = Layout::Summary::carouselOnly;
    // The test for cards comes first because it implies that a summary is present, which the last
    // condition reads. A count going from 0 to 1 changes the layout and leads to a rebuild; one
    // going from 3 to 4 does not.
    l.pendingBanner =
        l.summary == Layout::Summary::cards && l.mayOrders && summary.summary->orders.pendingOrdersCount > 0;
    return l;
}

// Puts new numbers into the cards that already stand. True means that the page is up to date,
// false that the caller has to rebuild; each refusal comes before the first card is touched, so no
// page is left half updated.
bool DashboardPage::updateFigures() {
    if (!built_ || layoutNow() != *built_) return false;
    const Layout &l = *built_;
    // Without analytics on show no card depends on the summary, so there is nothing to do and no
    // rebuild is needed.
    if (l.emptyCatalog || !l.analytics) return true;
    const DashboardSummaryState &summary = d_.summaries.state(l.branch);
    // The carousel has to belong to the content now standing. rebuild() clears the other card
    // pointers but not this one, so its parent is what tells an earlier one apart.
    if (!carousel_ || carousel_->parentWidget() != content_) return false;
    const bool cards = l.summary == Layout::Summary::cards;
    // A card that the layout calls for but that is not there can only be made by a rebuild.
    if (cards && ((l.mayOrders && !grid_) || (l.mayOrders && !finance_) || (l.mayInventory && !stock_) ||
                  (l.pendingBanner && !banner_)))
        return false;
    ++figureUpdates_;
    const bool failed = summary.kind == DashboardSummaryState::Kind::failed;
    // A failed load passes no summary at all, even where an earlier one is still held; rebuild()
    // does the same.
    carousel_->setSummary(failed ? std::nullopt : summary.summary,
                          summary.kind == DashboardSummaryState::Kind::loading);
    if (cards) {
        // The cards layout is chosen only when a summary is present, so it can be read without a
        // further test.
        const DashboardSummary &s = *summary.summary;
        if (banner_) banner_->setPending(s.orders.pendingOrdersCount);
        if (grid_) grid_->setOrders(s.orders);
        if (finance_) finance_->setFinance(s.finance);
        if (stock_) stock_->setInventory(s.inventory);
    }
    noteSummaryShown(summary.isLoaded());
    return true;
}

// Reports the page view when the summary goes from not loaded to loaded. `summaryLoaded_` follows
// every call, so repeated updates of a loaded summary stay silent until a call with false arms it
// again. Before the first frame nothing is reported, since afterFirstFrame() does that itself.
void DashboardPage::noteSummaryShown(bool loadedNow) {
    // The tutorial points at the analytics cards, which exist once the summary is in.
    if (loadedNow && !summaryLoaded_ && firstFrameDone_ && !d_.showOnboardingSuccess) {
        QPointer<DashboardPage> self(this);
        // Waits for the event loop, so that the build under way is finished, and checks the route
        // only then, because the user may have moved on.
        QTimer::singleShot(0, this, [self] {
            if (self && self->onDashboardRoute()) self->reportPageView();
        });
    }
    summaryLoaded_ = loadedNow;
}

void DashboardPage::go(const QString &route) {
    if (Router *router = d_.app.router()) router->go(route);
}

void DashboardPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The mark is cleared before the build, so a request that comes later can set it anew.
    if (std::exchange(stale_, false)) rebuild();
}

void DashboardPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The figures end above the bottom navigation and the assistant's floating button, so even at the
    // top of the page none stands under them.
    if (auto *outer = layout()) {
        QMargins m = outer->contentsMargins();
        m.setBottom(int(QiroBottomNavigation::scrollableBottomPadding(this, true)));
        outer->setContentsMargins(m);
    }
    // Resizing within a class just stretches the widgets: 700 to 900 stays in class 1 and builds
    // nothing, while 900 to 1100 goes from 1 to 3 and does.
    if (widthClass() != builtClass_) scheduleRebuild();
}

bool DashboardPage::onDashboardRoute() const {
    const Router *router = d_.app.router();
    return router && router->currentPath() == QStringLiteral("/dashboard");
}

void DashboardPage::reportPageView() { d_.app.tutorialKeys().reportPageView(QStringLiteral("/dashboard"), this); }

void DashboardPage::afterFirstFrame() {
    // From here on noteSummaryShown() may report the page by itself. A summary that arrived
    // earlier is covered by the report at the end of this method.
    firstFrameDone_ = true;
    d_.app.interactionTracker().trackView(QStringLiteral("dashboard_page"), QStringLiteral("dashboard"));
    // Read once the page is up, so the app's notifications are set up by the time the owner works.
    (void)d_.app.notificationService();
    // The hubs of a narrow window may build the page while another hub is shown.
    if (!onDashboardRoute()) return;
    // One or the other, so that the tutorial does not start while the welcome sheet is due;
    // noteSummaryShown() holds back on the same condition.
    if (d_.showOnboardingSuccess)
        showOnboardingSuccessSheet();
    else
        reportPageView();
}

void DashboardPage::showOnboardingSuccessSheet() {
    // A claim that is refused ends it here; with no claim function the welcome is always offered.
    // The claim comes first, so a refused one queues nothing.
    if (d_.claimOnboardingWelcome && !d_.claimOnboardingWelcome()) return;
    const VendorContextState &ctx = d_.app.vendorContext().state();
    // Offering the catalog takes both rights, to see the menus and to manage them; otherwise the
    // sheet is a plain note.
    const bool mayAdd = ctx.canView(QStringLiteral("menus")) && ctx.canManage(QStringLiteral("menus"));
    UiPresentationTask task;
    task.id = QStringLiteral("onboarding_welcome_sheet");
    task.priority = UiPresentationPriority::normal;
    task.targetRoute = QStringLiteral("/dashboard");
    task.description =
        QStringLiteral("برگه خوش‌آمدگویی و راه‌اندازی اولیه داشبورد");
    // Captures a single flag and not the page, so the queue can run it later without depending on
    // the page.
    task.show = [mayAdd](QWidget *context) -> QCoro::Task<QVariant> {
        const std::function<QWidget *()> builder = [mayAdd]() -> QWidget * {
            return buildOnboardingWelcomeSheet(mayAdd);
        };
        const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
        // A sheet closed without an answer becomes an empty value, which does not read as "add"
        // below.
        co_return result.value_or(QVariant());
    };
    UiPresentationQueue *queue = &d_.app.presentationQueue();
    const std::shared_ptr<bool> alive = alive_;
    QPointer<DashboardPage> self(this);
    common::spawn(
        [queue, task, alive, self]() -> QCoro::Task<void> {
            // The captured task is const inside the lambda, so a copy is made that can be moved
            // into the queue.
            UiPresentationTask queued = task;
            QWidget *context = self.data();
            const QVariant answer = co_await queue->enqueue(std::move(queued), context);
            // The answer may come long after the page has gone, so the flag and the pointer are
            // tested before `self` is used. The other answers, false and true, read as "false" and
            // "true" and end here.
            if (!*alive || !self || answer.toString() != QLatin1String("add")) co_return;
            co_await self->openAddCatalogWizard();
        },
        QStringLiteral("dashboard welcome sheet"));
}

QCoro::Task<void> DashboardPage::openAddCatalogWizard() { co_await openCatalogSheet(false); }

QCoro::Task<void> DashboardPage::openCatalogImport() { co_await openCatalogSheet(true); }

// The shared path of the wizard and the import: record the click, open the sheet, and reload the
// figures if it reports success. The click is recorded even when no function to open a sheet was
// supplied.
QCoro::Task<void> DashboardPage::openCatalogSheet(bool import) {
    const std::shared_ptr<bool> alive = alive_;
    d_.app.interactionTracker().trackClick(import ? QStringLiteral("import_menu_ai_cta")
                                                  : QStringLiteral("add_catalog_wizard_cta"),
                                           QStringLiteral("dashboard"));
    // A copy, so the function being run stays in existence even if the page and its dependencies
    // go away during the wait.
    const std::function<QCoro::Task<bool>(QWidget *)> open = import ? d_.openCatalogImport : d_.openCatalogWizard;
    if (!open) co_return;
    QWidget *context = this;
    const bool done = co_await open(context);
    // The flag is tested before anything else, because the lines below read members. False from
    // the sheet leaves the figures as they are.
    if (!*alive || !done) co_return;
    // A catalog now exists: the count decides the launchpad, the summary the figures.
    const std::optional<QString> branch = d_.app.vendorContext().state().selectedBranchId;
    // Taken while the page is known to exist, so the reloads below need no member of it. The foods
    // count is reloaded first, as it decides whether the launchpad gives way to the cards.
    DashboardSummaries &summaries = d_.summaries;
    co_await summaries.reloadFoodsCount();
    if (!*alive) co_return;
    co_await summaries.reload(branch);
}

void DashboardPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

// Replaces the whole content with one made from the current rights, summary and width. The layout
// and width class are stored at the start, so later updates are compared with what is built here.
// What the user would miss, the carousel's page and the scroll position, is read before the old
// content goes.
void DashboardPage::rebuild() {
    ++rebuilds_;
    wholePage_ = false;
    built_ = layoutNow();
    builtClass_ = widthClass();
    if (carousel_) carouselIndex_ = carousel_->currentIndex();
    const int scrollY = scroll_->verticalScrollBar()->value();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // Cleared before the build, so a pointer that is set afterwards belongs to this content;
    // updateFigures() takes a null one to mean that the card does not stand.
    banner_ = nullptr;
    grid_ = nullptr;
    finance_ = nullptr;
    stock_ = nullptr;
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("dashboardContent"));
    auto *column = new QVBoxLayout(content_);
    // The room for the bottom navigation and the assistant's button lies below the scroll area (resizeEvent).
    column->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::lg);
    column->setSpacing(0);

    const VendorContextState &ctx = d_.app.vendorContext().state();
    const auto may = [&ctx](const char *module) { return ctx.canView(QString::fromLatin1(module)); };
    const bool analytics = may("analytics");
    const bool mayOrders = may("orders");
    const bool mayInventory = may("inventory");
    const bool mayManageMenus = ctx.canManage(QStringLiteral("menus"));
    const std::optional<QString> branch = ctx.selectedBranchId;
    // With no width yet, the page is built as if for a desktop window of 1280 px, which keeps the
    // tile sizes below positive.
    const int windowWidth = width() > 0 ? width() : 1280;
    const bool wide = windowWidth >= 600;
    const bool offline = d_.app.cloud().isOffline().value();
    const auto gap = [column](int px) { column->addSpacing(px); };

    if (offline) {
        column->addWidget(new DashboardOfflineLine(content_));
        gap(8);
    }
    auto *greetingContext = new DashboardGreetingContext(d_.app, content_);
    auto *greeting = new AppGreetingCard(*greetingContext, content_);
    greeting->setObjectName(QStringLiteral("dashboard_greeting_card"));
    column->addWidget(greeting);
    gap(12);

    const bool emptyCatalog = d_.summaries.isEmptyCatalog(may("menus"), analytics, branch);
    if (emptyCatalog) {
        const auto add = [this] { common::spawn(openAddCatalogWizard(), QStringLiteral("dashboard catalog wizard")); };
        // Left empty without the right to manage, and the launchpad then makes no import button at
        // all, whereas the add button stays with an empty callback.
        std::function<void()> importAction;
        if (mayManageMenus)
            importAction = [this] { common::spawn(openCatalogImport(), QStringLiteral("dashboard catalog import")); };
        auto *launchpad = new DashboardCatalogLaunchpadCard(add, importAction, mayManageMenus, wide, content_);
        column->addWidget(launchpad, 0, Qt::AlignLeading);
        gap(16);
    }
    // Null without the analytics right, and so tested before each use. It points into the
    // summaries' own state and is read during this build only; the callbacks made below capture
    // none of it.
    const DashboardSummaryState *summary = analytics ? &d_.summaries.state(branch) : nullptr;
    // On an empty catalog the launchpad stands in place of the carousel, the simulation card, the
    // waiter card and the figures. The shortcut tiles and the feedback banner follow in both
    // cases.
    if (!emptyCatalog) {
        if (summary) {
            carousel_ = new TodayVitalCarousel(
                d_.app.clock(),
                [this](const VitalSlide &s) {
                    d_.app.interactionTracker().trackClick(s.id, QStringLiteral("vital_carousel_card"));
                    go(s.route);
                },
                content_);
            const bool failed = summary->kind == DashboardSummaryState::Kind::failed;
            carousel_->setSummary(failed ? std::nullopt : summary->summary,
                                  summary->kind == DashboardSummaryState::Kind::loading);
            // The layout has not run yet, so the width is set by hand before the page is restored;
            // goToPage() then works with roughly the width the carousel will have.
            carousel_->resize(windowWidth - 32, carousel_->height());
            carousel_->goToPage(carouselIndex_);
            column->addWidget(carousel_);
            // The content is not on screen yet, so isVisible() would be false in any case.
            // isVisibleTo() asks whether the carousel would show along with the content, and one
            // that hid itself gets no gap.
            if (carousel_->isVisibleTo(content_)) gap(12);
        }
        auto *simulation = new UiCoordinationSimulationCard(d_.app, d_.simulationTutorial, content_);
        column->addWidget(simulation);
        if (simulation->isShown()) gap(12);
        if (d_.hooks && d_.hooks->waiterLaunchCard) {
            column->addWidget(d_.hooks->waiterLaunchCard(content_));
            gap(12);
        }
        // The cases come in the order of layoutNow(): skeleton, failure box, cards. A loaded
        // summary without the right to orders or stock matches none of them, and the carousel
        // stands alone.
        if (summary) {
            if (summary->kind == DashboardSummaryState::Kind::loading && !summary->summary) {
                column->addWidget(new DashboardAnalyticsSkeleton(wide, content_));
                gap(16);
            } else if (summary->kind == DashboardSummaryState::Kind::failed) {
                column->addWidget(new DashboardErrorBox(content_));
                gap(12);
            } else if (summary->summary && (mayOrders || mayInventory)) {
                const DashboardSummary &s = *summary->summary;
                // An empty status is the view-all link and clears the filter. The filter is set
                // before the navigation, so the list opens with it, and `branch` is a copy: a tap
                // uses the branch these figures were built for.
                const auto onStatus = [this, branch](const QString &status) {
                    if (status.isEmpty()) {
                        d_.app.interactionTracker().trackClick(QStringLiteral("view_all_orders"),
                                                               QStringLiteral("navigation"));
                        if (d_.filterOrders) d_.filterOrders(std::nullopt, branch);
                    } else {
                        Json meta = Json::object();
                        // No selected branch is recorded as "all".
                        meta["branch_id"] = branch.value_or(QStringLiteral("all")).toStdString();
                        d_.app.interactionTracker().trackClick(status, QStringLiteral("order_pipeline"), meta);
                        if (d_.filterOrders) d_.filterOrders(status, branch);
                    }
                    go(QStringLiteral("/orders/list"));
                };
                // Each card is a place the dashboard tutorial can point at.
                const auto target = [this](const char *key, QWidget *card) -> QWidget * {
                    auto *t = new TutorialTarget(QString::fromLatin1(key), card, &d_.app.tutorialKeys(), {}, content_);
                    // The wrapper takes over the card's size policy and maximum width, so the
                    // layouts treat it as they would the card itself.
                    t->setSizePolicy(card->sizePolicy());
                    t->setMaximumWidth(card->maximumWidth());
                    return t;
                };
                if (mayOrders) {
                    // The same condition as `pendingBanner` in layoutNow(); the two have to agree,
                    // or the banner would neither appear nor go when the count passes zero.
                    if (s.orders.pendingOrdersCount > 0) {
                        column->addWidget(banner_ = new TodayPendingOrdersBanner(
                                              s.orders.pendingOrdersCount, wide,
                                              [this, branch] {
                                                  if (d_.filterOrders)
                                                      d_.filterOrders(QStringLiteral("pending"), branch);
                                                  go(QStringLiteral("/orders/list"));
                                              },
                                              content_));
                        gap(12);
                    }
                    column->addWidget(target("dashboard_analytics_orders",
                                             grid_ = new TodayOrdersStatusGrid(s.orders, onStatus, content_)));
                    gap(12);
                }
                const auto manage = [this] {
                    d_.app.interactionTracker().trackClick(QStringLiteral("manage_inventory"),
                                                           QStringLiteral("dashboard_inventory_card"));
                    go(QStringLiteral("/inventory"));
                };
                // This lambda and the next one make a card when called and record it for
                // updateFigures(), so a build may call each of them once at most; a second call
                // would leave the first card without updates.
                const auto finance = [&](bool wideCard) {
                    return target("dashboard_analytics_finance",
                                  finance_ = new TodayFinanceCard(s.finance, wideCard, content_));
                };
                const auto stock = [&] {
                    return target("dashboard_analytics_inventory",
                                  stock_ = new TodayInventoryQuickCard(s.inventory, manage, content_));
                };
                // Equal stretch factors give the two cards the same share of the row. With just
                // one of them allowed, the next branch sets it alone.
                if (wide && mayOrders && mayInventory) {
                    auto *row = new QHBoxLayout;
                    row->setSpacing(AppSpacing::md);
                    row->addWidget(finance(true), 1);
                    row->addWidget(stock(), 1);
                    column->addLayout(row);
                    gap(16);
                } else if (wide) {
                    // Exactly one of the two rights holds here: both were handled above, and
                    // neither does not get this far.
                    QWidget *card = mayOrders ? finance(true) : stock();
                    // Applies to the wrapper, and keeps a single card from running across the
                    // whole width of a large window.
                    card->setMaximumWidth(760);
                    column->addWidget(card, 0, Qt::AlignLeading);
                    gap(16);
                } else {
                    if (mayOrders) {
                        column->addWidget(finance(false));
                        gap(12);
                    }
                    if (mayInventory) {
                        column->addWidget(stock());
                        gap(16);
                    } else {
                        gap(12);
                    }
                }
            }
        }
    }

    // Shortcut grids: four columns on a wide window, two otherwise.
    const int columns = wide ? 4 : 2;
    // The width less 32 px for the sides and 12 px between columns, shared out evenly. At 800 px
    // there are four columns of (768 - 36) / 4 = 183, and the ratio of 1.45 makes them 126 high;
    // at 360 px there are two of 158, 129 high.
    const int tileWidth = ((windowWidth - 32) - (columns - 1) * 12) / columns;
    const int tileHeight = int(tileWidth / tileRatio(windowWidth));
    const auto grid = [&](const char *title, const ShortcutDef *tiles, const char *name) {
        column->addWidget(new DashboardSectionTitle(QString::fromUtf8(title), content_));
        gap(8);
        auto *g = new QGridLayout;
        g->setSpacing(AppSpacing::md);
        for (int i = 0; i < 4; ++i) {
            const ShortcutDef &def = tiles[i];
            // A tile without the right is still shown and can still be tapped; the tap then
            // explains what is missing instead of navigating.
            const bool allowed = may(def.right);
            auto *tile = new AppShortcutCard(QString::fromUtf8(def.label), def.icon, {}, false, !allowed, content_);
            tile->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
            // The floor matters on very narrow windows: at 200 px the tile is 78 wide and 63 high
            // by its ratio, and is raised to 72.
            tile->setFixedHeight(std::max(tileHeight, 72));
            const QString route = QString::fromLatin1(def.route);
            const QString section = QString::fromUtf8(def.section);
            connect(tile, &AppShortcutCard::tapped, this, [this, allowed, route, section] {
                if (allowed) return go(route);
                const QString message =
                    QStringLiteral("شما دسترسی لازم برای مشاهده بخش «") + section +
                    QStringLiteral(
                        "» را ندارید. برای فعال‌سازی دسترسی با مدیر مجموعه تماس بگیرید.");
                common::spawn(QiroWarningBottomSheet::show(this, message), QStringLiteral("dashboard access warning"));
            });
            // Fills row by row: with two columns, tile 3 lands in row 1, column 1; with four, in
            // row 0, column 3.
            g->addWidget(tile, i / columns, i % columns);
        }
        column->addLayout(g);
    };
    grid("مدیریت کاتالوگ", kCatalogTiles, "dashboard_catalog_tile");
    gap(24);
    grid("مکان‌ها", kLocationTiles, "dashboard_location_tile");
    gap(16);
    auto *feedback = new DashboardFeedbackCard(
        wide,
        [this] {
            d_.app.interactionTracker().trackClick(QStringLiteral("feedback_bug_report"),
                                                   QStringLiteral("dashboard_banner"));
            if (Router *router = d_.app.router()) {
                const QString support = QStringLiteral("/support");
                // The coroutine gets the router and the path but not the page, so going to the
                // support page does not depend on this page staying in existence.
                common::spawn([router, support]() -> QCoro::Task<void> { co_await router->push(support); },
                              QStringLiteral("dashboard feedback"));
            }
        },
        content_);
    column->addWidget(feedback, 0, Qt::AlignLeading);
    if (wide) feedback->setMinimumWidth(std::min(560, windowWidth - 32));
    gap(12);
    // Takes up any height left over, so the sections stay together at the top of a tall window.
    column->addStretch(1);

    // The column stays at most 1408 px wide, centred, on a very wide window.
    scroll_->setWidget(new AppResponsiveContainer(content_, 1408));
    // Has to follow setWidget(), since the position is limited by the height of the content then
    // in place.
    scroll_->verticalScrollBar()->setValue(scrollY);

    // Without the analytics right this counts as not loaded, so the tutorial is not told of cards
    // that do not stand.
    noteSummaryShown(summary && summary->isLoaded());
}

// Drops the cached vendor context and the branch lookup first, then reloads what the rights allow.
// Rights and branch are copied before the first wait, so a change of context during the reloads
// does not affect them. With neither right it finishes at once.
QCoro::Task<void> DashboardPage::refresh() {
    d_.app.vendorContext().invalidate();
    d_.app.cloud().cacheInvalidation().invalidate(QStringLiteral("branchesLookupProvider"));
    const VendorContextState &ctx = d_.app.vendorContext().state();
    const bool analytics = ctx.canView(QStringLiteral("analytics"));
    const bool menus = ctx.canView(QStringLiteral("menus"));
    const std::optional<QString> branch = ctx.selectedBranchId;
    DashboardSummaries &summaries = d_.summaries;
    // Both reloads run at once (a task starts when made): the indicator waits for the longer one.
    std::vector<QCoro::Task<void>> waits;
    if (analytics) waits.push_back(summaries.reload(branch));
    if (menus) waits.push_back(summaries.reloadFoodsCount());
    // From here on only the local tasks are used and no member of the page; the vector keeps the
    // second reload going while the first is awaited.
    for (auto &wait : waits)
        co_await std::move(wait);
}

} // namespace qiro::app::dashboard
