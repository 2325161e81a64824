/*
 * Dims the window around a card, shows a copy of the card on top and lays a small menu of options
 * next to it, then hands the chosen value back to a waiting coroutine. A typed entry function
 * builds the option list, scrolls the card into a good position, opens the overlay on a modal
 * route and waits for that route's result. Placement and scrolling share one height estimate, so
 * the scroll makes room for the menu that is opened afterwards. Values travel as plain ints inside
 * QVariant and become enums again at the end. The page or card can disappear during the scroll, so
 * both are checked again before the overlay opens.
 */
#include "shared/components/qiro_card_options_overlay.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QAbstractScrollArea>
#include <QCoro/QCoroSignal>
#include <QScrollBar>

#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_cards.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

// Estimates the menu height before any tile exists. Up to three options stack in one column, so 3
// gives 3 * 48 + 16 = 160. Above that, options pair up in rows of 46, and a destructive one takes
// 52 for its own row and divider. With one destructive option, n / 2 equals the rows needed for
// the other n - 1: for n = 4, three plain options need 2 rows, giving 92 + 52 + 16 = 160. The
// numbers must follow the grid built in the overlay's constructor.
qreal CardOptionsPlacement::expectedMenuHeight(int n, bool destructive) {
    if (n <= 0) return 0;
    if (n <= 3) return n * 48 + 16;
    if (destructive) return (n / 2) * 46 + 52 + 16;
    return ((n + 1) / 2) * 46 + 16;
}

// Picks the side of the card and the height limit from the room below (R) and above (A). With H =
// 800, a card from 500 to 620, topLimit 12, bottomInset 80 and three options, M is 160, R is 100
// and A is 488, so the menu goes above and spans 332 to 492.
CardOptionsPlacement CardOptionsPlacement::compute(qreal H, const QRectF &card, bool wide, qreal topLimit,
                                                   qreal bottomInset, int n, bool destructive) {
    CardOptionsPlacement p;
    const qreal M = expectedMenuHeight(n, destructive);
    const qreal R = H - card.bottom() - bottomInset;
    const qreal A = card.top() - topLimit;
    // Below is the preferred side: the menu moves above only when it does not fit below and there
    // is strictly more room above.
    p.above = M > R && A > R;
    // The 8 is the gap to the card. The inner max keeps the upper bound at 120 or more, because
    // std::clamp needs low <= high and 0.48 * H falls under 120 once H is less than 250.
    p.maxMenuHeight = std::clamp((p.above ? A : R) - 8, 120.0, std::max(120.0, 0.48 * H));
    Q_UNUSED(wide);
    const qreal h = std::min(M, p.maxMenuHeight);
    p.menuRect = p.above ? QRectF(card.left(), card.top() - 8 - h, card.width(), h)
                         : QRectF(card.left(), card.bottom() + 8, card.width(), h);
    return p;
}

namespace {

// The line above the destructive options, in the divider colour of the theme
// the menu is shown in (the overlay is built before it joins the window).
class MenuDivider : public QWidget {
public:
    explicit MenuDivider(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("option_menu_divider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).dividerColor);
    }
};

// One option as a button that paints itself. It keeps its own copy of the option and reports a
// click through the callback, so it knows nothing about the route.
class OptionTile : public QWidget {
public:
    OptionTile(const QiroOverlayOption &o, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), o_(o), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(o.label);
        setFixedHeight(44);
        setMouseTracking(true);
        setObjectName(QStringLiteral("option_tile"));
    }
    const QiroOverlayOption &option() const { return o_; }

protected:
    void enterEvent(QEnterEvent *) override {
        hover_ = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        hover_ = false;
        update();
    }
    // A click counts on release and only inside the tile, so dragging off before letting go
    // cancels it. The event stays accepted, which keeps it from propagating to the overlay's own
    // release handler.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool danger = o_.isDestructive;
        const QColor fg = danger ? t.colors.error : t.colors.onSurface;
        const QColor iconColor = danger ? t.colors.error : t.colors.primary;
        // A theme may leave these colours unset. An invalid QColor would not give the intended
        // fill, so each has a fallback that is in the base palette.
        const QColor errorFill = t.colors.errorContainer.isValid() ? t.colors.errorContainer : t.colors.error;
        const QColor plainFill =
            t.colors.surfaceContainerLow.isValid() ? t.colors.surfaceContainerLow : t.colors.surface;
        const QColor divider = t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant;
        QColor bg = danger ? withOpacity(errorFill, 0.35) : plainFill;
        // The pointer over a tile darkens it a little, as a press would.
        if (hover_) bg = danger ? withOpacity(errorFill, 0.55) : t.colors.surfaceContainerHigh;
        const QColor border = danger ? withOpacity(t.colors.error, 0.3) : withOpacity(divider, 0.4);
        // The half-pixel inset puts the 1 px outline on pixel centres, so it stays sharp under
        // antialiasing and is not cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, AppRadius::md, AppRadius::md);
        p.fillPath(path, bg);
        p.setPen(QPen(border, 1));
        p.drawPath(path);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        constexpr qreal kPadX = 8, kIcon = 18, kGap = 6;
        // Icon and text swap sides by hand for right-to-left. In a tile 160 wide the text gets 160
        // - 16 - 18 - 6 = 120: left-to-right the icon starts at 8 and the text at 32,
        // right-to-left the text starts at 8 and the icon at 134.
        const QRectF ir(rtl ? width() - kPadX - kIcon : kPadX, (height() - kIcon) / 2.0, kIcon, kIcon);
        AppIcons::paint(p, o_.icon, ir, iconColor, rtl);
        const qreal textWidth = width() - 2 * kPadX - kIcon - kGap;
        const QRectF tr =
            rtl ? QRectF(kPadX, 0, textWidth, height()) : QRectF(kPadX + kIcon + kGap, 0, textWidth, height());
        QFont f = AppTypography::figures(12.5, danger ? 700 : 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
        drawElidedText(p, tr, o_.label, f, fg, Qt::AlignLeading | Qt::AlignVCenter, rtl);
    }

private:
    QiroOverlayOption o_;
    std::function<void()> onTap_;
    bool hover_ = false;
};

class MenuBox : public QWidget {
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 16, t.colors.surface, withOpacity(t.dividerColor, 0.7));
    }
};

// Stands in for the card when the caller gives no preview widget: a still picture that is
// stretched to whatever rectangle relayout() sets.
class PreviewPicture : public QWidget {
public:
    PreviewPicture(QPixmap pm, QWidget *parent) : QWidget(parent), pm_(std::move(pm)) {}
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawPixmap(rect(), pm_);
    }

private:
    QPixmap pm_;
};

} // namespace

// Builds the preview, the menu panel and the tiles, but places nothing: geometry comes from
// relayout(), which runs on each resize and animation step. A given preview is adopted as a child
// and so is deleted with the overlay.
QiroCardOptionsOverlay::QiroCardOptionsOverlay(QWidget *cardBox, QRect cardRect, QList<QiroOverlayOption> options,
                                               QWidget *cardPreview, QWidget *parent)
    : QWidget(parent), cardBox_(cardBox), cardRect_(cardRect), options_(std::move(options)) {
    setObjectName(QStringLiteral("qiro_card_options_overlay"));
    preview_ = cardPreview ? cardPreview : (cardBox ? new PreviewPicture(cardBox->grab(), this) : nullptr);
    if (preview_) {
        // setParent() hides a widget, so the show() after it is needed even for a preview that was
        // visible before.
        preview_->setParent(this);
        preview_->show();
    }
    menu_ = new MenuBox(this);
    auto *ml = new QVBoxLayout(menu_);
    ml->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(menu_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    // The route is looked up at click time because the overlay is constructed before its route
    // exists. Without a route the click does nothing.
    auto select = [this](QVariant v) {
        if (auto *r = QiroModalRoute::of(this)) r->pop(std::move(v));
    };
    auto *grid = new QGridLayout(inner);
    grid->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    grid->setSpacing(AppSpacing::xs);
    // Up to three options keep the caller's order in a single column, each spanning both grid
    // columns, and a destructive one gets no divider. The limit must match the one in
    // expectedMenuHeight().
    if (options_.size() <= 3) {
        int row = 0;
        for (const auto &o : options_) {
            auto *t = new OptionTile(
                o, [select, v = o.value] { select(v); }, inner);
            tiles_.append(t);
            grid->addWidget(t, row++, 0, 1, 2);
        }
    } else {
        // Larger sets are split, so destructive options move below the plain ones wherever the
        // caller listed them. The order within each group is kept, and tiles_ follows the order
        // shown.
        QList<QiroOverlayOption> plain, destructive;
        for (const auto &o : options_)
            (o.isDestructive ? destructive : plain).append(o);
        int i = 0;
        for (const auto &o : plain) {
            auto *t = new OptionTile(
                o, [select, v = o.value] { select(v); }, inner);
            tiles_.append(t);
            // An unpaired last option fills its whole row. With three plain options, 0 and 1 share
            // row 0 and 2 spans both columns of row 1; the divider then goes in row (3 + 1) / 2 =
            // 2.
            const bool lastOdd = (i == plain.size() - 1) && (plain.size() % 2 == 1);
            grid->addWidget(t, i / 2, i % 2, 1, lastOdd ? 2 : 1);
            ++i;
        }
        int row = (int(plain.size()) + 1) / 2;
        if (!destructive.isEmpty()) {
            auto *line = new MenuDivider(inner);
            grid->addWidget(line, row++, 0, 1, 2);
            for (const auto &o : destructive) {
                auto *t = new OptionTile(
                    o, [select, v = o.value] { select(v); }, inner);
                tiles_.append(t);
                grid->addWidget(t, row++, 0, 1, 2);
            }
        }
    }
    scroll_->setWidget(inner);
    // QScrollArea::setWidget() turns the background fill on again, so it has to be switched off
    // after that call too. Otherwise the content would cover the rounded panel that MenuBox
    // paints.
    inner->setAutoFillBackground(false);
    ml->addWidget(scroll_);
}

// Follows the live card while it exists and is visible, so a window that moves or reflows keeps
// the preview over the card. After that it falls back to the global rectangle taken at opening,
// mapped into overlay coordinates.
QRect QiroCardOptionsOverlay::currentCardRect() const {
    if (cardBox_ && cardBox_->isVisible() && cardBox_->width() > 0)
        return QRect(mapFromGlobal(cardBox_->mapToGlobal(QPoint(0, 0))), cardBox_->size());
    return QRect(mapFromGlobal(cardRect_.topLeft()), cardRect_.size());
}

// Works out the whole geometry from the current size, card position and anim_, and keeps nothing
// else between calls, so it can run at any time after construction.
void QiroCardOptionsOverlay::relayout() {
    const QRect card = currentCardRect();
    const bool wide = width() >= 900;
    // The top limit and bottom inset use the same 900 threshold and the same 12 and 80 as
    // ensureCardFullyVisible(). If they drift apart, the scroll makes room that the placement then
    // does not count on.
    const qreal topLimit = wide ? 24 : headerScopeTopInset(cardBox_ ? cardBox_.data() : parentWidget()).value_or(12);
    const qreal bottomInset = wide ? 24 : 80;
    bool destructive = false;
    for (const auto &o : options_)
        destructive |= o.isDestructive;
    placement_ =
        CardOptionsPlacement::compute(height(), card, wide, topLimit, bottomInset, int(options_.size()), destructive);
    // The side comes from the estimate; the box is as tall as its options
    // need, up to the maximum (only then does it scroll).
    if (QWidget *inner = scroll_ ? scroll_->widget() : nullptr) {
        const qreal need = inner->sizeHint().height();
        const qreal h = std::min(need, placement_.maxMenuHeight);
        QRectF &m = placement_.menuRect;
        // The edge facing the card stays put, which keeps the gap of 8. Above the card only the
        // top moves, below it only the bottom does.
        if (placement_.above)
            m.setTop(m.bottom() - h);
        else
            m.setHeight(h);
    }
    if (preview_) preview_->setGeometry(card);
    // Scale from 0.94 anchored at the card side (the fade is the menu's effect).
    const qreal s = 0.94 + 0.06 * easeOutCubic(anim_);
    QRectF r = placement_.menuRect;
    const qreal w = r.width() * s, h = r.height() * s;
    const QPointF anchor = placement_.above ? QPointF(r.center().x(), r.bottom()) : QPointF(r.center().x(), r.top());
    r = placement_.above ? QRectF(anchor.x() - w / 2, anchor.y() - h, w, h)
                         : QRectF(anchor.x() - w / 2, anchor.y(), w, h);
    menu_->setGeometry(r.toRect());
}

// Single entry point for animation progress, driven by the route in both directions. The opacity
// effect is created once and then belongs to the menu; the final update() repaints the dimming and
// the shadow, which also depend on anim_.
void QiroCardOptionsOverlay::setAnimationValue(qreal v) {
    anim_ = v;
    // The menu fades in linearly while it scales.
    if (!menuFade_) {
        menuFade_ = new QGraphicsOpacityEffect(menu_);
        menu_->setGraphicsEffect(menuFade_);
    }
    menuFade_->setOpacity(std::clamp(v, 0.0, 1.0));
    relayout();
    update();
}

void QiroCardOptionsOverlay::resizeEvent(QResizeEvent *) { relayout(); }

void QiroCardOptionsOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The overlay paints beneath its children, so the preview and the menu stay bright while
    // everything around them darkens to at most half black.
    p.fillRect(rect(), withOpacity(Qt::black, 0.5 * std::clamp(anim_, 0.0, 1.0)));
    // Menu shadow (black 10 %, 0 by 4, blur 15).
    QPainterPath path;
    path.addRoundedRect(QRectF(menu_->geometry()), 16, 16);
    paintSoftShadow(p, path, withOpacity(Qt::black, 0.10 * anim_), 15, {0, 4});
}

// A release outside the menu closes the route without a value, which callers see as no choice. One
// inside the menu but between tiles is ignored, so a near miss does not close it.
void QiroCardOptionsOverlay::mouseReleaseEvent(QMouseEvent *e) {
    if (menu_->geometry().contains(e->position().toPoint())) return;
    if (auto *r = QiroModalRoute::of(this)) r->pop();
}

// Creates the overlay and its route, and returns null for a missing or zero-width card. In that
// case the preview has not been adopted and still belongs to the caller.
QiroModalRoute *QiroCardOptionsOverlay::open(QWidget *card, QList<QiroOverlayOption> options, QWidget *cardPreview) {
    if (!card || !card->window() || card->width() <= 0) return nullptr;
    QWidget *window = card->window();
    const QRect global(card->mapToGlobal(QPoint(0, 0)), card->size());
    auto *overlay = new QiroCardOptionsOverlay(card, global, std::move(options), cardPreview);
    QiroModalOptions o;
    o.presentation = QiroModalPresentation::overlay;
    // The overlay paints its own dimming in step with the menu, so a coloured route barrier would
    // darken the window twice.
    o.barrier = Qt::transparent;
    // 300 ms both ways: the dimming, the menu's fade and its scale run with the
    // route's value, forwards on opening and backwards on closing.
    o.enterMs = 300;
    o.exitMs = 300;
    overlay->setAnimationValue(0);
    auto *route = new QiroModalRoute(window, overlay, o);
    overlay->setGeometry(route->rect());
    QObject::connect(route, &QiroModalRoute::animationValueChanged, overlay,
                     [overlay](qreal v) { overlay->setAnimationValue(v); });
    // Picks up whatever value the route reached before the connection was made, as that change was
    // not signalled to the overlay.
    overlay->setAnimationValue(route->animationValue());
    return route;
}

QCoro::Task<std::optional<QVariant>> QiroCardOptionsOverlay::show(QWidget *card, QList<QiroOverlayOption> options,
                                                                  QWidget *cardPreview) {
    QiroModalRoute *route = open(card, std::move(options), cardPreview);
    if (!route) co_return std::nullopt;
    co_return co_await route->result();
}

} // namespace qiro::app

namespace qiro::app {

// The enumerator is used directly as the array index, here and in the four overloads below. Adding
// or reordering enumerators means changing the matching array in the same way.
QString toString(FoodCardOption v) {
    static const char *n[] = {"details", "formula", "delete"};
    return QStringLiteral("FoodCardOption.") + QLatin1String(n[int(v)]);
}
QString toString(CategoryCardOption v) {
    static const char *n[] = {"edit", "delete"};
    return QStringLiteral("CategoryCardOption.") + QLatin1String(n[int(v)]);
}
QString toString(MenuCardOption v) {
    static const char *n[] = {"edit", "branchAssignments", "operatingHours", "delete"};
    return QStringLiteral("MenuCardOption.") + QLatin1String(n[int(v)]);
}
QString toString(IngredientCardOption v) {
    static const char *n[] = {"edit", "insights", "delete"};
    return QStringLiteral("IngredientCardOption.") + QLatin1String(n[int(v)]);
}
QString toString(DietaryTagCardOption v) {
    static const char *n[] = {"edit", "toggleStatus", "delete"};
    return QStringLiteral("DietaryTagCardOption.") + QLatin1String(n[int(v)]);
}

namespace {
// Stores the enumerator as a plain int, which is the form runCardOverlay() reads back and
// asOption() casts to the enum again.
template <class E>
QiroOverlayOption opt(E v, AppIcon icon, const QString &label, bool destructive = false) {
    return {QVariant(int(v)), icon, label, destructive};
}
} // namespace

QList<QiroOverlayOption> CardOptionSets::food() {
    return {opt(FoodCardOption::details, AppIcon::infoOutline, QStringLiteral("نمایش جزئیات")),
            opt(FoodCardOption::formula, AppIcon::grain, QStringLiteral("فرمول ساخت")),
            opt(FoodCardOption::delete_, AppIcon::deleteOutline, QStringLiteral("حذف غذا"), true)};
}
QList<QiroOverlayOption> CardOptionSets::category() {
    return {opt(CategoryCardOption::edit, AppIcon::edit, QStringLiteral("ویرایش")),
            opt(CategoryCardOption::delete_, AppIcon::deleteOutline, QStringLiteral("حذف دسته"), true)};
}
// Four options, so this set uses the two-column layout: the first two side by side, the opening
// hours across the full width, then the divider and the delete option.
QList<QiroOverlayOption> CardOptionSets::menu() {
    return {opt(MenuCardOption::edit, AppIcon::edit, QStringLiteral("ویرایش منو")),
            opt(MenuCardOption::branchAssignments, AppIcon::store, QStringLiteral("تخصیص به شعب")),
            opt(MenuCardOption::operatingHours, AppIcon::clock, QStringLiteral("ساعات کاری")),
            opt(MenuCardOption::delete_, AppIcon::deleteOutline, QStringLiteral("حذف منو"), true)};
}
QList<QiroOverlayOption> CardOptionSets::ingredient() {
    return {opt(IngredientCardOption::edit, AppIcon::edit, QStringLiteral("ویرایش ماده")),
            opt(IngredientCardOption::insights, AppIcon::insights, QStringLiteral("آمار و فرمول‌ها")),
            opt(IngredientCardOption::delete_, AppIcon::deleteOutline, QStringLiteral("حذف ماده"), true)};
}
// Both states return the same toggleStatus value and differ only in icon and label, so the
// receiver has to know the tag's state to tell which way to switch it.
QList<QiroOverlayOption> CardOptionSets::dietaryTag(bool isActive) {
    return {opt(DietaryTagCardOption::edit, AppIcon::edit, QStringLiteral("ویرایش برچسب")),
            isActive
                ? opt(DietaryTagCardOption::toggleStatus, AppIcon::pause, QStringLiteral("غیرفعال‌سازی"))
                : opt(DietaryTagCardOption::toggleStatus, AppIcon::play, QStringLiteral("فعال‌سازی")),
            opt(DietaryTagCardOption::delete_, AppIcon::deleteOutline, QStringLiteral("حذف برچسب"), true)};
}

// Returns how far to scroll so that the card and, if possible, its menu fit; positive values move
// the content up. T and B are the card's edges in the viewport, V its height, L and D the reserved
// strips at top and bottom, M the menu height. A card sticking out is only brought back to the
// edge, the top edge first: T = -20 with L = 12 gives -32.
qreal cardVisibilityScrollDelta(qreal T, qreal B, qreal V, qreal L, qreal D, qreal M) {
    if (T < L) return T - L;
    if (B > V - D) return B - (V - D);
    const qreal R = V - B - D, A = T - L;
    if (M <= R || M <= A) return 0;
    // When the menu fits on neither side, the roomier side gets what it lacks, limited by the room
    // on the other side so the card stays in view. With V = 400, D = 80, L = 12, T = 150, B = 220
    // and M = 160, R is 100 and A is 138, so the result is -22 and leaves exactly 160 above.
    if (R >= A && A > 0) return std::clamp(M - R, 0.0, A);
    if (A > R && R > 0) return -std::clamp(M - A, 0.0, R);
    return 0;
}

// Takes the nearest value, starting with the widget itself and going up through its parents. A
// null widget or a chain without the property gives no value, and callers then use their default
// of 12.
std::optional<qreal> headerScopeTopInset(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property("contentTopInset");
        if (v.isValid()) return v.toDouble();
    }
    return std::nullopt;
}

// Finishes once the scroll has ended, or without waiting when there is nothing to scroll. Neither
// page nor card is touched after the wait, since both may be gone by then; callers must check
// their own pointers.
QCoro::Task<void> ensureCardFullyVisible(QWidget *page, QWidget *card, bool hasDestructive, int optionCount) {
    if (!card || card->width() <= 0 || card->height() <= 0) co_return;
    QAbstractScrollArea *area = nullptr;
    for (QWidget *p = card->parentWidget(); p && !area; p = p->parentWidget()) {
        auto *a = qobject_cast<QAbstractScrollArea *>(p);
        // The viewport test skips a scroll area that contains the card outside its scrolled
        // content, where moving the bar would not move the card.
        if (a && a->viewport()->isAncestorOf(card)) area = a;
    }
    if (!area) co_return;
    QWidget *vp = area->viewport();
    QScrollBar *bar = area->verticalScrollBar();
    const qreal M = CardOptionsPlacement::expectedMenuHeight(optionCount, hasDestructive);
    const qreal T = card->mapTo(vp, QPoint(0, 0)).y();
    const qreal B = T + card->height();
    const qreal V = vp->height();
    std::optional<qreal> scope = headerScopeTopInset(card);
    if (!scope) scope = headerScopeTopInset(page);
    const qreal L = scope.value_or(12);
    const qreal D = AppBreakpoints::windowWidth(card) >= 900 ? 24 : 80;
    const qreal delta = cardVisibilityScrollDelta(T, B, V, L, D, M);
    const int current = bar->value();
    // Near the ends of the content the bar cannot travel the full distance, so the target is
    // limited to its range. A remaining move of 1 px or less is not worth an animation.
    const int target = std::clamp(int(std::lround(current + delta)), bar->minimum(), bar->maximum());
    if (std::abs(target - current) <= 1) co_return;
    // Not owned by the bar: a page closed mid-scroll ends the wait instead of
    // leaving it pending forever.
    auto *anim = new QVariantAnimation;
    QObject::connect(bar, &QObject::destroyed, anim, [anim] {
        // Updates are cut off first so that the jump to the end does not reach a bar being
        // destroyed. Jumping to the full duration makes the animation emit finished, which a plain
        // stop() would not, and so wakes the wait below.
        QObject::disconnect(anim, &QVariantAnimation::valueChanged, nullptr, nullptr);
        anim->setCurrentTime(anim->duration());
    });
    anim->setStartValue(current);
    anim->setEndValue(target);
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<QScrollBar> guard(bar);
    QObject::connect(anim, &QVariantAnimation::valueChanged, bar, [guard](const QVariant &v) {
        if (guard) guard->setValue(v.toInt());
    });
    anim->start();
    co_await qCoro(anim, &QVariantAnimation::finished);
    // The animation has no parent, so it is released here. deleteLater() is used because the
    // coroutine may be resuming from within the animation's own finished signal.
    anim->deleteLater();
}

namespace {
// Scroll, then open with a copy of the card whose options button closes the
// overlay; none when the card went away while scrolling.
template <class Card, class Make>
QCoro::Task<std::optional<int>> runCardOverlay(QWidget *page, QWidget *card, QList<QiroOverlayOption> options,
                                               Make makePreview) {
    bool destructive = false;
    for (const auto &o : options)
        destructive |= o.isDestructive;
    QPointer<QWidget> pageGuard(page), cardGuard(card);
    co_await ensureCardFullyVisible(page, card, destructive, int(options.size()));
    // A null page is allowed and means there is no page to watch, while a page that was given must
    // still exist. The preview is made only after this check, so giving up here leaves nothing to
    // free.
    if ((page && !pageGuard) || !cardGuard || !cardGuard->isVisible() || cardGuard->width() <= 0 ||
        cardGuard->height() <= 0)
        co_return std::nullopt;
    Card *preview = makePreview();
    QiroModalRoute *route = QiroCardOptionsOverlay::open(cardGuard, std::move(options), preview);
    if (!route) {
        delete preview;
        co_return std::nullopt;
    }
    QPointer<QiroModalRoute> r(route);
    QObject::connect(preview, &Card::optionsTapped, route, [r] {
        if (r) r->pop();
    });
    const std::optional<QVariant> v = co_await route->result();
    // A dismissed route and one popped without a usable value both count as no choice. Without
    // this test an invalid QVariant would turn into 0 and look like a real option.
    if (!v || !v->isValid()) co_return std::nullopt;
    co_return v->toInt();
}
template <class E>
std::optional<E> asOption(std::optional<int> v) {
    if (!v) return std::nullopt;
    return E(*v);
}
} // namespace

// The general form for callers with their own options and preview; it returns the raw QVariant
// instead of an enum.
QCoro::Task<std::optional<QVariant>> showCardOptionsOverlay(QWidget *page, QWidget *card,
                                                            QList<QiroOverlayOption> options, QWidget *cardPreview) {
    bool destructive = false;
    for (const auto &o : options)
        destructive |= o.isDestructive;
    QPointer<QWidget> pageGuard(page), cardGuard(card), previewGuard(cardPreview);
    co_await ensureCardFullyVisible(page, card, destructive, int(options.size()));
    if ((page && !pageGuard) || !cardGuard || !cardGuard->isVisible() || cardGuard->width() <= 0 ||
        cardGuard->height() <= 0) {
        // The preview was handed over before the wait, so it is released when the overlay does not
        // open. One that has a parent by now is left to that parent.
        if (previewGuard && !previewGuard->parent()) delete previewGuard.data();
        co_return std::nullopt;
    }
    QiroModalRoute *route = QiroCardOptionsOverlay::open(cardGuard, std::move(options), previewGuard);
    if (!route) co_return std::nullopt;
    co_return co_await route->result();
}

QCoro::Task<std::optional<FoodCardOption>> showFoodCardOptionsOverlay(QWidget *page, QWidget *card, FoodCardData food,
                                                                      int index) {
    // Named first: GCC 12 mishandles temporaries in a co_await expression.
    auto make = [food, index] { return new FoodCard(food, true, index, true); };
    QList<QiroOverlayOption> opts = CardOptionSets::food();
    auto v = co_await runCardOverlay<FoodCard>(page, card, opts, make);
    co_return asOption<FoodCardOption>(v);
}

QCoro::Task<std::optional<CategoryCardOption>> showCategoryCardOptionsOverlay(QWidget *page, QWidget *card,
                                                                              CategoryCardData category, int index) {
    // Named first: GCC 12 mishandles temporaries in a co_await expression.
    auto make = [category, index] { return new CategoryCard(category, index, true); };
    QList<QiroOverlayOption> opts = CardOptionSets::category();
    auto v = co_await runCardOverlay<CategoryCard>(page, card, opts, make);
    co_return asOption<CategoryCardOption>(v);
}

QCoro::Task<std::optional<MenuCardOption>> showMenuCardOptionsOverlay(QWidget *page, QWidget *card, MenuCardData menu) {
    // Named first: GCC 12 mishandles temporaries in a co_await expression.
    auto make = [menu] { return new MenuCard(menu, true); };
    QList<QiroOverlayOption> opts = CardOptionSets::menu();
    auto v = co_await runCardOverlay<MenuCard>(page, card, opts, make);
    co_return asOption<MenuCardOption>(v);
}

QCoro::Task<std::optional<DietaryTagCardOption>> showDietaryTagCardOptionsOverlay(QWidget *page, QWidget *card,
                                                                                  DietaryTagData tag) {
    // Named first: GCC 12 mishandles temporaries in a co_await expression.
    auto make = [tag] { return new DietaryTagCard(tag, true); };
    // The label follows the tag's state at the time of the call; a change during the scroll does
    // not alter the menu.
    QList<QiroOverlayOption> opts = CardOptionSets::dietaryTag(tag.isActive);
    auto v = co_await runCardOverlay<DietaryTagCard>(page, card, opts, make);
    co_return asOption<DietaryTagCardOption>(v);
}

QCoro::Task<std::optional<IngredientCardOption>> showIngredientCardOptionsOverlay(QWidget *page, QWidget *card,
                                                                                  IngredientCardData ingredient) {
    // Named first: GCC 12 mishandles temporaries in a co_await expression.
    auto make = [ingredient] { return new IngredientCard(ingredient, true); };
    QList<QiroOverlayOption> opts = CardOptionSets::ingredient();
    auto v = co_await runCardOverlay<IngredientCard>(page, card, opts, make);
    // The enum named here must be the one its option set was built from. The value arrives as a
    // plain int, so the compiler cannot notice a mismatch.
    co_return asOption<IngredientCardOption>(v);
}

} // namespace qiro::app
