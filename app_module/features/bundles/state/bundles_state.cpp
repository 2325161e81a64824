/*
 * Holds the bundle list for the current filter, the shared per-id detail entries, and the writes
 * that change bundles. A filter change emits a signal that makes the list load again through its
 * fetch function. A write goes to the repository and then brings the list up to date by reloading
 * it, replacing one row or restoring a snapshot. The repository, the list and the filter are held
 * by reference or pointer and not owned, so they must outlive the objects here that use them.
 */
#include "features/bundles/state/bundles_state.h"

#include "common/async/spawn.h"
#include "core/networking/cached_api_client.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"

namespace qiro::app {

void BundleFilterNotifier::setFilter(const BundleFilterState &filter) {
    // An equal filter emits nothing, so setting the same values again starts no reload.
    if (filter == state_) return;
    state_ = filter;
    emit changed();
}

namespace {

PagedList<Bundle, BundleFilterState>::Fetch bundlesFetch(BundlesRepository &repository) {
    // The filter and page are taken by value because they must live in the coroutine frame across
    // the co_await; past that point the body uses its own locals and nothing captured.
    return [&repository](BundleFilterState filter, int page) -> QCoro::Task<PageAnswer<Bundle>> {
        const QString search = filter.searchQuery, status = filter.status, venue = filter.venueId;
        ApiResponse<std::vector<Bundle>> answer = co_await repository.getBundles(search, status, venue, page);
        // The cloud gets the search as typed; the trimmed text serves the local check alone. A
        // search of two spaces trims to empty and removes no rows here.
        const QString needle = search.trimmed();
        if (!needle.isEmpty())
            std::erase_if(answer.data, [&](const Bundle &b) { return !BundlesListNotifier::matchesSearch(b, needle); });
        co_return PageAnswer<Bundle>::from(answer);
    };
}

} // namespace

// The base starts from the filter's state at construction; later changes arrive through the
// signal. The base is built before repository_, which is why the fetch function is made from the
// parameter and not from the member.
BundlesListNotifier::BundlesListNotifier(BundlesRepository &repository, BundleFilterNotifier &filter, QObject *parent)
    : PagedList<Bundle, BundleFilterState>(bundlesFetch(repository), PageWithoutMeta::NoMore, filter.state(), parent),
      repository_(repository) {
    QPointer<BundleFilterNotifier> source(&filter);
    QObject::connect(&filter, &BundleFilterNotifier::changed, this, [this, source] {
        if (!source) return;
        // The slot cannot await, so the reload runs as a spawned task under a label.
        common::spawn(setQuery(source->state()), QStringLiteral("bundles filter"));
    });
}

// Case and outer spaces do not count: " PIZZA " becomes "pizza" and matches the name "Pizza Duo".
// A missing description or badge is no match, and an empty search matches every bundle.
bool BundlesListNotifier::matchesSearch(const Bundle &b, const QString &search) {
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    return b.name.toLower().contains(q) || (b.description && b.description->toLower().contains(q)) ||
           (b.badgeText && b.badgeText->toLower().contains(q));
}

QCoro::Task<void> BundlesListNotifier::refreshList() {
    repository_.client().invalidateCacheGroup(BundlesApi::kPath);
    co_await refresh();
}

void BundlesListNotifier::updateOptimistically(const Bundle &bundle) {
    const QString id = bundle.id;
    // The callback ignores the row it is given, so the row is replaced whole, not merged field by
    // field.
    PagedList::updateOptimistic(id, [&bundle](const Bundle &) { return bundle; });
}

void BundlesListNotifier::removeOptimistically(const QString &id) { PagedList::removeOptimistic(id); }

void BundlesListNotifier::restoreOptimistically(const QList<Bundle> &bundles) {
    if (const State *s = valueOrNull()) {
        setData(s->copyWith(bundles));
    } else {
        // With no state to copy from, a new one is built from the snapshot, and hasMore is false
        // so that it does not promise another page.
        State fresh;
        fresh.items = bundles;
        fresh.hasMore = false;
        setData(fresh);
    }
}

std::optional<QList<Bundle>> BundlesListNotifier::items() const {
    if (const State *s = valueOrNull()) return s->items;
    return std::nullopt;
}

// A failed call throws before the reload is spawned, so the list stays untouched. On success the
// new bundle is returned without waiting for the reload.
QCoro::Task<Bundle> BundleMutations::createBundle(Json body) {
    const ApiResponse<Bundle> answer = co_await repository_.createBundle(std::move(body));
    // The bundle exists in the cloud now: a list that fails to reload must not
    // read as a failed save (a second save would create it twice).
    common::spawn(list_.refreshList(), QStringLiteral("bundles after create"));
    co_return answer.data;
}

QCoro::Task<Bundle> BundleMutations::updateBundle(QString id, Json body) {
    const ApiResponse<Bundle> answer = co_await repository_.updateBundle(id, std::move(body));
    // The cloud's figures, not the form's preview, are what the list shows.
    list_.updateOptimistically(answer.data);
    invalidateDetail(id);
    co_return answer.data;
}

// Shared path of toggleFeatured and updateStatus: take a snapshot, show the expected change, call
// the cloud, then show its answer or put the snapshot back and rethrow.
QCoro::Task<Bundle> BundleMutations::optimistic(QString id, std::function<Bundle(const Bundle &)> change,
                                                std::function<QCoro::Task<ApiResponse<Bundle>>()> call) {
    const std::optional<QList<Bundle>> saved = list_.items();
    // A bundle that is not among the loaded rows gets no early change, but the call is still made.
    // The loop walks the snapshot, so updating the live list does not disturb it.
    if (saved)
        for (const Bundle &b : *saved)
            if (b.id == id) {
                list_.updateOptimistically(change(b));
                break;
            }
    std::exception_ptr failure;
    Bundle fresh;
    try {
        const ApiResponse<Bundle> answer = co_await call();
        fresh = answer.data;
        list_.updateOptimistically(fresh);
        invalidateDetail(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Without a snapshot no row was changed early, so there is nothing to put back.
        if (saved) list_.restoreOptimistically(*saved);
        std::rethrow_exception(failure);
    }
    co_return fresh;
}

QCoro::Task<Bundle> BundleMutations::toggleFeatured(QString id, bool featured) {
    const std::function<Bundle(const Bundle &)> change = [featured](const Bundle &b) {
        return b.copyWith({.isFeatured = featured});
    };
    BundlesRepository *repo = &repository_;
    const std::function<QCoro::Task<ApiResponse<Bundle>>()> call = [repo, id, featured] {
        return repo->toggleFeatured(id, featured);
    };
    co_return co_await optimistic(id, change, call);
}

QCoro::Task<Bundle> BundleMutations::updateStatus(QString id, QString status) {
    const std::function<Bundle(const Bundle &)> change = [status](const Bundle &b) {
        // These four fields must move together. "active" sets isActive and clears isUnavailable,
        // "unavailable" does the reverse, and another status clears both.
        return b.copyWith({.availabilityStatus = status,
                           .isActive = status == QLatin1String("active"),
                           .isUnavailable = status == QLatin1String("unavailable"),
                           .resolvedStatus = status});
    };
    BundlesRepository *repo = &repository_;
    const std::function<QCoro::Task<ApiResponse<Bundle>>()> call = [repo, id, status] {
        return repo->updateStatus(id, status);
    };
    co_return co_await optimistic(id, change, call);
}

QCoro::Task<Bundle> BundleMutations::duplicateBundle(QString id) {
    const ApiResponse<Bundle> answer = co_await repository_.duplicateBundle(id);
    common::spawn(list_.refreshList(), QStringLiteral("bundles after duplicate"));
    co_return answer.data;
}

QCoro::Task<void> BundleMutations::reorderBundles(QStringList ids) {
    co_await repository_.reorderBundles(std::move(ids));
}

void BundleMutations::deleteBundleWithUndo(std::optional<QString> name, QWidget *context, const QString &id,
                                           std::optional<Bundle> snapshot) {
    const std::optional<QList<Bundle>> saved = list_.items();
    QString shown;
    // The first source present decides: a non-empty name, then the snapshot, then the loaded row.
    // A snapshot with an empty name leads to the default name, not to the loaded row.
    if (name && !name->isEmpty())
        shown = *name;
    else if (snapshot)
        shown = snapshot->name;
    else if (saved)
        for (const Bundle &b : *saved)
            if (b.id == id) {
                shown = b.name;
                break;
            }
    if (shown.isEmpty()) shown = kDefaultName;
    // The callbacks run later, so they hold copies of the pointer, the callback and the id instead
    // of reaching through this object.
    BundlesRepository *repo = &repository_;
    const auto invalidate = invalidateDetail_;
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = shown;
    request.entityType = QStringLiteral("bundle");
    request.commit = [repo, id]() -> QCoro::Task<void> { co_await repo->deleteBundle(id); };
    // The list stays as it is: the cloud's next answer no longer holds the bundle.
    request.afterCommit = [invalidate, id]() -> QCoro::Task<void> {
        if (invalidate) invalidate(id);
        co_return;
    };
    scheduleDeleteWithUndo(undo_, context, list_, std::move(request));
}

std::shared_ptr<BundleDetails::Entry> BundleDetails::watch(const QString &id) {
    // An unknown id yields an empty weak pointer, whose lock() is null just like that of an
    // expired one; both lead to a new entry.
    if (std::shared_ptr<Entry> held = entries_.value(id).lock()) return held;
    BundlesRepository *repo = &repository_;
    auto entry = std::make_shared<Entry>([repo, id]() -> QCoro::Task<Bundle> {
        const ApiResponse<Bundle> answer = co_await repo->getBundle(id);
        co_return answer.data;
    });
    // The map keeps a weak reference, so the caller must hold the returned pointer or the entry is
    // gone at once. Inserting also replaces an expired entry under the same id.
    entries_.insert(id, entry);
    entry->ensureLoaded();
    return entry;
}

void BundleDetails::invalidate(const QString &id) {
    const auto found = entries_.constFind(id);
    if (found == entries_.cend()) return;
    if (std::shared_ptr<Entry> held = found->lock()) {
        common::spawn(held->refresh(), QStringLiteral("bundle detail"));
        return;
    }
    // The last holder has gone, so the dead key is removed and the next watch() loads anew.
    entries_.remove(id);
}

bool BundleDetails::isWatched(const QString &id) const { return !entries_.value(id).expired(); }

} // namespace qiro::app
