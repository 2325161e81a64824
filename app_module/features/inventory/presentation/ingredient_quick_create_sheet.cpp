#include "features/inventory/presentation/ingredient_quick_create_sheet.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::inventory {

std::optional<QString> IngredientQuickCreateSheet::defaultCategory(const std::vector<UnitCategory> &categories) {
    for (const UnitCategory &c : categories)
        if (c.name.contains(QStringLiteral("تعداد")) || c.name.contains(QStringLiteral("عدد"))) return c.id;
    if (!categories.empty()) return categories.front().id;
    return std::nullopt;
}

QCoro::Task<std::optional<Ingredient>> IngredientQuickCreateSheet::show(QWidget *context, InventoryState &state,
                                                                        InventoryMutations &mutations,
                                                                        std::optional<QString> initialName,
                                                                        std::optional<QString> venueId) {
    QPointer<QWidget> ctx(context);
    std::vector<UnitCategory> categories;
    try {
        categories = co_await state.unitCategories().future();
    } catch (...) {
        // The sheet still opens; the name alone makes an ingredient.
    }
    if (!ctx) co_return std::nullopt;
    auto made = std::make_shared<std::optional<Ingredient>>();
    InventoryMutations *writes = &mutations;
    const std::function<QWidget *()> builder = [=]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("ingredient_quick_name"));
        name->setLabel(QStringLiteral("نام ماده اولیه *"));
        name->controller()->setText(initialName.value_or(QString()));
        col->addWidget(name);
        auto *select = new AppSelectInputField;
        select->setObjectName(QStringLiteral("ingredient_quick_category"));
        select->setLabel(QStringLiteral("دسته‌بندی واحد سنجش"));
        select->setSearchHint(QStringLiteral("جستجو..."));
        QList<SearchSelectItem> items;
        for (const UnitCategory &c : categories)
            items.push_back({c.id, c.name, {}, AppIcon::category, {}});
        select->setItems(items);
        select->setValue(defaultCategory(categories));
        select->setOnChanged([select](const std::optional<QString> &v) { select->setValue(v); });
        col->addWidget(select);
        auto *create = new AppButton(QStringLiteral("ایجاد ماده اولیه"), AppButtonType::primary, AppIcon::add);
        create->setObjectName(QStringLiteral("ingredient_quick_create"));
        create->setFullWidth(true);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ماده اولیه جدید");
        p.body = body;
        p.footer = create;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("ingredient_quick_sheet"));
        sheet->setLayoutDirection(Qt::RightToLeft);
        create->setOnPressed([=] {
            const QString text = name->text().trimmed();
            if (text.isEmpty()) {
                name->setErrorText(QStringLiteral("وارد کردن نام الزامی است"));
                return;
            }
            Json b = Json::object({{"name", text.toStdString()}});
            if (const std::optional<QString> category = select->value(); category && !category->isEmpty())
                b["unit_category_id"] = category->toStdString();
            if (venueId && !venueId->isEmpty()) b["venue_id"] = venueId->toStdString();
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    create->setLoading(true);
                    try {
                        const Ingredient ingredient = co_await writes->createIngredient(b);
                        if (!self) co_return;
                        *made = ingredient;
                        sheet->closeWith(QVariant(true));
                    } catch (const AppError &e) {
                        if (!self) co_return;
                        create->setLoading(false);
                        name->setErrorText(e.errors()[QStringLiteral("name")].value_or(e.message()));
                    }
                },
                QStringLiteral("ingredient quick create"));
        });
        return sheet;
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(ctx, builder);
    if (!result) co_return std::nullopt;
    co_return *made;
}

} // namespace qiro::app::inventory
