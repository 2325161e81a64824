/*
 * Answers venue and branch requests from the cloud, and from the local cache when the network
 * fails. A read with an offline form gives OfflineFirstRead its cloud call, a local reader and the
 * test for falling back, often with a step that keeps the answer. A write gives OfflineFirstWrite
 * its cloud call and a keep method, which edits the cache and builds the change to queue. Without
 * a cache the test is false and the keep methods return nothing. settleLocalCopies tells the cache
 * which ids still wait, freeing the other rows for cloud data.
 */
#include "features/venues/data/venues_repository.h"

#include "common/async/clock.h"
#include "core/errors/app_error.h"
#include "core/state/paged_list.h"
#include "core/sync/offline_first_read.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_mutation_envelope.h"
#include "features/venues/data/venues_local_cache.h"

#include <QDateTime>

namespace qiro::app {

namespace {

// Decides whether an answer may remove rows it does not name. No meta, or no integer last_page,
// counts as a whole list; last_page 1 does too, while 3 does not. A number that cannot be
// converted becomes 2, so in doubt nothing is removed.
bool holdsWholeList(const Json &meta) {
    if (!meta.is_object()) return true;
    const auto it = meta.find("last_page");
    return it == meta.end() || !it->is_number_integer() || common::json::checkedNumber<qint64>(*it).value_or(2) <= 1;
}

// Describes a local list as one complete page, so a caller that pages by last_page stops after it.
Json totalMeta(qsizetype n) {
    Json meta = Json::object();
    meta["current_page"] = 1;
    meta["last_page"] = 1;
    meta["total"] = static_cast<std::int64_t>(n);
    return meta;
}

template <class T>
ApiResponse<T> offlineAnswer(T data, const Json &meta = nullptr) {
    // The last value marks the answer as offline; createBranch and updateBranch test that flag
    // before storing an answer.
    return ApiResponse<T>{std::move(data), std::nullopt, meta, true};
}

template <class T>
std::optional<ApiResponse<QList<T>>> offlineList(QList<T> rows) {
    // The size is read before the rows are moved away, or the total could come out as 0.
    const auto n = rows.size();
    return offlineAnswer(std::move(rows), totalMeta(n));
}

// A kept record as the answer; none when this device has no copy of it.
template <class T>
std::optional<ApiResponse<T>> offlineRecord(std::optional<T> record) {
    if (!record) return std::nullopt;
    return offlineAnswer(std::move(*record));
}

} // namespace

// Rethrowing is the way to look inside an exception_ptr, which must not be null here. Only an
// AppError with networkError counts; another error code, such as a refusal by the cloud, gives
// false, so it is not hidden behind old local data.
bool VenuesRepository::isNetworkFailure(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.code() == AppErrorCode::networkError;
    } catch (...) {
        return false;
    }
}

// The local readers below use offline_.cache without a null test, so they may run only after this
// has returned true.
bool VenuesRepository::cloudAwayWithCopy(const std::exception_ptr &failure) const {
    return offline_.cache && isNetworkFailure(failure);
}

// Made from the milliseconds since the epoch, read from the given clock if there is one: at 5000
// ms the id is temp_5000. The prefix tells it from an id the cloud gave.
QString VenuesRepository::temporaryId() const {
    const QDateTime now = offline_.clock ? offline_.clock->now() : QDateTime::currentDateTimeUtc();
    return QStringLiteral("temp_") + QString::number(now.toMSecsSinceEpoch());
}

// With no waitingIds callback the set is empty, which means nothing waits, and all the vendor's
// pending marks are cleared.
void VenuesRepository::settleLocalCopies() {
    if (!offline_.cache) return;
    offline_.cache->settle(offline_.waitingIds ? offline_.waitingIds() : QSet<QString>());
}

// localId must be the id of the kept row: settle compares row ids with the waiting ids to decide
// which rows stay pending.
SyncMutationEnvelope VenuesRepository::offlineChange(const QString &entity, const QString &action,
                                                     const QString &localId, Json data) const {
    return SyncMutationEnvelope::create(action, entity, localId, std::move(data), SyncStrategy::cloudFirst,
                                        SyncTargetDestination::cloud, offline_.clock);
}

// ---- reads ----

QCoro::Task<ApiResponse<QList<Venue>>> VenuesRepository::getVenues(std::optional<QString> requestScope) {
    // The lambdas hold references to this coroutine's parameters and to the object. The parameters
    // are taken by value and live in the coroutine frame, and read is awaited here, so they last
    // until it ends; the repository itself must outlive the task. requestScope is moved out, so
    // the cloud call can be made with it only once.
    OfflineFirstRead<QList<Venue>> read{
        .cloud = [&] { return api.getVenues(1, std::move(requestScope)); },
        .keep =
            [&](const ApiResponse<QList<Venue>> &answer) {
                // A first page of several adds and refreshes rows but removes none.
                if (offline_.cache) offline_.cache->storeVenues(answer.data, holdsWholeList(answer.meta));
            },
        .local = [&]() -> std::optional<ApiResponse<QList<Venue>>> {
            // No kept venue reads as none kept: answering an empty list would
            // tell the pages the vendor has no venue at all.
            QList<Venue> kept = offline_.cache->venues();
            if (kept.isEmpty()) return std::nullopt;
            return offlineList(std::move(kept));
        },
        .fallsBackOn = [&](const std::exception_ptr &failure) { return cloudAwayWithCopy(failure); },
    };
    co_return co_await read.run();
}

// Gathers the pages straight from the cloud. Nothing is kept and there is no local fallback, so a
// network failure reaches the caller.
QCoro::Task<QList<Venue>> VenuesRepository::getAllVenues() {
    VenuesApi *venues = &api;
    // Calls of this lambda are coroutines that read venues from the closure, so the closure must
    // live as long as they do. Holding it in a named local across the co_await ensures that.
    const std::function<QCoro::Task<PageAnswer<Venue>>(int)> fetch =
        [venues](int page) -> QCoro::Task<PageAnswer<Venue>> {
        const std::optional<QString> scope;
        const auto answer = co_await venues->getVenues(page, scope);
        co_return PageAnswer<Venue>::from(answer);
    };
    co_return co_await fetchAllPages(fetch);
}

// Overrides have no local copy, so reading and replacing them both need the cloud.
QCoro::Task<ApiResponse<Json>> VenuesRepository::getFoodBranchOverrides(QString foodId) {
    co_return co_await api.getFoodBranchOverrides(foodId);
}

QCoro::Task<void> VenuesRepository::replaceFoodBranchOverrides(QString foodId, Json body) {
    co_await api.replaceFoodBranchOverrides(foodId, std::move(body));
}

QCoro::Task<ApiResponse<Venue>> VenuesRepository::getVenue(QString venueId) {
    // There is no keep step: a venue fetched alone is not written to the cache. Offline it is
    // found only if an earlier venue list or edit left it there; otherwise there is no local
    // answer.
    OfflineFirstRead<Venue> read{
        .cloud = [&] { return api.getVenue(venueId); },
        .local = [&] { return offlineRecord(offline_.cache->venue(venueId)); },
        .fallsBackOn = [&](const std::exception_ptr &failure) { return cloudAwayWithCopy(failure); },
    };
    co_return co_await read.run();
}

QCoro::Task<ApiResponse<QList<Branch>>> VenuesRepository::getAllBranches(int page,
                                                                         std::optional<QString> requestScope) {
    // Offline, page 1 holds all kept branches and later pages are empty. With 40 kept, page 1
    // answers 40 rows with a total of 40 and last_page 1, and page 2 answers no rows.
    OfflineFirstRead<QList<Branch>> read{
        .cloud = [&] { return api.getAllBranches(page, std::move(requestScope)); },
        .keep =
            [&](const ApiResponse<QList<Branch>> &answer) {
                // Only a first page that is also the last may remove rows. Page 2 of 2 would
                // otherwise delete the branches page 1 had just stored.
                if (offline_.cache)
                    offline_.cache->storeBranches(answer.data, std::nullopt, page == 1 && holdsWholeList(answer.meta));
            },
        .local = [&] { return offlineList(page == 1 ? offline_.cache->branches({}) : QList<Branch>()); },
        .fallsBackOn = [&](const std::exception_ptr &failure) { return cloudAwayWithCopy(failure); },
    };
    co_return co_await read.run();
}

QCoro::Task<ApiResponse<QList<Branch>>> VenuesRepository::getBranches(QString venueId, int page) {
    OfflineFirstRead<QList<Branch>> read{
        .cloud = [&] { return api.getBranches(venueId, page); },
        .keep =
            [&](const ApiResponse<QList<Branch>> &answer) {
                // Passing venueId limits the removal to that venue's rows, so the branches of
                // other venues stay.
                if (offline_.cache)
                    offline_.cache->storeBranches(answer.data, venueId, page == 1 && holdsWholeList(answer.meta));
            },
        .local = [&] { return offlineList(page == 1 ? offline_.cache->branches(venueId) : QList<Branch>()); },
        .fallsBackOn = [&](const std::exception_ptr &failure) { return cloudAwayWithCopy(failure); },
    };
    co_return co_await read.run();
}

QCoro::Task<ApiResponse<Branch>> VenuesRepository::getBranch(QString venueId, QString branchId) {
    OfflineFirstRead<Branch> read{
        .cloud = [&] { return api.getBranch(venueId, branchId); },
        .keep =
            [&](const ApiResponse<Branch> &answer) {
                // Stores this one branch and removes no other.
                if (offline_.cache) offline_.cache->storeBranch(answer.data);
            },
        .local = [&] { return offlineRecord(offline_.cache->branch(branchId)); },
        .fallsBackOn = [&](const std::exception_ptr &failure) { return cloudAwayWithCopy(failure); },
    };
    co_return co_await read.run();
}

// ---- writes ----
// Without the cloud, the change goes to the local copy and the sync queue
// (OfflineFirstWrite); the answer is then the kept record, isOffline set.

std::optional<KeptChange<Branch>> VenuesRepository::keepNewBranch(const QString &venueId, const Json &body) {
    // Returning nothing says the change could not be kept on this device.
    if (!offline_.cache) return std::nullopt;
    const QString id = temporaryId();
    Branch kept = offline_.cache->applyBranchChange(venueId, id, body);
    // The queued data is the full body, including keys the kept row does not carry, such as table
    // groups. The temporary id goes into the envelope and is not added to the data.
    Json data = body;
    data["venue_id"] = venueId.toStdString();
    auto change = offlineChange(QStringLiteral("branch"), QStringLiteral("create"), id, std::move(data));
    return KeptChange<Branch>{std::move(kept), std::move(change)};
}

std::optional<KeptChange<Branch>> VenuesRepository::keepBranchUpdate(const QString &venueId, const QString &branchId,
                                                                     const Json &body) {
    if (!offline_.cache) return std::nullopt;
    // The cache is edited before the change is built. If the edit throws, no change is returned,
    // so none can be queued without its local row.
    Branch kept = offline_.cache->applyBranchChange(venueId, branchId, body);
    Json data = body;
    data["id"] = branchId.toStdString();
    // The kept row's venue id comes first, as applyBranchChange may have held on to one that
    // differs from the argument.
    data["venue_id"] = kept.venueId.isEmpty() ? venueId.toStdString() : kept.venueId.toStdString();
    auto change = offlineChange(QStringLiteral("branch"), QStringLiteral("update"), branchId, std::move(data));
    return KeptChange<Branch>{std::move(kept), std::move(change)};
}

std::optional<KeptChange<Venue>> VenuesRepository::keepVenueUpdate(const QString &venueId, const Json &body) {
    // applyVenueChange throws for a venue that is not kept, so that case is turned away here.
    if (!offline_.cache || !offline_.cache->venue(venueId)) return std::nullopt;
    // Pictures travel as staged uploads, which need the cloud: they are not kept.
    for (const char *k : {"logo_staged_upload_id", "cover_staged_upload_id", "food_fallback_staged_upload_id"})
        if (body.contains(k)) return std::nullopt;
    Venue kept = offline_.cache->applyVenueChange(venueId, body);
    Json data = body;
    data["id"] = venueId.toStdString();
    auto change = offlineChange(QStringLiteral("venue"), QStringLiteral("update"), venueId, std::move(data));
    return KeptChange<Venue>{std::move(kept), std::move(change)};
}

QCoro::Task<ApiResponse<Branch>> VenuesRepository::createBranch(QString venueId, Json body) {
    // Both lambdas use body, so it is copied into the cloud call and not moved: keepNewBranch
    // still needs it after that call has failed.
    OfflineFirstWrite<Branch> write{
        .cloud = [&] { return api.createBranch(venueId, body); },
        .keepLocally = [&] { return keepNewBranch(venueId, body); },
        .sync = offline_.sync,
    };
    auto answer = co_await write.run();
    // An offline answer is already in the cache as a pending row, written by keepNewBranch, so
    // only a cloud answer is stored.
    if (!answer.isOffline && offline_.cache) offline_.cache->storeBranch(answer.data);
    co_return answer;
}

QCoro::Task<ApiResponse<Branch>> VenuesRepository::updateBranch(QString venueId, QString branchId, Json body) {
    OfflineFirstWrite<Branch> write{
        .cloud = [&] { return api.updateBranch(venueId, branchId, body); },
        .keepLocally = [&] { return keepBranchUpdate(venueId, branchId, body); },
        .sync = offline_.sync,
    };
    auto answer = co_await write.run();
    // storeBranch leaves a row that is still pending untouched, so an edit waiting in the queue is
    // not replaced by this answer.
    if (!answer.isOffline && offline_.cache) offline_.cache->storeBranch(answer.data);
    co_return answer;
}

QCoro::Task<ApiResponse<Venue>> VenuesRepository::updateVenue(QString venueId, Json body) {
    // The cloud's answer goes to the caller without being stored; the kept venue takes its new
    // form when getVenues next stores a list that names it.
    OfflineFirstWrite<Venue> write{
        .cloud = [&] { return api.updateVenue(venueId, body); },
        .keepLocally = [&] { return keepVenueUpdate(venueId, body); },
        .sync = offline_.sync,
    };
    co_return co_await write.run();
}

} // namespace qiro::app
