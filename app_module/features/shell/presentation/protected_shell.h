#pragma once

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/ui_presentation/router.h"
#include "features/shell/domain/shell_history.h"
#include "features/shell/presentation/hub_swipe_container.h"
#include "features/shell/presentation/shell_services.h"
#include "features/shell/presentation/side_navigation.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/navigation/speed_dial.h"

class QVariantAnimation;

namespace qiro::app {

class ThemeController;

struct AppPageHeaderServices;
class HubSwipeContainer;
class QiroBottomNavigation;
class SideNavigation;
class SpeedDialSlot;

// The frame around every signed-in page. At least 900 wide: the side
// navigation beside the page. Narrower: the four hubs on a pager with the
// bottom bar; other pages slide in over the hubs. Keeps the history that
// decides where a back step leads, highlights the hub of the page and places
// the page's speed dial.
class ProtectedShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWide = 900;
    static constexpr int kNestedMs = 300;
    static constexpr int kSwitchMs = 240;
    static constexpr int kPopToHubMs = 220;

    explicit ProtectedShell(ShellServices services, QWidget *parent = nullptr);
    ~ProtectedShell() override;

    // The shell created last, while it lives.
    static ProtectedShell *active();
    // The shell above `context` (or the active one) shows its side bar.
    static bool hasDesktopSidebar(const QWidget *context);
    // One back step in the shell above `context`; false when there is none.
    static bool pop(const QWidget *context, std::optional<QString> fallbackPath = std::nullopt);
    static bool wouldPopToHub(const QWidget *context);
    // The room toasts leave at the bottom.
    static double bottomToastClearance(bool wide, double bottomInset);
    // What page headers inside the shell use: the router and the shell's back step.
    // `theme` (given once by the shell's module) drives the headers' theme toggle.
    static const AppPageHeaderServices *headerServices(Router *router, ThemeController *theme = nullptr);

    // The router hands over the page of a new location.
    void showPage(QWidget *page, const RouteMatch &match);
    void handlePop(std::optional<QString> fallbackPath = std::nullopt);
    // Pages of the shell route are replaced, never stacked: a pop never lands on a hub.
    bool willPopShellRouteToHub() const { return false; }
    bool isDesktopLayout() const;
    double computeBottomClearanceAboveSafeArea(bool wide) const;
    // The system's back request.
    bool didPopRoute();
    // A tap on the bottom bar (narrow windows).
    void onTap(int index);

    // What tests and the root view read.
    int currentIndex() const { return history_.currentIndex(); }
    int hubPageIndex() const { return history_.hubPageIndex(); }
    const ShellHistory &history() const { return history_; }
    qreal nestedValue() const { return nested_; }
    bool isPoppingToHub() const { return poppingToHub_; }
    bool isSwitchingHub() const { return switchingHub_; }
    bool isTransitionRunning() const { return poppingToHub_ || switchingHub_; }
    bool exitPromptOpen() const { return exitPromptOpen_; }
    QString currentPath() const { return path_; }
    QWidget *currentPage() const { return page_; }
    QWidget *pageLayer() const { return pageLayer_; }
    SideNavigation *sideNavigation() const { return side_; }
    HubSwipeContainer *hubs() const { return hubs_; }
    QiroBottomNavigation *bottomNavigation() const { return bottomBar_; }
    SpeedDialSlot *speedDial() const { return speedDial_; }
    QWidget *assistantButton() const { return assistantButton_; }
    // Slides the speed dial in from past the right edge and out again.
    QVariantAnimation *speedDialSlide() const { return dialAnim_; }
    // The dial's distance from the page's right edge; negative while out.
    qreal speedDialOffset() const { return dialOffset_; }
    static constexpr int kSpeedDialHiddenOffset = -88;
    // Moves the floating buttons up or down when the update bar comes or goes.
    QVariantAnimation *floatingLift() const { return liftAnim_; }
    // Moves the assistant's button beside the speed dial and back to the corner.
    QVariantAnimation *assistantSlide() const { return asideAnim_; }
    // The assistant's button's distance from the page's right edge now.
    qreal assistantOffset() const { return asideOffset_; }
    static constexpr int kAssistantHiddenOffset = -148;
    // How far above the window's foot the floating buttons stand now.
    int shownFloatingBottom() const;
    ShellNavigationContext &navigation() const { return *nav_; }
    int lastTransitionMs() const { return lastTransitionMs_; }

signals:
    void layoutChanged(bool wide);

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void followLocation(const RouteMatch &match);
    void buildLayout(bool wide);
    void relayout();
    void applyMotion();
    void placeSpeedDial();
    void placeAssistantButton();
    void applySpeedDialOffset();
    bool speedDialEnabled() const;
    bool speedDialActive() const;
    // The assistant's button may show: the role has the assistant and the
    // floating buttons are not hidden.
    bool assistantShown() const;
    // The narrow window's update bar under the bottom bar, 0 while it is away.
    int updateDockHeight() const;
    // How far above the window's foot the floating buttons stand.
    int floatingBottom() const;
    // Eases the floating buttons to a new bottom once a layout is in place.
    void followFloatingBottom();
    // Eases the assistant's button sideways when the speed dial comes or goes.
    void followAssistantOffset();
    void animateNested(qreal target, int ms, QEasingCurve curve, std::function<void()> done);
    void onHubSwiped(int index);
    void switchToDifferentHub(int index);
    void popToParentHub(int index);
    void endTransition(int generation, int index);
    void setHeaderPath(const QString &path);
    void syncHeader(const QString &hubPath);
    void track(const QString &action, const QString &entityId);
    QCoro::Task<void> askExit();
    QWidget *hubPage(int index);

    ShellServices s_;
    std::unique_ptr<ShellNavigationContext> nav_;
    ShellHistory history_;
    QString path_;
    QString fromParam_;
    bool wide_ = false;
    bool built_ = false;
    QPointer<QWidget> page_;
    QWidget *pageLayer_ = nullptr;
    QPointer<SideNavigation> side_;
    QPointer<HubSwipeContainer> hubs_;
    QPointer<QiroBottomNavigation> bottomBar_;
    QPointer<SpeedDialSlot> speedDial_;
    QPointer<QWidget> assistantButton_;
    // The pages' own layers shown now (sheets over a page): the assistant's button steps aside.
    QList<QPointer<QWidget>> pageLayers_;
    QPointer<QWidget> updateCta_; // under the bottom bar of a narrow window
    QVariantAnimation *dialAnim_ = nullptr;
    qreal dialOffset_ = kSpeedDialHiddenOffset;
    QVariantAnimation *liftAnim_ = nullptr;
    qreal liftBottom_ = 0;
    int liftTarget_ = -1; // -1: no layout yet, the buttons take their place at once
    QVariantAnimation *asideAnim_ = nullptr;
    qreal asideOffset_ = 0;
    std::optional<int> asideTarget_; // none: not placed yet
    bool asideWide_ = false;
    bool dialShown_ = false;
    // The last look of the dial, slid out when its page dropped it at once.
    QPixmap dialLook_;
    QPointer<QWidget> dialGhost_;
    QVariantAnimation *nestedAnim_;
    qreal nested_ = 0;
    bool nestedReversing_ = false;
    bool poppingToHub_ = false;
    bool switchingHub_ = false;
    qreal switchDirection_ = 1.0;
    int transitionGeneration_ = 0;
    bool exitPromptOpen_ = false;
    int lastTransitionMs_ = 0;
};

// The router's view of the shell: forwards the pages to the widget, which
// the router owns and removes with the shell route.
class ProtectedShellView : public ShellView {
public:
    explicit ProtectedShellView(ShellServices services);
    QWidget *widget() override { return shell_; }
    void showPage(QWidget *page, const RouteMatch &match) override;
    ProtectedShell *shell() const { return shell_; }

private:
    QPointer<ProtectedShell> shell_;
};

} // namespace qiro::app
