#pragma once

#include "features/venues/domain/venue.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qiro::app {

class VenuesFeature;

// Venue writes; each drops the venue caches only after the cloud stored it.
class VenueMutations {
public:
    explicit VenueMutations(VenuesFeature &feature) : f_(feature) {}
    QCoro::Task<void> createVenue(Json data);
    QCoro::Task<void> updateVenue(QString venueId, Json data);
    // Seconds before another code may be asked for ("resend_in", else 60).
    QCoro::Task<int> requestDeleteOtp(QString venueId);
    QCoro::Task<void> scheduleVenueDeletion(QString venueId, QString otpCode);
    QCoro::Task<void> cancelVenueDeletion(QString venueId);

private:
    VenuesFeature &f_;
};

// Branch writes: the open list of the venue changes at once and comes back
// when the cloud refuses.
class BranchMutations {
public:
    explicit BranchMutations(VenuesFeature &feature) : f_(feature) {}
    // `data` must hold "name" as text.
    QCoro::Task<void> createBranch(QString venueId, Json data);
    QCoro::Task<Branch> updateBranch(QString venueId, QString branchId, Json data);
    // Returns at once; the delete reaches the cloud when the undo time ends.
    void deleteBranchWithUndo(QWidget *context, const QString &branchId, std::optional<QString> branchName,
                              std::optional<Branch> branch, const QString &venueId);

private:
    VenuesFeature &f_;
};

} // namespace qiro::app
