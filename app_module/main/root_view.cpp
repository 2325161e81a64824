#include "main/root_view.h"

#include "app/app_router.h"
#include "app/composition_root.h"
#include "app/startup.h"
#include "common/async/spawn.h"
#include "common/desktop/method_channel.h"
#include "core/locale/locale_controller.h"
#include "core/platform/database/database_connection.h"
#include "core/realtime/realtime_service.h"
#include "core/state/theme_controller.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/in_page_back.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/router.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/auth_controller.h"
#include "features/desktop/module/desktop_services.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/module/pending_orders_counter.h"
#include "features/shell/presentation/protected_shell.h"
#include "features/tutorial/module/tutorial_module.h"
#include "features/venues/presentation/branch_venue_switch.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/responsive/qiro_scroll_controller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "common/widgets/wheel_guard.h"
#include "core/platform/window/window_manager.h"
#include "shared/components/title_bar/desktop_title_bar.h"

namespace qiro::app {

RootView::RootView(std::unique_ptr<CompositionRoot> root, QWidget *parent) : QWidget(parent), root_(std::move(root)) {
    // The graceful shutdown ends through the tray service, which takes the
    // window and the tray icon down and ends the process.
    exit_ = [this](int) { root_->desktop().tray().exitApplication(); };
    setObjectName(QStringLiteral("qiroRootView"));
    // The pages follow the app's locale (Persian, right to left). Only its
    // direction: number fields keep parsing the digits the user types.
    setLayoutDirection(root_->localeController().locale().textDirection());
    // No wheel over a closed combo box or a spin box changes its value while the user scrolls a form.
    common::WheelGuard::install();
    // Wheel steps glide and a mouse drags a list like a finger, in every scroll view of the app.
    QiroAppScrollBehavior::install();
    // Everything the user sees lies inside the theme reveal: a theme switch
    // grows the new look in a circle from the toggle over a picture of the old.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("qiroAppContent"));
    revealHost_ = new QiroThemeRevealHost(content, this);
    revealHost_->setClock(&root_->clock());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(revealHost_);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBarSlot_ = new QWidget(content);
    titleBarSlot_->setObjectName(QStringLiteral("qiroTitleBarSlot"));
    auto *slotLayout = new QVBoxLayout(titleBarSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titleBarSlot_);
    // The window the root view fills; the bar moves and resizes it.
    auto *wm = new QtWindowManager(parent ? parent->window() : this, this);
    wm->enableEdgeResize();
    windowManager_ = wm;
    titleBar_ = new DesktopTitleBar(*windowManager_, QStringLiteral("Qiro Vendor"), QString(),
                                    DesktopTitleBar::currentPlatform(), titleBarSlot_);
    slotLayout->addWidget(titleBar_);

    AppRouterOptions options;
    QPointer<RootView> self(this);
    options.windowWidth = [self] { return self ? self->width() : 1280; };
    options.hasDesktopSidebar = [] { return ProtectedShell::hasDesktopSidebar(nullptr); };
    options.closeApplication = [self] {
        if (self && self->window()) self->window()->close();
    };
    Router &router = root_->installRouter(createAppRouter(*root_, options));
    routerView_ = router.view();
    column->addWidget(routerView_, 1);
    // The guided tutorial's overlay lies over the pages (while one runs).
    root_->tutorialModule().attachOverlay(routerView_, &root_->modalObserver());

    // Bottom toasts keep clear of the shell's bottom bar and floating buttons.
    if (ModalHost *modals = root_->modalHost()) {
        modals->setToastBottomClearance([self, modals] {
            const QWidget *w = modals->window();
            const bool wide = (w ? w->width() : self ? self->width() : 0) >= ProtectedShell::kWide;
            return int(std::ceil(ProtectedShell::bottomToastClearance(wide, 0)));
        });
        modals->setToastSidebarShown([] {
            const ProtectedShell *shell = ProtectedShell::active();
            return shell && shell->isDesktopLayout();
        });
        // A new page may bring or drop the bottom bar or a floating button.
        connect(&router, &Router::locationChanged, this, [self] {
            QTimer::singleShot(0, self, [self] {
                if (ModalHost *m = self ? self->root_->modalHost() : nullptr) m->relayoutToasts();
            });
        });
    }

    installDesktopHooks();
    AuthController &auth = root_->authController();
    connect(&auth, &AuthController::changed, this, &RootView::updateTitle);
    // The tray's panel names the branch this station works for.
    VendorBranchVenueContext &branches = root_->branchVenueSwitch();
    connect(&branches, &VendorBranchVenueContext::selectionChanged, this, &RootView::updateTitle);
    connect(&branches, &VendorBranchVenueContext::listsChanged, this, &RootView::updateTitle);
    root_->themeController().watch(this, [this] { applyTheme(); });
    connect(&root_->ordersModule().pendingOrders(), &PendingOrdersSource::changed, this, &RootView::updateTrayCounts);
    connect(&root_->appUpdateModule().notifier(), &AppUpdateNotifier::stateChanged, this, &RootView::updateTrayCounts);
    updateTitle();
    router.start();

    // Right after the first frame: restore the session, without waiting.
    QTimer::singleShot(
        0, this, [this] { common::spawn(root_->authController().bootstrap(), QStringLiteral("session bootstrap")); });
}

RootView::~RootView() {
    common::MethodChannelEnd &channel = root_->desktop().nativeChannel();
    channel.setMethodCallHandler(QString::fromLatin1(common::channels::kNativeWindow), {});
    channel.setMethodCallHandler(QString::fromLatin1(common::channels::kWindowsServicing), {});
    root_->desktop().tray().setNavigationCallback({});
    // Requests ended by the root's teardown change the branch lists: not ours to hear.
    QObject::disconnect(&root_->branchVenueSwitch(), nullptr, this, nullptr);
    // The router takes its pages with it, before the services they use.
    if (routerView_) routerView_->setParent(nullptr);
    root_.reset();
}

Router &RootView::router() const { return *root_->router(); }

std::optional<QString> RootView::workspaceLabel() const {
    const auto &session = root_->authController().session();
    if (!session) return std::nullopt;
    if (session->vendor) {
        if (session->vendor->companyName && !session->vendor->companyName->isEmpty())
            return session->vendor->companyName;
        if (session->vendor->name && !session->vendor->name->isEmpty()) return session->vendor->name;
    }
    return QStringLiteral("فضای کاری Qiro");
}

void RootView::installDesktopHooks() {
    DesktopServices &desktop = root_->desktop();
    QPointer<RootView> self(this);
    // The runner reports the caption button under the pointer.
    desktop.nativeChannel().setMethodCallHandler(
        QString::fromLatin1(common::channels::kNativeWindow), [self](const QString &method, const QVariant &arguments) {
            if (self && self->titleBar_) self->titleBar_->handleNativeWindowCall(method, arguments.toMap());
            return common::MethodResult::success();
        });
    // The session ends the program: shut down gracefully, once.
    desktop.nativeChannel().setMethodCallHandler(
        QString::fromLatin1(common::channels::kWindowsServicing), [self](const QString &method, const QVariant &) {
            if (method == QLatin1String("shutdown") && self)
                common::spawn(self->handleBeforeDesktopUpdateExit(), QStringLiteral("desktop shutdown"));
            return common::MethodResult::success();
        });
    // The update installer's exit runs the same graceful shutdown.
    root_->appUpdateModule().setBeforeExit([this] { return handleBeforeDesktopUpdateExit(); });
    desktop.tray().setNavigationCallback([self](const QString &route) {
        if (!self) return;
        common::spawn(
            [self, route]() -> QCoro::Task<void> {
                if (!self) co_return;
                const QVariant result = co_await self->router().push(route);
                Q_UNUSED(result);
            },
            QStringLiteral("tray navigation"));
    });
}

void RootView::updateTitle() {
    if (!root_) return;
    const auto label = workspaceLabel();
    if (QWidget *w = window()) w->setWindowTitle(windowTitleFor(label));
    if (titleBar_) titleBar_->setWorkspaceName(label.value_or(QString()));
    DesktopServices &desktop = root_->desktop();
    desktop.windowManager().setTitle(windowTitleFor(label));
    // Nobody signed in: offline, no pending orders.
    const auto &session = root_->authController().session();
    DesktopTrayService::Status status;
    status.isOnline = session.has_value();
    if (session && session->vendor && session->vendor->companyName)
        status.restaurantName = session->vendor->companyName;
    if (!session) status.pendingOrdersCount = 0;
    status.branchName = trayBranchName();
    desktop.tray().updateStatus(status);
    updateTrayCounts();
}

void RootView::updateTrayCounts() {
    if (!root_) return;
    DesktopTrayService::Status status;
    status.pendingOrdersCount = root_->authController().session() ? root_->ordersModule().pendingOrders().count() : 0;
    const AppUpdateState &update = root_->appUpdateModule().notifier().state();
    status.readyUpdateVersion =
        update.isReadyToInstall() && update.updateInfo ? update.updateInfo->latestVersion : QString();
    DesktopTrayService &tray = root_->desktop().tray();
    // Download progress changes the update state many times a second: only news reaches the tray.
    if (tray.pendingOrdersCount() == *status.pendingOrdersCount &&
        tray.readyUpdateVersion() == status.readyUpdateVersion)
        return;
    tray.updateStatus(status);
}

QString RootView::trayBranchName() const {
    if (!root_->authController().session()) return QString();
    const VendorBranchVenueContext &branches = root_->branchVenueSwitch();
    const QList<VendorBranchVenueContext::Choice> choices = branches.branchChoices();
    const auto selected = branches.selectedBranchId();
    for (const auto &choice : choices)
        if ((selected && choice.id == *selected) || (!selected && choices.size() == 1)) return choice.name;
    // An owner who works across branches: no one branch to name.
    return choices.isEmpty() ? QString() : QStringLiteral("همه شعبه‌ها");
}

void RootView::applyTheme() {
    const ThemeMode mode = root_->themeController().value();
    bool dark = mode == ThemeMode::Dark;
    if (mode == ThemeMode::System) dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    QWidget *target = window() ? window() : this;
    const ThemeData &theme = AppTheme::forBrightness(dark);
    AppTheme::apply(target, theme);
    root_->desktop().windowManager().setTitleBarColor(theme.scaffoldBackground, theme.isDark);
    DesktopTrayService::Status tray;
    tray.isDark = theme.isDark;
    root_->desktop().tray().updateStatus(tray);
}

bool RootView::handleBack() {
    if (ModalHost *modals = root_->modalHost(); modals && modals->topRoute()) {
        if (modals->topRoute()->isDismissible()) modals->topRoute()->close();
        return true;
    }
    // A page that drills down in place goes up a level before any route is left.
    if (InPageBack::request(this)) return true;
    Router &r = router();
    if (r.canPop()) return r.pop();
    const auto path = r.currentPath();
    if (!path) return false;
    if (*path == QLatin1String("/otp-verify") || *path == QLatin1String("/forgot-password") ||
        *path == QLatin1String("/reset-password")) {
        r.go(QStringLiteral("/signin"));
        return true;
    }
    // Inside the signed-in frame the shell decides where a back step leads.
    if (ProtectedShell *shell = ProtectedShell::active(); shell && r.topRoute() && r.topRoute()->widget() == shell) {
        return shell->didPopRoute();
    }
    if (*path == QLatin1String("/waiter") || *path == QLatin1String("/waiter/select-branch")) {
        r.go(QStringLiteral("/dashboard"));
        return true;
    }
    return false;
}

void RootView::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Back || (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier)) {
        if (handleBack()) {
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

QCoro::Task<void> RootView::handleBeforeDesktopUpdateExit() {
    // Both triggers (the session's end, the update installer) share one run;
    // once it has run, later calls find nothing left to do.
    if (shutdownStarted_ && !shutdown_.isRunning()) co_return;
    shutdownStarted_ = true;
    const std::function<QCoro::Task<void>()> shutdown = [this]() { return shutdownDesktop(); };
    co_await shutdown_.run(shutdown);
}

QCoro::Task<void> RootView::shutdownDesktop() {
    try {
        root_->undoDeleteManager().flushAll();
    } catch (const std::exception &e) {
        qDebug().noquote() << "[RootView] shutdown: open delete not committed:" << e.what();
    }
    // The hub closes its sockets, then its requests still running get up to
    // 3 s to end before the database closes under their routes.
    try {
        if (lan::LanHubServer &hub = root_->lanHub().server(); hub.isRunning()) {
            if (!co_await hub.stopAndWait(std::chrono::seconds(3)))
                qDebug().noquote() << "[RootView] shutdown: hub requests still running after 3 s";
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "[RootView] shutdown: hub stop:" << e.what();
    }
    // Not awaited: the socket's goodbye need not reach the cloud before the exit.
    try {
        root_->realtimeService().disconnect();
    } catch (const std::exception &e) {
        qDebug().noquote() << "[RootView] shutdown: realtime disconnect:" << e.what();
    }
    try {
        root_->database().close();
    } catch (const std::exception &e) {
        qDebug().noquote() << "[RootView] shutdown: database close:" << e.what();
    }
    if (exit_) exit_(0);
    co_return;
}

} // namespace qiro::app
