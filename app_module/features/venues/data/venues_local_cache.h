#pragma once

#include "features/venues/domain/venue.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace qiro::common::sqlite {
class Database;
}

namespace qiro::app {

// The last venues and branches the cloud gave this device, with the edits
// made while it could not be reached, so the venue pages keep working
// offline. Rows are kept per vendor in a table of their own beside the
// offline queue; a row with a change still waiting is marked pending and a
// fresh cloud list does not replace it until the change has gone out.
class VenuesLocalCache {
public:
    using VendorId = std::function<std::optional<QString>()>;

    VenuesLocalCache(common::sqlite::Database &db, VendorId vendorId);

    // A cloud answer: the rows it names are replaced; with `wholeList`, rows
    // of the same scope it no longer names go (pending ones stay).
    void storeVenues(const QList<Venue> &venues, bool wholeList);
    void storeBranches(const QList<Branch> &branches, const std::optional<QString> &venueId, bool wholeList);
    void storeBranch(const Branch &branch);

    QList<Venue> venues() const;
    // A venue's branches, or every branch when `venueId` is empty or "all".
    QList<Branch> branches(const QString &venueId) const;
    std::optional<Branch> branch(const QString &branchId) const;
    std::optional<Venue> venue(const QString &venueId) const;

    // Offline edits: the body the cloud would have received, applied to the
    // kept row; the row is marked pending. Answers the row as it now reads.
    Branch applyBranchChange(const QString &venueId, const QString &branchId, const Json &body);
    Venue applyVenueChange(const QString &venueId, const Json &body);
    // Changes went out: rows whose id has no change waiting any more take
    // the cloud's form again at the next fetch.
    void settle(const QSet<QString> &stillWaiting);
    // The account is gone: nothing of it stays.
    void wipe();

    // The wire form the cloud sends, as the records read it back.
    static Json branchToJson(const Branch &b);
    static Json venueToJson(const Venue &v);

private:
    void ensureTable();
    void put(const QString &kind, const QString &id, const QString &venueId, const Json &data, bool pending);
    QList<Json> rows(const QString &kind, const QString &venueId) const;
    QString vendor() const;

    common::sqlite::Database &db_;
    VendorId vendorId_;
};

} // namespace qiro::app
