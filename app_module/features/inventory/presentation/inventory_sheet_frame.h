#pragma once

// The full sheet's parameters, body and footer the ingredient form and the
// transfer details share.

#include "features/inventory/presentation/inventory_sheets.h"

#include "core/theme/app_spacing.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::inventory {

inline QiroBottomSheet::Params sheetParams(QString title, QString subtitle = {}) {
    QiroBottomSheet::Params p;
    p.title = std::move(title);
    p.subtitle = std::move(subtitle);
    return p;
}

// A sheet's body and footer, handed to the sheet once it exists.
inline QWidget *newSheetBody() {
    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(AppSpacing::m);
    return body;
}

inline QWidget *newSheetFooter() {
    auto *footer = new QWidget;
    auto *f = new QHBoxLayout(footer);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(AppSpacing::sm);
    return footer;
}

} // namespace qiro::app::inventory
