#pragma once

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/navigation/nav_icons.h"

namespace qiro::app {

class NavigationContext;
class ReorderDragStateNotifier;
class TutorialKeyRegistry;
class QiroBottomNavShortcutMenu;

// One shortcut of a hub's menu.
struct BottomNavShortcutItem {
    QString label;
    NavGlyph icon = NavGlyph::add;
    QString route;
    std::optional<QString> permissionModule; // none: everybody may use it
    bool isLocked = false;

    BottomNavShortcutItem copyWith(bool locked) const {
        BottomNavShortcutItem c = *this;
        c.isLocked = locked;
        return c;
    }
};

// One hub tab of the bar.
struct BottomNavTab {
    QString label;
    NavGlyph icon;
    QString tutorialKey;
    QStringList lockModules; // locked when none of them may be viewed; empty: never
};

// The main navigation of the signed-in shell on windows narrower than 900:
// a floating capsule with the four hub tabs, a sliding selection pill, a
// dot on the operations tab while orders are pending, locks on tabs the
// role may not open, and a shortcut menu on press-and-hold.
class QiroBottomNavigation : public QWidget {
    Q_OBJECT
public:
    struct Services {
        NavigationContext &navigation;
        ReorderDragStateNotifier *reorderDrag = nullptr;
        TutorialKeyRegistry *tutorials = nullptr;
        std::function<bool()> tutorialsEnabled;
        // Whether the theme switch wants animations to jump to their end.
        std::function<bool(const QWidget *)> snapAnimations;
    };

    static constexpr int kCapsuleHeight = 80;
    static constexpr int kLongPressMs = 280;

    QiroBottomNavigation(Services services, int currentIndex, std::function<void(int)> onTap,
                         QWidget *parent = nullptr);
    ~QiroBottomNavigation() override;

    static const QList<BottomNavTab> &tabs();
    static const QList<BottomNavShortcutItem> &shortcutsFor(int tab);
    static double bottomContentPadding(const QWidget *context);
    static double scrollableBottomPadding(const QWidget *context, bool hasFab = true);
    // The row of `items` that stands for `currentPath`, or -1.
    static int activeShortcut(const QList<BottomNavShortcutItem> &items, const QString &currentPath);

    void setCurrentIndex(int index);
    int selectedIndex() const { return selected_; }
    bool isTabLocked(int index) const;
    bool showsPendingDot() const;
    bool isHidden() const { return hiddenByDrag_; }
    std::optional<int> openMenuTab() const { return menuTab_; }
    QWidget *capsule() const { return capsule_; }
    QWidget *tabWidget(int index) const;
    QiroBottomNavShortcutMenu *shortcutMenu() const;
    int menuGeneration() const { return generation_; }

    // What a tap, a held press and the menu do (the tabs call these).
    void handleItemTap(int index);
    void showShortcutOverlay(int index);
    void dismissOverlay(std::function<void()> onDismissed = {});
    void removeOverlay();
    QRectF pillRect() const;
    // A duration for the bar's own animations: 0 while they should jump.
    int motionMs(int ms) const;
    // A tab's icon and label as shown now (they change over 180 ms).
    qreal tabIconScale(int index) const;
    QColor tabLabelColor(int index) const;
    int tabLabelWeight(int index) const;

    QSize sizeHint() const override;

signals:
    void layoutChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    friend class BottomNavTabButton;
    void pressDown(int index);
    void pressUp(int index);
    void pressCancel();
    void longPress(int index);
    void refresh();
    void placeFade();

    Services s_;
    std::function<void(int)> onTap_;
    int selected_;
    int given_;
    std::optional<int> menuTab_;
    QTimer pressTimer_;
    int pressedTab_ = -1;
    bool longPressed_ = false;
    bool hiddenByDrag_ = false;
    QWidget *capsule_ = nullptr;
    QList<QWidget *> tabs_;
    QPointer<QWidget> fade_;
    QVariantAnimation *pill_;
    QVariantAnimation *slide_;
    QVariantAnimation *menuAnim_;
    QPointer<QiroBottomNavShortcutMenu> menu_;
    int generation_ = 0;
    int pendingGeneration_ = -1;
    std::function<void()> pendingDismissed_;
};

// The floating menu of a hub's shortcuts above the bar, with a caret at the
// held tab and the window dimmed around a hole over the bar.
class QiroBottomNavShortcutMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 230;
    static constexpr int kSwapMs = 250;

    QiroBottomNavShortcutMenu(QWidget *window, QVariantAnimation *animation,
                              std::function<void(const BottomNavShortcutItem &)> onSelected,
                              std::function<void()> onDismiss);

    void setContent(QRectF navBarRect, QRectF anchorRect, QList<BottomNavShortcutItem> items, QString currentPath);
    // Left edge of the panel and the caret's centre from it, for a tab centre x.
    static std::pair<qreal, qreal> panelGeometry(qreal anchorCentreX, qreal windowWidth);
    QRectF panelRect() const;
    QList<QRectF> rowRects() const;
    // While the menu moves to another tab: the old and the new rows' opacity.
    std::pair<qreal, qreal> rowOpacities() const;
    QVariantAnimation *swapAnimation() const { return swap_; }
    const QList<BottomNavShortcutItem> &outgoingItems() const { return oldItems_; }
    const QList<BottomNavShortcutItem> &items() const { return items_; }
    int activeRow() const { return active_; }
    void choose(int row);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab moves between rows

private:
    void updateMask();
    static qreal heightFor(qsizetype rows);
    qreal swapProgress() const;
    qreal panelHeight() const;
    QList<QRectF> rowRectsFor(qsizetype count) const;
    void paintRows(QPainter &p, const QList<BottomNavShortcutItem> &items, int active, qreal a, qreal alpha) const;
    QVariantAnimation *animation_;
    QVariantAnimation *move_;
    QVariantAnimation *swap_;
    QList<BottomNavShortcutItem> oldItems_;
    int oldActive_ = -1;
    qreal fromHeight_ = 0;
    std::function<void(const BottomNavShortcutItem &)> onSelected_;
    std::function<void()> onDismiss_;
    QRectF bar_, anchor_;
    QList<BottomNavShortcutItem> items_;
    int active_ = -1;
    int focused_ = -1;
    qreal x_ = -1;
};

} // namespace qiro::app
