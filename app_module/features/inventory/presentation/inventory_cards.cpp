/*
 * Turns stock documents and grouped stock movements into cards, and builds the placeholders shown
 * in their place while a page loads. Colours travel as roles, functions from the theme to a
 * colour, which InventoryBox and InventoryIcon call when they paint, so a new theme needs a
 * repaint and not a rebuild. The two card builders lay out a head and a part below it and pass
 * both to makeExpandable, which does the folding and runs the caller's callback on a tap; a group
 * that is not multi-item becomes a flat card instead. That callback may delete the card, and the
 * code that follows the call allows for it. Placeholder blocks take a phase that grows from block
 * to block, so the shimmer travels instead of pulsing as one.
 */
#include "features/inventory/presentation/inventory_cards.h"

#include "core/theme/app_spacing.h"
#include "shared/widgets/page_states.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/transaction_grouping.h"
#include "shared/components/app_images.h"
#include "shared/components/app_motion.h"
#include "shared/components/entity_cards.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiro::app::inventory {

// ---------------------------------------------------------------- painted pieces

InventoryBox::InventoryBox(InventoryRole background, InventoryRole border, qreal radius, QWidget *parent)
    : QWidget(parent),
      background_(std::move(background)),
      border_(std::move(border)),
      radii_{radius, radius, radius, radius} {}

// The four values go clockwise from the top left, the same order in which paintEvent hands them to
// CornerRadii. Only the painted shape changes; the box's layout and margins stay as they were.
void InventoryBox::setRadii(qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft) {
    radii_[0] = topLeft;
    radii_[1] = topRight;
    radii_[2] = bottomRight;
    radii_[3] = bottomLeft;
    update();
}

// With topOnly the outline becomes one line along the top edge, which is how an unfolded part is
// parted from the head above it. The fill keeps its four radii, and a box without a border role
// draws no line in either mode.
void InventoryBox::setBorderSides(bool, bool topOnly) {
    topBorderOnly_ = topOnly;
    update();
}

// An empty function takes the tap away again: the cursor goes back to the arrow, and
// mouseReleaseEvent passes clicks on.
void InventoryBox::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void InventoryBox::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel pen on pixel centres. A box 100 wide is outlined
    // from 0.5 to 99.5; on the bare rectangle half of the line would fall outside the widget and
    // be clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const CornerRadii radii{radii_[0], radii_[1], radii_[2], radii_[3]};
    const QPainterPath path = radii.path(r);
    // The fill comes first so that the border lies on top of it. An empty background role leaves
    // the box see-through, as the card heads are.
    if (background_) p.fillPath(path, background_(t));
    if (!border_) return;
    const QColor line = border_(t);
    // A role may answer with a transparent colour to say "no line in this theme", as the item
    // count pill of a group does in the light theme.
    if (!line.isValid() || line.alpha() == 0) return;
    p.setPen(QPen(line, 1));
    // The single line runs straight from corner to corner and takes no notice of the radii, so it
    // suits a box whose top corners are square.
    if (topBorderOnly_)
        p.drawLine(r.topLeft(), r.topRight());
    else
        p.drawPath(path);
}

// The tap counts on release, and only inside the box. Qt sends the release to the widget that was
// pressed even when the pointer has left it, so without the rect check a press dragged away would
// still fire.
void InventoryBox::mouseReleaseEvent(QMouseEvent *e) {
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        const std::function<void()> tap = onTap_; // the tap may rebuild the page and delete this box
        tap();
        // Leave at once after the call: this box may be gone, so neither a member nor the base
        // class may be touched here.
        return;
    }
    // QWidget's own handler ignores the event, and Qt then offers it to the parent. That is how a
    // click on an untappable pill or summary box inside a card head still reaches the head and
    // folds the card.
    QWidget::mouseReleaseEvent(e);
}

InventoryIcon::InventoryIcon(AppIcon icon, int size, InventoryRole color, QWidget *parent)
    : QWidget(parent), icon_(icon), color_(std::move(color)) {
    setFixedSize(size, size);
    // Clicks go through the icon to the box beneath it; otherwise the chevron would be a dead spot
    // in the head.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Jumps to the end position without an animation: 180 degrees when turned, 0 when not. Used for
// the first state of a card and when motion is off.
void InventoryIcon::setTurned(bool turned) {
    turned_ = turned;
    angle_ = turned ? 180 : 0;
    update();
}

// Takes the in-between angles of a running turn. The turned flag flips at the halfway mark, so 89
// degrees still counts as not turned and 90 as turned.
void InventoryIcon::setAngle(qreal degrees) {
    angle_ = degrees;
    turned_ = degrees >= 90;
    update();
}

void InventoryIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (angle_ != 0) {
        // Move the origin to the centre, rotate, and move it back. Rotating alone would swing the
        // icon about its top left corner and out of the widget.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angle_);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    // The colour role is called without a check, so an icon has to be given one; an empty
    // std::function would throw here. InventoryBox differs in that both of its roles may be empty.
    AppIcons::paint(p, icon_, QRectF(rect()), color_(AppTheme::of(this)));
}

// A one-line label in a rounded box that hugs its text. An empty border role gives a pill without
// an outline.
QWidget *inventoryPill(const QString &text, InventoryRole foreground, InventoryRole background, int fontSize,
                       InventoryRole border) {
    auto *box = new InventoryBox(std::move(background), std::move(border), 10);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
    auto *label = invLabel(text, AppTypography::font(fontSize, 600), std::move(foreground));
    label->setWordWrap(false);
    l->addWidget(label);
    // Maximum lets the pill shrink but not grow past its size hint, so spare width in a row goes
    // to the stretch or the title and not to the pill.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

namespace {

// The role captures the tone and not a colour, so the shade is looked up again for whichever theme
// is current when the widget paints.
InventoryRole cardToneFg(MovementTone tone) {
    return [tone](const ThemeData &t) { return toneForeground(tone, t); };
}
InventoryRole cardToneBg(MovementTone tone) {
    return [tone](const ThemeData &t) { return toneBackground(tone, t); };
}
// Blends two colours into one opaque colour, channel by channel: a channel of 200 over one of 100
// at alpha 0.5 gives 150. The alpha of the inputs is not read, and whatever lies behind the widget
// does not show through.
QColor cardMix(QColor top, const QColor &under, qreal alpha) {
    return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha),
                            top.greenF() * alpha + under.greenF() * (1 - alpha),
                            top.blueF() * alpha + under.blueF() * (1 - alpha));
}
// Sets the alpha outright and does not multiply it: a colour that was half transparent and is
// given 0.35 ends at 0.35. Unlike cardMix, the result lets the background through.
QColor cardAlpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}
// A missing, empty or unreadable ISO date gives an empty string. Callers test for that and leave
// out the date label, and the comma before it where there is one.
QString cardDate(const OptText &when) {
    if (!when || when->isEmpty()) return {};
    const QDateTime at = QDateTime::fromString(*when, Qt::ISODate);
    if (!at.isValid()) return {};
    return AppDateFormatter::formatDate(at);
}
// Gives back two things: the row widget as the result, to be placed in a parent layout, and its
// layout through the reference, to be filled by the caller. The pointer passed in is overwritten,
// so it can start as null.
QWidget *cardRow(QBoxLayout *&layout, int spacing, QMargins margins = {}) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    layout = l;
    return w;
}
// The column has no parent yet. It has to be handed to another layout with addLayout, which takes
// ownership and gives the widgets already in it their parent.
QVBoxLayout *cardColumn(int spacing) {
    auto *c = new QVBoxLayout;
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}
// For short text that must stay on one line. Longer prose, such as a movement's notes, uses
// invLabel directly.
ThemedLabel *cardText(const QString &text, const QFont &font, InventoryRole role = roles::onSurface) {
    auto *l = invLabel(text, font, std::move(role));
    l->setWordWrap(false);
    return l;
}
// A title that keeps its width while there is room and is cut short when not.
ThemedLabel *cardTitle(const QString &text, int size = 14) {
    auto *l = cardText(text, AppTypography::font(size, 700));
    l->setElide(true);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return l;
}
QString cardPrice(double toman) { return moneyText(toman); }
QString cardQuantity(double q) { return signFirst(MoneyFormatter::formatQuantity(q)); }

// ---- stock document

struct DocumentKind {
    AppIcon icon;
    // Empty means that no kind pill is shown beside the title.
    QString chip;
    MovementTone tone;
};
DocumentKind documentKind(const QString &type) {
    if (type == QLatin1String("transfer"))
        return {AppIcon::swapHoriz, QStringLiteral("انتقال بین شعب"), MovementTone::blue};
    if (type == QLatin1String("dispatch")) return {AppIcon::output, QStringLiteral("مصرف داخلی"), MovementTone::amber};
    if (type == QLatin1String("waste")) return {AppIcon::deleteOutline, QStringLiteral("ضایعات"), MovementTone::red};
    // A type not named above is drawn as a delivery, with the truck and no chip, so a new kind of
    // document still gets a card.
    return {AppIcon::truck, QString(), MovementTone::blue};
}

// One item of a document: the name and unit price in the middle, the quantity and line value at
// the end. The ingredient may be missing; the name then reads as unknown, the unit is empty, and
// the avatar has just its fallback icon.
QWidget *transferLineRow(const InventoryTransferItem &item) {
    auto *box = new InventoryBox([](const ThemeData &t) { return t.colors.surface; },
                                 [](const ThemeData &t) { return t.colors.outlineVariant; }, AppRadius::md);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
    h->setSpacing(AppSpacing::m);
    const std::optional<Ingredient> &ing = item.ingredient;
    h->addWidget(new AppIngredientAvatar(ing ? ing->thumbnailUrl : std::nullopt, ing ? ing->imageUrl : std::nullopt, 32,
                                         AppIcon::grain));
    const QString unit = ing ? ing->displayUnit() : QString();
    QVBoxLayout *mid = cardColumn(2);
    mid->addWidget(cardTitle(ing ? ing->name : QStringLiteral("ماده ناشناخته"), 13));
    // No price and a price of zero are different here: the first says that there is no unit price,
    // the second shows zero as the price.
    if (!item.unitCost)
        mid->addWidget(cardText(QStringLiteral("بدون قیمت واحد"), AppTypography::font(12), roles::onSurfaceVariant));
    else
        mid->addWidget(cardText(QStringLiteral("قیمت واحد پایه: ") + cardPrice(*item.unitCost) + QStringLiteral(" / ") +
                                    (ing ? unit : QStringLiteral("واحد")),
                                AppTypography::figures(12), roles::onSurfaceVariant));
    h->addLayout(mid, 1);
    QVBoxLayout *end = cardColumn(2);
    // A scale is a larger unit that the quantity was entered in. Both the amount and a non-empty
    // name are needed; then 2 boxes holding 24 pieces read "2 box" in bold with "= 24 piece"
    // below. Otherwise the base quantity takes the bold line alone.
    const bool scaled = item.scaleQuantity && item.scaleName && !item.scaleName->isEmpty();
    if (scaled) {
        end->addWidget(
            cardText(cardQuantity(*item.scaleQuantity) + u' ' + *item.scaleName, AppTypography::figures(13, 700)), 0,
            Qt::AlignLeft);
        end->addWidget(cardText(QStringLiteral("= ") + cardQuantity(item.quantity) + u' ' + unit,
                                AppTypography::figures(12), roles::onSurfaceVariant),
                       0, Qt::AlignLeft);
    } else {
        end->addWidget(cardText(cardQuantity(item.quantity) + u' ' + unit, AppTypography::figures(13, 700)), 0,
                       Qt::AlignLeft);
    }
    // The line value appears only above zero: a unit cost of 500 and a quantity of 3 show 1500,
    // while a cost or quantity of zero leaves the line out.
    if (item.unitCost && *item.unitCost * item.quantity > 0)
        end->addWidget(
            cardText(cardPrice(*item.unitCost * item.quantity), AppTypography::figures(12, 700), roles::primary), 0,
            Qt::AlignLeft);
    h->addLayout(end);
    return box;
}

// ---- ledger

QWidget *summaryBox(bool entering, double amount) {
    const MovementTone tone = entering ? MovementTone::blue : MovementTone::red;
    // Fill and outline come from the same tone. The outline is a thin wash of the text colour,
    // stronger in the dark theme (0.35 against 0.18).
    auto *box = new InventoryBox(
        cardToneBg(tone),
        [tone](const ThemeData &t) { return cardAlpha(toneForeground(tone, t), t.isDark ? 0.35 : 0.18); },
        AppRadius::md);
    box->setObjectName(entering ? QStringLiteral("inventory_summary_in") : QStringLiteral("inventory_summary_out"));
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
    h->setSpacing(AppSpacing::sm);
    h->addWidget(new InventoryIcon(entering ? AppIcon::southWest : AppIcon::northEast, 18, cardToneFg(tone)));
    QVBoxLayout *col = cardColumn(2);
    col->addWidget(cardText(entering ? QStringLiteral("ورود به انبار") : QStringLiteral("خروج از انبار"),
                            AppTypography::font(12, 600), cardToneFg(tone)));
    auto *value = cardText(cardPrice(amount), AppTypography::figures(13, 700), cardToneFg(tone));
    value->setElide(true);
    // Ignored drops the text's width from the layout sums, so a long amount is cut short and does
    // not push the card or the other summary box wider.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(value);
    h->addLayout(col, 1);
    return box;
}

// Gives null when neither amount is above zero, so callers must test the result before adding it.
// Zero, negative and NaN amounts all fail the comparison and get no box. A lone box fills the row;
// two boxes share it equally.
QWidget *summaryBoxes(double entered, double exited) {
    if (!(entered > 0) && !(exited > 0)) return nullptr;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::sm);
    if (entered > 0) h->addWidget(summaryBox(true, entered), 1);
    if (exited > 0) h->addWidget(summaryBox(false, exited), 1);
    return row;
}

// Shows the stock before and after one movement. The opacity sets how faint the line is; the
// figure after the movement stands out a little more than the one before.
QWidget *stockChangeRow(const InventoryTransaction &t, qreal opacity) {
    const QString unit = t.ingredient ? t.ingredient->displayUnit() : QString();
    QBoxLayout *l = nullptr;
    QWidget *row = cardRow(l, 4);
    const auto muted = [opacity](const ThemeData &th) { return cardAlpha(th.colors.onSurfaceVariant, opacity); };
    l->addWidget(
        cardText(QStringLiteral("موجودی: ") + cardQuantity(t.quantityBefore), AppTypography::figures(12), muted));
    // Reading right to left the arrow points left, from before to after.
    l->addWidget(cardText(QStringLiteral("←"), AppTypography::font(11),
                          [](const ThemeData &th) { return cardAlpha(th.colors.onSurfaceVariant, 0.6); }));
    l->addWidget(cardText(cardQuantity(t.quantityAfter) + u' ' + unit, AppTypography::figures(12, 500),
                          [opacity](const ThemeData &th) {
                              // An opacity of 0.75 becomes 0.85 for the later figure. The cap
                              // keeps the sum inside the range that setAlphaF accepts.
                              return cardAlpha(th.colors.onSurfaceVariant, std::min(1.0, opacity + 0.1));
                          }));
    static_cast<QHBoxLayout *>(l)->addStretch();
    return row;
}

// Tells whether a movement is about a price and not a quantity. A true result guarantees that
// unitPriceSnapshot is set, and the callers dereference it on that ground. A price setup counts
// whatever its delta; any other movement needs a delta of zero. Waste with a zero delta is the
// exception: inside a group it keeps its stock line, on a single card it shows the price.
bool isPriceOnly(const InventoryTransaction &t, bool memberRow) {
    if (!t.unitPriceSnapshot) return false;
    if (t.isPriceSetup) return true;
    return t.quantityDelta == 0 && (!memberRow || t.type != QLatin1String("waste"));
}

// Picks the headline figure in order: the price for a price-only movement, the scale quantity with
// the base quantity below it, or the base quantity alone. The memberRow flag must match the one
// the caller gives isPriceOnly, or the two halves of a row would tell different stories.
QVBoxLayout *quantityColumn(const InventoryTransaction &t, bool memberRow) {
    QVBoxLayout *col = cardColumn(2);
    const QString unit = t.ingredient ? t.ingredient->displayUnit() : QString();
    // A delta of exactly zero counts as a decrease, for the colour as well as for the sign passed
    // on.
    const bool increase = t.quantityDelta > 0;
    // The blue and red of the light theme on a dark card stand at under 2:1
    // (unreadable); the dark theme's pair keeps the figures legible.
    const InventoryRole direction = [increase](const ThemeData &th) {
        return increase ? th.status.onInfoSoft : th.status.onDangerSoft;
    };
    if (isPriceOnly(t, memberRow)) {
        col->addWidget(cardText(cardPrice(*t.unitPriceSnapshot), AppTypography::figures(14, 700), roles::primary), 0,
                       Qt::AlignLeft);
    } else if (t.hasScale()) {
        col->addWidget(cardText(signedQuantityWithUnit(*t.scaleQuantity, increase, *t.scaleName),
                                AppTypography::figures(14, 700), direction),
                       0, Qt::AlignLeft);
        col->addWidget(cardText(QStringLiteral("= ") + cardQuantity(std::abs(t.quantityDelta)) + u' ' + unit,
                                AppTypography::figures(12), roles::onSurfaceVariant),
                       0, Qt::AlignLeft);
    } else {
        // The size and the direction travel separately: a delta of -3 is passed as 3 with increase
        // false.
        auto *q = cardText(signedQuantityWithUnit(std::abs(t.quantityDelta), increase, unit),
                           AppTypography::figures(14, 700), direction);
        q->setObjectName(QStringLiteral("inventory_tx_quantity_") + t.id);
        col->addWidget(q, 0, Qt::AlignLeft);
    }
    // The cost is repeated here for members of a group only. A single movement shows the same
    // amounts in the summary boxes at the foot of its card.
    if (memberRow && t.unitPriceSnapshot && *t.unitPriceSnapshot > 0)
        col->addWidget(cardText(cardPrice(increase ? t.enteredCost() : t.exitedCost()), AppTypography::figures(12, 700),
                                direction),
                       0, Qt::AlignLeft);
    return col;
}

QWidget *stylePill(const MovementStyle &style, int size = 11) {
    // movementStyle stores the tone as an int made from a MovementTone, so the cast back gives the
    // same value.
    const auto tone = MovementTone(style.tone);
    return inventoryPill(style.label, cardToneFg(tone), cardToneBg(tone), size);
}

// One movement inside an unfolded group. Its fill and outline are mixed to opaque colours against
// the surface, so the tint of the part behind does not alter them.
QWidget *memberRow(const InventoryTransaction &t) {
    const MovementStyle style = movementStyle(t.type, t.referenceType);
    const auto tone = MovementTone(style.tone);
    auto *box = new InventoryBox(
        [tone](const ThemeData &th) { return cardMix(toneBackground(tone, th), th.colors.surface, 0.5); },
        [tone](const ThemeData &th) {
            // Two mixes, the inner one first. With a surface channel of 200, an outline of 100 and
            // a tone of 0, the inner mix gives 165 and the outer one about 135: a soft outline
            // with a hint of the tone.
            return cardMix(toneForeground(tone, th), cardMix(th.colors.outlineVariant, th.colors.surface, 0.35), 0.18);
        },
        AppRadius::md);
    box->setObjectName(QStringLiteral("inventory_tx_row_") + t.id);
    auto *h = new QHBoxLayout(box);
    // No margin above or below, so the coloured strip runs the full height of the box. The text
    // columns on either side of the spare width set margins of their own instead.
    h->setContentsMargins(0, 0, AppSpacing::m, 0);
    h->setSpacing(AppSpacing::sm);
    auto *strip = new InventoryBox(cardToneFg(tone), {}, 2);
    strip->setFixedWidth(4);
    h->addWidget(strip);
    const std::optional<Ingredient> &ing = t.ingredient;
    h->addWidget(new AppIngredientAvatar(ing ? ing->thumbnailUrl : std::nullopt, ing ? ing->imageUrl : std::nullopt, 32,
                                         AppIcon::grain));
    QVBoxLayout *mid = cardColumn(2);
    mid->setContentsMargins(AppSpacing::insets(0, AppSpacing::sm));
    QBoxLayout *nameLine = nullptr;
    QWidget *nameRow = cardRow(nameLine, 6);
    nameLine->addWidget(cardTitle(ing ? ing->name : QStringLiteral("ماده ناشناخته"), 13));
    nameLine->addWidget(stylePill(style));
    nameLine->addStretch(1);
    mid->addWidget(nameRow);
    if (isPriceOnly(t, true))
        mid->addWidget(cardText(QStringLiteral("قیمت واحد: ") + cardPrice(*t.unitPriceSnapshot) +
                                    QStringLiteral(" / ") + (ing ? ing->displayUnit() : QStringLiteral("واحد")),
                                AppTypography::figures(12, 600), roles::primary));
    else
        mid->addWidget(stockChangeRow(t, 0.75));
    h->addLayout(mid, 1);
    QVBoxLayout *end = quantityColumn(t, true);
    end->setContentsMargins(AppSpacing::insets(0, AppSpacing::sm));
    h->addLayout(end);
    return box;
}

QWidget *singleMovementCard(const InventoryTransactionGroup &group) {
    // The group must hold at least one movement; front() on an empty list is undefined.
    const InventoryTransaction &t = group.transactions.front();
    const MovementStyle style = movementStyle(t.type, t.referenceType);
    auto *card = new AppCard(nullptr, {12, 12, 12, 12});
    card->setObjectName(QStringLiteral("inventory_group_") + group.groupKey);
    card->setMaximumWidth(1408);
    QVBoxLayout *v = card->contentLayout();
    v->setSpacing(AppSpacing::sm);
    QBoxLayout *row = nullptr;
    v->addWidget(cardRow(row, 10));
    const std::optional<Ingredient> &ing = t.ingredient;
    row->addWidget(new AppIngredientAvatar(ing ? ing->thumbnailUrl : std::nullopt, ing ? ing->imageUrl : std::nullopt,
                                           44, style.icon),
                   0, Qt::AlignTop);
    QVBoxLayout *mid = cardColumn(3);
    QBoxLayout *nameLine = nullptr;
    QWidget *nameRow = cardRow(nameLine, 6);
    auto *title = cardTitle(ing ? ing->name : QStringLiteral("ماده ناشناخته"));
    title->setObjectName(QStringLiteral("inventory_group_title_") + group.groupKey);
    nameLine->addWidget(title);
    nameLine->addWidget(stylePill(style));
    nameLine->addStretch(1);
    mid->addWidget(nameRow);
    if (t.notes && !t.notes->isEmpty()) {
        // invLabel and not cardText, which would hold the note to a single line.
        auto *notes = invLabel(*t.notes, AppTypography::font(13), roles::onSurfaceVariant);
        mid->addWidget(notes);
    }
    if (isPriceOnly(t, false))
        mid->addWidget(cardText(QStringLiteral("قیمت واحد ثبت شده: ") + cardPrice(*t.unitPriceSnapshot) +
                                    QStringLiteral(" / ") + (ing ? ing->displayUnit() : QStringLiteral("واحد")),
                                AppTypography::figures(12, 600), roles::primary));
    else
        mid->addWidget(stockChangeRow(t, 0.7));
    row->addLayout(mid, 1);
    QVBoxLayout *end = quantityColumn(t, false);
    const QString date = cardDate(t.createdAt);
    if (!date.isEmpty())
        end->addWidget(cardText(date, AppTypography::figures(12),
                                [](const ThemeData &th) { return cardAlpha(th.colors.onSurfaceVariant, 0.6); }),
                       0, Qt::AlignLeft);
    // Keeps the figures at the top when the notes make the middle column taller.
    end->addStretch();
    row->addLayout(end);
    if (QWidget *boxes = summaryBoxes(t.enteredCost(), t.exitedCost())) v->addWidget(boxes);
    return card;
}

} // namespace

// Maps a movement to its tone, icon and label. The reference type is looked at before most of the
// types, so the order of the tests matters: a "shipment" whose reference is "price_update" is
// shown as a price edit and not as a delivery.
MovementStyle movementStyle(const QString &type, const OptText &referenceType) {
    // A missing reference becomes an empty string, which matches none of the names below.
    const QString ref = referenceType.value_or(QString());
    const auto is = [&](const char *v) { return type == QLatin1String(v); };
    if (ref == QLatin1String("initial_setup") || is("price_setup"))
        return {int(MovementTone::blue), AppIcon::payments, QStringLiteral("ثبت قیمت اولیه")};
    if (ref == QLatin1String("price_update"))
        return {int(MovementTone::blue), AppIcon::tag, QStringLiteral("ویرایش قیمت")};
    if (is("order_cancellation")) return {int(MovementTone::amber), AppIcon::close, QStringLiteral("لغو سفارش")};
    if (is("consumption")) return {int(MovementTone::red), AppIcon::dinnerDining, QStringLiteral("مصرف سفارش")};
    if (is("reversal")) return {int(MovementTone::blue), AppIcon::undo, QStringLiteral("برگشت سفارش")};
    if (is("waste")) return {int(MovementTone::red), AppIcon::deleteOutline, QStringLiteral("ثبت ضایعات")};
    if (is("transfer_out")) return {int(MovementTone::amber), AppIcon::swapHoriz, QStringLiteral("حواله خروج")};
    if (is("transfer_in")) return {int(MovementTone::blue), AppIcon::swapHoriz, QStringLiteral("حواله ورود")};
    if (is("shipment")) return {int(MovementTone::blue), AppIcon::truck, QStringLiteral("ورود بار")};
    // Whatever was not matched above, a type added later included, is labelled as a manual
    // adjustment.
    return {int(MovementTone::amber), AppIcon::edit, QStringLiteral("تعدیل دستی")};
}

namespace {

// The standard ease in and out (a cubic Bézier through 0.42, 0 and 0.58, 1).
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) by itself. Its last point has to be (1, 1), or the eased value
    // would not end at the target.
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// A tap on the head turns the chevron and grows or shrinks the part in place,
// fading it as it goes, so the list around the card is not built again.
void makeExpandable(QWidget *card, InventoryBox *head, InventoryIcon *chevron, QWidget *part, bool expanded, int turnMs,
                    std::function<void()> onToggle) {
    // Shared because the tap handler and the finished handler both use it after this function has
    // returned. It holds the state being headed for, which during an animation is not yet what is
    // seen.
    auto open = std::make_shared<bool>(expanded);
    part->setVisible(expanded);
    auto *fade = new QGraphicsOpacityEffect(part);
    // The effect is on only while the part moves. At rest it is disabled, and the part is painted
    // directly and not through an off-screen image.
    fade->setEnabled(false);
    part->setGraphicsEffect(fade);
    // Both animations belong to the card and are deleted with it, so no tick outlives the widgets
    // it changes.
    auto *turn = new QVariantAnimation(card);
    turn->setEasingCurve(easeInOut());
    QObject::connect(turn, &QVariantAnimation::valueChanged, chevron,
                     [chevron](const QVariant &v) { chevron->setAngle(v.toDouble()); });
    auto *grow = new QVariantAnimation(card);
    grow->setEasingCurve(easeInOut());
    // Measured afresh on every tick, so the target follows if the card's width changes midway.
    // Wrapped content needs the width to know its height; other content answers with its size
    // hint.
    const auto fullHeight = [card, part] {
        return part->hasHeightForWidth() ? part->heightForWidth(card->width()) : part->sizeHint().height();
    };
    // The value runs from 0 (folded) to 1 (open) and drives height and opacity together: at 0.25 a
    // part 200 high is held to 50 and drawn at a quarter of its opacity.
    QObject::connect(grow, &QVariantAnimation::valueChanged, part, [part, fade, fullHeight](const QVariant &v) {
        const double t = v.toDouble();
        part->setMaximumHeight(int(std::lround(t * fullHeight())));
        fade->setOpacity(t);
    });
    // Only here is a folding part hidden, so it stays visible while it shrinks. Lifting the height
    // cap matters as well: with it left on, an open part could not grow when its text wraps anew.
    // A stop() midway does not emit finished, so a reversed tap does not come through here early.
    QObject::connect(grow, &QAbstractAnimation::finished, part, [part, fade, open] {
        fade->setEnabled(false);
        part->setMaximumHeight(QWIDGETSIZE_MAX);
        part->setVisible(*open);
    });
    // Goes null when the card is deleted. The handler itself outlives that, because
    // mouseReleaseEvent runs a copy of it, so its captures can still be read after onToggle.
    QPointer<QWidget> alive(card);
    head->setOnTap([=] {
        *open = !*open;
        if (onToggle) onToggle();
        if (!alive) return; // the owner built the list again
        // Read before stop(), which would end the Running state. A tap at 0.4 of an opening folds
        // from 0.4 and not from 1, so there is no jump. With nothing running, the start is the
        // resting value opposite to the new state.
        const double from = grow->state() == QAbstractAnimation::Running ? grow->currentValue().toDouble()
                            : *open                                      ? 0.0
                                                                         : 1.0;
        // The angle has its own check because the two animations can differ in length: on a
        // document card the turn takes 250 ms and the growth 240, so one may have ended while the
        // other still runs.
        const double angle = turn->state() == QAbstractAnimation::Running ? turn->currentValue().toDouble()
                             : *open                                      ? 0.0
                                                                          : 180.0;
        turn->stop();
        grow->stop();
        const int turning = appMotionDuration(card, turnMs), growing = appMotionDuration(card, 240);
        // With no time to animate, chevron and part go straight to the new state.
        if (turning <= 0 || growing <= 0) {
            chevron->setTurned(*open);
            part->setVisible(*open);
            return;
        }
        turn->setDuration(turning);
        turn->setStartValue(angle);
        turn->setEndValue(*open ? 180.0 : 0.0);
        grow->setDuration(growing);
        grow->setStartValue(from);
        grow->setEndValue(*open ? 1.0 : 0.0);
        // Opacity and height get their first values before show(), or the part would flash at full
        // size for a frame when it opens.
        fade->setEnabled(true);
        fade->setOpacity(from);
        part->setMaximumHeight(int(std::lround(from * fullHeight())));
        part->show();
        turn->start();
        grow->start();
    });
}

} // namespace

// Builds the card of one stock document. All the lines are created at once, folded or not, so a
// tap changes only visibility and height. onToggle runs on a tap on the head, onDetails on the
// link inside the part.
QWidget *buildTransferCard(const InventoryTransfer &transfer, bool expanded, std::function<void()> onToggle,
                           std::function<void()> onDetails) {
    const DocumentKind kind = documentKind(transfer.type);
    // The card has no padding of its own; head and part bring theirs, so the tappable head reaches
    // the card's edges.
    auto *card = new AppCard(nullptr, {0, 0, 0, 0});
    card->setObjectName(QStringLiteral("inventory_transfer_") + transfer.id);
    card->setMaximumWidth(1408);
    QVBoxLayout *v = card->contentLayout();
    v->setSpacing(0);

    auto *head = new InventoryBox({}, {}, AppRadius::lg);
    head->setObjectName(QStringLiteral("inventory_transfer_head_") + transfer.id);
    auto *h = new QHBoxLayout(head);
    h->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    h->setSpacing(AppSpacing::m);
    h->addWidget(new InventoryIcon(kind.icon, 24, roles::onSurfaceVariant), 0, Qt::AlignTop);
    QVBoxLayout *mid = cardColumn(6);
    QBoxLayout *titleLine = nullptr;
    QWidget *titleRow = cardRow(titleLine, 6);
    // Transfers and internal dispatches are named by their route. Other documents take their notes
    // as the title and fall back to the route text when the notes are missing or empty.
    const bool routeTitle = transfer.isTransfer() || transfer.isDispatch();
    const QString title =
        !routeTitle && transfer.notes && !transfer.notes->isEmpty() ? *transfer.notes : transfer.routeDisplay();
    auto *titleLabel = cardTitle(title);
    titleLabel->setObjectName(QStringLiteral("inventory_transfer_title_") + transfer.id);
    titleLine->addWidget(titleLabel);
    if (!kind.chip.isEmpty()) {
        QWidget *chip = inventoryPill(kind.chip, cardToneFg(kind.tone), cardToneBg(kind.tone));
        chip->setObjectName(QStringLiteral("inventory_transfer_kind_") + transfer.id);
        titleLine->addWidget(chip);
    }
    titleLine->addStretch(1);
    mid->addWidget(titleRow);
    QBoxLayout *second = nullptr;
    QWidget *secondRow = cardRow(second, 6);
    QWidget *count =
        inventoryPill(common::toPersianDigits(QString::number(transfer.items.size())) + QStringLiteral(" قلم کالا"),
                      cardToneFg(MovementTone::blue), cardToneBg(MovementTone::blue));
    count->setObjectName(QStringLiteral("inventory_transfer_count_") + transfer.id);
    second->addWidget(count);
    // createdAt stands in when no transfer time is set. If the chosen text cannot be read as a
    // date, the comma and the date are both left out.
    const QString date = cardDate(transfer.transferredAt ? transfer.transferredAt : transfer.createdAt);
    if (!date.isEmpty()) {
        second->addWidget(cardText(QStringLiteral("،"), AppTypography::font(12), roles::onSurfaceVariant));
        auto *when = cardText(date, AppTypography::figures(12), roles::onSurfaceVariant);
        when->setObjectName(QStringLiteral("inventory_transfer_date_") + transfer.id);
        second->addWidget(when);
    }
    static_cast<QHBoxLayout *>(second)->addStretch();
    mid->addWidget(secondRow);
    h->addLayout(mid, 1);
    QVBoxLayout *end = cardColumn(4);
    ThemedLabel *value =
        transfer.hasCost() ? cardText(cardPrice(transfer.totalCost()), AppTypography::figures(14, 800), roles::primary)
                           : cardText(QStringLiteral("فاقد قیمت"), AppTypography::font(12), roles::onSurfaceVariant);
    value->setObjectName(QStringLiteral("inventory_transfer_value_") + transfer.id);
    end->addWidget(value, 0, Qt::AlignLeft);
    auto *chevron = new InventoryIcon(AppIcon::chevronDown, 20, roles::onSurfaceVariant);
    // makeExpandable moves the chevron only on a tap, so its first position has to be set here
    // from the same flag.
    chevron->setTurned(expanded);
    end->addWidget(chevron, 0, Qt::AlignLeft);
    h->addLayout(end);
    v->addWidget(head);

    auto *part = new InventoryBox([](const ThemeData &t) { return cardAlpha(t.colors.surfaceContainerHighest, 0.25); },
                                  [](const ThemeData &t) { return cardAlpha(t.colors.outlineVariant, 0.45); }, 0);
    // Only the lower corners are rounded, because the part closes the card at the bottom and joins
    // the head at the top.
    part->setRadii(0, 0, AppRadius::lg, AppRadius::lg);
    part->setBorderSides(false, true);
    part->setObjectName(QStringLiteral("inventory_transfer_lines_") + transfer.id);
    auto *pv = new QVBoxLayout(part);
    pv->setContentsMargins(AppSpacing::md, AppSpacing::m, AppSpacing::md, AppSpacing::md);
    pv->setSpacing(AppSpacing::xs);
    // A document without items still folds and unfolds, but shows a note in place of the list. The
    // early return leaves out the heading, the details link and the total, so onDetails is not
    // used in this case.
    if (transfer.items.empty()) {
        auto *none = invLabel(QStringLiteral("اقلامی برای این سند/حواله ثبت نشده است."), AppTypography::font(13),
                              roles::onSurfaceVariant);
        none->setAlignment(Qt::AlignCenter);
        pv->addWidget(none);
        v->addWidget(part);
        makeExpandable(card, head, chevron, part, expanded, 250, std::move(onToggle));
        return card;
    }
    QBoxLayout *header = nullptr;
    pv->addWidget(cardRow(header, 6));
    header->addWidget(new InventoryIcon(AppIcon::inventory, 18, roles::onSurfaceVariant));
    header->addWidget(cardText(QStringLiteral("اقلام ثبت شده (") +
                                   common::toPersianDigits(QString::number(transfer.items.size())) +
                                   QStringLiteral(" قلم)"),
                               AppTypography::font(13, 600)),
                      1);
    auto *details = new InventoryBox({}, {}, 8);
    details->setObjectName(QStringLiteral("inventory_transfer_details_") + transfer.id);
    // The link sits in the part and not in the head, so tapping it runs onDetails without folding
    // the card.
    details->setOnTap(std::move(onDetails));
    auto *dl = new QHBoxLayout(details);
    dl->setContentsMargins(AppSpacing::insets(AppSpacing::xs, AppSpacing::xxs));
    dl->setSpacing(AppSpacing::xxs);
    dl->addWidget(cardText(QStringLiteral("جزئیات کامل"), AppTypography::font(12, 600), roles::primary));
    dl->addWidget(new InventoryIcon(AppIcon::chevronEnd, 16, roles::primary));
    header->addWidget(details);
    // One line with a price above zero is enough for the total box. If all prices are missing or
    // zero, the box is left out, so no total of zero is shown.
    bool anyPriced = false;
    for (const InventoryTransferItem &item : transfer.items) {
        pv->addWidget(transferLineRow(item));
        anyPriced = anyPriced || (item.unitCost && *item.unitCost > 0);
    }
    if (anyPriced) {
        auto *total =
            new InventoryBox([](const ThemeData &t) { return cardAlpha(t.colors.primary, 0.08); },
                             [](const ThemeData &t) { return cardAlpha(t.colors.primary, 0.25); }, AppRadius::md);
        total->setObjectName(QStringLiteral("inventory_transfer_total_") + transfer.id);
        auto *tl = new QHBoxLayout(total);
        tl->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
        tl->addWidget(cardText(QStringLiteral("مجموع ارزش سند/حواله:"), AppTypography::font(13, 600)), 1);
        tl->addWidget(cardText(cardPrice(transfer.totalCost()), AppTypography::figures(14, 700), roles::primary));
        pv->addSpacing(4);
        pv->addWidget(total);
    }
    v->addWidget(part);
    makeExpandable(card, head, chevron, part, expanded, 250, std::move(onToggle));
    return card;
}

// Builds the card of a group of movements. A group that is not multi-item goes to
// singleMovementCard, which has nothing to unfold, so expanded and onTap play no part there.
QWidget *buildTransactionGroupCard(const InventoryTransactionGroup &group, bool expanded, std::function<void()> onTap) {
    if (!group.isMultiItem()) return singleMovementCard(group);
    const MovementStyle style = movementStyle(group.type, group.referenceType);
    auto *card = new AppCard(nullptr, {0, 0, 0, 0});
    card->setObjectName(QStringLiteral("inventory_group_") + group.groupKey);
    card->setMaximumWidth(1408);
    QVBoxLayout *v = card->contentLayout();
    v->setSpacing(0);
    auto *head = new InventoryBox({}, {}, AppRadius::lg);
    head->setObjectName(QStringLiteral("inventory_group_head_") + group.groupKey);
    auto *hv = new QVBoxLayout(head);
    hv->setContentsMargins(AppSpacing::all(AppSpacing::md));
    hv->setSpacing(AppSpacing::sm);
    QBoxLayout *row = nullptr;
    hv->addWidget(cardRow(row, 10));
    row->addWidget(new InventoryIcon(style.icon, 24, roles::onSurfaceVariant), 0, Qt::AlignTop);
    QVBoxLayout *mid = cardColumn(6);
    QBoxLayout *titleLine = nullptr;
    QWidget *titleRow = cardRow(titleLine, 6);
    auto *title = cardTitle(group.displayTitle());
    title->setObjectName(QStringLiteral("inventory_group_title_") + group.groupKey);
    titleLine->addWidget(title);
    titleLine->addWidget(stylePill(style));
    titleLine->addStretch(1);
    mid->addWidget(titleRow);
    QBoxLayout *second = nullptr;
    QWidget *secondRow = cardRow(second, 6);
    QWidget *count =
        inventoryPill(common::toPersianDigits(QString::number(group.itemsCount())) + QStringLiteral(" قلم ماده اولیه"),
                      cardToneFg(MovementTone::blue), cardToneBg(MovementTone::blue), 12,
                      // A faint ring in the dark theme, where the pill's fill is close to the card's.
                      [](const ThemeData &t) { return t.isDark ? cardAlpha(t.status.info, 0.35) : Qt::transparent; });
    count->setObjectName(QStringLiteral("inventory_group_count_") + group.groupKey);
    second->addWidget(count);
    const QString date = cardDate(group.createdAt);
    if (!date.isEmpty()) {
        const auto muted = [](const ThemeData &th) { return cardAlpha(th.colors.onSurfaceVariant, 0.8); };
        second->addWidget(cardText(QStringLiteral("،"), AppTypography::font(12), muted));
        second->addWidget(cardText(date, AppTypography::figures(12), muted));
    }
    static_cast<QHBoxLayout *>(second)->addStretch();
    mid->addWidget(secondRow);
    row->addLayout(mid, 1);
    auto *chevron = new InventoryIcon(AppIcon::chevronDown, 20, roles::onSurfaceVariant);
    // The starting angle must agree with the flag given to makeExpandable below.
    chevron->setTurned(expanded);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    // The sums sit in the head, so they can be read while the members are folded away.
    if (QWidget *boxes = summaryBoxes(group.totalEnteredCost(), group.totalExitedCost())) hv->addWidget(boxes);
    v->addWidget(head);
    auto *part = new InventoryBox([](const ThemeData &t) { return cardAlpha(t.colors.surfaceContainerHighest, 0.25); },
                                  [](const ThemeData &t) { return cardAlpha(t.colors.outlineVariant, 0.45); }, 0);
    part->setRadii(0, 0, AppRadius::lg, AppRadius::lg);
    part->setBorderSides(false, true);
    part->setObjectName(QStringLiteral("inventory_group_members_") + group.groupKey);
    auto *pv = new QVBoxLayout(part);
    pv->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
    pv->setSpacing(AppSpacing::xs);
    for (const InventoryTransaction &t : group.transactions)
        pv->addWidget(memberRow(t));
    v->addWidget(part);
    makeExpandable(card, head, chevron, part, expanded, 240, std::move(onTap));
    return card;
}

// ---------------------------------------------------------------- placeholders

namespace {

AppSkeleton *block(qreal w, qreal h, qreal phase, SkeletonShape shape = SkeletonShape::roundedRectangle,
                   std::optional<CornerRadii> radius = std::nullopt) {
    // The phase is capped at 1. Callers add small steps to a row's phase, so the eleventh row of a
    // long list (1.0 + 0.05) would otherwise go past the end of the cycle.
    return new AppSkeleton(w, h, shape, radius, std::min<qreal>(phase, 1.0));
}

// One card placeholder: leading block, a middle and an end column.
QWidget *skeletonCard(qreal p, qreal lead, std::optional<CornerRadii> leadRadius, qreal midTop, qreal midGap,
                      qreal midBottom, qreal endTop, qreal endBottom, int gap, bool below) {
    auto *card = new AppCard(nullptr, {12, 12, 12, 12});
    card->setMaximumWidth(1408);
    QVBoxLayout *v = card->contentLayout();
    v->setSpacing(AppSpacing::sm);
    auto *row = new QHBoxLayout;
    row->setSpacing(gap);
    row->addWidget(block(lead, lead, p, SkeletonShape::roundedRectangle, leadRadius));
    QVBoxLayout *mid = cardColumn(int(midGap));
    // Each block lags a little behind the one before it, by 0.05 or 0.1, so the shimmer crosses
    // the card from the leading block to the end.
    mid->addWidget(block(midTop, 16, p + 0.05));
    mid->addWidget(block(midBottom, 12, p + 0.1));
    row->addLayout(mid);
    row->addStretch(1);
    QVBoxLayout *end = cardColumn(6);
    // The first end block is 14 high, not 16, for one pair of arguments: 65 with no second block,
    // which is what the transfers placeholder passes.
    end->addWidget(block(endTop, endTop == 65 && endBottom == 0 ? 14 : 16, p + 0.05), 0, Qt::AlignLeft);
    if (endBottom > 0) end->addWidget(block(endBottom, 12, p + 0.1, SkeletonShape::pill), 0, Qt::AlignLeft);
    row->addLayout(end);
    v->addLayout(row);
    // The two pills under the row are drawn for transfers; the item and transaction placeholders
    // pass false.
    if (below) {
        auto *pills = new QHBoxLayout;
        pills->setSpacing(AppSpacing::sm);
        pills->addWidget(block(90, 22, p + 0.15, SkeletonShape::pill));
        pills->addWidget(block(80, 22, p + 0.2, SkeletonShape::pill));
        pills->addStretch();
        v->addLayout(pills);
    }
    return card;
}

QWidget *skeletonList(int top, int bottom, const std::function<QWidget *(qreal)> &card) {
    auto *group = new AppSkeletonGroup;
    // Other code can find a running load by this name, so the transfers placeholder carries it
    // too, and inventoryRouteLoadingPage renames its body to keep clear of it.
    group->setObjectName(QStringLiteral("inventory_loading"));
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, top, 0, bottom);
    v->setSpacing(AppSpacing::sm);
    // Six cards in one shimmer group, with phases from 0 to 0.5.
    for (int i = 0; i < 6; ++i)
        v->addWidget(card(0.1 * i));
    v->addStretch();
    return group;
}

} // namespace

// The bare numbers are, in order: leading block 56 with corner radius 14, middle blocks 120 and 80
// wide with 8 between them, end blocks 60 and 45 wide, a row gap of 10, and no pills below.
QWidget *inventoryItemsSkeleton(int top, int bottom) {
    return skeletonList(
        top, bottom, [](qreal p) { return skeletonCard(p, 56, CornerRadii::all(14), 120, 8, 80, 60, 45, 10, false); });
}

// The same card as for items, but with a wider second line in the middle (140 under 110) and the
// end column turned round, 50 above 65.
QWidget *inventoryTransactionsSkeleton(int top, int bottom) {
    return skeletonList(
        top, bottom, [](qreal p) { return skeletonCard(p, 56, CornerRadii::all(14), 110, 6, 140, 50, 65, 10, false); });
}

// A count of zero or less gives an empty host that still carries the loading name.
QWidget *inventoryTransfersSkeleton(int count) {
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("inventory_loading"));
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    // Each row shimmers in a group of its own, a tenth of a cycle behind the one above.
    for (int i = 0; i < count; ++i) {
        auto *group = new AppSkeletonGroup;
        auto *gl = new QVBoxLayout(group);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->addWidget(skeletonCard(0.1 * i, 44, std::nullopt, 140, 6, 90, 65, 0, 12, true));
        v->addWidget(group);
    }
    // Takes up spare height, so the rows stay together at the top.
    v->addStretch();
    return host;
}

// One large block, a pair side by side and three tall blocks. They add up to 944 in height with
// their gaps (150 + 8 + 90, then 252, 232 and 212), before the margins. All start at phase 0 and
// shimmer together.
QWidget *inventoryAnalyticsSkeleton(int top) {
    auto *group = new AppSkeletonGroup;
    group->setObjectName(QStringLiteral("inventory_analytics_loading"));
    group->setMaximumWidth(1408);
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(AppSpacing::lg, top, AppSpacing::lg, 108);
    v->setSpacing(0);
    v->addWidget(block(-1, 150, 0));
    v->addSpacing(8);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(AppSpacing::sm);
    pair->addWidget(block(-1, 90, 0), 1);
    pair->addWidget(block(-1, 90, 0), 1);
    v->addLayout(pair);
    for (int h : {240, 220, 200}) {
        v->addSpacing(12);
        v->addWidget(block(-1, h, 0));
    }
    return group;
}

QWidget *inventoryChipsSkeleton() {
    auto *group = new AppSkeletonGroup;
    group->setObjectName(QStringLiteral("inventory_chips_loading"));
    auto *h = new QHBoxLayout(group);
    h->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::s));
    h->setSpacing(AppSpacing::sm);
    // Width and phase of each chip; the uneven widths suggest labels of different lengths.
    const std::pair<int, qreal> chips[] = {{70, 0}, {90, 0.1}, {100, 0.2}};
    for (const auto &[w, p] : chips)
        h->addWidget(block(w, 36, p, SkeletonShape::pill));
    h->addStretch();
    return group;
}

// Six ingredient placeholders, in two columns when wide and in one column otherwise. The caller
// decides which; nothing here looks at the width.
QWidget *ingredientsSkeleton(bool wide) {
    auto *group = new AppSkeletonGroup;
    group->setObjectName(QStringLiteral("ingredients_loading"));
    if (wide) {
        auto *grid = new QGridLayout(group);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(AppSpacing::sm);
        grid->setHorizontalSpacing(AppSpacing::md);
        for (int i = 0; i < 6; ++i) {
            QWidget *cell = IngredientCard::skeleton(0.1 * i);
            cell->setFixedHeight(110);
            // Fills row by row: the fourth cell, i = 3, lands in row 1, column 1.
            grid->addWidget(cell, i / 2, i % 2);
        }
        return group;
    }
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 6; ++i) {
        QWidget *row = IngredientCard::skeleton(0.1 * i);
        row->setMaximumWidth(1408);
        v->addWidget(row);
    }
    return group;
}

QWidget *inventoryRouteLoadingPage(const QString &objectName, const QString &title, QWidget *body) {
    // Not the name of the page's own placeholder, which a page's load is watched by.
    if (body) body->setObjectName(objectName + QStringLiteral("_body"));
    return routeLoadingPage({.objectName = objectName,
                             .title = title,
                             .titleObjectName = QStringLiteral("inventory_loading_title"),
                             .body = body,
                             .fit = RouteLoadingPage::Fit::natural,
                             .fullWidthBody = true});
}

namespace {

// Lays its placeholder out again when the width crosses 900.
class IngredientsPlaceholder : public QWidget {
public:
    IngredientsPlaceholder() {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, 80);
        // The layout must exist before this call, since place() clears it and fills it. Starting
        // narrow also sets wide_, which resizeEvent compares with.
        place(false);
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        const bool wide = width() >= 900;
        // Rebuilds only when the width crosses the limit. Doing so on each resize step would
        // delete and recreate the placeholders all through a window drag, and restart their
        // shimmer.
        if (wide != wide_) place(wide);
        // Past 1440 the content keeps to the middle.
        const int side = wide && width() > 1440 ? (width() - 1440) / 2 : 0;
        layout()->setContentsMargins(side + AppSpacing::lg, 0, side + AppSpacing::lg, 80);
    }

private:
    void place(bool wide) {
        wide_ = wide;
        // The old placeholder has to go first, or the narrow and the wide one would be stacked in
        // the same layout.
        clearLayout(layout());
        QWidget *skeleton = ingredientsSkeleton(wide);
        // Replaces the name set by ingredientsSkeleton, so that this route's placeholder can be
        // told from the one on the ingredients page itself.
        skeleton->setObjectName(QStringLiteral("ingredients_route_loading"));
        static_cast<QVBoxLayout *>(layout())->addWidget(skeleton);
    }
    // The arrangement now on show; place() keeps it in step with what it builds.
    bool wide_ = false;
};

} // namespace

QWidget *ingredientsLoadingPage() {
    return inventoryRouteLoadingPage(QStringLiteral("ingredientsLoadingPage"), QStringLiteral("مواد اولیه"),
                                     new IngredientsPlaceholder);
}

} // namespace qiro::app::inventory
