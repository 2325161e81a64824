// The stock sheets' ingredient picker (the cloud's search over every page, quick-create).

#include "features/inventory/presentation/stock_sheets.h"

#include "features/inventory/presentation/ingredient_quick_create_sheet.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"

#include <QPointer>

namespace qiro::app::inventory {

// Shows the offered ingredients in a search dialog and resolves to the whole Ingredient behind the
// chosen id. The result is nullopt when the dialog ends without a choice, when context is
// destroyed in the meantime, or when the id is not in the known map.
QCoro::Task<std::optional<Ingredient>> pickStockIngredient(QWidget *context, InventoryPageDeps deps,
                                                           QList<Ingredient> offered, std::optional<QString> current,
                                                           QString title) {
    QPointer<QWidget> ctx(context);
    // The dialog deals in ids, so this map turns the answer back into an Ingredient. It is shared
    // because the quick-create callback adds to the same map that is read after the dialog.
    auto known = std::make_shared<std::map<QString, Ingredient>>();
    QList<SearchSelectItem> items;
    for (const Ingredient &i : offered) {
        (*known)[i.id] = i;
        SearchSelectItem item;
        item.value = i.id;
        item.label = i.name;
        item.subtitle = QStringLiteral("واحد: ") + i.displayUnit();
        item.icon = AppIcon::inventory;
        items << item;
    }
    SearchSelectOptions options;
    options.quickCreateTooltip = QStringLiteral("تعریف ماده اولیه جدید");
    // The callback keeps plain pointers, so state and mutations must outlive the dialog.
    InventoryState *state = &deps.state;
    InventoryMutations *mutations = &deps.mutations;
    options.onQuickCreate = [state, mutations, known](QWidget *from,
                                                      QString typed) -> QCoro::Task<std::optional<SearchSelectItem>> {
        // Blank text becomes nullopt, so the create sheet gets no name; other text is passed on
        // untrimmed.
        const std::optional<QString> name = typed.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(typed);
        const std::optional<QString> noVenue;
        const std::optional<Ingredient> made =
            co_await IngredientQuickCreateSheet::show(from, *state, *mutations, name, noVenue);
        // The new ingredient must enter the map before its item is returned, or the lookup after
        // the dialog would miss it and the pick would end as nullopt.
        if (!made) co_return std::nullopt;
        (*known)[made->id] = *made;
        SearchSelectItem item;
        item.value = made->id;
        item.label = made->name;
        item.subtitle = made->displayUnit();
        co_return item;
    };
    const std::optional<QString> chosen = co_await SearchSelectDialog::show(
        context, current, items, QStringLiteral("جستجوی ماده اولیه..."), title, options);
    if (!ctx || !chosen) co_return std::nullopt;
    const auto it = known->find(*chosen);
    if (it == known->end()) co_return std::nullopt;
    co_return it->second;
}

} // namespace qiro::app::inventory
