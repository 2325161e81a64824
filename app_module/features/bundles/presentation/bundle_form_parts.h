/*
 * Draws the small building blocks of the bundle form and its food selector: labels, boxes, chips,
 * an icon line and a food's picture. The boxes and the menu chip look their colours up while
 * painting, so they follow a change of theme. Tappable parts take a callback and copy it before
 * the call, because the callback may lead to the widget being destroyed. What a tap means is left
 * to the caller; the widgets keep no bundle data.
 */
#pragma once

// What the bundle form, its food selector and its price preview share.

#include "core/theme/app_spacing.h"
#include "features/bundles/presentation/bundles_pages.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/catalog/state/catalog_lists.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <optional>

namespace qiro::app::bundle_parts {

using catalog::Food;

// Labels wrap by default; a caller that wants one line cut short turns the wrapping off and the
// ellipsis on, as the selector does for a food's name.
inline ThemedLabel *formLabel(const QString &text, int size, int weight,
                              ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

// Any strategy other than the two tested here, an empty one included, gets the percent label.
inline QString bundleStrategyChipLabel(const QString &strategy) {
    if (strategy == QLatin1String("relative_amount")) return QStringLiteral("مبلغ تخفیف (تومان)");
    if (strategy == QLatin1String("fixed_price")) return QStringLiteral("قیمت مقطوع (تومان)");
    return QStringLiteral("درصد (٪)");
}

// Unlike the bundle's strategy, an item's percentage must be named outright: an unknown or empty
// type falls through to the standard label.
inline QString itemModeChipLabel(const QString &type) {
    if (type == QLatin1String("relative_percentage")) return QStringLiteral("درصد (٪)");
    if (type == QLatin1String("relative_amount")) return QStringLiteral("تخفیف (تومان)");
    if (type == QLatin1String("fixed_price")) return QStringLiteral("مقطوع (تومان)");
    if (type == QLatin1String("free")) return QStringLiteral("رایگان");
    return QStringLiteral("استاندارد");
}

// A bordered box of the form, in the card colours.
class FormSection : public QWidget {
public:
    explicit FormSection(QWidget *parent = nullptr) : QWidget(parent) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(AppSpacing::all(AppSpacing::md));
        layout_->setSpacing(AppSpacing::m);
    }
    QVBoxLayout *column() const { return layout_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 14, t.colors.surfaceContainerLowest, withOpacity(t.colors.outlineVariant, 0.6));
    }

private:
    QVBoxLayout *layout_;
};

// A box of the preview drawn in the theme of the moment: its fill and border
// follow a switch of light and dark.
class PreviewBox : public QWidget {
public:
    // The selector keeps a look as an int between renders and casts it back, so the values serve
    // within one run and are not meant for storage. A new look needs its own case in paintFor.
    enum class Look { card, plain, highlight, savings, row, chosen, added };
    PreviewBox(Look look, QMargins padding, QWidget *parent = nullptr) : QWidget(parent), look_(look) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(padding);
        layout_->setSpacing(AppSpacing::s);
    }
    QVBoxLayout *column() const { return layout_; }
    // A tappable box (the food selector's rows).
    void setOnTap(std::function<void()> onTap) {
        onTap_ = std::move(onTap);
        setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    // On the press: the list re-renders when the foods reload, and a row gone
    // before the release would lose the tap.
    void mousePressEvent(QMouseEvent *e) override {
        if (onTap_ && e->button() == Qt::LeftButton) {
            e->accept();
            // The callback is copied to the stack because it may destroy this box, and onTap_ with
            // it. For the same reason the event is accepted first and no member is touched
            // afterwards.
            const auto tap = onTap_;
            tap();
            return;
        }
        QWidget::mousePressEvent(e);
    }
    // At rest the box is painted straight from its look. During a change, fill, border and line
    // width are mixed from both looks, while the radius is the new look's from the start. Halfway
    // from row to chosen, the line is 1 + 0.5 * 0.5 = 1.25 px wide.
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        Paint to = paintFor(look_, t);
        if (from_ && progress_ < 1.0) {
            const Paint from = paintFor(*from_, t);
            to.fill = blend(from.fill, to.fill, progress_);
            to.border = blend(from.border, to.border, progress_);
            to.width = from.width + (to.width - from.width) * progress_;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset of 0.75 is half of the widest line, 1.5 px. A line is drawn centred on its
        // path, so without the inset its outer half would be clipped at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), to.radius, to.radius);
        p.fillPath(path, to.fill);
        // The savings look has a fully transparent border, so no outline is stroked for it.
        if (to.border.alpha() > 0) {
            p.setPen(QPen(to.border, to.width));
            p.drawPath(path);
        }
    }

public:
    // A row whose look changed since the last render eases into the new one.
    void animateFrom(Look from, int ms) {
        if (from == look_) return;
        from_ = from;
        auto *anim = new QVariantAnimation(this);
        anim->setDuration(ms);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        // Set before the animation starts, so the first paint shows the old look and not a flash
        // of the new one. At 1.0 the mixing in paintEvent stops by itself.
        progress_ = 0.0;
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            progress_ = v.toReal();
            update();
        });
        // The animation deletes itself when it ends; being a child of the box, it also goes if the
        // box is destroyed midway.
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    Look look() const { return look_; }

private:
    struct Paint {
        QColor fill, border;
        qreal radius = 10;
        qreal width = 1;
    };
    // Mixes two colours channel by channel, alpha included: t = 0 gives a and t = 1 gives b. The
    // easing curve in use does not overshoot, so t stays within that range and the channels stay
    // valid.
    static QColor blend(const QColor &a, const QColor &b, qreal t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    }
    // Looks the colours up from the theme passed in, so nothing is cached across a theme change. A
    // case sets just what differs from the defaults of radius 10 and width 1.
    static Paint paintFor(Look look, const ThemeData &t) {
        Paint out;
        switch (look) {
        case Look::card:
            out.fill = t.colors.surfaceContainerLow;
            out.border = withOpacity(t.colors.outlineVariant, 0.6);
            out.radius = 14;
            break;
        case Look::plain:
            out.fill = t.colors.surface;
            out.border = withOpacity(t.colors.outline, 0.5);
            break;
        case Look::highlight:
            out.fill = withOpacity(t.colors.primaryContainer, 0.3);
            out.border = withOpacity(t.colors.primary, 0.5);
            break;
        case Look::savings:
            out.fill = t.status.successSoft;
            out.border = Qt::transparent;
            break;
        case Look::row:
            out.fill = t.colors.surfaceContainerLowest;
            out.border = t.colors.outlineVariant;
            break;
        case Look::chosen:
            out.fill = withOpacity(t.colors.primary, 0.12);
            out.border = t.colors.primary;
            out.width = 1.5;
            break;
        case Look::added:
            out.fill = withOpacity(t.colors.surfaceContainerLowest, 0.5);
            out.border = withOpacity(t.colors.outlineVariant, 0.5);
            break;
        }
        return out;
    }

    Look look_;
    // Empty until animateFrom is called with a different look; it then stays set, and progress_
    // alone tells whether a change is still running.
    std::optional<Look> from_;
    qreal progress_ = 1.0;
    QVBoxLayout *layout_;
    std::function<void()> onTap_;
};

// A chosen menu: its name and, while the step takes input, a mark that removes it.
class MenuChip : public QWidget {
public:
    MenuChip(const QString &name, std::function<void()> onRemove, QWidget *parent = nullptr) : QWidget(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::md, AppSpacing::xs, AppSpacing::s, AppSpacing::xs);
        row->setSpacing(AppSpacing::xs);
        row->addWidget(new ThemedLabel(name, AppTypography::font(13, 600), roles::primary));
        remove_ = new AppIconButton(AppIcon::close, 14, 22, roles::primary);
        remove_->setObjectName(QStringLiteral("bundle_menu_chip_remove"));
        remove_->setTooltip(QStringLiteral("حذف"));
        remove_->setOnPressed(std::move(onRemove));
        row->addWidget(remove_);
        setFixedHeight(34);
    }
    // The mark is disabled and not hidden, so the chip keeps its width when the step stops taking
    // input.
    void setRemovable(bool on) { remove_->setEnabled(on); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half of the 1 px line is kept inside the widget. With the fixed height of 34 that leaves
        // 33, so the radius is 16.5 and the ends are full half circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, withOpacity(t.colors.primary, 0.1));
        p.setPen(QPen(withOpacity(t.colors.primary, 0.5), 1));
        p.drawPath(path);
    }

private:
    AppIconButton *remove_;
};

// The small rounded chip with a down arrow that names a pricing mode and opens its choices.
class ModeChip : public QFrame {
public:
    ModeChip(const QString &label, bool enabled, std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("bundle_mode_chip"));
        setAttribute(Qt::WA_StyledBackground);
        // The rule is bound to the object name because QLabel is itself a QFrame: a plain QFrame
        // rule would also put the border and background on labels inside the chip.
        setStyleSheet(QStringLiteral("QFrame#bundle_mode_chip{background:rgba(94,187,157,0.12);"
                                     "border:1px solid rgba(94,187,157,0.55);border-radius:11px;}"));
        // Maximum makes the hinted width the upper limit, so the chip hugs its label instead of
        // stretching in a wide row.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::sm, AppSpacing::xxs, AppSpacing::s, AppSpacing::xxs);
        row->setSpacing(AppSpacing::xxs);
        auto *text = new ThemedLabel(label, AppTypography::font(11, 700), roles::primary);
        text->setWordWrap(false);
        row->addWidget(text);
        row->addWidget(new AppIconView(AppIcon::expandMore, 14, roles::primary));
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(label);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The tap counts on release and inside the chip, so a press dragged off it is cancelled,
        // unlike in PreviewBox, which acts on the press. The callback is copied first, as it may
        // lead to this chip being replaced.
        if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()) && onTap_) {
            const auto tap = onTap_;
            tap();
            return;
        }
        QFrame::mouseReleaseEvent(e);
    }
    // Accepting the press is what brings the release here. Left to the default, the press would be
    // ignored and passed to the parent, which would then receive the release too.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }

private:
    std::function<void()> onTap_;
};

// An item's passive pricing line: an icon and one line of text cut with an ellipsis.
inline QWidget *passiveLine(AppIcon icon, ThemedLabel::ColorRole color, const QString &text, int weight) {
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::s);
    row->addWidget(new AppIconView(icon, 16, color), 0, Qt::AlignVCenter);
    auto *label = new ThemedLabel(text, AppTypography::font(12, weight), color);
    // The label takes the rest of the line, so a long text is cut at the space available and does
    // not push the line wider.
    label->setElide(true);
    row->addWidget(label, 1);
    return line;
}

// A food's picture from its own addresses, its venue's picture standing in without one.
inline AppFoodImage *foodPicture(const Food &food, int size, AppIcon placeholder) {
    FoodImageSource picture;
    picture.foodThumbnailUrl = food.thumbnailUrl;
    picture.foodImageUrl = food.imageUrl;
    picture.foodFallbackThumbnailUrl = food.fallbackThumbnailUrl;
    picture.foodFallbackImageUrl = food.fallbackImageUrl;
    picture.venueId = food.venueId.value_or(QString());
    auto *image = new AppFoodImage(picture, size, size, CornerRadii::all(10), placeholder);
    image->setObjectName(QStringLiteral("bundle_food_picture"));
    return image;
}

// The content of one step: a column inside the step's own box.
inline QVBoxLayout *stepColumn(QWidget *&content) {
    content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::lg);
    return col;
}

} // namespace qiro::app::bundle_parts
