#pragma once

namespace qiro::app::printers {

// The routing presets the setup sheet offers; the readiness engine lists
// which fit a branch's printers.
enum class PrintPresetType { separateKitchenAndCashier, allInOneShared, cashierOnly, kitchenOnly };

} // namespace qiro::app::printers
