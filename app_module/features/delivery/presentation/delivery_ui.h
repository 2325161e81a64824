#pragma once

// Small pieces the delivery screens share: the rights, the branch list every
// tab and sheet reads (all pages), amounts and a layout sweep.

#include "core/state/async_state.h"
#include "features/venues/domain/venue.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icons.h"

#include <QString>

#include <optional>

class QLayout;
class QWidget;

namespace qiro::app {
class VendorContextController;
class VenuesFeature;
} // namespace qiro::app

namespace qiro::app::delivery {

bool canManageZones(const VendorContextController &vendor);
bool canManageCouriers(const VendorContextController &vendor);

// A vehicle's mark: car, bicycle or walker, and the scooter for a motorcycle or any other value.
AppIcon vehicleIcon(const QString &vehicleType);

// "25,000 تومان" in Persian digits, or "رایگان" for none or 0.
QString feeText(double fee);

// A branch's store mark, 44 square: tinted with the success colour while the
// branch serves (its delivery, a zone), with the outline colour while it does not.
QWidget *newStoreTile(bool on, QWidget *parent);

} // namespace qiro::app::delivery
