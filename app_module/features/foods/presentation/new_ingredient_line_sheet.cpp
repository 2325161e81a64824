/*
 * Edits the draft of a not yet created ingredient in place, from a bottom sheet over the food
 * form. Handlers write to the recipe line as the user types and then tell the page; there is no
 * separate copy to throw away, so closing without confirming keeps the edits. The sheet stores the
 * line's id and looks the line up again for each access. Changes that affect other fields rebuild
 * the body from the draft on the next turn of the event loop. Confirming settles the derived
 * values, such as the price per base unit, before the sheet closes.
 */
#include "features/foods/presentation/new_ingredient_line_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "features/foods/presentation/food_inventory_parts.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/state/food_form_state.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace qiro::app {

using namespace inventory_parts;

namespace {

using namespace foodsections;

} // namespace

void NewIngredientLineSheet::show(QWidget *host, FoodFormState *formState, int index,
                                  std::vector<UnitCategory> categories, std::function<void()> changed) {
    // Only lines marked `isNew` may be edited here; a null state or an index outside the list also
    // ends the call without opening anything.
    if (!formState || index < 0 || index >= int(formState->formula.lines.size()) ||
        !formState->formula.lines[index].isNew)
        return;
    QPointer<QWidget> self(host);
    // The form may be destroyed while the sheet is open, so `lineOf` tests this pointer before it
    // touches the recipe.
    QPointer<FoodFormState> state = formState;
    const QString lineId = formState->formula.lines[index].ingredient.id;
    // The choice lives outside the widgets because a rebuild replaces them; the shared pointer
    // lets the handlers and each rebuild see the same selection.
    struct SheetState {
        std::vector<UnitCategory> categories;
        std::optional<QString> selectedId;
    };
    auto sheetState = std::make_shared<SheetState>();
    sheetState->categories = std::move(categories);
    {
        const auto &line = formState->formula.lines[index];
        const auto &own = line.ingredient.unitCategory;
        // The line's own category is added when the offered list lacks it, otherwise the select
        // could not show the current value. The id test keeps it from appearing twice.
        if (own && !own->id.isEmpty() &&
            std::none_of(sheetState->categories.begin(), sheetState->categories.end(),
                         [&](const UnitCategory &c) { return c.id == own->id; }))
            sheetState->categories.push_back(*own);
        // The first id that isn't empty wins: the draft's category, then the ingredient's, then
        // the first one offered. With none of these `selectedId` stays unset. The draft itself is
        // not written here.
        QString selected = line.unitCategoryId.value_or(QString());
        if (selected.isEmpty()) selected = line.ingredient.unitCategoryId;
        if (selected.isEmpty() && !sheetState->categories.empty()) selected = sheetState->categories.front().id;
        if (!selected.isEmpty()) sheetState->selectedId = selected;
    }
    // The line this sheet edits, found again by its id (the list may have moved).
    auto lineOf = [state, lineId]() -> FormulaLineDraft * {
        if (!state) return nullptr;
        // The result points into the `lines` vector, so it is good only until that vector changes.
        // Handlers therefore call `lineOf` afresh and never keep the pointer; null means the line
        // or the form is gone.
        const int i = state->formula.indexOf(lineId);
        return i < 0 ? nullptr : &state->formula.lines[i];
    };
    // `changed` must hold a callable, since calling an empty `std::function` throws. It is skipped
    // once the host is destroyed.
    auto pageChanged = [self, changed] {
        if (!self) return;
        changed();
    };

    auto builder = [=]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("food_new_ingredient_body"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        // The function sits behind a shared pointer so that handlers created by one run can ask
        // for the next run.
        auto rebuild = std::make_shared<std::function<void()>>();
        auto selectedCategory = [sheetState]() -> std::optional<UnitCategory> {
            for (const auto &c : sheetState->categories)
                if (sheetState->selectedId && c.id == *sheetState->selectedId) return c;
            return std::nullopt;
        };
        // The scale picked for the line comes first, then the default of the selected category;
        // without either the result is null.
        auto pricingScale = [lineOf, selectedCategory]() -> UnitScaleRef {
            const FormulaLineDraft *line = lineOf();
            if (line && line->unitScale) return line->unitScale;
            const auto c = selectedCategory();
            return c ? c->defaultScale() : nullptr;
        };
        // The stored function captures this weak pointer. A strong one would make the function own
        // itself, and it would never be freed.
        std::weak_ptr<std::function<void()>> weakRebuild = rebuild;
        *rebuild = [=] {
            // A rebuild is asked for from inside a handler of a widget that the rebuild removes.
            // The zero timer lets that handler return first, and `body` as its context cancels the
            // call if the sheet goes away.
            auto again = [weakRebuild, body] {
                QTimer::singleShot(0, body, [weakRebuild] {
                    if (auto r = weakRebuild.lock()) (*r)();
                });
            };
            clearLayout(col);
            FormulaLineDraft *line = lineOf();
            // When the line has vanished the body stays empty, as the old fields are already
            // cleared.
            if (!line) return;
            auto *name = new AppTextField;
            name->setObjectName(QStringLiteral("food_new_ingredient_name"));
            name->setLabel(QStringLiteral("عنوان ماده اولیه *"));
            name->setHint(QStringLiteral("مثال: پنیر موزارلا قالبی"));
            name->controller()->setText(line->name.value_or(QString()));
            QObject::connect(name->controller(), &AppTextController::textChanged, body, [=](const QString &t) {
                FormulaLineDraft *l = lineOf();
                if (!l) return;
                // The raw text goes to the draft, blank or not, while the ingredient keeps its
                // last name that wasn't blank. Clearing the field after "Salt" leaves "Salt" as
                // the ingredient's name.
                l->name = t;
                if (!t.trimmed().isEmpty()) l->ingredient.name = t.trimmed();
                pageChanged();
            });
            col->addWidget(name);

            const auto category = selectedCategory();
            auto *select = new AppSelectInputField;
            select->setObjectName(QStringLiteral("food_new_ingredient_category"));
            select->setLabel(QStringLiteral("دسته‌بندی واحد سنجش"));
            select->setPlaceholder(QStringLiteral("انتخاب دسته‌بندی واحد..."));
            select->setSearchHint(QStringLiteral("جستجو..."));
            select->setItems(categoryItems(sheetState->categories));
            select->setValue(sheetState->selectedId);
            select->setOnChanged([=](const std::optional<QString> &v) {
                // Clearing the select is ignored, so a line can't lose its category this way.
                if (!v || v->isEmpty()) return;
                FormulaLineDraft *l = lineOf();
                if (!l) return;
                for (const auto &c : sheetState->categories)
                    if (c.id == *v) {
                        // Selection, draft and ingredient change together so that the rebuild and
                        // the later confirm agree. The scale is replaced as well, because the
                        // former one belonged to the old category.
                        sheetState->selectedId = c.id;
                        l->unitCategoryId = c.id;
                        l->ingredient.unitCategoryId = c.id;
                        l->ingredient.unitCategory = c;
                        l->unitScale = c.defaultScale();
                    }
                pageChanged();
                again();
            });
            col->addWidget(select);

            auto *priceController = new AppTextController(line->price.value_or(QString()), body);
            AppAmountTextField::Options po;
            po.label = QStringLiteral("قیمت واحد (تومان)");
            po.hint = QStringLiteral("مثال: ۵۰٬۰۰۰");
            po.scale = pricingScale();
            // The price can be given in the scales of the selected category; without a category
            // the field gets no list and no base scale.
            if (category) {
                for (const auto &s : category->scales)
                    po.scales.push_back(s);
                po.baseScale = category->baseScale;
            }
            // A picker makes sense only with a choice, so one scale alone is not selectable.
            po.isScaleSelectable = category && category->scales.size() > 1;
            po.scalePickerTitle = QStringLiteral("انتخاب واحد قیمت‌گذاری");
            po.onScaleChanged = [=](const UnitScaleRef &to) {
                FormulaLineDraft *l = lineOf();
                if (!l || !to) return;
                // The old scale has to be read before the next line, since `pricingScale` prefers
                // `l->unitScale` and would otherwise return the new one. The conversion would then
                // run from a scale to itself.
                UnitScaleRef from = pricingScale();
                l->unitScale = to;
                // If no converted price comes back, the typed text stays as it was.
                if (const auto converted = convertScalePrice(l->price.value_or(QString()), from, to))
                    l->price = *converted;
                pageChanged();
                again();
            };
            auto *price = new AppAmountTextField(priceController, po);
            price->setObjectName(QStringLiteral("food_new_ingredient_price"));
            QObject::connect(priceController, &AppTextController::textChanged, body, [=](const QString &t) {
                if (FormulaLineDraft *l = lineOf()) {
                    l->price = t;
                    pageChanged();
                }
            });
            col->addWidget(price);

            auto *quantityController = new AppTextController(line->quantity, body);
            AppAmountTextField::Options qo;
            qo.label = QStringLiteral("مقدار مصرف در ۱ پرس غذا *");
            qo.hint = QStringLiteral("مثال: ۱۵۰");
            qo.useGrouping = false;
            // The quantity is labelled with the category's base scale, not with the scale chosen
            // for the price.
            qo.unitText = category && category->baseScale ? category->baseScale->name : QStringLiteral("واحد");
            auto *quantity = new AppAmountTextField(quantityController, qo);
            quantity->setObjectName(QStringLiteral("food_new_ingredient_quantity"));
            QObject::connect(quantityController, &AppTextController::textChanged, body, [=](const QString &t) {
                if (FormulaLineDraft *l = lineOf()) {
                    l->quantity = t;
                    pageChanged();
                }
            });
            col->addWidget(quantity);

            auto *infinite = new AppSwitchListTile(QStringLiteral("تأمین نامحدود (بدون انبارداری)"), line->isInfinite);
            infinite->setObjectName(QStringLiteral("food_new_ingredient_infinite"));
            infinite->setOnChanged([=](bool on) {
                if (FormulaLineDraft *l = lineOf()) {
                    // Draft and ingredient each carry this flag, so both are set to keep them
                    // equal.
                    l->isInfinite = on;
                    l->ingredient.isInfinite = on;
                    pageChanged();
                    again();
                }
            });
            col->addWidget(infinite);
            col->addWidget(label(
                QStringLiteral(
                    "برای این ماده اولیه نیاز به انبارگردانی و شمارش موجودی نیست (مانند آب لوله‌کشی شهری)، ولی قیمت واحد در بهای تمام‌شده محاسبه می‌شود."),
                11, 400, roles::onSurfaceVariant));
            col->addStretch(1);
        };
        (*rebuild)();

        auto *confirm = new AppButton(QStringLiteral("تأیید و بازگشت"));
        confirm->setObjectName(QStringLiteral("food_new_ingredient_confirm"));
        confirm->setFullWidth(true);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ویرایش مشخصات ماده اولیه جدید");
        p.subtitle = QStringLiteral("مشخصات این ماده اولیه را پیش از ذخیره در انبار تنظیم کنید");
        p.body = body;
        p.footer = confirm;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("food_new_ingredient_sheet"));
        // The rebuild lives as long as the sheet's body.
        QObject::connect(body, &QObject::destroyed, [rebuild] { *rebuild = nullptr; });
        confirm->setOnPressed([=] {
            if (FormulaLineDraft *l = lineOf()) {
                // A blank name leaves the ingredient's name untouched, the same rule as while
                // typing.
                const QString typed = l->name.value_or(QString()).trimmed();
                if (!typed.isEmpty()) l->ingredient.name = typed;
                auto price = number_text::asDoubleOrNull(l->price.value_or(QString()));
                if (price) {
                    // The typed price is for the chosen scale, while the ingredient stores it per
                    // base unit. A price of 50000 on a scale with multiplier 1000 gives 50000 /
                    // 1000 = 50. A missing scale or a multiplier of zero or less counts as 1,
                    // which also avoids dividing by zero. Text that isn't a number keeps the
                    // former unit price.
                    const double m = l->unitScale && l->unitScale->multiplier > 0 ? l->unitScale->multiplier : 1;
                    l->ingredient.unitPrice = *price / m;
                }
                if (l->unitCategoryId) l->ingredient.unitCategoryId = *l->unitCategoryId;
                if (const auto c = selectedCategory()) l->ingredient.unitCategory = c;
                l->ingredient.isInfinite = l->isInfinite;
            }
            // The page is told first, so it has seen the final values before the sheet closes.
            pageChanged();
            sheet->closeWith(QVariant(true));
        });
        return sheet;
    };
    const std::function<QWidget *()> build = builder;
    common::spawnCallable(
        [self, build]() -> QCoro::Task<void> {
            // The host is checked again here because the task is spawned apart from the call;
            // without a host no sheet is built.
            QPointer<QWidget> owner = self;
            if (!owner) co_return;
            const QiroBottomSheetShowOptions options{true, false};
            co_await QiroBottomSheet::show(owner, build, options);
        },
        QStringLiteral("new ingredient sheet"));
}

} // namespace qiro::app
