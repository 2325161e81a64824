#pragma once

// A table's seats as circular slots, filled for the guests seated: a row with
// an overflow chip and an optional label, or a wrapped block of every seat.
// Waiter mode taps the numbered large slots to pick a guest count.

#include "features/tables/data/table_models.h"

#include <QWidget>

#include <functional>

class QPainter;

namespace qiro::app {
struct ThemeData;
}

namespace qiro::app::tables {

enum class TableSeatSlotSize { compact, large };

struct TableSeatSlotMetrics {
    qreal diameter;
    qreal gap; // between slots in a row
    int textPx;
};
TableSeatSlotMetrics seatSlotMetrics(TableSeatSlotSize size);
// The colour a seating's status gives its slots.
QColor tableSeatStatusColour(WaiterTableStatus status, const ThemeData &theme);

class TableSeatSlotIndicators : public QWidget {
    Q_OBJECT
public:
    struct Params {
        int capacity = 1;
        int occupiedSeats = 0;
        WaiterTableStatus status = WaiterTableStatus::available;
        TableSeatSlotSize size = TableSeatSlotSize::compact;
        bool showLabel = false;
        bool interactive = false;
        bool wrap = false;
        std::function<void(int seat)> onSeatTap;
    };
    // What a row shows: the slots drawn and filled, the overflow chip ("+" the
    // guests beyond the seats, else the seats not drawn; empty for none) and
    // the label (plain digits; the painter writes them Persian).
    struct Row {
        int drawn = 0, filled = 0;
        QString overflow, label;
        bool labelInStatus = false;
    };
    static Row rowOf(int capacity, int occupiedSeats, TableSeatSlotSize size);
    // The row inside `area`, from the reading side: slots, overflow chip, label.
    static void paintRow(QPainter &p, const QRectF &area, const Params &params, const ThemeData &theme, bool rtl);

    explicit TableSeatSlotIndicators(Params params, QWidget *parent = nullptr);
    const Params &params() const { return p_; }
    // Seat k's circle (from 1), in the widget's coordinates; empty in row mode past the drawn slots.
    QRectF slotRect(int seat) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return p_.wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int seatCount() const;
    int perLine(int width) const;
    // The seat under a point (from 1), or 0.
    int seatAt(QPointF point) const;
    Params p_;
};

} // namespace qiro::app::tables
