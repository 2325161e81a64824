/*
 * Slides a layer holding the routed page against a container of hub pages, or sets the page beside
 * a side bar on wide windows. showPage() takes in a page and followLocation() brings history,
 * header, bars and floating buttons into line with the route. Taps, swipes and back requests run
 * the other way: they settle the target hub and then ask the router to go there, after the slide
 * when a page has to leave first. nested_ ties both directions together, 0 with the hub in place
 * and 1 with the page in place, and applyMotion() turns it into geometry. Follow-up work is often
 * queued with a zero timer, so it runs after the current event and must read the state afresh.
 */
#include "features/shell/presentation/protected_shell.h"

#include "core/state/theme_controller.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/state/reorder_drag_state_notifier.h"
#include "core/state/speed_dial_flags.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/in_page_back.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/route_paths.h"
#include "features/shell/domain/shell_hubs.h"
#include "features/shell/presentation/hub_pages.h"
#include "features/shell/presentation/hub_swipe_container.h"
#include "features/shell/presentation/placeholder_pages.h"
#include "features/shell/presentation/side_navigation.h"
#include "shared/components/app_motion.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/header/qiro_header_config.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/page_layer.h"

namespace qiro::app {

namespace {

// Holds the shell built last. The QPointer turns null by itself when that shell is destroyed, so
// callers need only a null check.
QPointer<ProtectedShell> &activeShell() {
    static QPointer<ProtectedShell> shell;
    return shell;
}

// The nearest shell among the widget and its parents wins. A null context, or a widget in a window
// outside the shell such as a top-level sheet, falls back to the active shell, so the result is
// null only when there is none at all.
ProtectedShell *shellFor(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *shell = qobject_cast<const ProtectedShell *>(w)) return const_cast<ProtectedShell *>(shell);
    }
    return activeShell().data();
}

} // namespace

// nav_ is built from s_, not from the parameter, whose contents have been moved away by then.
ProtectedShell::ProtectedShell(ShellServices services, QWidget *parent)
    : QWidget(parent),
      s_(std::move(services)),
      nav_(std::make_unique<ShellNavigationContext>(s_)),
      nestedAnim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("protectedShell"));
    activeShell() = this;
    pageLayer_ = new QWidget(this);
    pageLayer_->setObjectName(QStringLiteral("shellPageLayer"));
    // This connection serves only until the first animateNested(), which drops it and makes its
    // own.
    connect(nestedAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        nested_ = std::clamp(v.toReal(), 0.0, 1.0);
        applyMotion();
    });
    liftAnim_ = new QVariantAnimation(this);
    // Each step moves both floating buttons, as they share one height above the bottom edge.
    // placeAssistantButton() calls followFloatingBottom() again, which returns early because the
    // target has not changed.
    connect(liftAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        liftBottom_ = v.toReal();
        placeAssistantButton();
        if (speedDial_) applySpeedDialOffset();
    });
    asideAnim_ = new QVariantAnimation(this);
    connect(asideAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        asideOffset_ = v.toReal();
        placeAssistantButton();
    });
    // Once out past the edge it is hidden.
    connect(asideAnim_, &QAbstractAnimation::finished, this, [this] { placeAssistantButton(); });
    if (s_.speedDial && s_.speedDialFlags) {
        // Connected before the slot so the dial's look is kept before the slot
        // drops it, and can slide out.
        const auto keepLook = [this] {
            if (speedDial_ && speedDial_->fab() && dialShown_) dialLook_ = speedDial_->grab();
        };
        connect(s_.speedDial, &StateBase::changed, this, keepLook);
        connect(&s_.speedDialFlags->isSpeedDialActive, &StateBase::changed, this, keepLook);
        dialAnim_ = new QVariantAnimation(this);
        connect(dialAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            dialOffset_ = v.toReal();
            applySpeedDialOffset();
        });
        // On the last value the animation still counts as running, so the dial would stay visible.
        // This further pass sees it stopped and hides a dial that has slid out.
        connect(dialAnim_, &QAbstractAnimation::finished, this, [this] { applySpeedDialOffset(); });
        speedDial_ = new SpeedDialSlot(
            *s_.speedDial, s_.speedDialFlags->isSpeedDialActive,
            [flags = s_.speedDialFlags] { return flags->isSpeedDialActive.value(); }, s_.tutorials, {}, this);
        // Queued so that the direct slots of the same signal have returned first; the size hint
        // that placeSpeedDial() reads then belongs to the new state.
        connect(s_.speedDial, &StateBase::changed, this,
                [this] { QTimer::singleShot(0, this, [this] { placeSpeedDial(); }); });
        connect(&s_.speedDialFlags->isSpeedDialActive, &StateBase::changed, this,
                [this] { QTimer::singleShot(0, this, [this] { placeSpeedDial(); }); });
    }
    if (s_.assistantButton) {
        assistantButton_ = s_.assistantButton(this);
        if (assistantButton_) {
            // The button says whether it may be shown through its "assistantAllowed" property.
            assistantButton_->installEventFilter(this);
            // A page's own sheet layer shows or hides: seen through the application.
            qApp->installEventFilter(this);
            if (s_.fabVisibility)
                connect(s_.fabVisibility, &StateBase::changed, this, [this] { placeAssistantButton(); });
        }
    }
}

ProtectedShell::~ProtectedShell() {
    // A newer shell may already have taken the place of this one, and its registration must
    // survive.
    if (activeShell() == this) activeShell() = nullptr;
}

ProtectedShell *ProtectedShell::active() { return activeShell().data(); }

bool ProtectedShell::hasDesktopSidebar(const QWidget *context) {
    ProtectedShell *shell = shellFor(context);
    return shell && shell->isDesktopLayout();
}

// True means that a shell took the request, not that something closed: handlePop() may only ask
// whether to exit, or leave a dialog that cannot be dismissed open.
bool ProtectedShell::pop(const QWidget *context, std::optional<QString> fallbackPath) {
    ProtectedShell *shell = shellFor(context);
    if (!shell) return false;
    shell->handlePop(std::move(fallbackPath));
    return true;
}

bool ProtectedShell::wouldPopToHub(const QWidget *context) {
    ProtectedShell *shell = shellFor(context);
    return shell && shell->willPopShellRouteToHub();
}

// Without a shell there are no buttons to measure, so fixed distances stand in. With a narrow
// shell, no update bar and no floating button, an inset of 20 gives 20 + 92 + 16 = 128.
double ProtectedShell::bottomToastClearance(bool wide, double bottomInset) {
    ProtectedShell *shell = activeShell().data();
    if (!shell) return bottomInset + (wide ? 96 : 92);
    return bottomInset + shell->computeBottomClearanceAboveSafeArea(wide);
}

// One static object serves all callers, and each call overwrites its router and theme callbacks,
// so the pointer shows the values of the latest call. The callbacks keep the raw theme pointer,
// which must outlive any header that uses them.
const AppPageHeaderServices *ProtectedShell::headerServices(Router *router, ThemeController *theme) {
    static AppPageHeaderServices services = [] {
        AppPageHeaderServices s;
        s.hasDesktopSidebar = [](const QWidget *w) { return ProtectedShell::hasDesktopSidebar(w); };
        s.backShell.hasDesktopSidebar = s.hasDesktopSidebar;
        s.backShell.wouldPopToHub = [](const QWidget *w) { return ProtectedShell::wouldPopToHub(w); };
        // The lambda captures nothing, so the coroutine does not depend on the lambda object's
        // lifetime; the fallback path is kept in the coroutine's own frame.
        s.backShell.pop = [](QWidget *w, std::optional<QString> fallback) -> QCoro::Task<bool> {
            co_return ProtectedShell::pop(w, std::move(fallback));
        };
        return s;
    }();
    services.router = router;
    // Without these the headers' theme toggle played its motion and changed
    // nothing. A caller without the theme clears them rather than leave the
    // last root's controller behind (a header copies them when it is built).
    services.isDark =
        theme ? std::function<bool()>([theme] { return theme->value() == ThemeMode::Dark; }) : std::function<bool()>();
    services.setDark = theme ? std::function<void(bool)>([theme](bool dark) {
        theme->setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    })
                             : std::function<void(bool)>();
    return &services;
}

// Takes the larger of the window's and the shell's own width, because the two can differ while a
// resize is still passing through the layouts. A width of exactly kWide counts as wide.
bool ProtectedShell::isDesktopLayout() const {
    const QWidget *w = window();
    const int width = (w && w != this) ? std::max(w->width(), this->width()) : this->width();
    return width >= kWide;
}

bool ProtectedShell::speedDialEnabled() const { return !RoutePaths::suppressesShellSpeedDial(path_); }

bool ProtectedShell::speedDialActive() const {
    return speedDialEnabled() && s_.speedDialFlags && s_.speedDialFlags->isSpeedDialActive.value();
}

// A button that never set "assistantAllowed" yields an invalid property value, which reads as
// false, so it stays hidden until it allows itself. Without a visibility notifier the floating
// buttons count as shown.
bool ProtectedShell::assistantShown() const {
    return assistantButton_ && assistantButton_->property("assistantAllowed").toBool() &&
           (!s_.fabVisibility || s_.fabVisibility->value());
}

// isHidden() does not depend on whether the shell itself is on screen, as isVisible() would, so
// the height is right before the first show too.
int ProtectedShell::updateDockHeight() const {
    return !wide_ && updateCta_ && !updateCta_->isHidden() ? updateCta_->height() : 0;
}

// On a narrow window an update bar 48 high gives 92 + 48 + 12 = 152; without the bar it is 104.
int ProtectedShell::floatingBottom() const { return wide_ ? 24 : 92 + updateDockHeight() + 12; }

// A negative target means that nothing has been placed since the layout was built, so liftBottom_
// holds no usable height yet and the resting height is used.
int ProtectedShell::shownFloatingBottom() const {
    return liftTarget_ < 0 ? floatingBottom() : int(std::lround(liftBottom_));
}

// Moves the shared height of the floating buttons to its new target. It is called again on each
// frame of its own animation, so the target must be stored before start(); the early return then
// keeps the motion from restarting itself. A first placement, a zero duration or an invisible
// shell takes the height at once.
void ProtectedShell::followFloatingBottom() {
    const int target = floatingBottom();
    if (target == liftTarget_) return;
    const bool placed = liftTarget_ >= 0;
    liftTarget_ = target;
    liftAnim_->stop();
    const int ms = appMotionDuration(this, speedDialActive() ? 320 : 300);
    if (!placed || ms <= 0 || !isVisible()) {
        liftBottom_ = target;
        return;
    }
    liftAnim_->setDuration(ms);
    liftAnim_->setEasingCurve(speedDialActive() ? QEasingCurve::OutBack : QEasingCurve::InOutCubic);
    // Starting from the present height lets an interrupted move carry on from where it stands
    // instead of jumping.
    liftAnim_->setStartValue(liftBottom_);
    liftAnim_->setEndValue(qreal(target));
    liftAnim_->start();
}

// Chooses the assistant button's distance from the right edge: on a narrow window 16 alone, 92
// beside an active speed dial, and kAssistantHiddenOffset when the floating buttons are hidden. As
// with the height, target and layout are stored before the animation starts, because its steps
// lead back here through placeAssistantButton().
void ProtectedShell::followAssistantOffset() {
    const bool fabShown = !s_.fabVisibility || s_.fabVisibility->value();
    const int target = !fabShown ? kAssistantHiddenOffset : speedDialActive() ? (wide_ ? 100 : 92) : (wide_ ? 24 : 16);
    if (target == asideTarget_ && wide_ == asideWide_) return;
    // A first placement or a change of layout takes the new corner at once.
    const bool sameLayout = asideTarget_ && wide_ == asideWide_;
    asideTarget_ = target;
    asideWide_ = wide_;
    asideAnim_->stop();
    const bool active = speedDialActive();
    const int ms = appMotionDuration(this, active ? 320 : 300);
    if (!sameLayout || ms <= 0 || !isVisible()) {
        asideOffset_ = target;
        return;
    }
    asideAnim_->setDuration(ms);
    asideAnim_->setEasingCurve(active ? QEasingCurve::OutBack : QEasingCurve::InOutCubic);
    asideAnim_->setStartValue(asideOffset_);
    asideAnim_->setEndValue(qreal(target));
    asideAnim_->start();
}

// With an active dial on a narrow window and no update bar this is 0 + 92 + 12 + 64 + 12 = 180,
// and with neither button 108. On a wide window the dial gives 64 + 24 + 12 = 100, the assistant's
// button alone 88. The dial is tested first, so the sum covers one button and not both.
double ProtectedShell::computeBottomClearanceAboveSafeArea(bool wide) const {
    // A toast keeps clear of the floating buttons too: the speed dial, else the assistant's.
    const double a = speedDialActive() ? 64 : assistantShown() ? 52 : 0;
    if (wide) return a > 0 ? a + 24 + 12 : 24;
    const double d = updateDockHeight();
    return a > 0 ? d + 92 + 12 + a + 12 : d + 92 + 16;
}

// Builds the page the swipe container asks for by index. An index without a case of its own, 2
// among them, gives the dashboard.
QWidget *ProtectedShell::hubPage(int index) {
    HubPageContext c;
    c.services = s_;
    c.navigation = nav_.get();
    c.hasDesktopSidebar = [](const QWidget *w) { return ProtectedShell::hasDesktopSidebar(w); };
    switch (index) {
    case 0: return createOperationsHub(c);
    case 1: return createCatalogHubPage(c);
    case 3: return createLocationsHubPage(c);
    default:
        if (s_.dashboardPage) return s_.dashboardPage();
        // Without the dashboard's feature, its placeholder.
        return new PlaceholderWorkspacePage(
            QStringLiteral("داشبورد"), QStringLiteral("این بخش به‌زودی فعال می‌شود."),
            headerServices(s_.router), QStringLiteral("/dashboard"), nullptr, s_.branchSwitch);
    }
}

// Replaces the parts that differ between the two layouts. The page layer, the speed dial and the
// assistant's button are kept, so crossing the width limit does not rebuild the open page.
// Elsewhere a missing hubs_ is handled as the layout without swiping, where navigation goes
// straight to the router.
void ProtectedShell::buildLayout(bool wide) {
    wide_ = wide;
    built_ = true;
    // A new layout places its buttons at once.
    liftAnim_->stop();
    liftTarget_ = -1;
    delete side_;
    delete hubs_;
    delete bottomBar_;
    delete updateCta_;
    if (wide) {
        side_ = new SideNavigation(s_, *nav_, this);
        side_->syncPath(path_);
        side_->show();
    } else {
        QPointer<ProtectedShell> self(this);
        hubs_ = new HubSwipeContainer(
            history_.hubPageIndex(), [self](int i) { return self ? self->hubPage(i) : nullptr; },
            [self](int i) {
                if (self) self->onHubSwiped(i);
            },
            this);
        hubs_->show();
        QiroBottomNavigation::Services bs{*nav_, s_.reorderDrag, s_.tutorials, {}, {}};
        bottomBar_ = new QiroBottomNavigation(
            bs, history_.currentIndex(),
            [self](int i) {
                if (self) self->onTap(i);
            },
            this);
        bottomBar_->show();
        // Directly under the bottom bar: installing a downloaded update.
        if (s_.updateCta) {
            updateCta_ = s_.updateCta(this, false);
            updateCta_->installEventFilter(this);
        }
    }
    // The stacking order is set from back to front: page, bottom bar, update bar, dial. The new
    // widgets were created above the page layer and the dial, so the kept ones have to be raised
    // again.
    pageLayer_->raise();
    if (bottomBar_) bottomBar_->raise();
    if (updateCta_) updateCta_->raise();
    if (speedDial_) speedDial_->raise();
    // Geometry is settled before the signal goes out, so listeners find the new layout in place.
    relayout();
    emit layoutChanged(wide);
}

// Stacks the narrow layout from the bottom up: in a shell 800 high with an update bar of 48 and a
// bottom bar of 92, the bottom bar starts at y = 660. The page and the floating buttons are then
// placed against the result.
void ProtectedShell::relayout() {
    const int w = width(), h = height();
    if (wide_) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int sw = SideNavigation::kWidth;
        if (side_) side_->setGeometry(rtl ? w - sw : 0, 0, sw, h);
    } else {
        const int ch = updateCta_ && !updateCta_->isHidden() ? updateCta_->height() : 0;
        if (updateCta_) updateCta_->setGeometry(0, h - ch, w, ch);
        if (bottomBar_) {
            const int bh = bottomBar_->sizeHint().height();
            bottomBar_->setGeometry(0, h - ch - bh, w, bh);
        }
    }
    applyMotion();
    followFloatingBottom();
    placeSpeedDial();
}

// The page's room in shell coordinates. A wide window gives up the side bar's width, on the right
// for right-to-left layouts, and the width never goes below zero. On a narrow window the page
// covers the full height, bars included.
static QRect pageArea(const QWidget *shell, bool wide) {
    const int w = shell->width(), h = shell->height();
    if (!wide) return QRect(0, 0, w, h);
    const bool rtl = shell->layoutDirection() == Qt::RightToLeft;
    const int sw = SideNavigation::kWidth;
    return QRect(rtl ? 0 : sw, 0, std::max(0, w - sw), h);
}

// Places both layers from nested_ alone, so it can be called at any time without starting a
// motion. The two stay one page width apart: at a width of 400, direction 1 and an eased progress
// of 0.875, the hubs sit at -350 and the page at 50. A wide layout has no slide and shows the page
// in its full area.
void ProtectedShell::applyMotion() {
    const QRect area = pageArea(this, wide_);
    if (wide_) {
        pageLayer_->setGeometry(area);
        pageLayer_->show();
        return;
    }
    const qreal t = std::clamp(nested_, 0.0, 1.0);
    const bool running = isTransitionRunning();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The sign says from which side the page comes: 1 is the right edge, -1 the left. A hub switch
    // brings its own sign, so that the motion agrees with the order of the tabs.
    const qreal c = switchingHub_ ? switchDirection_ : (rtl ? -1.0 : 1.0);
    // The easing happens here and nowhere else. Halfway, an opening page has gone 0.875 of the
    // way, while a leaving one, on the other curve, has 0.125 of the progress left.
    const QEasingCurve curve(!nestedReversing_ && !running ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    const qreal e = curve.valueForProgress(t);
    const bool onHub = RoutePaths::isHubPath(path_);
    const int w = area.width();
    if (hubs_) {
        // The hubs take pointers and run their tickers only at rest on a hub route or during a
        // transition to one, not while they lie under an open page.
        const bool settled = onHub && !switchingHub_ && t == 0;
        hubs_->setAttribute(Qt::WA_TransparentForMouseEvents, !(settled || running));
        hubs_->setTickersEnabled(settled || running);
        if (!settled && !running && t >= 1) {
            hubs_->hide();
        } else {
            hubs_->setGeometry(area.translated(int(std::lround(-c * e * w)), 0));
            hubs_->show();
        }
    }
    // The path is tested as well as the progress: just after a page opens, nested_ is still 0, and
    // the layer must then be shown at the edge, ready to slide in.
    if (t <= 0 && onHub && !running) {
        pageLayer_->hide();
    } else if (t >= 1 && !running) {
        pageLayer_->setGeometry(area);
        pageLayer_->show();
    } else {
        pageLayer_->setGeometry(area.translated(int(std::lround(c * (1 - e) * w)), 0));
        pageLayer_->show();
    }
}

// The assistant's button sits at the page's other bottom corner from the
// speed dial, above the page, and hides with the shell's floating buttons.
void ProtectedShell::placeAssistantButton() {
    // This comes before the null check because the speed dial uses the same height, also when
    // there is no assistant's button.
    followFloatingBottom();
    if (!assistantButton_) return;
    const QRect area = pageArea(this, wide_);
    const QSize size = assistantButton_->sizeHint();
    // Beside the speed dial while it shows, else in its corner; on narrow
    // windows above the bottom bar (and the update bar), never over its tabs.
    followAssistantOffset();
    const int offset = int(std::lround(asideOffset_));
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. In an area 400 wide
    // starting at 0, an offset of 16 and a button 52 wide give x = 332. The corner is the right
    // one in both layout directions.
    const QRect r(
        QPoint(area.right() + 1 - offset - size.width(), area.bottom() + 1 - shownFloatingBottom() - size.height()),
        size);
    assistantButton_->setGeometry(r);
    // Past the page's edge it is cut off, never drawn over the side bar.
    const QRect visiblePart = area.intersected(r).translated(-r.topLeft());
    // An empty region would remove the mask and show the whole button, so a button entirely
    // outside the area gets a single pixel instead.
    if (visiblePart.size() == r.size())
        assistantButton_->clearMask();
    else
        assistantButton_->setMask(visiblePart.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(visiblePart));
    const bool allowed = assistantButton_->property("assistantAllowed").toBool();
    const bool fabShown = !s_.fabVisibility || s_.fabVisibility->value();
    // Layers that are gone, hidden or in another window are dropped before the overlap test, since
    // mapTo() below needs the window to be an ancestor of the layer. This is also the only place
    // where the list shrinks.
    pageLayers_.removeIf([this](const QPointer<QWidget> &layer) {
        return !layer || !layer->isVisible() || layer->window() != window();
    });
    // Aside while a shown layer (a sheet, or a sheet's row of actions) lies under the button.
    const QRect button(assistantButton_->mapTo(window(), QPoint(0, 0)), assistantButton_->size());
    const bool covering = std::any_of(pageLayers_.begin(), pageLayers_.end(), [this, &button](const auto &layer) {
        return QRect(layer->mapTo(window(), QPoint(0, 0)), layer->size()).intersects(button);
    });
    // Hidden, it slides out past the edge and takes no pointers on the way.
    const bool sliding = asideAnim_->state() != QAbstractAnimation::Stopped;
    assistantButton_->setAttribute(Qt::WA_TransparentForMouseEvents, !fabShown);
    // The slide keeps the button visible after the floating buttons are switched off; the
    // animation's finished handler comes back here and hides it. Losing permission or being
    // covered hides it at once.
    assistantButton_->setVisible(allowed && (fabShown || sliding) && !covering);
    assistantButton_->raise();
}

// Installed on the application when there is an assistant's button, so it sees events of unrelated
// objects: the event type is tested before the layer check. It only observes and takes no event
// away from its receiver.
bool ProtectedShell::eventFilter(QObject *watched, QEvent *event) {
    // The update bar came or went: the bottom bar moves with it.
    if (watched == updateCta_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Resize))
        QTimer::singleShot(0, this, [self = QPointer<ProtectedShell>(this)] {
            if (self) self->relayout();
        });
    if (watched == assistantButton_ && event->type() == QEvent::DynamicPropertyChange)
        QTimer::singleShot(0, this, [this] { placeAssistantButton(); });
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize || type == QEvent::Move) &&
        assistantButton_ && isPageLayer(watched)) {
        auto *layer = static_cast<QWidget *>(watched);
        // A hiding layer is not removed here; the queued placement finds it invisible and drops
        // it.
        if (type != QEvent::Hide && layer->isVisible() && !pageLayers_.contains(layer)) pageLayers_ << layer;
        QTimer::singleShot(0, this, [self = QPointer<ProtectedShell>(this)] {
            if (self) self->placeAssistantButton();
        });
    }
    return QWidget::eventFilter(watched, event);
}

// Decides whether the dial should be in or out and starts the slide when that changes. An empty
// size hint means there is no dial to show. The assistant's button goes first, as that also
// updates the shared height that the dial reads.
void ProtectedShell::placeSpeedDial() {
    placeAssistantButton();
    if (!speedDial_) return;
    const bool shown = speedDialEnabled() && !speedDial_->sizeHint().isEmpty();
    const qreal target = shown ? (wide_ ? 24 : 16) : kSpeedDialHiddenOffset;
    if (shown != dialShown_) {
        dialShown_ = shown;
        // A picture kept from an earlier dial must not turn up once a new one is in.
        if (shown) dialLook_ = QPixmap();
        const int ms = appMotionDuration(this, shown ? 320 : 300);
        dialAnim_->stop();
        if (ms > 0) {
            dialAnim_->setDuration(ms);
            dialAnim_->setEasingCurve(shown ? QEasingCurve::OutBack : QEasingCurve::InOutCubic);
            dialAnim_->setStartValue(dialOffset_);
            dialAnim_->setEndValue(target);
            dialAnim_->start();
            return;
        }
    }
    // While a slide is running the offset belongs to the animation. Otherwise the target applies
    // directly, which also covers a duration of zero and a change between the 24 and 16 margins.
    if (dialAnim_->state() == QAbstractAnimation::Stopped) dialOffset_ = target;
    applySpeedDialOffset();
}

// Draws the state that placeSpeedDial() chose. A dial that still has content, on a path that
// suppresses it for instance, slides out itself; one whose content is already gone is replaced by
// its picture.
void ProtectedShell::applySpeedDialOffset() {
    if (!speedDial_) return;
    const bool moving = dialAnim_->state() != QAbstractAnimation::Stopped;
    const QRect area = pageArea(this, wide_);
    const int size = SpeedDialFab::kSize;
    // Narrow: above the bottom bar and the update bar, never over their tabs.
    const int bottom = shownFloatingBottom();
    const QRect r(area.right() + 1 - int(std::lround(dialOffset_)) - size, area.bottom() + 1 - bottom - size, size,
                  size);
    const bool filled = !speedDial_->sizeHint().isEmpty();
    // It takes no pointers while out or on its way out.
    speedDial_->setAttribute(Qt::WA_TransparentForMouseEvents, !dialShown_);
    speedDial_->setVisible(filled && (dialShown_ || moving));
    // Past the page's edge it is cut off, as it would be inside the page.
    const QRect visiblePart = area.intersected(r).translated(-r.topLeft());
    if (speedDial_->isVisible()) {
        speedDial_->setGeometry(r);
        if (visiblePart.size() == r.size()) {
            speedDial_->clearMask();
        } else {
            speedDial_->setMask(visiblePart.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(visiblePart));
        }
        speedDial_->raise();
    }
    // A dial whose page dropped it slides out as its last look.
    const bool ghost = !filled && moving && !dialShown_ && !dialLook_.isNull();
    if (ghost) {
        if (!dialGhost_) {
            auto *label = new QLabel(this);
            label->setObjectName(QStringLiteral("speedDialLeaving"));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            dialGhost_ = label;
        }
        static_cast<QLabel *>(dialGhost_.data())->setPixmap(dialLook_);
        // The pixmap's logical size is used, since its pixel size is larger on a high-density
        // screen.
        dialGhost_->setGeometry(QRect(r.topLeft(), dialLook_.deviceIndependentSize().toSize()));
        const QRect ghostPart = area.intersected(dialGhost_->geometry()).translated(-r.topLeft());
        dialGhost_->setMask(ghostPart.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(ghostPart));
        dialGhost_->show();
        dialGhost_->raise();
    } else if (dialGhost_) {
        dialGhost_->hide();
    }
}

// Builds the layout on the first resize and again only when the width limit is crossed; other
// resizes just place the existing parts.
void ProtectedShell::resizeEvent(QResizeEvent *) {
    const bool wide = isDesktopLayout();
    if (!built_ || wide != wide_) {
        buildLayout(wide);
        // A hub page has no place on a wide window; the route's own redirect
        // decides where it goes.
        if (wide && s_.router && RoutePaths::isHubPath(path_) && path_ != QLatin1String("/dashboard")) {
            QPointer<ProtectedShell> self(this);
            // Queued so that no navigation happens inside the resize event. The width is tested
            // again because the window may have become narrow in the meantime, and the path is
            // read at that later moment.
            QTimer::singleShot(0, this, [self] {
                if (self && self->s_.router && self->isDesktopLayout()) self->s_.router->go(self->path_);
            });
        }
        return;
    }
    relayout();
}

void ProtectedShell::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

// Takes ownership of the page, which must not be the one already shown, as that one is deleted.
// The old page is hidden at once, so the layout gives its room to the new one, but deleted later
// because its own code may still be running further up the call stack.
void ProtectedShell::showPage(QWidget *page, const RouteMatch &match) {
    QWidget *old = page_;
    page_ = page;
    page->setParent(pageLayer_);
    if (!pageLayer_->layout()) {
        auto *l = new QVBoxLayout(pageLayer_);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    pageLayer_->layout()->addWidget(page);
    page->show();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    followLocation(match);
}

// Brings the shell into line with a route that has already changed. The previous path and the
// running state are read before history_.follow() records the new path; the choice between
// snapping and sliding rests on these old values.
void ProtectedShell::followLocation(const RouteMatch &match) {
    const QString path = match.path;
    const QString from = match.query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded);
    const std::optional<QString> previous = history_.lastPath();
    const bool running = isTransitionRunning();
    path_ = path;
    fromParam_ = from;
    const bool changed = history_.follow(path, from, running);
    QPointer<ProtectedShell> self(this);
    if (!previous) {
        // A deep link shows its page at once.
        nested_ = RoutePaths::isHubPath(path) ? 0 : 1;
        QTimer::singleShot(0, this, [self, path] {
            if (self) self->setHeaderPath(path);
        });
    } else if (changed) {
        QTimer::singleShot(0, this, [self, path] {
            if (self) self->setHeaderPath(path);
        });
        const bool wasHub = RoutePaths::isHubPath(*previous);
        const bool isHub = RoutePaths::isHubPath(path);
        // From a hub to a page: progress is set to 0 first, so the page waits at the edge until
        // the queued slide starts. That slide is dropped if by then the route is a hub again or a
        // transition is running. A wide window goes straight to 1.
        if (wasHub && !isHub && !running) {
            nestedAnim_->stop();
            nested_ = 0;
            if (!wide_) {
                QTimer::singleShot(0, this, [self] {
                    if (!self || RoutePaths::isHubPath(self->path_) || self->isTransitionRunning()) return;
                    self->animateNested(1, kNestedMs, QEasingCurve::OutCubic, {});
                });
            } else {
                nested_ = 1;
            }
        } else if (!wasHub && isHub) {
            // During a transition to a hub the animation owns the progress, and resetting it here
            // would cut the slide short.
            if (!running) {
                nestedAnim_->stop();
                nested_ = 0;
            }
            QTimer::singleShot(0, this, [self] {
                if (self && self->s_.speedDial) self->s_.speedDial->forceReset();
            });
        } else if (!isHub && !running && nested_ < 1 && !nestedAnim_->state()) {
            nested_ = 1;
        }
        // Drag state and hidden floating buttons belong to the page just left and must not carry
        // over to the next one.
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            if (self->s_.reorderDrag) self->s_.reorderDrag->reset();
            if (self->s_.fabVisibility) self->s_.fabVisibility->set(true);
        });
    }
    if (!built_ && width() > 0 && window()) buildLayout(isDesktopLayout());
    if (side_) side_->syncPath(path);
    if (hubs_) hubs_->setCurrentIndex(history_.hubPageIndex());
    if (bottomBar_) bottomBar_->setCurrentIndex(history_.currentIndex());
    applyMotion();
    followFloatingBottom();
    placeSpeedDial();
}

// Runs nested_ from its present value to the target. Dropping the old connections also drops the
// previous run's finished handler, so the done callback of an interrupted run is never called. The
// duration is not shortened for a partial distance, and done, which may be empty, comes after the
// final geometry.
void ProtectedShell::animateNested(qreal target, int ms, QEasingCurve curve, std::function<void()> done) {
    nestedAnim_->stop();
    nestedAnim_->disconnect(this);
    connect(nestedAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        nested_ = std::clamp(v.toReal(), 0.0, 1.0);
        applyMotion();
    });
    // Tells applyMotion() which curve to use: going from 0.4 to 0 counts as reversing, from 0 to 1
    // does not.
    nestedReversing_ = target < nested_;
    lastTransitionMs_ = ms;
    // The curve is applied where the layers move; the controller runs linear.
    Q_UNUSED(curve);
    nestedAnim_->setEasingCurve(QEasingCurve::Linear);
    nestedAnim_->setStartValue(nested_);
    nestedAnim_->setEndValue(target);
    nestedAnim_->setDuration(ms);
    connect(nestedAnim_, &QVariantAnimation::finished, this, [this, target, done = std::move(done)] {
        nested_ = target;
        nestedReversing_ = false;
        applyMotion();
        if (done) done();
    });
    nestedAnim_->start();
}

void ProtectedShell::setHeaderPath(const QString &path) {
    if (!s_.header) return;
    if (s_.header->currentRoutePath() != path) s_.header->setRoutePath(path);
}

// The page view is reported only if the router really stands on this hub when the timer fires; a
// redirect or a quick further navigation leaves it out.
void ProtectedShell::syncHeader(const QString &hubPath) {
    QPointer<ProtectedShell> self(this);
    QTimer::singleShot(0, this, [self, hubPath] {
        if (!self) return;
        self->setHeaderPath(hubPath);
        // A hub reached by a switch, a pop or a swipe may start its intro.
        if (self->s_.tutorials && self->s_.router && self->s_.router->currentPath() == hubPath)
            self->s_.tutorials->reportPageView(hubPath, self);
    });
}

void ProtectedShell::track(const QString &action, const QString &entityId) {
    if (s_.tracker) s_.tracker->trackAction(action, entityId, QStringLiteral("hub_navigation"));
}

static void closePopups(QWidget *window) {
    for (QiroModalRoute *route : QiroModalRoute::routes(window)) {
        // A popup already on its way out must not be popped a second time.
        if (!route->isClosing()) route->pop();
    }
    if (ModalHost *modals = ModalHost::of(window)) modals->closeAll();
}

// On a hub the tap moves the container, or goes to the route directly when there is none. On a
// page, the tab the page belongs to pops back to its hub, and another tab switches hubs.
void ProtectedShell::onTap(int index) {
    closePopups(window());
    // Read before the new index is stored, because the fallback is the current index and would
    // otherwise always equal the tapped one.
    const int previous = history_.selectedIndex(path_, fromParam_).value_or(history_.currentIndex());
    history_.setCurrentIndex(index);
    if (RoutePaths::isHubPath(path_)) {
        if (!hubs_) {
            onHubSwiped(index);
            return;
        }
        const QString hub = ShellHubs::hubPath(index);
        track(QStringLiteral("tab_tap"), hub);
        setHeaderPath(hub);
        hubs_->animateToTab(index);
        return;
    }
    if (index == previous) {
        popToParentHub(index);
    } else {
        switchToDifferentHub(index);
    }
}

void ProtectedShell::onHubSwiped(int index) {
    const QString hub = ShellHubs::hubPath(index);
    // Both must match: after a tap the index is already the new one while the path is still the
    // old, and that case has to go on to the router.
    if (path_ == hub && history_.currentIndex() == index) return;
    // The indexes are stored before the router moves, since followLocation() sets the bar and the
    // container from the history.
    history_.setIndexes(index, index);
    if (bottomBar_) bottomBar_->setCurrentIndex(index);
    setHeaderPath(hub);
    if (s_.router) s_.router->go(hub);
    track(QStringLiteral("hub_settle"), hub);
    syncHeader(hub);
}

// Slides the open page away to show another hub. The container jumps to that hub at the start,
// while it is covered, and the router follows only in endTransition(), so the old page stays alive
// for the whole slide.
void ProtectedShell::switchToDifferentHub(int index) {
    const int generation = ++transitionGeneration_;
    switchingHub_ = true;
    poppingToHub_ = false;
    if (index == ShellHubs::kDashboard) history_.clear();
    const int previous = history_.selectedIndex(path_, fromParam_).value_or(history_.currentIndex());
    const bool forward = previous < index;
    history_.setIndexes(index, index);
    if (hubs_) hubs_->jumpToTab(index);
    if (bottomBar_) bottomBar_->setCurrentIndex(index);
    const QString hub = ShellHubs::hubPath(index);
    setHeaderPath(hub);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Left to right, going from tab 1 to tab 3 gives -1: the page leaves to the left and the hub
    // comes from the right. Going back, or going forward in a right-to-left layout, gives 1.
    switchDirection_ = (rtl != forward) ? -1.0 : 1.0;
    track(QStringLiteral("cross_hub_tab_tap"), hub);
    QPointer<ProtectedShell> self(this);
    animateNested(0, kSwitchMs, QEasingCurve::InCubic, [self, generation, index] {
        if (self) self->endTransition(generation, index);
    });
}

// Like a hub switch, but for the page's own hub: with switchingHub_ off, applyMotion() uses the
// layout's default direction, so the page leaves by the side it came from.
void ProtectedShell::popToParentHub(int index) {
    const int generation = ++transitionGeneration_;
    poppingToHub_ = true;
    switchingHub_ = false;
    if (index == ShellHubs::kDashboard) history_.clear();
    history_.setIndexes(index, index);
    if (hubs_) hubs_->jumpToTab(index);
    if (bottomBar_) bottomBar_->setCurrentIndex(index);
    const QString hub = ShellHubs::hubPath(index);
    setHeaderPath(hub);
    track(QStringLiteral("pop_to_hub"), hub);
    QPointer<ProtectedShell> self(this);
    animateNested(0, kPopToHubMs, QEasingCurve::InCubic, [self, generation, index] {
        if (self) self->endTransition(generation, index);
    });
}

// Only the latest switch or pop may navigate; an older one finds the counter moved on and stops.
// The flags are cleared before the router moves, so the route change is not handled as part of a
// running transition.
void ProtectedShell::endTransition(int generation, int index) {
    if (generation != transitionGeneration_) return;
    switchingHub_ = false;
    poppingToHub_ = false;
    history_.setIndexes(index, index);
    const QString hub = ShellHubs::hubPath(index);
    if (s_.router) s_.router->go(hub);
    syncHeader(hub);
    applyMotion();
}

// Works from the topmost thing down: dialogs, modals, levels within the page, the router's stack,
// and last the shell's own history. One request does at most one of these. A dialog already
// closing, or a modal that may not be dismissed, still uses up the request, so the page beneath
// does not move.
void ProtectedShell::handlePop(std::optional<QString> fallbackPath) {
    QPointer<ProtectedShell> self(this);
    // Dialogs and sheets close first.
    if (QiroModalRoute *route = QiroModalRoute::top(window())) {
        if (!route->isClosing()) route->maybePop();
        return;
    }
    if (ModalHost *modals = ModalHost::of(this); modals && modals->topRoute()) {
        if (modals->topRoute()->isDismissible()) modals->topRoute()->close();
        return;
    }
    // A page that drills down in place goes up a level first.
    if (InPageBack::request(this)) return;
    // A pop that ends on a hub is left to the history step below, which can slide the page out
    // instead of just replacing it.
    if (s_.router && s_.router->canPop() && !willPopShellRouteToHub()) {
        s_.router->pop();
        return;
    }
    const ShellHistory::BackStep step = history_.back(path_, fromParam_, fallbackPath, isDesktopLayout());
    switch (step.kind) {
    case ShellHistory::BackStep::Kind::exitPrompt:
        // Pressing back again while the question is open must not open a second one.
        if (!exitPromptOpen_) common::spawn(askExit(), QStringLiteral("exit question"));
        return;
    case ShellHistory::BackStep::Kind::dashboardHub:
        if (!hubs_) {
            if (s_.router) s_.router->go(QStringLiteral("/dashboard"));
        } else {
            onTap(ShellHubs::kDashboard);
        }
        return;
    case ShellHistory::BackStep::Kind::popToHub: popToParentHub(step.hubIndex); return;
    case ShellHistory::BackStep::Kind::go:
        setHeaderPath(step.target);
        if (s_.router) s_.router->go(step.target);
        return;
    }
}

// Always reports the request as handled, so a system back does not go on to a default action;
// leaving goes through the exit question.
bool ProtectedShell::didPopRoute() {
    handlePop();
    return true;
}

// The flag is set before the first suspension, so a second request already sees it. The shell may
// be destroyed while the sheet is open, so members are used only after self has been checked. A
// sheet that fails with an exception counts as a no.
QCoro::Task<void> ProtectedShell::askExit() {
    exitPromptOpen_ = true;
    QPointer<ProtectedShell> self(this);
    bool confirmed = false;
    try {
        confirmed = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("خروج"),
            QStringLiteral("آیا می‌خواهید از برنامه خارج شوید؟"),
            QStringLiteral("خروج از برنامه"), QStringLiteral("انصراف"), true);
    } catch (...) {
        confirmed = false;
    }
    if (!self) co_return;
    exitPromptOpen_ = false;
    if (confirmed && s_.closeApplication) s_.closeApplication();
}

ProtectedShellView::ProtectedShellView(ShellServices services) : shell_(new ProtectedShell(std::move(services))) {}

void ProtectedShellView::showPage(QWidget *page, const RouteMatch &match) {
    if (shell_) {
        shell_->showPage(page, match);
    } else {
        // The caller has handed the page over, so with the shell gone it is deleted here instead
        // of leaking.
        delete page;
    }
}

} // namespace qiro::app
