#pragma once

#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/qiro_bottom_sheet.h"

namespace qiro::app {

// How a branch price relates to the catalog price.
enum class PricingOverrideType { base, absolute, relative };
// "PricingOverrideType.base" and so on.
QString toString(PricingOverrideType type);
// The branch price editor's label of each kind.
QString pricingOverrideLabel(PricingOverrideType type);

// Where a branch's own prices and stock will be edited. For now a notice:
// items carry their branch overrides in their own forms.
class BranchOverridesPage : public QiroBottomSheet {
    Q_OBJECT
public:
    explicit BranchOverridesPage(VenuePageContext ctx, QWidget *parent = nullptr);
    static QCoro::Task<void> show(QWidget *context, VenuePageContext ctx);
    using QiroBottomSheet::show;
};

} // namespace qiro::app
