/*
 * Builds a boxed delete section, a card that expands over its content, and a count line with a
 * matching loading placeholder. The expanding card has the most moving parts: a single animated
 * value from 0 to 1 drives its height, the content's fade, the chevron, the border and the shadow.
 * A click on the header sets the animation going, and each step stores the value, lays the card
 * out again and then brings the shadow along. The shadow is a sibling of the card rather than a
 * child, so the card has to pass on its own moves, visibility and parent changes.
 */
#include "shared/widgets/section_cards.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <optional>

#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {
// Paints one icon in a fixed square. The colour and the turn are callbacks read at each paint, so
// a change of theme or of animation value needs just a repaint, with no setter.
class IconBox : public QWidget {
public:
    IconBox(AppIcon icon, int size, ColorRole color, QWidget *parent, std::function<qreal()> rotation = {})
        : QWidget(parent), icon_(icon), color_(std::move(color)), rotation_(std::move(rotation)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The callback gives turns, not degrees: 0.5 becomes 180. Moving the origin to the centre
        // and back makes the icon spin in place instead of swinging round its top left corner.
        if (rotation_) {
            p.translate(width() / 2.0, height() / 2.0);
            p.rotate(rotation_() * 360);
            p.translate(-width() / 2.0, -height() / 2.0);
        }
        AppIcons::paint(p, icon_, rect(), color_(AppTheme::of(this)), layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
    ColorRole color_;
    std::function<qreal()> rotation_;
};
} // namespace

AppDangerZoneSection::AppDangerZoneSection(const QString &title, const QString &description, const QString &buttonLabel,
                                           std::function<void()> onDelete, bool isBusy, bool isEnabled, QWidget *parent)
    : QWidget(parent), busy_(isBusy), enabled_(isEnabled) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::all(AppSpacing::md));
    l->setSpacing(AppSpacing::sm);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    row->addWidget(new IconBox(AppIcon::warningRounded, 20, roles::error, this));
    row->addWidget(new ThemedLabel(title, AppTypography::font(14, 700), roles::error, this), 1);
    l->addLayout(row);
    auto *desc = new ThemedLabel(description, AppTypography::font(12), roles::onSurfaceVariant, this);
    desc->setLineHeight(1.4);
    l->addWidget(desc);
    button_ = new AppButton(buttonLabel, AppButtonType::danger, AppIcon::deleteOutline, this);
    l->addWidget(button_);
    QObject::connect(button_, &QAbstractButton::clicked, this, [this, onDelete] {
        // The flags are checked again here because refresh() leaves the button enabled while busy,
        // so a click can still arrive then. An empty onDelete makes the click do nothing.
        if (enabled_ && !busy_ && onDelete) onDelete();
    });
    refresh();
}

void AppDangerZoneSection::setBusy(bool b) {
    busy_ = b;
    refresh();
}
void AppDangerZoneSection::setDeleteEnabled(bool e) {
    enabled_ = e;
    refresh();
}

void AppDangerZoneSection::refresh() {
    button_->setLoading(busy_);
    // Busy wins over disabled: with enabled_ false and busy_ true the button stays enabled and
    // shows its loading state, while the click handler holds the delete back.
    button_->setEnabled(enabled_ || busy_);
}

// Switches the button between a capped width at the leading edge and the full row. On the wide
// branch a section 800 wide gives min(260, 776) = 260, one 200 wide gives 176, and one under 24
// gives 0 rather than a negative width.
void AppDangerZoneSection::resizeEvent(QResizeEvent *) {
    auto *l = static_cast<QVBoxLayout *>(layout());
    if (AppBreakpoints::isTabletOrDesktop(this)) {
        // Stretched as far as 260 and placed at the start side.
        button_->setFixedWidth(std::max(0, std::min(260, width() - 24)));
        l->setAlignment(button_, Qt::AlignLeading);
    } else {
        // setFixedWidth() pins both the minimum and the maximum, so both must be released when the
        // window becomes narrow again. Clearing the alignment lets the layout stretch the button
        // once more.
        button_->setMinimumWidth(0);
        button_->setMaximumWidth(QWIDGETSIZE_MAX);
        l->setAlignment(button_, Qt::Alignment());
    }
}

void AppDangerZoneSection::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    // The half pixel inset centres the 1 px pen on whole pixels, so the outline stays sharp and
    // its outer half is not cut off at the widget's edge.
    const QPainterPath path = AppRadius::mdBorder.path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillPath(path, withOpacity(t.colors.error, 0.04));
    p.setPen(QPen(withOpacity(t.colors.error, 0.22), 1));
    p.drawPath(path);
}

namespace {
// Black at 0.2 (dark) or 0.03 (light) times the opening, 2 × it down, blurred
// over 8 × it. Drawn by a sibling under the card, so it falls outside the
// card's own rect as a shadow does and the layout keeps the card's size.
class SectionCardShadow : public QWidget {
public:
    // At value 1 the blur is 8 and the offset 2, which add up to 10 and fit within 12. Raise this
    // along with either of them, or the shadow's edge gets clipped.
    static constexpr int kMargin = 12; // room for the blur and the offset at full opening

    explicit SectionCardShadow(AppAdvancedSectionCard *card, QWidget *parent) : QWidget(parent), card_(card) {
        // The shadow reaches 12 px past the card over its neighbours, so it must let their clicks
        // through.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!card_) return;
        const ThemeData &t = AppTheme::of(card_);
        const qreal v = card_->value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // This is the card's rectangle in the shadow's own coordinates: followShadow() starts this
        // widget kMargin to the left of the card and kMargin above it.
        const QRectF r = QRectF(kMargin, kMargin, card_->width(), card_->height()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintSoftShadow(p, AppRadius::mdBorder.path(r), withOpacity(Qt::black, (t.isDark ? 0.2 : 0.03) * v), 8 * v,
                        {0, 2 * v});
    }

private:
    // Becomes null when the card is destroyed, so a late paint returns early instead of reading a
    // dead card.
    QPointer<AppAdvancedSectionCard> card_;
};
} // namespace

// The card takes `content` and `trailing` over by reparenting them; either may be null. The
// content goes into no layout: relayout() places it by hand, so that the card can be shorter than
// its content while it opens.
AppAdvancedSectionCard::AppAdvancedSectionCard(const QString &title, const QString &subtitle, QWidget *content,
                                               QWidget *trailing, QWidget *parent)
    : QWidget(parent), header_(new QWidget(this)), content_(content), anim_(new QVariantAnimation(this)) {
    auto *row = new QHBoxLayout(header_);
    row->setContentsMargins(AppSpacing::all(AppSpacing::md));
    row->setSpacing(0);
    row->addWidget(new IconBox(AppIcon::settingsTune, 22, roles::onSurfaceVariant, header_), 0, Qt::AlignTop);
    row->addSpacing(8);
    auto *col = new QVBoxLayout;
    col->setSpacing(AppSpacing::xxs);
    // Both texts wrap, 1.3 lines apart.
    auto *t = new ThemedLabel(title, AppTypography::font(14, 700), roles::onSurface, header_);
    t->setObjectName(QStringLiteral("advanced_card_title"));
    t->setWordWrap(true);
    t->setLineHeight(1.3);
    col->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto *sub = new ThemedLabel(subtitle, AppTypography::font(11), roles::onSurfaceVariant, header_);
        sub->setObjectName(QStringLiteral("advanced_card_subtitle"));
        sub->setWordWrap(true);
        sub->setLineHeight(1.3);
        col->addWidget(sub);
    }
    row->addLayout(col, 1);
    if (trailing) {
        row->addSpacing(4);
        trailing->setParent(header_);
        row->addWidget(trailing);
    }
    row->addSpacing(4);
    // Both callbacks read the card while painting. The chevron turns primary once isOpen() holds
    // (value above 0.05) and has made half a turn when the card is fully open.
    auto *chevron = new IconBox(
        AppIcon::expandMore, 22,
        [this](const ThemeData &th) {
            return isOpen() ? th.colors.primary : withOpacity(th.colors.onSurfaceVariant, 0.8);
        },
        header_, [this] { return sizeValue() * 0.5; });
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    header_->setCursor(Qt::PointingHandCursor);
    // The header is a plain widget with no click signal, so the card watches its mouse events
    // through eventFilter().
    header_->installEventFilter(this);
    if (content_) {
        content_->setParent(this);
        content_->hide();
    }
    // The animation keeps Qt's default linear curve, so value_ is plain progress; sizeValue() and
    // relayout() each apply their own easing to it.
    anim_->setDuration(280);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The value must be stored first, since everything below, from the size hint to the
        // shadow, is worked out from value_.
        value_ = v.toDouble();
        // At exactly 0 the content is hidden, not just clipped, which also keeps its fields out of
        // the tab order of a closed card.
        if (content_) content_->setVisible(value_ > 0);
        updateGeometry();
        relayout();
        update();
        header_->update();
        for (auto *c : header_->findChildren<QWidget *>())
            c->update();
        followShadow();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The shadow belongs to the card's parent, so it would outlive the card if it were not deleted
// here. If the parent has already destroyed it, the QPointer is null and the delete does nothing.
AppAdvancedSectionCard::~AppAdvancedSectionCard() { delete shadow_; }

// Brings the shadow in line with the card, creating it the first time the card is open and visible
// in a parent. It can be called at any time: a closed, hidden or top-level card just gets its
// shadow hidden.
void AppAdvancedSectionCard::followShadow() {
    QWidget *parent = parentWidget();
    // isVisibleTo() ignores whether the parent itself is on screen, so the shadow is already in
    // place when a hidden page comes up.
    const bool shown = parent && isOpen() && isVisibleTo(parent) && !isWindow();
    if (!shown) {
        if (shadow_) shadow_->hide();
        return;
    }
    if (!shadow_) shadow_ = new SectionCardShadow(this, parent);
    // A card moved to a new parent must take its shadow along first, because stackUnder() works
    // between siblings. setParent() also hides the widget, which the show() below undoes.
    if (shadow_->parentWidget() != parent) shadow_->setParent(parent);
    const int m = SectionCardShadow::kMargin;
    // A card at (20, 40) sized 300 by 50 gets a shadow at (8, 28) sized 324 by 74.
    shadow_->setGeometry(geometry().adjusted(-m, -m, m, m));
    shadow_->stackUnder(this);
    shadow_->show();
    shadow_->update();
}

void AppAdvancedSectionCard::moveEvent(QMoveEvent *) { followShadow(); }

void AppAdvancedSectionCard::showEvent(QShowEvent *) { followShadow(); }

void AppAdvancedSectionCard::hideEvent(QHideEvent *) { followShadow(); }

void AppAdvancedSectionCard::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange) followShadow();
}

// The eased share of the content's height that shows, from 0 to 1. On the way back the curve runs
// on 1 - value_, so closing is eased from its own start.
qreal AppAdvancedSectionCard::sizeValue() const {
    return forward_ ? easeInOutCubic(value_) : 1 - easeInOutCubic(1 - value_);
}

// Heads for the far end from wherever the value is now, so a click during the animation causes no
// jump. The position decides the direction: at 0.25 the card goes on to open, at 0.75 it closes.
void AppAdvancedSectionCard::toggleExpansion() {
    // Copied before the animation is touched, because setting new end points can emit valueChanged
    // and overwrite value_.
    const qreal from = value_;
    anim_->stop();
    forward_ = from < 0.5;
    anim_->setStartValue(from);
    anim_->setEndValue(forward_ ? 1.0 : 0.0);
    // The time shrinks with the distance left, which keeps the speed constant: closing from 0.75
    // takes 210 ms. The distance is at least half the range, so the result lies between 140 and
    // 280.
    anim_->setDuration(qMax(1, int(280 * (forward_ ? 1 - from : from))));
    anim_->start();
}

bool AppAdvancedSectionCard::eventFilter(QObject *o, QEvent *e) {
    if (o == header_ && e->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(e);
        // As with a button, letting go outside the header cancels the click. Releases of other
        // buttons are swallowed as well, without toggling.
        if (me->button() == Qt::LeftButton && header_->rect().contains(me->position().toPoint())) toggleExpansion();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// The header's texts wrap, so its height depends on the width it gets.
int AppAdvancedSectionCard::headerHeight(int w) const {
    return header_->hasHeightForWidth() ? header_->heightForWidth(w) : header_->sizeHint().height();
}

// Before the first layout the width is 0, so 360 stands in for it. The content adds its own height
// plus 24 of padding and 1 for the divider, scaled by sizeValue(): a header of 50 and content of
// 100 at 0.4 give 50 + 125 × 0.4 = 100.
QSize AppAdvancedSectionCard::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    int h = headerHeight(w);
    if (content_ && value_ > 0) {
        const int ch =
            (content_->hasHeightForWidth() ? content_->heightForWidth(w - 24) : content_->sizeHint().height()) + 24 + 1;
        h += qRound(ch * sizeValue());
    }
    return {w, h};
}

QSize AppAdvancedSectionCard::minimumSizeHint() const { return {120, sizeHint().height()}; }

void AppAdvancedSectionCard::resizeEvent(QResizeEvent *) {
    relayout();
    followShadow();
}

void AppAdvancedSectionCard::relayout() {
    const int hh = headerHeight(width());
    header_->setGeometry(0, 0, width(), hh);
    if (content_) {
        const int ch =
            content_->hasHeightForWidth() ? content_->heightForWidth(width() - 24) : content_->sizeHint().height();
        // The content gets its full height from the first step on; the card's lower edge clips it,
        // so opening uncovers it without squeezing its rows.
        content_->setGeometry(12, hh + 1 + 12, width() - 24, ch);
        // Fade on 0.15..1 forward, 0..0.85 back.
        const qreal linear =
            forward_ ? std::clamp((value_ - 0.15) / 0.85, 0.0, 1.0) : std::clamp(value_ / 0.85, 0.0, 1.0);
        static const QEasingCurve easeInOut = [] {
            QEasingCurve c(QEasingCurve::BezierSpline);
            c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
            return c;
        }();
        // Opening at 0.575 gives (0.575 - 0.15) / 0.85 = 0.5, the middle of the curve and about
        // half opacity. Closing reaches the same point at 0.425.
        const qreal f = easeInOut.valueForProgress(linear);
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(content_->graphicsEffect());
        if (f >= 1.0) {
            // Full opacity drops the effect, so the open content paints directly rather than
            // through an offscreen image. setGraphicsEffect() deletes the old effect, so `effect`
            // is dangling after this.
            if (effect) content_->setGraphicsEffect(nullptr);
        } else {
            if (!effect) {
                effect = new QGraphicsOpacityEffect(content_);
                content_->setGraphicsEffect(effect);
            }
            effect->setOpacity(f);
        }
    }
    // Comes last because a new height triggers resizeEvent() and with it relayout() again. The
    // second pass finds the same height, so it ends there.
    setFixedHeight(sizeHint().height());
}

void AppAdvancedSectionCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = AppRadius::mdBorder.path(r);
    p.fillPath(path, t.colors.surface);
    const bool open = isOpen();
    p.setPen(QPen(open ? withOpacity(t.colors.primary, t.isDark ? 0.4 : 0.3) : t.dividerColor, 1));
    p.drawPath(path);
    // The divider shows as soon as the value leaves 0, while the border changes colour above 0.05.
    // It fills the 1 px row that relayout() leaves between header and content.
    if (content_ && value_ > 0) {
        const int hh = header_->height();
        p.setPen(QPen(withOpacity(t.dividerColor, 0.6), 1));
        p.drawLine(QPointF(r.left(), hh + 0.5), QPointF(r.right(), hh + 0.5));
    }
}

AppListCountHeader::AppListCountHeader(const QString &countText, QWidget *trailing, QMargins padding, int maxWidth,
                                       QWidget *parent)
    : QWidget(parent) {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(padding);
    auto *line = new QWidget(this);
    line->setMaximumWidth(maxWidth);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    label_ = new ThemedLabel(countText, AppTypography::font(14, 700), roles::onSurface, line);
    // The label takes the spare width and is elided when short of room, so a long count text does
    // not push the trailing widget out.
    label_->setElide(true);
    row->addWidget(label_, 1);
    if (trailing) {
        trailing->setParent(line);
        row->addWidget(trailing, 0);
    }
    outer->addWidget(line);
}

AppListCountHeader *AppListCountHeader::sliver(const QString &countText, QMargins padding, QWidget *trailing,
                                               QWidget *parent) {
    return new AppListCountHeader(countText, trailing, padding, 1408, parent);
}

QWidget *AppListCountHeader::sliverSkeleton(QMargins padding, std::optional<int> trailingWidth, int width,
                                            QWidget *parent) {
    return skeleton(width, trailingWidth, padding, 1408, parent);
}

// Repeats the header's structure of padding, capped line and row, so with the same padding and
// maxWidth the blocks stand where the text and the action will. Without a trailingWidth there is
// no second block.
QWidget *AppListCountHeader::skeleton(int width, std::optional<int> trailingWidth, QMargins padding, int maxWidth,
                                      QWidget *parent) {
    // Joins an enclosing group's shimmer, else shimmers on its own.
    QWidget *host = AppSkeletonGroup::maybeOf(parent) || qobject_cast<AppSkeletonGroup *>(parent)
                        ? new QWidget(parent)
                        : new AppSkeletonGroup(parent);
    auto *outer = new QHBoxLayout(host);
    outer->setContentsMargins(padding);
    auto *line = new QWidget(host);
    line->setMaximumWidth(maxWidth);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new AppSkeleton(width, 18, SkeletonShape::roundedRectangle, AppRadius::smBorder, 0, line));
    row->addStretch(1);
    if (trailingWidth)
        row->addWidget(
            new AppSkeleton(*trailingWidth, 18, SkeletonShape::roundedRectangle, AppRadius::smBorder, 0, line));
    outer->addWidget(line);
    return host;
}

} // namespace qiro::app
