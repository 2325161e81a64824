// The food form's dietary tags screen.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

// Expects the builder's tags, tagsFailed and state to be filled beforehand, since each is read
// once here. The pills and the search button are also recorded in the builder's own lists, and the
// finished page is handed over through this->tagsBody in the last statement.
void FoodFormBuilder::buildTags() {
    auto &tags = this->tags;
    auto *state = this->state;
    const bool manage = this->manage;
    const bool tagsFailed = this->tagsFailed;
    auto &tagChoices = this->tagChoices;
    auto &pills = this->pills;
    auto &choiceButtons = this->choiceButtons;

    // ---- dietary tags screen
    auto *tagsBody = new QWidget;
    auto *tagsCol = new QVBoxLayout(tagsBody);
    tagsCol->setContentsMargins(0, 0, 0, 0);
    tagsCol->setSpacing(AppSpacing::sm);
    for (const Json &t : tags)
        tagChoices.push_back({lenient::textOr(t, "id"), lenient::textOr(t, "name"), lenient::textOr(t, "color")});
    // The food's own tags that the fetched list lacks are appended, so they still get a pill and
    // can be switched off. Fetched ids a, b with own tags b, z give the choices a, b, z. After a
    // failed fetch the food's own tags may be the only pills.
    for (const auto &own : state->dietaryTags) {
        bool known = false;
        for (const auto &c : tagChoices)
            known = known || c.id == own.id;
        if (!known) tagChoices.push_back(own);
    }
    // Out of reach while a save runs, as the fields are.
    if (tagsFailed)
        tagsCol->addWidget(label(QStringLiteral("خطا در دریافت تگ‌ها"), 13, 400, roles::error));
    else if (tagChoices.empty())
        tagsCol->addWidget(label(QStringLiteral("هیچ تگ رژیمی یافت نشد"), 13, 400));
    auto *pillRow = new QHBoxLayout;
    pillRow->setSpacing(AppSpacing::sm);
    for (const auto &choice : tagChoices) {
        DietaryTagData data;
        data.name = choice.name;
        data.colorText = choice.color;
        bool selected = false;
        for (const auto &t : state->dietaryTags)
            selected = selected || t.id == choice.id;
        auto *pill = new DietaryTagPill(data, selected, true, manage);
        pill->setObjectName(QStringLiteral("food_form_tag_") + choice.id);
        pillRow->addWidget(pill);
        pills << qMakePair(choice.id, pill);
        // The choice is captured by value because the loop's reference is gone when a tap arrives.
        // The pill is also the connection's context, so the handler ends with it.
        QObject::connect(pill, &DietaryTagPill::tapped, pill, [state, choice] {
            if (state->isSaving) return;
            auto &list = state->dietaryTags;
            // A tap toggles. The lookup goes by id, so a tag the food stores under another name or
            // color is still found and removed instead of being added twice.
            auto it = std::find_if(list.begin(), list.end(), [&](const auto &t) { return t.id == choice.id; });
            if (it != list.end())
                list.erase(it);
            else
                list.push_back(choice);
            state->touch();
        });
    }
    pillRow->addStretch(1);
    tagsCol->addLayout(pillRow);
    // A long list of tags is easier searched than scanned.
    if (tags.size() > 8) {
        // The limit counts fetched tags, not the appended ones: eight give no button, nine do.
        auto *searchTags =
            new AppButton(QStringLiteral("جستجو در تگ‌ها..."), AppButtonType::text, AppIcon::search);
        searchTags->setObjectName(QStringLiteral("food_form_tags_search"));
        searchTags->setEnabled(manage);
        choiceButtons << searchTags;
        tagsCol->addWidget(searchTags, 0, Qt::AlignRight);
        // Holds the fetched tags only, copied so that the dialog does not depend on the builder.
        std::vector<FoodFormChoice> listed;
        for (const Json &t : tags)
            listed.push_back({lenient::textOr(t, "id"), lenient::textOr(t, "name"), lenient::textOr(t, "color")});
        searchTags->setOnPressed([state, listed, searchTags] {
            if (state->isSaving) return;
            common::spawnCallable(
                [state, listed, searchTags]() -> QCoro::Task<void> {
                    // The form can close while the dialog is open. This guard is tested after the
                    // await, before the state is used again.
                    QPointer<FoodFormState> alive(state);
                    QStringList chosen;
                    for (const auto &t : state->dietaryTags)
                        chosen << t.id;
                    QList<SearchSelectItem> items;
                    for (const auto &t : listed) {
                        SearchSelectItem item{t.id, t.name};
                        DietaryTagData dot;
                        dot.name = t.name;
                        dot.colorText = t.color;
                        item.leading = [dot] { return DietaryTagPill::indicator(dot); };
                        items << item;
                    }
                    QWidget *context = searchTags;
                    const std::optional<QStringList> picked =
                        co_await SearchSelectDialog::showMulti(context, chosen, items, QStringLiteral("جستجوی تگ..."),
                                                               QStringLiteral("انتخاب تگ‌های رژیمی"));
                    // No result leaves the tags as they were, while an empty result passes this
                    // test and removes them all.
                    if (!alive || !picked) co_return;
                    // In the list's order; a chosen tag the list lacks is dropped.
                    alive->dietaryTags.clear();
                    // With a, b, c listed and c, a picked, the food ends up with a, c.
                    for (const auto &t : listed)
                        if (picked->contains(t.id)) alive->dietaryTags.push_back(t);
                    alive->touch();
                },
                QStringLiteral("food tags search"));
        });
    }

    tagsCol->addStretch(1);
    this->tagsBody = tagsBody;
}

} // namespace qiro::app
