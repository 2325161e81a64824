#pragma once

// The writes the screens make on tables and sections: each one that the cloud
// took tells every other table view through the app's tables invalidation
// (the tables, sections and seatings caches, the tables lists, the waiter
// floor, the tables lookup). A failure reaches the caller and invalidates nothing.

#include "features/tables/data/tables_repository.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace qiro::app {
class CacheInvalidationRegistry;
}

namespace qiro::app::tables {

class TableMutations {
public:
    TableMutations(TablesRepository &tables, CacheInvalidationRegistry &invalidation)
        : tables_(tables), invalidation_(invalidation) {}

    QCoro::Task<TableModel> createTable(TablePayload payload);
    QCoro::Task<TableModel> updateTable(QString tableId, TablePayload payload);
    // A delete's commit, once its undo window has passed.
    QCoro::Task<void> commitDelete(QString tableId);

private:
    TablesRepository &tables_;
    CacheInvalidationRegistry &invalidation_;
};

class TableGroupMutations {
public:
    TableGroupMutations(TableGroupsRepository &groups, CacheInvalidationRegistry &invalidation)
        : groups_(groups), invalidation_(invalidation) {}

    QCoro::Task<TableGroupModel> createGroup(TableGroupPayload payload);
    QCoro::Task<TableGroupModel> updateGroup(QString groupId, TableGroupPayload payload);
    QCoro::Task<void> commitDelete(QString groupId);

private:
    TableGroupsRepository &groups_;
    CacheInvalidationRegistry &invalidation_;
};

} // namespace qiro::app::tables
