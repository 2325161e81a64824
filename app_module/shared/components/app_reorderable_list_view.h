#pragma once

#include <QElapsedTimer>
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
class AppReorderableListView : public QScrollArea {
  Q_OBJECT
 public:
  using ItemBuilder = std::function<QWidget*(int index)>;

  explicit AppReorderableListView(QWidget* parent = nullptr);

  void setItems(int count, ItemBuilder builder);
  void reload();
  // 0 columns = list.
  void setGrid(int columns, int rowHeight, int columnSpacing = 12);
  void setContentPadding(QMargins m);
  void setReorderEnabled(bool e) { enabled_ = e; }
  void setHeader(QWidget* header);
  void setFooter(QWidget* footer);

  bool isGrid() const { return columns_ > 0; }
  bool isDragging() const { return dragIndex_ >= 0 && dragging_; }
  std::optional<int> insertIndex() const { return insertIndex_; }
  QWidget* itemAt(int index) const;
  QPoint slotOrigin(int index) const;  // laid-out top-left in the content widget
  QPointF itemOffset(int index) const;

  void cancelReorder();

  static constexpr int kDelayMs = 250;

 signals:
  void reorderStarted(int index);
  void reorderEnded(int insertIndex);
  void reordered(int oldIndex, int newIndex);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Item {
    QPointer<QWidget> widget;
    QPointF start, target;
    QVariantAnimation* anim = nullptr;
  };
  void layoutItems();
  QSize slotSize(int index) const;
  void press(int index, QPoint global);
  void dragStart();
  void dragUpdate(QPoint global);
  void dragEnd();
  void dragReset();
  void moveItemTo(int index, QPointF offset, bool animate);
  QPointF shownOffset(const Item& it) const;
  void autoScrollTick();
  int indexOfWidget(QObject* o) const;

  QWidget* content_;
  QWidget* header_ = nullptr;
  QWidget* footer_ = nullptr;
  ItemBuilder builder_;
  std::vector<Item> items_;
  int columns_ = 0, rowHeight_ = 0, columnSpacing_ = 12;
  QMargins padding_{16, 12, 16, 16};
  bool enabled_ = true;

  // Drag state.
  int dragIndex_ = -1;
  bool dragging_ = false;
  std::optional<int> insertIndex_;
  QPoint pressGlobal_;
  QTimer pressTimer_;
  QPointF dragOffset_;   // press point inside the item
  QPointF rawDrag_, dragPos_;
  QSizeF itemSize_;
  std::optional<ClampedListDragBoundaryDelegate> boundary_;
  std::map<int, QPointF> origins_;
  std::vector<std::pair<int, QPointF>> centres_;
  int scrollAtStart_ = 0;
  QLabel* proxy_ = nullptr;
  QVariantAnimation* dropAnim_ = nullptr;
  QTimer autoScroll_;
};

}  // namespace qiro::app
