/*
 * Draws seats as circles and maps taps back to seat numbers, in two layouts. Row mode goes through
 * the static rowOf and paintRow, which need no widget, so other painters can use them; it caps the
 * slots and adds a chip and label. Wrap mode shows every seat on centred lines, with slotRect
 * giving each position. Painting, hit testing and size hints all derive from seatSlotMetrics and
 * the same parameters, so a change to spacing in one place has to be matched in the others.
 */
#include "features/tables/views/table_seat_slots.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qiro::app::tables {

namespace {

// Scales the alpha the colour already has instead of replacing it, so a translucent theme colour
// stays proportionally translucent.
QColor faded(QColor c, qreal opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// The most slots a row draws before the rest go into the overflow chip; wrap mode ignores this
// cap.
int rowCap(TableSeatSlotSize size) { return size == TableSeatSlotSize::large ? 12 : 8; }

// One slot: filled in the status colour, else the empty tint; large ones
// carry their number when the slots can be tapped.
void paintSlot(QPainter &p, const QRectF &circle, int seat, bool filled, bool wrap,
               const TableSeatSlotIndicators::Params &params, const QColor &c, const ThemeData &t) {
    const bool large = params.size == TableSeatSlotSize::large;
    const qreal border = large ? 2 : 1.2;
    if (filled && large) {
        // A soft shadow under a taken large seat.
        p.setPen(Qt::NoPen);
        // Three ellipses, each a pixel wider than the last, overlap into a soft edge. Each carries
        // a third of 0.35, so an opaque colour builds up to about 0.31 in the middle, where all
        // three overlap.
        p.setBrush(faded(c, 0.35 / 3));
        for (int i = 1; i <= 3; ++i)
            p.drawEllipse(circle.translated(0, 2).adjusted(-i, -i, i, i));
    }
    p.setPen(QPen(filled ? faded(c, 0.9) : faded(t.colors.outlineVariant, 0.8), border));
    p.setBrush(filled ? c : faded(t.colors.surfaceContainerHighest, wrap ? 0.6 : 0.7));
    // The pen is centred on the outline, so pulling the ellipse in by half the border keeps the
    // whole stroke inside the circle.
    const qreal inset = border / 2;
    p.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    if (params.interactive && large) {
        QFont f = p.font();
        f.setPixelSize(seatSlotMetrics(params.size).textPx);
        f.setBold(true);
        p.setFont(f);
        p.setPen(filled ? QColor(Qt::white) : t.colors.onSurfaceVariant);
        p.drawText(circle, Qt::AlignCenter, common::toPersianDigits(QString::number(seat)));
    }
}

} // namespace

TableSeatSlotMetrics seatSlotMetrics(TableSeatSlotSize size) {
    if (size == TableSeatSlotSize::large) return {34, 8, 12};
    return {7, 3, 11};
}

QColor tableSeatStatusColour(WaiterTableStatus status, const ThemeData &theme) {
    switch (status) {
    case WaiterTableStatus::available: return theme.colors.primary;
    case WaiterTableStatus::occupied: return theme.status.warning;
    case WaiterTableStatus::billRequested: return theme.hues.violet;
    case WaiterTableStatus::needsCleaning: return theme.hues.slate;
    case WaiterTableStatus::reserved: return theme.hues.sky;
    }
    // Reached only for a value outside the enum; with no default case above, compilers can warn
    // when a new status is left out.
    return theme.colors.primary;
}

TableSeatSlotIndicators::Row TableSeatSlotIndicators::rowOf(int capacity, int occupied, TableSeatSlotSize size) {
    Row out;
    // A capacity of zero or less still draws one slot, and overflow is counted against that one
    // seat.
    const int n = std::max(1, capacity);
    const int cap = rowCap(size);
    out.drawn = std::min(n, cap);
    // Compact examples: capacity 4 with 6 guests draws 4, fills 4 and shows "+2"; capacity 10 with
    // 3 guests draws 8, fills 3 and also shows "+2", this time for the seats not drawn.
    out.filled = std::clamp(occupied, 0, out.drawn);
    // Guests beyond the seats win over the seats not drawn.
    if (occupied > n)
        out.overflow = QStringLiteral("+") + QString::number(occupied - n);
    else if (n > cap)
        out.overflow = QStringLiteral("+") + QString::number(n - cap);
    out.label = occupied < 1 ? QString::number(capacity) + QStringLiteral(" نفره")
                             : QString::number(occupied) + u'/' + QString::number(capacity) + QStringLiteral(" صندلی");
    out.labelInStatus = occupied >= 1;
    return out;
}

void TableSeatSlotIndicators::paintRow(QPainter &p, const QRectF &area, const Params &params, const ThemeData &t,
                                       bool rtl) {
    const Row row = rowOf(params.capacity, params.occupiedSeats, params.size);
    const TableSeatSlotMetrics m = seatSlotMetrics(params.size);
    const QColor c = tableSeatStatusColour(params.status, t);
    // The painter belongs to the caller, so its pen, brush, font and hints are saved here and put
    // back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Advance from the reading side; `x` is where the next piece starts.
    qreal x = rtl ? area.right() : area.left();
    const qreal cy = area.center().y();
    // Cuts the next piece of the given width off the reading side and moves x past it. Right to
    // left, the piece lies to the left of x, so the drawing code below needs no direction checks
    // of its own.
    const auto take = [&](qreal w) {
        const QRectF box(rtl ? x - w : x, cy - m.diameter / 2, w, m.diameter);
        x = rtl ? x - w : x + w;
        return box;
    };
    for (int k = 1; k <= row.drawn; ++k) {
        // Each cell holds the circle plus half the gap on either side: 42 wide for a large slot of
        // 34 with a gap of 8. slotRect works out the same centres for taps, so the two must change
        // together.
        const QRectF cell = take(m.diameter + m.gap);
        const QRectF circle(cell.center().x() - m.diameter / 2, cy - m.diameter / 2, m.diameter, m.diameter);
        paintSlot(p, circle, k, k <= row.filled, false, params, c, t);
    }
    QFont f = p.font();
    f.setPixelSize(m.textPx);
    f.setBold(true);
    p.setFont(f);
    if (!row.overflow.isEmpty()) {
        const QString text = common::toPersianDigits(row.overflow);
        const qreal w = p.fontMetrics().horizontalAdvance(text) + 8;
        // The returned box is dropped; the call only leaves a gap before the chip.
        take(2);
        const QRectF chip = take(w);
        const QRectF box(chip.left(), cy - (m.textPx + 4) / 2.0, chip.width(), m.textPx + 4);
        p.setPen(Qt::NoPen);
        p.setBrush(faded(c, 0.15));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(c);
        p.drawText(box, Qt::AlignCenter, text);
    }
    if (params.showLabel) {
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(row.labelInStatus ? c : t.colors.onSurfaceVariant);
        take(6);
        // The label gets whatever width is left, never below zero, and is elided to fit instead of
        // running out of the area.
        const qreal room = rtl ? x - area.left() : area.right() - x;
        const QRectF label(rtl ? area.left() : x, area.top(), std::max<qreal>(0, room), area.height());
        p.drawText(label, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(common::toPersianDigits(row.label), Qt::ElideRight, int(label.width())));
    }
    p.restore();
}

TableSeatSlotIndicators::TableSeatSlotIndicators(Params params, QWidget *parent)
    : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("table_seat_slots"));
    if (p_.interactive && p_.onSeatTap) setCursor(Qt::PointingHandCursor);
    if (p_.wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Wrapped lines depend on the width, so layouts must be told to ask heightForWidth;
        // hasHeightForWidth reports the same flag.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

int TableSeatSlotIndicators::seatCount() const { return std::max(1, p_.capacity); }

int TableSeatSlotIndicators::perLine(int width) const {
    const TableSeatSlotMetrics m = seatSlotMetrics(p_.size);
    const qreal spacing = p_.size == TableSeatSlotSize::large ? 8 : 6;
    // n slots need n diameters but only n - 1 spacings, so one spacing is added before dividing.
    // Large slots at width 300 give 308 / 42, so 7 per line; a very narrow width still gives 1,
    // which keeps the divisions by this result valid.
    return std::max(1, int(std::floor((width + spacing) / (m.diameter + spacing))));
}

int TableSeatSlotIndicators::heightForWidth(int width) const {
    const TableSeatSlotMetrics m = seatSlotMetrics(p_.size);
    const qreal spacing = p_.size == TableSeatSlotSize::large ? 8 : 6;
    // Rounds up to whole lines. Ten large seats at width 300 take 2 lines: 2 * 34 + 8 = 76, plus 4
    // for the margin, of which slotRect leaves 2 above the first line.
    const int lines = (seatCount() + perLine(width) - 1) / perLine(width);
    return int(std::ceil(lines * m.diameter + (lines - 1) * spacing)) + 4;
}

QSize TableSeatSlotIndicators::sizeHint() const {
    const TableSeatSlotMetrics m = seatSlotMetrics(p_.size);
    if (p_.wrap) {
        // Asks for a width of at most eight slots, so bigger tables wrap by preference instead of
        // stretching the layout.
        const int w = int(std::min(seatCount(), 8) * (m.diameter + 8));
        return {w, heightForWidth(w)};
    }
    const Row row = rowOf(p_.capacity, p_.occupiedSeats, p_.size);
    // The 2 and the 6 added below match the gaps paintRow leaves before the chip and the label.
    // Four compact seats with neither come to 40 by 21.
    int w = int(row.drawn * (m.diameter + m.gap));
    if (!row.overflow.isEmpty()) w += 2 + fontMetrics().horizontalAdvance(row.overflow) + 12;
    if (p_.showLabel) w += 6 + fontMetrics().horizontalAdvance(row.label) + 8;
    return {w, int(std::max<qreal>(m.diameter, m.textPx + 4)) + 6};
}

QSize TableSeatSlotIndicators::minimumSizeHint() const {
    const TableSeatSlotMetrics m = seatSlotMetrics(p_.size);
    return {int(m.diameter) + 4, int(m.diameter) + 4};
}

QRectF TableSeatSlotIndicators::slotRect(int seat) const {
    const TableSeatSlotMetrics m = seatSlotMetrics(p_.size);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (!p_.wrap) {
        const Row row = rowOf(p_.capacity, p_.occupiedSeats, p_.size);
        if (seat < 1 || seat > row.drawn) return {};
        const qreal pitch = m.diameter + m.gap;
        // The centre of cell k is k - 0.5 pitches from the reading edge, matching the cells
        // paintRow cuts.
        const qreal cx = rtl ? width() - (seat - 0.5) * pitch : (seat - 0.5) * pitch;
        return {cx - m.diameter / 2, height() / 2.0 - m.diameter / 2, m.diameter, m.diameter};
    }
    if (seat < 1 || seat > seatCount()) return {};
    // Centred lines, wrapped as the width runs out, in reading order.
    const qreal spacing = p_.size == TableSeatSlotSize::large ? 8 : 6;
    const int per = perLine(width());
    const int line = (seat - 1) / per, at = (seat - 1) % per;
    // The last line may be short and is centred on its own. Ten large seats at width 300 leave 3
    // on the second line, 118 wide and starting at 91; seat 8 is then at x 91 left to right, or
    // 175 right to left, with y 44.
    const int inLine = std::min(per, seatCount() - line * per);
    const qreal lineWidth = inLine * m.diameter + (inLine - 1) * spacing;
    const qreal start = (width() - lineWidth) / 2;
    const qreal offset = at * (m.diameter + spacing);
    const qreal x = rtl ? start + lineWidth - offset - m.diameter : start + offset;
    return {x, 2 + line * (m.diameter + spacing), m.diameter, m.diameter};
}

void TableSeatSlotIndicators::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setFont(font());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (!p_.wrap) {
        paintRow(p, QRectF(rect()), p_, t, rtl);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = tableSeatStatusColour(p_.status, t);
    // Every seat is drawn here, so there is no overflow chip: guests beyond the seats just leave
    // all slots filled.
    for (int k = 1; k <= seatCount(); ++k)
        paintSlot(p, slotRect(k), k, k <= p_.occupiedSeats, true, p_, c, t);
}

int TableSeatSlotIndicators::seatAt(QPointF point) const {
    // Tests each circle's bounding square, so its corners count as the seat. Gaps match nothing,
    // and neither do seats a row leaves undrawn, whose rectangles are empty.
    for (int k = 1; k <= seatCount(); ++k)
        if (slotRect(k).contains(point)) return k;
    return 0;
}

// A press on a seat is this widget's, as a button's is, so nothing under the sheet takes it.
void TableSeatSlotIndicators::mousePressEvent(QMouseEvent *e) {
    if (p_.interactive && p_.onSeatTap && e->button() == Qt::LeftButton && seatAt(e->position()) > 0) {
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void TableSeatSlotIndicators::mouseReleaseEvent(QMouseEvent *e) {
    // The seat under the pointer at release is the one reported; 0 covers other buttons, a widget
    // that takes no taps and a miss, and passes the event on to the base class.
    const int seat = p_.interactive && p_.onSeatTap && e->button() == Qt::LeftButton ? seatAt(e->position()) : 0;
    if (seat == 0) return QWidget::mouseReleaseEvent(e);
    e->accept();
    const auto tap = p_.onSeatTap; // the tap may rebuild this widget away
    tap(seat);
}

} // namespace qiro::app::tables
