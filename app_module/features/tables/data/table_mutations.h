#pragma once

// The writes the screens make on tables and sections: each one that the cloud
// took tells every other table view through the app's tables invalidation
// (the tables, sections and seatings caches, the tables lists, the waiter
// floor, the tables lookup). A failure reaches the caller and invalidates nothing.

#include "features/tables/data/tables_lists.h"
#include "features/tables/data/tables_repository.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace qiro::app {
class CacheInvalidationRegistry;
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::tables {

class TableMutations {
public:
    // The lists and the undo manager are for the delete with undo only.
    TableMutations(TablesRepository &tables, CacheInvalidationRegistry &invalidation, TablesLists *lists = nullptr,
                   UndoDeleteManager *undo = nullptr)
        : tables_(tables), invalidation_(invalidation), lists_(lists), undo_(undo) {}

    QCoro::Task<TableModel> createTable(TablePayload payload);
    QCoro::Task<TableModel> updateTable(QString tableId, TablePayload payload);
    // The table leaves the list of `params` (without one, the list of every
    // branch with no search) at once; undo, or a failed delete, puts back the
    // list as it stood when the delete was asked for. The delete itself runs
    // when the undo window ends, then every table list reloads.
    void deleteTableWithUndo(QWidget *context, const QString &tableId, const std::optional<TableModel> &table,
                             const QString &displayName, std::optional<TablesListParams> params = std::nullopt);
    // A delete's commit, once its undo window has passed.
    QCoro::Task<void> commitDelete(QString tableId);

private:
    TablesRepository &tables_;
    CacheInvalidationRegistry &invalidation_;
    TablesLists *lists_;
    UndoDeleteManager *undo_;
};

class TableGroupMutations {
public:
    TableGroupMutations(TableGroupsRepository &groups, CacheInvalidationRegistry &invalidation,
                        UndoDeleteManager *undo = nullptr)
        : groups_(groups), invalidation_(invalidation), undo_(undo) {}

    QCoro::Task<TableGroupModel> createGroup(TableGroupPayload payload);
    QCoro::Task<TableGroupModel> updateGroup(QString groupId, TableGroupPayload payload);
    // The section lists leave the section out while its delete waits (the
    // tables invalidation reloads them without it); undo reloads them with it.
    void deleteGroupWithUndo(QWidget *context, const QString &groupName, const QString &groupId);
    QCoro::Task<void> commitDelete(QString groupId);

private:
    TableGroupsRepository &groups_;
    CacheInvalidationRegistry &invalidation_;
    UndoDeleteManager *undo_;
};

} // namespace qiro::app::tables
