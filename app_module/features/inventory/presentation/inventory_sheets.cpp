/*
 * Builds two bottom sheets: a form that creates, edits or deletes an ingredient, and a read-only
 * view of one stock transfer. Each sheet's body and footer are created while its constructor
 * arguments are evaluated, then picked up from two thread-local pointers and filled. The form
 * collects its state from text fields and chips, uploads a chosen picture ahead of the save, and
 * turns everything into one request body for the mutations. Its coroutines can outlive the sheet,
 * so they check a shared flag or a guarded pointer after each wait before touching it. The form's
 * opener resolves to true after a save or a confirmed delete, and to false when loading fails or
 * the sheet is dismissed.
 */
#include "features/inventory/presentation/inventory_sheets.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_typography.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>

namespace qiro::app::inventory {

namespace {

// Carry the widgets made by sheetParams() to the code that fills them. A base class is constructed
// before the members, so the form cannot store them itself while it prepares the base's arguments.
// They hold one pair at a time: collect it and reset both to null before the next sheetParams()
// call, which overwrites them.
thread_local QWidget *tSheetBody = nullptr;
thread_local QWidget *tSheetFooter = nullptr;

// Besides the titles this creates the body and footer and leaves them in the thread-local
// pointers, so every call must be followed by code that collects them. The body gets a QVBoxLayout
// and the footer a QHBoxLayout; callers cast the body's layout to that type without a check.
QiroBottomSheet::Params sheetParams(QString title, QString subtitle = {}) {
    QiroBottomSheet::Params p;
    p.title = std::move(title);
    p.subtitle = std::move(subtitle);
    tSheetBody = new QWidget;
    auto *b = new QVBoxLayout(tSheetBody);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(10);
    tSheetFooter = new QWidget;
    auto *f = new QHBoxLayout(tSheetFooter);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(8);
    p.body = tSheetBody;
    p.footer = tSheetFooter;
    return p;
}

// The field's constructor needs the controller, so the controller is made first and parented to
// the field afterwards; from then on it is deleted together with the field.
AppTextField *sheetField(const QString &name, const QString &label, const QString &text = {}) {
    auto *controller = new AppTextController(text);
    auto *field = new AppTextField(controller);
    controller->setParent(field);
    field->setObjectName(name);
    field->setLabel(label);
    return field;
}

QLabel *sheetSection(const QString &text) {
    return invLabel(text, AppTypography::font(13, 600), roles::onSurfaceVariant);
}

// Starts empty and hidden, so it takes no room in the column until showFieldErrors() gives it a
// text and shows it.
QLabel *fieldError(const QString &name) {
    auto *l = invLabel(QString(), AppTypography::font(12), roles::error);
    l->setObjectName(name);
    l->hide();
    return l;
}

// The layout must stay a QHBoxLayout: callers cast to it in order to add the trailing stretch that
// keeps the chips together.
QWidget *chipRow(QWidget *parent = nullptr) {
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    return w;
}

// The fields of a refused save, keyed as the form's inputs ("branch_prices.0.unit_price" -> "branch_prices").
std::map<QString, QString> refusalFields(const AppError &e) {
    std::map<QString, QString> out;
    for (const QString &field : e.errors().fields()) {
        // Only the part before the first dot is kept, since the form shows one message for a whole
        // group. With errors on "branch_prices.0.unit_price" and "branch_prices.2.unit_price",
        // both map to "branch_prices" and the first one met keeps its message. A field without a
        // message leaves the key free for a later one.
        const QString key = field.section(u'.', 0, 0);
        if (!out.count(key))
            if (const auto message = e.errors()[field]) out[key] = *message;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- ingredient form

IngredientFormSheet::IngredientFormSheet(InventoryPageDeps deps, std::optional<Ingredient> ingredient, QWidget *parent)
    : QiroBottomSheet(sheetParams(ingredient ? QStringLiteral("ویرایش ماده اولیه") : QStringLiteral("ماده اولیه جدید"),
                                  QStringLiteral("واحد، قیمت هر شعبه و تصویر")),
                      parent),
      deps_(std::move(deps)),
      ingredient_(std::move(ingredient)),
      body_(tSheetBody),
      footer_(tSheetFooter) {
    // The member initialisers above have taken both pointers by now; clearing them keeps a later
    // sheet from picking up this one's widgets.
    tSheetBody = tSheetFooter = nullptr;
    setObjectName(QStringLiteral("ingredient_form_sheet"));
    // The category id is taken from the ingredient itself, so the selection is known before the
    // category list arrives and the matching chip is marked once it does.
    if (ingredient_) {
        categoryId_ = ingredient_->unitCategoryId;
        isInfinite_ = ingredient_->isInfinite;
        // Editing starts on the base scale because the stored prices are shown per base unit.
        // Without a base scale no scale is selected and pricingMultiplier() gives 1.
        if (ingredient_->unitCategory && ingredient_->unitCategory->baseScale)
            pricingScaleId_ = ingredient_->unitCategory->baseScale->id;
    }
    buildBody();
    save_ = new AppButton(ingredient_ ? QStringLiteral("ذخیره تغییرات") : QStringLiteral("ثبت ماده اولیه"),
                          AppButtonType::primary);
    save_->setObjectName(QStringLiteral("ingredient_form_save"));
    save_->setOnPressed([this] { common::spawn(save(), QStringLiteral("ingredient save")); });
    footer_->layout()->addWidget(save_);
    // delete_ stays null for a new ingredient or without the manage right, which is why
    // updateSaveEnabled() tests it.
    if (ingredient_ && deps_.canManage()) {
        delete_ = new AppButton(QStringLiteral("حذف"), AppButtonType::dangerOutline, AppIcon::deleteOutline);
        delete_->setObjectName(QStringLiteral("ingredient_form_delete"));
        delete_->setOnPressed([this] { requestDelete(); });
        footer_->layout()->addWidget(delete_);
    }
    updateSaveEnabled();
    // The unit categories come from the inventory's cached list.
    UnitCategoriesState &cats = deps_.state.unitCategories();
    // Connected before ensureLoaded() so that a change raised by the load is not missed. With this
    // as the context object, Qt drops the connection when the sheet is destroyed.
    connect(&cats, &StateBase::changed, this, [this] {
        if (const auto *v = deps_.state.unitCategories().valueOrNull()) {
            categories_ = *v;
            rebuildCategoryChips();
        }
    });
    cats.ensureLoaded();
    // Covers a list that was already cached, for which no further change signal need come.
    if (const auto *v = cats.valueOrNull()) {
        categories_ = *v;
        rebuildCategoryChips();
    }
}

// Coroutines hold their own copy of this shared pointer, so the flag can still be read after the
// sheet is gone and tells them not to touch its members.
IngredientFormSheet::~IngredientFormSheet() { *alive_ = false; }

void IngredientFormSheet::buildBody() {
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    name_ = sheetField(QStringLiteral("ingredient_form_name"), QStringLiteral("نام ماده اولیه"),
                       ingredient_ ? ingredient_->name : QString());
    // A text of spaces alone counts as empty. The returned message is the error, and save() stops
    // when validation yields one.
    name_->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("نام ماده اولیه را وارد کنید.");
        return std::nullopt;
    });
    col->addWidget(name_);
    description_ = sheetField(QStringLiteral("ingredient_form_description"), QStringLiteral("توضیحات"),
                              ingredient_ ? ingredient_->description.value_or(QString()) : QString());
    col->addWidget(description_);

    col->addWidget(sheetSection(QStringLiteral("دسته‌بندی واحد سنجش")));
    categoryRow_ = chipRow();
    categoryRow_->setObjectName(QStringLiteral("ingredient_form_categories"));
    col->addWidget(categoryRow_);
    categoryError_ = fieldError(QStringLiteral("ingredient_form_category_error"));
    col->addWidget(categoryError_);
    col->addWidget(sheetSection(QStringLiteral("قیمت‌ها بر حسب")));
    scaleRow_ = chipRow();
    scaleRow_->setObjectName(QStringLiteral("ingredient_form_scales"));
    col->addWidget(scaleRow_);

    auto *infinite = new AppSelectableChip(QStringLiteral("تأمین نامحدود (بدون انبارداری)"), isInfinite_);
    infinite->setObjectName(QStringLiteral("ingredient_form_infinite"));
    // The chip's own argument is ignored: isInfinite_ is the source of truth, and the chip is set
    // from it after each flip.
    infinite->setOnSelected([this, infinite](bool) {
        isInfinite_ = !isInfinite_;
        infinite->setSelected(isInfinite_);
    });
    col->addWidget(infinite, 0, Qt::AlignRight);

    col->addWidget(sheetSection(QStringLiteral("قیمت واحد در هر شعبه")));
    // Supplies the stored price texts by branch id. A branch without a stored price, or any branch
    // of a new ingredient, starts with an empty field.
    const IngredientFormOrigin origin = ingredient_ ? IngredientFormOrigin::of(*ingredient_) : IngredientFormOrigin{};
    const QList<InventoryBranch> branches = deps_.branches ? deps_.branches() : QList<InventoryBranch>{};
    for (const InventoryBranch &b : branches) {
        const auto shown = origin.branchPriceTexts.find(b.id);
        auto *field = sheetField(QStringLiteral("ingredient_form_price_") + b.id, b.name,
                                 shown == origin.branchPriceTexts.end() ? QString() : shown->second);
        field->setHint(QStringLiteral("قیمت به تومان"));
        // Keyed by branch id; the scale chips convert these fields in place and save() reads them
        // back under the same ids.
        prices_[b.id] = field;
        col->addWidget(field);
    }
    pricesError_ = fieldError(QStringLiteral("ingredient_form_prices_error"));
    col->addWidget(pricesError_);

    col->addWidget(sheetSection(QStringLiteral("تصویر")));
    auto *pictureRow = chipRow();
    auto *pick = new AppButton(QStringLiteral("انتخاب تصویر"), AppButtonType::outline, AppIcon::addPhoto);
    pick->setObjectName(QStringLiteral("ingredient_form_pick_picture"));
    pick->setOnPressed([this] { common::spawn(pickPicture(), QStringLiteral("ingredient picture")); });
    pictureRow->layout()->addWidget(pick);
    if (ingredient_ && (ingredient_->imageUrl || ingredient_->thumbnailUrl)) {
        auto *remove = new AppButton(QStringLiteral("حذف تصویر"), AppButtonType::dangerText);
        remove->setObjectName(QStringLiteral("ingredient_form_remove_picture"));
        // This only marks the removal and forgets a staged upload; the stored picture is untouched
        // until save() sends the flag. Picking a new picture clears the mark again.
        remove->setOnPressed([this] {
            removeImage_ = true;
            stagedUploadId_.reset();
            pictureState_->setText(QStringLiteral("تصویر حذف می‌شود"));
        });
        pictureRow->layout()->addWidget(remove);
    }
    static_cast<QHBoxLayout *>(pictureRow->layout())->addStretch();
    col->addWidget(pictureRow);
    pictureState_ = invLabel(ingredient_ && ingredient_->imageUrl ? QStringLiteral("تصویر دارد") : QString(),
                             AppTypography::font(12), roles::onSurfaceVariant);
    pictureState_->setObjectName(QStringLiteral("ingredient_form_picture_state"));
    col->addWidget(pictureState_);
    // Must come after the fields and buttons are in the column, because findChildren() finds only
    // widgets already parented under the body. The footer is not covered here; updateSaveEnabled()
    // handles the save button.
    if (!deps_.canManage()) {
        for (QWidget *w : body_->findChildren<QWidget *>())
            if (qobject_cast<AppTextField *>(w) || qobject_cast<AppButton *>(w)) w->setEnabled(false);
        col->addWidget(invLabel(QStringLiteral("اجازه ویرایش انبار را ندارید."), AppTypography::font(12),
                                roles::onSurfaceVariant));
    }
}

// Empty when nothing is chosen, and also while the list has not arrived or does not contain the
// chosen id, so callers have to handle a missing category even when categoryId_ is set.
std::optional<UnitCategory> IngredientFormSheet::selectedCategory() const {
    for (const UnitCategory &c : categories_)
        if (categoryId_ && c.id == *categoryId_) return c;
    return std::nullopt;
}

// How many base units the chosen scale stands for: a scale of 1000 gives 1000. It falls back to 1
// when the category or scale cannot be found or the multiplier is zero or negative, so the result
// is always positive.
double IngredientFormSheet::pricingMultiplier() const {
    if (const auto c = selectedCategory())
        for (const UnitScale &s : c->scales)
            if (pricingScaleId_ && s.id == *pricingScaleId_) return s.multiplier > 0 ? s.multiplier : 1;
    return 1;
}

void IngredientFormSheet::rebuildCategoryChips() {
    clearInventoryLayout(categoryRow_->layout());
    for (const UnitCategory &c : categories_) {
        auto *chip = new AppSelectableChip(c.name, categoryId_ && *categoryId_ == c.id);
        chip->setObjectName(QStringLiteral("ingredient_form_category_") + c.id);
        // Copied because the handler runs long after the loop's reference to the category has
        // ended.
        const QString id = c.id;
        chip->setOnSelected([this, id](bool) {
            categoryId_ = id;
            const auto cat = selectedCategory();
            // The new category's scales have other ids, so the old scale id would match nothing.
            // The base scale takes its place, and the shown multiplier restarts at 1 with it.
            pricingScaleId_ = cat && cat->baseScale ? std::optional<QString>(cat->baseScale->id) : std::nullopt;
            shownMultiplier_ = 1;
            categoryError_->hide();
            rebuildCategoryChips();
        });
        categoryRow_->layout()->addWidget(chip);
    }
    static_cast<QHBoxLayout *>(categoryRow_->layout())->addStretch();
    // The scales belong to the selected category, so their chips are rebuilt whenever the category
    // chips are.
    rebuildScaleChips();
}

void IngredientFormSheet::rebuildScaleChips() {
    clearInventoryLayout(scaleRow_->layout());
    const auto cat = selectedCategory();
    // Without a known category the row stays empty.
    if (!cat) return;
    for (const UnitScale &s : cat->scales) {
        // Scales marked variable get no chip and so cannot be chosen as the pricing unit.
        if (s.isVariable) continue;
        auto *chip = new AppSelectableChip(s.name, pricingScaleId_ && *pricingScaleId_ == s.id);
        chip->setObjectName(QStringLiteral("ingredient_form_scale_") + s.id);
        const QString id = s.id;
        const double m = s.multiplier;
        chip->setOnSelected([this, id, m](bool) {
            // The typed prices follow the new unit: per gram 0.4 becomes per kilogram 400.
            const double from = shownMultiplier_;
            for (auto &[branch, field] : prices_)
                field->controller()->setText(convertPriceText(field->text(), from, m));
            // Records the unit the fields now show, so the next switch converts from it. Going
            // from 1 to 1000 and back converts 1 to 1000 and then 1000 to 1; without this line the
            // second step would start from 1 again and leave the price a thousand times too high.
            shownMultiplier_ = m;
            // Set before the rebuild below, which marks the selected chip by this id.
            pricingScaleId_ = id;
            rebuildScaleChips();
        });
        scaleRow_->layout()->addWidget(chip);
    }
    static_cast<QHBoxLayout *>(scaleRow_->layout())->addStretch();
    // The prices were shown per base unit when the form opened.
    if (pricingScaleId_ && shownMultiplier_ == 1) shownMultiplier_ = pricingMultiplier();
}

// Call this after every change of uploading_ or saving_. Saving waits for a running upload because
// the request needs its staged id; deleting is blocked only by a running save.
void IngredientFormSheet::updateSaveEnabled() {
    if (!save_) return;
    save_->setEnabled(deps_.canManage() && !uploading_ && !saving_);
    save_->setLoading(saving_);
    if (delete_) delete_->setEnabled(!saving_);
}

QCoro::Task<void> IngredientFormSheet::pickPicture() {
    if (!deps_.imagePicker) co_return;
    // Taken before the first wait: once the sheet is destroyed, reading alive_ through this would
    // already be invalid, while the local copy stays readable.
    std::shared_ptr<bool> alive = alive_;
    QPointer<IngredientFormSheet> self(this);
    const ImagePickRequest request;
    std::optional<PickedImageFile> picked;
    try {
        picked = co_await deps_.imagePicker->pickImage(this, request);
    } catch (const std::exception &e) {
        if (*alive) QiroToast::showError(QStringLiteral("خطا در انتخاب تصویر"), this, QString::fromUtf8(e.what()));
        co_return;
    }
    // A cancelled pick leaves the earlier picture state, staged id and removal mark as they were.
    if (!*alive || !picked) co_return;
    // A new pick replaces the previous one: its staged id is no longer the picture.
    const int generation = ++pickGeneration_;
    stagedUploadId_.reset();
    removeImage_ = false;
    uploading_ = true;
    pictureState_->setText(QStringLiteral("در حال بارگذاری تصویر..."));
    updateSaveEnabled();
    QFile file(picked->path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    const QString fileName = QFileInfo(picked->path).fileName();
    std::optional<QString> staged;
    std::optional<QString> failure;
    try {
        if (deps_.uploadPicture) staged = co_await deps_.uploadPicture(bytes, fileName);
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // The flag is tested first because pickGeneration_ is a member. The generation test drops an
    // overtaken upload: if pick 1 finishes after pick 2 has begun, 1 no longer equals 2, and it
    // returns without clearing uploading_, which now belongs to pick 2.
    if (!*alive || !self || generation != pickGeneration_) co_return;
    uploading_ = false;
    // After a failed upload this is empty, so no stale id reaches the next save.
    stagedUploadId_ = staged;
    pictureState_->setText(failure ? QStringLiteral("بارگذاری تصویر ناموفق بود") : QStringLiteral("تصویر آماده است"));
    if (failure) QiroToast::showError(QStringLiteral("خطا در بارگذاری تصویر"), this, *failure);
    updateSaveEnabled();
}

// Shows the messages for the keys given and clears the others, so an empty map wipes every inline
// error. Keys without a place in the form are not shown here; save() still reports the overall
// message in a toast.
void IngredientFormSheet::showFieldErrors(const std::map<QString, QString> &errors) {
    const auto get = [&](const char *key) -> std::optional<QString> {
        const auto it = errors.find(QString::fromLatin1(key));
        return it == errors.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    name_->setErrorText(get("name"));
    description_->setErrorText(get("description"));
    const auto category = get("unit_category_id");
    categoryError_->setText(category.value_or(QString()));
    categoryError_->setVisible(category.has_value());
    // Both keys share one label under the price fields; a branch_prices message wins over a
    // unit_price one.
    auto prices = get("branch_prices");
    if (!prices) prices = get("unit_price");
    pricesError_->setText(prices.value_or(QString()));
    pricesError_->setVisible(prices.has_value());
}

QCoro::Task<void> IngredientFormSheet::save() {
    // saving_ is set before the first wait, so a second press during a running save ends here. The
    // right is checked again rather than relying on the disabled button.
    if (saving_ || uploading_ || !deps_.canManage()) co_return;
    if (name_->validate()) co_return;
    if (!categoryId_) {
        QiroToast::showWarning(
            QStringLiteral("لطفاً دسته‌بندی واحد سنجش را انتخاب کنید."),
            QStringLiteral("دسته‌بندی واحد نامعتبر"), this);
        co_return;
    }
    IngredientFormValues v;
    v.name = name_->text();
    v.description = description_->text();
    v.unitCategoryId = categoryId_;
    // The form offers no venue choice: an edit keeps the ingredient's venue and a new ingredient
    // is sent without one.
    v.venueId = ingredient_ ? ingredient_->venueId : std::nullopt;
    v.stagedUploadId = stagedUploadId_;
    v.removeImage = removeImage_;
    v.isInfinite = isInfinite_;
    // Tells the body builder which unit the typed prices are in, so that 400 per 1000 base units
    // can be told from 400 per one.
    v.pricingMultiplier = pricingMultiplier();
    for (const auto &[branch, field] : prices_)
        v.branchPriceTexts[branch] = field->text();
    std::optional<IngredientFormOrigin> origin;
    if (ingredient_) {
        origin = IngredientFormOrigin::of(*ingredient_);
        // The original price texts are per base unit whatever scale is selected now. An untouched
        // price may read 0.4 at multiplier 1 here and 400 at 1000 in the form, and both mean the
        // same price.
        origin->pricingMultiplier = 1;
    }
    const Json body = ingredientBody(v, origin);
    std::shared_ptr<bool> alive = alive_;
    saving_ = true;
    updateSaveEnabled();
    // Clears the messages of an earlier attempt so that they do not stand beside the new result.
    showFieldErrors({});
    std::optional<QString> failure;
    std::map<QString, QString> fields;
    bool refused = false;
    try {
        if (ingredient_) {
            const QString id = ingredient_->id;
            co_await deps_.mutations.updateIngredient(id, body);
        } else {
            co_await deps_.mutations.createIngredient(body);
        }
    } catch (const AppError &e) {
        refused = true;
        // Only this branch has per-field messages; other exceptions leave the map empty and end in
        // the general save error.
        fields = refusalFields(e);
        failure = e.message();
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // The request may finish after the sheet was closed; everything below uses members, so it must
    // not run then.
    if (!*alive) co_return;
    saving_ = false;
    updateSaveEnabled();
    if (!failure) {
        // The true value is what showIngredientForm() turns into its own result.
        closeWith(QVariant(true));
        co_return;
    }
    showFieldErrors(fields);
    if (refused)
        QiroToast::showError(QStringLiteral("خطای اعتبارسنجی"), this, *failure);
    else
        QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, *failure);
}

void IngredientFormSheet::requestDelete() {
    if (!ingredient_) return;
    QPointer<IngredientFormSheet> self(this);
    const QString id = ingredient_->id, name = ingredient_->name;
    // Points at the object the reference in deps_ names, not at anything inside the sheet, so
    // closing the sheet does not invalidate it.
    InventoryMutations *mutations = &deps_.mutations;
    // The undo is tied to the surrounding window rather than to the sheet, which closes right
    // after the delete starts. Without a parent the window is looked up later, once the user has
    // confirmed.
    QWidget *undoContext = parentWidget() ? window() : nullptr;
    const std::function<QCoro::Task<void>()> run = [self, id, name, mutations, undoContext]() -> QCoro::Task<void> {
        if (!self) co_return;
        const bool sure = co_await AppConfirmDialog::show(
            self, QStringLiteral("حذف"), QStringLiteral("ماده اولیه «") + name + QStringLiteral("» حذف شود؟"),
            QStringLiteral("حذف ماده اولیه"), QStringLiteral("انصراف"), true);
        // The sheet can disappear while the dialog is open, so the guarded pointer is tested again
        // even after a yes.
        if (!sure || !self) co_return;
        QWidget *context = undoContext ? undoContext : self->window();
        mutations->deleteIngredientWithUndo(context, id, name);
        self->closeWith(QVariant(true));
    };
    common::spawn(run, QStringLiteral("ingredient delete"));
}

QCoro::Task<bool> showIngredientForm(QWidget *context, InventoryPageDeps deps, std::optional<QString> ingredientId) {
    // The caller's widget may be destroyed while the ingredient loads; the guarded pointer then
    // turns null and the form is not opened.
    QPointer<QWidget> guard(context);
    std::optional<Ingredient> ingredient;
    if (ingredientId) {
        // The list row may be a search's; the form reads the ingredient with its branch rows.
        try {
            const std::optional<QString> none;
            const QList<Ingredient> all = co_await deps.state.repository().allIngredients(none);
            for (const Ingredient &i : all)
                if (i.id == *ingredientId) ingredient = i;
        } catch (...) {
            if (guard)
                QiroToast::showError(QStringLiteral("خطا در دریافت ماده اولیه"), guard,
                                     userErrorText(std::current_exception()));
            co_return false;
        }
        // An id that is no longer in the list ends quietly with false; only a failed request shows
        // an error.
        if (!ingredient || !guard) co_return false;
    }
    // Captures copies, so the builder does not depend on this function's variables when the sheet
    // calls it.
    const std::function<QWidget *()> builder = [deps, ingredient]() -> QWidget * {
        return new IngredientFormSheet(deps, ingredient);
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(guard, builder);
    // A sheet dismissed without a value gives an empty result, which counts as not saved.
    co_return result && result->toBool();
}

// ---------------------------------------------------------------- transfer details

QCoro::Task<void> showTransferDetailSheet(QWidget *context, InventoryTransfer transfer) {
    const std::function<QWidget *()> builder = [transfer]() -> QWidget * {
        auto *sheet =
            new QiroBottomSheet(sheetParams(QStringLiteral("جزئیات سند/حواله انبار"), transfer.routeDisplay()));
        // Read only after the sheet's construction above has run sheetParams(), and cleared at
        // once so that the pair is not reused.
        QWidget *body = tSheetBody;
        QWidget *footer = tSheetFooter;
        tSheetBody = tSheetFooter = nullptr;
        // This sheet has no actions, so the empty footer is hidden.
        footer->hide();
        sheet->setObjectName(QStringLiteral("inventory_transfer_detail_sheet"));
        auto *col = static_cast<QVBoxLayout *>(body->layout());
        if (transfer.notes && !transfer.notes->isEmpty()) {
            auto *card = new AppCard(nullptr, {12, 10, 12, 10});
            QVBoxLayout *l = card->contentLayout();
            l->addWidget(invLabel(*transfer.notes, AppTypography::font(13)));
            col->addWidget(card);
        }
        auto *head = new QHBoxLayout;
        // Counts the document's lines, not the quantities: two lines of 5 and 3 units show 2.
        head->addWidget(invLabel(QStringLiteral("اقلام سند (") + persianDigits(QString::number(transfer.items.size())) +
                                     QStringLiteral(" قلم)"),
                                 AppTypography::font(13, 600)),
                        1);
        // The transfer date is preferred and the creation date stands in for it; with neither, no
        // date is shown.
        const OptText when = transfer.transferredAt ? transfer.transferredAt : transfer.createdAt;
        if (when)
            head->addWidget(invLabel(AppDateFormatter::formatDate(QDateTime::fromString(*when, Qt::ISODate)),
                                     AppTypography::figures(12), roles::onSurfaceVariant));
        col->addLayout(head);
        bool anyCost = false;
        double total = 0;
        for (const InventoryTransferItem &i : transfer.items) {
            auto *card = new AppCard(nullptr, {12, 10, 12, 10});
            auto *h = new QHBoxLayout;
            card->contentLayout()->addLayout(h);
            auto *left = new QVBoxLayout;
            left->addWidget(invLabel(i.ingredient ? i.ingredient->name : QStringLiteral("ماده ناشناخته"),
                                     AppTypography::font(13, 600)));
            if (i.unitCost)
                left->addWidget(invLabel(QStringLiteral("قیمت واحد: ") + moneyText(*i.unitCost),
                                         AppTypography::figures(12), roles::onSurfaceVariant));
            h->addLayout(left, 1);
            auto *right = new QVBoxLayout;
            right->addWidget(
                invLabel(quantityWithUnit(i.quantity, i.ingredient ? i.ingredient->displayUnit() : QString()),
                         AppTypography::figures(13, 600)));
            if (i.unitCost) {
                anyCost = true;
                // Lines without a unit cost add nothing. For 3 units at 2000 plus one line without
                // a cost the total is 6000, so it covers only the priced lines.
                total += *i.unitCost * i.quantity;
                right->addWidget(
                    invLabel(moneyText(*i.unitCost * i.quantity), AppTypography::figures(12), roles::onSurfaceVariant));
            }
            h->addLayout(right);
            col->addWidget(card);
        }
        // Depends on a cost being present, not on the sum: a document whose costs are all zero
        // still shows a total, while one without costs shows none.
        if (anyCost) {
            auto *box = new AppCard(nullptr, {12, 10, 12, 10});
            box->setObjectName(QStringLiteral("inventory_transfer_total"));
            auto *h = new QHBoxLayout;
            box->contentLayout()->addLayout(h);
            h->addWidget(invLabel(QStringLiteral("مجموع ارزش سند/حواله:"), AppTypography::font(13, 600)), 1);
            h->addWidget(invLabel(moneyText(total), AppTypography::figures(14, 700)));
            col->addWidget(box);
        }
        return sheet;
    };
    co_await QiroBottomSheet::show(context, builder);
}

} // namespace qiro::app::inventory
