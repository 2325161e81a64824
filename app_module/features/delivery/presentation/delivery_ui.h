#pragma once

// Small pieces the delivery screens share: the rights, the branch list every
// tab and sheet reads (all pages), amounts and a layout sweep.

#include "core/state/async_state.h"
#include "features/venues/domain/venue.h"
#include "shared/utils/clear_layout.h"

#include <QString>

#include <optional>

class QLayout;

namespace qiro::app {
class VendorContextController;
class VenuesFeature;
} // namespace qiro::app

namespace qiro::app::delivery {

bool canManageZones(const VendorContextController &vendor);
bool canManageCouriers(const VendorContextController &vendor);

// "25,000 تومان" in Persian digits, or "رایگان" for none or 0.
QString feeText(double fee);
// A number typed with Persian or Arabic digits and group marks, or none.
std::optional<double> typedNumber(const QString &text);

// Hides and deletes every widget of a layout and its nested layouts.

} // namespace qiro::app::delivery
