#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "shared/components/reorder_engine.h"

class QLabel;

namespace qiro::app {

// Drag-to-reorder list (one column) or grid (2 columns, 12 apart, fixed row
// height): hold an item for 250 ms, drag, release; the others slide aside.
// An item (or a widget inside it) with the property "qiroDragZone" drags only
// from there: "rightQuarter" (the card's right quarter) or "none".
// Marks an entry of a reorderable list (its accessible container).
inline constexpr const char *kReorderableItemProperty = "qiroReorderableItem";

class AppReorderableListView : public QScrollArea {
    Q_OBJECT
    // Read by the app's mouse-drag scrolling, which leaves a running reorder alone.
    Q_PROPERTY(bool qiroKeepsMouseDrag READ isDragging)
public:
    using ItemBuilder = std::function<QWidget *(int index)>;

    explicit AppReorderableListView(QWidget *parent = nullptr);

    void setItems(int count, ItemBuilder builder);
    void reload();
    // A changed count: growing keeps a running drag (pages appended while the
    // user drags near the end); shrinking, or leaving the dragged index out,
    // cancels it.
    void setItemCount(int count);
    int itemCount() const { return int(items_.size()); }
    // Draws the lifted copy (defaults to the item itself).
    void setProxyBuilder(ItemBuilder builder) { proxyBuilder_ = std::move(builder); }
    // Called at each drag start; none: the viewport (and, in a grid, its sides).
    using BoundaryProvider = std::function<std::optional<ClampedListDragBoundaryDelegate>()>;
    void setDragBoundaryProvider(BoundaryProvider p) { boundaryProvider_ = std::move(p); }
    // 0 columns = list.
    void setGrid(int columns, int rowHeight, int columnSpacing = 12);
    void setContentPadding(QMargins m);
    void setReorderEnabled(bool e) { enabled_ = e; }
    void setHeader(QWidget *header);
    void setFooter(QWidget *footer);

    bool isGrid() const { return columns_ > 0; }
    bool isDragging() const { return dragIndex_ >= 0 && dragging_; }
    std::optional<int> insertIndex() const { return insertIndex_; }
    QWidget *itemAt(int index) const;
    QPoint slotOrigin(int index) const; // laid-out top-left in the content widget
    QPointF itemOffset(int index) const;

    void cancelReorder();

    static constexpr int kDelayMs = 250;

signals:
    void reorderStarted(int index);
    void reorderEnded(int insertIndex);
    void reordered(int oldIndex, int newIndex);
    // Every press and move over an item (global), and its release or cancel.
    void pointerMoved(QPointF global);
    void pointerEnded();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    struct Item {
        QPointer<QWidget> widget;
        QPointF start, target;
        QVariantAnimation *anim = nullptr;
        // While dragging: the item's picture, painted by the content in its place.
        QPixmap snapshot;
    };
    friend class ReorderContent;
    void layoutItems();
    // The slots of the last layout; while dragging they stand (the items do not change size).
    void computeSlots();
    void placeItem(int index);
    void takeSnapshots();
    void dropSnapshots();
    QSize slotSize(int index) const;
    void press(int index, QPoint global);
    void dragStart();
    void dragUpdate(QPoint global);
    void dragEnd();
    void dragReset();
    void moveItemTo(int index, QPointF offset, bool animate, bool relayout = true);
    QPointF shownOffset(const Item &it) const;
    void autoScrollTick();
    int indexOfWidget(QObject *o) const;
    bool inDragArea(int index, QPointF global) const;
    void placeProxy(QPoint topLeft); // unscaled top-left in the viewport
    QPoint proxyTopLeft_;
    QSize proxyBase_;
    qreal proxyScale_ = 1.0;

    QWidget *content_;
    QWidget *header_ = nullptr;
    QWidget *footer_ = nullptr;
    void addItemWidget(int index);
    ItemBuilder builder_, proxyBuilder_;
    BoundaryProvider boundaryProvider_;
    std::vector<Item> items_;
    std::vector<QRect> slots_;
    bool snapshots_ = false;
    int columns_ = 0, rowHeight_ = 0, columnSpacing_ = 12;
    QMargins padding_{16, 12, 16, 16};
    bool enabled_ = true;

    // Drag state.
    int dragIndex_ = -1;
    bool dragging_ = false;
    std::optional<int> insertIndex_;
    QPoint pressGlobal_;
    QTimer pressTimer_;
    QPointF dragOffset_; // press point inside the item
    QPointF rawDrag_, dragPos_;
    QSizeF itemSize_;
    std::optional<ClampedListDragBoundaryDelegate> boundary_;
    std::map<int, QPointF> origins_;
    std::vector<std::pair<int, QPointF>> centres_;
    int scrollAtStart_ = 0;
    QLabel *proxy_ = nullptr;
    QVariantAnimation *dropAnim_ = nullptr;
    QTimer autoScroll_;
};

class ReorderDragStateNotifier;

// The catalogue pages' reorderable body: header (leading view + count line),
// items as one column, or a 2-column grid on wide layouts (900+), centred in
// at most 1440; scrolls by itself near the top and bottom while dragging and
// keeps the app-wide drag state balanced.
class AppReorderableList : public QWidget {
    Q_OBJECT
public:
    using ItemBuilder = AppReorderableListView::ItemBuilder;

    explicit AppReorderableList(ReorderDragStateNotifier *dragState = nullptr, QWidget *parent = nullptr);
    ~AppReorderableList() override;

    // `proxyBuilder` draws the lifted copy that follows the pointer.
    void setItems(int count, ItemBuilder builder, ItemBuilder proxyBuilder = {});
    void setItemCount(int count) {
        count_ = count;
        view_->setItemCount(count);
    }
    void setHeader(QWidget *leading, QWidget *countLine);
    void setFooter(QWidget *footer) { view_->setFooter(footer); }
    void setContentPadding(QMargins m);
    void setReorderEnabled(bool e);
    // While the page's route is pushed or popped the list takes no drags.
    void setRouteAnimating(bool animating);
    void setGridItemHeight(int h);
    void setOnNearEnd(std::function<void()> f) { onNearEnd_ = std::move(f); }

    AppReorderableListView *view() const { return view_; }
    bool isWideLayout() const;
    int sideMargin() const;
    QMargins adjustedPadding() const;
    bool isDragActive() const { return dragging_; }
    std::optional<QPointF> pointerPosition() const { return pointer_; }
    std::optional<ClampedListDragBoundaryDelegate> dragBoundary() const;
    // One tick of the 16 ms auto-scroll check (public for tests).
    void autoScrollTick();
    void setPointerPositionForTest(std::optional<QPointF> p) { pointer_ = p; }

    static constexpr int kWideLayout = 900;
    static constexpr int kMaxContentWidth = 1440;

signals:
    void reorderStarted(int index);
    void reorderEnded(int index);
    void reordered(int oldIndex, int newIndex);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void applyLayout();
    void endDragState();
    ReorderDragStateNotifier *dragState_;
    AppReorderableListView *view_;
    QTimer autoScroll_;
    std::optional<QPointF> pointer_;
    std::function<void()> onNearEnd_;
    QMargins padding_{16, 12, 16, 16};
    int gridItemHeight_ = 192;
    bool enabled_ = true, routeAnimating_ = false, dragging_ = false;
    int count_ = 0;
};

} // namespace qiro::app
