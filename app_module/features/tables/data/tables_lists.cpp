#include "features/tables/data/tables_lists.h"

#include "core/networking/cache_invalidation_hub.h"
#include "features/tables/data/tables_repository.h"

#include <QPointer>

namespace qiro::app::tables {

namespace {

std::optional<QString> listedBranch(const std::optional<QString> &branchId) {
    if (!branchId || branchId->isEmpty() || *branchId == QLatin1String("all")) return std::nullopt;
    return branchId;
}

// The repository's page position as the list reads it.
PageAnswer<TableModel> answerOf(const TablesPageResult &page) {
    Json meta = Json::object();
    if (page.meta.currentPage) meta["current_page"] = *page.meta.currentPage;
    if (page.meta.lastPage) meta["last_page"] = *page.meta.lastPage;
    if (page.meta.total) meta["total"] = *page.meta.total;
    if (page.meta.perPage) meta["per_page"] = *page.meta.perPage;
    return PageAnswer<TableModel>{QList<TableModel>(page.tables.begin(), page.tables.end()), meta, page.isOffline};
}

} // namespace

size_t qHash(const TablesListParams &key, size_t seed) {
    return qHashMulti(seed, key.branchId.value_or(QString()), key.branchId.has_value(), key.search.value_or(QString()),
                      key.search.has_value(), key.pageSize.value_or(-1));
}

size_t qHash(const TableGroupsListParams &key, size_t seed) {
    return qHashMulti(seed, key.branchId.value_or(QString()), key.branchId.has_value(), key.search.value_or(QString()),
                      key.search.has_value());
}

TablesLists::TablesLists(TablesRepository &tables, TableGroupsRepository &groups, CacheInvalidationRegistry *registry,
                         QObject *parent)
    : QObject(parent), tables_(tables), groups_(groups), registry_(registry) {
    if (!registry_) return;
    using Hooks = CacheInvalidationRegistry::ProviderHooks;
    registry_->registerProvider(kTablesProvider, Hooks{[this] { invalidateTables(); }, {}});
    registry_->registerProvider(kGroupsProvider, Hooks{[this] { invalidateGroups(); }, {}});
}

TablesLists::~TablesLists() {
    if (!registry_) return;
    registry_->unregisterProvider(kTablesProvider);
    registry_->unregisterProvider(kGroupsProvider);
}

std::shared_ptr<TablesListNotifier> TablesLists::tables(const TablesListParams &key) {
    if (std::shared_ptr<TablesListNotifier> live = tableLists_.value(key).lock()) return live;
    // The fresher first page the repository's cache later delivers replaces the list's.
    auto holder = std::make_shared<QPointer<TablesListNotifier>>();
    TablesRepository *repo = &tables_;
    const TablesListNotifier::Fetch fetch = [repo, holder](TablesListParams k,
                                                           int) -> QCoro::Task<PageAnswer<TableModel>> {
        const TablesRepository::FreshPage fresh = [holder](const TablesPageResult &page) {
            if (*holder) (*holder)->showFirstPage(answerOf(page));
        };
        const TablesPageResult page =
            co_await repo->list(listedBranch(k.branchId), 1, k.pageSize, k.search.value_or(QString()), fresh);
        co_return answerOf(page);
    };
    TablesListParams stored = key;
    stored.page = 1;
    auto list = std::make_shared<TablesListNotifier>(fetch, PageWithoutMeta::NoMore, stored);
    *holder = list.get();
    tableLists_.insert(stored, list);
    list->ensureLoaded();
    return list;
}

std::shared_ptr<TablesListNotifier> TablesLists::liveTables(const TablesListParams &key) const {
    return tableLists_.value(key).lock();
}

std::shared_ptr<TableGroupsListNotifier> TablesLists::groups(const TableGroupsListParams &key) {
    if (std::shared_ptr<TableGroupsListNotifier> live = groupLists_.value(key).lock()) return live;
    TableGroupsRepository *repo = &groups_;
    const TableGroupsListNotifier::Fetch fetch = [repo](TableGroupsListParams k,
                                                        int) -> QCoro::Task<PageAnswer<TableGroupModel>> {
        const std::vector<TableGroupModel> listed =
            co_await repo->list(listedBranch(k.branchId), k.search.value_or(QString()));
        co_return PageAnswer<TableGroupModel>{QList<TableGroupModel>(listed.begin(), listed.end()), nullptr, false};
    };
    auto list = std::make_shared<TableGroupsListNotifier>(fetch, PageWithoutMeta::NoMore, key);
    groupLists_.insert(key, list);
    list->ensureLoaded();
    return list;
}

void TablesLists::invalidateTables() {
    for (auto it = tableLists_.begin(); it != tableLists_.end();) {
        if (std::shared_ptr<TablesListNotifier> live = it->lock()) {
            live->invalidate();
            ++it;
        } else {
            it = tableLists_.erase(it);
        }
    }
    emit tablesInvalidated();
}

void TablesLists::invalidateGroups() {
    for (auto it = groupLists_.begin(); it != groupLists_.end();) {
        if (std::shared_ptr<TableGroupsListNotifier> live = it->lock()) {
            live->invalidate();
            ++it;
        } else {
            it = groupLists_.erase(it);
        }
    }
    emit groupsInvalidated();
}

} // namespace qiro::app::tables
