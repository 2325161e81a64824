#pragma once

// The table and section lists the screens watch, one list per key. A key is
// what the list shows (branch, search, page size), never its page: the tables
// page and the waiter floor (100 a page) each get their own list of a branch.
// Every list reloads on the app's tables invalidation, so a write anywhere
// tells each open table view. A table list holds every page the cloud has
// (a count and a search over the first page alone would stop silently).

#include "core/state/paged_list.h"
#include "features/tables/data/table_models.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace qiro::app {
class CacheInvalidationRegistry;
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::tables {

class TablesRepository;
class TableGroupsRepository;

struct TablesListParams {
    std::optional<QString> branchId; // none or "all": every branch
    std::optional<QString> search;
    int page = 1; // always 1, and no part of the key
    std::optional<int> pageSize;
    friend bool operator==(const TablesListParams &a, const TablesListParams &b) {
        return a.branchId == b.branchId && a.search == b.search && a.pageSize == b.pageSize;
    }
};
size_t qHash(const TablesListParams &key, size_t seed = 0);

struct TableGroupsListParams {
    std::optional<QString> branchId;
    std::optional<QString> search;
    friend bool operator==(const TableGroupsListParams &, const TableGroupsListParams &) = default;
};
size_t qHash(const TableGroupsListParams &key, size_t seed = 0);

// Every page read at once, so no page follows; `partial` tells that a later
// page the cloud named did not come.
class TablesListNotifier : public PagedList<TableModel, TablesListParams> {
public:
    using PagedList::PagedList;
    bool partial() const { return partial_; }
    void setPartial(bool partial) { partial_ = partial; }

private:
    bool partial_ = false;
};
using TableGroupsListNotifier = PagedList<TableGroupModel, TableGroupsListParams>;

class TablesLists : public QObject {
    Q_OBJECT
public:
    static inline const QString kTablesProvider = QStringLiteral("tablesListProvider");
    static inline const QString kGroupsProvider = QStringLiteral("tableGroupsListProvider");

    // With a registry the lists answer the app's tables invalidation; with an
    // undo manager a section list leaves out the section whose delete waits.
    TablesLists(TablesRepository &tables, TableGroupsRepository &groups, CacheInvalidationRegistry *registry,
                UndoDeleteManager *undo = nullptr, QObject *parent = nullptr);
    ~TablesLists() override;

    // The list of a key, shared by every view that holds it and loaded when
    // first asked for; it lives while one of them holds it.
    std::shared_ptr<TablesListNotifier> tables(const TablesListParams &key);
    std::shared_ptr<TableGroupsListNotifier> groups(const TableGroupsListParams &key);
    // The list of a key while a view holds it, else none.
    std::shared_ptr<TablesListNotifier> liveTables(const TablesListParams &key) const;

    // Every live list loads again; views that keep lists of their own hear it.
    void invalidateTables();
    void invalidateGroups();

signals:
    void tablesInvalidated();
    void groupsInvalidated();

private:
    TablesRepository &tables_;
    TableGroupsRepository &groups_;
    CacheInvalidationRegistry *registry_;
    UndoDeleteManager *undo_;
    QHash<TablesListParams, std::weak_ptr<TablesListNotifier>> tableLists_;
    QHash<TableGroupsListParams, std::weak_ptr<TableGroupsListNotifier>> groupLists_;
};

} // namespace qiro::app::tables
