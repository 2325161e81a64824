// The counted-stock and price sheet.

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
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qiro::app::inventory {

// There are two ways in: with a row that carries its ingredient the sheet is fixed to it,
// otherwise the user picks one from a list loaded in the background. What the fields show at the
// start is kept in shownPrice_ and shownQuantity_, which later decide whether the form is dirty. A
// stock of 25 equals its truncated value and goes through the grouped formatter, while 25.5 takes
// the decimal path.
AdjustmentSheet::AdjustmentSheet(InventoryPageDeps deps, QString branchId, std::optional<BranchInventory> row,
                                 QWidget *parent)
    : QiroBottomSheet(QiroBottomSheet::titled(row ? QStringLiteral("تنظیم دستی موجودی و قیمت")
                                                  : QStringLiteral("تعدیل دستی / ثبت قیمت"),
                                              row && row->ingredient ? row->ingredient->name : QString()),
                      parent),
      deps_(std::move(deps)),
      branchId_(std::move(branchId)),
      body_(QiroBottomSheet::newColumn(AppSpacing::m)),
      footer_(QiroBottomSheet::newRow()) {
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("inventory_adjustment_sheet"));
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    fixed_ = row && row->ingredient;
    if (fixed_) {
        ingredient_ = *row->ingredient;
        initialIngredientId_ = ingredient_->id;
    }
    chooser_ = new QWidget;
    chooser_->setObjectName(QStringLiteral("adjustment_ingredient"));
    auto *chooserLayout = new QVBoxLayout(chooser_);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(chooser_);
    // Started before the remaining widgets exist, which works because loadIngredients touches only
    // the list and the loaded_ flag.
    if (!fixed_) common::spawn(loadIngredients(), QStringLiteral("adjustment ingredients"));
    // Prices show with their decimals; the price goes only when this text changes.
    shownPrice_ = row && row->unitPrice ? priceInputText(*row->unitPrice) : QString();
    price_ = stockField(QStringLiteral("adjustment_price"), QStringLiteral("قیمت واحد (تومان)"), shownPrice_);
    price_->setHint(QStringLiteral("مثال: ۷۵٬۰۰۰"));
    price_->setPrefixIcon(AppIcon::payments);
    price_->setKeyboardType(AppKeyboardType::numberDecimal);
    price_->setUseGrouping(true);
    price_->setHelperText(QStringLiteral(
        "این قیمت به عنوان منبع اصلی بهای تمام‌شده ماده اولیه ثبت می‌شود."));
    col->addWidget(price_);
    // A whole count grouped, a fraction as its shortest decimal.
    shownQuantity_ = !row ? QString()
                     : row->quantityOnHand == std::trunc(row->quantityOnHand)
                         ? MoneyFormatter::formatPrice(QVariant(row->quantityOnHand))
                         : common::toPersianDigits(quantityText(row->quantityOnHand)); // the point stays "."
    // The shared amount field, its unit the ingredient's base unit at the line's start.
    AppAmountTextField::Options qo;
    qo.hint = QStringLiteral("مثال: ۲۵.۵");
    qo.helperText = QStringLiteral(
        "در صورت پر کردن، موجودی فیزیکی به این مقدار تنظیم و تغییرات ثبت می‌شود.");
    qo.useGrouping = true; // a whole count reads grouped, as it is shown above
    auto *quantityController = new AppTextController(shownQuantity_);
    quantityAmount_ = new AppAmountTextField(quantityController, qo);
    // Parented once the field exists, so the controller is deleted along with it.
    quantityController->setParent(quantityAmount_);
    quantity_ = quantityAmount_->textField();
    quantity_->setObjectName(QStringLiteral("adjustment_quantity"));
    // The field puts a value given by code in its own form (grouping, decimal mark) once it has
    // settled; the snapshot is taken from that form, so an untouched row is not dirty.
    QTimer::singleShot(0, this, [this] {
        // With this as the timer's context, the snapshot is dropped if the sheet is destroyed
        // first.
        shownQuantity_ = quantity_->text();
        updateDirty();
    });
    col->addWidget(quantityAmount_);
    notes_ = stockField(QStringLiteral("adjustment_notes"), QStringLiteral("توضیحات و دلیل تعدیل (اختیاری)"));
    notes_->setHint(QStringLiteral(
        "مثال: انبارگردانی دوره‌ای، تنظیم قیمت اولیه، تصحیح خطای شمارش..."));
    notes_->setMaxLines(2);
    col->addWidget(notes_);
    save_ = new AppButton(QStringLiteral("ثبت تغییرات"), AppButtonType::primary);
    save_->setObjectName(QStringLiteral("adjustment_save"));
    save_->setFullWidth(true);
    save_->setOnPressed([this] { common::spawn(save(), QStringLiteral("adjustment save")); });
    footer_->layout()->addWidget(save_);
    // Connected after the fields are filled and save_ is made, since updateDirty reads the three
    // fields and sets the button.
    for (AppTextField *f : {price_, quantity_, notes_})
        connect(f->controller(), &AppTextController::textChanged, this, [this] { updateDirty(); });
    showUnit();
    updateDirty();
}

// Fills the list behind the picker. The alive flag is copied into the coroutine's frame, so after
// the wait it can be read even when the sheet itself is gone.
QCoro::Task<void> AdjustmentSheet::loadIngredients() {
    std::shared_ptr<bool> alive = alive_;
    try {
        const std::optional<QString> all;
        const QList<Ingredient> found = co_await deps_.state.allIngredients(all);
        if (!*alive) co_return;
        ingredients_ = found;
        // Set after the list is in place, because pickIngredient does nothing until this is true.
        loaded_ = true;
    } catch (...) {
        // The picker stays closed until a list came.
    }
}

// Does nothing when the ingredient is fixed, the list has not come, or a save runs; a change
// during a save would leave the sheet showing another ingredient than the one being sent.
QCoro::Task<void> AdjustmentSheet::pickIngredient() {
    if (fixed_ || !loaded_ || saving_) co_return;
    std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> current = ingredient_ ? std::optional<QString>(ingredient_->id) : std::nullopt;
    const std::optional<Ingredient> chosen =
        co_await pickStockIngredient(this, deps_, ingredients_, current, QStringLiteral("انتخاب ماده اولیه"));
    // The sheet may have been destroyed behind the picker, and a cancelled pick keeps the current
    // ingredient.
    if (!*alive || !chosen) co_return;
    bool known = false;
    for (const Ingredient &i : ingredients_)
        known = known || i.id == chosen->id;
    // An answer that the loaded list lacks is added to it, so the next pick offers it too.
    if (!known) ingredients_ << *chosen;
    ingredient_ = *chosen;
    showUnit();
    updateDirty();
}

// Rebuilds the area from nothing on each change: a button while no ingredient is chosen,
// afterwards a card with its picture, name and unit. A sheet with a fixed ingredient gets the card
// without the tap and the change button.
void AdjustmentSheet::showChooser() {
    clearLayout(chooser_->layout());
    if (!ingredient_) {
        auto *pick = new AppButton(QStringLiteral("انتخاب ماده اولیه"), AppButtonType::outline, AppIcon::add);
        pick->setObjectName(QStringLiteral("adjustment_pick"));
        pick->setOnPressed([this] { common::spawn(pickIngredient(), QStringLiteral("adjustment pick")); });
        chooser_->layout()->addWidget(pick);
        return;
    }
    auto *card = new AppCard(nullptr, AppSpacing::card());
    card->setObjectName(QStringLiteral("adjustment_ingredient_card"));
    if (!fixed_) {
        // The whole card picks another ingredient, as its "تغییر" does.
        card->setTappable(true);
        connect(card, &AppCard::tapped, this,
                [this] { common::spawn(pickIngredient(), QStringLiteral("adjustment pick")); });
    }
    auto *h = new QHBoxLayout;
    h->setSpacing(AppSpacing::md);
    h->addWidget(new AppIngredientAvatar(ingredient_->thumbnailUrl, ingredient_->imageUrl, 40), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xxs);
    names->addWidget(invLabel(ingredient_->name, AppTypography::font(14, 700)));
    names->addWidget(invLabel(QStringLiteral("واحد: ") + ingredient_->displayUnit(), AppTypography::font(12),
                              roles::onSurfaceVariant));
    h->addLayout(names, 1);
    if (!fixed_) {
        auto *change = new AppButton(QStringLiteral("تغییر"), AppButtonType::text);
        change->setObjectName(QStringLiteral("adjustment_change"));
        change->setOnPressed([this] { common::spawn(pickIngredient(), QStringLiteral("adjustment pick")); });
        h->addWidget(change);
    }
    card->contentLayout()->addLayout(h);
    chooser_->layout()->addWidget(card);
}

// Refreshes what depends on the chosen ingredient: the chooser, the quantity label and the unit
// inside the amount field. Call it after each change of ingredient_.
void AdjustmentSheet::showUnit() {
    showChooser();
    const QString unit = ingredient_ ? ingredient_->displayUnit() : QString();
    quantity_->setLabel(ingredient_ ? QStringLiteral("موجودی واقعی انبار (") + unit + u')'
                                    : QStringLiteral("موجودی واقعی انبار (اختیاری)"));
    // The scale carries a name and nothing else of its own. For an empty unit the field gets a
    // null scale instead of a nameless one.
    qiro::app::UnitScale scale;
    scale.name = unit;
    quantityAmount_->setScale(unit.isEmpty() ? nullptr : std::make_shared<const qiro::app::UnitScale>(scale));
}

// Compares texts, not numbers, so typing a value and restoring it makes the form clean again.
// Notes start empty, so text there counts as a change.
bool AdjustmentSheet::isFormDirty() const {
    const QString id = ingredient_ ? ingredient_->id : QString();
    return id != initialIngredientId_ || price_->text() != shownPrice_ || quantity_->text() != shownQuantity_ ||
           !notes_->text().isEmpty();
}

// The unsaved mark and the button move together, and both are off during a save. It has to run
// after each change of ingredient_ or saving_.
void AdjustmentSheet::updateDirty() {
    const bool dirty = isFormDirty();
    setHasUnsavedChanges(dirty && !saving_);
    save_->setEnabled(dirty && !saving_);
}

// Coroutines still waiting hold their own copy of the pointer and stop when they read false.
AdjustmentSheet::~AdjustmentSheet() { *alive_ = false; }

// Checks the input, builds the body, sends it and closes only on success. A failure leaves the
// sheet open with the typed texts still there.
QCoro::Task<void> AdjustmentSheet::save() {
    if (saving_) co_return;
    if (!ingredient_) {
        QiroToast::showError(QStringLiteral("انتخاب ماده اولیه"), this,
                             QStringLiteral("لطفاً ابتدا یک ماده اولیه انتخاب کنید."));
        co_return;
    }
    // One readable number is enough: a price of 75000 with an empty stock passes, while notes
    // alone do not.
    if (!number_text::asDoubleOrNull(price_->text()) && !number_text::asDoubleOrNull(quantity_->text())) {
        QiroToast::showError(QStringLiteral("اطلاعات ناقص"), this,
                             QStringLiteral("حداقل یکی از موارد «قیمت واحد» یا «موجودی واقعی» را وارد کنید."));
        co_return;
    }
    // Built before the wait, from the texts as they stand. The price first shown goes along, so a
    // changed price can be told from an untouched one.
    const Json body = adjustmentBody(ingredient_->id, price_->text(), shownPrice_, quantity_->text(), notes_->text());
    std::shared_ptr<bool> alive = alive_;
    saving_ = true;
    save_->setLoading(true);
    // The handlers below only record the outcome; widgets are touched after the alive check.
    std::optional<QString> failure;
    std::optional<ValidationErrors> fields;
    try {
        co_await deps_.mutations.adjustInventory(branchId_, body);
    } catch (const AppError &e) {
        failure = e.message();
        fields = e.errors();
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // From here on members are used again, so a save whose sheet was destroyed during the call
    // must end here.
    if (!*alive) co_return;
    saving_ = false;
    save_->setLoading(false);
    // saving_ is already false, so this opens the button again for another try.
    updateDirty();
    if (!failure) {
        // updateDirty has just marked the form unsaved again, because its texts still differ from
        // those first shown. The mark has to go before the sheet closes itself.
        setHasUnsavedChanges(false);
        closeWith(QVariant(true)); // the refreshed row is the answer; no toast
        co_return;
    }
    // The cloud's own words about a field stay under that field; the toast only says it failed.
    if (fields) {
        // A field the answer does not name gets an empty optional in place of the text left by an
        // earlier try.
        price_->setErrorText((*fields)[QStringLiteral("unit_price")]);
        quantity_->setErrorText((*fields)[QStringLiteral("quantity_on_hand")]);
    }
    QiroToast::showError(QStringLiteral("خطا در ثبت تعدیل"), this);
}

// Answers true only when the sheet closed after a successful save. A sheet dismissed without a
// value counts as false.
QCoro::Task<bool> showAdjustmentSheet(QWidget *context, InventoryPageDeps deps, QString branchId,
                                      std::optional<BranchInventory> row) {
    // The builder holds copies, so it does not depend on the coroutine's parameters.
    const std::function<QWidget *()> builder = [deps, branchId, row]() -> QWidget * {
        return new AdjustmentSheet(deps, branchId, row);
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

} // namespace qiro::app::inventory
