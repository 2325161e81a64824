/*
 * Shows the sheet that creates or edits an ingredient, and opens it for callers. The constructor
 * records the starting values, builds the body and, for an existing ingredient, a second screen
 * with figures; categories and venues fill their parts as their lists arrive. Edits end in
 * updateSaveEnabled, which compares the form with the starting values and sets the button, the
 * unsaved mark and the lock on the inputs. A picture uploads as soon as it is picked, and save
 * sends only its staged id. Saving, picking and deleting are coroutines that check after a wait
 * whether the sheet still exists.
 */
#include "features/inventory/presentation/ingredient_picture_box.h"
#include "features/inventory/presentation/inventory_sheets.h"

#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/ingredient_form_model.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/stock_document_model.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/inputs/app_amount_text_field.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/branch_text.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/section_cards.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::inventory {

namespace {

// The price unit at a price field's start: a tap asks for another unit.
class TappableUnitLabel : public ThemedLabel {
public:
    explicit TappableUnitLabel(std::function<void()> onTap)
        : ThemedLabel(QString(), AppTypography::font(13, 600), roles::primary), onTap_(std::move(onTap)) {}

protected:
    // Counts as a tap only when the left button is released inside the label, so pressing and then
    // dragging away cancels it.
    void mouseReleaseEvent(QMouseEvent *e) override {
        ThemedLabel::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The controller becomes a child of the field it feeds, so deleting the field frees both.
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

// An error line that takes no room until a refused save gives it a text.
QLabel *fieldError(const QString &name) {
    auto *l = invLabel(QString(), AppTypography::font(12), roles::error);
    l->setObjectName(name);
    l->hide();
    return l;
}

// The fields of a refused save, keyed as the form's inputs ("branch_prices.0.unit_price" -> "branch_prices").
std::map<QString, QString> refusalFields(const AppError &e) {
    // Several refused rows of one input collapse into one entry, and the first message wins: with
    // errors on branch_prices.0.unit_price and branch_prices.1.unit_price, just the first is kept.
    std::map<QString, QString> out;
    for (const QString &field : e.errors().fields()) {
        const QString key = field.section(u'.', 0, 0);
        if (!out.count(key))
            if (const auto message = e.errors()[field]) out[key] = *message;
    }
    return out;
}

// An existing ingredient's two screens: its details, then its figures.
std::vector<QiroBottomSheetScreen> ingredientScreens(const Ingredient &ingredient, QWidget *body, QWidget *footer,
                                                     QWidget *stats) {
    QiroBottomSheetScreen details;
    details.title = QStringLiteral("ویرایش ماده اولیه");
    details.subtitle = ingredient.name;
    details.body = body;
    details.footer = footer;
    QiroBottomSheetScreen figures;
    figures.title = QStringLiteral("آمار و مصرف ماده اولیه");
    figures.subtitle = ingredient.name;
    figures.body = stats;
    // The save button belongs to the details, so the figures go without the footer.
    figures.showFooter = false;
    return {details, figures};
}

// The item values 0 and 1 are also the screen indexes that showScreen uses, so the tabs must keep
// the order of ingredientScreens.
QWidget *ingredientTabBar(int selected, std::function<void(int)> onChanged) {
    AppSlidingTabBar::Params tp;
    tp.items = {{0, QStringLiteral("مشخصات"), AppIcon::edit}, {1, QStringLiteral("آمار و مصرف"), AppIcon::insights}};
    tp.selectedValue = selected;
    tp.onChanged = [onChanged](const QVariant &v) { onChanged(v.toInt()); };
    auto *bar = new AppSlidingTabBar(std::move(tp));
    bar->setFixedHeight(40);
    return bar;
}

} // namespace

// The starting values are stored before buildBody, which fills the fields from them, and save_ is
// made after the body, so updateSaveEnabled has to cope with a null button until then. The title
// can read the ingredient parameter because the base class is built before the member takes it
// over; stats_ reads the member instead of the moved-from parameter.
IngredientFormSheet::IngredientFormSheet(InventoryPageDeps deps, std::optional<Ingredient> ingredient,
                                         int initialScreen, QWidget *parent)
    : QiroBottomSheet(
          QiroBottomSheet::titled(ingredient ? QStringLiteral("ویرایش ماده اولیه") : QStringLiteral("ماده اولیه جدید")),
          parent),
      deps_(std::move(deps)),
      ingredient_(std::move(ingredient)),
      body_(QiroBottomSheet::newColumn(AppSpacing::m)),
      footer_(QiroBottomSheet::newRow(AppSpacing::sm)),
      stats_(ingredient_ ? newColumn(AppSpacing::md) : nullptr) {
    // Only an existing ingredient has figures to show, so a new one gets a plain sheet with a
    // single body.
    if (ingredient_) {
        setScreens(ingredientScreens(*ingredient_, body_, footer_, stats_));
        // The sheet proposes a screen (a back step); the form answers.
        setOnScreenChanged([this](int index) { showScreen(index); });
    } else {
        setBody(body_);
        setFooter(footer_);
    }
    setObjectName(QStringLiteral("ingredient_form_sheet"));
    if (ingredient_) {
        categoryId_ = ingredient_->unitCategoryId;
        isInfinite_ = ingredient_->isInfinite;
        venueId_ = ingredient_->venueId;
        // Prices are first shown per base unit, so the pricing unit starts on the base scale.
        if (ingredient_->unitCategory && ingredient_->unitCategory->baseScale)
            pricingScaleId_ = ingredient_->unitCategory->baseScale->id;
    }
    initialName_ = ingredient_ ? ingredient_->name : QString();
    initialDescription_ = ingredient_ ? ingredient_->description.value_or(QString()) : QString();
    // isFormDirty compares with these snapshots, so they are taken before a loaded list can fill
    // in a choice.
    initialCategoryId_ = categoryId_;
    initialVenueId_ = venueId_;
    initialInfinite_ = isInfinite_;
    buildBody();
    buildStats();
    const bool manage = deps_.canManage();
    save_ = new AppButton(ingredient_ ? QStringLiteral("ذخیره تغییرات") : QStringLiteral("ایجاد ماده اولیه"),
                          AppButtonType::primary);
    save_->setObjectName(QStringLiteral("ingredient_form_save"));
    save_->setOnPressed([this] { common::spawn(save(), QStringLiteral("ingredient save")); });
    // Without the permission the button stays in view but disabled, with a note under it that
    // tells why.
    if (manage) {
        footer_->layout()->addWidget(save_);
    } else {
        auto *col = new QWidget;
        auto *cv = new QVBoxLayout(col);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(AppSpacing::s);
        cv->addWidget(save_);
        auto *note =
            invLabel(QStringLiteral("شما دسترسی ویرایش مواد اولیه را ندارید"), AppTypography::font(12), roles::error);
        note->setObjectName(QStringLiteral("ingredient_form_no_permission"));
        note->setAlignment(Qt::AlignCenter);
        cv->addWidget(note);
        footer_->layout()->addWidget(col);
    }
    // The sheet reports a screen change (a back step); the tab bars follow it.
    if (ingredient_) showScreen(std::clamp(initialScreen, 0, 1));
    updateSaveEnabled();
    // The unit categories come from the inventory's cached list.
    UnitCategoriesState &cats = deps_.state.unitCategories();
    // Connected before ensureLoaded, so a load that finishes at once is not missed. The direct
    // rebuild after it covers a list that was already cached and sends no signal.
    connect(&cats, &StateBase::changed, this, [this] { rebuildCategoryChips(); });
    cats.ensureLoaded();
    rebuildCategoryChips();
}

IngredientFormSheet::~IngredientFormSheet() {
    *alive_ = false;
    // The callback holds this. Dropping it here keeps the base class, which is torn down later,
    // from calling showScreen on a form whose members are gone.
    setOnScreenChanged({});
}

// Both a tapped tab and a screen proposed by the sheet end here. Each screen has its own tab bar,
// so both bars are set to the same value, and the index is held within 0 and 1.
void IngredientFormSheet::showScreen(int index) {
    if (!ingredient_) return;
    activeScreen_ = std::clamp(index, 0, 1);
    for (QWidget *bar : tabBars_)
        static_cast<AppSlidingTabBar *>(bar)->setSelectedValue(activeScreen_);
    // The sheet is told only when it shows another screen. It calls back into this method on a
    // change, so telling it each time could go round in circles.
    if (shownScreen() != activeScreen_) setCurrentScreenIndex(activeScreen_);
}

// Fills the second screen. A new ingredient has no stats_ and leaves at once; without a metrics
// repository the screen holds just its tabs.
void IngredientFormSheet::buildStats() {
    if (!stats_) return;
    auto *col = static_cast<QVBoxLayout *>(stats_->layout());
    QWidget *bar = ingredientTabBar(activeScreen_, [this](int i) { showScreen(i); });
    bar->setObjectName(QStringLiteral("ingredient_form_tabs_stats"));
    tabBars_ << bar;
    col->addWidget(bar);
    if (deps_.metrics) {
        InteractionTracker *tracker = deps_.tracker;
        // The metric view gives a QJsonObject and the tracker takes a Json, so the data crosses
        // over as text. The lambda holds the tracker pointer and not the form, and a null tracker
        // makes it do nothing.
        const MetricViewTracker track = [tracker](const QString &id, const QString &type, const QJsonObject &meta) {
            if (tracker) tracker->trackView(id, type, Json::parse(QJsonDocument(meta).toJson().toStdString()));
        };
        auto *view = new EntityMetricView(EntityMetricView::Kind::tab, *deps_.metrics, QStringLiteral("ingredients"),
                                          ingredient_->id, track);
        view->setObjectName(QStringLiteral("ingredient_form_metrics"));
        col->addWidget(view);
    }
    col->addStretch();
}

// Creates the inputs once, from top to bottom, and keeps pointers to those that later code
// updates. The category and venue parts start as empty holders, which their rebuild methods fill
// and refill as the lists come.
void IngredientFormSheet::buildBody() {
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    col->setSpacing(AppSpacing::lg);
    const bool manage = deps_.canManage();
    if (ingredient_) {
        QWidget *bar = ingredientTabBar(activeScreen_, [this](int i) { showScreen(i); });
        bar->setObjectName(QStringLiteral("ingredient_form_tabs"));
        tabBars_ << bar;
        col->addWidget(bar);
    }

    // The picture beside the name.
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::md);
    auto *pictureCol = new QVBoxLayout;
    pictureCol->setSpacing(AppSpacing::xs);
    picture_ = new IngredientPictureBox;
    // The thumbnail is preferred, and the full picture stands in when there is none.
    if (ingredient_) picture_->setUrl(ingredient_->thumbnailUrl ? ingredient_->thumbnailUrl : ingredient_->imageUrl);
    picture_->setEditable(manage);
    picture_->onTap = [this] { common::spawn(pickPicture(), QStringLiteral("ingredient picture")); };
    pictureCol->addWidget(picture_);
    pictureCol->addStretch();
    top->addLayout(pictureCol);
    name_ = sheetField(QStringLiteral("ingredient_form_name"), QStringLiteral("نام ماده اولیه *"), initialName_);
    name_->setHint(QStringLiteral("مثال: پنیر موزارلا، سس گوجه، نوشابه قوطی"));
    name_->setPrefixIcon(AppIcon::grain);
    // A name made of blanks alone is refused as well. A returned text is the error and nullopt
    // means valid, which is what save tests.
    name_->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("لطفاً نام ماده اولیه را وارد کنید.");
        return std::nullopt;
    });
    top->addWidget(name_, 1, Qt::AlignTop);
    col->addLayout(top);

    // The unit category, its base unit, and the unit prices are typed in.
    auto *categorySection = new QWidget;
    auto *cs = new QVBoxLayout(categorySection);
    cs->setContentsMargins(0, 0, 0, 0);
    cs->setSpacing(AppSpacing::sm);
    cs->addWidget(sheetSection(QStringLiteral("دسته‌بندی واحد سنجش / شمارش *")));
    // Only a holder: rebuildCategoryChips replaces its content with the select, a skeleton or an
    // error line.
    categoryRow_ = new QWidget;
    auto *crl = new QVBoxLayout(categoryRow_);
    crl->setContentsMargins(0, 0, 0, 0);
    categoryRow_->setObjectName(QStringLiteral("ingredient_form_categories"));
    cs->addWidget(categoryRow_);
    categoryError_ = fieldError(QStringLiteral("ingredient_form_category_error"));
    cs->addWidget(categoryError_);
    categoryInfo_ = new QWidget;
    categoryInfo_->setObjectName(QStringLiteral("ingredient_form_category_info"));
    auto *ci = new QVBoxLayout(categoryInfo_);
    ci->setContentsMargins(0, 0, 0, 0);
    cs->addWidget(categoryInfo_);
    col->addWidget(categorySection);

    auto *infinite = new AppSwitchListTile(QStringLiteral("تأمین نامحدود (بدون انبارداری)"), isInfinite_);
    infinite->setObjectName(QStringLiteral("ingredient_form_infinite"));
    infinite->setSubtitle(QStringLiteral(
        "این ماده اولیه دارای منبع تأمین نامحدود (مانند آب لوله‌کشی شهری یا آب جوش) است و نیازی به مدیریت "
        "موجودی، انبارگردانی یا هشدارهای کسری ندارد، اما بهای تمام‌شده واحد آن در رسپی غذاها محاسبه می‌شود."));
    infinite->setLeading(AppIcon::infinity);
    infinite->setContentPadding({0, 0, 0, 0});
    infinite->setOnChanged([this](bool on) {
        isInfinite_ = on;
        updateSaveEnabled();
    });
    col->addWidget(infinite);

    // One price per branch: a single field for one branch, a card for several.
    const QList<InventoryBranch> branches = deps_.branches ? deps_.branches() : QList<InventoryBranch>{};
    // The price texts come from IngredientFormOrigin, which save builds again from the same
    // ingredient. Using one source for both keeps an untouched price from looking changed.
    const IngredientFormOrigin origin = ingredient_ ? IngredientFormOrigin::of(*ingredient_) : IngredientFormOrigin{};
    initialPrices_ = origin.branchPriceTexts;
    const bool editing = ingredient_.has_value();
    QVBoxLayout *priceCol = col;
    AppCard *priceCard = nullptr;
    // Two or more branches share a card with a heading. With one branch the field goes straight
    // into the form, and with none only the hidden error line is added.
    if (branches.size() > 1) {
        auto *card = priceCard = new AppCard(nullptr, {14, 12, 14, 12});
        card->setObjectName(QStringLiteral("ingredient_form_prices"));
        QVBoxLayout *cv = card->contentLayout();
        cv->setSpacing(AppSpacing::m);
        auto *title = new QHBoxLayout;
        title->setSpacing(AppSpacing::sm);
        title->addWidget(new InventoryIcon(AppIcon::payments, 20, roles::primary));
        title->addWidget(invLabel(editing ? QStringLiteral("بهای تمام‌شده در شعب")
                                          : QStringLiteral("قیمت واحد اولیه در شعب (اختیاری)"),
                                  AppTypography::font(14, 700)),
                         1);
        cv->addLayout(title);
        cv->addWidget(invLabel(
            editing
                ? QStringLiteral(
                      "می‌توانید بهای تمام‌شده ماده اولیه را برای هر شعبه تنظیم کنید.")
                : QStringLiteral(
                      "می‌توانید قیمت اولیه را بدون ثبت بارنامه برای هر شعبه مشخص کنید."),
            AppTypography::font(12), roles::onSurfaceVariant));
        priceCol = cv;
    }
    // Makes one field for each branch known at this moment, named after its branch when there are
    // several. A branch without a stored price starts empty.
    for (const InventoryBranch &b : branches) {
        const auto shown = origin.branchPriceTexts.find(b.id);
        const QString label = branches.size() > 1
                                  ? QStringLiteral("قیمت در ") + branchPhrase(b.name) + QStringLiteral(" (تومان)")
                              : editing ? QStringLiteral("قیمت واحد بهای تمام‌شده (تومان)")
                                        : QStringLiteral("قیمت واحد اولیه (اختیاری)");
        // The shared amount field: grouped Persian digits, whatever keyboard typed them.
        AppAmountTextField::Options ao;
        ao.label = label;
        ao.hint = QStringLiteral("مثال: ۵۰٬۰۰۰");
        if (branches.size() == 1)
            ao.helperText =
                editing
                    ? QStringLiteral(
                          "تغییر قیمت واحد به عنوان بهای تمام‌شده جدید در این شعبه ثبت می‌شود.")
                    : QStringLiteral(
                          "قیمت واحد اولیه بدون ثبت بارنامه برای این شعبه ثبت می‌شود.");
        ao.useGrouping = true;
        auto *priceController =
            new AppTextController(shown == origin.branchPriceTexts.end() ? QString() : shown->second);
        auto *amount = new AppAmountTextField(priceController, ao);
        priceController->setParent(amount);
        AppTextField *field = amount->textField();
        field->setObjectName(QStringLiteral("ingredient_form_price_") + b.id);
        connect(field->controller(), &AppTextController::textChanged, this, [this] { updateSaveEnabled(); });
        // The unit the price is typed in, at the line's start.
        auto *unit = new TappableUnitLabel([this] {
            // The conditions are tested again at the tap because they can change after the label
            // was last drawn, for instance when a save starts.
            if (pricingScaleChoices() > 1 && deps_.canManage() && !saving_)
                common::spawn(choosePricingScale(), QStringLiteral("pricing scale"));
        });
        unit->setObjectName(QStringLiteral("ingredient_form_price_unit_") + b.id);
        unit->setWordWrap(false);
        unit->setContentsMargins(AppSpacing::insets(AppSpacing::xs, 0));
        field->setPrefixWidget(unit);
        // The label and the field are found by branch id later, while priceOrder_ keeps the order
        // of the branch lookup for the request.
        priceUnits_[b.id] = unit;
        prices_[b.id] = field;
        priceOrder_ << b.id;
        priceCol->addWidget(amount);
    }
    pricesError_ = fieldError(QStringLiteral("ingredient_form_prices_error"));
    priceCol->addWidget(pricesError_);
    if (priceCard) col->addWidget(priceCard);

    // The venue, when the vendor has any.
    venueSection_ = new QWidget;
    auto *vs = new QVBoxLayout(venueSection_);
    vs->setContentsMargins(0, 0, 0, 0);
    vs->setSpacing(AppSpacing::s);
    // Made without venues; rebuildVenueChips supplies them a few lines below.
    venueField_ = new VenueSelectorField({});
    venueField_->setObjectName(QStringLiteral("ingredient_form_venues"));
    vs->addWidget(venueField_);
    venueError_ = fieldError(QStringLiteral("ingredient_form_venue_error"));
    vs->addWidget(venueError_);
    col->addWidget(venueSection_);
    venueError_->hide();
    rebuildVenueChips();
    // Venues may arrive while the sheet is open. With this as the context, the connection made in
    // InventoryModule ends with the sheet.
    if (deps_.onVenuesChanged) deps_.onVenuesChanged(this, [this] { rebuildVenueChips(); });

    description_ = sheetField(QStringLiteral("ingredient_form_description"), QStringLiteral("توضیحات (اختیاری)"),
                              initialDescription_);
    description_->setHint(QStringLiteral("توضیحات مربوط به کیفیت، نحوه نگهداری یا برند..."));
    description_->setMaxLines(3);
    col->addWidget(description_);
    for (AppTextField *f : {name_, description_})
        connect(f->controller(), &AppTextController::textChanged, this, [this] { updateSaveEnabled(); });

    // Deleting needs a saved ingredient and the permission. Otherwise no danger zone is made, and
    // updateSaveEnabled tests danger_ for that.
    if (ingredient_ && manage) {
        col->addSpacing(8);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف ماده اولیه"),
            QStringLiteral("با حذف این ماده اولیه، تمامی اطلاعات مربوط به آن از سیستم حذف خواهد شد."),
            QStringLiteral("حذف ماده اولیه"), [this] { requestDelete(); });
        danger->button()->setObjectName(QStringLiteral("ingredient_form_delete"));
        danger_ = danger;
        col->addWidget(danger);
    }
    // Locks what has been built so far. The category select is made later and gets its state in
    // rebuildCategoryChips, as the venue field does in rebuildVenueChips.
    if (!manage)
        for (QWidget *w : body_->findChildren<QWidget *>())
            if (qobject_cast<AppTextField *>(w) || qobject_cast<AppButton *>(w) || qobject_cast<AppSwitchListTile *>(w))
                w->setEnabled(false);
}

// Looks the chosen id up in the loaded list and returns a copy. The result is empty while no
// category is chosen, before the list has loaded, and when the list lacks the id, so callers must
// handle that case.
std::optional<UnitCategory> IngredientFormSheet::selectedCategory() const {
    for (const UnitCategory &c : categories_)
        if (categoryId_ && c.id == *categoryId_) return c;
    return std::nullopt;
}

// Tells how many base units the pricing unit holds: with kilogram at 1000 over a base of gram it
// returns 1000. Without a category or a matching scale, and for a multiplier of zero or less, it
// returns 1, so the result is above zero in each case.
double IngredientFormSheet::pricingMultiplier() const {
    if (const auto c = selectedCategory())
        for (const UnitScale &s : c->scales)
            if (pricingScaleId_ && s.id == *pricingScaleId_) return s.multiplier > 0 ? s.multiplier : 1;
    return 1;
}

// Runs at opening, when the state of the categories changes and after a choice. It replaces the
// select and the info box whole instead of updating them, then refreshes the price units and the
// save button.
void IngredientFormSheet::rebuildCategoryChips() {
    UnitCategoriesState &cats = deps_.state.unitCategories();
    clearLayout(categoryRow_->layout());
    // A loaded list wins over an error. The error line or the skeleton appears only without a
    // value, and then the rest of the method is skipped.
    if (const auto *v = cats.valueOrNull()) {
        categories_ = *v;
    } else {
        if (cats.state().hasError())
            categoryRow_->layout()->addWidget(
                invLabel(QStringLiteral("خطا در دریافت دسته‌بندی‌های واحد سنجش: ") +
                             userErrorText(cats.state().error()),
                         AppTypography::font(12), roles::error));
        else
            categoryRow_->layout()->addWidget(new AppSkeleton(-1, 48));
        return;
    }
    // A new ingredient starts on the first category.
    if (!categoryId_ && !categories_.empty()) {
        categoryId_ = categories_.front().id;
        const auto cat = selectedCategory();
        // The pricing unit must be one of the chosen category's scales, so it is set together with
        // the category. Without a base scale it stays empty here.
        pricingScaleId_ = cat && cat->baseScale ? std::optional<QString>(cat->baseScale->id) : std::nullopt;
    }
    const bool enabled = deps_.canManage() && !saving_;
    auto *select = new AppSelectInputField;
    select->setObjectName(QStringLiteral("ingredient_form_category"));
    select->setPlaceholder(QStringLiteral("انتخاب دسته‌بندی واحد..."));
    select->setTitle(QStringLiteral("انتخاب دسته‌بندی واحد سنجش"));
    select->setSearchHint(QStringLiteral("جستجوی دسته‌بندی..."));
    QList<SearchSelectItem> items;
    for (const UnitCategory &c : categories_) {
        SearchSelectItem item;
        item.value = c.id;
        item.label = c.name;
        item.icon = AppIcon::category;
        if (c.baseScale)
            item.subtitle =
                QStringLiteral("واحد پایه: ") + c.baseScale->name + QStringLiteral(" (") + c.baseScale->symbol + u')';
        // The second line of an item names the base unit with its symbol and then the other
        // scales, for example gram (g), a bullet, kilogram.
        QStringList others;
        for (const UnitScale &sc : c.scales)
            if (!sc.isBase) others << sc.name;
        if (!others.isEmpty())
            item.subtitle += QStringLiteral(" • مقیاس‌ها: ") + others.join(QStringLiteral("، "));
        // Without a base scale the text starts with the blank before the bullet, which this takes
        // off.
        item.subtitle = item.subtitle.trimmed();
        items << item;
    }
    select->setItems(items);
    select->setValue(categoryId_);
    select->setEnabled(enabled);
    select->setOnChanged([this](const std::optional<QString> &id) {
        if (!id) return;
        const QString chosen = *id;
        // The rebuild clears the row that holds this very select, so it waits until the select's
        // callback has returned. The id is copied because the reference may not last that long,
        // and with this as the context the timer is dropped along with the sheet.
        QTimer::singleShot(0, this, [this, chosen] {
            categoryId_ = chosen;
            const auto cat = selectedCategory();
            // The old pricing unit belonged to the former category. The base scale takes its
            // place, else the first scale, else none.
            pricingScaleId_ = cat && cat->baseScale         ? std::optional<QString>(cat->baseScale->id)
                              : cat && !cat->scales.empty() ? std::optional<QString>(cat->scales.front().id)
                                                            : std::nullopt;
            // Back to 1, so that rebuildScaleChips takes the multiplier of the new unit. The typed
            // prices keep their text and from now on count in that unit.
            shownMultiplier_ = 1;
            categoryError_->hide();
            rebuildCategoryChips();
        });
    });
    categoryRow_->layout()->addWidget(select);
    // What the category stores and what documents may count in.
    clearLayout(categoryInfo_->layout());
    if (const auto cat = selectedCategory()) {
        auto *box =
            new InventoryBox([](const ThemeData &t) { return t.colors.surfaceContainerHigh; }, {}, AppRadius::md);
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
        bl->setSpacing(AppSpacing::xs);
        const QString baseName = cat->baseScale ? cat->baseScale->name : QStringLiteral("پایه");
        const QString baseSymbol = cat->baseScale ? cat->baseScale->symbol : QString();
        bl->addWidget(
            invLabel(QStringLiteral("واحد پایه ذخیره در انبار: ") + baseName + QStringLiteral(" (") + baseSymbol + u')',
                     AppTypography::font(12)));
        // Variable scales are listed here with a mark, though choosePricingScale leaves them out.
        QStringList others;
        for (const UnitScale &s : cat->scales)
            if (!s.isBase) others << s.name + (s.isVariable ? QStringLiteral(" (متغیر)") : QString());
        if (!others.isEmpty())
            bl->addWidget(invLabel(QStringLiteral("مقیاس‌های ورودی در بارنامه: ") +
                                       others.join(QStringLiteral("، ")),
                                   AppTypography::font(12), roles::onSurfaceVariant));
        categoryInfo_->layout()->addWidget(box);
    }
    // These come last because they read the category and the pricing unit settled above.
    rebuildScaleChips();
    updateSaveEnabled();
}

// Counts the scales a price may be given in, which excludes the variable ones. Gram, kilogram and
// a variable pack give 2, so there is a choice; gram and the pack give 1, so the unit is fixed.
int IngredientFormSheet::pricingScaleChoices() const {
    int n = 0;
    if (const auto cat = selectedCategory())
        for (const UnitScale &s : cat->scales)
            n += s.isVariable ? 0 : 1;
    return n;
}

// The price fields share one unit. The user picks it here, and the amounts typed so far are
// converted so that they still mean the same price.
QCoro::Task<void> IngredientFormSheet::choosePricingScale() {
    const auto cat = selectedCategory();
    if (!cat) co_return;
    QList<SearchSelectItem> items;
    for (const UnitScale &s : cat->scales)
        if (!s.isVariable) items.push_back({s.id, s.name});
    // The sheet may be destroyed while the dialog is open; the QPointer is null then.
    QPointer<IngredientFormSheet> self(this);
    const std::optional<QString> chosen =
        co_await SearchSelectDialog::show(this, pricingScaleId_, items, QStringLiteral("جستجو..."),
                                          QStringLiteral("انتخاب واحد قیمت‌گذاری"));
    // Leaves for a vanished sheet, a cancelled dialog, or the unit already in use, which needs no
    // conversion.
    if (!self || !chosen || (pricingScaleId_ && *pricingScaleId_ == *chosen)) co_return;
    // The category may have changed during the wait, so it is read again and the chosen id is
    // looked for in the present one. If it is not there, nothing changes.
    const auto now = selectedCategory();
    if (!now) co_return;
    for (const UnitScale &s : now->scales) {
        if (s.id != *chosen) continue;
        // The typed prices follow the new unit: per gram 0.4 becomes per kilogram 400.
        const double from = shownMultiplier_;
        // from stays the same through the loop, since each text is still in the old unit when its
        // turn comes. setText also fires textChanged, which brings the save button up to date.
        for (auto &[branch, field] : prices_)
            field->controller()->setText(convertPriceText(field->text(), from, s.multiplier));
        // Must follow the conversion, because the next one starts from the unit the texts are in
        // now. After gram to kilogram it holds 1000, so going back turns 400 into 0.4 again.
        shownMultiplier_ = s.multiplier;
        pricingScaleId_ = s.id;
        rebuildScaleChips();
    }
}

// Writes the name of the pricing unit beside each price field. The name comes from the chosen
// scale, else the base scale, else the first one, and with no name the label is hidden. At the end
// shownMultiplier_ gets its value if it still stands at 1.
void IngredientFormSheet::rebuildScaleChips() {
    const auto cat = selectedCategory();
    QString unitName;
    if (cat) {
        for (const UnitScale &s : cat->scales)
            if (pricingScaleId_ && s.id == *pricingScaleId_) unitName = s.name;
        if (unitName.isEmpty() && cat->baseScale) unitName = cat->baseScale->name;
        if (unitName.isEmpty() && !cat->scales.empty()) unitName = cat->scales.front().name;
    }
    // A choice only when the category has more than one unit.
    const bool choice = pricingScaleChoices() > 1 && deps_.canManage() && !saving_;
    for (auto &[branch, label] : priceUnits_) {
        label->setText(choice ? unitName + QStringLiteral(" ▾") : unitName);
        label->setVisible(!unitName.isEmpty());
        label->setCursor(choice ? Qt::PointingHandCursor : Qt::ArrowCursor);
        label->setToolTip(choice ? QStringLiteral("انتخاب واحد قیمت‌گذاری") : QString());
    }
    // The prices were shown per base unit when the form opened.
    if (pricingScaleId_ && shownMultiplier_ == 1) shownMultiplier_ = pricingMultiplier();
}

// Hands the venue field its choices anew. It runs when the venues change, after a choice, when the
// inputs are locked or unlocked, and when the field errors change.
void IngredientFormSheet::rebuildVenueChips() {
    if (!venueField_) return;
    QList<VenueChoice> venues;
    const QList<InventoryVenue> listed = deps_.venues ? deps_.venues() : QList<InventoryVenue>{};
    const QList<InventoryBranch> branches = deps_.branches ? deps_.branches() : QList<InventoryBranch>{};
    for (const InventoryVenue &v : listed) {
        // Counts the venue's branches from the branch lookup, so the figure is zero until that
        // list has loaded.
        const int count = int(std::count_if(branches.begin(), branches.end(),
                                            [&](const InventoryBranch &b) { return b.venueId == v.id; }));
        venues.push_back({v.id, v.name, count});
    }
    // The venue list decides: no field before it has loaded, nor when it is empty.
    venueSection_->setVisible(!venues.isEmpty());
    VenueSelectorField::Params vp;
    vp.venues = venues;
    vp.selectedVenueId = venueId_;
    vp.enabled = deps_.canManage() && !saving_;
    // With a select the error stands under it; with the one venue chosen for
    // the user it stands alone.
    const bool shown = venues.size() >= 2;
    // venueError_ stores the message in both cases. Either the field repeats its text or the label
    // shows it, not both.
    if (shown && !venueError_->text().isEmpty()) vp.errorText = venueError_->text();
    venueError_->setVisible(!shown && !venueError_->text().isEmpty());
    const QPointer<IngredientFormSheet> self(this);
    vp.onChanged = [self](const QString &venue) {
        // An unchanged venue ends here. This matters because the handler rebuilds the field, which
        // may answer with the same venue again.
        if (!self || self->venueId_ == venue) return;
        // The one venue there is, chosen for the user, is where a new
        // ingredient starts; a saved one without a venue is left as it is.
        const bool automatic = !self->venueId_ && !self->initialVenueId_ && self->venueField_->select() == nullptr;
        if (automatic && self->ingredient_) return;
        self->venueId_ = venue;
        // The starting value moves along, so a venue the user did not choose does not count as an
        // edit.
        if (automatic) self->initialVenueId_ = venue;
        // The message was about the former venue. It is cleared before the rebuild, which reads
        // it.
        self->venueError_->clear();
        self->rebuildVenueChips();
        self->updateSaveEnabled();
    };
    venueField_->setParams(std::move(vp));
}

// Compares with the starting texts and ids, so taking an edit back by hand makes the form clean
// again. A picked or removed picture counts as an edit by its flag.
bool IngredientFormSheet::isFormDirty() const {
    // The venue field may call back while buildBody is still running, before description_ exists.
    if (!name_ || !description_) return false;
    if (name_->text() != initialName_ || description_->text() != initialDescription_) return true;
    if (categoryId_ != initialCategoryId_ || venueId_ != initialVenueId_ || isInfinite_ != initialInfinite_)
        return true;
    if (picked_ || removeImage_) return true;
    for (const auto &[branch, field] : prices_) {
        // A branch without a price at the start is compared with an empty text. Changing the
        // pricing unit rewrites a filled field and so counts as an edit, as 400 is not the text
        // 0.4.
        const auto initial = initialPrices_.find(branch);
        if (field->text() != (initial == initialPrices_.end() ? QString() : initial->second)) return true;
    }
    return false;
}

// Call this after a change to the values, to saving_ or to uploading_. From those it sets the
// unsaved mark, the button, the lock on the inputs and the delete section.
void IngredientFormSheet::updateSaveEnabled() {
    const bool dirty = isFormDirty();
    setHasUnsavedChanges(dirty && !saving_);
    if (!save_) return;
    // No save while a picture uploads: it would go without the new picture.
    save_->setEnabled(deps_.canManage() && !uploading_ && !saving_ && dirty);
    save_->setLoading(saving_);
    // Nothing of the form changes while a save runs.
    const bool editable = deps_.canManage() && !saving_;
    // The walk over the children happens only when the lock really flips, not on each typed
    // letter.
    if (editable != editable_) {
        // Stored before rebuildVenueChips below, whose callback can enter this method again; the
        // second entry then finds no flip and skips the walk.
        editable_ = editable;
        for (QWidget *w : body_->findChildren<QWidget *>())
            if (qobject_cast<AppTextField *>(w) || qobject_cast<AppSwitchListTile *>(w) ||
                qobject_cast<AppSelectInputField *>(w))
                w->setEnabled(editable);
        if (picture_) picture_->setEnabled(editable);
        rebuildVenueChips();
    }
    if (auto *danger = static_cast<AppDangerZoneSection *>(danger_)) {
        danger->setBusy(saving_);
        danger->setDeleteEnabled(!saving_);
    }
}

// Takes the picture away in three places: the staged upload is forgotten, the box is emptied, and
// removeImage_ tells the next save about it. Nothing is sent from here.
void IngredientFormSheet::removePicture() {
    if (!deps_.canManage() || saving_) return;
    ++pickGeneration_; // an upload still running no longer counts
    uploading_ = false;
    picked_ = false;
    stagedUploadId_.reset();
    removeImage_ = true;
    picture_->setUploading(false);
    picture_->clear();
    updateSaveEnabled();
}

// Takes a file, shows it at once from disk and uploads it while the form stays usable. The staged
// id is only stored for save, so leaving the sheet without saving sends no change to the
// ingredient.
QCoro::Task<void> IngredientFormSheet::pickPicture() {
    if (!deps_.canManage() || saving_ || uploading_) co_return;
    std::shared_ptr<bool> alive = alive_;
    QPointer<IngredientFormSheet> self(this);
    // The chooser offers the camera, the gallery and, with a picture, its removal
    // (an answer with an empty path); it refuses a file over its size itself.
    const bool hasPicture = picture_->hasPicture();
    const std::optional<PickedImageFile> picked = co_await AppImagePickerSheet::show(this, hasPicture);
    // A null answer means the chooser was closed, and the present picture stays as it is.
    if (!*alive || !picked) co_return;
    if (picked->path.isEmpty()) {
        removePicture();
        co_return;
    }
    // A new pick replaces the previous one: its staged id is no longer the picture.
    const int generation = ++pickGeneration_;
    stagedUploadId_.reset();
    // Picking a picture takes back an earlier removal, so a save does not ask for both.
    removeImage_ = false;
    uploading_ = true;
    picked_ = true;
    QFile file(picked->path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    picture_->setPicked(QImage::fromData(bytes));
    picture_->setUploading(true, 0);
    updateSaveEnabled();
    const QString fileName = QFileInfo(picked->path).fileName();
    QPointer<IngredientPictureBox> box(picture_);
    // A report can come after the sheet has gone or a newer pick has begun, so it is checked
    // against both. Without the generation, an old upload would move the progress shown on the new
    // picture.
    const std::function<void(double)> progress = [box, alive, generation, self](double share) {
        if (*alive && box && self && generation == self->pickGeneration_) box->setUploading(true, share);
    };
    std::optional<QString> staged;
    std::optional<QString> failure;
    try {
        if (deps_.uploadPicture) staged = co_await deps_.uploadPicture(bytes, fileName, progress);
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // An outdated upload stops here without touching uploading_ or the staged id, which belong to
    // the newer state. For example an upload of generation 1 that finds 2 after a removal just
    // leaves.
    if (!*alive || !self || generation != pickGeneration_) co_return;
    uploading_ = false;
    stagedUploadId_ = staged;
    picture_->setUploading(false);
    if (failure)
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در بارگذاری تصویر ماده اولیه: ") + *failure);
    updateSaveEnabled();
}

// Shows the messages of the refused fields and clears the others in one go, since a key missing
// from the map gives nullopt. An empty map therefore clears them all, which save uses before
// sending.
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
    // The text goes first, because the rebuild reads it to decide where the venue message appears.
    venueError_->setText(get("venue_id").value_or(QString()));
    rebuildVenueChips();
    // Both keys concern the prices and share one line; branch_prices wins when both are there.
    auto prices = get("branch_prices");
    if (!prices) prices = get("unit_price");
    pricesError_->setText(prices.value_or(QString()));
    pricesError_->setVisible(prices.has_value());
}

// Checks the form, collects it into IngredientFormValues, builds the request from that and the
// origin, and sends a create or an update. The first line repeats the button's main conditions, so
// a call that does not come from the button is held to them too.
QCoro::Task<void> IngredientFormSheet::save() {
    if (saving_ || uploading_ || !deps_.canManage()) co_return;
    if (name_->validate()) co_return;
    if (!categoryId_ || categoryId_->isEmpty()) {
        QiroToast::showWarning(
            QStringLiteral("لطفاً دسته‌بندی واحد سنجش را انتخاب کنید."),
            QStringLiteral("دسته‌بندی واحد نامعتبر"), this);
        co_return;
    }
    IngredientFormValues v;
    v.name = name_->text();
    v.description = description_->text();
    v.unitCategoryId = categoryId_;
    v.venueId = venueId_;
    v.stagedUploadId = stagedUploadId_;
    v.removeImage = removeImage_;
    v.isInfinite = isInfinite_;
    // The price texts mean something only together with this figure: 400 with a multiplier of 1000
    // is 0.4 per base unit.
    v.pricingMultiplier = pricingMultiplier();
    for (const auto &[branch, field] : prices_)
        v.branchPriceTexts[branch] = field->text();
    // The branches priced at the start first, in the ingredient's order, then the lookup's.
    if (ingredient_ && ingredient_->branchInventories)
        for (const BranchInventory &row : *ingredient_->branchInventories)
            if (row.unitPrice) v.branchOrder.push_back(row.branchId);
    // Branches that have a field but had no price at the start come in here, after the priced
    // ones.
    for (const QString &branch : priceOrder_)
        v.branchOrder.push_back(branch);
    std::optional<IngredientFormOrigin> origin;
    // A new ingredient passes no origin, as there are no earlier values to compare with.
    if (ingredient_) {
        origin = IngredientFormOrigin::of(*ingredient_);
        // The original price texts are per base unit, whatever pricing unit the form has now.
        origin->pricingMultiplier = 1;
    }
    const Json body = ingredientBody(v, origin);
    std::shared_ptr<bool> alive = alive_;
    // Set before updateSaveEnabled, which locks the inputs by it. The request is already built, so
    // it holds the values as they were at the tap.
    saving_ = true;
    updateSaveEnabled();
    showFieldErrors({});
    std::optional<QString> failure;
    std::map<QString, QString> fields;
    bool refused = false;
    try {
        if (ingredient_) {
            // This copy lives in the coroutine's frame, so the id stays valid should the form be
            // destroyed during the call.
            const QString id = ingredient_->id;
            co_await deps_.mutations.updateIngredient(id, body);
        } else {
            co_await deps_.mutations.createIngredient(body);
        }
    } catch (const AppError &e) {
        // An AppError can carry messages for single fields, which go under their inputs. Other
        // exceptions have only a general text and get the other title.
        refused = true;
        fields = refusalFields(e);
        failure = e.message();
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // The form may have been destroyed during the call, and the lines below use its members again.
    if (!*alive) co_return;
    saving_ = false;
    updateSaveEnabled();
    if (!failure) {
        // updateSaveEnabled has just set the mark again, because the form still differs from its
        // starting values. It is cleared here before the sheet closes itself.
        setHasUnsavedChanges(false);
        closeWith(QVariant(true));
        co_return;
    }
    showFieldErrors(fields);
    if (refused)
        QiroToast::showError(QStringLiteral("خطای اعتبارسنجی"), this, *failure);
    else
        QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, *failure);
}

// The work runs in a coroutine that holds copies and a QPointer instead of this, because the sheet
// can disappear while the question is open.
void IngredientFormSheet::requestDelete() {
    if (!ingredient_) return;
    QPointer<IngredientFormSheet> self(this);
    const QString id = ingredient_->id, name = ingredient_->name;
    InventoryMutations *mutations = &deps_.mutations;
    // With a parent, the window the sheet stands in is taken now. Without one the sheet's own
    // window is read later, after the confirmation.
    QWidget *undoContext = parentWidget() ? window() : nullptr;
    const std::function<QCoro::Task<void>()> run = [self, id, name, mutations, undoContext]() -> QCoro::Task<void> {
        if (!self) co_return;
        const bool sure = co_await AppConfirmDialog::show(
            self, QStringLiteral("حذف ماده اولیه"),
            QStringLiteral("آیا از حذف این ماده اولیه اطمینان دارید؟ این عملیات غیرقابل بازگشت است."),
            QStringLiteral("حذف"), QStringLiteral("انصراف"), true);
        // When the sheet is gone by the time the dialog is answered, nothing is deleted, whatever
        // the answer.
        if (!sure || !self) co_return;
        QWidget *context = undoContext ? undoContext : self->window();
        // Called before the sheet closes, while the context widget can still be reached through
        // it.
        mutations->deleteIngredientWithUndo(context, id, name);
        // Edits left in the form no longer matter once the ingredient is being deleted, so the
        // mark is cleared before closing.
        self->setHasUnsavedChanges(false);
        self->closeWith(QVariant(true));
    };
    common::spawn(run, QStringLiteral("ingredient delete"));
}

// With an id it first fetches the ingredient and then opens the sheet; without one the empty form
// opens at once. It answers true after a save or a confirmed deletion, and false when the sheet is
// dismissed or the fetch fails.
QCoro::Task<bool> showIngredientForm(QWidget *context, InventoryPageDeps deps, std::optional<QString> ingredientId,
                                     int screen) {
    QPointer<QWidget> guard(context);
    std::optional<Ingredient> ingredient;
    if (ingredientId) {
        // The list row may be a search's; the form reads the ingredient with its branch rows.
        try {
            const std::optional<QString> none;
            const QList<Ingredient> all = co_await deps.state.repository().allIngredients(none);
            // The ingredient is found by searching the full list for its id, so an id that is not
            // there leaves the optional empty.
            for (const Ingredient &i : all)
                if (i.id == *ingredientId) ingredient = i;
        } catch (...) {
            if (guard)
                QiroToast::showError(QStringLiteral("خطا در دریافت ماده اولیه"), guard,
                                     userErrorText(std::current_exception()));
            co_return false;
        }
        // An ingredient no longer in the list, or a calling widget that has gone during the fetch,
        // ends quietly without a sheet.
        if (!ingredient || !guard) co_return false;
    }
    const std::function<QWidget *()> builder = [deps, ingredient, screen]() -> QWidget * {
        return new IngredientFormSheet(deps, ingredient, screen);
    };
    // guard is used instead of context, whose raw pointer could dangle after the fetch.
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(guard, builder);
    co_return result && result->toBool();
}

} // namespace qiro::app::inventory
