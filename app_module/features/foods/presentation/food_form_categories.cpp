// The food form's categories: the chosen ones as chips, the search select and the quick create.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

// Builds the categories block and keeps the state's categoryIds and categoryNames as the single
// source for what it shows. The select, the chips' remove buttons and the quick create all write
// to the state and call touch(), and the chips are redrawn from it as a whole. categoryNames maps
// every known id to its title, while categoryIds holds just the chosen ones. The chip renderer and
// the item list are kept on the builder so that they can be run again later.
void FoodFormBuilder::buildCategories(QVBoxLayout *col) {
    auto &deps = this->deps;
    auto *state = this->state;
    const bool manage = this->manage;
    // Unread, the block says so in place of the select and the chosen chips (the food keeps its own).
    const bool failed = this->categoriesFailed;

    auto *catHead = new QHBoxLayout;
    catHead->addWidget(label(QStringLiteral("دسته‌بندی‌ها"), 13, 700), 1);
    AppIconButton *quickCategory = nullptr;
    // Needs both the right to manage and a create callback; otherwise the pointer stays null,
    // which is tested before the handler is attached below.
    if (manage && deps.quickCreateCategory) {
        quickCategory = new AppIconButton(AppIcon::add, 20, 32, roles::primary);
        quickCategory->setObjectName(QStringLiteral("food_form_category_quick_create"));
        quickCategory->setToolTip(QStringLiteral("افزودن دسته‌بندی جدید"));
        catHead->addWidget(quickCategory);
    }
    col->addLayout(catHead);
    // The chosen categories, one chip each, wrapped over as many rows as they need.
    auto *catBox = new QWidget;
    catBox->setObjectName(QStringLiteral("food_form_categories"));
    auto *catFlow = new FlowLayout(catBox, AppSpacing::sm);
    catFlow->setContentsMargins(0, 0, 0, 0);
    auto renderCategoryChips = std::make_shared<std::function<void()>>();
    *renderCategoryChips = [catBox, catFlow, state, manage, failed] {
        clearLayout(catFlow);
        for (const QString &id : state->categoryIds) {
            // An id without a known name still gets a chip, under a generic title, so it stays
            // visible and can be removed.
            const QString title = state->categoryNames.value(id, QStringLiteral("دسته‌بندی"));
            auto *chip = new AppSelectableChip(title, true);
            chip->setObjectName(QStringLiteral("food_form_category_") + id);
            if (manage) {
                auto *remove = new AppIconButton(AppIcon::close, 14, 20, roles::primary);
                remove->setObjectName(QStringLiteral("food_form_category_remove_") + id);
                remove->setToolTip(QStringLiteral("حذف"));
                // Copies the id because the chip is gone after a redraw. With state as the timer's
                // context, the call is dropped if the state is destroyed first.
                remove->setOnPressed([state, id] {
                    // Once the press is done with the button: the chips are drawn again without it.
                    QTimer::singleShot(0, state, [state, id] {
                        // Checked when the timer fires and not at the press, since a save may have
                        // begun in between.
                        if (state->isSaving) return;
                        state->categoryIds.removeAll(id);
                        state->touch();
                    });
                });
                chip->setTrailing(remove);
            }
            chip->setEnabled(manage);
            catFlow->addWidget(chip);
        }
        // Records which ids the chips now stand for, in the state's order, so it can be compared
        // with the state later.
        catBox->setProperty("shownIds", state->categoryIds);
        // An empty or failed block is hidden, so it leaves no blank row in the column.
        catBox->setVisible(!failed && !state->categoryIds.isEmpty());
        // The chips may now wrap over a different number of rows, so the parent layout has to ask
        // for the size again.
        catBox->updateGeometry();
    };
    (*renderCategoryChips)();
    // The renderer holds plain pointers to the box and its layout. Emptying it here turns later
    // calls into no-ops, provided that callers test the function first.
    QObject::connect(catBox, &QObject::destroyed, [renderCategoryChips] { *renderCategoryChips = nullptr; });
    // Both arguments are ignored: everything is redrawn from the state, so update the state before
    // calling this.
    auto addCategoryChip = [renderCategoryChips](const QString &, const QString &) {
        if (*renderCategoryChips) (*renderCategoryChips)();
    };
    // A vendor with many categories searches them: a multi-select with the
    // quick create, whose choice the chips above show.
    auto *categorySelect = new SearchSelect;
    categorySelect->setObjectName(QStringLiteral("food_form_category_select"));
    categorySelect->setMultiSelect(true);
    categorySelect->setTitle(QStringLiteral("انتخاب دسته‌بندی"));
    categorySelect->setSearchHint(QStringLiteral("جستجوی دسته‌بندی..."));
    // Depends on the known categories, not the chosen ones, and is fixed at build time: a name
    // added later does not change the text.
    const QString categoryTrigger = state->categoryNames.isEmpty()
                                        ? QStringLiteral("افزودن یا انتخاب دسته‌بندی...")
                                        : QStringLiteral("انتخاب دسته‌بندی...");
    categorySelect->setBuilder([categoryTrigger, manage](QWidget *parent, std::function<void()> open) -> QWidget * {
        auto *trigger = new AppButton(categoryTrigger, AppButtonType::outline, AppIcon::add, parent);
        trigger->setObjectName(QStringLiteral("food_form_category_select_trigger"));
        trigger->setFullWidth(true);
        trigger->setEnabled(manage);
        trigger->setOnPressed(std::move(open));
        return trigger;
    });
    col->addWidget(categorySelect);
    col->addWidget(catBox);
    // The select is hidden and not left out, so the calls below and the builder's pointer remain
    // valid after a failed read.
    if (failed) {
        categorySelect->hide();
        auto *error =
            label(QStringLiteral("خطا در دریافت دسته‌بندی‌ها"), 13, 400, roles::error);
        error->setObjectName(QStringLiteral("food_form_categories_error"));
        col->addWidget(error);
    }
    if (quickCategory) {
        const auto quickCreate = deps.quickCreateCategory;
        quickCategory->setOnPressed([=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    // The box can be destroyed during the wait. It is checked before the result is
                    // applied, as the redraw needs it.
                    QPointer<QWidget> self(catBox);
                    const std::optional<QString> noSearch;
                    // A copy in the coroutine's frame: it lives through the wait, and a venue
                    // changed meanwhile does not affect this call.
                    const std::optional<QString> venue = state->venueId;
                    QWidget *context = catBox;
                    const std::optional<SearchSelectItem> made = co_await quickCreate(context, noSearch, venue);
                    // No item, or one with an empty id, leaves the selection untouched.
                    if (!self || !made || made->value.isEmpty()) co_return;
                    // Chosen at once, its chip named before the category list reloads.
                    state->categoryNames.insert(made->value, made->label);
                    // Keeps the ids free of duplicates: with a and b chosen, creating c gives a,
                    // b, c, while getting b back changes nothing.
                    if (!state->categoryIds.contains(made->value)) state->categoryIds << made->value;
                    addCategoryChip(made->value, made->label);
                    state->touch();
                },
                QStringLiteral("category quick create"));
        });
    }

    // Captures only the state, so the copy kept on the builder and the select's list are made from
    // the same names.
    const auto categoryItems = [state] {
        QList<SearchSelectItem> items;
        for (auto it = state->categoryNames.cbegin(); it != state->categoryNames.cend(); ++it)
            items << SearchSelectItem{it.key(), it.value()};
        return items;
    };
    // Hands over the list as it stands now. Names inserted later reach the select's items only
    // through another setItems call.
    categorySelect->setItems(categoryItems());
    categorySelect->setSelectedValues(state->categoryIds);
    // The select reports its full selection, which replaces the chosen ids instead of adding to
    // them. During a save the change is ignored, so the ids being saved stay put.
    categorySelect->setOnChanged([state, addCategoryChip](const QStringList &ids) {
        if (state->isSaving) return;
        state->categoryIds = ids;
        state->touch();
        addCategoryChip(QString(), QString());
    });
    if (manage && deps.quickCreateCategory) {
        const auto quickCreate = deps.quickCreateCategory;
        categorySelect->setQuickCreateTooltip(QStringLiteral("افزودن دسته‌بندی جدید"));
        categorySelect->setOnQuickCreate(
            [quickCreate, state](QWidget *context, QString searchText) -> QCoro::Task<std::optional<SearchSelectItem>> {
                QPointer<FoodFormState> alive(state);
                // The typed search is passed on trimmed: " Soup " becomes "Soup", and blanks alone
                // count as no search.
                const std::optional<QString> search =
                    searchText.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(searchText.trimmed());
                const std::optional<QString> venue = state->venueId;
                const std::optional<SearchSelectItem> made = co_await quickCreate(context, search, venue);
                // Only the name is stored here, so that a chip for the new id has its title. The
                // id is not added to the chosen ones at this point; the select's choices enter the
                // state through setOnChanged above. The item is returned even if the state is
                // gone.
                if (alive && made && !made->value.isEmpty()) alive->categoryNames.insert(made->value, made->label);
                co_return made;
            });
    }

    this->catBox = catBox;
    this->categorySelect = categorySelect;
    this->renderCategoryChips = renderCategoryChips;
    this->categoryItems = categoryItems;
}

} // namespace qiro::app
