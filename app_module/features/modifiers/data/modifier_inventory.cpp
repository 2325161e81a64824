#include "features/modifiers/data/modifier_inventory.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QVBoxLayout>

namespace qiro::app::modifiers {

namespace {

QString formulaPath(const QString &itemId) {
    return QStringLiteral("/v1/vendor/modifier-items/") + itemId + QStringLiteral("/formula");
}

} // namespace

QCoro::Task<std::optional<ModifierFormula>> CloudModifierInventory::getModifierFormula(QString itemId) {
    const QString path = formulaPath(itemId);
    const ApiResponse<> answer = co_await client_.get(path);
    if (!answer.data.is_object()) co_return std::nullopt;
    co_return ModifierFormula::fromJson(answer.data);
}

QCoro::Task<ModifierFormula> CloudModifierInventory::upsertModifierFormula(QString itemId, Json body) {
    const QString path = formulaPath(itemId);
    const ApiResponse<> answer = co_await client_.put(path, body);
    co_return ModifierFormula::fromJson(answer.data);
}

QCoro::Task<void> CloudModifierInventory::deleteModifierFormula(QString itemId) {
    const QString path = formulaPath(itemId);
    co_await client_.del(path);
}

QCoro::Task<QList<Ingredient>> CloudModifierInventory::listIngredients() {
    const QString path = QStringLiteral("/v1/vendor/ingredients");
    const Json query = Json::object({{"page", 1}, {"per_page", 100}});
    const ApiResponse<> answer = co_await client_.get(path, query);
    QList<Ingredient> out;
    if (answer.data.is_array())
        for (const Json &i : answer.data)
            if (i.is_object()) out << Ingredient::fromJson(i);
    co_return out;
}

QCoro::Task<QList<UnitCategory>> CloudModifierInventory::listUnitCategories() {
    const QString path = QStringLiteral("/v1/vendor/unit-categories");
    const ApiResponse<> answer = co_await client_.get(path);
    QList<UnitCategory> out;
    if (answer.data.is_array())
        for (const Json &c : answer.data)
            if (c.is_object()) out << UnitCategory::fromJson(c);
    co_return out;
}

QCoro::Task<std::optional<Ingredient>>
CloudModifierInventory::quickCreateIngredient(QWidget *context, std::optional<QString> initialName) {
    QPointer<QWidget> ctx(context);
    QList<UnitCategory> categories;
    try {
        categories = co_await listUnitCategories();
    } catch (...) {
    }
    if (!ctx) co_return std::nullopt;
    // Counted things first: a modifier is usually sold by the piece.
    QString categoryId;
    for (const UnitCategory &c : categories)
        if (c.name.contains(QStringLiteral("تعداد"))) {
            categoryId = c.id;
            break;
        }
    if (categoryId.isEmpty() && !categories.isEmpty()) categoryId = categories.first().id;
    auto created = std::make_shared<std::optional<Ingredient>>();
    ApiClient *client = &client_;
    const std::function<QWidget *()> builder = [client, initialName, categoryId, created]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("modifier_ingredient_quick_name"));
        name->setLabel(QStringLiteral("نام ماده اولیه *"));
        name->controller()->setText(initialName.value_or(QString()));
        col->addWidget(name);
        auto *save = new AppButton(QStringLiteral("ایجاد ماده اولیه"), AppButtonType::primary, AppIcon::add);
        save->setObjectName(QStringLiteral("modifier_ingredient_quick_save"));
        save->setFullWidth(true);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ماده اولیه جدید");
        p.body = body;
        p.footer = save;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("modifier_ingredient_quick_sheet"));
        save->setOnPressed([=] {
            const QString text = name->text().trimmed();
            if (text.isEmpty()) {
                name->setErrorText(QStringLiteral("وارد کردن نام الزامی است"));
                return;
            }
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    save->setLoading(true);
                    Json b = Json::object({{"name", text.toStdString()}});
                    if (!categoryId.isEmpty()) b["unit_category_id"] = categoryId.toStdString();
                    const QString path = QStringLiteral("/v1/vendor/ingredients");
                    try {
                        const ApiResponse<> answer = co_await client->post(path, b);
                        if (!self) co_return;
                        *created = Ingredient::fromJson(answer.data);
                        sheet->closeWith(QVariant(true));
                    } catch (const AppError &e) {
                        if (!self) co_return;
                        save->setLoading(false);
                        name->setErrorText(e.errors()[QStringLiteral("name")].value_or(e.message()));
                    }
                },
                QStringLiteral("ingredient quick create"));
        });
        return sheet;
    };
    const auto result = co_await QiroBottomSheet::show(ctx, builder);
    if (!result) co_return std::nullopt;
    co_return *created;
}

} // namespace qiro::app::modifiers
