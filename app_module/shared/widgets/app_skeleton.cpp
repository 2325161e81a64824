/*
 * Draws grey placeholder blocks with a fading disc of light that grows from their top-right
 * corner, and arranges them into loading layouts. A looping animation supplies a value from 0 to
 * 1; a block shifts it by its phase offset, turns it into a radius and an opacity, and paints the
 * result. Blocks inside a group read the group's animation and so stay in step, while a block with
 * no group around it runs its own.
 */
#include "shared/widgets/app_skeleton.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

// For a 30 by 40 block the diagonal is 50, so an eased value of 0.5 gives radius 30 and opacity
// 0.5. An eased value of 1, or an empty size, returns the default pulse, which is not visible.
SkeletonPulse SkeletonPulse::at(qreal progress, QSizeF size) {
    const qreal e = easeOutQuadBezier(progress);
    if (1 - e <= 0) return {};
    const qreal r = std::hypot(size.width(), size.height()) * 1.2 * e;
    if (r <= 0) return {};
    return {r, 1 - e};
}

qreal SkeletonPulse::shifted(qreal value, qreal phaseOffset) {
    qreal p = value - phaseOffset;
    if (p < 0) p += 1;
    return p;
}

namespace {
QVariantAnimation *makeLoop(QObject *parent, int ms) {
    auto *a = new QVariantAnimation(parent);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setLoopCount(-1);
    return a;
}
} // namespace

AppSkeletonGroup::AppSkeletonGroup(QWidget *parent, int periodMs)
    : QWidget(parent), controller_(makeLoop(this, periodMs)) {
    controller_->start();
}

AppSkeletonGroup *AppSkeletonGroup::maybeOf(const QWidget *w) {
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *g = qobject_cast<AppSkeletonGroup *>(p)) return g;
    return nullptr;
}

AppSkeleton::AppSkeleton(qreal width, qreal height, SkeletonShape shape, std::optional<CornerRadii> borderRadius,
                         qreal phaseOffset, QWidget *parent)
    : QWidget(parent), w_(width), h_(height), shape_(shape), radius_(borderRadius), phaseOffset_(phaseOffset) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (w_ >= 0 && h_ >= 0)
        setFixedSize(qRound(w_), qRound(h_));
    else if (h_ >= 0) {
        setFixedHeight(qRound(h_));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else if (w_ >= 0)
        setFixedWidth(qRound(w_));
    setupController();
}

QSize AppSkeleton::sizeHint() const { return {w_ >= 0 ? qRound(w_) : 100, h_ >= 0 ? qRound(h_) : 16}; }

CornerRadii AppSkeleton::effectiveBorderRadius() const {
    if (radius_) return *radius_;
    switch (shape_) {
    case SkeletonShape::rectangle: return CornerRadii::all(0);
    case SkeletonShape::roundedRectangle: return CornerRadii::all(12);
    case SkeletonShape::circle:
    case SkeletonShape::pill: return CornerRadii::all(9999);
    }
    return {};
}

// group_ turns null when the group is destroyed. A block that had dropped its own loop then has no
// clock until setupController runs again, so callers check for null.
QVariantAnimation *AppSkeleton::effectiveController() const { return group_ ? group_->controller() : own_; }

qreal AppSkeleton::progress() const {
    auto *c = effectiveController();
    const qreal v = c && c->currentValue().isValid() ? c->currentValue().toDouble() : 0.0;
    return SkeletonPulse::shifted(v, phaseOffset_);
}

// Calling this again with nothing changed still leaves one clock and one connection. Entering a
// group drops the private loop; leaving one creates it anew.
void AppSkeleton::setupController() {
    group_ = AppSkeletonGroup::maybeOf(this);
    if (group_) {
        delete own_;
        own_ = nullptr;
    } else if (!own_) {
        own_ = makeLoop(this, 1500);
        own_->start();
    } else if (own_->state() != QAbstractAnimation::Running) {
        own_->start();
    }
    // Without this, each show would add another repaint per tick, and a former group would go on
    // driving the block.
    disconnect(tick_);
    if (auto *c = effectiveController())
        tick_ = connect(c, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Moving an ancestor sends this block no ParentChange, so a new surrounding group is picked up on
// show.
void AppSkeleton::showEvent(QShowEvent *) { setupController(); }

void AppSkeleton::changeEvent(QEvent *e) {
    if (e->type() == QEvent::ParentChange) setupController();
    QWidget::changeEvent(e);
}

void AppSkeleton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath shape;
    if (shape_ == SkeletonShape::circle)
        shape.addEllipse(r);
    else
        shape = effectiveBorderRadius().path(r);
    p.fillPath(shape, withOpacity(t.colors.surfaceContainerHighest, t.isDark ? 0.2 : 0.7));
    if (!effectiveController()) return;
    const SkeletonPulse pulse = SkeletonPulse::at(progress(), r.size());
    if (!pulse.visible()) return;
    // The fade scales the light's own opacity rather than replacing it: at
    // full opacity a cycle's first frames lay a solid white quarter disc over
    // the block's corner.
    QColor c =
        t.isDark ? withOpacity(t.colors.onSurface, kPulseOpacityDark) : withOpacity(Qt::white, kPulseOpacityLight);
    c.setAlphaF(c.alphaF() * pulse.opacity);
    // The disc is centred on the corner and outgrows the block, so the clip keeps its light inside
    // the shape.
    p.setClipPath(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r.topRight(), pulse.radius, pulse.radius);
}

CategoryDetailSkeleton::CategoryDetailSkeleton(QWidget *parent) : AppSkeletonGroup(parent) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::all(AppSpacing::lg));
    l->setSpacing(0);
    const auto sm = CornerRadii::all(8);
    // The offsets rise by 0.1 down the page, so with the 1500 ms period each block trails the one
    // above by 150 ms.
    l->addWidget(new AppSkeleton(-1, 120, SkeletonShape::roundedRectangle, sm, 0, this));
    l->addSpacing(16);
    l->addWidget(new AppSkeleton(-1, 140, SkeletonShape::roundedRectangle, sm, 0.1, this));
    l->addSpacing(24);
    l->addWidget(new AppSkeleton(160, 24, SkeletonShape::roundedRectangle, sm, 0.2, this), 0, Qt::AlignLeading);
    l->addSpacing(12);
    l->addWidget(new AppSkeleton(-1, 80, SkeletonShape::roundedRectangle, sm, 0.3, this));
    l->addSpacing(8);
    l->addWidget(new AppSkeleton(-1, 80, SkeletonShape::roundedRectangle, sm, 0.4, this));
    l->addStretch(1);
}

SkeletonCardGrid::SkeletonCardGrid(const Layout &layout, int count, const CardFactory &card, QWidget *parent)
    : QWidget(parent), layout_(layout) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new AppSkeletonGroup(this, 1500);
    auto *grid = new QGridLayout(group_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(AppSpacing::md);
    if (layout_.gridMaxWidth > 0) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        group_->setMaximumWidth(layout_.gridMaxWidth);
        // The side spacers have stretch 0 against the group's 1, so the group widens first; past
        // its maximum width they share what is left and centre it.
        row->addStretch(0);
        row->addWidget(group_, 1);
        row->addStretch(0);
        outer->addLayout(row);
    } else {
        outer->addWidget(group_);
    }
    for (int i = 0; i < count; ++i) {
        QWidget *c = card(i, group_);
        c->setMaximumWidth(layout_.cardMaxWidth);
        cards_ << c;
    }
    place();
}

void SkeletonCardGrid::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void SkeletonCardGrid::place() {
    const int columns = width() >= layout_.twoColumnsFrom ? 2 : 1;
    // columns_ starts at 0, so the first call with cards lays them out; later resizes do work only
    // when the width crosses the threshold.
    if (columns == columns_ || cards_.isEmpty()) return;
    columns_ = columns;
    auto *grid = static_cast<QGridLayout *>(group_->layout());
    for (QWidget *card : std::as_const(cards_))
        grid->removeWidget(card);
    grid->setVerticalSpacing(columns == 2 ? layout_.rowSpacingTwoColumns : layout_.rowSpacingOneColumn);
    // cellHeight wins in both layouts. With it at 0 and cellHeightTwoColumns at 180, cards are
    // fixed at 180 in two columns, and in one column the 0 lifts both limits again.
    const int cell = layout_.cellHeight ? layout_.cellHeight : (columns == 2 ? layout_.cellHeightTwoColumns : 0);
    for (int i = 0; i < cards_.size(); ++i) {
        cards_[i]->setMinimumHeight(cell);
        cards_[i]->setMaximumHeight(cell ? cell : QWIDGETSIZE_MAX);
        grid->addWidget(cards_[i], i / columns, i % columns);
    }
    grid->setColumnStretch(0, 1);
    // When two columns become one, a leftover stretch would go on reserving width for the empty
    // column.
    grid->setColumnStretch(1, columns == 2 ? 1 : 0);
}

} // namespace qiro::app
