/*
 * Runs two full-screen sheets that fill a catalog: a three-step wizard (menu, categories, foods)
 * and an import that turns a menu's picture into a draft to review. In both, handlers change the
 * state and then call rebuild(), which redraws the body from that state, so widgets are
 * short-lived and hold no data that matters. The wizard's drafts live in CatalogWizardModel, which
 * also checks them and makes the request body; the import keeps its draft in staged_. Network
 * steps are coroutines that hold a copy of alive_ and test it after a wait before they touch the
 * page. On success both invalidate the catalog and close with true.
 */
#include "features/catalog/presentation/catalog_setup_pages.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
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
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace qiro::app::catalog {

using namespace parts;
namespace lenient = common::json::lenient;

namespace {

// The title and subtitle are only the opening texts; a page overwrites the subtitle, and the
// wizard its title too, on each rebuild().
QiroBottomSheet::Params params(QString title, QString subtitle) {
    QiroBottomSheet::Params p;
    p.title = std::move(title);
    p.subtitle = std::move(subtitle);
    p.isFullScreen = true;
    return p;
}

// A page's body and footer, handed to the sheet once it exists.
QWidget *newBody() {
    // The widget has no parent until the page passes it to setBody(). Its column layout stays for
    // the life of the page: rebuild() empties and refills it, and casts it back to QVBoxLayout, so
    // the layout's type must not change.
    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(AppSpacing::m);
    return body;
}

QWidget *newFooter() {
    auto *footer = new QWidget;
    auto *f = new QHBoxLayout(footer);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(AppSpacing::md);
    return footer;
}

// The venues a page may choose: the venue list, else the venues of the grouped branches.
QList<VenueChoice> venueChoicesOf(VenuesFeature *feature) {
    // The two lists are never merged: the first that holds venues wins and the loop stops, so a
    // venue present in both is not offered twice. A list that is still loading or is empty is
    // passed over.
    QList<VenueChoice> out;
    if (!feature) return out;
    for (AsyncState<QList<Venue>> *list : {&feature->venuesList(), &feature->groupedBranches()}) {
        const QList<Venue> *venues = list->valueOrNull();
        if (!venues || venues->isEmpty()) continue;
        for (const Venue &v : *venues)
            out << VenueChoice{v.id, v.name, int(v.branches.size())};
        break;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- wizard model

int CatalogWizardModel::totalNewFoods() const {
    // Counts each food draft, confirmed or not and even when still blank, under new and existing
    // categories alike.
    int n = 0;
    for (const auto &c : newCategories)
        n += int(c.foods.size());
    for (const auto &e : existingFoods)
        n += int(e.second.size());
    return n;
}

// Tells the sheet whether closing would lose something. A category draft counts once it has a
// name, so the blank one next() adds for a first catalog does not count, while a food draft counts
// as soon as it exists.
bool CatalogWizardModel::hasUnsavedInput() const {
    if (!menuName.trimmed().isEmpty()) return true;
    for (const auto &c : newCategories)
        if (!c.name.trimmed().isEmpty()) return true;
    return totalNewFoods() > 0;
}

// The one reader of a typed price: the checks, the request and the food's summary card all go
// through it, so they cannot disagree about what a text means. An empty result means the text is
// no number.
std::optional<double> CatalogWizardModel::readPrice(const QString &typed) { return number_text::asDoubleOrNull(typed); }

// The check behind a single food's confirm button, where the card itself shows which food is
// meant. A price of 0 passes; a negative or unreadable one does not.
std::optional<QString> CatalogWizardModel::checkFood(const FoodDraft &food) {
    if (food.name.trimmed().isEmpty()) return QStringLiteral("لطفاً نام غذا را وارد کنید.");
    const auto price = readPrice(food.price);
    if (!price || *price < 0) return QStringLiteral("لطفاً قیمت معتبر برای غذا وارد کنید.");
    return std::nullopt;
}

// The same rules as checkFood, but run over all drafts at submit. The price message therefore
// names the food, since its card may be folded away.
std::optional<QString> CatalogWizardModel::validateFood(const FoodDraft &food) {
    const QString name = food.name.trimmed();
    if (name.isEmpty()) return QStringLiteral("لطفاً نام تمام غذاها را وارد کنید.");
    const auto price = readPrice(food.price);
    if (!price || *price < 0) return QStringLiteral("قیمت معتبر برای «") + name + QStringLiteral("» وارد کنید.");
    return std::nullopt;
}

// Expects a food that passed validateFood: an unreadable price would go out as 0. The description
// is left out when blank rather than sent as an empty text.
Json CatalogWizardModel::serializeFood(const FoodDraft &food) {
    Json f = Json::object();
    f["name"] = food.name.trimmed().toStdString();
    const QString cleaned = MoneyFormatter::cleanPersianAndArabicToEnglish(food.price.trimmed()).trimmed();
    // The number read as the check read it, so "1e5" is not sent as 0.
    const double value = readPrice(food.price).value_or(0);
    // The typed form decides the JSON type: "12.5" is sent as the decimal 12.5, while "250000" and
    // "1e5", which have no point, are sent as the integers 250000 and 100000.
    if (cleaned.contains(QLatin1Char('.')))
        f["base_price"] = value;
    else
        f["base_price"] = static_cast<long long>(std::llround(value));
    const QString description = food.description.trimmed();
    if (!description.isEmpty()) f["description"] = description.toStdString();
    return f;
}

// Returns the first problem found, or nothing when the drafts may be sent. Foods of new categories
// are checked before those of existing ones. The names of the categories and the menu are not
// looked at: next() has checked them on the way to the last step.
std::optional<QString> CatalogWizardModel::validate() const {
    if (totalNewFoods() == 0) return QStringLiteral("حداقل یک غذا اضافه کنید.");
    for (const auto &c : newCategories)
        for (const auto &f : c.foods)
            if (auto e = validateFood(f)) return e;
    for (const auto &e : existingFoods)
        for (const auto &f : e.second)
            if (auto err = validateFood(f)) return err;
    return std::nullopt;
}

// The drafts under an existing category are kept as pairs of id and list, searched from the start,
// so they stay in the order the categories were first opened. The pointer is good until
// existingFoods grows or shrinks; do not keep it across a call that may add an entry.
QList<FoodDraft> *CatalogWizardModel::existingList(const QString &categoryId, bool create) {
    for (auto &e : existingFoods)
        if (e.first == categoryId) return &e.second;
    if (!create) return nullptr;
    existingFoods.append({categoryId, {}});
    return &existingFoods.last().second;
}

// Builds the whole request: the venue when one is set, either a "menu" to create or the "menu_id"
// of an existing one, and the categories with their foods. An existing category is named by "id"
// and a new one by "name", which is how the two are told apart in the same array.
Json CatalogWizardModel::bulkBody(const QStringList &shownCategories) const {
    Json body = Json::object();
    if (venueId && !venueId->isEmpty()) body["venue_id"] = venueId->toStdString();
    // The user's choice of a new menu wins even if an existing id is still remembered, because
    // picking the new-menu card does not clear that id.
    if (newMenu || !existingMenuId) {
        Json menu = Json::object();
        menu["name"] = menuName.trimmed().toStdString();
        if (!menuDescription.trimmed().isEmpty()) menu["description"] = menuDescription.trimmed().toStdString();
        body["menu"] = menu;
    } else {
        body["menu_id"] = existingMenuId->toStdString();
    }
    Json categories = Json::array();
    // The outer loop runs over the categories on offer, so they go out in the order shown. Drafts
    // typed under a category that the chosen venue does not offer stay in the model but are not
    // sent.
    for (const QString &id : shownCategories)
        for (const auto &e : existingFoods) {
            if (e.first != id || e.second.isEmpty()) continue;
            Json foods = Json::array();
            for (const auto &f : e.second)
                foods.push_back(serializeFood(f));
            categories.push_back(Json::object({{"id", id.toStdString()}, {"foods", foods}}));
        }
    // Unlike an existing category, which is skipped when it got no foods, a new one is sent with
    // an empty list: creating the category is a result in itself.
    for (const auto &c : newCategories) {
        Json cat = Json::object();
        cat["name"] = c.name.trimmed().toStdString();
        if (!c.description.trimmed().isEmpty()) cat["description"] = c.description.trimmed().toStdString();
        Json foods = Json::array();
        for (const auto &f : c.foods)
            foods.push_back(serializeFood(f));
        cat["foods"] = foods;
        categories.push_back(cat);
    }
    body["categories"] = categories;
    return body;
}

// ---------------------------------------------------------------- wizard page

namespace {

// The foods step names a category by a text key: "existing:" and its id, or "new:" and its
// position among the drafts. A position is not a lasting identity, so removeCategory() has to move
// a selection that points past the removed draft.
const QString kExisting = QStringLiteral("existing:");
const QString kNew = QStringLiteral("new:");

// A key as an object name part ("existing:cat-1" -> "existing_cat-1").
QString keyName(const QString &key) {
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
    auto *v = new AppIconView(icon, 22, [](const ThemeData &t) { return t.colors.primary; });
    v->setFixedSize(28, 28);
    return v;
}

// A card row: leading icon, a title line (with the badge) over a muted line, then the trailing widgets.
QHBoxLayout *summaryRow(AppIcon icon, const QString &title, const QString &line, bool existing,
                        QList<QWidget *> trailing = {}) {
    // The row comes without a parent; the widgets in it find theirs once the caller adds the row
    // to a card's layout.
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
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // An empty line adds no label, so the title stands alone without a blank line below it.
    if (!line.isEmpty()) {
        auto *sub = text(line, 12, 400, true);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    for (QWidget *w : trailing)
        row->addWidget(w, 0, Qt::AlignTop);
    return row;
}

} // namespace

// Sets up the frame that stays (stepper, body, footer with its two buttons) and leaves all content
// to rebuild(). The buttons are made once and only relabelled per step, so their connections are
// made here and decide by step_ what a press means.
CatalogSetupWizardPage::CatalogSetupWizardPage(CatalogPageContext ctx, QWidget *parent)
    : QiroBottomSheet(params(QStringLiteral("انتخاب یا تعریف منو"), QStringLiteral("گام ۱ از ۳")), parent),
      ctx_(std::move(ctx)),
      body_(newBody()),
      footer_(newFooter()),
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
    connect(nextButton_, &AppButton::clicked, this, [this] {
        // On the last step the same button sends the catalog. submit() is a coroutine, so it is
        // spawned and runs on after this handler has returned.
        if (step_ < 2)
            next();
        else
            common::spawn(submit(), QStringLiteral("catalog wizard submit"));
    });
    // The vendor's menus, categories and venues, as they load. Past the first
    // step a new answer redraws only when it changes what is offered.
    const auto take = [this] {
        // The ids offered before and after the new lists are compared because rebuild() replaces
        // the text fields: a refresh that brings the same categories would otherwise take the
        // field away from under the user's typing. On step 0 the menus and venues are shown as
        // well, so there it always redraws.
        QStringList before;
        for (const Category &c : filteredCategories())
            before << c.id;
        // A list that has no value at the moment leaves the last known one in place, so a reload
        // does not empty the step.
        if (const auto *menus = ctx_.catalog.state().menus().valueOrNull()) menus_ = menus->items;
        if (const auto *cats = ctx_.catalog.state().categories().valueOrNull()) categories_ = cats->items;
        QStringList after;
        for (const Category &c : filteredCategories())
            after << c.id;
        if (step_ == 0 || before != after) rebuild();
    };
    ctx_.catalog.state().menus().watch(this, take, false);
    ctx_.catalog.state().categories().watch(this, take, false);
    if (ctx_.venues)
        for (AsyncState<QList<Venue>> *list : {&ctx_.venues->venuesList(), &ctx_.venues->groupedBranches()}) {
            list->watch(this, take, false);
            list->ensureLoaded();
        }
    // The lists may already be loaded when the wizard opens, so they are read once here for the
    // first drawing, before the loads are asked for.
    if (const auto *menus = ctx_.catalog.state().menus().valueOrNull()) menus_ = menus->items;
    if (const auto *cats = ctx_.catalog.state().categories().valueOrNull()) categories_ = cats->items;
    ctx_.catalog.state().menus().ensureLoaded();
    ctx_.catalog.state().categories().ensureLoaded();
    rebuild();
    // After the first frame, and only while the wizard is still there.
    QPointer<CatalogSetupWizardPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->ctx_.tracker)
            self->ctx_.tracker->trackView(QStringLiteral("catalog_setup_wizard"), QStringLiteral("catalog"));
    });
}

// Coroutines that are still waiting hold their own copy of this flag; setting it false is what
// stops submit() from touching the freed page.
CatalogSetupWizardPage::~CatalogSetupWizardPage() { *alive_ = false; }

// The sheet cannot be dismissed by a tap outside or a drag, so typed drafts are not lost by
// accident. The builder keeps a copy of the context, since it runs while this coroutine waits. The
// answer is true once a catalog was stored.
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
    // Used for menus and categories alike. With venue "v1" chosen, records of "v1" and records
    // without a venue stay and one of "v2" goes; with no venue chosen nothing is filtered.
    if (!venueId || venueId->isEmpty()) return all;
    QList<Record> out;
    for (const Record &r : all)
        if (!r.venueId || *r.venueId == *venueId) out << r;
    return out;
}

} // namespace

QList<Menu> CatalogSetupWizardPage::filteredMenus() const { return ofVenue(menus_, model_.venueId); }

QList<Category> CatalogSetupWizardPage::filteredCategories() const { return ofVenue(categories_, model_.venueId); }

// Picking the venue already chosen changes nothing, so the menu choice survives it. The drafts are
// kept when the venue changes.
void CatalogSetupWizardPage::chooseVenue(const QString &venueId) {
    if (model_.venueId == venueId) return;
    error_.clear();
    model_.venueId = venueId;
    // The first menu of this venue is chosen on the next drawing.
    model_.existingMenuId.reset();
    rebuild();
}

// Turns a category key into its list of food drafts. Null means an unknown prefix, a position out
// of range ("new:2" with two drafts), or an existing category without drafts when create is false.
// The pointer goes straight into the model, so use it at once and not after the lists have
// changed.
QList<FoodDraft> *CatalogSetupWizardPage::foodsOf(const QString &key, bool create) {
    if (key.startsWith(kExisting)) return model_.existingList(key.mid(kExisting.size()), create);
    if (key.startsWith(kNew)) {
        bool ok = false;
        const int i = key.mid(kNew.size()).toInt(&ok);
        if (ok && i >= 0 && i < model_.newCategories.size()) return &model_.newCategories[i].foods;
    }
    return nullptr;
}

// Says whether a category may be left without foods. A single new category is the only one that
// may not, since the catalog would then have no food at all; with two categories, or an existing
// one, the last food can go.
bool CatalogSetupWizardPage::mayEmpty(const QString &key) const {
    const int total = int(filteredCategories().size() + model_.newCategories.size());
    return total > 1 || key.startsWith(kExisting);
}

// The last category draft may be removed only if an existing category remains to put foods under,
// so step 1 cannot be emptied by removing. With no existing category and two drafts, one can go
// and the other stays.
bool CatalogSetupWizardPage::categoryRemovable() const {
    return !filteredCategories().isEmpty() || model_.newCategories.size() > 1;
}

// Makes a field that writes each keystroke straight into the model. target points into a model
// list, so whatever adds or removes entries there must be followed by rebuild(), which replaces
// the fields; a field left over would write through a stale pointer.
AppTextField *CatalogSetupWizardPage::input(const QString &name, const QString &label, const QString &hint,
                                            QString *target) {
    auto *f = new AppTextField;
    f->setObjectName(name);
    f->setLabel(label);
    f->setHint(hint);
    // The text is set before the signal is connected, so filling the field on a redraw does not
    // count as typing.
    f->controller()->setText(*target);
    connect(f->controller(), &AppTextController::textChanged, f, [this, target](const QString &t) {
        *target = t;
        // The unsaved mark is updated here because typing does not trigger a rebuild().
        setHasUnsavedChanges(model_.hasUnsavedInput());
    });
    return f;
}

// Checks the current step and moves on, or sets error_ and stays. Either way it ends in rebuild(),
// which draws the message or the next step. The last step has no way on from here; its button
// calls submit() instead.
void CatalogSetupWizardPage::next() {
    error_.clear();
    const QList<Menu> menus = filteredMenus();
    const QList<Category> categories = filteredCategories();
    if (step_ == 0) {
        // An existing menu is meant only if the user did not ask for a new one and there is one to
        // choose. Otherwise the name field was on screen, and it must be filled.
        const bool existing = !model_.newMenu && !menus.isEmpty();
        if (!existing && model_.menuName.trimmed().isEmpty()) {
            error_ = QStringLiteral("لطفاً یک منو انتخاب کنید یا نام منوی جدید را وارد کنید.");
            rebuild();
            return;
        }
        // rebuild() usually has chosen the first menu already; this covers the case that it has
        // not, so that the request never lacks both an id and a name.
        if (existing && !model_.existingMenuId) model_.existingMenuId = menus.first().id;
        // A first catalog starts with one empty category to fill, once.
        if (categories.isEmpty() && model_.newCategories.isEmpty() && !firstDraftAdded_) {
            model_.newCategories << CategoryDraft{};
            firstDraftAdded_ = true;
        }
        step_ = 1;
    } else if (step_ == 1) {
        // Foods need a category to go under, existing or new, before the last step can open.
        if (categories.isEmpty() && model_.newCategories.isEmpty()) {
            error_ = QStringLiteral("حداقل یک دسته‌بندی اضافه کنید.");
            rebuild();
            return;
        }
        for (const auto &c : model_.newCategories)
            if (c.name.trimmed().isEmpty()) {
                error_ = QStringLiteral(
                    "لطفاً نام تمام دسته‌بندی‌های جدید را وارد کنید.");
                rebuild();
                return;
            }
        // All names are filled in by now, so drafts the user did not confirm one by one are folded
        // into summaries; coming back to this step shows them closed.
        for (auto &c : model_.newCategories)
            c.editing = false;
        // Three cases follow. A single existing category or a single draft is selected and given a
        // blank food, since the foods step shows it open without a header to tap. With several, an
        // earlier selection is only kept or dropped, and no food is added.
        const int drafts = int(model_.newCategories.size());
        const int total = int(categories.size()) + drafts;
        if (total == 1 && drafts == 0) {
            // The only category is open with a first food to fill.
            selectedKey_ = kExisting + categories.first().id;
            // The blank food is added only to an empty list, so going back and forth does not pile
            // up blank ones.
            QList<FoodDraft> *list = model_.existingList(categories.first().id, true);
            if (list->isEmpty()) list->append(FoodDraft{});
        } else if (total == 1) {
            selectedKey_ = kNew + QStringLiteral("0");
            if (model_.newCategories[0].foods.isEmpty()) model_.newCategories[0].foods << FoodDraft{};
        } else if (selectedKey_) {
            // The selection stays only while it still names a category offered.
            bool current = false;
            // An existing key can go stale when the venue was changed on step 0, and a draft's key
            // when the drafts became fewer. A stale selection would leave no card open, so it is
            // dropped.
            if (selectedKey_->startsWith(kExisting)) {
                for (const Category &c : categories)
                    current = current || kExisting + c.id == *selectedKey_;
            } else {
                bool ok = false;
                const int i = selectedKey_->mid(kNew.size()).toInt(&ok);
                current = ok && i >= 0 && i < drafts;
            }
            if (!current) selectedKey_.reset();
        }
        step_ = 2;
    }
    rebuild();
}

// While the catalog is being sent the step must not change, so the press is ignored. On the first
// step back means leaving, which goes through requestClose() so the sheet can deal with unsaved
// drafts; the other steps only step down and keep what was typed.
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
    model_.newCategories << CategoryDraft{};
    rebuild();
}

// A blank name keeps the draft open and shows the message; otherwise the card folds into its
// summary. The texts are already in the model, so confirming only changes how the card is drawn.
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
    model_.newCategories[index].editing = true;
    rebuild();
}

// The test is repeated here although the button is not drawn when removal is not allowed: this
// method holds the rule by itself, whoever calls it.
void CatalogSetupWizardPage::removeCategory(int index) {
    if (index < 0 || index >= model_.newCategories.size() || !categoryRemovable()) return;
    error_.clear();
    model_.newCategories.removeAt(index);
    // A selection of a later draft follows it to its new place.
    if (selectedKey_ && selectedKey_->startsWith(kNew)) {
        // Removing draft 0 while "new:2" is selected makes it "new:1", the same category at its
        // new place. Removing the selected draft clears the selection, and one that stood before
        // the removed draft is not touched.
        const int at = selectedKey_->mid(kNew.size()).toInt();
        if (at == index)
            selectedKey_.reset();
        else if (at > index)
            selectedKey_ = kNew + QString::number(at - 1);
    }
    rebuild();
}

// Works as an accordion: one category is open at a time, and tapping the open one closes it.
// Opening an empty category gives it a blank food at once, and that draft then counts like any
// other, so it must be filled in or removed before submit.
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
    if (QList<FoodDraft> *list = foodsOf(key, true)) list->append(FoodDraft{});
    rebuild();
}

// The position comes from a drawn card, so it is checked against the list again. A draft that
// fails the check stays open with its message; a good one folds.
void CatalogSetupWizardPage::confirmFood(const QString &key, int index) {
    QList<FoodDraft> *list = foodsOf(key, false);
    if (!list || index < 0 || index >= list->size()) return;
    error_.clear();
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

// Follows the same rule by which addFoodList() decides to draw the button: the last food of a
// single new category stays.
void CatalogSetupWizardPage::removeFood(const QString &key, int index) {
    QList<FoodDraft> *list = foodsOf(key, false);
    if (!list || index < 0 || index >= list->size()) return;
    if (!mayEmpty(key) && list->size() <= 1) return;
    error_.clear();
    list->removeAt(index);
    rebuild();
}

// Sends the drafts as one request. A failure keeps the page, the drafts and pending_, so the user
// can press again; a success invalidates the catalog, reports the number of foods and closes with
// true.
QCoro::Task<void> CatalogSetupWizardPage::submit() {
    if (submitting_) co_return;
    error_.clear();
    if (auto e = model_.validate()) {
        error_ = *e;
        rebuild();
        co_return;
    }
    // Set before the wait and drawn at once: the footer buttons are disabled, and a second call
    // returns at the top, so the same catalog is not sent twice in parallel.
    submitting_ = true;
    rebuild();
    QStringList shown;
    for (const Category &c : filteredCategories())
        shown << c.id;
    const Json body = model_.bulkBody(shown);
    // The same drafts sent again keep their key: the cloud applies them once.
    if (!pending_ || pending_->body != body) pending_ = BulkCatalogRequest::create(body);
    // The request and the alive flag are copied into the coroutine's frame. The page may be
    // destroyed during the wait, and its members with it, but these copies stay valid.
    const BulkCatalogRequest request = *pending_;
    const auto alive = alive_;
    CatalogModule &catalog = ctx_.catalog;
    std::exception_ptr failure;
    try {
        co_await catalog.repository().createBulkCatalog(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // Both outcomes pass this test before a member is read. That is why the exception was stored
    // and not handled inside the catch block.
    if (!*alive) co_return;
    submitting_ = false;
    if (failure) {
        error_ = userMessage(failure, QStringLiteral("خطا در ثبت کاتالوگ: ") + kUserErrorFallback);
        rebuild();
        co_return;
    }
    // The key belongs to the catalog just stored; clearing it makes a later submit a new request,
    // even with equal drafts.
    pending_.reset();
    catalog.state().invalidateCatalog();
    // Counted from the model before closing, for both the tracked action and the message.
    const int foods = model_.totalNewFoods();
    if (ctx_.tracker) {
        Json meta = Json::object({{"categories_count", int(model_.newCategories.size())}, {"foods_count", foods}});
        ctx_.tracker->trackAction(QStringLiteral("bulk_create"), QStringLiteral("catalog_setup_wizard"),
                                  QStringLiteral("catalog"), meta);
    }
    QiroToast::showSuccess(
        this, QLocale(QLocale::Persian, QLocale::Iran).toString(foods) + QStringLiteral(" غذا با موفقیت ثبت شد."),
        QStringLiteral("کاتالوگ ثبت شد"));
    setHasUnsavedChanges(false);
    closeWith(QVariant(true));
}

// Draws the page from the model: settles the venue and the menu, then replaces the body and
// relabels the frame. The handlers end here, so each may change the state freely and leave the
// widgets alone. Closures made while drawing hold positions and pointers into the model, which are
// right until the next change of its lists.
void CatalogSetupWizardPage::rebuild() {
    // One venue is the venue; with several the user picks one (none: all are offered).
    const QList<VenueChoice> venues = venueChoices();
    // The venue must be settled first, because filteredMenus() filters by it; the other way round,
    // the first menu could belong to another venue.
    if (venues.size() == 1) model_.venueId = venues.first().id;
    if (!model_.newMenu && !model_.existingMenuId) {
        const QList<Menu> menus = filteredMenus();
        if (!menus.isEmpty()) model_.existingMenuId = menus.first().id;
    }
    setHasUnsavedChanges(model_.hasUnsavedInput());
    clearLayout(body_->layout(), ClearedWidgets::detached);
    static const char *titles[] = {"انتخاب یا تعریف منو", "دسته‌بندی‌ها", "افزودن غذاها"};
    setTitle(QString::fromUtf8(titles[step_]));
    setSubtitle(QStringLiteral("گام ") + QLocale(QLocale::Persian, QLocale::Iran).toString(step_ + 1) +
                QStringLiteral(" از ۳"));
    stepper_->setCurrentStep(step_);
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    if (!error_.isEmpty()) {
        auto *banner = new ErrorBanner(error_);
        banner->setObjectName(QStringLiteral("wizardError"));
        col->addWidget(banner);
    }
    // One step is drawn at a time. Error text, when there is any, stands above it and disappears
    // with the next action, because the handlers clear error_ first.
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
        // Redraws within a step leave the scroll position alone, so adding or confirming a food
        // does not make the page jump.
        drawnStep_ = step_;
        QPointer<CatalogSetupWizardPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->currentContent() || !self->currentContent()->scrollArea()) return;
            self->currentContent()->scrollArea()->verticalScrollBar()->setValue(0);
        });
    }
}

void CatalogSetupWizardPage::buildMenuStep(QVBoxLayout *col) {
    const QList<VenueChoice> venues = venueChoices();
    // With one venue or none there is nothing to choose: rebuild() has taken the single one
    // already.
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
    // Draws one tappable choice. The id serves as the object name's suffix and as the radio's
    // value, and the radio is marked when its group value equals that id, so passing no group
    // value leaves it unmarked.
    auto choice = [this, col](const QString &id, AppIcon icon, const QString &name, const QString &line, bool existing,
                              bool on, std::function<void()> pick) {
        auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
        card->setObjectName(QStringLiteral("wizardPick_") + id);
        card->setTappable(true);
        connect(card, &AppCard::tapped, this, [pick] { pick(); });
        auto *radio = new AppRadio(id, on ? std::optional<QString>(id) : std::nullopt);
        // The radio only displays the state; letting the mouse pass through it makes a tap on the
        // circle count as a tap on the card.
        radio->setAttribute(Qt::WA_TransparentForMouseEvents);
        card->contentLayout()->addLayout(summaryRow(icon, name, line, existing, {radio}));
        col->addWidget(card);
    };
    for (const Menu &m : menus) {
        const QString d = m.description.value_or(QString()).trimmed();
        choice(m.id, AppIcon::menuBook, m.name,
               d.isEmpty() ? QStringLiteral("افزودن دسته‌بندی یا غذا به این منو") : d,
               true, !model_.newMenu && model_.existingMenuId == m.id, [this, id = m.id] {
                   error_.clear();
                   model_.newMenu = false;
                   model_.existingMenuId = id;
                   rebuild();
               });
    }
    // The card for a new menu is offered only beside existing ones. Without any, creating is the
    // only way on, and the fields below are shown directly.
    if (!menus.isEmpty())
        choice(QStringLiteral("new"), AppIcon::add, QStringLiteral("ساخت منوی جدید"),
               QStringLiteral("تعریف یک منوی تازه برای این مجموعه"), false, model_.newMenu, [this] {
                   error_.clear();
                   model_.newMenu = true;
                   rebuild();
               });
    // This is the reverse of the test next() uses for an existing menu. The two must stay in step:
    // otherwise next() could ask for a name that has no field on screen.
    if (model_.newMenu || menus.isEmpty()) {
        col->addWidget(input(QStringLiteral("wizardMenuName"), QStringLiteral("نام منو"),
                             QStringLiteral("مثلاً: منوی اصلی"), &model_.menuName));
        auto *d = input(QStringLiteral("wizardMenuDescription"), QStringLiteral("توضیحات (اختیاری)"),
                        QStringLiteral("توضیح کوتاه..."), &model_.menuDescription);
        d->setMaxLines(2);
        col->addWidget(d);
    }
}

// Existing categories are listed as plain summaries that cannot be changed; below them come the
// new drafts, each either an open form or a folded summary.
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
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    // One answer for all cards: whether a draft can go depends on how many categories there are,
    // not on which draft it is. Each removal rebuilds the step, so the answer is worked out again.
    const bool removable = categoryRemovable();
    for (int i = 0; i < model_.newCategories.size(); ++i) {
        CategoryDraft &draft = model_.newCategories[i];
        auto *card = new AppCard(nullptr, QMargins(14, 10, 14, 10));
        card->setObjectName(QStringLiteral("wizardCategory_%1").arg(i));
        AppIconButton *remove = nullptr;
        if (removable)
            remove = wizardIcon(AppIcon::deleteOutline, QStringLiteral("wizardCategoryRemove_%1").arg(i),
                                QStringLiteral("حذف"), [this, i] { removeCategory(i); });
        // The handlers below capture the draft's position, not the draft. That holds because each
        // change to the list is followed by a rebuild() that makes new cards with new positions.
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

// Needs a key whose list exists and an index inside it, as it uses both unchecked; addFoodList()
// guarantees this by looping over that same list. The fields are bound to the food in the model,
// so the reference must be to the stored draft and not to a copy.
QWidget *CatalogSetupWizardPage::foodCard(const QString &key, int index, bool removable) {
    QList<FoodDraft> *list = foodsOf(key, false);
    FoodDraft &food = (*list)[index];
    auto *card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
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
        // A folded draft has normally passed checkFood(), so the fallback to 0 is only for
        // display.
        const double price = CatalogWizardModel::readPrice(food.price).value_or(0);
        card->contentLayout()->addLayout(summaryRow(AppIcon::fastfood, food.name.trimmed(),
                                                    MoneyFormatter::formatPriceWithCurrency(price), false, trailing));
    }
    return card;
}

// Looks the list up without creating it, so merely drawing a category does not add an entry to the
// model. A missing list is drawn as zero foods with just the add button.
void CatalogSetupWizardPage::addFoodList(QVBoxLayout *col, const QString &key) {
    QList<FoodDraft> *list = foodsOf(key, false);
    const int count = list ? int(list->size()) : 0;
    // A blank draft in a single new category has no remove button until a second food exists; in
    // the other cases each food can go.
    const bool removable = mayEmpty(key) || count > 1;
    for (int i = 0; i < count; ++i)
        col->addWidget(foodCard(key, i, removable));
    auto *add = new AppButton(QStringLiteral("افزودن غذا به این دسته"), AppButtonType::outline, AppIcon::add);
    add->setObjectName(QStringLiteral("wizardAddFood_") + keyName(key));
    connect(add, &AppButton::clicked, this, [this, key] { addFood(key); });
    col->addWidget(add, 0, Qt::AlignLeading);
}

// Existing categories come first and then the drafts, in the order of the step before. A draft's
// key is its index in newCategories, which foodsOf() reads back when a card or button is pressed.
void CatalogSetupWizardPage::buildFoodsStep(QVBoxLayout *col) {
    const QList<Category> categories = filteredCategories();
    struct Shown {
        QString key, title;
        bool existing;
    };
    QList<Shown> shown;
    for (const Category &c : categories)
        shown << Shown{kExisting + c.id, c.name, true};
    for (int i = 0; i < model_.newCategories.size(); ++i)
        shown << Shown{kNew + QString::number(i), model_.newCategories[i].name.trimmed(), false};
    // No header to tap here: next() has already selected the category and given it a first food,
    // so folding it would only hide the sole content.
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
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    for (const Shown &s : shown) {
        const QList<FoodDraft> *list = foodsOf(s.key, false);
        const int count = list ? int(list->size()) : 0;
        // At most one category matches the selection, so at most one list of foods is drawn.
        const bool open = selectedKey_ == s.key;
        auto *card = new AppCard(nullptr, QMargins(14, 12, 14, 12));
        card->setObjectName(QStringLiteral("wizardFoods_") + keyName(s.key));
        card->contentLayout()->setSpacing(AppSpacing::m);
        // The header is a card inside the card, without colour, border or elevation, so that only
        // this strip reacts to the tap. Were the outer card tappable, a tap between the fields of
        // an open category would close it.
        auto *header = new AppCard(nullptr, QMargins(0, 0, 0, 0));
        header->setObjectName(QStringLiteral("wizardFoodsHeader_") + keyName(s.key));
        header->setBackgroundColor(Qt::transparent);
        header->setBorderColor(Qt::transparent);
        header->setElevation(0);
        header->setTappable(true);
        connect(header, &AppCard::tapped, this, [this, key = s.key] { selectFoodCategory(key); });
        auto *arrow = new AppIconView(open ? AppIcon::chevronUp : AppIcon::chevronDown, 22, roles::onSurfaceVariant);
        header->contentLayout()->addLayout(summaryRow(AppIcon::category, s.title,
                                                      count == 0
                                                          ? QStringLiteral("بدون غذا — برای افزودن غذا انتخاب کنید")
                                                          : fa.toString(count) + QStringLiteral(" غذا ثبت شده"),
                                                      s.existing, {arrow}));
        card->contentLayout()->addWidget(header);
        if (open) addFoodList(card->contentLayout(), s.key);
        col->addWidget(card);
    }
}

// ---------------------------------------------------------------- import page

namespace {

// A tinted round badge holding one widget (the spinner, the sparkle).
class ImportBadge : public QWidget {
public:
    // The layout makes the badge the parent of the inner widget. The fixed square size is what
    // makes the painted ellipse a circle.
    ImportBadge(QWidget *inner, int size) {
        setFixedSize(size, size);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(inner, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the theme at each paint and kept nowhere, so a repaint is enough
        // to follow a change of theme.
        QColor tint = AppTheme::of(this).colors.primary;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(rect());
    }
};

const QString kImportDiscardTitle = QStringLiteral("لغو واردسازی");
const QString kImportDiscardMessage = QStringLiteral(
    "داده‌های استخراج شده ذخیره نخواهند شد. آیا از خروج مطمئن هستید؟");

QiroBottomSheet::Params importParams() {
    QiroBottomSheet::Params p =
        params(QStringLiteral("واردسازی هوشمند کاتالوگ"), QStringLiteral("در حال بررسی وضعیت پردازش منو..."));
    p.discardTitle = kImportDiscardTitle;
    p.discardMessage = kImportDiscardMessage;
    return p;
}

// The header's trailing slot: the page fills it with what the stage offers.
QWidget *newHeaderRow() {
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    return header;
}

} // namespace

// Builds the frame, watches the venue lists and draws once; then it looks for an import that is
// already under way. The header, the body and the footer are filled by rebuild() according to the
// stage: checking, processing, prompt, or a draft to review.
CatalogImportPage::CatalogImportPage(CatalogPageContext ctx, QWidget *parent)
    : QiroBottomSheet(importParams(), parent),
      ctx_(std::move(ctx)),
      client_(std::make_unique<CatalogImportClient>(ctx_.catalog.api().client())),
      body_(newBody()),
      footer_(newFooter()),
      header_(newHeaderRow()) {
    setTrailing(header_);
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("catalogImportPage"));
    if (ctx_.venues) {
        // The venues to import for: the venues list, else the grouped branches.
        for (AsyncState<QList<Venue>> *list : {&ctx_.venues->venuesList(), &ctx_.venues->groupedBranches()}) {
            // The choice of venues depends on both lists, so a change in either redraws the page,
            // and that also settles a venue if none was chosen yet.
            list->watch(
                this, [this] { rebuild(); }, false);
            list->ensureLoaded();
        }
    }
    rebuild();
    // After the first frame, and only while the page is still there.
    QPointer<CatalogImportPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (self->ctx_.tracker)
            self->ctx_.tracker->trackView(QStringLiteral("catalog_import_sheet"), QStringLiteral("catalog"));
        common::spawn(self->checkActiveSession(), QStringLiteral("import session"));
    });
}

CatalogImportPage::~CatalogImportPage() {
    *alive_ = false;
    // A poll that is already waiting is not cancelled by this; it ends at its own alive test.
    stopPolling();
}

// Closing leaves true for a stored import and no value otherwise, as when the sheet is closed
// while the picture is still processed.
QCoro::Task<std::optional<QVariant>> CatalogImportPage::show(QWidget *context, CatalogPageContext ctx) {
    auto builder = [ctx]() -> QWidget * { return new CatalogImportPage(ctx); };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    co_return co_await QiroBottomSheet::show(context, builder, options);
}

QList<VenueChoice> CatalogImportPage::venueChoices() const { return venueChoicesOf(ctx_.venues); }

// The venue picked on this page goes before the one selected in the app, so an import for another
// venue does not change the app's selection. An empty page choice counts as none.
std::optional<QString> CatalogImportPage::venueId() const {
    if (pageVenueId_ && !pageVenueId_->isEmpty()) return pageVenueId_;
    return ctx_.selectedVenueId();
}

// Called from the selector's posted handler; the early return spares a redraw when the same venue
// is picked again.
void CatalogImportPage::setVenueId(const QString &venueId) {
    if (pageVenueId_ == venueId) return;
    pageVenueId_ = venueId;
    rebuild();
}

int CatalogImportPage::stagedFoodCount() const {
    int n = 0;
    for (const auto &c : staged_)
        n += int(c.foods.size());
    return n;
}

// Turns a parse result into the draft to review, tolerating loose input: entries that are no
// objects, foods without a name, and categories left without foods are dropped. So a staged
// category holds at least one food, and an empty staged_ means that there is no draft, which the
// rest of the page relies on.
QList<CatalogImportPage::StagedCategory> CatalogImportPage::readResult(const Json &result) {
    QList<StagedCategory> out;
    if (!result.is_object() || !result.contains("categories") || !result["categories"].is_array()) return out;
    for (const Json &c : result["categories"]) {
        if (!c.is_object()) continue;
        StagedCategory cat;
        cat.name = lenient::textFormOr(c, "name", QStringLiteral("دسته‌بندی بدون نام"));
        cat.description = lenient::textForm(c, "description");
        // The foods may come under "items" or "foods", and the price under "price" or
        // "base_price"; the first name of each pair is taken when it is present.
        const Json &items = c.contains("items") ? c["items"] : (c.contains("foods") ? c["foods"] : Json());
        if (items.is_array())
            for (const Json &f : items) {
                if (!f.is_object()) continue;
                StagedFood food;
                food.name = lenient::textFormOr(f, "name");
                if (food.name.isEmpty()) continue;
                food.description = lenient::textForm(f, "description");
                const Json &p =
                    f.contains("price") ? f["price"] : (f.contains("base_price") ? f["base_price"] : Json());
                // A JSON number is kept as it came, integer or decimal, because this value is
                // later sent back unchanged if the user does not edit it.
                if (p.is_number()) {
                    food.price = p;
                } else {
                    // Other values are read as text: "12000" becomes the integer 12000, "12.5" the
                    // decimal 12.5, and a missing or unreadable price becomes 0. The whole number
                    // is tried first so that plain amounts do not turn into decimals.
                    const QString t = lenient::textFormValue(p).value_or(QStringLiteral("0")).trimmed();
                    bool ok = false;
                    const qlonglong whole = t.toLongLong(&ok);
                    if (ok) {
                        food.price = whole;
                    } else {
                        const double d = t.toDouble(&ok);
                        food.price = ok ? Json(d) : Json(0);
                    }
                }
                food.dietaryTags =
                    lenient::textList(f, "dietary_tags", {.kinds = lenient::TextKinds::anyValue, .nullAsEmpty = true});
                cat.foods << food;
            }
        if (!cat.foods.isEmpty()) out << cat;
    }
    return out;
}

// The text the price field opens with. The 'f' format avoids an exponent for large decimals, and
// the point becomes the Arabic decimal separator, so 12.5 reads 12٫5 before the digits are
// converted. A price that is no number shows as 0.
QString CatalogImportPage::priceText(const Json &price) {
    QString plain;
    if (price.is_number_integer())
        plain = QString::fromStdString(price.dump());
    else if (price.is_number())
        plain = QString::number(price.get<double>(), 'f', QLocale::FloatingPointShortest)
                    .replace(QLatin1Char('.'), QChar(u'\u066B'));
    else
        plain = QStringLiteral("0");
    return MoneyFormatter::convertEnglishToPersianNumbers(plain);
}

// Writes the editor's texts into a staged food. shownPrice is the text priceText() put into the
// field; comparing with it shows whether the user touched the price.
void CatalogImportPage::applyFoodEdit(StagedFood &food, const QString &name, const QString &price,
                                      const QString &description, const QString &shownPrice) {
    food.name = name.trimmed();
    const QString d = description.trimmed();
    food.description = d.isEmpty() ? std::nullopt : std::optional<QString>(d);
    // An untouched price stays as it came: read by its digits alone, 12.5 would become 125.
    if (!shownPrice.isEmpty() && price == shownPrice) return;
    // Only digits are read, so grouping marks do no harm: "250,000" becomes 250000. A text without
    // digits, or a number too large for 64 bits, leaves the old price standing.
    QString digits;
    for (const QChar ch : MoneyFormatter::cleanPersianAndArabicToEnglish(price))
        if (ch.isDigit()) digits += ch;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (ok) food.price = value;
}

// Asks whether an import for this venue is already running or finished, so that closing the sheet
// during the processing loses nothing. A running one continues with polling, a finished one opens
// its draft, and other answers lead to the prompt.
QCoro::Task<void> CatalogImportPage::checkActiveSession() {
    const auto alive = alive_;
    checking_ = true;
    try {
        // Held in a local of the coroutine, so the value lives through the wait whatever happens
        // to the page.
        const std::optional<QString> venue = venueId();
        const auto session = co_await client_->getActiveImportSession(venue);
        if (*alive && session) {
            // The session's id is kept for later: commit() sends it along and discard() cancels by
            // it.
            sessionId_ = lenient::textFormOr(*session, "id");
            fileName_ = lenient::textFormOr(*session, "file_name");
            const QString status = lenient::textFormOr(*session, "status");
            if (status == QLatin1String("pending") || status == QLatin1String("processing")) {
                processing_ = true;
                startPolling();
            } else if (status == QLatin1String("completed") && session->contains("result_data") &&
                       (*session)["result_data"].is_object()) {
                staged_ = readResult((*session)["result_data"]);
            }
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    if (!*alive) co_return;
    checking_ = false;
    rebuild();
}

// Stops a running timer first, so there is at most one. The clock comes from the context when it
// has one, which lets the waiting be driven without real time; the timer then belongs to the page
// as its child.
void CatalogImportPage::startPolling() {
    stopPolling();
    common::Clock *clock = ctx_.clock ? ctx_.clock : &common::systemClock();
    pollTimer_ = clock->createTimer().release();
    pollTimer_->setParent(this);
    connect(pollTimer_, &common::Timer::timeout, this,
            [this] { common::spawn(poll(), QStringLiteral("import poll")); });
    pollTimer_->start(std::chrono::seconds(3));
}

void CatalogImportPage::stopPolling() {
    if (!pollTimer_) return;
    pollTimer_->stop();
    // Deleted later and not at once, because this can be reached from poll(), which the timer's
    // own signal starts.
    pollTimer_->deleteLater();
    pollTimer_ = nullptr;
}

// One look at the session per tick. It ends the polling when the session is gone, completed or
// failed, and redraws only then; while the work goes on, or when the request fails, the page is
// left as it is.
QCoro::Task<void> CatalogImportPage::poll() {
    const auto alive = alive_;
    std::optional<Json> session;
    try {
        const std::optional<QString> venue = venueId();
        session = co_await client_->getActiveImportSession(venue);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        co_return; // a failed poll is tried again at the next tick
    }
    if (!*alive) co_return;
    // No active session any more: the page leaves the processing stage and shows the prompt, or
    // the draft if one is staged.
    if (!session) {
        stopPolling();
        processing_ = false;
    } else {
        const QString status = lenient::textFormOr(*session, "status");
        if (status == QLatin1String("completed")) {
            stopPolling();
            if (session->contains("result_data") && (*session)["result_data"].is_object())
                staged_ = readResult((*session)["result_data"]);
            processing_ = false;
        } else if (status == QLatin1String("failed")) {
            stopPolling();
            processing_ = false;
            const QString message = lenient::textFormOr(*session, "error_message");
            QiroToast::showError(QStringLiteral("خطا در پردازش منو"), this,
                                 message.isEmpty() ? QStringLiteral("خطا در پردازش تصویر منو") : message);
        } else {
            co_return; // still running
        }
    }
    rebuild();
}

// Picks a picture, sends it for parsing, and shows the draft or starts polling for it. Each wait
// is followed by an alive test, as the page may be closed while the picker is open or the upload
// runs.
QCoro::Task<void> CatalogImportPage::pickAndParse(ImagePickSource source) {
    const auto alive = alive_;
    ImagePicker *picker = ctx_.imagePicker ? ctx_.imagePicker : &ImagePicker::current();
    const bool camera = source == ImagePickSource::camera;
    if (ctx_.tracker)
        ctx_.tracker->trackClick(camera ? QStringLiteral("pick_image_camera") : QStringLiteral("pick_image_gallery"),
                                 QStringLiteral("catalog"));
    ImagePickRequest request;
    request.source = source;
    request.maxWidth = request.maxHeight = 1 << 20; // full size
    std::optional<PickedImageFile> picked;
    try {
        picked = co_await picker->pickImage(this, request);
    } catch (const ImagePickerError &e) {
        if (*alive) QiroToast::showError(QStringLiteral("خطا"), this, e.message());
        co_return;
    }
    // A cancelled pick is not an error and ends quietly, with the page as it was.
    if (!*alive || !picked || picked->path.isEmpty()) co_return;
    QFile file(picked->path);
    if (!file.open(QIODevice::ReadOnly)) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("فایل خوانده نشد."));
        co_return;
    }
    fileBytes_ = file.readAll();
    fileName_ = QFileInfo(picked->path).fileName();
    if (fileBytes_.isEmpty() || fileName_.isEmpty()) co_return;
    if (ctx_.tracker)
        ctx_.tracker->trackAction(QStringLiteral("catalog_ai_parse_started"),
                                  venueId().value_or(QStringLiteral("import")), QStringLiteral("catalog"),
                                  Json::object({{"file_name", fileName_.toStdString()}}));
    // The old draft and its operation id go before the upload: the id belongs to one reviewed
    // draft, and keeping it would make a different picture look like a retry of the former commit.
    processing_ = true;
    staged_.clear();
    operationId_.reset();
    rebuild();
    std::exception_ptr failure;
    Json answer;
    try {
        // The bytes, the name and the venue are copied into the coroutine's frame, so the upload
        // does not depend on members that go with the page.
        const QByteArray bytes = fileBytes_;
        const QString name = fileName_;
        const std::optional<QString> venue = venueId();
        answer = co_await client_->parseMenuImport(bytes, name, venue);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        processing_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در پردازش هوشمند فایل"), this, userMessage(failure));
        co_return;
    }
    // The id may come as "session_id" or as "id"; when neither can be read, the id known so far
    // stays.
    const Json sid = answer.contains("session_id") ? answer["session_id"] : answer.value("id", Json());
    if (auto id = lenient::textFormValue(sid)) sessionId_ = *id;
    // A result that is ready comes with its categories at the top level of the answer, while a
    // polled session has them inside "result_data". Without both the status and the categories the
    // work is taken as still running.
    if (lenient::textFormOr(answer, "status") == QLatin1String("completed") && answer.contains("categories")) {
        staged_ = readResult(answer);
        processing_ = false;
        if (staged_.isEmpty())
            QiroToast::showWarning(
                QStringLiteral(
                    "هوش مصنوعی نتوانست آیتمی در تصویر شناسایی کند. لطفاً تصویری با وضوح بالاتر انتخاب کنید."),
                QStringLiteral("موردی یافت نشد"), this);
    } else {
        startPolling();
    }
    rebuild();
}

// Sends the reviewed draft. A failure keeps the draft and its operation id for another try; a
// success clears the id, invalidates the catalog and closes with true. With askFirst the user
// confirms first.
QCoro::Task<void> CatalogImportPage::commit(bool askFirst) {
    if (staged_.isEmpty() || committing_) co_return;
    const auto alive = alive_;
    const QList<VenueChoice> venues = venueChoices();
    const std::optional<QString> venue = venueId();
    // With several venues one must be named, since nothing else tells where the foods belong. With
    // one or none the commit goes on, and "venue_id" is left out when it is not known.
    if (venues.size() >= 2 && (!venue || venue->isEmpty())) {
        QiroToast::showError(QStringLiteral("انتخاب مجموعه الزامی است"), this,
                             QStringLiteral("لطفاً مجموعه مورد نظر را برای واردسازی منو انتخاب کنید."));
        co_return;
    }
    if (askFirst) {
        const bool ok = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("ثبت در منو"),
            QStringLiteral("آیا از افزودن اقلام شناسایی شده به منو و کاتالوگ فروشگاه خود اطمینان دارید؟"),
            QStringLiteral("تایید واردسازی منو"), QStringLiteral("انصراف"));
        if (!*alive || !ok) co_return;
    }
    // Marks the commit as running before the body is built; the rebuild() before the request then
    // shows it, with the buttons disabled and the draft no longer counted as unsaved.
    committing_ = true;
    // One operation per reviewed draft: a retry after a failure sends the same id.
    if (!operationId_) operationId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json body = Json::object();
    if (venue && !venue->isEmpty()) body["venue_id"] = venue->toStdString();
    if (sessionId_ && !sessionId_->isEmpty()) body["session_id"] = sessionId_->toStdString();
    body["operation_id"] = operationId_->toStdString();
    Json categories = Json::array();
    int dishes = 0;
    for (const auto &c : staged_) {
        Json cat = Json::object();
        cat["name"] = c.name.toStdString();
        if (c.description) cat["description"] = c.description->toStdString();
        Json foods = Json::array();
        for (const auto &f : c.foods) {
            Json food = Json::object();
            food["name"] = f.name.toStdString();
            if (f.description) food["description"] = f.description->toStdString();
            // The same value goes under both names, as the foods do under "foods" and "items"
            // below. They must stay equal, so change them together.
            food["base_price"] = f.price;
            food["price"] = f.price;
            if (!f.dietaryTags.isEmpty()) {
                Json tags = Json::array();
                for (const auto &t : f.dietaryTags)
                    tags.push_back(t.toStdString());
                food["dietary_tags"] = tags;
            }
            foods.push_back(food);
            ++dishes;
        }
        cat["foods"] = foods;
        cat["items"] = foods;
        categories.push_back(cat);
    }
    body["categories"] = categories;
    // Counted before the wait, so the tracked numbers describe what was sent.
    const int categoryCount = int(staged_.size());
    rebuild();
    std::exception_ptr failure;
    try {
        co_await client_->commitMenuImport(body);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    committing_ = false;
    if (failure) {
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در ثبت کاتالوگ"), this, userMessage(failure));
        co_return;
    }
    if (ctx_.tracker) {
        Json meta = Json::object();
        if (sessionId_) meta["session_id"] = sessionId_->toStdString();
        meta["categories_count"] = categoryCount;
        meta["total_dishes"] = dishes;
        ctx_.tracker->trackAction(QStringLiteral("catalog_import_committed"), venue.value_or(QStringLiteral("import")),
                                  QStringLiteral("catalog"), meta);
    }
    operationId_.reset();
    ctx_.catalog.state().invalidateCatalog();
    // Cleared before closing: the draft is stored now and there is nothing left to ask about.
    setHasUnsavedChanges(false);
    closeWith(QVariant(true));
}

// Drops the draft and returns to the prompt, cancelling the session on the server when its id is
// known. It does nothing while a commit runs, since that draft is just being stored.
QCoro::Task<void> CatalogImportPage::discard(bool askFirst) {
    if (committing_) co_return;
    const auto alive = alive_;
    if (askFirst) {
        const bool ok = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("شروع مجدد"),
            QStringLiteral(
                "آیا می‌خواهید پیش‌نویس استخراج‌شده را پاک کرده و فایل یا تصویر جدیدی انتخاب کنید؟"),
            QStringLiteral("حذف پیش‌نویس و شروع مجدد"), QStringLiteral("انصراف"), true);
        if (!*alive || !ok) co_return;
    }
    if (sessionId_) {
        // A failed cancel is ignored and the page is cleared all the same: the user asked for a
        // new start and should not be held up by it.
        const QString id = *sessionId_;
        try {
            co_await client_->cancelImportSession(id);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
        if (!*alive) co_return;
    }
    // These fields belong to one import and are cleared together; a leftover session or operation
    // id would tie the next picture to the old draft.
    staged_.clear();
    sessionId_.reset();
    fileName_.clear();
    fileBytes_.clear();
    operationId_.reset();
    rebuild();
}

void CatalogImportPage::removeCategory(int category) {
    if (category < 0 || category >= staged_.size()) return;
    staged_.removeAt(category);
    // The redraw is posted because this is called from the clicked signal of a button that the
    // redraw takes away.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void CatalogImportPage::removeFood(int category, int food) {
    if (category < 0 || category >= staged_.size()) return;
    auto &foods = staged_[category].foods;
    if (food < 0 || food >= foods.size()) return;
    foods.removeAt(food);
    // Keeps the rule that no staged category is empty: removing the only food of a category
    // removes the category too, and removing the last of all brings back the prompt. The foods
    // reference is dead after this line.
    if (foods.isEmpty()) staged_.removeAt(category);
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Opens a small sheet with the food's name, price and description. It works on a copy taken now
// and writes back only on save, so closing it in another way leaves the draft unchanged.
QCoro::Task<void> CatalogImportPage::editFood(int category, int food) {
    if (category < 0 || category >= staged_.size() || food < 0 || food >= staged_[category].foods.size()) co_return;
    const auto alive = alive_;
    const StagedFood current = staged_[category].foods[food];
    QPointer<CatalogImportPage> self(this);
    // The editor keeps nothing of its own: closing it never asks.
    std::function<QWidget *()> builder = [self, current, category, food]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("importEditName"));
        name->setLabel(QStringLiteral("نام غذا"));
        name->controller()->setText(current.name);
        auto *price = new AppTextField;
        price->setObjectName(QStringLiteral("importEditPrice"));
        price->setLabel(QStringLiteral("قیمت (تومان)"));
        price->setKeyboardType(AppKeyboardType::number);
        // Kept for the save handler: comparing the field with this exact text is how
        // applyFoodEdit() recognises a price nobody touched.
        const QString shownPrice = priceText(current.price);
        price->controller()->setText(shownPrice);
        auto *description = new AppTextField;
        description->setObjectName(QStringLiteral("importEditDescription"));
        description->setLabel(QStringLiteral("توضیحات"));
        description->setMaxLines(2);
        description->setMinLines(2);
        description->controller()->setText(current.description.value_or(QString()));
        col->addWidget(name);
        col->addWidget(price);
        col->addWidget(description);
        auto *save = new AppButton(QStringLiteral("ذخیره تغییرات"), AppButtonType::primary, AppIcon::none);
        save->setObjectName(QStringLiteral("importEditSave"));
        save->setFullWidth(true);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ویرایش آیتم استخراج‌شده");
        p.body = body;
        p.footer = save;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("importFoodEditor"));
        QObject::connect(
            save, &AppButton::clicked, sheet, [self, sheet, name, price, description, category, food, shownPrice] {
                // The page and both positions are tested again at save time, since the draft may
                // have become shorter, or the page may be gone, while the editor was open. The
                // sheet closes in either case.
                if (self && category < self->staged_.size() && food < self->staged_[category].foods.size()) {
                    applyFoodEdit(self->staged_[category].foods[food], name->controller()->text(),
                                  price->controller()->text(), description->controller()->text(), shownPrice);
                    self->rebuild();
                }
                sheet->closeWith(QVariant(true));
            });
        return sheet;
    };
    co_await QiroBottomSheet::show(this, builder);
    Q_UNUSED(alive);
}

// Null when there are fewer than two venues, so the callers add nothing. The selector is shown but
// locked without the manage right and while an import runs, because the venue is read when a
// request starts.
QWidget *CatalogImportPage::venueSelector() {
    const QList<VenueChoice> venues = venueChoices();
    if (venues.size() < 2) return nullptr;
    VenueSelectorField::Params vp;
    vp.venues = venues;
    vp.selectedVenueId = venueId();
    vp.enabled = ctx_.canManage() && !processing_ && !committing_;
    QPointer<CatalogImportPage> self(this);
    vp.onChanged = [self](const QString &id) {
        if (!self) return;
        // Posted, because setVenueId() redraws the page and thereby replaces the selector that is
        // just reporting the pick.
        QTimer::singleShot(0, self, [self, id] {
            if (self) self->setVenueId(id);
        });
    };
    auto *field = new VenueSelectorField(vp);
    field->setObjectName(QStringLiteral("importVenueSelector"));
    return field;
}

// Redraws only when the window's width crosses 600 px: going from 640 to 580 moves the restart
// button into the body, going from 580 to 560 changes nothing. The redraw is posted so the widgets
// are not replaced in the middle of a resize.
void CatalogImportPage::resizeEvent(QResizeEvent *e) {
    QiroBottomSheet::resizeEvent(e);
    if ((AppBreakpoints::windowWidth(this) < 600) != narrow_) {
        QPointer<CatalogImportPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->rebuild();
        });
    }
}

// Draws the stage the flags describe, tested in this order: checking, processing, no draft, draft.
// The frame comes first (venue, subtitle, restart and commit buttons), then the body of that one
// stage. It may be called at any time and as often as needed, since it starts from empty layouts.
void CatalogImportPage::rebuild() {
    // The venue is chosen before the first draw: the context's when listed, else the first.
    const QList<VenueChoice> venues = venueChoices();
    if ((!pageVenueId_ || pageVenueId_->isEmpty()) && !venues.isEmpty()) {
        const std::optional<QString> selected = ctx_.selectedVenueId();
        // The first venue is the default, and the one selected in the app replaces it if it is in
        // the list. With venues A and B and B selected, B is chosen; with an unlisted one
        // selected, it is A. Once set, the choice is not made again here.
        QString chosen = venues.first().id;
        for (const auto &v : venues)
            if (selected && v.id == *selected) chosen = v.id;
        pageVenueId_ = chosen;
    }
    // Sent on each redraw, before the widgets are replaced: a listener reads the new state but
    // still finds the old body.
    emit stateChanged();
    for (QLayout *l : {body_->layout(), footer_->layout()}) {
        QList<QWidget *> old;
        // Stretches and spacings have no widget and are passed over; clearLayout() then empties
        // the rest.
        for (int i = 0; i < l->count(); ++i)
            if (QWidget *w = l->itemAt(i)->widget()) old << w;
        for (QWidget *w : old)
            w->hide();
        clearLayout(l, ClearedWidgets::detached);
    }
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    const int dishes = stagedFoodCount();
    const bool hasDraft = !staged_.isEmpty();
    QString subtitle;
    // The same order as the stages below, so the subtitle and the body always tell of the same
    // stage.
    if (checking_)
        subtitle = QStringLiteral("در حال بررسی وضعیت پردازش منو...");
    else if (processing_)
        subtitle = QStringLiteral("در حال استخراج هوشمند در پس‌زمینه...");
    else if (hasDraft)
        subtitle = fa.toString(dishes) + QStringLiteral(" آیتم در ") + fa.toString(int(staged_.size())) +
                   QStringLiteral(" دسته استخراج شد");
    else
        subtitle = QStringLiteral("اسکن و تبدیل منوی کاغذی با هوش مصنوعی");
    setSubtitle(subtitle);
    // A draft counts as unsaved from the moment it is staged, and no longer while it is being
    // committed.
    setHasUnsavedChanges(hasDraft && !committing_);
    const bool manage = ctx_.canManage();

    // The header's restart and the footer's commit, with a draft and nothing running.
    clearLayout(header_->layout(), ClearedWidgets::detached);
    // Remembered for resizeEvent(), which compares the new width against it to see whether the
    // layout has to change.
    narrow_ = AppBreakpoints::windowWidth(this) < 600;
    // In a wide window the restart button goes into the header right away. In a narrow one it has
    // no place yet and is added to the body at the draft stage; the condition it is made under is
    // the one that leads there, so it cannot be left over.
    AppButton *restart = nullptr;
    if (hasDraft && !processing_ && !checking_) {
        restart = new AppButton(QStringLiteral("شروع مجدد"), AppButtonType::dangerText, AppIcon::deleteOutline);
        restart->setObjectName(QStringLiteral("importRestart"));
        restart->setLabelFont(AppTypography::font(13, 600));
        restart->setEnabled(!committing_);
        connect(restart, &AppButton::clicked, this,
                [this] { common::spawn(discard(), QStringLiteral("import restart")); });
        if (!narrow_) header_->layout()->addWidget(restart);
        auto *save = new AppButton(QStringLiteral("ثبت و واردسازی نهایی اقلام (") + fa.toString(dishes) +
                                       QStringLiteral(" مورد)"),
                                   AppButtonType::ai, AppIcon::check);
        save->setObjectName(QStringLiteral("importCommit"));
        // The sheet's footer is at most 320 wide from tablet widths on: the long label takes 13 px.
        save->setLabelFont(AppTypography::font(13, 600));
        // Without the manage right the draft can be read but not stored; the cards below then lack
        // their edit and remove buttons too.
        save->setEnabled(manage && !committing_);
        save->setLoading(committing_);
        save->setFullWidth(true);
        // The label grows with the number of foods, so the button's least width is taken from its
        // own size hint and the text is not cut.
        save->setMinimumWidth(save->sizeHint().width());
        connect(save, &AppButton::clicked, this, [this] { common::spawn(commit(), QStringLiteral("import commit")); });
        footer_->layout()->addWidget(save);
    }

    if (checking_) {
        col->addStretch(1);
        col->addWidget(new AppSpinner(36), 0, Qt::AlignCenter);
        col->addStretch(1);
        return;
    }
    // The page can be closed at this stage: the timer goes with it, and the next opening finds the
    // session again through checkActiveSession().
    if (processing_) {
        col->addStretch(1);
        auto *badge = new ImportBadge(new AppSpinner(44), 96);
        badge->setObjectName(QStringLiteral("importProgress"));
        col->addWidget(badge, 0, Qt::AlignCenter);
        col->addSpacing(12);
        auto *title = text(QStringLiteral("در حال پردازش و استخراج هوشمند منو..."), 16, 700);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        col->addWidget(title);
        auto *note = text(
            QStringLiteral(
                "این پردازش در پس‌زمینه سرور در حال انجام است. می‌توانید این صفحه را ببندید؛ پس از پایان کار اعلان دریافت خواهید کرد."),
            13, 400, true);
        note->setObjectName(QStringLiteral("importBackgroundNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        col->addWidget(note);
        col->addSpacing(12);
        auto *close =
            new AppButton(QStringLiteral("متوجه شدم (بستن پنجره)"), AppButtonType::secondary, AppIcon::arrowBack);
        close->setObjectName(QStringLiteral("importCloseWhileProcessing"));
        // Closes without a value, so the caller does not take it for a stored import.
        connect(close, &AppButton::clicked, this, [this] { closeWith(std::nullopt); });
        col->addWidget(close, 0, Qt::AlignCenter);
        col->addStretch(1);
        return;
    }
    // The starting point: the venue, an explanation, and the two ways to a picture. Both buttons
    // lead to pickAndParse() and differ only in the source they pass.
    if (!hasDraft) {
        if (QWidget *venue = venueSelector()) col->addWidget(venue);
        auto *card = new AppCard(nullptr, QMargins(16, 20, 16, 20));
        card->setObjectName(QStringLiteral("importPrompt"));
        auto *sparkle = new AppIconView(AppIcon::sparkle, 48, roles::primary);
        card->contentLayout()->addWidget(new ImportBadge(sparkle, 88), 0, Qt::AlignCenter);
        auto *title = text(QStringLiteral("اسکن و ورود خودکار کاتالوگ با هوش مصنوعی"), 16, 700);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        card->contentLayout()->addWidget(title);
        auto *line = text(
            QStringLiteral(
                "کافی است از منوی کاغذی خود عکس بگیرید یا تصویری از لیست قیمت‌ها انتخاب کنید تا تمام دسته‌ها، آیتم‌ها، قیمت‌ها و توضیحات به طور خودکار استخراج شوند."),
            13, 400, true);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        card->contentLayout()->addWidget(line);
        col->addWidget(card);
        auto *camera = new AppButton(QStringLiteral("عکاسی از منو"), AppButtonType::ai, AppIcon::camera);
        camera->setObjectName(QStringLiteral("importCamera"));
        camera->setEnabled(manage);
        connect(camera, &AppButton::clicked, this,
                [this] { common::spawn(pickAndParse(ImagePickSource::camera), QStringLiteral("import camera")); });
        auto *gallery =
            new AppButton(QStringLiteral("انتخاب از گالری"), AppButtonType::secondary, AppIcon::photoLibrary);
        gallery->setObjectName(QStringLiteral("importPick"));
        gallery->setEnabled(manage);
        connect(gallery, &AppButton::clicked, this,
                [this] { common::spawn(pickAndParse(ImagePickSource::gallery), QStringLiteral("import pick")); });
        auto *buttons = buttonRow({camera, gallery});
        col->addWidget(buttons);
        col->addStretch();
        return;
    }
    col->setSpacing(AppSpacing::lg);
    if (restart && narrow_) col->addWidget(restart, 0, Qt::AlignLeft);
    if (QWidget *venue = venueSelector()) col->addWidget(venue);
    // Each handler captures positions in staged_, not references. Changes to the draft lead to a
    // rebuild(), which makes new cards with fresh positions, and the handlers' methods check the
    // ranges again.
    for (int ci = 0; ci < staged_.size(); ++ci) {
        const auto &c = staged_[ci];
        auto *section = new QWidget;
        section->setObjectName(QStringLiteral("importCategory_%1").arg(ci));
        auto *sc = new QVBoxLayout(section);
        sc->setContentsMargins(0, 0, 0, 0);
        sc->setSpacing(AppSpacing::xs);
        auto *head = new QHBoxLayout;
        auto *name = new ThemedLabel(c.name, AppTypography::font(15, 700), roles::primary);
        name->setWordWrap(true);
        head->addWidget(name, 1);
        if (manage) {
            auto *remove = new AppIconButton(AppIcon::deleteOutline, 20, 32, roles::error);
            remove->setObjectName(QStringLiteral("importRemoveCategory_%1").arg(ci));
            remove->setToolTip(QStringLiteral("حذف دسته‌بندی"));
            connect(remove, &QAbstractButton::clicked, this, [this, ci] { removeCategory(ci); });
            head->addWidget(remove);
        }
        sc->addLayout(head);
        for (int fi = 0; fi < c.foods.size(); ++fi) {
            const auto &f = c.foods[fi];
            auto *card = new AppCard(nullptr, QMargins(14, 10, 14, 10));
            card->setObjectName(QStringLiteral("importFood_%1_%2").arg(ci).arg(fi));
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            texts->setSpacing(AppSpacing::xxs);
            texts->addWidget(text(f.name, 14, 600));
            if (f.description && !f.description->isEmpty()) {
                auto *d = text(*f.description, 12, 400, true);
                d->setElide(true);
                texts->addWidget(d);
            }
            // The card shows whole amounts: a price of 12.5 appears as 12, while the draft keeps
            // 12.5 and sends it so. A value that cannot be read as a number shows as 0.
            const qlonglong toman =
                common::json::checkedNumber<qlonglong>(f.price, common::json::Fraction::truncate).value_or(0);
            texts->addWidget(new ThemedLabel(MoneyFormatter::formatPriceWithCurrency(QVariant(toman)),
                                             AppTypography::font(13, 600), roles::primary));
            row->addLayout(texts, 1);
            if (manage) {
                auto *edit = new AppIconButton(AppIcon::edit, 20, 32, roles::onSurfaceVariant);
                edit->setObjectName(QStringLiteral("importEditFood_%1_%2").arg(ci).arg(fi));
                edit->setToolTip(QStringLiteral("ویرایش آیتم"));
                // The editor is a coroutine that lasts until its sheet closes, so it is spawned;
                // removing is immediate and needs no confirmation, because nothing is stored
                // before the commit.
                connect(edit, &QAbstractButton::clicked, this,
                        [this, ci, fi] { common::spawn(editFood(ci, fi), QStringLiteral("import edit")); });
                auto *remove = new AppIconButton(AppIcon::close, 20, 32, roles::error);
                remove->setObjectName(QStringLiteral("importRemoveFood_%1_%2").arg(ci).arg(fi));
                remove->setToolTip(QStringLiteral("حذف آیتم"));
                connect(remove, &QAbstractButton::clicked, this, [this, ci, fi] { removeFood(ci, fi); });
                row->addWidget(edit, 0, Qt::AlignTop);
                row->addWidget(remove, 0, Qt::AlignTop);
            }
            card->contentLayout()->addLayout(row);
            sc->addWidget(card);
        }
        col->addWidget(section);
    }
    col->addStretch();
}

} // namespace qiro::app::catalog
