#pragma once

// The stand-in's delivery zones as orders read them.

#include <QString>

#include <optional>

namespace qiro::testkit {

class StandInCloud;

struct StandInZoneCharge {
    double fee = 0;
    QString name;
};

// The fee a delivery order of `branchId` pays in `zoneId`: the branch's link
// to a vendor zone when it has an active one, else a zone of the branch's own.
std::optional<StandInZoneCharge> standInZoneCharge(StandInCloud &cloud, const QString &branchId, const QString &zoneId);

} // namespace qiro::testkit
