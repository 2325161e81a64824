#pragma once

// The sheet's parameters, body, footer and text field the stock document and
// the counted-stock sheet share.

#include "features/inventory/presentation/stock_sheets.h"

#include "core/theme/app_spacing.h"
#include "features/inventory/presentation/ingredient_quick_create_sheet.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_sheet_frame.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_skeleton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::inventory {

// The parameters and body are the inventory sheets' own (inventory_sheet_frame.h);
// the footer keeps the style's gap between its buttons.
inline QWidget *newStockFooter() {
    auto *footer = new QWidget;
    auto *f = new QHBoxLayout(footer);
    f->setContentsMargins(0, 0, 0, 0);
    return footer;
}

inline AppTextField *stockField(const QString &name, const QString &label, const QString &text = {}) {
    auto *controller = new AppTextController(text);
    auto *field = new AppTextField(controller);
    controller->setParent(field);
    field->setObjectName(name);
    field->setLabel(label);
    return field;
}

} // namespace qiro::app::inventory
