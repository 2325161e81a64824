#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

class QScrollArea;

namespace qiro::app {

class QiroModalRoute;

struct QiroOverlayOption {
  QVariant value;
  AppIcon icon = AppIcon::none;
  QString label;
  bool isDestructive = false;
};

// Where the options menu goes relative to the pressed card.
struct CardOptionsPlacement {
  bool above = false;
  qreal maxMenuHeight = 0;
  QRectF menuRect;  // the menu's box (height = min(expected, max))

  static qreal expectedMenuHeight(int optionCount, bool hasDestructive);
  // area: the overlay's height H; card in overlay coordinates; wide = 900+.
  static CardOptionsPlacement compute(qreal areaHeight, const QRectF& card, bool wideScreen, qreal topLimit,
                                      qreal bottomInset, int optionCount, bool hasDestructive);
};

// Dims the screen, redraws the pressed card at its place and opens a small
// menu of its actions below it (or above when there is no room).
class QiroCardOptionsOverlay : public QWidget {
  Q_OBJECT
 public:
  QiroCardOptionsOverlay(QWidget* cardBox, QRect cardRect, QList<QiroOverlayOption> options,
                         QWidget* cardPreview, QWidget* parent = nullptr);

  // Opens the overlay for `card` and completes with the chosen value (none
  // when dismissed).
  static QCoro::Task<std::optional<QVariant>> show(QWidget* card, QList<QiroOverlayOption> options,
                                                   QWidget* cardPreview = nullptr);
  static QiroModalRoute* open(QWidget* card, QList<QiroOverlayOption> options, QWidget* cardPreview = nullptr);

  const CardOptionsPlacement& placement() const { return placement_; }
  QWidget* menu() const { return menu_; }
  QList<QWidget*> tiles() const { return tiles_; }
  void setAnimationValue(qreal v);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void relayout();
  QRect currentCardRect() const;
  QPointer<QWidget> cardBox_;
  QRect cardRect_;
  QList<QiroOverlayOption> options_;
  QWidget* preview_ = nullptr;
  QWidget* menu_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QList<QWidget*> tiles_;
  CardOptionsPlacement placement_;
  qreal anim_ = 1;
};

}  // namespace qiro::app
