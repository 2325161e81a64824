/*
 * Paints a list of tables as cards inside one widget, with no child widget per card, and turns
 * clicks on them into callbacks. Painting, hit testing and the height offered to a layout rest on
 * the same column and card arithmetic, so they have to change together. A clock listener moves
 * now_ on, and the timers are worked out from it at paint time. When onAdd is set, the index just
 * past the last table stands for the add card. The badge label shares its text and state rules
 * with the timers painted on the cards.
 */
#include "features/tables/presentation/table_grid_view.h"

#include "features/tables/views/table_seat_slots.h"

#include "common/text/persian_digits.h"
#include "core/state/realtime_clock.h"
#include "core/theme/app_theme.h"
#include "shared/components/navigation/nav_icons.h"
#include "shared/widgets/app_icons.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qiro::app::tables {

// An empty name counts as no name. Digits stay as stored here; paintEvent converts them when it
// draws the title.
QString tableDisplayName(const TableModel &t) {
    if (t.name && !t.name->isEmpty()) return *t.name;
    return QStringLiteral("میز ") + t.tableNumber;
}

int tableOccupiedSeats(const TableModel &t) {
    // A session marked available counts as nobody seated, whatever seat count it still carries.
    if (!t.activeSession || t.activeSession->status == WaiterTableStatus::available) return 0;
    return t.activeSession->occupiedSeats;
}

// ---- timer badge ----

QString TableTimerBadge::remainingText(int duration, int elapsed) {
    // Minutes left, negative once the session has run over. With a duration of 90 and 100 elapsed
    // this is -10, shown as ten minutes with a plus sign in front.
    const int remaining = duration - elapsed;
    const int amount = std::abs(remaining);
    QString text;
    // Only the largest unit is shown and the division drops the rest: 119 minutes reads as 1 hour,
    // 1439 as 23 hours. A month counts as 30 days, 43200 minutes.
    if (amount < 60)
        text = QStringLiteral("%1 دقیقه").arg(amount);
    else if (amount < 1440)
        text = QStringLiteral("%1 ساعت").arg(amount / 60);
    else if (amount < 43200)
        text = QStringLiteral("%1 روز").arg(amount / 1440);
    else
        text = QStringLiteral("%1 ماه").arg(amount / 43200);
    // The plus marks time past the end, not time left. Exactly zero gets no sign.
    if (remaining < 0) text = QStringLiteral("+") + text;
    return common::toPersianDigits(text);
}

// Takes minutes left: 16 is normal, 15 down to 0 is warning, -1 is overdue.
TableTimerBadge::State TableTimerBadge::stateFor(int remaining) {
    if (remaining < 0) return State::overdue;
    if (remaining <= 15) return State::warning;
    return State::normal;
}

TableTimerBadge::TableTimerBadge(std::optional<QDateTime> seatedAt, int duration, QDateTime now, QWidget *parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("table_timer"));
    // Without a seating time nothing has elapsed, so the full duration shows. Part minutes are
    // dropped: 119 seconds count as 1.
    const int elapsed = seatedAt ? static_cast<int>(seatedAt->secsTo(now) / 60) : 0;
    setText(remainingText(duration, elapsed));
    const State state = stateFor(duration - elapsed);
    const QString colour = state == State::overdue   ? QStringLiteral("#EF4444")
                           : state == State::warning ? QStringLiteral("#F59E0B")
                                                     : QStringLiteral("#64748B");
    // The fourth rgba value runs to 255 in a Qt style sheet, so 36 is about 14 percent.
    const QString fill = state == State::overdue   ? QStringLiteral("rgba(239,68,68,36)")
                         : state == State::warning ? QStringLiteral("rgba(245,158,11,41)")
                                                   : QStringLiteral("rgba(100,116,139,30)");
    setStyleSheet(
        QStringLiteral("QLabel{color:%1;background:%2;border-radius:8px;padding:2px 6px;font-size:11px;"
                       "font-weight:700;%3}")
            .arg(colour, fill,
                 state == State::overdue ? QStringLiteral("border:1px solid rgba(239,68,68,128);") : QString()));
}

// ---- grid of table cards ----

namespace {
constexpr int kCardGap = 8;
} // namespace

TableGridView::TableGridView(std::vector<TableModel> tables, QDateTime now, QWidget *parent)
    : QWidget(parent), tables_(std::move(tables)), now_(std::move(now)) {
    setObjectName(QStringLiteral("tables_grid"));
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a layout ask heightForWidth, since the number of columns, and so of rows, depends on
    // the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TableGridView::~TableGridView() = default;

void TableGridView::followClock(RealtimeClock &clock) {
    // Listening ends with the grid; the clock stops once no one listens.
    clock.listen(this, [this](const QDateTime &now) {
        // Stored even when nothing is repainted, so a later paint or timerText call uses the
        // latest tick.
        now_ = now;
        const bool seated = std::any_of(tables_.begin(), tables_.end(), [](const TableModel &t) {
            return t.activeSession && t.activeSession->status != WaiterTableStatus::available;
        });
        // With no one seated no timer is drawn, so a tick would change nothing on screen.
        if (seated) update();
    });
}

// Progress 1 is the resting state, where leaving is dropped and paintCellEntrance does nothing.
void TableGridView::setEntrance(qreal progress, bool leaving) {
    entrance_ = std::clamp(progress, 0.0, 1.0);
    leaving_ = leaving && entrance_ < 1;
    update();
}

// Gives one card's scale, drop and opacity at a shared progress. Starts are staggered by index,
// and reversed for leaving: as progress runs back from 1 to 0, the first card is the first to go.
TableGridView::CellEntrance TableGridView::cellEntrance(int index, int cells, qreal progress, bool leaving) {
    // With 9 cells the step is 0.05, so the last card to start does so at 0.40 and its 0.45 long
    // move ends at 0.85. The floor of 1 avoids dividing by zero.
    const qreal step = 0.45 / std::max(cells, 1);
    const qreal start = std::clamp((leaving ? cells - index - 1 : index) * step, 0.0, 0.55);
    const auto local = [&](qreal length) {
        const qreal end = std::min(start + length, 1.0);
        return end <= start ? 1.0 : std::clamp((progress - start) / (end - start), 0.0, 1.0);
    };
    // The back curves run outside 0 to 1. An entering card therefore grows slightly past full size
    // and rises slightly above its place before it settles.
    const qreal moved =
        QEasingCurve(leaving ? QEasingCurve::InBack : QEasingCurve::OutBack).valueForProgress(local(0.45));
    CellEntrance e;
    e.scale = 0.65 + 0.35 * moved;
    e.rise = 0.16 * (1 - moved);
    // The fade is shorter than the move, so an entering card is opaque before it stops moving.
    // Cubic curves stay within 0 to 1, the range an opacity needs.
    e.opacity = QEasingCurve(leaving ? QEasingCurve::InCubic : QEasingCurve::OutCubic).valueForProgress(local(0.28));
    return e;
}

// Changes the painter's opacity and transform and leaves them changed, so the caller must save
// before and restore after. Hit testing ignores this shift and uses the resting places.
void TableGridView::paintCellEntrance(QPainter &p, int index, const QRect &card) const {
    if (entrance_ >= 1) return;
    const CellEntrance e = cellEntrance(index, cells(), entrance_, leaving_);
    p.setOpacity(e.opacity);
    const QPointF centre = QRectF(card).center();
    // QPainter applies the last transform first: the card's centre goes to the origin, is scaled
    // there, then moves back, lowered by the rise. A 100 pixel high card that enters starts 16
    // pixels low.
    p.translate(centre.x(), centre.y() + e.rise * card.height());
    p.scale(e.scale, e.scale);
    p.translate(-centre.x(), -centre.y());
}

// Returns the columns and a card's width divided by its height. The limits are exclusive: 650
// still gives three columns and 420 gives two.
std::pair<int, double> TableGridView::columnsAndRatio(int width) {
    if (width > 650) return {4, 1.75};
    if (width > 420) return {3, 1.65};
    return {2, 1.55};
}

// A maximum height set on the widget caps the result; fullHeightForWidth gives the height without
// that cap.
int TableGridView::heightForWidth(int width) const { return std::min(fullHeightForWidth(width), maximumHeight()); }

int TableGridView::fullHeightForWidth(int width) const {
    const auto [columns, ratio] = columnsAndRatio(width);
    // Rounds up, so a part-filled row counts. Seven cells at width 600 make 3 rows of cards 194 by
    // 118, and 3 * 118 + 2 * 8 = 370.
    const int rows = (cells() + columns - 1) / columns;
    const int cardWidth = (width - (columns - 1) * kCardGap) / columns;
    const int cardHeight = static_cast<int>(std::lround(cardWidth / ratio));
    // With no cells the gap term alone would give -8, hence the floor at zero.
    return std::max(0, rows * cardHeight + (rows - 1) * kCardGap);
}

QSize TableGridView::sizeHint() const { return QSize(600, heightForWidth(600)); }

// Must use the same card size as fullHeightForWidth, or the last row would not fit the height
// asked for. The index is not checked against the number of cells.
QRect TableGridView::cardAt(int index, int width) const {
    const auto [columns, ratio] = columnsAndRatio(width);
    const int cardWidth = (width - (columns - 1) * kCardGap) / columns;
    const int cardHeight = static_cast<int>(std::lround(cardWidth / ratio));
    const int row = index / columns, col = index % columns;
    // Right to left, column 0 sits at the right edge. At width 600, index 4 is row 1, column 1: x
    // is 600 - 2 * 194 - 8 = 204 and y is 126.
    const int x = layoutDirection() == Qt::RightToLeft ? width - (col + 1) * cardWidth - col * kCardGap
                                                       : col * (cardWidth + kCardGap);
    return QRect(x, row * (cardHeight + kCardGap), cardWidth, cardHeight);
}

// Used for both drawing and clicks, so the drawn corner and the one that reacts stay the same.
QRect TableGridView::optionsIn(const QRect &card) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return QRect(rtl ? card.left() + 6 : card.right() - 28, card.top() + 6, 22, 22);
}

QRect TableGridView::addRect() const { return onAdd ? cardAt(static_cast<int>(tables_.size()), width()) : QRect(); }

// The gaps between cards belong to no cell and give -1. An index equal to the number of tables
// means the add card.
int TableGridView::indexAt(const QPoint &pos) const {
    for (int i = 0; i < cells(); ++i)
        if (cardAt(i, width()).contains(pos)) return i;
    return -1;
}

bool TableGridView::hasTable(const QString &id) const {
    return std::any_of(tables_.begin(), tables_.end(), [&](const TableModel &t) { return t.id == id; });
}

QRect TableGridView::cardRect(const QString &id) const {
    for (int i = 0; i < static_cast<int>(tables_.size()); ++i)
        if (tables_[size_t(i)].id == id) return cardAt(i, width());
    return {};
}

QRect TableGridView::optionsRect(const QString &id) const {
    const QRect card = cardRect(id);
    // The null check matters: optionsIn would turn a null card into a real 22 by 22 rectangle.
    return card.isNull() ? QRect() : optionsIn(card);
}

// Empty when the id is unknown or its table has no session in use; paintEvent then draws no badge.
QString TableGridView::timerText(const QString &id) const {
    for (const TableModel &t : tables_) {
        if (t.id != id || !t.activeSession || t.activeSession->status == WaiterTableStatus::available) continue;
        const int elapsed = t.activeSession->seatedAt ? int(t.activeSession->seatedAt->secsTo(now_) / 60) : 0;
        return TableTimerBadge::remainingText(t.activeSession->sessionDurationMinutes, elapsed);
    }
    return {};
}

void TableGridView::paintEvent(QPaintEvent *event) {
    const ThemeData &theme = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont title = font();
    title.setPixelSize(13);
    title.setBold(true);
    QFont small = font();
    small.setPixelSize(11);
    QColor muted = theme.colors.onSurfaceVariant;
    for (int i = 0; i < static_cast<int>(tables_.size()); ++i) {
        const QRect card = cardAt(i, width());
        // Skips cards outside the area being repainted.
        if (!event->rect().intersects(card)) continue;
        p.save();
        paintCellEntrance(p, i, card);
        const TableModel &t = tables_[size_t(i)];
        p.setPen(QPen(theme.dividerColor, 1));
        p.setBrush(theme.colors.surface);
        // The half pixel inset puts the centre of the 1 pixel outline mid-pixel, so the line stays
        // sharp and inside the card.
        p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRect inner = card.adjusted(10, 8, -10, -8);
        // The top row: the table's sign, the active dot, and the options corner at the far end.
        const QRect options = optionsIn(card);
        const QRectF icon(rtl ? inner.right() - 18 : inner.left(), options.center().y() - 9, 18, 18);
        paintNavGlyph(p, NavGlyph::tableRestaurant, icon, muted);
        const QRectF dot(rtl ? icon.left() - 10 : icon.right() + 4, icon.center().y() - 3, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(t.isActive ? theme.status.active : theme.colors.outline);
        p.drawEllipse(dot);
        // The title under it, one line.
        p.setFont(title);
        p.setPen(theme.colors.onSurface);
        // Digits are converted before eliding, so the width measured is that of the text drawn.
        const QString name = common::toPersianDigits(tableDisplayName(t));
        const QRect titleBox(inner.left(), options.bottom() + 2, inner.width(), 20);
        const QString shown = QFontMetrics(title).elidedText(name, Qt::ElideRight, titleBox.width());
        p.drawText(titleBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
        // The options corner.
        QColor tint = theme.colors.primary;
        tint.setAlphaF(0.08);
        p.setBrush(tint);
        p.drawRoundedRect(options, 6, 6);
        p.setPen(muted);
        p.setFont(title);
        p.drawText(options, Qt::AlignCenter, QStringLiteral("⋮"));
        // The number, when a name hides it.
        if (t.name && !t.name->isEmpty() && *t.name != QStringLiteral("میز ") + t.tableNumber) {
            p.setFont(small);
            p.setPen(muted);
            p.drawText(QRect(inner.left(), titleBox.bottom() + 1, inner.width(), 16),
                       Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                       common::toPersianDigits(QStringLiteral("شماره: ") + t.tableNumber));
        }
        // Seats and the seating timer.
        const QRect bottom(inner.left(), inner.bottom() - 16, inner.width(), 16);
        const WaiterTableStatus status = t.activeSession ? t.activeSession->status : WaiterTableStatus::available;
        // A table without a capacity gets no seat row.
        if (t.capacity) {
            TableSeatSlotIndicators::Params seats;
            seats.capacity = *t.capacity;
            seats.occupiedSeats = tableOccupiedSeats(t);
            seats.status = status;
            p.setFont(font());
            TableSeatSlotIndicators::paintRow(p, QRectF(bottom.left(), bottom.top() + 2, bottom.width(), 12), seats,
                                              theme, rtl);
        }
        const QString timer = timerText(t.id);
        if (!timer.isEmpty()) {
            // timerText returns only text, so the minutes are worked out again, the same way, to
            // pick the colour.
            const int elapsed = t.activeSession->seatedAt ? int(t.activeSession->seatedAt->secsTo(now_) / 60) : 0;
            const auto state = TableTimerBadge::stateFor(t.activeSession->sessionDurationMinutes - elapsed);
            const QColor colour = state == TableTimerBadge::State::overdue   ? theme.status.danger
                                  : state == TableTimerBadge::State::warning ? theme.status.warning
                                                                             : muted;
            QFont badgeFont = small;
            badgeFont.setBold(true);
            // Six pixels of padding on either side of the text.
            const int w = QFontMetrics(badgeFont).horizontalAdvance(timer) + 12;
            const QRectF badge(rtl ? bottom.left() : bottom.right() - w, bottom.top(), w, 17);
            QColor fill = colour;
            fill.setAlphaF(state == TableTimerBadge::State::normal ? 0.12 : 0.15);
            p.setPen(state == TableTimerBadge::State::overdue ? QPen(withOpacity(theme.status.danger, 0.5), 1.1)
                                                              : Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(badge, 8, 8);
            p.setFont(badgeFont);
            p.setPen(colour);
            p.drawText(badge, Qt::AlignCenter, timer);
        }
        // Drops this card's opacity and transform before the next one is drawn.
        p.restore();
    }
    if (onAdd) {
        // The last cell adds a table to the section.
        const QRect card = addRect();
        p.save();
        // Its index follows the last table's, so it takes its turn in the staggered entrance after
        // the tables.
        paintCellEntrance(p, static_cast<int>(tables_.size()), card);
        QColor tint = theme.colors.primary;
        tint.setAlphaF(0.12);
        QColor edge = theme.colors.primary;
        edge.setAlphaF(0.35);
        p.setPen(QPen(edge, 1.1));
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(card).adjusted(0.55, 0.55, -0.55, -0.55), 12, 12);
        QFont label = font();
        label.setPixelSize(12);
        label.setBold(true);
        const int lineH = QFontMetrics(label).height();
        // Centres the icon, a 4 pixel gap and the label as one block; the label's offset of 24
        // below is that 20 + 4.
        const int top = card.center().y() - (20 + 4 + lineH) / 2;
        AppIcons::paint(p, AppIcon::add, QRectF(card.center().x() - 10, top, 20, 20), theme.colors.primary, rtl);
        p.setFont(label);
        p.setPen(theme.colors.primary);
        p.drawText(QRect(card.left(), top + 24, card.width(), lineH), Qt::AlignCenter, QStringLiteral("افزودن میز"));
        p.restore();
    }
}

void TableGridView::mouseMoveEvent(QMouseEvent *event) {
    setCursor(indexAt(event->pos()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TableGridView::mouseReleaseEvent(QMouseEvent *event) {
    // Acts on release of the left button, at the point where it is let go.
    if (event->button() != Qt::LeftButton) return;
    const int index = indexAt(event->pos());
    if (index < 0) return;
    if (index >= static_cast<int>(tables_.size())) {
        if (onAdd) onAdd();
        return;
    }
    // A copy, so the callback's argument does not depend on tables_ staying unchanged while it
    // runs.
    const TableModel table = tables_[size_t(index)];
    const QRect card = cardAt(index, width());
    // Tested before the tap because the corner lies inside the card; the return keeps one click
    // from doing both.
    if (optionsIn(card).contains(event->pos())) {
        if (onOptions) onOptions(table);
        return;
    }
    if (onTap) onTap(table);
}

} // namespace qiro::app::tables
