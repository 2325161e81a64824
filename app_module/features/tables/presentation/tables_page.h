#pragma once

// "/tables": the branch's sections with their tables (every page of the
// cloud's list), seat indicators and seating timers, the section and table
// forms, and deletes with undo.

#include "features/tables/data/table_models.h"
#include "features/tables/data/tables_lists.h"
#include "features/tables/presentation/table_grid_view.h"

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
    // The keyed lists the page reads: a table write anywhere in the app reloads them.
    TablesLists *lists = nullptr;
};

// One section of the page: a group with its tables, or the tables of no group.
struct TablesSection {
    QString id; // the group's id, or "__ungrouped__"
    std::optional<TableGroupModel> group;
    std::vector<TableModel> tables;
    bool expanded = false;
};

class TablesPage : public QWidget {
    Q_OBJECT
public:
    explicit TablesPage(TablesPageDeps deps, QWidget *parent = nullptr);
    ~TablesPage() override;

    // Both lists of the page's key again (every page of tables) and the branches.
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

private:
    // The speed dial's adds, registered while the user may manage.
    void syncDial();
    // The page's copy of the lists once a load is in.
    void listChanged();
    // The keyed lists of the branch shown and this search; true when the page
    // held them already (false: just made, or another key's).
    bool holdLists(const QString &search);
    TablesListParams tablesKey(const QString &search) const;
    // One of the keyed lists changed on its own (a write's reload, a delete
    // taken out or put back, a fresher cached page): the sections follow.
    void keyedListChanged();
    // The sections as shown: pending deletes left out, open or closed.
    QList<TablesSection> shownSections(const QList<TablesSection> &loaded);
    void toggleSection(const QString &key);
    void releaseFocusBeforeRebuild();
    void toggleAll();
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
    // The page's own deletes ask first; the forms' danger zones ask their own question.
    QCoro::Task<void> askTableDelete(TableModel table);
    // The forms as sheets; a save reloads the lists, a delete they asked for runs with undo.
    QCoro::Task<void> showTableForm(std::optional<TableModel> table, std::optional<QString> groupId);
    QCoro::Task<void> showGroupForm(std::optional<TableGroupModel> group);
    QCoro::Task<void> askGroupDelete(TableGroupModel group);
    QString branchId() const;

    TablesPageDeps d_;
    std::vector<TableModel> tables_;
    std::vector<TableGroupModel> groups_;
    int total_ = 0;
    std::shared_ptr<TablesListNotifier> tablesList_;
    std::shared_ptr<TableGroupsListNotifier> groupsList_;
    QMetaObject::Connection tablesWatch_;
    QMetaObject::Connection groupsWatch_;
    // The sections of the two keyed lists, as the list page shows them.
    std::unique_ptr<PagedList<TablesSection, QString>> pages_;
    PagedListPage *list_ = nullptr;
    QSet<QString> expanded_;
    QSet<QString> justToggled_;                            // its section's arrow turns when the card is built again
    QHash<QString, QPointer<QAbstractAnimation>> closing_; // sections running their close
    bool firstExpansion_ = false;

    QLineEdit *search_ = nullptr;
    QWidget *countRow_ = nullptr;
    QLabel *count_ = nullptr;
    QPointer<SpeedDialRegistrar> dial_;
    AppButton *toggleAll_ = nullptr;
    QLabel *status_ = nullptr;
    QWidget *launchCard_ = nullptr;
    QString shownBranch_;
};

} // namespace qiro::app::tables
