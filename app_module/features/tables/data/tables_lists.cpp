#include "features/tables/data/tables_lists.h"

#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/undo_delete_manager.h"
#include "features/tables/data/tables_repository.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace qiro::app::tables {

namespace {

std::optional<QString> listedBranch(const std::optional<QString> &branchId) {
    if (!branchId || branchId->isEmpty() || *branchId == QLatin1String("all")) return std::nullopt;
    return branchId;
}

// What one read of a list holds, page by page, so a fresher copy of one page
// that the cache delivers later takes that page's place and keeps the others.
struct ListRead {
    std::vector<QList<TableModel>> pages;
    qint64 total = 0;
};

// Every page read is one list: no page follows; the count is the cloud's
// total, never less than the tables held.
PageAnswer<TableModel> answerOf(const ListRead &read, bool isOffline) {
    // A table that moved between pages of different ages shows once.
    QList<TableModel> items;
    QSet<QString> seen;
    for (const QList<TableModel> &page : read.pages)
        for (const TableModel &t : page)
            if (!seen.contains(t.id)) {
                seen.insert(t.id);
                items.append(t);
            }
    const qint64 total = std::max<qint64>(read.total, items.size());
    const Json meta = Json::object({{"current_page", 1}, {"last_page", 1}, {"total", total}});
    return PageAnswer<TableModel>{std::move(items), meta, isOffline};
}

void takePage(ListRead &read, size_t index, const TablesPageResult &page) {
    if (read.pages.size() <= index) read.pages.resize(index + 1);
    read.pages[index] = QList<TableModel>(page.tables.begin(), page.tables.end());
    qint64 held = 0;
    for (const QList<TableModel> &p : read.pages)
        held += p.size();
    read.total = page.meta.total.value_or(held);
}

constexpr int kMaxPages = 100;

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
                         UndoDeleteManager *undo, QObject *parent)
    : QObject(parent), tables_(tables), groups_(groups), registry_(registry), undo_(undo) {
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
    auto holder = std::make_shared<QPointer<TablesListNotifier>>();
    // The latest read's pages; a read that a newer one overtook changes nothing.
    auto latest = std::make_shared<std::shared_ptr<ListRead>>();
    TablesRepository *repo = &tables_;
    const TablesListNotifier::Fetch fetch = [repo, holder, latest](TablesListParams k,
                                                                   int) -> QCoro::Task<PageAnswer<TableModel>> {
        auto read = std::make_shared<ListRead>();
        *latest = read;
        auto done = std::make_shared<bool>(false);
        // The cloud's copy of a page the cache answered first: into this read
        // while it still reads, else in place of that page in the list.
        const auto freshFor = [holder, latest, read, done](size_t index) -> TablesRepository::FreshPage {
            return [holder, latest, read, done, index](const TablesPageResult &page) {
                if (*latest != read) return;
                takePage(*read, index, page);
                if (!*done || !*holder) return;
                // A page the fresh copy names beyond those read: the count keeps the cloud's total.
                if (page.meta.lastPage && *page.meta.lastPage > qint64(read->pages.size())) (*holder)->setPartial(true);
                (*holder)->showFirstPage(answerOf(*read, page.isOffline));
            };
        };
        const std::optional<QString> branch = listedBranch(k.branchId);
        const QString search = k.search.value_or(QString());
        bool partial = false;
        bool offline = false;
        for (int page = 1; page <= kMaxPages; ++page) {
            const size_t index = size_t(page - 1);
            const TablesRepository::FreshPage onFresh = freshFor(index);
            const TablesPageResult result = co_await repo->list(branch, page, k.pageSize, search, onFresh);
            // A fresher copy that came during the wait is the one kept.
            if (read->pages.size() <= index) takePage(*read, index, result);
            if (page == 1) offline = result.isOffline;
            if (page >= result.meta.lastPage.value_or(page)) break;
            if (result.tables.empty()) {
                partial = true;
                break;
            }
        }
        *done = true;
        if (*holder && *latest == read) (*holder)->setPartial(partial);
        co_return answerOf(*read, offline);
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
    const QPointer<UndoDeleteManager> undo(undo_);
    const TableGroupsListNotifier::Fetch fetch = [repo, undo](TableGroupsListParams k,
                                                              int) -> QCoro::Task<PageAnswer<TableGroupModel>> {
        const std::vector<TableGroupModel> listed =
            co_await repo->list(listedBranch(k.branchId), k.search.value_or(QString()));
        QList<TableGroupModel> items(listed.begin(), listed.end());
        // A section whose delete waits for its undo window stays out until it
        // is undone (the reload then shows it) or gone for good.
        if (const PendingDeleteAction *pending = undo ? undo->pendingAction() : nullptr;
            pending && pending->isOpen() && pending->entityType == QLatin1String("table_group"))
            items.removeIf([&](const TableGroupModel &g) { return g.id == pending->entityId; });
        co_return PageAnswer<TableGroupModel>{std::move(items), nullptr, false};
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
