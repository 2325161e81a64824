#pragma once

// A section's tables as painted cards, with each card's seat dots and its
// seating timer.

#include "features/tables/data/table_models.h"

#include <QDateTime>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace qiro::app {
class RealtimeClock;
struct ThemeData;
} // namespace qiro::app

namespace qiro::app::tables {

// The name a table goes by: its own, else "میز " and its number.
QString tableDisplayName(const TableModel &table);
// The guests seated at it now (none while it is available).
int tableOccupiedSeats(const TableModel &table);

// The time left of a seating, or its overrun.
class TableTimerBadge : public QLabel {
public:
    TableTimerBadge(std::optional<QDateTime> seatedAt, int durationMinutes, QDateTime now, QWidget *parent = nullptr);
    // "۲۵ دقیقه", "+۱۰ دقیقه", "۰ دقیقه" (compact form).
    static QString remainingText(int durationMinutes, int elapsedMinutes);
    enum class State { normal, warning, overdue };
    static State stateFor(int remainingMinutes);
};

// A section's tables as painted cards (one widget for the whole grid, so a
// floor of hundreds of tables opens at once): a tap on a card opens it, its
// "⋮" corner its options.
class TableGridView : public QWidget {
public:
    TableGridView(std::vector<TableModel> tables, QDateTime now, QWidget *parent = nullptr);
    ~TableGridView() override;
    // The seating timers count down on the app's realtime clock: on each of
    // its ticks the grid repaints its seated cards (nothing is built again).
    void followClock(RealtimeClock &clock);
    std::function<void(const TableModel &)> onTap;
    std::function<void(const TableModel &)> onOptions;
    // With it set, an "افزودن میز" card ends the grid.
    std::function<void()> onAdd;

    bool hasHeightForWidth() const override { return true; }
    // The rows' height, no more than the grid's maximum height while its
    // section opens or closes (so the section's card follows it).
    int heightForWidth(int width) const override;
    int fullHeightForWidth(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(280, 84); }

    bool hasTable(const QString &id) const;
    QRect cardRect(const QString &id) const;
    QRect optionsRect(const QString &id) const;
    // The add card's place; empty without one.
    QRect addRect() const;
    // Columns and the cell's width to height for a panel's width.
    static std::pair<int, double> columnsAndRatio(int width);
    // The seating timer's text on a card; empty without a seating.
    QString timerText(const QString &id) const;
    // The cells' staggered entrance, 0 (none shown) to 1 (all in place):
    // each cell scales up from 0.65, rises from 0.16 of its height and fades in.
    // With `leaving`, the same run backwards from 1 to 0: the last cells keep
    // their place longest and the curves ease in.
    void setEntrance(qreal progress, bool leaving = false);
    qreal entrance() const { return entrance_; }
    // One cell's scale, rise (fraction of its height) and opacity at a progress.
    struct CellEntrance {
        qreal scale = 1, rise = 0, opacity = 1;
    };
    static CellEntrance cellEntrance(int index, int cells, qreal progress, bool leaving = false);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int cells() const { return static_cast<int>(tables_.size()) + (onAdd ? 1 : 0); }
    QRect cardAt(int index, int width) const;
    QRect optionsIn(const QRect &card) const;
    int indexAt(const QPoint &pos) const;

    void paintCellEntrance(QPainter &p, int index, const QRect &card) const;

    std::vector<TableModel> tables_;
    QDateTime now_;
    qreal entrance_ = 1;
    bool leaving_ = false;
};

} // namespace qiro::app::tables
