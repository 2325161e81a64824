/*
 * Builds a labelled text field together with its text controller and hands back the field alone,
 * so a sheet has one widget to place and no controller to manage.
 */
#pragma once

// The text field the stock document and the counted-stock sheet share.

#include "features/inventory/presentation/stock_sheets.h"

#include "core/theme/app_spacing.h"
#include "features/inventory/presentation/ingredient_quick_create_sheet.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/search_select.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_skeleton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::inventory {

// The field comes back without a parent, so the caller must put it in a layout or own it some
// other way. The starting text is set before the caller can connect to textChanged, so prefilling
// does not reach the caller's handlers.
inline AppTextField *stockField(const QString &name, const QString &label, const QString &text = {}) {
    auto *controller = new AppTextController(text);
    auto *field = new AppTextField(controller);
    // The field's constructor needs the controller first; parenting it afterwards makes Qt delete
    // both together.
    controller->setParent(field);
    field->setObjectName(name);
    field->setLabel(label);
    return field;
}

} // namespace qiro::app::inventory
