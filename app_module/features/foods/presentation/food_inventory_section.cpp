/*
 * Lets the food form choose how an order draws on stock (not at all, through one automatic item,
 * or through a recipe of ingredients) and shows what the recipe costs against the price. The
 * choices live in the form state's formula. Changes of structure edit it, call render() to rebuild
 * the view and then touch() the state; typing only edits and touches. The state's changed signal
 * leads to refreshFigures(), which updates figures in place and leaves the input fields alone.
 * Loads, dialogs and the recipe draft are coroutines that check the section still exists after
 * each wait.
 */
#include "features/foods/presentation/food_inventory_section.h"
#include "features/foods/presentation/food_inventory_parts.h"
#include "features/foods/presentation/ingredient_quick_create_sheet.h"
#include "features/foods/presentation/new_ingredient_line_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/state/food_form_state.h"
#include "shared/components/app_images.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace qiro::app {

using namespace inventory_parts;

namespace {

Q_LOGGING_CATEGORY(lcFoodInventory, "qiro.foods.inventory")

using Json = common::json::Json;

using namespace foodsections;

// A missing price, an in-stock or profitable figure, a loss: the theme's status tones.
QColor amberTone(const ThemeData &t) { return t.status.warning; }

QColor tealTone(const ThemeData &t) { return t.status.active; }

QColor redTone(const ThemeData &t) { return t.status.danger; }

QString toman(double amount) { return MoneyFormatter::formatPriceWithCurrency(QVariant(amount)); }

// Defers a rebuild until the control that asked for it has finished its own event.
template <class F>
void later(QObject *owner, F fn) {
    // Handlers run through here end in render(), which clears the layout holding the very control
    // that was pressed. A zero timer lets that control return from its event first. The guard is
    // tested again before the call, so fn may use the owner without a check of its own.
    QPointer<QObject> guard(owner);
    QTimer::singleShot(0, owner, [guard, fn] {
        if (guard) fn();
    });
}

// The cost's share of the price, in the primary colour, the rest teal while in profit.
class CostBar : public QWidget {
public:
    // The share is a fraction of the full width, where 1 fills the bar.
    CostBar(double share, bool tealRest) : share_(share), tealRest_(tealRest) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const ThemeData &t = AppTheme::of(this);
        // The cost part begins at the reading edge. In a 200 px bar a share of 0.35 is 70 px wide,
        // and right to left it starts at x = 130.
        const qreal w = width() * share_;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF used(rtl ? width() - w : 0, 0, w, height());
        // The rest is painted over the full width first and the cost part on top of it, so the
        // order of the two matters. With a share of 1 there is no rest to show.
        if (tealRest_ && share_ < 1) {
            p.setBrush(t.status.active);
            p.drawRoundedRect(QRectF(rect()), 2, 2);
        }
        p.setBrush(withOpacity(t.colors.primary, 0.7));
        p.drawRoundedRect(used, 2, 2);
    }

private:
    double share_;
    bool tealRest_;
};

// The quick sheet's coroutine, with everything it uses copied into its frame.
QCoro::Task<std::optional<SearchSelectItem>> quickCreateItem(QWidget *context, FoodSectionsBackend *backend,
                                                             std::vector<UnitCategory> categories, QString search,
                                                             std::optional<QString> venueId,
                                                             std::shared_ptr<std::map<QString, Ingredient>> created) {
    // Blank search text counts as no name at all. Other text is passed on as typed, not trimmed.
    const std::optional<QString> initial = search.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(search);
    // The sheet works on the backend through a reference, so the object behind the pointer has to
    // outlive the sheet.
    const std::optional<Ingredient> made =
        co_await IngredientQuickCreateSheet::show(context, *backend, categories, initial, venueId);
    if (!made) co_return std::nullopt;
    (*created)[made->id] = *made;
    // A list item carries only the id and texts. The complete ingredient goes into the shared map,
    // where showIngredientPicker finds it once this item is chosen.
    SearchSelectItem item;
    item.value = made->id;
    item.label = made->name;
    item.subtitle = made->displayUnit();
    co_return item;
}

} // namespace

// ---------------------------------------------------------------- section

FoodInventorySection::FoodInventorySection(FoodsPageDeps deps, FoodFormState *state, bool canManage, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), state_(state), canManage_(canManage) {
    setObjectName(QStringLiteral("food_inventory_section"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::md);
    // Typing anywhere in the form (the food's price, its name) moves the figures.
    connect(state_, &StateBase::changed, this, [this] { refreshFigures(); });
    // Draws the view before any answer is in. Each load renders again when it finishes, in
    // whatever order they end.
    render();
    if (deps_.branches) deps_.branches(); // new ingredients are priced per branch at save: start the lookup
    common::spawn(loadIngredients(), QStringLiteral("ingredients load"));
    common::spawn(loadUnitCategories(), QStringLiteral("unit categories load"));
    // Only a food that already exists can have a stored formula.
    if (state_->isEditing()) common::spawn(loadFormula(), QStringLiteral("food formula load"));
}

// Controls read this when they are built, so a change of the save flag reaches their enabled state
// only at the next render().
bool FoodInventorySection::editable() const { return canManage_ && state_ && !state_->isSaving; }

std::optional<QString> FoodInventorySection::selectedBranchId() const { return deps_.context.state().selectedBranchId; }

// A failed load is logged and leaves the answer empty. The list is then cleared and
// ingredientsLoaded is emitted all the same, so the signal means the attempt is over, not that it
// succeeded.
QCoro::Task<void> FoodInventorySection::loadIngredients() {
    QPointer<FoodInventorySection> self(this);
    std::vector<Json> answer;
    const QString noSearch; // named: GCC 12 destroys a temporary inside co_await twice
    try {
        if (deps_.sections) answer = co_await deps_.sections->listIngredients(noSearch);
    } catch (const std::exception &e) {
        qCWarning(lcFoodInventory) << "ingredients not loaded:" << e.what();
    }
    // The form may have closed during the wait. From here on members are used, so this test has to
    // come first.
    if (!self) co_return;
    ingredients_.clear();
    for (const Json &j : answer)
        ingredients_.push_back(Ingredient::fromJson(j));
    render();
    emit ingredientsLoaded();
}

// Unlike the ingredient load, a failure is kept as text for the user. buildAutoSettings shows a
// placeholder while loading, then either this error or the selection field.
QCoro::Task<void> FoodInventorySection::loadUnitCategories() {
    QPointer<FoodInventorySection> self(this);
    std::vector<Json> answer;
    std::optional<QString> error;
    try {
        if (deps_.sections) answer = co_await deps_.sections->listUnitCategories();
    } catch (...) {
        error = userMessage(std::current_exception());
    }
    if (!self) co_return;
    unitCategoriesLoading_ = false;
    unitCategoriesError_ = error;
    unitCategories_.clear();
    for (const Json &j : answer)
        unitCategories_.push_back(UnitCategory::fromJson(j));
    render();
}

// Does nothing for a food without an id. A failed or empty answer leaves the formula untouched and
// emits no formulaLoaded.
QCoro::Task<void> FoodInventorySection::loadFormula() {
    QPointer<FoodInventorySection> self(this);
    if (!deps_.sections || !state_ || !state_->foodId()) co_return;
    // The id is copied before the wait, so the request does not depend on the state staying alive.
    const QString foodId = *state_->foodId();
    std::optional<Json> formula;
    try {
        formula = co_await deps_.sections->getFoodFormula(foodId);
    } catch (...) {
        // No formula, or none readable: the food stays unlinked.
    }
    if (!self || !state_ || !formula) co_return;
    // The order counts: fill the formula, rebuild the cards for its lines, then announce the
    // change. Announcing first would refresh labels that still belong to the old lines.
    state_->formula.populate(*formula);
    render();
    state_->touch();
    emit formulaLoaded();
}

// Ignored while a save runs or without the right to manage. Only the mode changes: the recipe's
// lines and the automatic settings stay in the state, so switching back shows them again.
void FoodInventorySection::setMode(FoodInventoryMode mode) {
    if (!editable()) return;
    state_->formula.mode = mode;
    render();
    state_->touch();
}

// addIngredient refuses an ingredient that is already in the recipe. The formula is then
// unchanged, so neither a render nor a touch is needed.
void FoodInventorySection::addIngredientLine(const Ingredient &ingredient) {
    if (!state_) return;
    if (!state_->formula.addIngredient(ingredient)) {
        QiroToast::showError(QStringLiteral("ماده تکراری"), this,
                             QStringLiteral("این ماده اولیه قبلاً به فرمول اضافه شده است."));
        return;
    }
    render();
    state_->touch();
}

// Also takes the -1 that indexOf gives for a line that has gone in the meantime, so callers can
// pass its result on unchecked.
void FoodInventorySection::removeLine(int index) {
    if (!state_ || index < 0 || index >= int(state_->formula.lines.size())) return;
    state_->formula.lines.erase(state_->formula.lines.begin() + index);
    render();
    state_->touch();
}

void FoodInventorySection::lineChanged() {
    if (state_) state_->touch(); // the figures follow through the state's change
}

// Offers the loaded ingredients in a search dialog and adds the chosen one as a line. When the
// user may manage the form, the dialog can also create an ingredient on the spot.
QCoro::Task<void> FoodInventorySection::showIngredientPicker() {
    QPointer<FoodInventorySection> self(this);
    if (!state_) co_return;
    QList<SearchSelectItem> items;
    for (const auto &i : ingredients_) {
        // Ingredients already in the recipe are left out, so the duplicate message in
        // addIngredientLine is rarely reached from here.
        if (state_->formula.indexOf(i.id) >= 0) continue;
        SearchSelectItem item;
        item.value = i.id;
        item.label = i.name;
        item.subtitle = QStringLiteral("واحد: ") + i.displayUnit();
        // Copied because the dialog asks for the avatar later, when the loop's reference no longer
        // holds.
        const auto thumbnail = i.thumbnailUrl;
        const auto image = i.imageUrl;
        item.leading = [thumbnail, image] { return new AppIngredientAvatar(thumbnail, image, 28, AppIcon::grain); };
        items.push_back(item);
    }
    // Shared between this coroutine and the create callback, so an ingredient made inside the
    // dialog can be read here after it closes.
    auto created = std::make_shared<std::map<QString, Ingredient>>();
    SearchSelectOptions options;
    if (canManage_ && deps_.sections) {
        // The callback receives copies and no pointer to the section, so it can run even if the
        // section goes away while the dialog is open. Categories that arrive after this point are
        // not seen by it.
        FoodSectionsBackend *backend = deps_.sections;
        const std::vector<UnitCategory> categories = unitCategories_;
        const std::optional<QString> venue = state_->venueId;
        options.onQuickCreate = [backend, categories, venue, created](QWidget *context, QString search) {
            return quickCreateItem(context, backend, categories, search, venue, created);
        };
        options.quickCreateTooltip = QStringLiteral("تعریف ماده اولیه جدید");
    }
    // Named locals, like noSearch in loadIngredients, so that no temporary is created inside the
    // co_await.
    const std::optional<QString> none;
    const QString hint = QStringLiteral("جستجوی ماده اولیه...");
    const QString title = QStringLiteral("افزودن ماده مصرفی به فرمول");
    const std::optional<QString> chosen = co_await SearchSelectDialog::show(this, none, items, hint, title, options);
    if (!self || !chosen || chosen->isEmpty()) co_return;
    // The created ones are looked up first, because ingredients_ does not hold them yet. The new
    // ingredient is put at the front of that list, so the cards can resolve it and the next picker
    // knows it without another load.
    if (const auto it = created->find(*chosen); it != created->end()) {
        ingredients_.insert(ingredients_.begin(), it->second);
        addIngredientLine(it->second);
        co_return;
    }
    // An id found in neither place adds nothing.
    for (const auto &i : ingredients_)
        if (i.id == *chosen) {
            addIngredientLine(i);
            co_return;
        }
}

// Asks the assistant for a recipe and merges the answer into the formula. The drafting flag is set
// before the wait and blocks a second run until this one ends.
QCoro::Task<void> FoodInventorySection::triggerRecipeDraftAssist() {
    QPointer<FoodInventorySection> self(this);
    if (!state_ || !deps_.recipeAssistant || state_->formula.isDraftingRecipe) co_return;
    const QString name = state_->name.trimmed();
    // An existing food can be identified by its id, so a name is required only for a new one.
    if (name.isEmpty() && !state_->isEditing()) {
        QiroToast::showError(
            QStringLiteral("نام آیتم نامشخص"), this,
            QStringLiteral("لطفاً نام آیتم را وارد کنید تا هوش مصنوعی مواد اولیه متناسب با آن را پیشنهاد دهد."));
        co_return;
    }
    state_->formula.isDraftingRecipe = true;
    // Rendered after the flag is set, so the button turns into its loading form.
    render();
    // Only what is known is sent: a new food goes without food_id, and an edited food with a blank
    // name goes without food_name.
    Json body = Json::object();
    if (state_->foodId()) body["food_id"] = state_->foodId()->toStdString();
    if (!name.isEmpty()) body["food_name"] = name.toStdString();
    if (state_->venueId) body["venue_id"] = state_->venueId->toStdString();
    RecipeDraftAssistant *assistant = deps_.recipeAssistant;
    // Failures are carried out of the catch block because a handler may not contain co_await, and
    // so that errors from the request and from the merge end in the same message.
    std::exception_ptr failure;
    Json data;
    try {
        data = co_await assistant->draftRecipe(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !state_) co_return;
    // The merge needs the unit categories, so they are fetched now if none are there. If that
    // fails too, the merge runs with an empty list.
    if (!failure && unitCategories_.empty()) co_await loadUnitCategories();
    // Checked again because the line above may have waited a second time.
    if (!self || !state_) co_return;
    bool lowMargin = false;
    if (!failure) {
        // The merge reads an answer from outside and may throw as well. Its failure is reported
        // like one of the request.
        try {
            lowMargin = state_->formula.mergeRecipeDraft(data, ingredients_, unitCategories_);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در تحلیل فرمولاسیون"), this, userMessage(failure));
    } else if (lowMargin) {
        QiroToast::showWarning(
            QStringLiteral(
                "فرمول با موفقیت پیشنهاد شد، اما بر اساس هزینه مواد اولیه، حاشیه سود این غذا کمتر از حد مطلوب است."),
            QStringLiteral("هشدار حاشیه سود پایین"), this);
    }
    // Reached after success and failure alike. The flag has to fall before render(), or the button
    // would be rebuilt still loading and the guard at the top would refuse every later draft.
    state_->formula.isDraftingRecipe = false;
    render();
    state_->touch();
    // Emitted after a failure too, so a listener learns that the draft has ended, not that lines
    // were added.
    emit recipeDraftFinished();
}

// Returns whether the formula is fit to be saved, after creating the ingredients that exist only
// as drafts. The steps are: refuse an empty recipe, create new ingredients one by one, then check
// the amounts. Each refusal shows its own message.
QCoro::Task<bool> FoodInventorySection::prepareFormulaForSave() {
    QPointer<FoodInventorySection> self(this);
    // In the other two modes there is no recipe to prepare, so the save may go on.
    if (!state_ || state_->formula.mode != FoodInventoryMode::formula) co_return true;
    // This reference and the loop index are held across the waits below, so no line may be added
    // or removed while this runs.
    auto &lines = state_->formula.lines;
    if (lines.empty()) {
        QiroToast::showError(QStringLiteral("فرمول خالی"), this,
                             QStringLiteral("حداقل یک ماده اولیه برای دستور تهیه وارد کنید."));
        co_return false;
    }
    QStringList branchIds;
    // The chosen branch, else the session's. It serves only when the lookup yields no branch of
    // this venue: for venue v1 with branches b1 of v1 and b2 of v2 the list is b1, and without b1
    // it is the fallback alone.
    std::optional<QString> fallbackBranch = deps_.context.state().selectedBranchId;
    if (!fallbackBranch) fallbackBranch = deps_.context.state().sessionBranchId;
    if (deps_.branches)
        for (const auto &b : deps_.branches())
            if (!state_->venueId || b.venueId == *state_->venueId) branchIds << b.id;
    if (branchIds.isEmpty() && fallbackBranch && !fallbackBranch->isEmpty()) branchIds << *fallbackBranch;
    bool created = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines that point to a stored ingredient need no request, which includes those created by
        // an earlier attempt.
        if (!lines[i].isNew) continue;
        const QString name = newIngredientName(lines[i]);
        if (name.isEmpty()) {
            QiroToast::showError(QStringLiteral("نام ماده اولیه نامشخص"), this,
                                 QStringLiteral("لطفاً نام ماده اولیه جدید را مشخص کنید."));
            co_return false;
        }
        const Json body = newIngredientBody(lines[i], state_->venueId, unitCategories_, branchIds);
        FoodSectionsBackend *backend = deps_.sections;
        std::exception_ptr failure;
        Json made;
        try {
            // Thrown inside the try so that a missing backend takes the same path as a refused
            // request.
            if (!backend) throw AppError(AppErrorCode::serverError, QStringLiteral("انبار در دسترس نیست"));
            made = co_await backend->createIngredient(body);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !state_) co_return false;
        if (failure) {
            QString detail = userMessage(failure);
            // Rethrown only to find its type. When the error names problems per field, those
            // messages replace the general one, one per line. Any other error keeps the general
            // text.
            try {
                std::rethrow_exception(failure);
            } catch (const AppError &e) {
                QStringList messages;
                for (const auto &[field, message] : e.errors().entries())
                    messages << message;
                if (!messages.isEmpty()) detail = messages.join(QLatin1Char('\n'));
            } catch (...) {
            }
            QiroToast::showError(
                QStringLiteral("خطا در ایجاد ماده اولیه"), this,
                QStringLiteral("ایجاد ماده اولیه «%1» در انبار با خطا مواجه شد:\n%2").arg(name, detail));
            // Lines created before the failing one exist in stock now, so the ingredient list is
            // fetched again even though the save stops.
            if (created) common::spawn(loadIngredients(), QStringLiteral("ingredients reload"));
            render();
            co_return false;
        }
        // Written back right after each request. If the third of three creations fails, the first
        // two are no longer new, and the next attempt sends only the third.
        lines[i].ingredient = Ingredient::fromJson(made);
        lines[i].isNew = false;
        created = true;
    }
    if (created) common::spawn(loadIngredients(), QStringLiteral("ingredients reload"));
    // Rendered before the amounts are checked, so created ingredients move to the group of
    // existing ones even if the check below stops the save.
    render();
    for (const auto &line : lines) {
        // Text that yields no number is refused together with zero and negative amounts. The first
        // such line stops the check and is named in the message.
        const auto q = number_text::asDoubleOrNull(line.quantity);
        if (!q || *q <= 0) {
            QiroToast::showError(
                QStringLiteral("مقدار نامعتبر"), this,
                QStringLiteral("مقدار مصرفی ماده «%1» باید یک عدد مثبت باشد.").arg(line.ingredient.name));
            co_return false;
        }
    }
    co_return true;
}

// ---------------------------------------------------------------- view

void FoodInventorySection::resizeEvent(QResizeEvent *e) {
    // buttonRow_ is null unless the recipe view is shown and editable. Turning the row in place
    // avoids a full render() on every step of a resize, which would replace the field being typed
    // in.
    QWidget::resizeEvent(e);
    // The two buttons side by side need room; on a narrow window they stack.
    if (buttonRow_)
        buttonRow_->setDirection(width() < kStackedBelow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Replaces only the chip and keeps its holder, so it can run on each state change as well as
// during render().
void FoodInventorySection::renderStatusChip() {
    if (!chipHolder_) return;
    clearLayout(chipHolder_->layout());
    if (!state_) return;
    AppStatusChip *chip = nullptr;
    switch (state_->formula.mode) {
    case FoodInventoryMode::formula:
        // The number is the count of lines, existing and new together, in Persian digits.
        chip = new AppStatusChip(QStringLiteral("فرمول ساخت (") +
                                     common::toPersianDigits(QString::number(state_->formula.lines.size())) +
                                     QStringLiteral(")"),
                                 AppStatusChipType::success);
        break;
    case FoodInventoryMode::automatic:
        chip = new AppStatusChip(QStringLiteral("کالای مستقیم"), AppStatusChipType::success);
        break;
    case FoodInventoryMode::none:
        chip = new AppStatusChip(QStringLiteral("غیرمتصل"), AppStatusChipType::neutral);
        break;
    }
    chip->setObjectName(QStringLiteral("food_inventory_status_chip"));
    chipHolder_->layout()->addWidget(chip);
}

// Rebuilds the whole section from the state. Fields lose their focus and caret, so it serves
// changes of mode or lines and finished loads, while typing goes through refreshFigures().
void FoodInventorySection::render() {
    clearLayout(layout_);
    // These point to widgets that were just removed with the layout. They are reset before
    // anything else, since refreshFigures() would otherwise write to them, and views that are not
    // built this time leave them empty.
    shareLabels_.clear();
    priceLabels_.clear();
    baseLabels_.clear();
    costHolder_ = nullptr;
    buttonRow_ = nullptr;
    autoSentence_ = nullptr;
    if (!state_) return;

    // The mode's chip beside the title (in the sheet's header it cut the title short on a narrow window).
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QStringLiteral("اتصال به انبار و فرمولاسیون"), 15, 700), 1);
    chipHolder_ = new QWidget;
    auto *chipRow = new QHBoxLayout(chipHolder_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    renderStatusChip();
    titleRow->addWidget(chipHolder_);
    layout_->addLayout(titleRow);
    layout_->addWidget(label(QStringLiteral("نحوه کسر موجودی انبار را هنگام سفارش این غذا مشخص کنید:"), 12, 400,
                             roles::onSurfaceVariant));

    AppSlidingTabBar::Params tabs;
    // Labels only: with icons the three labels were cut short on a narrow window.
    tabs.items = {{int(FoodInventoryMode::none), QStringLiteral("بدون انبار"), AppIcon::none, nullptr},
                  {int(FoodInventoryMode::automatic), QStringLiteral("ردیابی خودکار"), AppIcon::none, nullptr},
                  {int(FoodInventoryMode::formula), QStringLiteral("فرمول ساخت"), AppIcon::none, nullptr}};
    tabs.selectedValue = int(state_->formula.mode);
    QPointer<FoodInventorySection> self(this);
    tabs.onChanged = [self](const QVariant &v) {
        if (!self) return;
        const auto mode = FoodInventoryMode(v.toInt());
        // Deferred because setMode() renders, which removes the tab bar that is still reporting
        // this change.
        later(self, [self, mode] { self->setMode(mode); });
    };
    auto *bar = new AppSlidingTabBar(std::move(tabs));
    bar->setObjectName(QStringLiteral("food_inventory_mode_tabs"));
    layout_->addWidget(bar);

    const QString foodName = state_->name.trimmed();
    if (state_->formula.mode == FoodInventoryMode::automatic) {
        auto *card = new TintBox([](const ThemeData &t) { return t.colors.surfaceContainerLow; },
                                 [](const ThemeData &t) { return t.colors.outlineVariant; });
        card->setObjectName(QStringLiteral("food_inventory_auto_card"));
        auto *head = new QHBoxLayout;
        head->addWidget(new IconView(AppIcon::sparkle, 18, roles::primary));
        head->addWidget(
            label(QStringLiteral("ردیابی خودکار در انبار (فرمول تک‌ماده‌ای)"), 13,
                  700),
            1);
        card->content()->addLayout(head);
        auto *sentence = label(
            QStringLiteral("یک قلم کالا با نام «") + (foodName.isEmpty() ? QStringLiteral("این غذا") : foodName) +
                QStringLiteral(
                    "» در انبار ایجاد شده و فرمول تک‌ماده‌ای آن تنظیم می‌گردد."),
            12, 400, roles::onSurfaceVariant);
        sentence->setObjectName(QStringLiteral("food_inventory_auto_sentence"));
        autoSentence_ = sentence;
        card->content()->addWidget(sentence);
        card->content()->addWidget(divider());
        card->content()->addWidget(buildAutoSettings());
        layout_->addWidget(card);
    } else if (state_->formula.mode == FoodInventoryMode::formula) {
        auto *card = new TintBox([](const ThemeData &t) { return t.colors.surfaceContainerLow; },
                                 [](const ThemeData &t) { return t.colors.outlineVariant; });
        card->setObjectName(QStringLiteral("food_inventory_formula_card"));
        auto *head = new QHBoxLayout;
        head->addWidget(new IconView(AppIcon::grain, 18, roles::primary));
        head->addWidget(label(QStringLiteral("فرمولاسیون و مواد اولیه"), 13, 700), 1);
        card->content()->addLayout(head);
        card->content()->addWidget(label(
            QStringLiteral(
                "مواد تشکیل‌دهنده و دستور آماده‌سازی این غذا را مشخص کنید تا در هر سفارش، موجودی انبار به تفکیک کسر شود."),
            12, 400, roles::onSurfaceVariant));
        card->content()->addWidget(divider());
        card->content()->addWidget(buildFormulaView());
        layout_->addWidget(card);
    }
    layout_->addStretch(1);
    // The builders leave the share and price labels and the cost holder empty. This call fills
    // them, so it has to come after all cards are in place.
    refreshFigures();
}

// Shows the unit category as a placeholder, an error or a field, depending on how the load stands.
// The amount field below it is there in all three cases.
QWidget *FoodInventorySection::buildAutoSettings() {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::m);
    if (unitCategoriesLoading_) {
        auto *placeholder = new TintBox([](const ThemeData &t) { return t.colors.surfaceContainerHigh; });
        placeholder->setFixedHeight(48);
        col->addWidget(placeholder);
    } else if (unitCategoriesError_) {
        col->addWidget(
            new ErrorBanner(QStringLiteral("خطا در دریافت دسته‌بندی‌های واحد: ") +
                            *unitCategoriesError_));
    } else {
        // A reference, so the default goes into the state itself and the state agrees with what
        // the field shows. A category that was already chosen is kept. If no default is found, the
        // next render tries again.
        auto &auto_ = state_->formula.autoUnitCategoryId;
        if (!auto_) auto_ = FoodFormulaState::defaultCountCategory(unitCategories_);
        auto *select = new AppSelectInputField;
        select->setObjectName(QStringLiteral("food_inventory_auto_unit_category"));
        select->setPlaceholder(QStringLiteral("انتخاب دسته‌بندی واحد..."));
        select->setTitle(QStringLiteral("انتخاب دسته‌بندی واحد سنجش"));
        select->setSearchHint(QStringLiteral("جستجو..."));
        select->setItems(categoryItems(unitCategories_));
        select->setValue(auto_);
        select->setEnabled(editable());
        QPointer<FoodInventorySection> self(this);
        select->setOnChanged([self](const std::optional<QString> &v) {
            // An empty selection is ignored, so the category can be changed here but not cleared.
            if (!self || !self->state_ || !v || v->isEmpty()) return;
            self->state_->formula.autoUnitCategoryId = *v;
            self->state_->touch();
        });
        col->addWidget(select);
    }
    auto *quantity = new AppTextField;
    quantity->setObjectName(QStringLiteral("food_inventory_auto_quantity"));
    quantity->setLabel(QStringLiteral("مقدار کسر از انبار در هر سفارش"));
    quantity->setHint(QStringLiteral("1"));
    // Stock is often counted by weight: half a kilogram per order must be typeable.
    quantity->setKeyboardType(AppKeyboardType::numberDecimal);
    quantity->setPrefixIcon(AppIcon::locationOn);
    // Set before the signal is connected, so filling the field does not count as an edit by the
    // user.
    quantity->controller()->setText(state_->formula.autoQuantity);
    quantity->setEnabled(editable());
    connect(quantity->controller(), &AppTextController::textChanged, this, [this](const QString &t) {
        if (!state_) return;
        // The raw text is stored, so a half-typed number such as "0." survives until it is
        // completed.
        state_->formula.autoQuantity = t;
        state_->touch();
    });
    col->addWidget(quantity);
    return box;
}

// Builds the recipe view from top to bottom: cost card, buttons, lines, notes. It is called from
// render(), which has reset the label lists that the line cards fill again.
QWidget *FoodInventorySection::buildFormulaView() {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::sm);
    auto &f = state_->formula;
    QPointer<FoodInventorySection> self(this);
    if (!f.lines.empty()) {
        // An empty place for the cost card, made only when there are lines to add up.
        // refreshFigures() puts a new card into it on each change.
        costHolder_ = new QWidget;
        auto *holder = new QVBoxLayout(costHolder_);
        holder->setContentsMargins(0, 0, 0, 0);
        col->addWidget(costHolder_);
        col->addSpacing(4);
    }
    col->addWidget(label(QStringLiteral("مواد مصرفی (به ازای هر پرس)"), 13, 700));
    if (editable()) {
        // Uses the current width because resizeEvent acts only on later changes.
        auto *row = new QBoxLayout(width() < kStackedBelow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        buttonRow_ = row;
        row->setSpacing(AppSpacing::sm);
        auto *ai =
            new AppButton(f.isDraftingRecipe ? QStringLiteral("در حال تحلیل...") : QStringLiteral("پیشنهاد هوش مصنوعی"),
                          AppButtonType::ai, AppIcon::sparkle);
        ai->setObjectName(QStringLiteral("food_inventory_ai"));
        ai->setLoading(f.isDraftingRecipe);
        ai->setEnabled(deps_.recipeAssistant != nullptr);
        // The button works only with an assistant present. The deferred call may use self
        // directly, since later() has checked it.
        ai->setOnPressed([self] {
            later(self, [self] { common::spawn(self->triggerRecipeDraftAssist(), QStringLiteral("recipe draft")); });
        });
        auto *add = new AppButton(QStringLiteral("افزودن ماده اولیه"), AppButtonType::outline, AppIcon::add);
        add->setObjectName(QStringLiteral("food_inventory_add"));
        add->setOnPressed([self] {
            later(self, [self] { common::spawn(self->showIngredientPicker(), QStringLiteral("ingredient picker")); });
        });
        ai->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(ai, 1);
        row->addWidget(add, 1);
        col->addLayout(row);
    }
    if (f.lines.empty()) {
        auto *empty = new TintBox([](const ThemeData &t) { return t.colors.surfaceContainer; });
        empty->setObjectName(QStringLiteral("food_inventory_empty"));
        auto *icon = new IconView(AppIcon::grain, 40, roles::onSurfaceVariant);
        empty->content()->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = label(
            QStringLiteral("هنوز ماده اولیه‌ای برای این غذا تعریف نشده است."),
            12, 400, roles::onSurfaceVariant);
        text->setAlignment(Qt::AlignCenter);
        empty->content()->addWidget(text);
        if (editable()) {
            auto *first = new AppButton(QStringLiteral("افزودن اولین ماده اولیه"), AppButtonType::secondary);
            first->setObjectName(QStringLiteral("food_inventory_add_first"));
            first->setOnPressed([self] {
                later(self,
                      [self] { common::spawn(self->showIngredientPicker(), QStringLiteral("ingredient picker")); });
            });
            empty->content()->addWidget(first, 0, Qt::AlignHCenter);
        }
        col->addWidget(empty);
    } else {
        // The lines are shown in two groups, but each card gets the index in the full list. New
        // lines at 0 and 2 and an existing one at 1 give existing = {1} and fresh = {0, 2}.
        std::vector<int> existing, fresh;
        for (int i = 0; i < int(f.lines.size()); ++i)
            (f.lines[i].isNew ? fresh : existing).push_back(i);
        // With only existing lines this heading would add nothing to the one above, so it needs
        // both groups. The heading for new lines appears whenever there is one.
        if (!existing.empty() && !fresh.empty())
            col->addWidget(label(QStringLiteral("مواد اولیه موجود در انبار (") +
                                     common::toPersianDigits(QString::number(existing.size())) + QStringLiteral(")"),
                                 12, 700, roles::onSurfaceVariant));
        for (int i : existing)
            col->addWidget(existingLineCard(i));
        if (!fresh.empty()) {
            auto *head = new QHBoxLayout;
            head->setSpacing(AppSpacing::s);
            auto *freshHeading = label(QStringLiteral("مواد اولیه پیشنهادی جدید (") +
                                           common::toPersianDigits(QString::number(fresh.size())) + QStringLiteral(")"),
                                       12, 700, roles::onSurfaceVariant);
            // One line beside its pill: a wrapping label gives its width to the stretch.
            freshHeading->setObjectName(QStringLiteral("food_formula_new_heading"));
            freshHeading->setWordWrap(false);
            head->addWidget(freshHeading);
            head->addWidget(new Pill(
                QStringLiteral("پیش‌نویس انبار"),
                [](const ThemeData &t) { return withOpacity(t.colors.primary, 0.12); }, roles::primary));
            head->addStretch(1);
            col->addLayout(head);
            for (int i : fresh)
                col->addWidget(newLineCard(i));
        }
    }
    auto *notes = new AppTextField;
    notes->setObjectName(QStringLiteral("food_inventory_notes"));
    notes->setLabel(QStringLiteral("یادداشت یا دستور پخت (اختیاری)"));
    notes->setHint(QStringLiteral("مثال: زمان پخت ۱۰ دقیقه در دمای ۱۸۰ درجه"));
    notes->setMaxLines(3);
    notes->setMinLines(2);
    notes->controller()->setText(f.notes);
    notes->setEnabled(editable());
    connect(notes->controller(), &AppTextController::textChanged, this, [this](const QString &t) {
        if (!state_) return;
        state_->formula.notes = t;
        state_->touch();
    });
    col->addWidget(notes);
    return box;
}

// The card reads from two sources: names, pictures and price come from the resolved ingredient,
// while object names and handlers use the id stored in the line.
QWidget *FoodInventorySection::existingLineCard(int index) {
    const FormulaLineDraft &line = state_->formula.lines[index];
    const Ingredient resolved = resolveIngredient(line.ingredient, ingredients_);
    auto *card = new TintBox([](const ThemeData &t) { return t.colors.surface; },
                             [](const ThemeData &t) { return t.colors.outlineVariant; });
    card->setObjectName(QStringLiteral("food_formula_line_") + line.ingredient.id);
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::sm);
    auto *avatar = new AppIngredientAvatar(resolved.thumbnailUrl, resolved.imageUrl, 34, AppIcon::grain);
    avatar->setObjectName(QStringLiteral("food_formula_avatar_") + line.ingredient.id);
    top->addWidget(avatar, 0, Qt::AlignTop);
    auto *name = label(resolved.name, 13, 700);
    name->setMaximumHeight(40);
    top->addWidget(name, 1);
    QPointer<FoodInventorySection> self(this);
    if (editable()) {
        auto *remove = new AppIconButton(AppIcon::deleteOutline, 20, 36, roles::error);
        remove->setObjectName(QStringLiteral("food_formula_remove_") + line.ingredient.id);
        remove->setToolTip(QStringLiteral("حذف ماده اولیه"));
        // The id is kept instead of the index because the removal runs later and removing another
        // line shifts the indexes. If the line is gone by then, indexOf gives -1 and removeLine
        // ignores it.
        const QString id = line.ingredient.id;
        remove->setOnPressed(
            [self, id] { later(self, [self, id] { self->removeLine(self->state_->formula.indexOf(id)); }); });
        top->addWidget(remove);
    }
    card->content()->addLayout(top);
    auto *bottom = new QHBoxLayout;
    auto *prices = new QVBoxLayout;
    prices->setSpacing(AppSpacing::xxs);
    const auto unit = ingredientUnitPrice(resolved, selectedBranchId());
    prices->addWidget(unit ? label(toman(*unit), 12, 500, roles::onSurfaceVariant)
                           : label(QStringLiteral("فاقد قیمت واحد"), 12, 600, amberTone));
    auto *share = label(QString(), 12, 700, roles::primary);
    share->setObjectName(QStringLiteral("food_formula_share_") + line.ingredient.id);
    // Recorded with the index, which holds until the next render() clears the list. The text is
    // left blank for refreshFigures().
    shareLabels_.emplace_back(index, share);
    prices->addWidget(share);
    bottom->addLayout(prices, 1);
    auto *controller = new AppTextController(line.quantity, card);
    AppAmountTextField::Options o;
    o.useGrouping = false;
    o.unitText = resolved.displayUnit();
    o.enabled = editable();
    auto *field = new AppAmountTextField(controller, o);
    field->setObjectName(QStringLiteral("food_formula_quantity_") + line.ingredient.id);
    field->setFixedWidth(130);
    const QString lineId = line.ingredient.id;
    // Looks the line up again at each keystroke and then only touches the state. A render() here
    // would replace the field under the user's cursor.
    connect(controller, &AppTextController::textChanged, this, [this, lineId](const QString &t) {
        const int i = state_ ? state_->formula.indexOf(lineId) : -1;
        if (i < 0) return;
        state_->formula.lines[i].quantity = t;
        lineChanged();
    });
    bottom->addWidget(field);
    card->content()->addLayout(bottom);
    return card;
}

// A card for a line whose ingredient is not in stock yet. Its price is shown as entered and can be
// edited through the sheet, and prepareFormulaForSave later creates the ingredient.
QWidget *FoodInventorySection::newLineCard(int index) {
    const FormulaLineDraft &line = state_->formula.lines[index];
    // Every action on this card finds its line through this id, so new lines need ids that differ
    // from each other. The index serves the object names and the label lists.
    const QString id = line.ingredient.id;
    auto *card = new TintBox([](const ThemeData &t) { return withOpacity(t.colors.primary, 0.04); },
                             [](const ThemeData &t) { return withOpacity(t.colors.primary, 0.3); });
    card->setObjectName(QStringLiteral("food_formula_new_line_") + QString::number(index));
    QPointer<FoodInventorySection> self(this);
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::s);
    top->addWidget(new IconView(AppIcon::addCircle, 18, roles::primary));
    // A name given in the line wins over the one of its ingredient. An empty one does not count.
    const QString shownName = line.name && !line.name->isEmpty() ? *line.name : line.ingredient.name;
    auto *name = label(shownName, 13, 700);
    name->setObjectName(QStringLiteral("food_formula_new_name_") + QString::number(index));
    name->setWordWrap(false);
    name->setElide(true);
    top->addWidget(name, 1);
    top->addWidget(new Pill(
        QStringLiteral("جدید"), [](const ThemeData &t) { return withOpacity(t.colors.primary, 0.14); },
        roles::primary));
    if (line.isInfinite)
        top->addWidget(new Pill(
            QStringLiteral("نامحدود"), [](const ThemeData &t) { return withOpacity(t.status.active, 0.16); }, tealTone,
            AppIcon::infinity));
    // Shared by the settings button and the price block. The index is looked up when the sheet
    // opens, not when the card is built.
    auto openSheet = [self, id] {
        later(self, [self, id] { self->showEditNewIngredientSheet(self->state_->formula.indexOf(id)); });
    };
    if (editable()) {
        auto *settings = new AppIconButton(AppIcon::settings, 20, 36);
        settings->setObjectName(QStringLiteral("food_formula_new_settings_") + QString::number(index));
        settings->setToolTip(QStringLiteral("ویرایش مشخصات ماده جدید"));
        settings->setOnPressed(openSheet);
        top->addWidget(settings);
        auto *remove = new AppIconButton(AppIcon::deleteOutline, 20, 36, roles::error);
        remove->setToolTip(QStringLiteral("حذف ماده اولیه"));
        remove->setOnPressed(
            [self, id] { later(self, [self, id] { self->removeLine(self->state_->formula.indexOf(id)); }); });
        top->addWidget(remove);
    }
    card->content()->addLayout(top);
    auto *bottom = new QHBoxLayout;
    auto *block = new TintBox({}, {}, 8);
    block->content()->setContentsMargins(AppSpacing::all(AppSpacing::xs));
    block->content()->setSpacing(AppSpacing::xxs);
    if (editable()) block->setOnTap(openSheet);
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(AppSpacing::xs);
    auto *price = label(QString(), 12, 500, roles::onSurfaceVariant);
    price->setObjectName(QStringLiteral("food_formula_new_price_") + QString::number(index));
    priceLabels_.emplace_back(index, price);
    priceRow->addWidget(price);
    priceRow->addWidget(new IconView(AppIcon::edit, 14, roles::onSurfaceVariant));
    priceRow->addStretch(1);
    block->content()->addLayout(priceRow);
    auto *base = label(QString(), 11, 400, roles::onSurfaceVariant);
    base->setObjectName(QStringLiteral("food_formula_new_base_") + QString::number(index));
    baseLabels_.emplace_back(index, base);
    block->content()->addWidget(base);
    auto *share = label(QString(), 12, 700, roles::primary);
    share->setObjectName(QStringLiteral("food_formula_new_share_") + QString::number(index));
    shareLabels_.emplace_back(index, share);
    block->content()->addWidget(share);
    bottom->addWidget(block, 1);
    auto *controller = new AppTextController(line.quantity, card);
    AppAmountTextField::Options o;
    o.useGrouping = false;
    const auto &category = line.ingredient.unitCategory;
    // The amount is counted in the category's base scale, even when the price was entered for
    // another scale. Without a base scale the ingredient's own unit is shown.
    o.unitText = category && category->baseScale ? category->baseScale->name : line.ingredient.displayUnit();
    o.enabled = editable();
    auto *field = new AppAmountTextField(controller, o);
    field->setObjectName(QStringLiteral("food_formula_new_quantity_") + QString::number(index));
    field->setFixedWidth(130);
    connect(controller, &AppTextController::textChanged, this, [this, id](const QString &t) {
        const int i = state_ ? state_->formula.indexOf(id) : -1;
        if (i < 0) return;
        state_->formula.lines[i].quantity = t;
        lineChanged();
    });
    bottom->addWidget(field);
    card->content()->addLayout(bottom);
    return card;
}

// Computes the summary afresh from the price, the lines and the chosen branch each time. Nothing
// is kept between calls, so the card cannot lag behind the state.
QWidget *FoodInventorySection::buildCostCard() {
    const FoodCostSummary s = computeFoodCost(state_->price, state_->formula.lines, ingredients_, selectedBranchId());
    auto *card = new TintBox([](const ThemeData &t) { return t.colors.surface; },
                             [](const ThemeData &t) { return t.colors.outlineVariant; });
    card->setObjectName(QStringLiteral("food_cost_summary"));
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::s);
    head->addWidget(new IconView(AppIcon::analytics, 18, roles::primary));
    head->addWidget(label(QStringLiteral("بهای تمام‌شده فرمول"), 13, 700), 1);
    if (s.showsMargin()) {
        const bool profit = s.isProfit();
        auto *pill = new Pill(
            common::toPersianDigits(s.marginText()) + QStringLiteral("٪ ") +
                (profit ? QStringLiteral("سود") : QStringLiteral("زیان")),
            [profit](const ThemeData &t) { return profit ? t.status.successSoft : t.status.dangerSoft; },
            [profit](const ThemeData &t) { return profit ? t.status.success : t.status.onDangerSoft; },
            profit ? AppIcon::trendingUp : AppIcon::trendingDown);
        // The icon gets its own tone, separate from the text color passed to the constructor.
        pill->setIconInk(profit ? ColorFn(tealTone) : ColorFn(redTone));
        pill->setObjectName(QStringLiteral("food_cost_margin"));
        head->addWidget(pill);
    }
    card->content()->addLayout(head);
    if (s.showsMargin()) {
        auto *bar = new CostBar(s.costShare(), s.isProfit());
        bar->setObjectName(QStringLiteral("food_cost_bar"));
        card->content()->addWidget(bar);
    }
    auto *figures = new QHBoxLayout;
    auto *first = new QVBoxLayout;
    first->addWidget(label(QStringLiteral("هزینه کل مواد:"), 11, 400, roles::onSurfaceVariant));
    // A total of zero is shown as unknown, not as a free dish.
    auto *cost = label(s.cost > 0 ? toman(s.cost) : QStringLiteral("نامشخص"), 14, 700);
    cost->setObjectName(QStringLiteral("food_cost_total"));
    first->addWidget(cost);
    figures->addLayout(first, 1);
    // Without a price there is nothing to set the cost against, so the profit column is left out
    // and the cost takes the full width.
    if (s.price > 0) {
        auto *second = new QVBoxLayout;
        second->addWidget(label(QStringLiteral("سود ناخالص هر پرس:"), 11, 400, roles::onSurfaceVariant));
        auto *profit = label(toman(s.profit), 14, 700, s.isProfit() ? ColorFn(tealTone) : ColorFn(redTone));
        profit->setObjectName(QStringLiteral("food_cost_profit"));
        second->addWidget(profit);
        figures->addLayout(second, 1);
    }
    card->content()->addLayout(figures);
    // Tells the reader that the total is incomplete, by the number of ingredients without a unit
    // price.
    if (s.missing > 0) {
        auto *warn = new QHBoxLayout;
        warn->setSpacing(AppSpacing::s);
        warn->addWidget(new IconView(AppIcon::infoOutline, 16, amberTone));
        auto *text =
            label(common::toPersianDigits(QString::number(s.missing)) +
                      QStringLiteral(" ماده اولیه فاقد قیمت واحد ثبت‌شده است."),
                  11, 500, [](const ThemeData &t) {
                      // Brown reads on light surfaces only; dark ones get a light amber.
                      return t.status.onWarningSoft;
                  });
        text->setObjectName(QStringLiteral("food_cost_missing"));
        warn->addWidget(text, 1);
        card->content()->addLayout(warn);
    }
    return card;
}

// Runs after each render() and on every change of the state. It replaces the chip and the cost
// card and rewrites label texts, but leaves the input fields as they are, so it can run while the
// user types.
void FoodInventorySection::refreshFigures() {
    if (!state_) return;
    renderStatusChip();
    if (costHolder_) {
        clearLayout(costHolder_->layout());
        costHolder_->layout()->addWidget(buildCostCard());
    }
    if (autoSentence_) {
        // The sentence names the food as it is typed.
        const QString name = state_->name.trimmed();
        autoSentence_->setText(
            QStringLiteral("یک قلم کالا با نام «") + (name.isEmpty() ? QStringLiteral("این غذا") : name) +
            QStringLiteral(
                "» در انبار ایجاد شده و فرمول تک‌ماده‌ای آن تنظیم می‌گردد."));
    }
    const auto branch = selectedBranchId();
    auto &lines = state_->formula.lines;
    for (const auto &[index, share] : shareLabels_) {
        // The indexes come from the last render(), and the state may report a change with fewer
        // lines before the next one. Such labels are skipped here and in the price loop.
        if (index >= int(lines.size())) continue;
        const auto &line = lines[index];
        const auto unit = lineUnitPrice(line, ingredients_, branch);
        // An amount of 0.2 at 500,000 per unit gives a share of 100,000. A missing price counts as
        // 0, and the label is then hidden, not shown as a zero cost.
        const double value = unit ? lineQuantity(line) * *unit : 0;
        share->setText(value > 0 ? QStringLiteral("سهم: ") + toman(value) : QString());
        share->setVisible(value > 0);
    }
    for (const auto &[index, price] : priceLabels_) {
        if (index >= int(lines.size())) continue;
        const auto &line = lines[index];
        const auto entered = enteredPrice(line);
        const auto &category = line.ingredient.unitCategory;
        // The scale the price was entered in comes first, then the category's base scale, then the
        // ingredient's own unit. It can thus differ from the unit beside the amount field, and the
        // base line below makes up for that.
        const QString priceUnit = line.unitScale                    ? line.unitScale->name
                                  : category && category->baseScale ? category->baseScale->name
                                                                    : line.ingredient.displayUnit();
        const QString baseUnit =
            category && category->baseScale ? category->baseScale->name : line.ingredient.displayUnit();
        // A price of zero is treated like a missing one, in both the text and the amber color.
        price->setText(entered && *entered > 0 ? toman(*entered) + QStringLiteral(" / ") + priceUnit
                                               : QStringLiteral("فاقد قیمت واحد"));
        price->setColorRole(entered && *entered > 0 ? ThemedLabel::ColorRole(roles::onSurfaceVariant) : amberTone);
        // newLineCard records one price and one base label under the same index, so each price
        // finds its partner here.
        for (const auto &[baseIndex, base] : baseLabels_) {
            if (baseIndex != index) continue;
            // The bracketed base price appears only when the price was entered in a scale whose
            // multiplier is not 1. Otherwise the label is blank and hidden.
            const bool shown = entered && scaleMultiplier(line) != 1;
            // baseUnitPrice is read without a test, and only when a price was entered. It
            // therefore has to yield a value whenever enteredPrice does.
            base->setText(shown ? QStringLiteral("(پایه: ") + toman(*baseUnitPrice(line)) + QStringLiteral(" / ") +
                                      baseUnit + QStringLiteral(")")
                                : QString());
            base->setVisible(shown);
        }
    }
}

// ---------------------------------------------------------------- new ingredient sheet

void FoodInventorySection::showEditNewIngredientSheet(int index) {
    if (!state_) return;
    // The sheet reports back when it is done, and by then the section may be gone, so the callback
    // holds a guarded pointer.
    QPointer<FoodInventorySection> self(this);
    NewIngredientLineSheet::show(this, state_, index, unitCategories_, [self] {
        if (!self || !self->state_) return;
        // The line's name, unit or pills may have changed, so the card is rebuilt before the state
        // announces the change and the figures are refreshed.
        self->render();
        self->state_->touch();
    });
}

} // namespace qiro::app
