/*
 * Builds the unparented search field and runs the three-way status sheet as a coroutine. The
 * sheet's answer is folded into a nested optional: the outer level tells whether the user answered
 * at all, the inner one holds the chosen status, and an empty inner value means no filter. Callers
 * have to test the outer level before they replace their current filter.
 */
#pragma once

// The search box and the status filter sheet the menus and categories lists share.

#include "features/catalog/presentation/catalog_pages.h"

#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/menu_sheets.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"

#include <algorithm>

namespace qiro::app::catalog {

using namespace parts;

// The field has no parent, so the caller must put it into a layout or parent it, which then owns
// it.
inline AppTextField *searchField(const QString &name, const QString &hint) {
    auto *field = new AppTextField;
    field->setObjectName(name);
    field->setHint(hint);
    return field;
}

// The status filter sheet of the two lists: none when dismissed, else the new filter.
inline QCoro::Task<std::optional<std::optional<bool>>> statusFilter(QWidget *context, QString title, QString subtitle,
                                                                    QString label, std::optional<bool> current) {
    auto field = std::make_shared<ChoiceFilterField>();
    field->key = QStringLiteral("status");
    field->label = label;
    // An empty current becomes an invalid QVariant, the same value the first option carries.
    field->initialValue = current ? QVariant(*current) : QVariant();
    field->options = {FilterOption{QStringLiteral("همه"), QVariant(), AppIcon::none},
                      FilterOption{QStringLiteral("فعال"), QVariant(true), AppIcon::none},
                      FilterOption{QStringLiteral("غیرفعال"), QVariant(false), AppIcon::none}};
    FilterFields fields{field};
    const auto result = co_await QiroFilterBottomSheet::show(context, fields, title, subtitle);
    if (!result) co_return std::nullopt;
    // A reset ends like the first option: an engaged outer optional around an empty inner one. The
    // third option gives an inner false, which is a filter and not the absence of one.
    if (QiroFilterBottomSheet::isReset(*result)) co_return std::optional<bool>();
    const QVariant v = result->value(QStringLiteral("status"));
    if (!v.isValid() || v.isNull()) co_return std::optional<bool>();
    co_return std::optional<bool>(v.toBool());
}

} // namespace qiro::app::catalog
