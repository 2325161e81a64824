/*
 * Opens a bottom sheet that creates one ingredient and hands it back to the awaiting caller. show
 * loads the unit categories, passes a builder for the sheet and suspends until the sheet closes. A
 * submit starts a second coroutine that sends the request while the sheet stays open, and on
 * success it fills a slot shared with show before closing the sheet. Cancelling, or losing the
 * context widget during the load, gives an empty result.
 */
#include "features/inventory/presentation/ingredient_quick_create_sheet.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::inventory {

// Takes the first category in list order whose name contains one of the two counting words,
// otherwise the first category, and nothing for an empty list. Given a weight category and then a
// counting one, it returns the id of the second.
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
    // The load below suspends, and the widget can be destroyed meanwhile; the QPointer then reads
    // null where the raw pointer would dangle.
    QPointer<QWidget> ctx(context);
    std::vector<UnitCategory> categories;
    try {
        categories = co_await state.unitCategories().future();
    } catch (...) {
        // The sheet still opens; the name alone makes an ingredient.
    }
    if (!ctx) co_return std::nullopt;
    // The submit coroutine writes this slot and show reads it, so both must hold the same object.
    // An optional captured by value would keep the ingredient inside the closure.
    auto made = std::make_shared<std::optional<Ingredient>>();
    InventoryMutations *writes = &mutations;
    const std::function<QWidget *()> builder = [=]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("ingredient_quick_name"));
        name->setLabel(QStringLiteral("نام ماده اولیه *"));
        name->setHint(QStringLiteral("مثلاً: آرد گندم، شیر پرچرب، گوجه فرنگی..."));
        name->controller()->setText(initialName.value_or(QString()));
        name->setAutofocus(true);
        name->setTextInputAction(AppTextInputAction::done);
        col->addWidget(name);
        AppSelectInputField *select = nullptr;
        // With no categories, whether the load failed or the list was empty, the field is left out
        // and select stays null, so later uses test it first.
        if (!categories.empty()) {
            select = new AppSelectInputField;
            select->setObjectName(QStringLiteral("ingredient_quick_category"));
            select->setLabel(QStringLiteral("دسته بندی واحد شمارش"));
            select->setSearchHint(QStringLiteral("جستجو..."));
            QList<SearchSelectItem> items;
            for (const UnitCategory &c : categories)
                items.push_back({c.id, c.name, {}, AppIcon::category, {}});
            select->setItems(items);
            select->setValue(categories.front().id);
            select->setOnChanged([select](const std::optional<QString> &v) { select->setValue(v); });
            col->addWidget(select);
        }
        auto *footer = new QWidget;
        auto *fl = new QHBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(AppSpacing::md);
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline);
        cancel->setObjectName(QStringLiteral("ingredient_quick_cancel"));
        auto *create = new AppButton(QStringLiteral("ثبت و انتخاب"), AppButtonType::primary, AppIcon::check);
        create->setObjectName(QStringLiteral("ingredient_quick_create"));
        fl->addWidget(cancel, 1);
        fl->addWidget(create, 1);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ماده اولیه جدید");
        p.subtitle = QStringLiteral("ایجاد سریع و افزودن ماده اولیه به سیستم");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("ingredient_quick_sheet"));
        sheet->setLayoutDirection(Qt::RightToLeft);
        cancel->setOnPressed([sheet] { sheet->closeWith(std::nullopt); });
        const auto submit = [=] {
            const QString text = name->text().trimmed();
            // A name made of spaces trims to empty and is ignored. The loading check covers both
            // routes into submit, the button and the Enter key, so a running request is not sent
            // twice.
            if (text.isEmpty() || create->isLoading()) return;
            Json b = Json::object({{"name", text.toStdString()}});
            if (select)
                if (const std::optional<QString> category = select->value(); category && !category->isEmpty())
                    b["unit_category_id"] = category->toStdString();
            if (venueId && !venueId->isEmpty()) b["venue_id"] = venueId->toStdString();
            // A coroutine lambda reads its captures from the closure, not from its own frame, so
            // the closure has to live until the coroutine ends, past the wait for the request.
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    const auto busy = [=](bool on) {
                        create->setLoading(on);
                        cancel->setEnabled(!on);
                        name->setEnabled(!on);
                        if (select) select->setEnabled(!on);
                    };
                    busy(true);
                    std::optional<QString> failure;
                    try {
                        const Ingredient ingredient = co_await writes->createIngredient(b);
                        // Tracking comes before the check on the sheet, so a created ingredient is
                        // recorded even if the sheet went away during the request.
                        if (InteractionTracker *tracker = writes->tracker())
                            tracker->trackAction(QStringLiteral("create"), ingredient.id, QStringLiteral("ingredient"),
                                                 Json::object({{"name", ingredient.name.toStdString()},
                                                               {"source", "quick_create_sheet"}}));
                        if (!self) co_return;
                        *made = ingredient;
                        // The slot is filled before this call, because closing the sheet lets show
                        // resume and read it.
                        sheet->closeWith(QVariant(true));
                        co_return;
                    } catch (...) {
                        // The current exception can be read only inside the handler, so it becomes
                        // a message here and the toast waits until the controls are back.
                        failure = userMessage(std::current_exception());
                    }
                    // busy and the toast use raw pointers to the sheet and its controls, which are
                    // no longer valid once the sheet is gone.
                    if (!self) co_return;
                    busy(false);
                    QiroToast::showError(QStringLiteral("خطا در ایجاد ماده اولیه"), sheet, *failure);
                },
                QStringLiteral("ingredient quick create"));
        };
        create->setOnPressed(submit);
        QObject::connect(name, &AppTextField::submitted, sheet, [submit](const QString &) { submit(); });
        return sheet;
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(ctx, builder);
    if (!result) co_return std::nullopt;
    co_return *made;
}

} // namespace qiro::app::inventory
