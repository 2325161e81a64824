#include "shared/components/qiro_card_options_overlay.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

qreal CardOptionsPlacement::expectedMenuHeight(int n, bool destructive) {
  if (n <= 0) return 0;
  if (n <= 3) return n * 48 + 16;
  if (destructive) return (n / 2) * 46 + 52 + 16;
  return ((n + 1) / 2) * 46 + 16;
}

CardOptionsPlacement CardOptionsPlacement::compute(qreal H, const QRectF& card, bool wide, qreal topLimit,
                                                   qreal bottomInset, int n, bool destructive) {
  CardOptionsPlacement p;
  const qreal M = expectedMenuHeight(n, destructive);
  const qreal R = H - card.bottom() - bottomInset;
  const qreal A = card.top() - topLimit;
  p.above = M > R && A > R;
  p.maxMenuHeight = std::clamp((p.above ? A : R) - 8, 120.0, std::max(120.0, 0.48 * H));
  Q_UNUSED(wide);
  const qreal h = std::min(M, p.maxMenuHeight);
  p.menuRect = p.above ? QRectF(card.left(), card.top() - 8 - h, card.width(), h)
                       : QRectF(card.left(), card.bottom() + 8, card.width(), h);
  return p;
}

namespace {

class OptionTile : public QWidget {
 public:
  OptionTile(const QiroOverlayOption& o, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), o_(o), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(o.label);
    setFixedHeight(44);
    setMouseTracking(true);
    setObjectName(QStringLiteral("option_tile"));
  }
  const QiroOverlayOption& option() const { return o_; }

 protected:
  void enterEvent(QEnterEvent*) override { hover_ = true; update(); }
  void leaveEvent(QEvent*) override { hover_ = false; update(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    const ThemeData& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = o_.isDestructive ? t.colors.error : t.colors.onSurface;
    QColor bg = o_.isDestructive ? withOpacity(t.colors.error, hover_ ? 0.12 : 0.06)
                                 : (hover_ ? t.colors.surfaceContainerHigh : Qt::transparent);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, bg);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF ir(rtl ? width() - 12 - 20 : 12, (height() - 20) / 2.0, 20, 20);
    AppIcons::paint(p, o_.icon, ir, o_.isDestructive ? t.colors.error : t.colors.onSurfaceVariant, rtl);
    const QRectF tr = rtl ? QRectF(8, 0, width() - 12 - 20 - 10 - 8, height()) : QRectF(12 + 20 + 10, 0, width() - 50, height());
    drawElidedText(p, tr, o_.label, AppTypography::font(13, 600), fg, Qt::AlignLeading | Qt::AlignVCenter, rtl);
  }

 private:
  QiroOverlayOption o_;
  std::function<void()> onTap_;
  bool hover_ = false;
};

class MenuBox : public QWidget {
 public:
  using QWidget::QWidget;
  void paintEvent(QPaintEvent*) override {
    const ThemeData& t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, t.colors.surface);
    p.setPen(QPen(withOpacity(t.dividerColor, 0.7), 1));
    p.drawPath(path);
  }
};

class PreviewPicture : public QWidget {
 public:
  PreviewPicture(QPixmap pm, QWidget* parent) : QWidget(parent), pm_(std::move(pm)) {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(rect(), pm_);
  }

 private:
  QPixmap pm_;
};

}  // namespace

QiroCardOptionsOverlay::QiroCardOptionsOverlay(QWidget* cardBox, QRect cardRect, QList<QiroOverlayOption> options,
                                               QWidget* cardPreview, QWidget* parent)
    : QWidget(parent), cardBox_(cardBox), cardRect_(cardRect), options_(std::move(options)) {
  setObjectName(QStringLiteral("qiro_card_options_overlay"));
  preview_ = cardPreview ? cardPreview : (cardBox ? new PreviewPicture(cardBox->grab(), this) : nullptr);
  if (preview_) {
    preview_->setParent(this);
    preview_->show();
  }
  menu_ = new MenuBox(this);
  auto* ml = new QVBoxLayout(menu_);
  ml->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(menu_);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto select = [this](QVariant v) {
    if (auto* r = QiroModalRoute::of(this)) r->pop(std::move(v));
  };
  auto* grid = new QGridLayout(inner);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setSpacing(4);
  if (options_.size() <= 3) {
    int row = 0;
    for (const auto& o : options_) {
      auto* t = new OptionTile(o, [select, v = o.value] { select(v); }, inner);
      tiles_.append(t);
      grid->addWidget(t, row++, 0, 1, 2);
    }
  } else {
    QList<QiroOverlayOption> plain, destructive;
    for (const auto& o : options_) (o.isDestructive ? destructive : plain).append(o);
    int i = 0;
    for (const auto& o : plain) {
      auto* t = new OptionTile(o, [select, v = o.value] { select(v); }, inner);
      tiles_.append(t);
      const bool lastOdd = (i == plain.size() - 1) && (plain.size() % 2 == 1);
      grid->addWidget(t, i / 2, i % 2, 1, lastOdd ? 2 : 1);
      ++i;
    }
    int row = (int(plain.size()) + 1) / 2;
    if (!destructive.isEmpty()) {
      auto* line = new QWidget(inner);
      line->setFixedHeight(1);
      line->setAutoFillBackground(true);
      QPalette pal = line->palette();
      pal.setColor(QPalette::Window, AppTheme::of(parent).dividerColor);
      line->setPalette(pal);
      grid->addWidget(line, row++, 0, 1, 2);
      for (const auto& o : destructive) {
        auto* t = new OptionTile(o, [select, v = o.value] { select(v); }, inner);
        tiles_.append(t);
        grid->addWidget(t, row++, 0, 1, 2);
      }
    }
  }
  scroll_->setWidget(inner);
  inner->setAutoFillBackground(false);
  ml->addWidget(scroll_);
}

QRect QiroCardOptionsOverlay::currentCardRect() const {
  if (cardBox_ && cardBox_->isVisible() && cardBox_->width() > 0)
    return QRect(mapFromGlobal(cardBox_->mapToGlobal(QPoint(0, 0))), cardBox_->size());
  return QRect(mapFromGlobal(cardRect_.topLeft()), cardRect_.size());
}

void QiroCardOptionsOverlay::relayout() {
  const QRect card = currentCardRect();
  const bool wide = width() >= 900;
  const qreal topLimit = wide ? 24 : 12;
  const qreal bottomInset = wide ? 24 : 80;
  bool destructive = false;
  for (const auto& o : options_) destructive |= o.isDestructive;
  placement_ = CardOptionsPlacement::compute(height(), card, wide, topLimit, bottomInset, int(options_.size()), destructive);
  if (preview_) preview_->setGeometry(card);
  // Scale from 0.94 anchored at the card side; the fade is the dimming's.
  const qreal s = 0.94 + 0.06 * easeOutCubic(anim_);
  QRectF r = placement_.menuRect;
  const qreal w = r.width() * s, h = r.height() * s;
  const QPointF anchor = placement_.above ? QPointF(r.center().x(), r.bottom()) : QPointF(r.center().x(), r.top());
  r = placement_.above ? QRectF(anchor.x() - w / 2, anchor.y() - h, w, h) : QRectF(anchor.x() - w / 2, anchor.y(), w, h);
  menu_->setGeometry(r.toRect());
}

void QiroCardOptionsOverlay::setAnimationValue(qreal v) {
  anim_ = v;
  relayout();
  update();
}

void QiroCardOptionsOverlay::resizeEvent(QResizeEvent*) { relayout(); }

void QiroCardOptionsOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), withOpacity(Qt::black, 0.5 * std::clamp(anim_, 0.0, 1.0)));
  // Menu shadow (black 10 %, 0 by 4, blur 15).
  QPainterPath path;
  path.addRoundedRect(QRectF(menu_->geometry()), 16, 16);
  paintSoftShadow(p, path, withOpacity(Qt::black, 0.10 * anim_), 15, {0, 4});
}

void QiroCardOptionsOverlay::mouseReleaseEvent(QMouseEvent* e) {
  if (menu_->geometry().contains(e->position().toPoint())) return;
  if (auto* r = QiroModalRoute::of(this)) r->pop();
}

QiroModalRoute* QiroCardOptionsOverlay::open(QWidget* card, QList<QiroOverlayOption> options, QWidget* cardPreview) {
  if (!card || !card->window() || card->width() <= 0) return nullptr;
  QWidget* window = card->window();
  const QRect global(card->mapToGlobal(QPoint(0, 0)), card->size());
  auto* overlay = new QiroCardOptionsOverlay(card, global, std::move(options), cardPreview);
  QiroModalOptions o;
  o.presentation = QiroModalPresentation::overlay;
  o.barrier = Qt::transparent;
  auto* route = new QiroModalRoute(window, overlay, o);
  overlay->setGeometry(route->rect());
  auto* anim = new QVariantAnimation(overlay);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setDuration(300);
  QObject::connect(anim, &QVariantAnimation::valueChanged, overlay, [overlay](const QVariant& v) { overlay->setAnimationValue(v.toDouble()); });
  overlay->setAnimationValue(0);
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  return route;
}

QCoro::Task<std::optional<QVariant>> QiroCardOptionsOverlay::show(QWidget* card, QList<QiroOverlayOption> options,
                                                                  QWidget* cardPreview) {
  QiroModalRoute* route = open(card, std::move(options), cardPreview);
  if (!route) co_return std::nullopt;
  co_return co_await route->result();
}

}  // namespace qiro::app
