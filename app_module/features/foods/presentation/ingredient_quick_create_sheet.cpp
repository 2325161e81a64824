/*
 * Asks for a name and a unit category in a bottom sheet, has the backend create the ingredient and
 * hands it to the awaiting caller. The sheet is made by a builder, and a press on its button
 * starts a separate coroutine for the request. That coroutine and `show` share one slot, `made`:
 * the request fills it first and closes the sheet second, so that `show` finds the ingredient
 * there when it resumes. A failed request leaves the sheet open for another try.
 */
#include "features/foods/presentation/ingredient_quick_create_sheet.h"
#include "features/foods/presentation/food_inventory_parts.h"
#include "features/foods/presentation/food_section_widgets.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/state/food_form_state.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

#include <QVBoxLayout>

#include <memory>

namespace qiro::app {

using namespace inventory_parts;

namespace {

using Json = common::json::Json;

using namespace foodsections;

} // namespace

QCoro::Task<std::optional<Ingredient>> IngredientQuickCreateSheet::show(QWidget *context, FoodSectionsBackend &backend,
                                                                        std::vector<UnitCategory> categories,
                                                                        std::optional<QString> initialName,
                                                                        std::optional<QString> venueId) {
    // Only the address is kept, and the request coroutine uses it too, so the backend has to
    // outlive both the sheet and a request still running.
    FoodSectionsBackend *api = &backend;
    // Shared ownership is needed because the request coroutine may still hold the slot after
    // `show` has returned.
    auto made = std::make_shared<std::optional<Ingredient>>();
    const std::function<QWidget *()> builder = [=]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("ingredient_quick_name"));
        name->setLabel(QStringLiteral("نام ماده اولیه *"));
        name->controller()->setText(initialName.value_or(QString()));
        col->addWidget(name);
        auto *select = new AppSelectInputField;
        select->setObjectName(QStringLiteral("ingredient_quick_category"));
        select->setLabel(QStringLiteral("دسته‌بندی واحد سنجش"));
        select->setSearchHint(QStringLiteral("جستجو..."));
        select->setItems(categoryItems(categories));
        select->setValue(FoodFormulaState::defaultCountCategory(categories));
        // The choice is written back into the field because the create press reads
        // `select->value()`.
        select->setOnChanged([select](const std::optional<QString> &v) { select->setValue(v); });
        col->addWidget(select);
        col->addStretch(1);
        auto *create = new AppButton(QStringLiteral("ایجاد ماده اولیه"));
        create->setObjectName(QStringLiteral("ingredient_quick_create"));
        create->setFullWidth(true);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("تعریف ماده اولیه جدید");
        p.subtitle =
            QStringLiteral("ماده اولیه در انبار ثبت و به فرمول افزوده می‌شود");
        p.body = body;
        p.footer = create;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("ingredient_quick_sheet"));
        create->setOnPressed([=] {
            // Trimming comes before the check, so a name of spaces alone counts as missing and no
            // request starts.
            const QString typed = name->controller()->text().trimmed();
            if (typed.isEmpty()) {
                name->setErrorText(QStringLiteral("نام ماده اولیه الزامی است"));
                return;
            }
            // This `body` is the JSON of the request and hides the widget of the same name inside
            // the handler.
            Json body = Json::object();
            body["name"] = typed.toStdString();
            // Category and venue are optional: an absent or empty id leaves its key out instead of
            // sending an empty string.
            if (select->value() && !select->value()->isEmpty())
                body["unit_category_id"] = select->value()->toStdString();
            if (venueId && !venueId->isEmpty()) body["venue_id"] = venueId->toStdString();
            // The request can outlast the sheet, so the coroutine gets guarded pointers that turn
            // null when the widgets are destroyed.
            QPointer<QiroBottomSheet> guard(sheet);
            QPointer<AppButton> button(create);
            create->setLoading(true);
            common::spawnCallable(
                [guard, button, api, body, made]() -> QCoro::Task<void> {
                    // The exception is stored, not handled in the catch, so that success and
                    // failure both pass the guard check and the loading reset below.
                    std::exception_ptr failure;
                    Json answer;
                    try {
                        answer = co_await api->createIngredient(body);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    // With the sheet gone there is nothing to close and nowhere to show a toast.
                    if (!guard) co_return;
                    if (button) button->setLoading(false);
                    if (failure) {
                        QiroToast::showError(QStringLiteral("خطا در ایجاد ماده اولیه"), guard, userMessage(failure));
                        co_return;
                    }
                    *made = Ingredient::fromJson(answer);
                    // Closing comes after `*made` is set; in the other order `show` could resume
                    // and read an empty slot.
                    guard->closeWith(QVariant(true));
                },
                QStringLiteral("ingredient quick create"));
        });
        return sheet;
    };
    QPointer<QWidget> ctx(context);
    const QiroBottomSheetShowOptions options{true, false};
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(ctx, builder, options);
    // No result means the sheet was closed without `closeWith`, for instance dismissed by the
    // user.
    if (!result) co_return std::nullopt;
    co_return *made;
}

} // namespace qiro::app
