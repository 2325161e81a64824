#pragma once

// "/tables": the branch's sections with their tables (every page of the
// cloud's list), seat indicators and seating timers, the section and table
// forms, and deletes with undo.

#include "features/tables/data/table_models.h"

#include <QAbstractAnimation>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QLineEdit;
class QVBoxLayout;
class QBoxLayout;
class QSpinBox;
class QComboBox;
class QCheckBox;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {
class AppServices;
class RealtimeClock;
class AppButton;
class HoldOutView;
class PagedListPage;
class SpeedDialRegistrar;
template <class T, class Query>
class PagedList;
} // namespace qiro::app

namespace qiro::app::tables {

class TablesRepository;
class TableGroupsRepository;

struct TablesPageDeps {
    TablesRepository &tables;
    TableGroupsRepository &groups;
    AppServices &app;
    // Waiter mode's compact card above the sections, when the feature gives one.
    std::function<QWidget *(QWidget *parent)> launchCard = {};
    // The header's branch and venue selector (40 high), or none when there is nothing to choose.
    std::function<QWidget *(QWidget *parent)> branchRow = {};
};

// A table's seats as dots, filled for the guests seated.
class TableSeatIndicators : public QWidget {
public:
    TableSeatIndicators(int capacity, int occupied, WaiterTableStatus status, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static QColor statusColour(WaiterTableStatus status);
    // Width of the row for a capacity (dots and the overflow chip).
    static int rowWidth(int capacity, int occupied);
    // The row of dots inside `area` (12 high), from the reading side.
    static void paint(QPainter &p, const QRectF &area, int capacity, int occupied, WaiterTableStatus status,
                      const QColor &emptyFill, const QColor &emptyBorder, bool rtl, QFont font);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int capacity_;
    int occupied_;
    WaiterTableStatus status_;
};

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

// One section of the page: a group with its tables, or the tables of no group.
struct TablesSection {
    QString id; // the group's id, or "__ungrouped__"
    std::optional<TableGroupModel> group;
    std::vector<TableModel> tables;
    bool expanded = false;
};

// What one load of the page read: every group, every table, the cloud's total.
struct TablesLoaded {
    QString search;
    std::vector<TableGroupModel> groups;
    std::vector<TableModel> tables;
    int total = 0;
    size_t firstPage = 0; // how many of `tables` came on the first page
    QString partial;      // a later page the cloud did not give
};

class TablesPage : public QWidget {
    Q_OBJECT
public:
    explicit TablesPage(TablesPageDeps deps, QWidget *parent = nullptr);
    ~TablesPage() override;

    // Both lists again (every page of tables) and the branches.
    QCoro::Task<void> reload();
    PagedListPage *listPage() const { return list_; }
    int loadedTables() const { return static_cast<int>(tables_.size()); }
    int totalTables() const { return total_; }

    void openTableForm(std::optional<TableModel> table, std::optional<QString> groupId = std::nullopt);
    void openGroupForm(std::optional<TableGroupModel> group);
    void deleteTable(const TableModel &table);
    void deleteGroup(const TableGroupModel &group);
    // Where the waiter banner leads: "/waiter", or "/waiter/select-branch"
    // for a vendor with two branches or more.
    static QString waiterPathFor(int branchCount);

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The speed dial's adds, registered while the user may manage.
    void syncDial();
    // The page's copy of the lists once a load is in.
    void listChanged();
    // The sections as shown: pending deletes left out, open or closed.
    QList<TablesSection> shownSections(const QList<TablesSection> &loaded);
    void toggleSection(const QString &key);
    void releaseFocusBeforeRebuild();
    void toggleAll();
    // The form over a dimmed page, centred and scrolled when it is taller.
    QFrame *presentForm(const QString &name);
    void placeForm();
    QWidget *sectionFor(const TablesSection &section);
    // A section just opened: its panel grows open, then its cells come in.
    void revealSection(QWidget *body, TableGridView *grid);
    // An open section closing by hand: its cells shrink away, then its panel
    // closes, then it is built closed. False when it shows no panel to close.
    bool collapseSection(const QString &key);
    // Stops a section's close where it stands (a toggle meanwhile); false when none runs.
    bool keepOpen(const QString &key);
    void showTableOptions(const TableModel &table, TableGridView *grid);
    void showGroupOptions(const TableGroupModel &group, bool expanded, QWidget *card);
    QCoro::Task<void> saveTable(std::optional<QString> id);
    QCoro::Task<void> confirmTableDelete(TableModel table);
    // The page's own deletes ask first; the forms' danger zones ask their own question.
    QCoro::Task<void> askTableDelete(TableModel table);
    QCoro::Task<void> askGroupDelete(TableGroupModel group);
    QCoro::Task<void> confirmGroupDelete(TableGroupModel group);
    QCoro::Task<void> saveGroup(std::optional<QString> id);
    void closeForm();
    // The save and cancel buttons, and the discard question a changed form asks
    // on cancel; returns what re-reads whether saving is possible.
    std::function<void()> addFormFooter(QFrame *form, QVBoxLayout *v, const QString &prefix, bool manage,
                                        std::function<bool()> dirty, std::function<void()> save);
    QString branchId() const;

    TablesPageDeps d_;
    std::vector<TableModel> tables_;
    std::vector<TableGroupModel> groups_;
    int total_ = 0;
    std::shared_ptr<TablesLoaded> loaded_;
    std::unique_ptr<PagedList<TablesSection, QString>> pages_;
    PagedListPage *list_ = nullptr;
    QSet<QString> hiddenTables_;
    // The tables inside the sections, as a delete with undo sees them.
    HoldOutView *tablesHeldOut_ = nullptr;
    QSet<QString> expanded_;
    QSet<QString> justToggled_;                            // its section's arrow turns when the card is built again
    QHash<QString, QPointer<QAbstractAnimation>> closing_; // sections running their close
    bool firstExpansion_ = false;
    QSet<QString> knownSections_; // every section a load has shown, to tell a new one

    QLineEdit *search_ = nullptr;
    QWidget *countRow_ = nullptr;
    QLabel *count_ = nullptr;
    QPointer<SpeedDialRegistrar> dial_;
    AppButton *toggleAll_ = nullptr;
    QLabel *status_ = nullptr;
    QWidget *launchCard_ = nullptr;
    QPointer<QFrame> form_;
    QPointer<QWidget> scrim_;
    QString shownBranch_;
};

} // namespace qiro::app::tables
