// The food form's description written by the AI from the food's name, with the tags it suggests.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

// Connects the AI button to a request that fills the description and adds matching dietary tags to
// the form state. A click checks the name, then a coroutine sends what the form holds, waits, and
// applies the answer or shows the failure. The sheet, the button, the description field and
// tagChoices must be in place before this is called, because the handler works on copies taken
// here and not on the builder.
void FoodFormBuilder::wireAiDraft() {
    auto &deps = this->deps;
    auto *state = this->state;
    auto *sheet = this->sheet;
    auto *aiWrite = this->aiWrite;
    auto *description = this->description;
    auto &tagChoices = this->tagChoices;

    // Shared by the click handler, its coroutine and the builder, so it outlives whichever goes
    // first. It is made even without a button, so the builder's pointer is set either way.
    auto drafting = std::make_shared<bool>(false);
    if (aiWrite) {
        QObject::connect(aiWrite, &QPushButton::clicked, sheet, [=] {
            // A click during a running request is dropped, so two answers can't overwrite each
            // other.
            if (*drafting) return;
            const QString name = state->name.trimmed();
            if (name.isEmpty()) {
                QiroToast::showError(
                    QStringLiteral("نام آیتم نامشخص"), sheet,
                    QStringLiteral(
                        "لطفاً ابتدا نام آیتم را وارد کنید تا هوش مصنوعی بر اساس آن توضیحات را پیشنهاد دهد."));
                return;
            }
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    // Taken before the wait, since the sheet or the state can be destroyed while
                    // the request is out.
                    QPointer<QiroBottomSheet> self(sheet);
                    QPointer<FoodFormState> alive(state);
                    Json body = Json::object();
                    body["name"] = name.toStdString();
                    // Optional fields are left out when empty. Of several categories only the
                    // first is sent: with ids a and b, the body carries a.
                    if (!state->categoryIds.isEmpty()) body["category_id"] = state->categoryIds.front().toStdString();
                    if (state->venueId && !state->venueId->isEmpty()) body["venue_id"] = state->venueId->toStdString();
                    const QString existing = state->description.trimmed();
                    if (!existing.isEmpty()) body["existing_description"] = existing.toStdString();
                    *drafting = true;
                    state->touch();
                    Json answer;
                    std::exception_ptr failure;
                    try {
                        answer = co_await deps.backend.draftFoodAssist(body);
                    } catch (const common::WaitAbandoned &) {
                        // An abandoned wait is passed on and not stored as a failure, so it shows
                        // no toast.
                        throw;
                    } catch (...) {
                        // Kept for after the try block, so the check that the sheet and state
                        // still exist comes before the toast as well as before the success path.
                        failure = std::current_exception();
                    }
                    if (!self || !alive) co_return;
                    *drafting = false;
                    if (failure) {
                        alive->touch();
                        QiroToast::showError(QStringLiteral("خطا در ارتباط با هوش مصنوعی"), self, userMessage(failure));
                        co_return;
                    }
                    const QString text = lenient::textOr(answer, "description");
                    // A non-empty text replaces the whole field; an empty one leaves what was
                    // typed.
                    if (!text.isEmpty()) description->controller()->setText(text);
                    QStringList wanted;
                    const Json suggested = answer.value("suggested_dietary_tags", Json::array());
                    // Anything but an array counts as no suggestions. An entry that is not a
                    // string is matched by its JSON text, so the number 12 becomes "12".
                    if (suggested.is_array())
                        for (const Json &t : suggested)
                            wanted << (t.is_string() ? QString::fromStdString(t.get<std::string>())
                                                     : QString::fromStdString(t.dump()))
                                          .toLower();
                    // A tag matches when its name equals, holds or is held by a suggestion.
                    for (const FoodFormChoice &choice : tagChoices) {
                        const QString tagName = choice.name.toLower();
                        // Both sides are lower case by now: the suggestion "very spicy" matches a
                        // tag named "Spicy". Empty suggestions are skipped because every string
                        // contains the empty one, which would select all the tags.
                        const bool match = std::any_of(wanted.begin(), wanted.end(), [&](const QString &w) {
                            return !w.isEmpty() && (tagName == w || tagName.contains(w) || w.contains(tagName));
                        });
                        const bool chosen = std::any_of(alive->dietaryTags.begin(), alive->dietaryTags.end(),
                                                        [&](const auto &t) { return t.id == choice.id; });
                        // Tags are only added, never removed, and the id check keeps one already
                        // chosen from being added twice.
                        if (match && !chosen) alive->dietaryTags.push_back(choice);
                    }
                    alive->touch();
                },
                QStringLiteral("food draft assist"));
        });
    }

    this->drafting = drafting;
}

} // namespace qiro::app
