// The stock document form and the counted-stock and price sheet, with their
// ingredient picker (the cloud's search over every page, quick-create).

#include "features/inventory/presentation/stock_sheets.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_typography.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace qiro::app::inventory {

namespace {

// Hand-over slots between stockParams() and the sheet constructors. The base class needs its
// Params before the sheet's own members exist, so the two widgets wait here until the member
// initialisers copy them into body_ and footer_.
thread_local QWidget *tStockBody = nullptr;
thread_local QWidget *tStockFooter = nullptr;

// Call this only from a sheet's base initialiser: the next call on the same thread overwrites both
// slots, so the sheet must have copied them by then. The body gets a vertical layout and the
// footer a horizontal one, and the constructors rely on that when they cast and fill them.
QiroBottomSheet::Params stockParams(QString title, QString subtitle = {}) {
    QiroBottomSheet::Params p;
    p.title = std::move(title);
    p.subtitle = std::move(subtitle);
    tStockBody = new QWidget;
    auto *b = new QVBoxLayout(tStockBody);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(10);
    tStockFooter = new QWidget;
    auto *f = new QHBoxLayout(tStockFooter);
    f->setContentsMargins(0, 0, 0, 0);
    p.body = tStockBody;
    p.footer = tStockFooter;
    return p;
}

AppTextField *stockField(const QString &name, const QString &label, const QString &text = {}) {
    auto *controller = new AppTextController(text);
    auto *field = new AppTextField(controller);
    // Makes the field own its controller, so deleting a line's card takes the controllers of its
    // fields along.
    controller->setParent(field);
    field->setObjectName(name);
    field->setLabel(label);
    return field;
}

// The row starts empty. The rebuild methods fill it and add a stretch after the last chip, so the
// chips stay packed together instead of spreading over the width.
QWidget *stockChipRow() {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    return w;
}

// The first string is the type key, used in the saved values and in the chips' object names; the
// second is the UTF-8 label. Array order decides the place in the two-column grid. Some keys are
// also compared literally in isFormDirty(), rebuildTypeRows() and save(), so a renamed key must
// change there too.
const std::pair<const char *, const char *> kDocumentTypes[] = {
    {"inbound", "ورود بار"}, {"transfer", "انتقال به شعبه"}, {"dispatch", "مصرف داخلی"}, {"waste", "ضایعات"}};

} // namespace

// ---------------------------------------------------------------- picker

StockIngredientPicker::StockIngredientPicker(InventoryPageDeps deps, QString objectPrefix, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), prefix_(std::move(objectPrefix)) {
    // The prefix keeps object names distinct when a sheet holds several pickers: for the prefix
    // stock_document_line_0_ingredient the search box is named
    // stock_document_line_0_ingredient_search.
    setObjectName(prefix_);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    search_ = new QLineEdit;
    search_->setObjectName(prefix_ + QStringLiteral("_search"));
    search_->setPlaceholderText(QStringLiteral("جستجوی ماده اولیه..."));
    col->addWidget(search_);
    results_ = new QWidget;
    auto *rl = new QVBoxLayout(results_);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(4);
    col->addWidget(results_);
    // Each text change starts its own search() without waiting for the previous one; the
    // generation number in search() sorts out replies that arrive late.
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString &t) { common::spawn(search(t), QStringLiteral("ingredient picker search")); });
}

// Common end of a pressed result, a name match and a fresh creation: it stores the ingredient,
// shows its name, empties the result list and tells the owner.
void StockIngredientPicker::setSelected(const Ingredient &ingredient) {
    selected_ = ingredient;
    // Without the block, setText would emit textChanged and start a search for the name just
    // chosen, which would fill the list again.
    search_->blockSignals(true);
    search_->setText(ingredient.name);
    search_->blockSignals(false);
    clearLayout(results_->layout());
    // The owner is told last, when the picker already shows the choice. The callback is optional.
    if (onSelected) onSelected(ingredient);
}

// Looks the text up and rebuilds the result list, with a create button where it applies. The text
// is taken by value because the coroutine goes on after the signal's argument is gone.
QCoro::Task<void> StockIngredientPicker::search(QString text) {
    QPointer<StockIngredientPicker> self(this);
    // Marks this call as the newest. If "a" takes number 1 and "ab" number 2, a late reply for "a"
    // finds 1 != 2 and is dropped. The number rises before the empty check, so clearing the box
    // also discards a reply still on its way.
    const int generation = ++generation_;
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        clearLayout(results_->layout());
        co_return;
    }
    QList<Ingredient> found;
    try {
        // The cloud searches every ingredient, not the first page only.
        const std::optional<QString> q = query;
        found = co_await deps_.state.repository().allIngredients(q);
    } catch (...) {
        // The picker may have been destroyed during the await, so the toast needs the guarded
        // pointer.
        if (self) QiroToast::showError(QStringLiteral("خطا در جستجو"), self, userErrorText(std::current_exception()));
        co_return;
    }
    // self is tested first, because reading generation_ goes through the picker itself.
    if (!self || generation != generation_) co_return;
    clearLayout(results_->layout());
    bool exact = false;
    int shown = 0;
    for (const Ingredient &i : found) {
        exact = exact || i.name.trimmed() == query;
        // Buttons stop at eight, but the loop runs on so that exact covers all results. With
        // twelve found and the same name in eleventh place, eight buttons appear and no create
        // button.
        if (shown++ >= 8) continue;
        auto *b = new AppButton(i.name + QStringLiteral("، ") + i.displayUnit(), AppButtonType::text);
        b->setObjectName(prefix_ + QStringLiteral("_option_") + i.id);
        b->setOnPressed([this, i] { setSelected(i); });
        results_->layout()->addWidget(b);
    }
    // Creation is offered only to users who may manage, and only if no trimmed name equals the
    // query. The comparison is case sensitive.
    if (!exact && deps_.canManage()) {
        auto *create = new AppButton(QStringLiteral("ایجاد «") + query + QStringLiteral("»"), AppButtonType::outline,
                                     AppIcon::add);
        create->setObjectName(prefix_ + QStringLiteral("_create"));
        create->setOnPressed(
            [this, query] { common::spawn(quickCreate(query), QStringLiteral("ingredient quick create")); });
        results_->layout()->addWidget(create);
    }
}

// Selects an ingredient with this name if one exists and creates it otherwise; both ways end in
// setSelected(). The lookup sits inside the same try block, so if it fails nothing is created and
// the error toast appears.
QCoro::Task<void> StockIngredientPicker::quickCreate(QString name) {
    QPointer<StockIngredientPicker> self(this);
    try {
        // One more look over every page: the name may belong to an ingredient past the first.
        const std::optional<QString> q = name;
        const QList<Ingredient> found = co_await deps_.state.repository().allIngredients(q);
        for (const Ingredient &i : found)
            if (i.name.trimmed() == name.trimmed()) {
                // The return is outside the check on self: even if the picker is gone, an existing
                // match means that no second ingredient is created.
                if (self) self->setSelected(i);
                co_return;
            }
        Json body = Json::object({{"name", name.trimmed().toStdString()}});
        // The first loaded category serves as the default unit. If the categories are not loaded
        // or the list is empty, the key is left out and the creation still goes ahead.
        if (const auto *cats = deps_.state.unitCategories().valueOrNull(); cats && !cats->empty())
            body["unit_category_id"] = cats->front().id.toStdString();
        // Copied before the await because deps_ belongs to the picker, which may be gone when the
        // reply comes. The creation is then still tracked, and only the selection is skipped.
        InteractionTracker *tracker = deps_.tracker;
        const Ingredient made = co_await deps_.mutations.createIngredient(body);
        if (tracker)
            tracker->trackAction(QStringLiteral("create"), made.id, QStringLiteral("ingredient"),
                                 Json::object({{"name", made.name.toStdString()}, {"source", "quick_create_sheet"}}));
        if (self) self->setSelected(made);
    } catch (...) {
        if (self)
            QiroToast::showError(QStringLiteral("خطا در ایجاد ماده اولیه"), self,
                                 userErrorText(std::current_exception()));
    }
}

// ---------------------------------------------------------------- stock document

StockDocumentSheet::StockDocumentSheet(InventoryPageDeps deps, QString branchId, QWidget *parent)
    : QiroBottomSheet(stockParams(QStringLiteral("ثبت حواله و سند جدید"),
                                  QStringLiteral("ورود بار، انتقال بین شعب، مصرف داخلی یا ضایعات")),
                      parent),
      deps_(std::move(deps)),
      branchId_(std::move(branchId)),
      body_(tStockBody),
      footer_(tStockFooter),
      idempotencyKey_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // The base initialiser ran stockParams() before body_ and footer_ were set, so both members
    // already hold their widgets. Clearing the slots keeps stale pointers from reaching later
    // code.
    tStockBody = tStockFooter = nullptr;
    setObjectName(QStringLiteral("stock_document_sheet"));
    // Requested early because quickCreate() takes its default unit category from this list and
    // does not wait for it to load.
    deps_.state.unitCategories().ensureLoaded();
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    typeRow_ = new QWidget;
    auto *typeGrid = new QGridLayout(typeRow_);
    typeGrid->setContentsMargins(0, 0, 0, 0);
    typeGrid->setSpacing(8);
    typeRow_->setObjectName(QStringLiteral("stock_document_types"));
    col->addWidget(typeRow_);
    destinationRow_ = stockChipRow();
    destinationRow_->setObjectName(QStringLiteral("stock_document_destinations"));
    col->addWidget(destinationRow_);
    destinationTitle_ = stockField(QStringLiteral("stock_document_destination_title"),
                                   QStringLiteral("بخش مصرف‌کننده (مثلاً آشپزخانه)"));
    col->addWidget(destinationTitle_);
    destinationError_ = invLabel(QString(), AppTypography::font(12), roles::error);
    destinationError_->setObjectName(QStringLiteral("stock_document_destination_error"));
    destinationError_->hide();
    col->addWidget(destinationError_);
    notes_ = stockField(QStringLiteral("stock_document_notes"), QStringLiteral("توضیحات"));
    col->addWidget(notes_);
    linesHost_ = new QWidget;
    auto *ll = new QVBoxLayout(linesHost_);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(8);
    col->addWidget(linesHost_);
    itemsError_ = invLabel(QString(), AppTypography::font(12), roles::error);
    itemsError_->setObjectName(QStringLiteral("stock_document_items_error"));
    itemsError_->hide();
    col->addWidget(itemsError_);
    auto *addLine = new AppButton(QStringLiteral("افزودن قلم"), AppButtonType::outline, AppIcon::add);
    addLine->setObjectName(QStringLiteral("stock_document_add_line"));
    addLine->setOnPressed([this] { this->addLine(); });
    col->addWidget(addLine, 0, Qt::AlignRight);
    save_ = new AppButton(QStringLiteral("ثبت سند"), AppButtonType::primary);
    save_->setObjectName(QStringLiteral("stock_document_save"));
    save_->setOnPressed([this] { common::spawn(save(), QStringLiteral("stock document save")); });
    footer_->layout()->addWidget(save_);
    // Typed text in these two fields changes the dirty state through the signal; type, destination
    // and line changes call updateDirty() themselves.
    for (AppTextField *f : {notes_, destinationTitle_})
        connect(f->controller(), &AppTextController::textChanged, this, [this] { updateDirty(); });
    // These calls come last because they use the rows, fields, lines host and save button built
    // above. The form opens with one blank line.
    rebuildTypeRows();
    this->addLine();
    updateDirty();
}

// A clean form has the inbound type, no destination, blank texts and no line with an ingredient.
// Lines without an ingredient do not count, which matches save(), where they are skipped.
bool StockDocumentSheet::isFormDirty() const {
    if (!notes_->text().trimmed().isEmpty() || !destinationTitle_->text().trimmed().isEmpty()) return true;
    if (type_ != QLatin1String("inbound") || destination_) return true;
    for (const Line &line : lines_)
        if (line.ingredient) return true;
    return false;
}

// Derives the unsaved-changes mark and the save button from the form. Both are off while saving_
// is set, so this must run again once saving_ is cleared.
void StockDocumentSheet::updateDirty() {
    const bool dirty = isFormDirty();
    setHasUnsavedChanges(dirty && !saving_);
    save_->setEnabled(dirty && !saving_ && deps_.canManage());
}

// save() holds its own reference to this flag and can read it after the sheet is gone; false tells
// it to leave the members alone.
StockDocumentSheet::~StockDocumentSheet() { *alive_ = false; }

void StockDocumentSheet::setType(const QString &type) {
    type_ = type;
    rebuildTypeRows();
    updateDirty();
}

// Draws the type and destination chips afresh from type_ and destination_. The chips hold no state
// that is read back, so code that changes either member must call this to show it.
void StockDocumentSheet::rebuildTypeRows() {
    clearLayout(typeRow_->layout());
    // Two by two: the four labels stay whole on a phone's width.
    auto *grid = static_cast<QGridLayout *>(typeRow_->layout());
    int index = 0;
    for (const auto &[key, label] : kDocumentTypes) {
        auto *chip = new AppSelectableChip(QString::fromUtf8(label), type_ == QLatin1String(key));
        chip->setObjectName(QStringLiteral("stock_document_type_") + QLatin1String(key));
        const QString k = QString::fromLatin1(key);
        chip->setOnSelected([this, k](bool) { setType(k); });
        // Turns the running index into row and column: index 2 (dispatch) gives row 1, column 0,
        // and index 3 (waste) gives row 1, column 1.
        grid->addWidget(chip, index / 2, index % 2);
        ++index;
    }
    clearLayout(destinationRow_->layout());
    const bool transfer = type_ == QLatin1String("transfer");
    destinationRow_->setVisible(transfer);
    destinationTitle_->setVisible(type_ == QLatin1String("dispatch"));
    if (transfer) {
        // The branches callback may be unset; the row then stays without destinations, and save()
        // refuses a transfer that has none chosen.
        const QList<InventoryBranch> branches = deps_.branches ? deps_.branches() : QList<InventoryBranch>{};
        for (const InventoryBranch &b : branches) {
            // The branch the document belongs to cannot be its own destination.
            if (b.id == branchId_) continue;
            auto *chip = new AppSelectableChip(b.name, destination_ == b.id);
            chip->setObjectName(QStringLiteral("stock_document_destination_") + b.id);
            // Copied for the handler, because b refers into a list that is gone by the time the
            // chip is pressed.
            const QString id = b.id;
            chip->setOnSelected([this, id](bool) {
                destination_ = id;
                rebuildTypeRows();
                updateDirty();
            });
            destinationRow_->layout()->addWidget(chip);
        }
        static_cast<QHBoxLayout *>(destinationRow_->layout())->addStretch();
    }
}

// Finds where the line with this key stands now, or -1 if it was removed. With keys 0, 1 and 2,
// removing key 0 leaves key 2 at position 1, so a key must not be used as a position.
int StockDocumentSheet::lineIndex(int key) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].key == key) return int(i);
    return -1;
}

void StockDocumentSheet::removeLine(int key) {
    const int index = lineIndex(key);
    // An unknown key is ignored, and lines stay in place while a save is running.
    if (index < 0 || saving_) return;
    // Taken before the erase, which destroys the Line holding the pointer.
    AppCard *card = lines_[std::size_t(index)].card;
    lines_.erase(lines_.begin() + index);
    card->hide();
    // The press comes from a button inside this card, so deletion waits for the event loop; hide()
    // makes the card vanish at once.
    card->deleteLater();
    updateDirty();
}

// Builds a card with picker, scale chips and number fields, and records it in lines_. The handlers
// capture the key and look the line up on each use, because adding or removing lines can move the
// entries.
void StockDocumentSheet::addLine() {
    // Lines keep their key (and their widgets' names) when one above is removed.
    const int index = nextLineKey_++;
    Line line;
    line.key = index;
    line.card = new AppCard(nullptr, {12, 10, 12, 10});
    line.card->setObjectName(QStringLiteral("stock_document_line_") + QString::number(index));
    QVBoxLayout *v = line.card->contentLayout();
    v->setSpacing(6);
    const QString prefix = QStringLiteral("stock_document_line_%1").arg(index);
    auto *head = new QHBoxLayout;
    head->addWidget(invLabel(QStringLiteral("قلم کالا"), AppTypography::font(13, 600)), 1);
    if (deps_.canManage()) {
        auto *remove = new AppButton(QStringLiteral("حذف قلم"), AppButtonType::dangerText, AppIcon::close);
        remove->setObjectName(prefix + QStringLiteral("_remove"));
        remove->setToolTip(QStringLiteral("حذف قلم"));
        remove->setOnPressed([this, index] { removeLine(index); });
        head->addWidget(remove);
    }
    v->addLayout(head);
    line.picker = new StockIngredientPicker(deps_, prefix + QStringLiteral("_ingredient"));
    v->addWidget(line.picker);
    line.scales = stockChipRow();
    line.scales->setObjectName(prefix + QStringLiteral("_scales"));
    v->addWidget(line.scales);
    auto *row = new QHBoxLayout;
    line.quantity = stockField(prefix + QStringLiteral("_quantity"), QStringLiteral("مقدار"));
    line.multiplier = stockField(prefix + QStringLiteral("_multiplier"), QStringLiteral("اندازه هر واحد"));
    // Stays hidden until rebuildScales() finds a chosen scale with a variable size.
    line.multiplier->hide();
    line.cost = stockField(prefix + QStringLiteral("_cost"), QStringLiteral("قیمت هر واحد (تومان)"));
    row->addWidget(line.quantity);
    row->addWidget(line.multiplier);
    row->addWidget(line.cost);
    v->addLayout(row);
    lines_.push_back(line);
    // Set after the line is stored, since the handler works on the entry in lines_ and not on this
    // local copy.
    line.picker->onSelected = [this, index](const Ingredient &i) {
        const int at = lineIndex(index);
        if (at < 0) return;
        // The same ingredient twice in one document is refused.
        for (const Line &other : lines_)
            if (other.key != index && other.ingredient && other.ingredient->id == i.id) {
                QiroToast::showError(QStringLiteral("قلم تکراری"), this,
                                     QStringLiteral("این ماده اولیه قبلاً در لیست اقلام بارنامه قرار دارد."));
                return;
            }
        lines_[std::size_t(at)].ingredient = i;
        // The old scale belongs to the previous ingredient's unit category and may not exist in
        // the new one.
        lines_[std::size_t(at)].scale.reset();
        rebuildScales(index);
        updateDirty();
    };
    linesHost_->layout()->addWidget(line.card);
}

// Redraws a line's unit chips; index is the line's key, not its position. An ingredient without a
// unit category gets no chips.
void StockDocumentSheet::rebuildScales(int index) {
    const int at = lineIndex(index);
    if (at < 0) return;
    Line &line = lines_[std::size_t(at)];
    clearLayout(line.scales->layout());
    if (!line.ingredient || !line.ingredient->unitCategory) return;
    for (const UnitScale &s : line.ingredient->unitCategory->scales) {
        // With no explicit choice the base scale is drawn as selected while line.scale stays
        // empty. For a gram base and a kilogram scale, gram is highlighted at first, yet save()
        // passes no scale until a chip is pressed.
        const bool selected = line.scale ? line.scale->id == s.id : s.isBase;
        auto *chip = new AppSelectableChip(s.name, selected);
        chip->setObjectName(QStringLiteral("stock_document_line_%1_scale_").arg(index) + s.id);
        // The scale is captured by value, since choosing another ingredient replaces the list that
        // s refers into.
        chip->setOnSelected([this, index, s](bool) {
            const int at = lineIndex(index);
            if (at < 0) return;
            lines_[std::size_t(at)].scale = s;
            rebuildScales(index);
        });
        line.scales->layout()->addWidget(chip);
    }
    static_cast<QHBoxLayout *>(line.scales->layout())->addStretch();
    // The size field appears only for a chosen scale that is variable; fixed scales need no size
    // from the user.
    line.multiplier->setVisible(line.scale && line.scale->isVariable);
}

// Checks the form, builds the request body, sends it, and then either closes the sheet with true
// or shows the errors and leaves the entries for another try.
QCoro::Task<void> StockDocumentSheet::save() {
    if (saving_) co_return;
    bool anyItem = false;
    for (const Line &line : lines_)
        anyItem = anyItem || line.ingredient.has_value();
    if (!anyItem) {
        QiroToast::showWarning(QStringLiteral("حداقل یک قلم کالا به سند اضافه کنید."),
                               QStringLiteral("لیست اقلام خالی است"), this);
        co_return;
    }
    if (type_ == QLatin1String("transfer") && (!destination_ || destination_->isEmpty())) {
        QiroToast::showWarning(QStringLiteral("لطفاً شعبه مقصد را برای انتقال بین شعب انتخاب کنید."),
                               QStringLiteral("شعبه مقصد مشخص نشده است"), this);
        co_return;
    }
    StockDocumentValues v;
    v.type = type_;
    v.destinationBranchId = destination_;
    v.destinationTitle = destinationTitle_->text();
    v.notes = notes_->text();
    // Lines without an ingredient are left out. Quantity, size and cost go on as typed text, so
    // reading the numbers is up to stockDocumentBody().
    for (const Line &line : lines_) {
        if (!line.ingredient) continue;
        v.lines.push_back(
            {line.ingredient->id, line.scale, line.quantity->text(), line.multiplier->text(), line.cost->text()});
    }
    const Json body = stockDocumentBody(v);
    // This copy lives in the coroutine, so the flag can still be read after the sheet and its
    // alive_ member are destroyed.
    std::shared_ptr<bool> alive = alive_;
    // Nothing is awaited between the check at the top and this line, so a second press on the same
    // thread finds saving_ set and returns.
    saving_ = true;
    save_->setLoading(true);
    destinationError_->hide();
    itemsError_->hide();
    // The outcome is kept in locals, so the catch blocks touch no member and a single alive check
    // covers both success and failure.
    std::optional<QString> failure;
    std::optional<ValidationErrors> fields;
    try {
        // The same key on every try of this form: a retry after a time-out is booked once.
        co_await deps_.mutations.recordTransfer(branchId_, body, idempotencyKey_);
    } catch (const AppError &e) {
        failure = e.message();
        fields = e.errors();
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // Must come before any member is used: the sheet can be destroyed while the request is under
    // way.
    if (!*alive) co_return;
    saving_ = false;
    save_->setLoading(false);
    updateDirty();
    if (!failure) {
        // updateDirty() has just marked the still filled form as unsaved, because saving_ is false
        // again. The mark is cleared before closing, as the entries are now recorded.
        setHasUnsavedChanges(false);
        closeWith(QVariant(true));
        co_return;
    }
    if (fields) {
        if (const auto m = (*fields)[QStringLiteral("destination_branch_id")]) {
            destinationError_->setText(*m);
            destinationError_->show();
        }
        // Errors of the list and of single items share one label. A key such as items.0.quantity
        // matches the prefix; with several matches the last text set is the one shown.
        for (const QString &f : fields->fields())
            if (f.startsWith(QLatin1String("items"))) {
                itemsError_->setText(*(*fields)[f]);
                itemsError_->show();
            }
    }
    QiroToast::showError(QStringLiteral("خطا در ثبت سند"), this, *failure);
}

// ---------------------------------------------------------------- counted stock and price

AdjustmentSheet::AdjustmentSheet(InventoryPageDeps deps, QString branchId, std::optional<BranchInventory> row,
                                 QWidget *parent)
    : QiroBottomSheet(
          stockParams(row ? QStringLiteral("تنظیم دستی موجودی و قیمت") : QStringLiteral("تعدیل دستی / ثبت قیمت"),
                      row && row->ingredient ? row->ingredient->name : QString()),
          parent),
      deps_(std::move(deps)),
      branchId_(std::move(branchId)),
      body_(tStockBody),
      footer_(tStockFooter) {
    // Both widgets are held by the members now, so the slots are emptied for the next sheet.
    tStockBody = tStockFooter = nullptr;
    setObjectName(QStringLiteral("inventory_adjustment_sheet"));
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    // A row with an ingredient fixes the choice and shows no picker. Its id is also stored as the
    // starting id, so opening the sheet from a row does not count as a change.
    if (row && row->ingredient) {
        ingredient_ = *row->ingredient;
        initialIngredientId_ = ingredient_->id;
    } else {
        auto *picker = new StockIngredientPicker(deps_, QStringLiteral("adjustment_ingredient"));
        picker->onSelected = [this](const Ingredient &i) {
            ingredient_ = i;
            showUnit();
            updateDirty();
        };
        col->addWidget(picker);
    }
    // Prices show with their decimals; the price goes only when this text changes.
    shownPrice_ = row && row->unitPrice ? priceInputText(*row->unitPrice) : QString();
    price_ = stockField(QStringLiteral("adjustment_price"), QStringLiteral("قیمت واحد (تومان)"), shownPrice_);
    price_->setHint(QStringLiteral("مثال: ۷۵٬۰۰۰"));
    price_->setHelperText(QStringLiteral(
        "این قیمت به عنوان منبع اصلی بهای تمام‌شده ماده اولیه ثبت می‌شود."));
    col->addWidget(price_);
    // Shows the count in Persian digits with the Arabic decimal separator, so 12.5 reads ۱۲٫۵. The
    // exact string is kept because isFormDirty() compares the field with it.
    shownQuantity_ =
        row ? common::toPersianDigits(quantityText(row->quantityOnHand)).replace(u'.', QChar(u'\u066B')) : QString();
    // The label is left empty here, as showUnit() sets it to match the ingredient.
    quantity_ = stockField(QStringLiteral("adjustment_quantity"), QString(), shownQuantity_);
    quantity_->setHint(QStringLiteral("مثال: ۲۵.۵"));
    quantity_->setHelperText(QStringLiteral(
        "در صورت پر کردن، موجودی فیزیکی به این مقدار تنظیم و تغییرات ثبت می‌شود."));
    // The count is always in the ingredient's base unit, shown at the line's start.
    unitLabel_ = invLabel(QString(), AppTypography::font(13, 600), roles::primary);
    unitLabel_->setObjectName(QStringLiteral("adjustment_quantity_unit"));
    unitLabel_->setWordWrap(false);
    unitLabel_->setContentsMargins(4, 0, 4, 0);
    quantity_->setPrefixWidget(unitLabel_);
    col->addWidget(quantity_);
    notes_ = stockField(QStringLiteral("adjustment_notes"), QStringLiteral("توضیحات و دلیل تعدیل (اختیاری)"));
    notes_->setHint(QStringLiteral(
        "مثال: انبارگردانی دوره‌ای، تنظیم قیمت اولیه، تصحیح خطای شمارش..."));
    notes_->setMaxLines(2);
    col->addWidget(notes_);
    save_ = new AppButton(QStringLiteral("ثبت تغییرات"), AppButtonType::primary);
    save_->setObjectName(QStringLiteral("adjustment_save"));
    save_->setOnPressed([this] { common::spawn(save(), QStringLiteral("adjustment save")); });
    footer_->layout()->addWidget(save_);
    for (AppTextField *f : {price_, quantity_, notes_})
        connect(f->controller(), &AppTextController::textChanged, this, [this] { updateDirty(); });
    // Both calls need the fields, the unit label and the save button, so they stand at the end.
    showUnit();
    updateDirty();
}

// Matches the quantity label and its prefix to the current ingredient. Without one, the label says
// the count is optional and the prefix is hidden; the picker's callback runs this again after a
// choice.
void AdjustmentSheet::showUnit() {
    const QString unit = ingredient_ ? ingredient_->displayUnit() : QString();
    quantity_->setLabel(ingredient_ ? QStringLiteral("موجودی واقعی انبار (") + unit + u')'
                                    : QStringLiteral("موجودی واقعی انبار (اختیاری)"));
    unitLabel_->setText(unit);
    unitLabel_->setVisible(!unit.isEmpty());
}

// Compares texts, not values: a price shown as 7.50 and retyped as 7.5 counts as changed. With no
// row and no pick, both ids are empty and therefore equal.
bool AdjustmentSheet::isFormDirty() const {
    const QString id = ingredient_ ? ingredient_->id : QString();
    return id != initialIngredientId_ || price_->text() != shownPrice_ || quantity_->text() != shownQuantity_ ||
           !notes_->text().isEmpty();
}

// Holds both the unsaved mark and the button off during a save, so save() calls it again after
// clearing saving_.
void AdjustmentSheet::updateDirty() {
    const bool dirty = isFormDirty();
    setHasUnsavedChanges(dirty && !saving_);
    save_->setEnabled(dirty && !saving_);
}

// Tells a save() still waiting for its reply that the sheet's members are gone.
AdjustmentSheet::~AdjustmentSheet() { *alive_ = false; }

// Needs an ingredient and at least one readable number, sends the adjustment, and closes with true
// on success. On failure the sheet stays open with the entries in place.
QCoro::Task<void> AdjustmentSheet::save() {
    if (saving_) co_return;
    if (!ingredient_) {
        QiroToast::showError(QStringLiteral("انتخاب ماده اولیه"), this,
                             QStringLiteral("لطفاً ابتدا یک ماده اولیه انتخاب کنید."));
        co_return;
    }
    // One readable number is enough, so a price can be sent without a count and the other way
    // round; notes alone are refused.
    if (!parseInputNumber(price_->text()) && !parseInputNumber(quantity_->text())) {
        QiroToast::showError(QStringLiteral("اطلاعات ناقص"), this,
                             QStringLiteral("حداقل یکی از موارد «قیمت واحد» یا «موجودی واقعی» را وارد کنید."));
        co_return;
    }
    // The original price text goes along so that an untouched price can be told apart from an
    // edited one. The body is complete before the await, so later edits in the fields do not reach
    // this request.
    const Json body = adjustmentBody(ingredient_->id, price_->text(), shownPrice_, quantity_->text(), notes_->text());
    std::shared_ptr<bool> alive = alive_;
    saving_ = true;
    save_->setLoading(true);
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
    // Comes first after the await, because the lines below use the sheet's members.
    if (!*alive) co_return;
    saving_ = false;
    save_->setLoading(false);
    updateDirty();
    if (!failure) {
        // Undoes the unsaved mark that updateDirty() set again from the filled fields, before the
        // sheet closes.
        setHasUnsavedChanges(false);
        closeWith(QVariant(true));
        co_return;
    }
    // Field errors come only with an AppError; other failures show just the toast.
    if (fields) {
        price_->setErrorText((*fields)[QStringLiteral("unit_price")]);
        quantity_->setErrorText((*fields)[QStringLiteral("quantity_on_hand")]);
    }
    QiroToast::showError(QStringLiteral("خطا در ثبت تعدیل"), this, *failure);
}

// Opens the document sheet and resolves to true only if it closed with the value that save()
// passes on success; an empty result counts as false.
QCoro::Task<bool> showStockDocumentSheet(QWidget *context, InventoryPageDeps deps, QString branchId) {
    // The builder captures copies, so creating the sheet does not depend on the caller's
    // variables.
    const std::function<QWidget *()> builder = [deps, branchId]() -> QWidget * {
        return new StockDocumentSheet(deps, branchId);
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

// Opens the adjustment sheet with the same result rule as the document sheet. A row with an
// ingredient edits that stock entry; otherwise the user picks the ingredient in the sheet.
QCoro::Task<bool> showAdjustmentSheet(QWidget *context, InventoryPageDeps deps, QString branchId,
                                      std::optional<BranchInventory> row) {
    const std::function<QWidget *()> builder = [deps, branchId, row]() -> QWidget * {
        return new AdjustmentSheet(deps, branchId, row);
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

} // namespace qiro::app::inventory
