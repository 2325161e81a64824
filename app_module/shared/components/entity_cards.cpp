/*
 * Builds the list cards for foods, categories, menus, ingredients and bundles, and decides which
 * visibility badge an entity earns. Each card constructor reads a plain data struct once and fills
 * the content layout of an inner card held by a common frame, which passes on taps and option
 * clicks and carries an optional badge over the top edge. Small painted widgets and helper
 * functions supply the chips, dividers, pictures, titles and prices the cards share. Colours are
 * mostly passed as functions of the theme, so that they are worked out again when painting or when
 * the theme changes. Matching skeletons repeat the card layouts with placeholder blocks.
 */
#include "shared/components/entity_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/network_image_loader.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_badge.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// The brand teal of the venue chips.

// A small filled chip: icon and text, painted.
class Chip : public QWidget {
public:
    // The colours are functions called at paint time, so a chip follows theme switches with no
    // extra work. fill and fg are called without a check and must be set; border may be left empty
    // for none.
    struct Style {
        ColorRole fill, fg, border;
        qreal radius = 8;
        qreal padH = 6, padV = 2.5;
        QFont font;
    };
    Chip(AppIcon icon, qreal iconSize, QString text, Style st, QWidget *parent)
        : QWidget(parent), icon_(icon), iconSize_(iconSize), text_(std::move(text)), st_(std::move(st)) {
        // Maximum lets a layout squeeze the chip but not widen it beyond its hint, so spare room
        // goes to its neighbours.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // The taller of icon and text decides the height: a 12 px icon beside a font 15 high with
        // padV 2.5 gives 20.
        setFixedHeight(int(std::max<qreal>(iconSize_, QFontMetricsF(st_.font).height()) + 2 * st_.padV));
    }
    // Both paddings, the icon if there is one, and the text with the 3 px gap that separates it
    // from the icon. With padH 6, a 12 px icon and a 40 px text this is 12 + 12 + 43 = 67.
    QSize sizeHint() const override {
        const qreal tw = text_.isEmpty() ? 0 : textWidth(text_, st_.font) + 3;
        return {int(std::ceil(2 * st_.padH + (icon_ != AppIcon::none ? iconSize_ : 0) + tw)), height()};
    }
    // The smallest width has no room for text, so in a tight row the chip may shrink to its icon
    // while the text is elided.
    QSize minimumSizeHint() const override { return {int(2 * st_.padH + iconSize_), height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the 1 px border on whole pixels and keeps it inside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), st_.radius, st_.radius);
        p.fillPath(path, st_.fill(t));
        if (st_.border) {
            const QColor b = st_.border(t);
            // A border role can return full transparency to mean no border in one theme, as the
            // info chips do in the light one.
            if (b.alpha() > 0) {
                p.setPen(QPen(b, 1));
                p.drawPath(path);
            }
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QColor fg = st_.fg(t);
        // c is the room still free. The icon takes the leading end, right or left by layout
        // direction, and the text gets the rest beyond a 3 px gap.
        QRectF c = QRectF(rect()).adjusted(st_.padH, 0, -st_.padH, 0);
        if (icon_ != AppIcon::none) {
            const QRectF ir(rtl ? c.right() - iconSize_ : c.left(), c.center().y() - iconSize_ / 2, iconSize_,
                            iconSize_);
            AppIcons::paint(p, icon_, ir, fg, rtl);
            if (rtl)
                c.setRight(ir.left() - 3);
            else
                c.setLeft(ir.right() + 3);
        }
        if (!text_.isEmpty()) drawElidedText(p, c, text_, st_.font, fg, Qt::AlignLeading | Qt::AlignVCenter, rtl);
    }

private:
    AppIcon icon_;
    qreal iconSize_;
    QString text_;
    Style st_;
};

// Asks for its colour at each paint and passes the layout direction on, so that the icon can be
// drawn for right-to-left.
class IconBox : public QWidget {
public:
    IconBox(AppIcon icon, int size, ColorRole color, QWidget *parent)
        : QWidget(parent), icon_(icon), color_(std::move(color)) {
        setFixedSize(size, size);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        AppIcons::paint(p, icon_, rect(), color_(AppTheme::of(this)), layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
    ColorRole color_;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget *p) : QWidget(p) { setFixedHeight(1); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The line is 0.8 px thick inside the 1 px widget, which together with the low opacity
        // makes it fainter than a full pixel.
        p.fillRect(QRectF(0, 0.1, width(), 0.8), withOpacity(AppTheme::of(this).colors.outlineVariant, 0.35));
    }
};

// The gradient box with a drawn icon (category without icon, menu).
class GradientIconBox : public QWidget {
public:
    GradientIconBox(AppIcon icon, QWidget *parent) : QWidget(parent), icon_(icon) { setFixedSize(80, 80); }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        // A flat layer below the gradient. Both are translucent and add up: the cover is 1 - 0.5 x
        // 0.3 = 0.85 at the top-left corner and 1 - 0.5 x 0.7 = 0.65 at the bottom-right.
        p.fillPath(path, withOpacity(t.colors.surfaceContainerHighest, 0.5));
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, withOpacity(t.colors.surfaceContainerHighest, 0.7));
        g.setColorAt(1, withOpacity(t.colors.surfaceContainerHighest, 0.3));
        p.fillPath(path, g);
        // A 32 px icon with 24 px on each side fills the 80 px box exactly.
        AppIcons::paint(p, icon_, QRectF(24, 24, 32, 32), withOpacity(t.colors.onSurfaceVariant, 0.45));
    }

private:
    AppIcon icon_;
};

// A category's own icon: its file fitted inside, 8 in from the edges of the
// tinted 80 box; a spinner while it loads, the category glyph when it cannot.
class CategoryIconPicture : public QWidget {
public:
    // There are three ways on from here: a cached image and an unusable address finish at once,
    // anything else is loaded and finishes in the callback. The spinner has to exist before the
    // first of them, because finish() hides it.
    CategoryIconPicture(const QUrl &url, QWidget *parent) : QWidget(parent) {
        setFixedSize(80, 80);
        setObjectName(QStringLiteral("category_icon_picture"));
        spinner_ = new AppSpinner(20, 2, QColor(), this);
        spinner_->setObjectName(QStringLiteral("category_icon_loading"));
        // 30 px on each side centres the 20 px spinner in the 80 px box.
        spinner_->move(30, 30);
        NetworkImageLoader &loader = NetworkImageLoader::shared();
        if (auto img = loader.cached(url)) {
            finish(*img);
            return;
        }
        // An address that cannot be loaded ends with a null image, which is this widget's mark for
        // failure, and no request is made.
        if (url.isEmpty() || !url.isValid()) {
            finish(QImage());
            return;
        }
        // The card may be deleted before the loader answers. The guarded pointer turns null then,
        // and the late image is dropped.
        QPointer<CategoryIconPicture> self(this);
        loader.load(url, this, [self](const QImage &img) {
            if (self) self->finish(img);
        });
    }
    // Loading and failure both have a null image; done_ tells them apart.
    bool failed() const { return done_ && image_.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 14, 14);
        // The clip keeps the picture inside the rounded corners.
        p.setClipPath(path);
        p.fillPath(path, withOpacity(t.colors.surfaceContainerHighest, 0.5));
        // While loading, just the tinted box is painted and the spinner child stands on it.
        if (!done_) return;
        if (image_.isNull()) {
            AppIcons::paint(p, AppIcon::category, QRectF(24, 24, 32, 32), t.colors.onSurfaceVariant);
            return;
        }
        // 64 is the box less 8 at each side. An image of 200 by 100 becomes 64 by 32 and is drawn
        // at (8, 24); a small one is enlarged in the same way.
        const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(64, 64), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF(40 - fitted.width() / 2, 40 - fitted.height() / 2), fitted), image_);
    }

private:
    // The single exit from loading, for success and failure alike. A null image selects the
    // fallback glyph in paintEvent.
    void finish(const QImage &img) {
        image_ = img;
        done_ = true;
        spinner_->hide();
        update();
    }
    AppSpinner *spinner_;
    QImage image_;
    bool done_ = false;
};

// The first three colours repeat those of badgeColors, so that cells and badges in one card match.
// Change them together.
CompactTruncatedBadgeCell::Style cellStyle(const ThemeData &t) {
    return {{withOpacity(t.colors.surfaceContainerHighest, 0.65), t.colors.onSurface,
             withOpacity(t.colors.outlineVariant, 0.45)},
            withOpacity(t.colors.surfaceContainerHighest, 0.95),
            t.colors.onSurface};
}

// Declared ahead because themedBadge uses it before its definition.
CompactBadgeColors badgeColors(const ThemeData &t);

// Hands the cell the function, not a computed style, so that the colours can be worked out again.
// The same pointer is returned, so the call can wrap a new cell inside addWidget.
CompactTruncatedBadgeCell *themedCell(CompactTruncatedBadgeCell *cell) {
    cell->followTheme(cellStyle);
    return cell;
}

// A badge in the cards' neutral colours, following theme switches.
CompactBadge *themedBadge(CompactBadge *badge) {
    badge->followTheme(badgeColors);
    return badge;
}

CompactBadgeColors badgeColors(const ThemeData &t) {
    return {withOpacity(t.colors.surfaceContainerHighest, 0.65), t.colors.onSurface,
            withOpacity(t.colors.outlineVariant, 0.45)};
}

// Three outcomes: a filled chip when there is a name, a warning chip when both name and id are
// missing, and null when there is an id whose name is unknown. Callers must therefore check the
// result. The size arguments shape the named chip alone; the warning has fixed measures.
QWidget *venueChip(const QString &venueName, const QString &venueId, QWidget *parent, qreal radius = 8,
                   qreal padV = 2.5, qreal iconSize = 12) {
    if (!venueName.isEmpty()) {
        auto *chip = new Chip(AppIcon::storefront, iconSize, venueName,
                              {[](const ThemeData &t) { return t.colors.primary; },
                               [](const ThemeData &t) { return t.colors.onPrimary; },
                               {},
                               radius,
                               6,
                               padV,
                               AppTypography::font(12, 600)},
                              parent);
        chip->setObjectName(QStringLiteral("venue_chip"));
        return chip;
    }
    // An id without a name means that a venue is assigned, so the warning would be wrong.
    if (venueId.isEmpty()) {
        auto *chip =
            new Chip(AppIcon::warningRounded, 12, QStringLiteral("بدون مجموعه"),
                     {[](const ThemeData &t) { return withOpacity(ThemeContextX::softDangerBackground(t), 0.7); },
                      [](const ThemeData &t) { return ThemeContextX::dangerText(t); },
                      {},
                      8,
                      6,
                      2.5,
                      AppTypography::font(12, 600)},
                     parent);
        chip->setObjectName(QStringLiteral("venue_missing_chip"));
        return chip;
    }
    return nullptr;
}

// Importance "high" gets the warning colours with a stronger border; any other value, an empty one
// included, gets the neutral ones.
QWidget *visibilityBadge(const VisibilityBadgeData &v, AppIcon icon, QWidget *parent) {
    const bool high = v.importance == QStringLiteral("high");
    Chip::Style st;
    // Larger than any chip is high. The rounded rectangle limits a radius to half the side, which
    // gives fully round ends.
    st.radius = 999;
    st.padH = 7;
    st.padV = 2.5;
    st.font = AppTypography::figures(11, 700);
    if (high) {
        st.fill = [](const ThemeData &t) { return t.status.warningSoft; };
        st.fg = [](const ThemeData &t) { return t.status.onWarningSoft; };
        st.border = [](const ThemeData &t) { return withOpacity(t.status.warning, t.isDark ? 0.6 : 0.7); };
    } else {
        st.fill = [](const ThemeData &t) {
            return withOpacity(t.colors.surfaceContainerHighest, t.isDark ? 0.9 : 0.85);
        };
        st.fg = [](const ThemeData &t) { return t.colors.onSurfaceVariant; };
        st.border = [](const ThemeData &t) { return withOpacity(t.colors.outlineVariant, 0.5); };
    }
    return new Chip(icon, 12, v.label, st, parent);
}

// Creates the menu button, connects it to the frame's optionsTapped and registers it there, so
// that each card does not repeat the wiring. parent is the widget it sits in, frame the one that
// emits the signal. A disabled button keeps its place in the row.
AppIconButton *makeOptionsButton(bool enabled, EntityCardFrame *frame, QWidget *parent, int box = 40) {
    auto *b = new AppIconButton(AppIcon::moreVert, 22, box, roles::onSurfaceVariant, parent);
    b->setTooltip(QStringLiteral("گزینه‌ها"));
    b->setObjectName(QStringLiteral("card_options_button"));
    b->setEnabled(enabled);
    QObject::connect(b, &QAbstractButton::clicked, frame, &EntityCardFrame::optionsTapped);
    frame->setOptionsButton(b);
    return b;
}

// The formatter splits the price into runs and marks each with one of the two formats passed in.
// The weight then tells figures (900) from unit words (500), and each run becomes a span with the
// font, pixel size and colour of its kind.
QLabel *priceLabel(const QString &priceText, QWidget *parent) {
    const ThemeData &t = AppTheme::of(parent);
    QTextCharFormat num, unit;
    num.setFontFamilies({AppTypography::figuresFamily()});
    num.setFontPointSize(16);
    num.setFontWeight(900);
    num.setForeground(t.colors.primary);
    unit.setFontFamilies({AppTypography::family()});
    unit.setFontWeight(500);
    unit.setForeground(withOpacity(t.colors.primary, 0.85));
    QString html;
    for (const StyledRun &r : MoneyFormatter::formatHumanizedPriceSpans(QVariant(priceText), num, unit)) {
        // The test rests on the weights set above, so both must change together.
        const bool isNum = r.format.fontWeight() >= 900;
        html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3; color:%4;\">%5</span>")
                    .arg(isNum ? AppTypography::figuresFamily() : AppTypography::family())
                    .arg(isNum ? 16 : 11)
                    .arg(isNum ? 900 : 500)
                    .arg(isNum ? t.colors.primary.name() : withOpacity(t.colors.primary, 0.85).name(QColor::HexArgb))
                    .arg(r.text.toHtmlEscaped());
    }
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::RichText);
    // A rich-text label takes presses for its links by default, and this one spans
    // the card's width: the tap is the card's.
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setObjectName(QStringLiteral("card_price"));
    l->setText(html);
    return l;
}

// The name is item 0 and has the stretch; callers append chips and the options button after it.
// IngredientCard looks the name up by that index, so nothing may be put in front of it.
QHBoxLayout *titleRow(const QString &name, QWidget *parent) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::xs);
    auto *title = new ThemedLabel(name, AppTypography::font(16, 800), roles::onSurface, parent);
    title->setElide(true);
    title->setObjectName(QStringLiteral("card_title"));
    row->addWidget(title, 1);
    return row;
}

// An empty description adds neither label nor gap, so the column closes up.
void addDescription(QVBoxLayout *col, const QString &d, QWidget *parent, qreal opacity = 1.0, int gap = 3) {
    if (d.isEmpty()) return;
    col->addSpacing(gap);
    auto *l = new ThemedLabel(
        d, AppTypography::font(12),
        [opacity](const ThemeData &t) { return withOpacity(t.colors.onSurfaceVariant, opacity); }, parent);
    l->setElide(true);
    col->addWidget(l);
}

} // namespace

// Makes the file-local venueChip available to the dietary tag card, with rounder corners and a
// slightly smaller icon. It can return null in the same case.
QWidget *dietaryTagVenueChip(const QString &venueName, const QString &venueId, QWidget *parent) {
    return venueChip(venueName, venueId, parent, 10, 2, 11);
}

// ---- Visibility rules -----------------------------------------------------------

namespace {
// The two keys are plain ASCII literals; the label is shown to the user and is passed as a full
// string.
VisibilityBadgeData verdict(const char *status, const char *importance, const QString &label) {
    return {QString::fromLatin1(status), QString::fromLatin1(importance), label};
}
} // namespace

// The first rule that applies wins, so the order ranks the reasons. An active food with just
// inactive categories and no menu is reported as "inactive_category", not "no_menu". A food still
// being processed gets no verdict, and a current unavailability comes even before the server's own
// verdict.
VisibilityBadgeData VisibilityRules::food(const FoodVisibilityFacts &f) {
    if (f.isAiProcessing) return {};
    if (f.activeUnavailability) {
        const auto &u = *f.activeUnavailability;
        // An unavailability that names no status counts as out of stock.
        const QString status = u.status.isEmpty() ? QStringLiteral("out_of_stock") : u.status;
        // With a valid end the label gives the hour in local time: an end at 15:30 UTC reads 19:00
        // where the clock is 3:30 ahead. The date is left out.
        if (u.endsAt && u.endsAt->isValid())
            return {status, QStringLiteral("high"),
                    QStringLiteral("تا ") + u.endsAt->toLocalTime().toString(QStringLiteral("HH:mm"))};
        return {status, QStringLiteral("high"), QStringLiteral("ناموجود موقت")};
    }
    // A verdict from the server replaces all the local checks below.
    if (f.serverVisibility) return *f.serverVisibility;
    if (f.availability == QLatin1String("out_of_stock"))
        return verdict("out_of_stock", "high", QStringLiteral("ناموجود"));
    // Any value other than "active" lands here, an unknown or empty one too. Importance is low,
    // which gives the quiet neutral badge.
    if (f.availability != QLatin1String("active")) return verdict("inactive", "low", QStringLiteral("غیرفعال"));
    if (f.categoryCount == 0) return verdict("no_category", "high", QStringLiteral("بدون دسته‌بندی"));
    // There is at least one category at this point, so the flag means that all of them are
    // inactive. The menu checks follow the same pattern: count first, then activity.
    if (!f.anyActiveCategory) return verdict("inactive_category", "high", QStringLiteral("دسته غیرفعال"));
    if (f.assignedMenuCount == 0) return verdict("no_menu", "high", QStringLiteral("بدون منو"));
    if (!f.anyActiveAssignedMenu) return verdict("inactive_menu", "high", QStringLiteral("منو غیرفعال"));
    // An empty verdict means that nothing hides the food; the cards test it with hasBadge().
    return {};
}

// Same scheme as for foods: the server's word first, then the category's own state, then its menus
// from missing to inactive.
VisibilityBadgeData VisibilityRules::category(const CategoryVisibilityFacts &c) {
    if (c.serverVisibility) return *c.serverVisibility;
    if (!c.isActive) return verdict("inactive", "low", QStringLiteral("غیرفعال"));
    if (c.menuCount == 0) return verdict("no_menu", "high", QStringLiteral("بدون منو"));
    if (!c.anyActiveMenu) return verdict("inactive_menu", "high", QStringLiteral("منو غیرفعال"));
    return {};
}

// A menu depends on branches in the way a category depends on menus, so the last two checks look
// at those.
VisibilityBadgeData VisibilityRules::menu(const MenuVisibilityFacts &m) {
    if (m.serverVisibility) return *m.serverVisibility;
    if (!m.isActive) return verdict("inactive", "low", QStringLiteral("غیرفعال"));
    if (m.branchMenuCount == 0) return verdict("no_branch", "high", QStringLiteral("بدون شعبه"));
    if (!m.anyActiveBranchMenu) return verdict("inactive_branch_menu", "high", QStringLiteral("غیرفعال در شعبه"));
    return {};
}

// ---- Frame ---------------------------------------------------------------------

EntityCardFrame::EntityCardFrame(QWidget *parent, bool spaceAbove) : QWidget(parent), spaceAbove_(spaceAbove) {
    auto *l = new QVBoxLayout(this);
    // The strip above the card is for the badge that overlaps its top edge. Together with the
    // larger top padding of 16 it keeps the badge off the content. Frames made with spaceAbove
    // false have neither.
    l->setContentsMargins(0, spaceAbove ? AppSpacing::md : 0, 0, 0);
    card_ = new AppCard(this, spaceAbove ? QMargins(8, 16, 8, 8) : QMargins(8, 8, 8, 8));
    l->addWidget(card_);
    connect(card_, &AppCard::tapped, this, &EntityCardFrame::tapped);
}

// The badge becomes a child of the frame, not of the card, since it reaches over the card's edge,
// and it is raised to stand above it. Position and width are set in resizeEvent. startInset counts
// from the leading edge.
void EntityCardFrame::setTopBadge(QWidget *badge, int startInset) {
    badge_ = badge;
    badgeInset_ = startInset;
    if (badge_) {
        badge_->setParent(this);
        badge_->show();
        badge_->raise();
    }
}

// The badge is in no layout, so it is placed by hand at each resize.
void EntityCardFrame::resizeEvent(QResizeEvent *) {
    if (!badge_) return;
    const QSize s = badge_->sizeHint();
    // Leaves at least 8 px free at the far end: in a frame 300 wide with an inset of 32, the badge
    // gets at most 260.
    const int w = std::min(s.width(), width() - badgeInset_ - 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Its top stands 10.5 above the card's top edge.
    const int y = int(12 - 10.5);
    // In right-to-left the inset counts from the right edge: a badge 100 wide in that same frame
    // starts at 300 - 32 - 100 = 168.
    badge_->setGeometry(rtl ? width() - badgeInset_ - w : badgeInset_, y, w, s.height());
}

// ---- Food card -------------------------------------------------------------------

AppIcon FoodCard::visibilityIcon(const VisibilityBadgeData &v) {
    // Has to come before the out-of-stock test. An unavailability with an end time gets a label
    // with this prefix from VisibilityRules::food, and its status is often "out_of_stock", so the
    // other order would show the minus sign in place of the timer. The prefix here and there must
    // stay the same.
    if (v.label.startsWith(QStringLiteral("تا ")) || v.status == QStringLiteral("temporarily_unavailable"))
        return AppIcon::timer;
    if (v.status == QStringLiteral("out_of_stock") || v.label.contains(QStringLiteral("ناموجود")))
        return AppIcon::minusCircle;
    // What remains is sorted by importance alone, as simpleVisibilityIcon does for categories and
    // menus.
    if (v.importance == QStringLiteral("high")) return AppIcon::warningRounded;
    return AppIcon::visibilityOff;
}

// Builds the card from top to bottom: picture and texts, divider, then two rows of two cells, and
// at the end the badge over the edge. The data is read here and not kept. A handle can be shown
// without an index; it is then dimmed and starts no drag.
FoodCard::FoodCard(const FoodCardData &f, bool hasOptions, std::optional<int> reorderIndex, bool showDragHandle,
                   QWidget *parent)
    : EntityCardFrame(parent) {
    setObjectName(QStringLiteral("food_card"));
    setReorderIndex(reorderIndex);
    // Reorder mode with an index: the right quarter starts a drag after 250 ms.
    setProperty("qiroDragZone",
                showDragHandle && reorderIndex ? QStringLiteral("rightQuarter") : QStringLiteral("none"));
    card()->setTappable(true);
    auto *col = card()->contentLayout();
    auto *main = new QHBoxLayout;
    main->setSpacing(0);
    main->setAlignment(Qt::AlignTop);
    if (showDragHandle) {
        auto *handle = new IconBox(
            AppIcon::dragHandle, 20,
            [has = reorderIndex.has_value()](const ThemeData &t) {
                // Full strength marks a handle that can be dragged, 0.3 one that is mere
                // decoration.
                return withOpacity(t.colors.onSurfaceVariant, has ? 1.0 : 0.3);
            },
            card());
        handle->setObjectName(QStringLiteral("drag_handle"));
        main->addSpacing(2);
        main->addWidget(handle, 0, Qt::AlignTop);
        main->setAlignment(handle, Qt::AlignTop);
        handle->setContentsMargins(0, AppSpacing::xxl, 0, 0);
        main->addSpacing(2);
    }
    main->addWidget(new AppFoodImage(f.image, 80, 80, CornerRadii::all(14), AppIcon::fastfood, card()), 0,
                    Qt::AlignTop);
    main->addSpacing(8);
    auto *details = new QVBoxLayout;
    details->setSpacing(0);
    auto *title = titleRow(f.name, card());
    if (f.hasUpcomingSchedules) {
        // An icon with no text, so the tooltip carries the meaning. Its width is 13 plus twice 4.
        auto *chip = new Chip(AppIcon::calendar, 13, QString(),
                              {[](const ThemeData &t) { return t.status.infoSoft; },
                               [](const ThemeData &t) { return t.status.onInfoSoft; },
                               [](const ThemeData &t) { return withOpacity(t.status.info, t.isDark ? 0.35 : 0); }, 8, 4,
                               2, AppTypography::font(11)},
                              card());
        chip->setToolTip(QStringLiteral("دارای زمان‌بندی عدم موجودی آینده"));
        title->addWidget(chip);
    }
    // Chips are appended in reading order after the name, and the options button comes last so
    // that it stays at the trailing edge.
    if (QWidget *venue = venueChip(f.venueName, f.venueId, card())) title->addWidget(venue);
    title->addWidget(makeOptionsButton(hasOptions, this, card()));
    details->addLayout(title);
    addDescription(details, f.description, card());
    details->addSpacing(5);
    details->addWidget(priceLabel(f.priceText, card()));
    // Takes up the spare height below, so short texts stay at the top beside the picture.
    details->addStretch(1);
    main->addLayout(details, 1);
    col->addLayout(main);
    col->addSpacing(6);
    col->addWidget(new Divider(card()));
    col->addSpacing(5);
    const ThemeData &t = AppTheme::of(parent);
    auto cells = new QVBoxLayout;
    cells->setSpacing(AppSpacing::xs);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(AppSpacing::s);
    // During processing the categories cell uses the accent colours. It is not wrapped in
    // themedCell, which would have it follow the neutral ones.
    if (f.isAiProcessing) {
        CompactTruncatedBadgeCell::Style ai{{t.accent.surface, t.accent.solid, withOpacity(t.accent.solid, 0.35)},
                                            withOpacity(t.colors.surfaceContainerHighest, 0.95),
                                            t.colors.onSurface};
        // While the categories are being chosen, a small spinner stands in for the empty badge's icon.
        auto *choosing = new AppSpinner(12, 1.8, t.accent.solid);
        choosing->setObjectName(QStringLiteral("food_card_ai_spinner"));
        row1->addWidget(new CompactTruncatedBadgeCell(
                            f.categories, AppIcon::sparkle, QStringLiteral("در حال انتخاب هوشمند..."), choosing, ai,
                            QStringLiteral("در حال انتخاب هوشمند دسته‌بندی"), card()),
                        1);
    } else {
        row1->addWidget(themedCell(new CompactTruncatedBadgeCell(
                            f.categories, AppIcon::grid, QStringLiteral("بدون دسته"), AppIcon::grid, cellStyle(t),
                            QStringLiteral("دسته‌ها"), card())),
                        1);
    }
    // The remaining three cells are the same in both states and follow the theme. Each gives its
    // own text for an empty list.
    row1->addWidget(
        themedCell(new CompactTruncatedBadgeCell(f.menus, AppIcon::menuBook, QStringLiteral("بدون منو"),
                                                 AppIcon::menuBook, cellStyle(t), QStringLiteral("منوها"), card())),
        1);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(AppSpacing::s);
    row2->addWidget(themedCell(new CompactTruncatedBadgeCell(
                        f.modifierGroups, AppIcon::settingsTune, QStringLiteral("بدون افزودنی"), AppIcon::settingsTune,
                        cellStyle(t), QStringLiteral("گروه‌های افزودنی"), card())),
                    1);
    row2->addWidget(themedCell(new CompactTruncatedBadgeCell(f.dietaryTags, AppIcon::tag, QStringLiteral("بدون برچسب"),
                                                             AppIcon::tag, cellStyle(t),
                                                             QStringLiteral("برچسب‌های رژیمی"), card())),
                    1);
    cells->addLayout(row1);
    cells->addLayout(row2);
    col->addLayout(cells);
    // With a handle the badge starts further in, at 32 instead of 14, to clear it.
    const int inset = showDragHandle ? 32 : 14;
    // The processing badge takes precedence; a visibility badge is considered just when no
    // processing is going on.
    if (f.isAiProcessing) {
        Chip::Style st{[](const ThemeData &t) { return t.accent.surface; },
                       [](const ThemeData &t) { return t.accent.solid; },
                       [](const ThemeData &t) { return withOpacity(t.accent.solid, 0.4); },
                       999,
                       7,
                       2.5,
                       AppTypography::figures(11, 700)};
        setTopBadge(new Chip(AppIcon::sparkle, 12, QStringLiteral("دسته‌بندی هوشمند"), st, this),
                    inset);
    } else if (f.visibility.hasBadge()) {
        setTopBadge(visibilityBadge(f.visibility, visibilityIcon(f.visibility), this), inset);
    }
}

// Repeats the measures of the real card, so that little moves when the data arrives. The caller
// passes a phase per card, and each block adds its own step to it.
QWidget *FoodCard::skeleton(qreal phase, QWidget *parent) {
    auto *frame = new EntityCardFrame(parent);
    auto *c = frame->card();
    auto *col = c->contentLayout();
    // A width of -1 goes with a layout stretch of 1 below: those blocks take the free width, the
    // others have a fixed size.
    auto sk = [&](qreal w, qreal h, qreal r, qreal step, SkeletonShape shape = SkeletonShape::roundedRectangle) {
        return new AppSkeleton(w, h, shape, CornerRadii::all(r), phase + step, c);
    };
    auto *main = new QHBoxLayout;
    main->setSpacing(AppSpacing::sm);
    main->addWidget(sk(80, 80, 14, 0), 0, Qt::AlignTop);
    auto *d = new QVBoxLayout;
    d->setSpacing(0);
    auto *tr = new QHBoxLayout;
    tr->setSpacing(AppSpacing::xs);
    tr->addWidget(sk(-1, 18, 4, 0.05), 1);
    tr->addWidget(sk(46, 18, 8, 0.1));
    tr->addWidget(sk(22, 22, 11, 0.15, SkeletonShape::circle));
    d->addLayout(tr);
    d->addSpacing(5);
    d->addWidget(sk(120, 12, 3, 0.1), 0, Qt::AlignLeading);
    d->addSpacing(6);
    d->addWidget(sk(70, 16, 4, 0.15), 0, Qt::AlignLeading);
    d->addStretch(1);
    main->addLayout(d, 1);
    col->addLayout(main);
    col->addSpacing(8);
    col->addWidget(new Divider(c));
    col->addSpacing(6);
    // Two rows of two placeholders, as in the real card. Steps are 0.2 and 0.25 in the first row,
    // 0.3 and 0.35 in the second.
    for (int r = 0; r < 2; ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::s);
        row->addWidget(sk(-1, 22, 6, 0.2 + r * 0.1), 1);
        row->addWidget(sk(-1, 22, 6, 0.25 + r * 0.1), 1);
        col->addLayout(row);
        // The gap stands between the rows, so none follows the last one.
        if (r == 0) col->addSpacing(5);
    }
    return frame;
}

// ---- Category and menu cards --------------------------------------------------------

QString CategoryCard::menusLabel(const QStringList &menus) {
    if (menus.isEmpty()) return QStringLiteral("بدون منو");
    if (menus.size() == 1) return menus.first();
    // Names the first menu and counts the others in Persian figures: three menus give the first
    // name followed by (+۲).
    return menus.first() + QStringLiteral(" (+") + common::toPersianDigits(QString::number(menus.size() - 1)) +
           QStringLiteral(")");
}

namespace {
// The upper half shared by category and menu cards: optional handle, picture, title row,
// description and the divider with its gaps. It appends to the card's content layout, so it must
// be called before the card adds its badge row. A null leading widget leaves out the handle with
// its gaps.
void entityMainRow(EntityCardFrame *frame, QWidget *picture, const QString &name, const QString &description,
                   const QString &venueName, const QString &venueId, bool hasOptions, QWidget *leading) {
    auto *c = frame->card();
    auto *main = new QHBoxLayout;
    main->setSpacing(0);
    if (leading) {
        // The drag handle sits 24 below the top of the row.
        auto *lead = new QVBoxLayout;
        lead->setContentsMargins(0, AppSpacing::xxl, 0, 0);
        lead->setSpacing(0);
        lead->addWidget(leading);
        lead->addStretch();
        main->addSpacing(2);
        main->addLayout(lead);
        main->addSpacing(2);
    }
    main->addWidget(picture, 0, Qt::AlignTop);
    main->addSpacing(8);
    auto *details = new QVBoxLayout;
    details->setSpacing(0);
    auto *title = titleRow(name, c);
    if (QWidget *venue = venueChip(venueName, venueId, c)) title->addWidget(venue);
    title->addWidget(makeOptionsButton(hasOptions, frame, c));
    details->addLayout(title);
    addDescription(details, description, c);
    details->addStretch(1);
    main->addLayout(details, 1);
    c->contentLayout()->addLayout(main);
    c->contentLayout()->addSpacing(8);
    c->contentLayout()->addWidget(new Divider(c));
    c->contentLayout()->addSpacing(6);
}

// Coarser than the food card's choice: just the importance decides, with no timer or out-of-stock
// icon.
AppIcon simpleVisibilityIcon(const VisibilityBadgeData &v) {
    return v.importance == QStringLiteral("high") ? AppIcon::warningRounded : AppIcon::visibilityOff;
}
} // namespace

// The index is required here, unlike on foods and bundles, so the card has a handle and a drag
// zone in every case.
CategoryCard::CategoryCard(const CategoryCardData &cat, int reorderIndex, bool hasOptions, QWidget *parent)
    : EntityCardFrame(parent) {
    setObjectName(QStringLiteral("category_card"));
    setReorderIndex(reorderIndex);
    setProperty("qiroDragZone", QStringLiteral("rightQuarter"));
    card()->setTappable(true);
    auto *handle = new IconBox(AppIcon::dragHandle, 20, roles::onSurfaceVariant, card());
    handle->setObjectName(QStringLiteral("drag_handle"));
    QWidget *picture;
    // Without an icon address the drawn gradient box stands in. With one, the picture widget
    // handles loading and failure itself.
    if (cat.iconUrl.isEmpty()) {
        picture = new GradientIconBox(AppIcon::category, card());
    } else {
        picture = new CategoryIconPicture(QUrl(AppFoodImage::fullUrl(cat.iconUrl)), card());
    }
    entityMainRow(this, picture, cat.name, cat.description, cat.venueName, cat.venueId, hasOptions, handle);
    const ThemeData &t = AppTheme::of(parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::s);
    // A tooltip is needed just when the label shortens the list; with one menu the badge already
    // gives its full name.
    const QString tooltip = cat.menus.size() >= 2 ? cat.menus.join(QStringLiteral("، ")) : QString();
    row->addWidget(themedBadge(new CompactBadge(menusLabel(cat.menus), AppIcon::menuBook, badgeColors(t), tooltip,
                                                cat.menus.isEmpty(), nullptr, card())),
                   1);
    // An unknown count and a count of zero read the same. The first test also guards the
    // dereference in the second.
    const bool noFoods = !cat.foodCount || *cat.foodCount < 1;
    row->addWidget(themedBadge(new CompactBadge(
                       noFoods ? QStringLiteral("بدون غذا")
                               : MoneyFormatter::convertEnglishToPersianNumbers(QString::number(*cat.foodCount)) +
                                     QStringLiteral(" غذا"),
                       AppIcon::restaurant, badgeColors(t), {}, noFoods, nullptr, card())),
                   1);
    card()->contentLayout()->addLayout(row);
    // The 32 clears the handle, which this card has in every case.
    if (cat.visibility.hasBadge())
        setTopBadge(visibilityBadge(cat.visibility, simpleVisibilityIcon(cat.visibility), this), 32);
}

// The two cards share their outline, so one skeleton serves both.
QWidget *CategoryCard::skeleton(qreal phase, QWidget *parent) { return MenuCard::skeleton(phase, parent); }

// Not reorderable: no index, no handle, and the drag zone is switched off.
MenuCard::MenuCard(const MenuCardData &menu, bool hasOptions, QWidget *parent) : EntityCardFrame(parent) {
    setObjectName(QStringLiteral("menu_card"));
    setProperty("qiroDragZone", QStringLiteral("none"));
    card()->setTappable(true);
    entityMainRow(this, new GradientIconBox(AppIcon::menuBook, card()), menu.name, menu.description, menu.venueName,
                  menu.venueId, hasOptions, nullptr);
    const ThemeData &t = AppTheme::of(parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::s);
    // Comparing with 1 also treats a negative count as no branch, so no minus figure is shown.
    const bool none = menu.branchMenuCount < 1;
    row->addWidget(themedBadge(new CompactBadge(
                       none ? QStringLiteral("بدون شعبه")
                            : MoneyFormatter::convertEnglishToPersianNumbers(QString::number(menu.branchMenuCount)) +
                                  QStringLiteral(" شعبه"),
                       AppIcon::storefront, badgeColors(t), {}, none, nullptr, card())),
                   1);
    // A fixed text with no data behind it; like the rest of the card it has no click handler of
    // its own here.
    row->addWidget(themedBadge(new CompactBadge(QStringLiteral("ساعات کاری"), AppIcon::clock, badgeColors(t), {}, false,
                                                nullptr, card())),
                   1);
    card()->contentLayout()->addLayout(row);
    if (menu.visibility.hasBadge())
        setTopBadge(visibilityBadge(menu.visibility, simpleVisibilityIcon(menu.visibility), this), 14);
}

// Also used for categories. Same idea as the food skeleton, with one row of two blocks below the
// divider because these cards have one row of badges.
QWidget *MenuCard::skeleton(qreal phase, QWidget *parent) {
    auto *frame = new EntityCardFrame(parent);
    auto *c = frame->card();
    // The radius is optional here: the text lines and the circle give none, while the picture and
    // badge blocks state theirs.
    auto sk = [&](qreal w, qreal h, std::optional<CornerRadii> r, qreal step,
                  SkeletonShape s = SkeletonShape::roundedRectangle) {
        return new AppSkeleton(w, h, s, r, phase + step, c);
    };
    auto *main = new QHBoxLayout;
    main->setSpacing(AppSpacing::sm);
    main->addWidget(sk(80, 80, CornerRadii::all(14), 0), 0, Qt::AlignTop);
    auto *d = new QVBoxLayout;
    d->setSpacing(0); // the one gap below is the 8 of the design
    auto *tr = new QHBoxLayout;
    tr->setSpacing(AppSpacing::sm);
    tr->addWidget(sk(-1, 18, std::nullopt, 0.1), 1);
    tr->addWidget(sk(24, 24, std::nullopt, 0.2, SkeletonShape::circle));
    d->addLayout(tr);
    d->addSpacing(8);
    d->addWidget(sk(140, 14, std::nullopt, 0.2), 0, Qt::AlignLeading);
    d->addStretch(1);
    main->addLayout(d, 1);
    c->contentLayout()->addLayout(main);
    c->contentLayout()->addSpacing(8);
    c->contentLayout()->addWidget(new Divider(c));
    c->contentLayout()->addSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::s);
    row->addWidget(sk(-1, 22, CornerRadii::all(6), 0.2), 1);
    row->addWidget(sk(-1, 22, CornerRadii::all(6), 0.3), 1);
    c->contentLayout()->addLayout(row);
    return frame;
}

// ---- Ingredient card ---------------------------------------------------------------

IngredientCard::IngredientCard(const IngredientCardData &ing, bool hasOptions, QWidget *parent)
    : EntityCardFrame(parent, false) {
    // The frame was asked for no room above, as this card has no badge on its edge; inactivity is
    // shown by a chip on the picture instead.
    setObjectName(QStringLiteral("ingredient_card"));
    setProperty("qiroDragZone", QStringLiteral("none"));
    card()->setTappable(true);
    auto *c = card();
    auto *main = new QHBoxLayout;
    main->setSpacing(0);
    // A host without a layout lets the chip lie over the avatar. The avatar is made first and so
    // stays below.
    auto *avatarHost = new QWidget(c);
    avatarHost->setFixedSize(68, 68);
    AvatarStyle avatarStyle;
    avatarStyle.borderRadius = 14;
    avatarStyle.iconSize = 30; // the grain icon at 30
    auto *avatar = new AppIngredientAvatar(ing.thumbnailUrl, ing.imageUrl, 68, AppIcon::grain, avatarStyle, avatarHost);
    avatar->move(0, 0);
    if (!ing.isActive) {
        auto *chip = AppStatusChip::inactive(QStringLiteral("غیرفعال"), avatarHost);
        // Set before sizeHint(), which depends on the font. The chip then sits 2 px in from the
        // bottom-right corner: one of 40 by 16 lands at (26, 50).
        chip->setFont(AppTypography::font(10.5, 600));
        const QSize s = chip->sizeHint();
        chip->setGeometry(68 - 2 - s.width(), 68 - 2 - s.height(), s.width(), s.height());
    }
    main->addWidget(avatarHost, 0, Qt::AlignTop);
    main->addSpacing(10);
    auto *details = new QVBoxLayout;
    details->setSpacing(0);
    auto *title = titleRow(ing.name, c);
    // A text-only chip: no icon and an icon size of 0, so that it claims no width for one.
    title->addWidget(new Chip(AppIcon::none, 0, ing.displayUnit,
                              {[](const ThemeData &t) { return t.status.infoSoft; },
                               [](const ThemeData &t) { return t.status.onInfoSoft; },
                               [](const ThemeData &t) { return withOpacity(t.status.info, t.isDark ? 0.35 : 0); }, 999,
                               7, 2, AppTypography::font(12, 700)},
                              c));
    if (ing.unlimitedStock)
        title->addWidget(
            new Chip(AppIcon::infinity, 12, QStringLiteral("نامحدود"),
                     {[](const ThemeData &t) { return withOpacity(t.colors.surfaceContainerHighest, 0.6); },
                      [](const ThemeData &t) { return t.colors.onSurfaceVariant; },
                      {},
                      999,
                      5,
                      2,
                      AppTypography::font(11, 600)},
                     c));
    // The unit follows the name; the free room goes after them, not between.
    // The name keeps its own width and still gives way first when tight.
    if (QWidget *name = title->itemAt(0)->widget()) name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Takes back the stretch given in titleRow. The empty stretch added next receives the free
    // width instead, so the chips stay right behind the name.
    title->setStretch(0, 0);
    title->addStretch(1);
    details->addLayout(title);
    details->addSpacing(2);
    auto *second = new QHBoxLayout;
    second->setSpacing(AppSpacing::sm);
    // A missing price and one of zero or less are both shown as having no base price; the quieter
    // colour sets that apart from a real figure.
    if (ing.unitPrice && *ing.unitPrice > 0) {
        second->addWidget(
            new ThemedLabel(QStringLiteral("قیمت پایه: ") + MoneyFormatter::formatUnitPriceWithCurrency(*ing.unitPrice),
                            AppTypography::font(12, 600), roles::onSurfaceVariant, c));
    } else {
        second->addWidget(new ThemedLabel(
            QStringLiteral("بدون قیمت پایه"), AppTypography::font(12),
            [](const ThemeData &t) { return withOpacity(t.colors.onSurfaceVariant, 0.6); }, c));
    }
    // No warning for a missing venue here, unlike the cards that use venueChip; the chip just
    // appears when there is a name.
    if (!ing.venueName.isEmpty())
        second->addWidget(new Chip(AppIcon::storefront, 11, ing.venueName,
                                   {[](const ThemeData &t) { return withOpacity(t.colors.primary, 0.12); },
                                    [](const ThemeData &t) { return t.colors.primary; },
                                    {},
                                    6,
                                    6,
                                    2,
                                    AppTypography::font(11, 600)},
                                   c));
    second->addStretch(1);
    details->addLayout(second);
    addDescription(details, ing.description, c, 0.75, 4);
    details->addStretch(1);
    main->addLayout(details, 1);
    // This card leaves the button out altogether when there are no options, where the others show
    // it disabled. The text column then gets its width too.
    if (hasOptions) {
        main->addSpacing(4);
        main->addWidget(makeOptionsButton(true, this, c, 36), 0, Qt::AlignTop);
    }
    c->contentLayout()->addLayout(main);
}

// Follows the ingredient card: a 68 px picture, no divider and no badge rows, in a frame without
// room above.
QWidget *IngredientCard::skeleton(qreal phase, QWidget *parent) {
    auto *frame = new EntityCardFrame(parent, false);
    auto *c = frame->card();
    // The default radius of 8 suits the text lines; the picture overrides it with 14. Each block
    // gets the same object name so that they can be found as a group.
    auto sk = [&](qreal w, qreal h, qreal step, SkeletonShape shape = SkeletonShape::roundedRectangle, qreal r = 8) {
        auto *b = new AppSkeleton(w, h, shape, CornerRadii::all(r), phase + step, c);
        b->setObjectName(QStringLiteral("ingredient_skeleton_block"));
        return b;
    };
    auto *main = new QHBoxLayout;
    main->setSpacing(0);
    main->addWidget(sk(68, 68, 0, SkeletonShape::roundedRectangle, 14));
    main->addSpacing(10);
    auto *d = new QVBoxLayout;
    d->setSpacing(0);
    d->addStretch(1); // the column stands centred beside the picture
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::xs);
    top->addWidget(sk(120, 18, 0.05));
    top->addWidget(sk(44, 18, 0.1, SkeletonShape::pill));
    top->addStretch(1);
    d->addLayout(top);
    d->addSpacing(8);
    d->addWidget(sk(140, 12, 0.15), 0, Qt::AlignLeading);
    d->addSpacing(6);
    d->addWidget(sk(180, 12, 0.2), 0, Qt::AlignLeading);
    d->addStretch(1);
    main->addLayout(d, 1);
    main->addSpacing(4);
    main->addWidget(sk(24, 24, 0.1, SkeletonShape::circle, 12));
    c->contentLayout()->addLayout(main);
    return frame;
}

// ---- Bundle card ---------------------------------------------------------------

namespace {

// The circle behind the star is drawn on a widget of its own so it stands over the picture.
class BundleStarDisc : public QWidget {
public:
    // A 20 px disc with a 14 px star, 3 px in on each side.
    explicit BundleStarDisc(QWidget *parent) : QWidget(parent) { setFixedSize(20, 20); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const ThemeData &t = AppTheme::of(this);
        p.setBrush(t.status.warning);
        p.drawEllipse(rect());
        AppIcons::paint(p, AppIcon::star, QRectF(3, 3, 14, 14), t.colors.onPrimary);
    }
};

// A sum struck through at the middle of its Persian figures: the font's own strike-out
// runs along their tops and reads as a line that cuts them off.
class StruckAmountLabel : public ThemedLabel {
public:
    using ThemedLabel::ThemedLabel;

protected:
    void paintEvent(QPaintEvent *e) override {
        // The text goes first, and the line is then drawn over it with a painter of its own.
        ThemedLabel::paintEvent(e);
        const QFontMetricsF fm(font());
        const QRectF in = contentsRect();
        // A text wider than the label is cut, so the line ends where the label does.
        const qreal w = std::min<qreal>(fm.horizontalAdvance(text()), in.width());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Works out the baseline of a line of text centred in the label. With ascent 12, descent 4
        // and the centre at 10 it is 14.
        const qreal baseline = in.center().y() + (fm.ascent() - fm.descent()) / 2;
        // About a third of the ascent above the baseline is the middle of the figures. In the same
        // example 14 - 3.6 rounds to 10, and the added half puts the 1 px line on a whole pixel
        // row at 10.5.
        const qreal y = std::round(baseline - fm.ascent() * 0.3) + 0.5;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        // Starts from the leading edge, so it lies under the text and not in the empty rest of a
        // wide label.
        p.drawLine(QPointF(rtl ? in.right() - w : in.left(), y), QPointF(rtl ? in.right() : in.left() + w, y));
    }
};

} // namespace

QString BundleCard::savingsPillText(double percentage) {
    return common::toPersianDigits(QString::number(qint64(std::floor(percentage + 0.5)))) + QStringLiteral("٪ تخفیف");
}

// Same skeleton as the food card, with status and star laid over the picture and an extra line for
// the saving. A drag needs both the handle and an index.
BundleCard::BundleCard(const BundleCardData &b, bool hasOptions, std::optional<int> reorderIndex, bool showDragHandle,
                       QWidget *parent)
    : EntityCardFrame(parent) {
    setObjectName(QStringLiteral("bundle_card"));
    setReorderIndex(reorderIndex);
    setProperty("qiroDragZone",
                showDragHandle && reorderIndex ? QStringLiteral("rightQuarter") : QStringLiteral("none"));
    card()->setTappable(true);
    auto *col = card()->contentLayout();
    auto *main = new QHBoxLayout;
    main->setSpacing(0);
    main->setAlignment(Qt::AlignTop);
    if (showDragHandle) {
        auto *handle = new IconBox(
            AppIcon::dragHandle, 20, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, card());
        handle->setObjectName(QStringLiteral("drag_handle"));
        handle->setContentsMargins(0, AppSpacing::xxl, 0, 0);
        main->addSpacing(2);
        main->addWidget(handle, 0, Qt::AlignTop);
        main->addSpacing(2);
    }
    // A host without a layout, filled from back to front: image, then status chip, then star.
    // Later children stand above earlier ones.
    auto *picture = new QWidget(card());
    picture->setFixedSize(80, 80);
    auto *image = new AppFoodImage(b.image, 80, 80, CornerRadii::all(14), AppIcon::inventory, picture);
    image->setGeometry(0, 0, 80, 80);
    AppStatusChip *status = nullptr;
    // A status that is neither active nor out of stock, an unknown one included, is shown as
    // inactive, so there is a chip in every case.
    if (b.resolvedStatus == QLatin1String("active"))
        status = new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success, AppIcon::none, picture);
    else if (b.resolvedStatus == QLatin1String("out_of_stock"))
        status = new AppStatusChip(QStringLiteral("ناموجود"), AppStatusChipType::warning, AppIcon::none, picture);
    else
        status = new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::neutral, AppIcon::none, picture);
    status->setObjectName(QStringLiteral("bundle_card_status"));
    const QSize ss = status->sizeHint();
    // Bottom-right corner, 3 px in; a longer status may use the picture's whole width rather than be cut.
    const int sw = std::min(ss.width(), 80);
    // A status 50 wide starts at 27. One that wants 90 is limited to 80, which would start at -3,
    // so the maximum brings it back to 0.
    status->setGeometry(std::max(0, 80 - 3 - sw), 80 - 3 - ss.height(), sw, ss.height());
    if (b.isFeatured) {
        auto *star = new BundleStarDisc(picture);
        star->setObjectName(QStringLiteral("bundle_card_featured"));
        star->move(4, 4);
    }
    main->addWidget(picture, 0, Qt::AlignTop);
    main->addSpacing(8);
    auto *details = new QVBoxLayout;
    details->setSpacing(0);
    auto *title = titleRow(b.name, card());
    if (!b.badgeText.isEmpty()) {
        title->addWidget(new Chip(AppIcon::none, 0, b.badgeText,
                                  {[](const ThemeData &t) { return t.colors.primary; },
                                   [](const ThemeData &t) { return t.colors.onPrimary; },
                                   {},
                                   8,
                                   6,
                                   2.5,
                                   AppTypography::font(10, 700)},
                                  card()));
    }
    if (QWidget *venue = venueChip(b.venueName, b.venueId, card())) {
        // A long venue name is held to 85 px to leave room for the bundle's own name. The
        // missing-venue warning has no such limit, so its text is not cut here.
        venue->setMaximumWidth(b.venueName.isEmpty() ? QWIDGETSIZE_MAX : 85);
        title->addWidget(venue);
    }
    title->addWidget(makeOptionsButton(hasOptions, this, card()));
    details->addLayout(title);
    addDescription(details, b.description, card());
    details->addSpacing(5);
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(AppSpacing::s);
    // Format 'f' with no decimals writes 1250000 in full. The default format would give 1.25e+06,
    // which is no text for a price formatter.
    auto *price = priceLabel(QString::number(b.finalPrice, 'f', 0), card());
    // Replaces the general name that priceLabel has set, so the bundle's price can be found by its
    // own.
    price->setObjectName(QStringLiteral("bundle_card_price"));
    priceRow->addWidget(price);
    priceRow->addStretch(1);
    details->addLayout(priceRow);
    // The saving on a line of its own: beside the price it was cut short on a narrow card.
    if (b.savingsAmount > 0) {
        // Reached for a real saving alone, so neither a struck sum nor a zero percentage appears
        // on a bundle without one.
        auto *savingsRow = new QHBoxLayout;
        savingsRow->setSpacing(AppSpacing::s);
        auto *baseline = new StruckAmountLabel(
            MoneyFormatter::formatHumanizedPrice(QVariant(b.baselineSum)), AppTypography::figures(11),
            [](const ThemeData &t) { return withOpacity(t.colors.onSurfaceVariant, 0.7); }, card());
        baseline->setObjectName(QStringLiteral("bundle_card_baseline"));
        savingsRow->addWidget(baseline);
        auto *pill = new Chip(AppIcon::none, 0, savingsPillText(b.savingsPercentage),
                              {[](const ThemeData &t) { return t.status.successSoft; },
                               [](const ThemeData &t) { return t.status.onSuccessSoft; },
                               {},
                               8,
                               6,
                               2,
                               AppTypography::figures(10, 700)},
                              card());
        pill->setObjectName(QStringLiteral("bundle_card_savings"));
        savingsRow->addWidget(pill);
        savingsRow->addStretch(1);
        details->addLayout(savingsRow);
    }
    details->addStretch(1);
    main->addLayout(details, 1);
    col->addLayout(main);
    col->addSpacing(6);
    col->addWidget(new Divider(card()));
    col->addSpacing(5);
    const ThemeData &t = AppTheme::of(parent);
    // Four cells in two rows, as on the food card. Names of the items come from the items list,
    // while the last badge counts them from itemCount, a separate field.
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(AppSpacing::s);
    row1->addWidget(themedCell(new CompactTruncatedBadgeCell(b.menus, AppIcon::restaurantMenu,
                                                             QStringLiteral("بدون منو"), AppIcon::restaurantMenu,
                                                             cellStyle(t), QStringLiteral("منوها"), card())),
                    1);
    row1->addWidget(themedCell(new CompactTruncatedBadgeCell(b.items, AppIcon::restaurantMenu,
                                                             QStringLiteral("بدون قلم کالا"), AppIcon::restaurantMenu,
                                                             cellStyle(t), QStringLiteral("اقلام پکیج"), card())),
                    1);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(AppSpacing::s);
    row2->addWidget(themedCell(new CompactTruncatedBadgeCell(b.dietaryTags, AppIcon::tag, QStringLiteral("بدون برچسب"),
                                                             AppIcon::tag, cellStyle(t),
                                                             QStringLiteral("برچسب‌های رژیمی"), card())),
                    1);
    // Decides both the text and the empty look of the badge, so the two agree.
    const bool noItems = b.itemCount == 0;
    row2->addWidget(themedBadge(new CompactBadge(
                        noItems ? QStringLiteral("بدون قلم کالا")
                                : common::toPersianDigits(QString::number(b.itemCount)) + QStringLiteral(" قلم کالا"),
                        AppIcon::inventory, badgeColors(t), QString(), noItems, nullptr, card())),
                    1);
    col->addLayout(row1);
    col->addSpacing(4);
    col->addLayout(row2);
}

// The bundle card has the food card's outline of picture, divider and two rows of two, so it
// borrows that skeleton.
QWidget *BundleCard::skeleton(qreal phase, QWidget *parent) { return FoodCard::skeleton(phase, parent); }

} // namespace qiro::app
