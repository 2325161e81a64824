/*
 * Runs the three-step wizard that gathers a menu, categories and foods into one model and sends
 * them as a single bulk request. User actions change the model, the step or the error text and
 * then call rebuild(), which clears the body and draws the current step again; typing is the
 * exception and writes straight into the model. Cards and fields therefore hold indexes, keys and
 * pointers that are good until the next change of the draft lists, so such a change must be
 * followed by a rebuild. next() checks a step before leaving it, and submit() validates the whole
 * model again before sending. Loaded menus, categories and venues arrive through watchers and may
 * change what is offered while the wizard is open.
 */
#include "features/catalog/presentation/catalog_setup_common.h"
#include "features/catalog/presentation/catalog_setup_pages.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/catalog/data/catalog_import_client.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/animated_horizontal_stepper.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::catalog {

using namespace parts;
namespace lenient = common::json::lenient;

namespace {

// These prefixes tell the two kinds of category key apart. What follows is a record id for an
// existing category and a position in newCategories for a draft, so draft keys shift when an
// earlier draft is removed.
const QString kExisting = QStringLiteral("existing:");
const QString kNew = QStringLiteral("new:");

// A key as an object name part ("existing:cat-1" -> "existing_cat-1").
QString keyName(const QString &key) {
    // Works on a copy because replace() changes the string in place; each colon is replaced, also
    // one inside an id.
    QString out = key;
    return out.replace(QLatin1Char(':'), QLatin1Char('_'));
}

// The mark of menus and categories that already exist.
QWidget *existingBadge() { return new AppStatusChip(QStringLiteral("موجود"), AppStatusChipType::info); }

AppIconButton *wizardIcon(AppIcon icon, const QString &name, const QString &tooltip, std::function<void()> onPressed) {
    auto *b = new AppIconButton(icon, 20, 36);
    b->setObjectName(name);
    b->setTooltip(tooltip);
    b->setOnPressed(std::move(onPressed));
    return b;
}

// A card's leading icon in a tinted square.
QWidget *leadingIcon(AppIcon icon) {
    // The colour comes from a function of the theme, not from a value fixed when the icon is made.
    auto *v = new AppIconView(icon, 22, [](const ThemeData &t) { return t.colors.primary; });
    v->setFixedSize(28, 28);
    return v;
}

// A card row: leading icon, a title line (with the badge) over a muted line, then the trailing widgets.
QHBoxLayout *summaryRow(AppIcon icon, const QString &title, const QString &line, bool existing,
                        QList<QWidget *> trailing = {}) {
    // The row is returned without a parent; the caller's addLayout() takes it over together with
    // its widgets.
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::m);
    row->addWidget(leadingIcon(icon), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(AppSpacing::sm);
    auto *name = text(title, 14, 700);
    name->setElide(true);
    // As wide as the name (the badge follows it), narrower only when the row is full.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleRow->addWidget(name);
    if (existing) titleRow->addWidget(existingBadge());
    // The stretch takes the spare width, which keeps the badge next to the name instead of at the
    // far end.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // An empty line leaves the second label out altogether, as the lone category card of the foods
    // step needs.
    if (!line.isEmpty()) {
        auto *sub = text(line, 12, 400, true);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    // The text column is the part that grows, so the trailing widgets end up at the far edge of
    // the card.
    row->addLayout(texts, 1);
    for (QWidget *w : trailing)
        row->addWidget(w, 0, Qt::AlignTop);
    return row;
}

} // namespace

// Sets up the frame once (stepper, body column, two footer buttons), subscribes to the data, and
// leaves all step content to rebuild(). The buttons stay for the life of the page; rebuild()
// changes just their labels and state.
CatalogSetupWizardPage::CatalogSetupWizardPage(CatalogPageContext ctx, QWidget *parent)
    : QiroBottomSheet(
          QiroBottomSheet::titled(QStringLiteral("انتخاب یا تعریف منو"), QStringLiteral("گام 1 از ۳"), true), parent),
      ctx_(std::move(ctx)),
      body_(QiroBottomSheet::newColumn(AppSpacing::m)),
      footer_(QiroBottomSheet::newRow(AppSpacing::md)),
      stepper_(new AnimatedHorizontalStepper({AppIcon::menuBook, AppIcon::category, AppIcon::restaurantMenu})) {
    setHeaderBottom(stepper_);
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("catalogSetupWizard"));
    stepper_->setObjectName(QStringLiteral("wizardStepper"));
    backButton_ = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, footer_);
    backButton_->setObjectName(QStringLiteral("wizardBack"));
    nextButton_ = new AppButton(QStringLiteral("مرحله بعد"), AppButtonType::primary, AppIcon::none, footer_);
    nextButton_->setObjectName(QStringLiteral("wizardNext"));
    for (AppButton *b : {backButton_, nextButton_}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        footer_->layout()->addWidget(b);
    }
    connect(backButton_, &AppButton::clicked, this, [this] { back(); });
    // The step is read at the click, so one connection serves all three steps: 0 and 1 go forward,
    // 2 starts the submit as a spawned coroutine.
    connect(nextButton_, &AppButton::clicked, this, [this] {
        if (step_ < 2)
            next();
        else
            common::spawn(submit(), QStringLiteral("catalog wizard submit"));
    });
    // The vendor's menus, categories and venues, as they load. Past the first
    // step a new answer redraws only when it changes what is offered.
    const auto take = [this] {
        // The offered ids are listed before the stored lists are replaced and again after. Past
        // the first step a redraw replaces the input fields, so it is skipped when both lists
        // match; a category that merely changed its name does not trigger one.
        QStringList before;
        for (const Category &c : filteredCategories())
            before << c.id;
        // While a list has no value, the last one received stays in use.
        if (const auto *menus = ctx_.catalog.state().menus().valueOrNull()) menus_ = menus->items;
        if (const auto *cats = ctx_.catalog.state().categories().valueOrNull()) categories_ = cats->items;
        QStringList after;
        for (const Category &c : filteredCategories())
            after << c.id;
        if (step_ == 0 || before != after) rebuild();
    };
    ctx_.catalog.state().menus().watch(this, take, false);
    ctx_.catalog.state().categories().watch(this, take, false);
    // The page works without a venues module; then no venue lists are watched.
    if (ctx_.venues)
        for (AsyncState<QList<Venue>> *list : {&ctx_.venues->venuesList(), &ctx_.venues->groupedBranches()}) {
            list->watch(this, take, false);
            list->ensureLoaded();
        }
    // Values that are already there are copied before the first drawing, so a catalog loaded
    // earlier shows at once.
    if (const auto *menus = ctx_.catalog.state().menus().valueOrNull()) menus_ = menus->items;
    if (const auto *cats = ctx_.catalog.state().categories().valueOrNull()) categories_ = cats->items;
    // Loading is asked for after the watchers are in place, so they are there when the answer
    // comes.
    ctx_.catalog.state().menus().ensureLoaded();
    ctx_.catalog.state().categories().ensureLoaded();
    rebuild();
    // After the first frame, and only while the wizard is still there.
    QPointer<CatalogSetupWizardPage> self(this);
    // The tracker is optional, and the page may be closed before the event loop gets to this call.
    QTimer::singleShot(0, this, [self] {
        if (self && self->ctx_.tracker)
            self->ctx_.tracker->trackView(QStringLiteral("catalog_setup_wizard"), QStringLiteral("catalog"));
    });
}

// submit() holds a copy of this shared flag and reads it after its wait, when the page itself may
// be gone.
CatalogSetupWizardPage::~CatalogSetupWizardPage() { *alive_ = false; }

// The context is taken by value, so it stays in the coroutine frame while the sheet is open, and
// the builder has its own copy. A successful submit ends the wait with true through closeWith().
QCoro::Task<std::optional<QVariant>> CatalogSetupWizardPage::show(QWidget *context, CatalogPageContext ctx) {
    auto builder = [ctx]() -> QWidget * { return new CatalogSetupWizardPage(ctx); };
    QiroBottomSheetShowOptions options;
    options.isDismissible = false;
    options.isFullScreen = true;
    options.enableDrag = false;
    co_return co_await QiroBottomSheet::show(context, builder, options);
}

QList<VenueChoice> CatalogSetupWizardPage::venueChoices() const { return venueChoicesOf(ctx_.venues); }

namespace {

// The records of a venue and those of none; all of them without a venue.
template <class Record>
QList<Record> ofVenue(const QList<Record> &all, const std::optional<QString> &venueId) {
    // For example, with venue "v1" chosen, records of "v1" and records without a venue stay in
    // their order, and a record of "v2" is left out. An empty id counts as no choice.
    if (!venueId || venueId->isEmpty()) return all;
    QList<Record> out;
    for (const Record &r : all)
        if (!r.venueId || *r.venueId == *venueId) out << r;
    return out;
}

} // namespace

QList<Menu> CatalogSetupWizardPage::filteredMenus() const { return ofVenue(menus_, model_.venueId); }

QList<Category> CatalogSetupWizardPage::filteredCategories() const { return ofVenue(categories_, model_.venueId); }

// Choosing the current venue again does nothing, so the menu picked for it is kept. A real change
// drops the chosen menu but keeps the drafts, the typed menu name and the choice to create a new
// menu.
void CatalogSetupWizardPage::chooseVenue(const QString &venueId) {
    if (model_.venueId == venueId) return;
    error_.clear();
    model_.venueId = venueId;
    // The first menu of this venue is chosen on the next drawing.
    model_.existingMenuId.reset();
    rebuild();
}

// Turns a category key into a pointer to its food list inside the model. "existing:cat-1" looks up
// the id "cat-1"; "new:2" is position 2 and needs at least three drafts. An unknown prefix or a
// position out of range gives null. `create` matters just for existing categories, since a draft
// carries its own list. The pointer must not be kept across a change of the model's lists.
QList<FoodDraft> *CatalogSetupWizardPage::foodsOf(const QString &key, bool create) {
    if (key.startsWith(kExisting)) return model_.existingList(key.mid(kExisting.size()), create);
    if (key.startsWith(kNew)) {
        bool ok = false;
        const int i = key.mid(kNew.size()).toInt(&ok);
        if (ok && i >= 0 && i < model_.newCategories.size()) return &model_.newCategories[i].foods;
    }
    return nullptr;
}

// With one new category and no existing one the total is 1 and the answer for "new:0" is false. A
// second category of either kind, or an existing key, makes it true.
bool CatalogSetupWizardPage::mayEmpty(const QString &key) const {
    const int total = int(filteredCategories().size() + model_.newCategories.size());
    return total > 1 || key.startsWith(kExisting);
}

// Keeps at least one category on offer: a lone draft can be removed only when an existing category
// is there beside it.
bool CatalogSetupWizardPage::categoryRemovable() const {
    return !filteredCategories().isEmpty() || model_.newCategories.size() > 1;
}

// Binds a text field to a string of the model through a raw pointer. The string must stay where it
// is as long as the field can still change, so code that adds or removes drafts has to rebuild
// afterwards. Typing itself does not rebuild, which keeps the field and its cursor in place.
AppTextField *CatalogSetupWizardPage::input(const QString &name, const QString &label, const QString &hint,
                                            QString *target) {
    auto *f = new AppTextField;
    f->setObjectName(name);
    f->setLabel(label);
    f->setHint(hint);
    // The text is set before the signal is connected, so filling the field does not count as
    // typing.
    f->controller()->setText(*target);
    // The field is the context object, so the connection ends with it.
    connect(f->controller(), &AppTextController::textChanged, f, [this, target](const QString &t) {
        *target = t;
        setHasUnsavedChanges(model_.hasUnsavedInput());
    });
    return f;
}

// Moves from step 0 to 1 or from 1 to 2 when the step's checks pass. A failed check sets the
// message and redraws with the step unchanged.
void CatalogSetupWizardPage::next() {
    error_.clear();
    const QList<Menu> menus = filteredMenus();
    const QList<Category> categories = filteredCategories();
    if (step_ == 0) {
        // When no menu is offered, the step shows the name field even though newMenu is false, so
        // a name is required in that case as well.
        const bool existing = !model_.newMenu && !menus.isEmpty();
        if (!existing && model_.menuName.trimmed().isEmpty()) {
            error_ = QStringLiteral("لطفاً یک منو انتخاب کنید یا نام منوی جدید را وارد کنید.");
            rebuild();
            return;
        }
        // Nothing was picked by hand, so the first menu offered is used, the same default that
        // rebuild() applies.
        if (existing && !model_.existingMenuId) model_.existingMenuId = menus.first().id;
        // A first catalog starts with one empty category to fill, once.
        if (categories.isEmpty() && model_.newCategories.isEmpty() && !firstDraftAdded_) {
            // A default draft has `editing` set, so it opens as an empty form.
            model_.newCategories << CategoryDraft{};
            firstDraftAdded_ = true;
        }
        step_ = 1;
    } else if (step_ == 1) {
        if (categories.isEmpty() && model_.newCategories.isEmpty()) {
            error_ = QStringLiteral("حداقل یک دسته‌بندی اضافه کنید.");
            rebuild();
            return;
        }
        // A name of spaces counts as empty, and one unnamed draft is enough to stay on this step.
        for (const auto &c : model_.newCategories)
            if (c.name.trimmed().isEmpty()) {
                error_ = QStringLiteral(
                    "لطفاً نام تمام دسته‌بندی‌های جدید را وارد کنید.");
                rebuild();
                return;
            }
        // Forms are closed after all names have passed, so a failed check leaves every card as the
        // user had it. Coming back to this step shows summaries.
        for (auto &c : model_.newCategories)
            c.editing = false;
        const int drafts = int(model_.newCategories.size());
        // The total decides what opens on the foods step. One existing category and no draft gives
        // total 1 and drafts 0; no existing one and one draft gives 1 and 1. From two categories
        // on, the user chooses, and an earlier choice is kept if it is still valid.
        const int total = int(categories.size()) + drafts;
        if (total == 1 && drafts == 0) {
            // The only category is open with a first food to fill.
            selectedKey_ = kExisting + categories.first().id;
            // Created if missing, because a category that has had no food yet has no list to
            // append to.
            QList<FoodDraft> *list = model_.existingList(categories.first().id, true);
            // Filled just when empty, so going back and forth does not add another blank food each
            // time.
            if (list->isEmpty()) list->append(FoodDraft{});
        } else if (total == 1) {
            // A lone draft is at position 0.
            selectedKey_ = kNew + QStringLiteral("0");
            if (model_.newCategories[0].foods.isEmpty()) model_.newCategories[0].foods << FoodDraft{};
        } else if (selectedKey_) {
            // The selection stays only while it still names a category offered.
            bool current = false;
            // An existing category can drop out of the offer, for instance when another venue was
            // chosen in between.
            if (selectedKey_->startsWith(kExisting)) {
                for (const Category &c : categories)
                    current = current || kExisting + c.id == *selectedKey_;
            } else {
                bool ok = false;
                const int i = selectedKey_->mid(kNew.size()).toInt(&ok);
                // Positions run from 0 to drafts - 1; a key whose number does not parse is treated
                // as outdated too.
                current = ok && i >= 0 && i < drafts;
            }
            if (!current) selectedKey_.reset();
        }
        step_ = 2;
    }
    rebuild();
}

// Does nothing during a submit. On the first step it asks the sheet to close; on later steps it
// goes back one and keeps everything typed.
void CatalogSetupWizardPage::back() {
    if (submitting_) return;
    error_.clear();
    if (step_ == 0) {
        requestClose();
        return;
    }
    --step_;
    rebuild();
}

void CatalogSetupWizardPage::addCategory() {
    error_.clear();
    // Added at the end, so the keys of earlier drafts and the current selection stay right.
    model_.newCategories << CategoryDraft{};
    rebuild();
}

// The index comes from the card as last drawn, hence the range check. Without a name the draft
// stays in editing, so its form remains open under the message.
void CatalogSetupWizardPage::confirmCategory(int index) {
    if (index < 0 || index >= model_.newCategories.size()) return;
    error_.clear();
    if (model_.newCategories[index].name.trimmed().isEmpty())
        error_ = QStringLiteral("لطفاً نام دسته‌بندی را وارد کنید.");
    else
        model_.newCategories[index].editing = false;
    rebuild();
}

void CatalogSetupWizardPage::editCategory(int index) {
    if (index < 0 || index >= model_.newCategories.size()) return;
    error_.clear();
    // Just the form flag changes; the text stays as typed.
    model_.newCategories[index].editing = true;
    rebuild();
}

// Checks categoryRemovable() itself as well as the drawing does, so a call from elsewhere cannot
// remove the last category.
void CatalogSetupWizardPage::removeCategory(int index) {
    if (index < 0 || index >= model_.newCategories.size() || !categoryRemovable()) return;
    error_.clear();
    // The draft's foods go with it, and later drafts move up by one. The rebuild below renews the
    // handlers and field pointers that were made for the old positions.
    model_.newCategories.removeAt(index);
    // A selection of a later draft follows it to its new place.
    if (selectedKey_ && selectedKey_->startsWith(kNew)) {
        // With "new:3" selected, removing 1 makes it "new:2", removing 3 clears it, and removing 4
        // leaves it alone. Keys of existing categories hold an id and need no shift.
        const int at = selectedKey_->mid(kNew.size()).toInt();
        if (at == index)
            selectedKey_.reset();
        else if (at > index)
            selectedKey_ = kNew + QString::number(at - 1);
    }
    rebuild();
}

// Works as a toggle: the open category closes and keeps its foods, another one opens in its place.
// A category opened without foods gets one blank form.
void CatalogSetupWizardPage::selectFoodCategory(const QString &key) {
    error_.clear();
    if (selectedKey_ == key) {
        selectedKey_.reset();
    } else {
        selectedKey_ = key;
        QList<FoodDraft> *list = foodsOf(key, true);
        if (list && list->isEmpty()) list->append(FoodDraft{});
    }
    rebuild();
}

void CatalogSetupWizardPage::addFood(const QString &key) {
    error_.clear();
    // An existing category may have no list yet, so it is created here; a key that leads nowhere
    // gives null and just redraws.
    if (QList<FoodDraft> *list = foodsOf(key, true)) list->append(FoodDraft{});
    rebuild();
}

void CatalogSetupWizardPage::confirmFood(const QString &key, int index) {
    // Looks the list up without creating it: where there is no list, there is no food to confirm.
    QList<FoodDraft> *list = foodsOf(key, false);
    if (!list || index < 0 || index >= list->size()) return;
    error_.clear();
    // A food that fails the check keeps its form open, with the problem shown in the banner.
    if (auto problem = CatalogWizardModel::checkFood((*list)[index]))
        error_ = *problem;
    else
        (*list)[index].editing = false;
    rebuild();
}

void CatalogSetupWizardPage::editFood(const QString &key, int index) {
    QList<FoodDraft> *list = foodsOf(key, false);
    if (!list || index < 0 || index >= list->size()) return;
    error_.clear();
    (*list)[index].editing = true;
    rebuild();
}

// Refuses to take the last food of a lone new category; other categories may end up with none. A
// refusal returns before the error is cleared, so it changes nothing on screen.
void CatalogSetupWizardPage::removeFood(const QString &key, int index) {
    QList<FoodDraft> *list = foodsOf(key, false);
    if (!list || index < 0 || index >= list->size()) return;
    if (!mayEmpty(key) && list->size() <= 1) return;
    error_.clear();
    list->removeAt(index);
    rebuild();
}

// Validates the model, sends it as one request, and closes the sheet on success or shows the error
// on failure. One submit runs at a time.
QCoro::Task<void> CatalogSetupWizardPage::submit() {
    if (submitting_) co_return;
    error_.clear();
    if (auto e = model_.validate()) {
        error_ = *e;
        rebuild();
        co_return;
    }
    submitting_ = true;
    // Drawn before the wait, so that both buttons are disabled and the loading state shows during
    // the request.
    rebuild();
    QStringList shown;
    for (const Category &c : filteredCategories())
        shown << c.id;
    // The body is built before the request is chosen, because comparing it with the last failed
    // one decides whether that one is reused. Any edit that changes the body gives a new request.
    const Json body = model_.bulkBody(shown);
    // The same drafts sent again keep their key: the cloud applies them once.
    if (!pending_ || pending_->body != body) pending_ = BulkCatalogRequest::create(body);
    // The coroutine sends its own copy, which does not depend on the page's member during the
    // wait.
    const BulkCatalogRequest request = *pending_;
    // A copy of the shared pointer outlives the page; reading the member after the wait would not
    // be possible once the page is destroyed.
    const auto alive = alive_;
    CatalogModule &catalog = ctx_.catalog;
    std::exception_ptr failure;
    try {
        co_await catalog.repository().createBulkCatalog(request);
    } catch (...) {
        // The error is kept instead of handled here, so that success and failure both pass the
        // alive check before a member is touched.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    submitting_ = false;
    if (failure) {
        // pending_ is left set on this path, which is what lets an unchanged retry go out as the
        // same request.
        error_ = userMessage(failure, QStringLiteral("خطا در ثبت کاتالوگ: ") + kUserErrorFallback);
        rebuild();
        co_return;
    }
    pending_.reset();
    catalog.state().invalidateCatalog();
    const int foods = model_.totalNewFoods();
    if (ctx_.tracker) {
        // The category count covers the new drafts; existing categories that received foods are
        // not in it.
        Json meta = Json::object({{"categories_count", int(model_.newCategories.size())}, {"foods_count", foods}});
        ctx_.tracker->trackAction(QStringLiteral("bulk_create"), QStringLiteral("catalog_setup_wizard"),
                                  QStringLiteral("catalog"), meta);
    }
    QiroToast::showSuccess(this, QString::number(foods) + QStringLiteral(" غذا با موفقیت ثبت شد."),
                           QStringLiteral("کاتالوگ ثبت شد"));
    // Cleared before closing, because the drafts are still in the model but have now been saved.
    setHasUnsavedChanges(false);
    closeWith(QVariant(true));
}

// Settles the default choices, then replaces the whole body and updates header and footer. The
// defaults come first because the step builders and the filters read them.
void CatalogSetupWizardPage::rebuild() {
    // One venue is the venue; with several the user picks one (none: all are offered).
    const QList<VenueChoice> venues = venueChoices();
    if (venues.size() == 1) model_.venueId = venues.first().id;
    // Also runs after a venue change, which resets the chosen menu; with no menus for the venue
    // the choice stays empty.
    if (!model_.newMenu && !model_.existingMenuId) {
        const QList<Menu> menus = filteredMenus();
        if (!menus.isEmpty()) model_.existingMenuId = menus.first().id;
    }
    setHasUnsavedChanges(model_.hasUnsavedInput());
    // Callers are often handlers of a card or button in this same body, so the widget whose signal
    // is still running can be among those cleared here.
    clearLayout(body_->layout(), ClearedWidgets::detached);
    // Indexed by step_, so there must be one title for each step from 0 to 2.
    static const char *titles[] = {"انتخاب یا تعریف منو", "دسته‌بندی‌ها", "افزودن غذاها"};
    setTitle(QString::fromUtf8(titles[step_]));
    // The step number and the food counts are Western digits, in the text face; the "۳" is the fixed text's.
    setSubtitle(QStringLiteral("گام ") + QString::number(step_ + 1) + QStringLiteral(" از ۳"));
    stepper_->setCurrentStep(step_);
    // The cast relies on the body having been made by newColumn(), which lays it out as a vertical
    // box.
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    // The message stays through redraws until an action clears it.
    if (!error_.isEmpty()) {
        auto *banner = new ErrorBanner(error_);
        banner->setObjectName(QStringLiteral("wizardError"));
        col->addWidget(banner);
    }
    if (step_ == 0) buildMenuStep(col);
    if (step_ == 1) buildCategoriesStep(col);
    if (step_ == 2) buildFoodsStep(col);
    col->addStretch();
    backButton_->setLabelAnimated(step_ == 0 ? QStringLiteral("انصراف") : QStringLiteral("مرحله قبل"), 0);
    nextButton_->setLabelAnimated(step_ == 2 ? QStringLiteral("ثبت کاتالوگ") : QStringLiteral("مرحله بعد"), 0);
    backButton_->setEnabled(!submitting_);
    nextButton_->setEnabled(!submitting_);
    nextButton_->setLoading(submitting_);
    // Another step opens at its top, not where the last one was scrolled to.
    if (drawnStep_ != step_) {
        // Remembering the drawn step is what keeps the scroll position when the same step is
        // redrawn, for example after adding a food.
        drawnStep_ = step_;
        QPointer<CatalogSetupWizardPage> self(this);
        QTimer::singleShot(0, this, [self] {
            // The sheet may have closed, or have no scroll area, by the time the event loop gets
            // here.
            if (!self || !self->currentContent() || !self->currentContent()->scrollArea()) return;
            self->currentContent()->scrollArea()->verticalScrollBar()->setValue(0);
        });
    }
}

void CatalogSetupWizardPage::buildMenuStep(QVBoxLayout *col) {
    const QList<VenueChoice> venues = venueChoices();
    // A single venue is set by rebuild() without asking, so the selector appears from two venues
    // on.
    if (venues.size() >= 2) {
        VenueSelectorField::Params vp;
        vp.venues = venues;
        vp.selectedVenueId = model_.venueId;
        QPointer<CatalogSetupWizardPage> self(this);
        vp.onChanged = [self](const QString &id) {
            // Later: the pick redraws the step, the selector with it.
            QTimer::singleShot(0, self, [self, id] {
                if (self) self->chooseVenue(id);
            });
        };
        auto *field = new VenueSelectorField(vp);
        field->setObjectName(QStringLiteral("wizardVenueSelector"));
        col->addWidget(field);
    }
    const QList<Menu> menus = filteredMenus();
    // Makes one pick card for a menu or for the "new" entry. It is called just while this method
    // runs; what lives on in the card is the copied `pick` callback.
    auto choice = [this, col](const QString &id, AppIcon icon, const QString &name, const QString &line, bool existing,
                              bool on, std::function<void()> pick) {
        auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
        card->setObjectName(QStringLiteral("wizardPick_") + id);
        card->setTappable(true);
        connect(card, &AppCard::tapped, this, [pick] { pick(); });
        auto *radio = new AppRadio(id, on ? std::optional<QString>(id) : std::nullopt);
        // The radio shows the state and lets clicks through to the card, so a tap anywhere on the
        // card has the same effect.
        radio->setAttribute(Qt::WA_TransparentForMouseEvents);
        card->contentLayout()->addLayout(summaryRow(icon, name, line, existing, {radio}));
        col->addWidget(card);
    };
    for (const Menu &m : menus) {
        const QString d = m.description.value_or(QString()).trimmed();
        // The id is copied into the handler, because `m` refers to an entry of a list that is gone
        // when the tap comes.
        choice(m.id, AppIcon::menuBook, m.name,
               d.isEmpty() ? QStringLiteral("افزودن دسته‌بندی یا غذا به این منو") : d,
               true, !model_.newMenu && model_.existingMenuId == m.id, [this, id = m.id] {
                   error_.clear();
                   model_.newMenu = false;
                   model_.existingMenuId = id;
                   rebuild();
               });
    }
    if (!menus.isEmpty())
        choice(QStringLiteral("new"), AppIcon::add, QStringLiteral("ساخت منوی جدید"),
               QStringLiteral("تعریف یک منوی تازه برای این مجموعه"), false, model_.newMenu, [this] {
                   error_.clear();
                   // existingMenuId keeps its value, so newMenu has to be tested first wherever
                   // the chosen menu is read. A menu name typed earlier is likewise kept when the
                   // user switches to an existing menu.
                   model_.newMenu = true;
                   rebuild();
               });
    // Without menus the fields show directly, with no "new" card to tap first.
    if (model_.newMenu || menus.isEmpty()) {
        col->addWidget(input(QStringLiteral("wizardMenuName"), QStringLiteral("نام منو"),
                             QStringLiteral("مثلاً: منوی اصلی"), &model_.menuName));
        auto *d = input(QStringLiteral("wizardMenuDescription"), QStringLiteral("توضیحات (اختیاری)"),
                        QStringLiteral("توضیح کوتاه..."), &model_.menuDescription);
        d->setMaxLines(2);
        col->addWidget(d);
    }
}

// Lists the existing categories as fixed cards, then each draft as a form or as a summary,
// depending on its `editing` flag.
void CatalogSetupWizardPage::buildCategoriesStep(QVBoxLayout *col) {
    for (const Category &c : filteredCategories()) {
        auto *card = new AppCard(nullptr, QMargins(14, 10, 14, 10));
        card->setObjectName(QStringLiteral("wizardExistingCategory_") + c.id);
        const QString d = c.description.value_or(QString()).trimmed();
        card->contentLayout()->addLayout(
            summaryRow(AppIcon::category, c.name,
                       d.isEmpty() ? QStringLiteral("دسته‌بندی ثبت‌شده در سیستم") : d, true));
        col->addWidget(card);
    }
    // Numbers the forms in Persian digits counted from 1: position 0 reads "۱".
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    // One answer holds for the whole drawing, since each removal draws the step again.
    const bool removable = categoryRemovable();
    for (int i = 0; i < model_.newCategories.size(); ++i) {
        // A reference and not a copy: the fields below keep the addresses of its strings.
        CategoryDraft &draft = model_.newCategories[i];
        auto *card = new AppCard(nullptr, QMargins(14, 10, 14, 10));
        card->setObjectName(QStringLiteral("wizardCategory_%1").arg(i));
        // Null means no remove button; where it is made, both branches below put it into the card.
        AppIconButton *remove = nullptr;
        if (removable)
            remove = wizardIcon(AppIcon::deleteOutline, QStringLiteral("wizardCategoryRemove_%1").arg(i),
                                QStringLiteral("حذف"), [this, i] { removeCategory(i); });
        if (draft.editing) {
            auto *head = new QHBoxLayout;
            head->addWidget(text(QStringLiteral("دسته‌بندی جدید ") + fa.toString(i + 1), 14, 700), 1);
            if (remove) head->addWidget(remove);
            card->contentLayout()->addLayout(head);
            card->contentLayout()->addWidget(input(QStringLiteral("wizardCategoryName_%1").arg(i),
                                                   QStringLiteral("نام دسته‌بندی"),
                                                   QStringLiteral("مثلاً: برگرها، پیتزا"), &draft.name));
            card->contentLayout()->addWidget(input(QStringLiteral("wizardCategoryDescription_%1").arg(i),
                                                   QStringLiteral("توضیحات (اختیاری)"),
                                                   QStringLiteral("توضیح کوتاه..."), &draft.description));
            auto *confirm = new AppButton(QStringLiteral("تایید"), AppButtonType::primary, AppIcon::check);
            confirm->setObjectName(QStringLiteral("wizardCategoryConfirm_%1").arg(i));
            connect(confirm, &AppButton::clicked, this, [this, i] { confirmCategory(i); });
            card->contentLayout()->addWidget(confirm, 0, Qt::AlignLeading);
        } else {
            // Confirmed: a summary; a tap (or the pencil) opens it again.
            card->setTappable(true);
            connect(card, &AppCard::tapped, this, [this, i] { editCategory(i); });
            QList<QWidget *> trailing{wizardIcon(AppIcon::edit, QStringLiteral("wizardCategoryEdit_%1").arg(i),
                                                 QStringLiteral("ویرایش"), [this, i] { editCategory(i); })};
            if (remove) trailing << remove;
            // Trimmed for display; the draft keeps the text as typed.
            const QString d = draft.description.trimmed();
            card->contentLayout()->addLayout(summaryRow(AppIcon::category, draft.name.trimmed(),
                                                        d.isEmpty() ? QStringLiteral("برای ویرایش ضربه بزنید") : d,
                                                        false, trailing));
        }
        col->addWidget(card);
    }
    auto *add = new AppButton(QStringLiteral("افزودن دسته‌بندی"), AppButtonType::outline, AppIcon::add);
    add->setObjectName(QStringLiteral("wizardAddCategory"));
    connect(add, &AppButton::clicked, this, [this] { addCategory(); });
    col->addWidget(add);
}

// The key must lead to a list and the index must lie inside it; neither is checked here.
// addFoodList() meets this by counting the same list first.
QWidget *CatalogSetupWizardPage::foodCard(const QString &key, int index, bool removable) {
    QList<FoodDraft> *list = foodsOf(key, false);
    FoodDraft &food = (*list)[index];
    auto *card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
    // The name holds just the index, which is enough because the foods of one category at most are
    // drawn at a time.
    card->setObjectName(QStringLiteral("wizardFood_%1").arg(index));
    AppIconButton *remove = nullptr;
    if (removable)
        remove = wizardIcon(AppIcon::deleteOutline, QStringLiteral("wizardFoodRemove_%1").arg(index),
                            QStringLiteral("حذف"), [this, key, index] { removeFood(key, index); });
    if (food.editing) {
        auto *head = new QHBoxLayout;
        head->addWidget(
            text(QStringLiteral("غذا ") + QLocale(QLocale::Persian, QLocale::Iran).toString(index + 1), 14, 700), 1);
        if (remove) head->addWidget(remove);
        card->contentLayout()->addLayout(head);
        card->contentLayout()->addWidget(input(QStringLiteral("wizardFoodName_%1").arg(index),
                                               QStringLiteral("نام غذا"), QStringLiteral("مثلاً: چیزبرگر کلاسیک"),
                                               &food.name));
        auto *price = input(QStringLiteral("wizardFoodPrice_%1").arg(index), QStringLiteral("قیمت (تومان)"),
                            QStringLiteral("مثلاً: ۲۵۰۰۰۰"), &food.price);
        // The price is kept as typed text and turned into a number by readPrice() when needed.
        // Left to right keeps the digits in order inside a right-to-left form.
        price->setKeyboardType(AppKeyboardType::number);
        price->setTextDirection(Qt::LeftToRight);
        card->contentLayout()->addWidget(price);
        card->contentLayout()->addWidget(input(QStringLiteral("wizardFoodDescription_%1").arg(index),
                                               QStringLiteral("توضیحات (اختیاری)"), QStringLiteral("توضیح کوتاه..."),
                                               &food.description));
        auto *confirm = new AppButton(QStringLiteral("تایید"), AppButtonType::primary, AppIcon::check);
        confirm->setObjectName(QStringLiteral("wizardFoodConfirm_%1").arg(index));
        connect(confirm, &AppButton::clicked, this, [this, key, index] { confirmFood(key, index); });
        card->contentLayout()->addWidget(confirm, 0, Qt::AlignLeading);
    } else {
        card->setTappable(true);
        connect(card, &AppCard::tapped, this, [this, key, index] { editFood(key, index); });
        QList<QWidget *> trailing{wizardIcon(AppIcon::edit, QStringLiteral("wizardFoodEdit_%1").arg(index),
                                             QStringLiteral("ویرایش"), [this, key, index] { editFood(key, index); })};
        if (remove) trailing << remove;
        // A price that does not read as a number shows as 0 on the card; the typed text is not
        // changed.
        const double price = CatalogWizardModel::readPrice(food.price).value_or(0);
        card->contentLayout()->addLayout(summaryRow(AppIcon::fastfood, food.name.trimmed(),
                                                    MoneyFormatter::formatPriceWithCurrency(price), false, trailing));
    }
    return card;
}

void CatalogSetupWizardPage::addFoodList(QVBoxLayout *col, const QString &key) {
    // Drawing does not create lists; a category without one shows just the add button.
    QList<FoodDraft> *list = foodsOf(key, false);
    const int count = list ? int(list->size()) : 0;
    // Same rule as in removeFood(): a lone new category with one food shows no remove button, and
    // with two foods both cards have one.
    const bool removable = mayEmpty(key) || count > 1;
    for (int i = 0; i < count; ++i)
        col->addWidget(foodCard(key, i, removable));
    auto *add = new AppButton(QStringLiteral("افزودن غذا به این دسته"), AppButtonType::outline, AppIcon::add);
    add->setObjectName(QStringLiteral("wizardAddFood_") + keyName(key));
    connect(add, &AppButton::clicked, this, [this, key] { addFood(key); });
    col->addWidget(add, 0, Qt::AlignLeading);
}

// Draws a single category as one open card, or several as a list in which the selected one is
// unfolded.
void CatalogSetupWizardPage::buildFoodsStep(QVBoxLayout *col) {
    const QList<Category> categories = filteredCategories();
    struct Shown {
        QString key, title;
        bool existing;
    };
    // Existing categories come first, then the drafts; a draft's key uses its position in
    // newCategories, not its place in this combined list.
    QList<Shown> shown;
    for (const Category &c : categories)
        shown << Shown{kExisting + c.id, c.name, true};
    for (int i = 0; i < model_.newCategories.size(); ++i)
        shown << Shown{kNew + QString::number(i), model_.newCategories[i].name.trimmed(), false};
    // This case does not look at selectedKey_, so the card is open even if nothing is selected.
    if (shown.size() == 1) {
        // A single category: one card, always open.
        auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
        card->setObjectName(QStringLiteral("wizardFoods_") + keyName(shown[0].key));
        card->contentLayout()->setSpacing(AppSpacing::m);
        card->contentLayout()->addLayout(summaryRow(AppIcon::category, shown[0].title, QString(), shown[0].existing));
        addFoodList(card->contentLayout(), shown[0].key);
        col->addWidget(card);
        return;
    }
    col->addWidget(text(
        QStringLiteral("دسته‌بندی مورد نظر برای افزودن غذا را انتخاب کنید"),
        13, 400, true));
    for (const Shown &s : shown) {
        const QList<FoodDraft> *list = foodsOf(s.key, false);
        const int count = list ? int(list->size()) : 0;
        // One key is selected at most, so opening a category folds the one that was open.
        const bool open = selectedKey_ == s.key;
        auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
        card->setObjectName(QStringLiteral("wizardFoods_") + keyName(s.key));
        card->contentLayout()->setSpacing(AppSpacing::m);
        // The header is a card of its own inside the outer one, so taps on the foods or fields
        // below do not fold the category. Its clear colours and zero elevation make it look like
        // part of the outer card.
        auto *header = new AppCard(nullptr, QMargins(0, 0, 0, 0));
        header->setObjectName(QStringLiteral("wizardFoodsHeader_") + keyName(s.key));
        header->setBackgroundColor(Qt::transparent);
        header->setBorderColor(Qt::transparent);
        header->setElevation(0);
        header->setTappable(true);
        connect(header, &AppCard::tapped, this, [this, key = s.key] { selectFoodCategory(key); });
        auto *arrow = new AppIconView(open ? AppIcon::chevronUp : AppIcon::chevronDown, 22, roles::onSurfaceVariant);
        // The count covers foods drafted in this wizard, not those an existing category already
        // holds.
        header->contentLayout()->addLayout(summaryRow(AppIcon::category, s.title,
                                                      count == 0
                                                          ? QStringLiteral("بدون غذا — برای افزودن غذا انتخاب کنید")
                                                          : QString::number(count) + QStringLiteral(" غذا ثبت شده"),
                                                      s.existing, {arrow}));
        card->contentLayout()->addWidget(header);
        if (open) addFoodList(card->contentLayout(), s.key);
        col->addWidget(card);
    }
}

} // namespace qiro::app::catalog
