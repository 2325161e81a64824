// The food form's modifier groups screen: the chosen groups and what each opens.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

namespace {

// One chosen modifier group for reading: its name (and "اجباری" when required),
// its items with their price, and under each item the groups it opens, each
// level 16 px further in from the reading start.
QWidget *modifierGroupTree(const Json &group, int depth) {
    // The third margin is the right one, where Persian text starts: 0 for a chosen group, 16 at
    // depth 1 and 32 at depth 2.
    auto *box = new AppCard(nullptr, QMargins(AppSpacing::md, AppSpacing::sm, AppSpacing::md, AppSpacing::sm),
                            QMargins(0, 0, depth * 16, 0));
    box->setObjectName(QStringLiteral("food_form_modifier_tree_") + lenient::textOr(group, "id"));
    QVBoxLayout *col = box->contentLayout();
    col->setSpacing(AppSpacing::xs);
    auto *head = new QHBoxLayout;
    head->addWidget(label(lenient::textOr(group, "name"), 14, 700), 1);
    if (lenient::flagOr(group, "is_required", false))
        head->addWidget(label(QStringLiteral("اجباری"), 12, 600, [](const ThemeData &t) { return t.status.success; }));
    col->addLayout(head);
    // A missing key gives an empty array, and a null or any other type is caught by the next
    // check. Either way the card shows just its head.
    const Json items = group.value("items", Json::array());
    if (!items.is_array()) return box;
    for (const Json &item : items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::xs);
        row->addWidget(new AppIconView(AppIcon::chevronStart, 16, roles::onSurfaceVariant));
        row->addWidget(label(lenient::textOr(item, "name"), 13, 400), 1);
        // Compared as text: an empty value or "0" shows no price, while "5000" is formatted and
        // followed by the currency.
        const QString adjustment = lenient::textFormOr(item, "price_adjustment");
        if (!adjustment.isEmpty() && adjustment != QLatin1String("0"))
            row->addWidget(
                label(MoneyFormatter::formatPrice(QVariant(adjustment.toDouble())) + QStringLiteral(" تومان"), 13, 500,
                      roles::onSurfaceVariant));
        col->addLayout(row);
        // Entries that are not objects are skipped, because the recursive call reads keys from its
        // group. The recursion ends where a group's items open no further groups.
        const Json children = item.value("child_modifier_groups", Json::array());
        if (children.is_array())
            for (const Json &child : children)
                if (child.is_object()) col->addWidget(modifierGroupTree(child, depth + 1));
    }
    return box;
}

} // namespace

// Builds one of three bodies: an error text when the library could not be read, a note when it is
// empty, or a button for choosing with the tree of chosen groups below it. The state holds just
// the id and name of each chosen group; items and prices are looked up in the library for drawing.
void FoodFormBuilder::buildModifiers() {
    // A reference here, but the lambdas below capture it by value and so own a copy of the library
    // that outlives the builder.
    auto &modifierGroups = this->modifierGroups;
    auto *state = this->state;
    const bool manage = this->manage;
    const bool groupsFailed = this->groupsFailed;
    auto &choiceButtons = this->choiceButtons;

    // ---- modifier groups screen
    auto *groupsBody = new QWidget;
    auto *groupsCol = new QVBoxLayout(groupsBody);
    groupsCol->setContentsMargins(0, 0, 0, 0);
    groupsCol->setSpacing(AppSpacing::sm);
    // The modifier groups the food offers (a size, a milk...), from the modifier library.
    if (groupsFailed) {
        groupsCol->addWidget(label(QStringLiteral("خطا در دریافت گروه‌های گزینه‌ها"), 13,
                                   400, roles::error));
    } else if (modifierGroups.empty()) {
        groupsCol->addWidget(label(QStringLiteral("هیچ گروه گزینه‌ای یافت نشد"), 13, 400));
    } else {
        auto *pick = new AppButton(QStringLiteral("افزودن گروه گزینه‌ها..."), AppButtonType::outline,
                                   AppIcon::add);
        pick->setObjectName(QStringLiteral("food_form_modifier_groups_pick"));
        pick->setEnabled(manage);
        // Goes into the builder's own list, which build() copies after this method has run.
        // Through it sync disables the button during a save.
        choiceButtons << pick;
        groupsCol->addWidget(pick, 0, Qt::AlignRight);
        auto *tree = new QWidget;
        tree->setObjectName(QStringLiteral("food_form_modifier_tree"));
        auto *treeCol = new QVBoxLayout(tree);
        treeCol->setContentsMargins(0, 0, 0, 0);
        treeCol->setSpacing(AppSpacing::sm);
        groupsCol->addWidget(tree);
        // The chosen groups as the library holds them, with their items and the groups each item opens.
        auto drawTree = [state, modifierGroups, treeCol] {
            // The tree is drawn anew each time, so the old cards have to go first or the groups
            // would appear twice.
            clearLayout(treeCol, ClearedWidgets::detached);
            for (const auto &chosen : state->modifierGroups) {
                const auto listed = std::find_if(modifierGroups.begin(), modifierGroups.end(),
                                                 [&](const Json &g) { return lenient::textOr(g, "id") == chosen.id; });
                // A chosen group that the library does not list is drawn from its stored name
                // alone, as a card without items.
                Json group =
                    listed != modifierGroups.end() ? *listed : Json::object({{"name", chosen.name.toStdString()}});
                treeCol->addWidget(modifierGroupTree(group, 0));
            }
        };
        drawTree();
        // The tree is the receiver and also owns treeCol, so the connection ends before the layout
        // it draws into is gone.
        QObject::connect(state, &FoodFormState::repopulated, tree, drawTree);
        pick->setOnPressed([state, modifierGroups, pick, drawTree] {
            if (state->isSaving) return;
            common::spawnCallable(
                [state, modifierGroups, pick, drawTree]() -> QCoro::Task<void> {
                    QPointer<FoodFormState> alive(state);
                    // The button and the tree sit in the same body. A living button therefore also
                    // means that treeCol, captured as a raw pointer, can still be drawn into.
                    QPointer<AppButton> button(pick);
                    // The ids already chosen are passed along, so the dialog opens with them
                    // selected.
                    QStringList chosen;
                    for (const auto &g : state->modifierGroups)
                        chosen << g.id;
                    QList<SearchSelectItem> items;
                    for (const Json &g : modifierGroups)
                        items << SearchSelectItem{lenient::textOr(g, "id"), lenient::textOr(g, "name")};
                    QWidget *context = pick;
                    const std::optional<QStringList> picked = co_await SearchSelectDialog::showMulti(
                        context, chosen, items, QStringLiteral("جستجوی گروه..."),
                        QStringLiteral("انتخاب گروه‌های گزینه‌ها"));
                    // A cancelled dialog gives no value and leaves the choice as it is; a
                    // confirmed empty list goes on and removes all groups.
                    if (!alive || !button || !picked) co_return;
                    // In the library's order, not the order of picking.
                    alive->modifierGroups.clear();
                    // With a library of A, B and C, picking C and then A stores A, C.
                    for (const Json &g : modifierGroups)
                        if (picked->contains(lenient::textOr(g, "id")))
                            alive->modifierGroups.push_back(
                                {lenient::textOr(g, "id"), lenient::textOr(g, "name"), QString()});
                    // Called directly because the tree listens to repopulated and not to ordinary
                    // edits. The touch() after it brings the chips and the save buttons up to
                    // date.
                    drawTree();
                    alive->touch();
                },
                QStringLiteral("food modifier groups"));
        });
    }
    groupsCol->addStretch(1);
    this->groupsBody = groupsBody;
}

} // namespace qiro::app
