// The stock document form.

#include "features/inventory/presentation/stock_sheet_frame.h"
#include "features/inventory/presentation/stock_sheets.h"

#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/inventory/presentation/ingredient_quick_create_sheet.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"

#include <QHBoxLayout>
#include <QUuid>
#include <QVBoxLayout>

namespace qiro::app::inventory {

namespace {

// Texts and icon of one document type. The key is plain ASCII: it is compared through
// QLatin1String, kept in type_ and passed on to stockDocumentBody, so it is not display text. The
// other strings are UTF-8 and have to be read with QString::fromUtf8.
struct StockDocumentType {
    const char *key;
    const char *chip;
    const char *title;
    const char *subtitle;
    const char *button;
    const char *calcPrefix;
    const char *totalLabel;
    AppIcon icon;
};

// The order matters: an entry's index is also the index of its screen and its place among the
// chips. Entry 0 supplies the header and button the sheet opens with and has to stay "inbound",
// which isFormDirty takes as the untouched type.
const StockDocumentType kStockTypes[] = {
    {"inbound", "ورود بار (خرید)", "ثبت ورود بار جدید به انبار", "افزایش موجودی انبار از طریق خرید یا دریافت بار",
     "ثبت و افزایش موجودی انبار", "محاسبه نهایی در انبار: ", "ارزش کل این قلم:", AppIcon::truck},
    {"transfer", "انتقال بین شعب (حواله)", "ثبت حواله انتقال بین شعب", "جابجایی و انتقال موجودی بین شعب مجموعه",
     "ثبت و انتقال به شعبه مقصد", "محاسبه نهایی در انبار مقصد: ", "ارزش کل انتقالی:", AppIcon::swapHoriz},
    {"dispatch", "مصرف داخلی / بخش‌ها", "ثبت حواله مصرف داخلی / بخش‌ها",
     "ثبت خروج کالا و کسر از موجودی برای مصرف بخش‌ها", "ثبت خروج و کسر از موجودی",
     "محاسبه نهایی کسر از انبار: ", "ارزش کل مصرف:", AppIcon::output},
    {"waste", "ضایعات", "ثبت ضایعات و افت بار", "ثبت ضایعات، فساد یا آسیب کالا و کسر از انبار",
     "ثبت ضایعات و کسر از موجودی", "محاسبه نهایی ضایعات انبار: ", "خسارت کل ضایعات:", AppIcon::deleteOutline}};

// Returns a reference into kStockTypes and not a copy, because applyType finds the screen index by
// comparing addresses. An unknown key gives the inbound entry.
const StockDocumentType &stockType(const QString &key) {
    for (const StockDocumentType &t : kStockTypes)
        if (key == QLatin1String(t.key)) return t;
    return kStockTypes[0];
}

// A multiplier as typed back into a field: "12", "0.5".
QString multiplierText(double m) { return AppAmountTextField::shortestNumber(m); }

// The unit a new line starts with: the category's baseScale, else the first scale flagged isBase,
// else simply the first one. With the scales bag and box, neither flagged, and no baseScale, the
// line starts in bags. An ingredient without a category starts without a unit.
std::optional<UnitScale> defaultScale(const Ingredient &i) {
    if (!i.unitCategory) return std::nullopt;
    if (i.unitCategory->baseScale) return i.unitCategory->baseScale;
    for (const UnitScale &s : i.unitCategory->scales)
        if (s.isBase) return s;
    if (!i.unitCategory->scales.empty()) return i.unitCategory->scales.front();
    return std::nullopt;
}

// Stops where defaultScale goes on: with no scale marked as base it returns nothing, so that an
// ordinary package unit is not labelled as the base unit. Callers have to handle the empty result.
std::optional<UnitScale> baseScaleOf(const Ingredient &i) {
    if (!i.unitCategory) return std::nullopt;
    if (i.unitCategory->baseScale) return i.unitCategory->baseScale;
    for (const UnitScale &s : i.unitCategory->scales)
        if (s.isBase) return s;
    return std::nullopt;
}

// The base unit's label: its symbol, else its name, else the ingredient's unit.
QString baseUnitLabel(const Ingredient &i) {
    if (const std::optional<UnitScale> base = baseScaleOf(i)) {
        if (!base->symbol.trimmed().isEmpty()) return base->symbol.trimmed();
        if (!base->name.trimmed().isEmpty()) return base->name.trimmed();
    }
    return i.displayUnit();
}

// Copies the inventory's scale into the shared object that AppAmountTextField works with. Each
// call makes a new object, so scales have to be matched by id, as chooseScale does, and not by
// pointer.
UnitScaleRef scaleRef(const UnitScale &s) {
    auto r = std::make_shared<qiro::app::UnitScale>();
    r->id = s.id;
    r->unitCategoryId = s.unitCategoryId;
    r->name = s.name;
    r->symbol = s.symbol;
    r->multiplier = s.multiplier;
    r->isBase = s.isBase;
    r->isVariable = s.isVariable;
    return r;
}

} // namespace

// Builds the widgets for all types once; a change of type then only shows, hides or relabels them.
// The closing calls depend on that: applyType needs the chips, fields and screens in place, and
// setBusy(false) brings enabled states and the dirty flag in line with the user's rights. The
// ingredients load last, in the background, while the sheet shows a skeleton.
StockDocumentSheet::StockDocumentSheet(InventoryPageDeps deps, QString branchId, QWidget *parent)
    : QiroBottomSheet(
          QiroBottomSheet::titled(QString::fromUtf8(kStockTypes[0].title), QString::fromUtf8(kStockTypes[0].subtitle)),
          parent),
      deps_(std::move(deps)),
      branchId_(std::move(branchId)),
      body_(QiroBottomSheet::newColumn(AppSpacing::m)),
      footer_(QiroBottomSheet::newRow()),
      idempotencyKey_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    setBody(body_);
    setFooter(footer_);
    // The source starts at the branch the sheet was opened for. isFormDirty compares the two, so
    // only a different choice counts as a change.
    source_ = branchId_;
    setObjectName(QStringLiteral("stock_document_sheet"));
    // Without the view right only a notice and a disabled button are built. The inputs are not
    // created on this path, which is why updateDirty tests notes_ before it touches anything.
    if (!deps_.canView()) {
        body_->layout()->addWidget(new UnauthorizedPageView(QStringLiteral("ثبت بارنامه و انبار")));
        save_ = new AppButton(QString::fromUtf8(kStockTypes[0].button), AppButtonType::primary);
        save_->setEnabled(false);
        footer_->layout()->addWidget(save_);
        return;
    }
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    col->setSpacing(AppSpacing::md);

    auto *chips = new ChipRow(QStringLiteral("stock_document_types"));
    for (const StockDocumentType &t : kStockTypes) {
        auto *chip = new AppSelectableChip(QString::fromUtf8(t.chip), type_ == QLatin1String(t.key));
        chip->setIcon(t.icon);
        chip->setObjectName(QStringLiteral("stock_document_type_") + QLatin1String(t.key));
        const QString k = QString::fromLatin1(t.key);
        // While a save runs the type must not change, so a tap leaves type_ alone and marks the
        // current type's chip again.
        chip->setOnSelected([this, k](bool) {
            if (!saving_)
                setType(k);
            else
                typeChips_[type_]->setSelected(true);
        });
        typeChips_[k] = chip;
        chips->addChip(chip);
    }
    col->addWidget(chips);

    sourceField_ = new AppSelectInputField;
    sourceField_->setObjectName(QStringLiteral("stock_document_source"));
    sourceField_->setPlaceholder(QStringLiteral("انتخاب شعبه..."));
    sourceField_->setSearchHint(QStringLiteral("جستجوی شعبه..."));
    // A cleared selection is ignored here, since a document needs a source. The destination field
    // below does pass an empty choice on.
    sourceField_->setOnChanged([this](const std::optional<QString> &id) {
        if (id) setSource(*id);
    });
    col->addWidget(sourceField_);

    destinationField_ = new AppSelectInputField;
    destinationField_->setObjectName(QStringLiteral("stock_document_destination"));
    destinationField_->setLabel(QStringLiteral("شعبه مقصد *"));
    destinationField_->setPlaceholder(
        QStringLiteral("شعبه دریافت‌کننده بار را انتخاب کنید..."));
    destinationField_->setTitle(QStringLiteral("انتخاب شعبه مقصد"));
    destinationField_->setSearchHint(QStringLiteral("جستجوی شعبه مقصد..."));
    destinationField_->setOnChanged([this](const std::optional<QString> &id) { setDestination(id); });
    col->addWidget(destinationField_);

    destinationTitle_ = stockField(QStringLiteral("stock_document_destination_title"),
                                   QStringLiteral("بخش دریافت‌کننده (اختیاری)"));
    destinationTitle_->setHint(QStringLiteral("مثال: آشپزخانه، بار، خط پخت"));
    destinationTitle_->setPrefixIcon(AppIcon::dinnerDining);
    col->addWidget(destinationTitle_);

    notes_ =
        stockField(QStringLiteral("stock_document_notes"), QStringLiteral("یادداشت یا شماره سند/فاکتور (اختیاری)"));
    notes_->setHint(QStringLiteral("مثال: فاکتور خرید شرکت کاله - شماره ۱۲۸"));
    notes_->setPrefixIcon(AppIcon::receiptLong);
    col->addWidget(notes_);

    auto *itemsHead = new QHBoxLayout;
    itemsTitle_ = invLabel(QString(), AppTypography::font(14, 700));
    itemsTitle_->setObjectName(QStringLiteral("stock_document_items_title"));
    itemsHead->addWidget(itemsTitle_, 1);
    // addItem_ and, further down, emptyPick_ are made only with the manage right, so setBusy
    // checks both before use.
    if (deps_.canManage()) {
        addItem_ = new AppButton(QStringLiteral("افزودن قلم کالا"), AppButtonType::text, AppIcon::add);
        addItem_->setObjectName(QStringLiteral("stock_document_add_line"));
        addItem_->setOnPressed([this] { common::spawn(pickIngredient(), QStringLiteral("stock document pick")); });
        itemsHead->addWidget(addItem_);
    }
    col->addLayout(itemsHead);

    // The skeleton, the error text, the empty card and the line list take turns in this place;
    // refreshItems decides which of them shows.
    loading_ = new AppSkeleton(-1, 120);
    loading_->setObjectName(QStringLiteral("stock_document_items_loading"));
    col->addWidget(loading_);
    loadFailed_ = invLabel(QString(), AppTypography::font(13), roles::error);
    loadFailed_->setObjectName(QStringLiteral("stock_document_items_error"));
    col->addWidget(loadFailed_);

    auto *empty = new AppCard(nullptr, AppSpacing::card());
    emptyCard_ = empty;
    empty->setObjectName(QStringLiteral("stock_document_items_empty"));
    QVBoxLayout *ev = empty->contentLayout();
    ev->setSpacing(AppSpacing::sm);
    auto *emptyIcon = new InventoryIcon(AppIcon::add, 32, roles::onSurfaceVariant);
    ev->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    auto *emptyTitle =
        invLabel(QStringLiteral("هنوز کالایی به این بارنامه اضافه نشده است"), AppTypography::font(14, 700));
    emptyTitle->setAlignment(Qt::AlignCenter);
    ev->addWidget(emptyTitle);
    emptyHint_ = invLabel(QString(), AppTypography::font(12), roles::onSurfaceVariant);
    emptyHint_->setAlignment(Qt::AlignCenter);
    ev->addWidget(emptyHint_);
    if (deps_.canManage()) {
        emptyPick_ = new AppButton(QStringLiteral("انتخاب مواد اولیه"), AppButtonType::primary, AppIcon::add);
        emptyPick_->setObjectName(QStringLiteral("stock_document_pick_first"));
        emptyPick_->setOnPressed([this] { common::spawn(pickIngredient(), QStringLiteral("stock document pick")); });
        ev->addWidget(emptyPick_, 0, Qt::AlignHCenter);
    }
    col->addWidget(empty);

    // Holds one card per line. addIngredient appends to this layout and to lines_ together, so
    // cards and lines keep the same order.
    linesHost_ = new QWidget;
    auto *ll = new QVBoxLayout(linesHost_);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(AppSpacing::sm);
    col->addWidget(linesHost_);

    auto *fcol = new QVBoxLayout;
    fcol->setSpacing(AppSpacing::xs);
    save_ = new AppButton(QString::fromUtf8(kStockTypes[0].button), AppButtonType::primary);
    save_->setObjectName(QStringLiteral("stock_document_save"));
    save_->setFullWidth(true);
    save_->setOnPressed([this] { common::spawn(save(), QStringLiteral("stock document save")); });
    fcol->addWidget(save_);
    // For a user who cannot book, the button stays in view but disabled, and this note gives the
    // reason.
    if (!deps_.canManage()) {
        noRight_ = invLabel(QStringLiteral("شما دسترسی ثبت ورود بار به انبار را ندارید"), AppTypography::font(12),
                            roles::error);
        noRight_->setObjectName(QStringLiteral("stock_document_no_right"));
        noRight_->setAlignment(Qt::AlignCenter);
        fcol->addWidget(noRight_);
    }
    static_cast<QHBoxLayout *>(footer_->layout())->addLayout(fcol, 1);

    // Only these two texts need watching. Type, branches and lines reach updateDirty through their
    // own methods, and typing in a line cannot change the answer, because having a line already
    // makes the form dirty.
    for (AppTextField *f : {notes_, destinationTitle_})
        connect(f->controller(), &AppTextController::textChanged, this, [this] { updateDirty(); });
    // The branch list can change while the sheet is open. The selectors are then filled again from
    // it, with source_ and destination_ kept as they are.
    if (deps_.onBranchesChanged) deps_.onBranchesChanged(this, [this] { refreshBranches(); });
    // One page per type, in the chips' order, each under the type's own
    // header; every page shows the same document, so a change of type keeps
    // what was typed, chosen and added, and the chips stay where they were.
    std::vector<QiroBottomSheetScreen> screens;
    for (const StockDocumentType &t : kStockTypes) {
        QiroBottomSheetScreen screen;
        screen.title = QString::fromUtf8(t.title);
        screen.subtitle = QString::fromUtf8(t.subtitle);
        auto *icon = new AppIconView(t.icon, 24, [](const ThemeData &theme) { return theme.colors.primary; });
        icon->setObjectName(QStringLiteral("stock_document_icon_") + QLatin1String(t.key));
        screen.leading = icon;
        screen.body = body_;
        screen.footer = footer_;
        screens.push_back(std::move(screen));
    }
    // The screens have to be set before applyType, which selects one of them by index.
    setScreens(std::move(screens), 0);
    // The sheet's own back step (its back button, Escape) goes to the type shown before.
    setOnScreenChanged([this](int index) {
        // Indexes outside the table are dropped before kStockTypes is read. A valid one, say 2,
        // leads to setType("dispatch"), so the chips, fields and button follow the screen.
        if (index < 0 || index >= int(std::size(kStockTypes)) || saving_) return;
        setType(QString::fromLatin1(kStockTypes[index].key));
    });
    applyType();
    refreshBranches();
    refreshItems();
    setBusy(false);
    common::spawn(loadIngredients(), QStringLiteral("stock document ingredients"));
}

// A coroutine that is still suspended holds its own shared copy of this flag, so after resuming it
// can learn that the sheet is gone without reading the sheet.
StockDocumentSheet::~StockDocumentSheet() { *alive_ = false; }

// Reads saving_, so setBusy has to store the new value before asking.
bool StockDocumentSheet::editable() const { return deps_.canManage() && !saving_; }

QCoro::Task<void> StockDocumentSheet::loadIngredients() {
    // The copy lives in the coroutine frame and outlasts the sheet. Reading alive_ after the wait
    // would itself touch a member of an object that may be deleted.
    std::shared_ptr<bool> alive = alive_;
    QList<Ingredient> found;
    std::optional<QString> failure;
    try {
        // Every page: the vendor's ingredients past the first hundred are offered too.
        const std::optional<QString> all;
        found = co_await deps_.state.allIngredients(all);
    } catch (...) {
        // The failure is only kept as text here; it is stored in the sheet further down, once the
        // sheet is known to exist.
        failure = userMessage(std::current_exception());
    }
    if (!*alive) co_return;
    if (failure) {
        loadError_ = failure;
    } else {
        ingredients_ = found;
        // Set even when the list came back empty. Otherwise a vendor without ingredients would
        // keep seeing the skeleton instead of the empty card.
        loaded_ = true;
        loadError_.reset();
    }
    refreshItems();
}

// Compares the form with the state it opened in: inbound, the opening branch, no destination, no
// lines and blank texts. Spaces alone do not count as text. Quantities and prices are not
// compared, since a single line is enough to make the form dirty.
bool StockDocumentSheet::isFormDirty() const {
    if (!notes_ || !notes_->text().trimmed().isEmpty() || !destinationTitle_->text().trimmed().isEmpty()) return true;
    return type_ != QLatin1String("inbound") || source_ != branchId_ || destination_.has_value() || !lines_.empty();
}

// Drives the sheet's unsaved-changes flag and the save button from one answer. Dirty does not mean
// complete: switching an empty form to waste enables the button, and save() then warns about the
// empty list. While a save runs, both are off.
void StockDocumentSheet::updateDirty() {
    if (!notes_) return;
    const bool dirty = isFormDirty();
    setHasUnsavedChanges(dirty && !saving_);
    save_->setEnabled(dirty && !saving_ && deps_.canManage());
}

// Locks or frees the inputs together. The constructor calls it with false for the initial state,
// save() calls it around the request, and addIngredient calls it with the current value so that a
// new line matches the others. Without the manage right the inputs stay locked either way.
void StockDocumentSheet::setBusy(bool busy) {
    saving_ = busy;
    save_->setLoading(busy);
    const bool on = editable();
    for (QWidget *w : std::initializer_list<QWidget *>{sourceField_, destinationField_, destinationTitle_, notes_})
        w->setEnabled(on);
    if (addItem_) addItem_->setEnabled(on);
    if (emptyPick_) emptyPick_->setEnabled(on);
    for (Line &line : lines_) {
        line.amount->setAmountEnabled(on);
        line.multiplierField->setEnabled(on);
        line.costField->setEnabled(on);
        if (line.pricing) line.pricing->setEnabled(on);
        // The remove button is not stored in Line but found by the object name that addIngredient
        // gives it, so the two patterns must stay the same. Without the manage right the button
        // was not made and the search gives null.
        if (QWidget *remove =
                line.card->findChild<QWidget *>(QStringLiteral("stock_document_line_%1_remove").arg(line.key)))
            remove->setEnabled(on);
    }
    updateDirty();
}

// Unknown keys are ignored, so a stray value cannot reach type_ through here. Branches, texts and
// lines are left as they were.
void StockDocumentSheet::setType(const QString &type) {
    bool known = false;
    for (const StockDocumentType &t : kStockTypes)
        known = known || type == QLatin1String(t.key);
    if (!known) return;
    type_ = type;
    applyType();
    updateDirty();
}

void StockDocumentSheet::applyType() {
    const StockDocumentType &t = stockType(type_);
    // stockType returned an element of this same array, so equal addresses mean the same entry.
    // For "waste" the loop selects index 3.
    for (int i = 0; i < int(std::size(kStockTypes)); ++i)
        if (&kStockTypes[i] == &t) setCurrentScreenIndex(i);
    save_->setText(QString::fromUtf8(t.button));
    for (auto &[key, chip] : typeChips_)
        chip->setSelected(key == type_);
    const bool transfer = type_ == QLatin1String("transfer");
    sourceField_->setLabel(transfer ? QStringLiteral("شعبه مبدأ *") : QStringLiteral("شعبه انبار *"));
    sourceField_->setTitle(transfer ? QStringLiteral("انتخاب شعبه مبدأ") : QStringLiteral("انتخاب شعبه انبار"));
    // Hiding a field does not clear it, so going from transfer to another type and back shows the
    // same destination again.
    destinationField_->setVisible(transfer);
    destinationTitle_->setVisible(type_ == QLatin1String("dispatch"));
    emptyHint_->setText(
        transfer
            ? QStringLiteral(
                  "برای جابجایی موجودی و انتقال بهای تمام‌شده، مواد اولیه مورد نظر "
                  "را انتخاب کنید.")
            : QStringLiteral(
                  "برای افزایش موجودی و بهای تمام‌شده، مواد اولیه دریافتی را انتخاب "
                  "کنید."));
    // The calculation and cost texts take their wording from the type, so the lines have to be
    // written again.
    for (const Line &line : lines_)
        refreshLine(line.key);
}

// All branches are offered as the source, but the current source is left out of the destinations.
// With branches A, B and C and source A, the destinations are B and C. deps_.branches may be
// unset, which gives two empty lists.
void StockDocumentSheet::refreshBranches() {
    const QList<InventoryBranch> branches = deps_.branches ? deps_.branches() : QList<InventoryBranch>{};
    QList<SearchSelectItem> sources, destinations;
    for (const InventoryBranch &b : branches) {
        SearchSelectItem item;
        item.value = b.id;
        item.label = b.name;
        item.subtitle = b.venueName;
        item.icon = AppIcon::storefront;
        sources << item;
        if (b.id != source_) destinations << item;
    }
    sourceField_->setItems(sources);
    sourceField_->setValue(source_.isEmpty() ? std::nullopt : std::optional<QString>(source_));
    destinationField_->setItems(destinations);
    destinationField_->setValue(destination_);
}

// An empty id falls back to the opening branch. If the new source is the chosen destination, the
// destination is cleared before refreshBranches, which would no longer list it.
void StockDocumentSheet::setSource(const QString &branchId) {
    source_ = branchId.isEmpty() ? branchId_ : branchId;
    if (destination_ == source_) destination_.reset();
    refreshBranches();
    updateDirty();
}

// An empty string is stored as no destination, so that isFormDirty, which only asks has_value(),
// does not take it for a choice.
void StockDocumentSheet::setDestination(const std::optional<QString> &branchId) {
    destination_ = branchId && !branchId->isEmpty() ? branchId : std::nullopt;
    refreshBranches();
    updateDirty();
}

// Exactly one of four parts is set to show: the skeleton until the first answer, the error text,
// the empty card or the lines. The title's count is written in the same call, so this has to run
// after a change to lines_ as well as after loading.
void StockDocumentSheet::refreshItems() {
    itemsTitle_->setText(QStringLiteral("اقلام بارنامه (") + common::toPersianDigits(int(lines_.size())) + u')');
    const bool loading = !loaded_ && !loadError_;
    loading_->setVisible(loading);
    loadFailed_->setVisible(loadError_.has_value());
    if (loadError_) loadFailed_->setText(QStringLiteral("خطا در دریافت لیست مواد اولیه: ") + *loadError_);
    emptyCard_->setVisible(!loading && !loadError_ && lines_.empty());
    linesHost_->setVisible(!loading && !loadError_ && !lines_.empty());
}

// Offers the loaded ingredients that have no line yet, then suspends until the picker answers. The
// offered list is a copy, so the picker does not depend on ingredients_ staying unchanged.
QCoro::Task<void> StockDocumentSheet::pickIngredient() {
    if (!editable()) co_return;
    std::shared_ptr<bool> alive = alive_;
    QList<Ingredient> offered;
    for (const Ingredient &i : ingredients_) {
        bool listed = false;
        for (const Line &line : lines_)
            listed = listed || line.ingredient.id == i.id;
        if (!listed) offered << i;
    }
    const std::optional<Ingredient> chosen = co_await pickStockIngredient(
        this, deps_, offered, std::nullopt, QStringLiteral("انتخاب ماده اولیه برای بارنامه"));
    // The picker may close without a choice, or the sheet may be gone by then. The flag is tested
    // before any member is used.
    if (!*alive || !chosen) co_return;
    // An ingredient missing from the loaded list joins it, so that it can be offered again if its
    // line is removed later.
    bool known = false;
    for (const Ingredient &i : ingredients_)
        known = known || i.id == chosen->id;
    if (!known) ingredients_ << *chosen; // made by the quick-create
    addIngredient(*chosen);
}

// Handlers carry a line's key and not its index or address, because those can shift when lines_
// grows or loses an entry. With keys 4, 5 and 6, removing 5 leaves key 6 at index 1. A result of
// -1 means the line is gone, and callers then do nothing.
int StockDocumentSheet::lineIndex(int key) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].key == key) return int(i);
    return -1;
}

void StockDocumentSheet::removeLine(int key) {
    const int index = lineIndex(key);
    if (index < 0 || saving_) return;
    // The pointer is taken before erase, which destroys the Line that holds it.
    AppCard *card = lines_[std::size_t(index)].card;
    lines_.erase(lines_.begin() + index);
    card->hide();
    // Deletion has to be deferred, because this runs from the handler of the remove button, a
    // child of the card. hide() takes the card off the screen at once.
    card->deleteLater();
    refreshItems();
    updateDirty();
}

void StockDocumentSheet::addIngredient(const Ingredient &ingredient) {
    // pickIngredient already leaves listed ingredients out, but lines_ may change while the picker
    // is open, so the rule of one line per ingredient is checked again here.
    for (const Line &other : lines_)
        if (other.ingredient.id == ingredient.id) {
            QiroToast::showError(QStringLiteral("قلم تکراری"), this,
                                 QStringLiteral("این ماده اولیه قبلاً در لیست اقلام بارنامه قرار دارد."));
            return;
        }
    // Lines keep their key (and their widgets' names) when one above is removed.
    const int key = nextLineKey_++;
    const QString prefix = QStringLiteral("stock_document_line_%1").arg(key);
    Line line;
    line.key = key;
    line.ingredient = ingredient;
    line.scale = defaultScale(ingredient);
    // Amount and price start in the same unit. As long as they match, chooseScale moves both
    // together.
    line.pricingScale = line.scale;
    line.card = new AppCard(nullptr, AppSpacing::card());
    line.card->setObjectName(prefix);
    QVBoxLayout *v = line.card->contentLayout();
    v->setSpacing(AppSpacing::sm);

    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::sm);
    head->addWidget(new AppIngredientAvatar(ingredient.thumbnailUrl, ingredient.imageUrl, 40), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xxs);
    names->addWidget(invLabel(ingredient.name, AppTypography::font(14, 700)));
    if (ingredient.unitCategory && !ingredient.unitCategory->name.isEmpty())
        names->addWidget(invLabel(QStringLiteral("دسته‌بندی: ") + ingredient.unitCategory->name,
                                  AppTypography::font(12), roles::onSurfaceVariant));
    head->addLayout(names, 1);
    if (deps_.canManage()) {
        auto *remove = new AppIconButton(AppIcon::close, 20, 36, roles::error);
        remove->setObjectName(prefix + QStringLiteral("_remove"));
        remove->setTooltip(QStringLiteral("حذف قلم"));
        remove->setOnPressed([this, key] { removeLine(key); });
        head->addWidget(remove, 0, Qt::AlignTop);
    }
    v->addLayout(head);

    const std::vector<UnitScale> scales =
        ingredient.unitCategory ? ingredient.unitCategory->scales : std::vector<UnitScale>{};
    // The controllers get the card as parent, so they go away with it when the line is removed.
    // The quantity starts at one and the multiplier at the scale's own, for example "12" for a
    // carton of twelve.
    line.quantity = new AppTextController(QStringLiteral("۱"), line.card);
    line.multiplier =
        new AppTextController(line.scale ? multiplierText(line.scale->multiplier) : QStringLiteral("1"), line.card);
    line.cost = new AppTextController(QString(), line.card);

    AppAmountTextField::Options ao;
    ao.label = QStringLiteral("تعداد / مقدار *");
    ao.useGrouping = false;
    // Checks only that something was typed. A zero passes here and is refused in save().
    ao.validator = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return QStringLiteral("الزامی");
        return std::nullopt;
    };
    // This handler and the ones below capture the key by value. A reference to the local line
    // would dangle, as it is copied into lines_ near the end of this method.
    ao.onChanged = [this, key](const QString &) { refreshLine(key); };
    if (line.scale) ao.scale = scaleRef(*line.scale);
    for (const UnitScale &s : scales)
        ao.scales << scaleRef(s);
    if (const std::optional<UnitScale> base = baseScaleOf(ingredient)) ao.baseScale = scaleRef(*base);
    // With fewer than two scales there is nothing to choose between, so the choice is switched
    // off.
    ao.isScaleSelectable = scales.size() >= 2;
    ao.onScaleChanged = [this, key](const UnitScaleRef &s) {
        if (s) chooseScale(key, s->id);
    };
    line.amount = new AppAmountTextField(line.quantity, ao);
    line.amount->setObjectName(prefix + QStringLiteral("_quantity"));
    v->addWidget(line.amount);

    // Built for each line, even when its first scale is fixed, because the unit can be switched
    // later. refreshLine decides whether it shows.
    line.multiplierField = new AppTextField(line.multiplier);
    line.multiplierField->setObjectName(prefix + QStringLiteral("_multiplier"));
    line.multiplierField->setHint(QStringLiteral("مثال: ۶ قوطی در هر شل"));
    line.multiplierField->setHelperText(QStringLiteral("ضریب این بسته/شل را متناسب با فاکتور این بار وارد کنید."));
    line.multiplierField->setKeyboardType(AppKeyboardType::numberDecimal);
    line.multiplierField->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty()) return QStringLiteral("لطفاً ضریب بسته را وارد کنید.");
        return std::nullopt;
    });
    v->addWidget(line.multiplierField);

    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(AppSpacing::sm);
    line.costField = new AppTextField(line.cost);
    line.costField->setObjectName(prefix + QStringLiteral("_cost"));
    line.costField->setLabel(QStringLiteral("قیمت واحد خرید (تومان - اختیاری)"));
    line.costField->setPrefixIcon(AppIcon::payments);
    line.costField->setKeyboardType(AppKeyboardType::numberDecimal);
    line.costField->setUseGrouping(true);
    priceRow->addWidget(line.costField, 3);
    // An ingredient without scales gets no price unit selector. setBusy and refreshLine test the
    // pointer for that reason.
    if (!scales.empty()) {
        line.pricing = new AppSelectInputField;
        line.pricing->setObjectName(prefix + QStringLiteral("_pricing"));
        line.pricing->setLabel(QStringLiteral("به ازای هر"));
        line.pricing->setPlaceholder(QStringLiteral("انتخاب واحد..."));
        line.pricing->setTitle(QStringLiteral("انتخاب مقیاس قیمت‌گذاری"));
        line.pricing->setSearchHint(QStringLiteral("جستجو..."));
        const std::optional<UnitScale> base = baseScaleOf(ingredient);
        const QString baseSymbol = base ? base->symbol : QString();
        QList<SearchSelectItem> items;
        for (const UnitScale &s : scales) {
            SearchSelectItem item;
            item.value = s.id;
            item.label = s.name;
            // isVariable is tested before isBase, so a scale with both flags reads as variable
            // packaging. A fixed scale is described by its factor: multiplier 1000 with the base
            // symbol g ends in "1000 g", written by the formatter.
            item.subtitle = s.isVariable ? QStringLiteral("بسته‌بندی متغیر")
                            : s.isBase   ? QStringLiteral("واحد پایه انبار (ضریب ۱)")
                                       : QStringLiteral("ضریب ثابت: ") + MoneyFormatter::formatQuantity(s.multiplier) +
                                             u' ' + baseSymbol;
            items << item;
        }
        line.pricing->setItems(items);
        line.pricing->setOnChanged([this, key](const std::optional<QString> &id) {
            if (id) choosePricingScale(key, *id);
        });
        priceRow->addWidget(line.pricing, 2);
    }
    v->addLayout(priceRow);

    line.basePrice = invLabel(QString(), AppTypography::figures(12), roles::primary);
    line.basePrice->setObjectName(prefix + QStringLiteral("_base_price"));
    v->addWidget(line.basePrice);

    auto *box =
        new InventoryBox([](const ThemeData &t) { return toneBackground(MovementTone::blue, t); },
                         [](const ThemeData &t) { return toneBackground(MovementTone::blue, t); }, AppRadius::md);
    box->setObjectName(prefix + QStringLiteral("_calc"));
    auto *bv = new QVBoxLayout(box);
    bv->setContentsMargins(AppSpacing::card());
    bv->setSpacing(AppSpacing::xs);
    auto *calcRow = new QHBoxLayout;
    calcRow->setSpacing(AppSpacing::sm);
    calcRow->addWidget(new InventoryIcon(AppIcon::analytics, 18,
                                         [](const ThemeData &t) { return toneForeground(MovementTone::blue, t); }),
                       0, Qt::AlignTop);
    line.calc = invLabel(QString(), AppTypography::figures(12, 600),
                         [](const ThemeData &t) { return toneForeground(MovementTone::blue, t); });
    line.calc->setObjectName(prefix + QStringLiteral("_calc_text"));
    calcRow->addWidget(line.calc, 1);
    bv->addLayout(calcRow);
    line.costLine = new QWidget;
    auto *cl = new QHBoxLayout(line.costLine);
    cl->setContentsMargins(0, AppSpacing::xs, 0, 0);
    line.costLabel = invLabel(QString(), AppTypography::figures(12),
                              [](const ThemeData &t) { return toneForeground(MovementTone::blue, t); });
    line.costLabel->setObjectName(prefix + QStringLiteral("_calc_cost"));
    line.totalLabel = invLabel(QString(), AppTypography::figures(12, 700),
                               [](const ThemeData &t) { return toneForeground(MovementTone::blue, t); });
    line.totalLabel->setObjectName(prefix + QStringLiteral("_calc_total"));
    cl->addWidget(line.costLabel, 1);
    cl->addWidget(line.totalLabel, 1);
    bv->addWidget(line.costLine);
    v->addWidget(box);

    // The quantity reports through onChanged in its options, while the multiplier and the cost are
    // watched through their controllers. All three end in refreshLine, which ignores a key that is
    // not in lines_ yet.
    connect(line.multiplier, &AppTextController::textChanged, this, [this, key] { refreshLine(key); });
    connect(line.cost, &AppTextController::textChanged, this, [this, key] { refreshLine(key); });
    // The line has to be stored before refreshLine below, which looks it up by key and would
    // otherwise leave the calculation box blank.
    lines_.push_back(line);
    linesHost_->layout()->addWidget(line.card);
    refreshLine(key);
    refreshItems();
    // Passing the current value changes no state. It gives the new fields the right enabled state
    // and, through updateDirty, marks the form as changed.
    setBusy(saving_);
}

// Switches the amount's unit by id. With amount and price both in kilograms, choosing bags moves
// both to bags; with the price in grams, only the amount moves. An id outside the ingredient's
// category changes nothing.
void StockDocumentSheet::chooseScale(int key, const QString &scaleId) {
    const int at = lineIndex(key);
    if (at < 0) return;
    Line &line = lines_[std::size_t(at)];
    if (!line.ingredient.unitCategory) return;
    for (const UnitScale &s : line.ingredient.unitCategory->scales)
        if (s.id == scaleId) {
            // The price unit follows while it was unset or the amount's unit.
            if (!line.pricingScale || (line.scale && line.pricingScale->id == line.scale->id)) line.pricingScale = s;
            // Stored only after the test above, which has to compare the price unit with the
            // previous amount unit.
            line.scale = s;
            line.amount->setScale(scaleRef(s));
            // The new scale's multiplier replaces what was typed, so a count entered for one
            // package does not carry over to another.
            line.multiplier->setText(multiplierText(s.multiplier));
        }
    refreshLine(key);
}

// Changes the price unit alone. Once it differs from the amount's unit, chooseScale leaves it
// where it is.
void StockDocumentSheet::choosePricingScale(int key, const QString &scaleId) {
    const int at = lineIndex(key);
    if (at < 0) return;
    Line &line = lines_[std::size_t(at)];
    if (!line.ingredient.unitCategory) return;
    for (const UnitScale &s : line.ingredient.unitCategory->scales)
        if (s.id == scaleId) line.pricingScale = s;
    refreshLine(key);
}

// Rewrites what a line derives from its current texts and units. The arithmetic is in
// stockLineFigures, which save() calls with the same values, so the figures shown and those
// checked there agree. It runs while the user types and therefore shows no errors itself;
// validation waits for save().
void StockDocumentSheet::refreshLine(int key) {
    const int at = lineIndex(key);
    if (at < 0) return;
    Line &line = lines_[std::size_t(at)];
    const StockDocumentLine values{line.ingredient.id,      line.scale,        line.quantity->text(),
                                   line.multiplier->text(), line.cost->text(), line.pricingScale};
    const StockLineFigures f = stockLineFigures(values);
    const bool variable = line.scale && line.scale->isVariable;
    const std::optional<UnitScale> base = baseScaleOf(line.ingredient);
    // Only a variable scale asks for its content, which is entered anew for each delivery. The
    // label names both units, in the manner of how many cans are in each pack, with general words
    // where a name is missing.
    line.multiplierField->setVisible(variable);
    if (variable)
        line.multiplierField->setLabel(
            QStringLiteral("تعداد ") + (base && !base->name.isEmpty() ? base->name : QStringLiteral("واحد پایه")) +
            QStringLiteral(" در هر ") + (!line.scale->name.isEmpty() ? line.scale->name : QStringLiteral("بسته")) +
            QStringLiteral(" *"));
    if (line.pricing) {
        // Falls back from the chosen price unit to the amount's unit and then to the base, so the
        // selector stays empty only when none of the three exists.
        const std::optional<UnitScale> shown = line.pricingScale ? line.pricingScale : line.scale ? line.scale : base;
        line.pricing->setValue(shown ? std::optional<QString>(shown->id) : std::nullopt);
    }
    line.costField->setHint(line.pricingScale ? QStringLiteral("قیمت ۱ ") + line.pricingScale->name
                                              : QStringLiteral("مثال: ۵۰٬۰۰۰"));
    const QString unit = baseUnitLabel(line.ingredient);
    // A price already given per base unit would only be repeated here, so the text is hidden for
    // it. The test of f.baseUnitCost also protects the dereference below.
    const bool showBase = line.pricingScale && !line.pricingScale->isBase && f.baseUnitCost;
    line.basePrice->setVisible(showBase);
    if (showBase)
        line.basePrice->setText(QStringLiteral("محاسبه قیمت پایه: ") +
                                MoneyFormatter::formatPriceWithCurrency(*f.baseUnitCost) +
                                QStringLiteral(" به ازای هر ") + unit);
    const StockDocumentType &t = stockType(type_);
    QString calc = QString::fromUtf8(t.calcPrefix) + MoneyFormatter::formatQuantity(f.scaleQuantity) + u' ' +
                   (line.scale ? line.scale->name : QString()) + u' ';
    // A variable scale has its factor written out: scaleQuantity 2, multiplier 6 and baseQuantity
    // 12 read as 2 × 6 = 12, with the unit names in place. For a fixed scale the factor is left
    // out, and the same numbers read as 2 = 12.
    if (variable) calc += QStringLiteral("× ") + MoneyFormatter::formatQuantity(f.multiplier) + u' ';
    calc += QStringLiteral("= ") + MoneyFormatter::formatQuantity(f.baseQuantity) + u' ' + unit;
    line.calc->setText(calc);
    // The price is optional, so the whole cost row disappears when there is no base cost to show.
    line.costLine->setVisible(f.baseUnitCost.has_value());
    if (f.baseUnitCost) {
        const QString costLabel = type_ == QLatin1String("transfer")
                                      ? QStringLiteral("بهای هر ") + unit + QStringLiteral(" در مقصد:")
                                      : QStringLiteral("بهای هر ") + unit + u':';
        line.costLabel->setText(costLabel + u' ' + MoneyFormatter::formatPriceWithCurrency(*f.baseUnitCost));
        line.totalLabel->setText(QString::fromUtf8(t.totalLabel) + u' ' +
                                 MoneyFormatter::formatPriceWithCurrency(f.totalCost.value_or(0)));
    }
}

// Checks that there are lines, then the branches, then the fields, then the numbers, and stops at
// the first group that fails, so nothing is locked or sent before all of them pass. A failed
// request leaves the form filled in for another try; success closes the sheet with true.
QCoro::Task<void> StockDocumentSheet::save() {
    // The saving_ test keeps a second press from starting another request while one is running.
    if (saving_ || !deps_.canManage()) co_return;
    if (lines_.empty()) {
        QiroToast::showWarning(QStringLiteral("حداقل یک قلم کالا به سند اضافه کنید."),
                               QStringLiteral("لیست اقلام خالی است"), this);
        co_return;
    }
    const QString source = source_.isEmpty() ? branchId_ : source_;
    if (source.isEmpty()) {
        QiroToast::showWarning(QStringLiteral("لطفاً شعبه مبدأ را برای ثبت سند انتخاب کنید."),
                               QStringLiteral("شعبه مبدأ مشخص نشده است"), this);
        co_return;
    }
    const bool transfer = type_ == QLatin1String("transfer");
    if (transfer && (!destination_ || destination_->isEmpty())) {
        QiroToast::showWarning(QStringLiteral("لطفاً شعبه مقصد را برای انتقال بین شعب انتخاب کنید."),
                               QStringLiteral("شعبه مقصد مشخص نشده است"), this);
        co_return;
    }
    // refreshBranches already leaves the source out of the destinations offered; this holds the
    // same rule at the moment of sending.
    if (transfer && *destination_ == source) {
        QiroToast::showWarning(
            QStringLiteral("شعبه مبدأ و مقصد نمی‌توانند یکسان باشند."),
            QStringLiteral("خطا در انتخاب شعبه"), this);
        co_return;
    }
    bool valid = true;
    for (Line &line : lines_) {
        // validate() has to stand to the left of valid. The other way round, the first bad field
        // would cut the checking short and the fields after it would not be validated.
        valid = !line.amount->textField()->validate().has_value() && valid;
        // isVisible() is also false when a parent widget is hidden, so the scale itself is asked
        // as well.
        if (line.multiplierField->isVisible() || (line.scale && line.scale->isVariable))
            valid = !line.multiplierField->validate().has_value() && valid;
    }
    if (!valid) co_return;
    StockDocumentValues v;
    v.type = type_;
    v.destinationBranchId = destination_;
    v.destinationTitle = destinationTitle_->text();
    v.notes = notes_->text();
    for (const Line &line : lines_) {
        const StockDocumentLine values{line.ingredient.id,      line.scale,        line.quantity->text(),
                                       line.multiplier->text(), line.cost->text(), line.pricingScale};
        const StockLineFigures f = stockLineFigures(values);
        // The text is parsed here because the validator only refuses an empty field. Written as
        // !(x > 0), the test turns away zero, negative numbers and NaN alike.
        const std::optional<double> typed = number_text::asDoubleOrNull(line.quantity->text());
        if (!typed || !(*typed > 0)) {
            QiroToast::showWarning(QStringLiteral("مقدار وارد شده برای «") + line.ingredient.name +
                                       QStringLiteral("» باید بیشتر از صفر باشد."),
                                   QStringLiteral("مقدار نامعتبر"), this);
            co_return;
        }
        // Tests the multiplier that stockLineFigures worked out, for fixed scales as well as for
        // those whose field is shown.
        if (!(f.multiplier > 0)) {
            QiroToast::showWarning(QStringLiteral("ضریب مقیاس برای «") + line.ingredient.name +
                                       QStringLiteral("» باید بیشتر از صفر باشد."),
                                   QStringLiteral("ضریب نامعتبر"), this);
            co_return;
        }
        v.lines.push_back(values);
    }
    // The body is complete before the fields are locked and the wait begins, so the request does
    // not depend on later changes to the form.
    const Json body = stockDocumentBody(v);
    std::shared_ptr<bool> alive = alive_;
    setBusy(true);
    std::optional<QString> failure;
    QString failureTitle = QStringLiteral("خطا در ثبت سند");
    QString answerMessage;
    try {
        // The same key on every try of this form: a retry after a time-out is booked once.
        co_await deps_.mutations.recordTransfer(source, body, idempotencyKey_);
    } catch (const AppError &e) {
        failure = e.message();
    } catch (...) {
        // An AppError brings its own message and keeps the ordinary title. Other exceptions get
        // the system error title and a text from userMessage.
        failureTitle = QStringLiteral("خطای سیستمی");
        failure = userMessage(std::current_exception());
    }
    // The answer may arrive after the sheet is gone. In that case no member is touched and no
    // toast is shown.
    if (!*alive) co_return;
    // Unlocks the form for both outcomes, so that after a failure the input can be corrected and
    // sent again.
    setBusy(false);
    if (!failure) {
        if (destination_ && !destination_->isEmpty()) deps_.mutations.invalidate();
        // Has to come after setBusy(false), whose updateDirty turns the flag on again because the
        // booked lines are still in the form. In the other order the sheet would be closed while
        // marked as unsaved.
        setHasUnsavedChanges(false);
        // The window is looked up before closing, and the toast goes there because the sheet
        // itself is on its way out. A sheet without a parent passes null.
        QWidget *host = parentWidget() ? window() : nullptr;
        closeWith(QVariant(true));
        QiroToast::showSuccess(host,
                               QStringLiteral("سند انبار ثبت شد و موجودی به‌روز شد."),
                               QStringLiteral("ثبت شد"));
        co_return;
    }
    QiroToast::showError(failureTitle, this, *failure);
}

QCoro::Task<bool> showStockDocumentSheet(QWidget *context, InventoryPageDeps deps, QString branchId) {
    // The builder is a named local, so it lives in the coroutine frame until the sheet answers,
    // and it holds its own copies of deps and the branch id.
    const std::function<QWidget *()> builder = [deps, branchId]() -> QWidget * {
        return new StockDocumentSheet(deps, branchId);
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    // save() answers with true after a booking. An empty result, as when no answer was given,
    // counts as not booked.
    co_return result && result->toBool();
}

} // namespace qiro::app::inventory
