/*
 * Sends venue and branch writes to the cloud, then brings the shared lists up to date. Venue
 * writes wait for the answer, reread the venue list and drop the venue caches. Saving a branch
 * changes the loaded branch list first, keeps a copy of the earlier one and puts it back if the
 * request fails; an answer marked offline is thrown on as OfflineSyncQueuedException without that
 * restore. Deleting a branch only hands callbacks to the undo manager, which run after the call
 * has returned.
 */
#include "features/venues/state/venue_mutations.h"

#include "common/json/lenient.h"

#include "common/async/spawn.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/delete_with_undo.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/network_image_loader.h"

#include <QDateTime>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

// A venue's name, logo and cover show in the catalog screens too; a new logo
// at an unchanged address must be fetched again rather than read from memory.
void afterVenueWrite(VenuesFeature &f) {
    AppCacheInvalidationRef(f.invalidation()).invalidateCatalog();
    NetworkImageLoader::shared().clear();
}

} // namespace

QCoro::Task<void> VenueMutations::createVenue(Json data) {
    // A failed request throws here, so nothing is reread or dropped for a venue that was not
    // created.
    co_await f_.api().createVenue(std::move(data));
    f_.forceRefreshVenues();
    f_.invalidateVenues();
    afterVenueWrite(f_);
}

QCoro::Task<void> VenueMutations::updateVenue(QString venueId, Json data) {
    const auto answer = co_await f_.repository().updateVenue(venueId, std::move(data));
    // These steps come ahead of the offline check, so a queued update refreshes the lists as well.
    f_.forceRefreshVenues();
    f_.invalidateVenues(venueId);
    afterVenueWrite(f_);
    // Kept on this device and queued: the screens say so instead of a success.
    if (answer.isOffline) throw OfflineSyncQueuedException();
}

QCoro::Task<int> VenueMutations::requestDeleteOtp(QString venueId) {
    const auto r = co_await f_.api().requestVenueDeleteOtp(venueId);
    const Json &v = lenient::at(r.data, "resend_in");
    // A null value gives 60 seconds. The number 90 gives 90, while 90.5 or the text "90" throws,
    // as neither is a JSON integer.
    if (v.is_null()) co_return 60;
    if (!v.is_number_integer()) throw common::json::JsonError("key \"resend_in\": expected an integer");
    // An integer too large for int comes back empty and is refused, rather than cut down to a
    // wrong wait.
    const auto seconds = common::json::checkedNumber<int>(v);
    if (!seconds) throw common::json::JsonError("key \"resend_in\": out of range");
    co_return *seconds;
}

QCoro::Task<void> VenueMutations::scheduleVenueDeletion(QString venueId, QString otpCode) {
    co_await f_.api().deleteVenue(venueId, std::move(otpCode));
    f_.forceRefreshVenues();
    f_.invalidateVenues(venueId);
}

QCoro::Task<void> VenueMutations::cancelVenueDeletion(QString venueId) {
    co_await f_.api().cancelVenueDeletion(venueId);
    f_.forceRefreshVenues();
    f_.invalidateVenues(venueId);
}

QCoro::Task<void> BranchMutations::createBranch(QString venueId, Json data) {
    // A body without a text name is refused before the list is touched.
    const QString name = lenient::requiredText(data, "name");
    BranchesListNotifier &list = f_.branchesList(venueId);
    std::optional<PaginatedState<Branch>> remembered;
    // With no list loaded yet, nothing is shown early and there is nothing to put back later.
    if (const auto *v = list.valueOrNull()) {
        // Copied by value, because the earlier list must survive setData below for the catch block
        // to restore it.
        remembered = *v;
        Branch temp;
        // The id is "temp_" and the milliseconds since 1970. The row lasts until the refresh after
        // a stored write, or the restore after a failed one.
        temp.id = QStringLiteral("temp_") + QString::number(QDateTime::currentMSecsSinceEpoch());
        temp.venueId = venueId;
        temp.name = name;
        // A throw from one of these readers comes before setData and outside the try, so the list
        // is still as it was.
        temp.slug = lenient::textOr(data, "slug", {}, lenient::refuseAsJsonError);
        temp.isOrderingEnabled = lenient::flagOr(data, "is_ordering_enabled", false, lenient::refuseAsJsonError);
        temp.hasDelivery = lenient::flagOr(data, "has_delivery", false, lenient::refuseAsJsonError);
        temp.hasTakeaway = lenient::flagOr(data, "has_takeaway", false, lenient::refuseAsJsonError);
        temp.hasDineIn = lenient::flagOr(data, "has_dine_in", false, lenient::refuseAsJsonError);
        // A branch counts as active unless the body says otherwise, while the service flags above
        // default to off.
        temp.isActive = lenient::flagOr(data, "is_active", true, lenient::refuseAsJsonError);
        QList<Branch> items = v->items;
        items.prepend(temp);
        list.setData(v->copyWith(items));
    }
    // The list may be destroyed while the request is under way. The QPointer is then null, and
    // both the refresh and the restore are skipped.
    QPointer<BranchesListNotifier> guard(&list);
    try {
        const auto answer = co_await f_.repository().createBranch(venueId, std::move(data));
        if (guard) guard->refresh();
        f_.invalidateVenues(venueId);
        // Thrown inside the try on purpose of the first catch, which passes it on: a queued write
        // is not a failed one, so the old list must not return.
        if (answer.isOffline) throw OfflineSyncQueuedException();
    } catch (const OfflineSyncQueuedException &) {
        throw;
    } catch (...) {
        if (guard && remembered) guard->setData(*remembered);
        throw;
    }
}

QCoro::Task<Branch> BranchMutations::updateBranch(QString venueId, QString branchId, Json data) {
    BranchesListNotifier &list = f_.branchesList(venueId);
    std::optional<PaginatedState<Branch>> remembered;
    if (const auto *v = list.valueOrNull()) {
        remembered = *v;
        // The list shows what the body changes; a member of another kind changes nothing there.
        Branch::Changes c;
        c.name = lenient::text(data, "name");
        c.slug = lenient::text(data, "slug");
        c.address = lenient::text(data, "address");
        c.phoneNumber = lenient::text(data, "phone_number");
        c.isOrderingEnabled = lenient::flag(data, "is_ordering_enabled");
        c.hasDelivery = lenient::flag(data, "has_delivery");
        c.hasTakeaway = lenient::flag(data, "has_takeaway");
        c.hasDineIn = lenient::flag(data, "has_dine_in");
        c.isActive = lenient::flag(data, "is_active");
        QList<Branch> items = v->items;
        // Looping over the local copy detaches it from the notifier's list, so the shown rows
        // change only through setData. An id that is not on the loaded pages changes no row.
        for (Branch &b : items)
            if (b.id == branchId) b = b.copyWith(c);
        list.setData(v->copyWith(items));
    }
    QPointer<BranchesListNotifier> guard(&list);
    try {
        // The body is moved away here, so what the list needs from it has to be read above.
        const auto r = co_await f_.repository().updateBranch(venueId, branchId, std::move(data));
        if (guard) guard->refresh();
        f_.invalidateVenues(venueId, branchId);
        if (r.isOffline) throw OfflineSyncQueuedException();
        co_return r.data;
    } catch (const OfflineSyncQueuedException &) {
        throw;
    } catch (...) {
        // remembered is empty when no list was loaded at the start; then only the error is passed
        // on.
        if (guard && remembered) guard->setData(*remembered);
        throw;
    }
}

void BranchMutations::deleteBranchWithUndo(QWidget *context, const QString &branchId, std::optional<QString> branchName,
                                           std::optional<Branch> branch, const QString &venueId) {
    BranchesListNotifier &list = f_.branchesList(venueId);
    // The branch is looked up only to find a name to show; one given by the caller is used as it
    // is.
    if (const auto *v = list.valueOrNull(); v && !branch)
        for (const Branch &b : v->items)
            if (b.id == branchId) {
                branch = b;
                break;
            }
    // A given name wins even when it is empty, and then ends at the generic word below although
    // the branch's own name may be known.
    QString name = branchName.value_or(branch ? branch->name : QString());
    if (name.isEmpty()) name = QStringLiteral("شعبه");
    QPointer<BranchesListNotifier> guard(&list);
    // The callbacks outlive this call, so they hold the feature's address and copies of the ids.
    // The feature must still exist when they run.
    VenuesFeature *feature = &f_;
    DeleteWithUndo request;
    request.entityId = branchId;
    request.entityName = name;
    request.entityType = QStringLiteral("branch");
    request.commit = [feature, venueId, branchId]() -> QCoro::Task<void> {
        co_await feature->repository().api.deleteBranch(venueId, branchId);
        // Reached only once the cloud has accepted the delete; a throw above skips it.
        feature->branchDeleted(branchId);
    };
    request.afterCommit = [feature, guard, venueId, branchId]() -> QCoro::Task<void> {
        // Spawned rather than awaited, so the caches below are dropped without waiting for the
        // list to load.
        if (guard) common::spawn(guard->refresh(), QStringLiteral("branches"));
        feature->invalidateVenues(venueId, branchId);
        co_return;
    };
    scheduleDeleteWithUndo(&f_.undo(), context, list, std::move(request));
}

} // namespace qiro::app
