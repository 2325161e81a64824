// The modifier item form: essentials, then inventory (none, automatic stock
// item, or a recipe) and the item's availability and price in each branch.

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/state/state_base.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/modifiers/presentation/modifier_pages.h"
#include "features/modifiers/presentation/modifier_widgets.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/app_price_adjustment_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/self_referring.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace qiro::app::modifiers {

namespace {

// Module key for both permission checks in the form: canView decides whether the form is built at
// all, canManage whether its inputs, save and delete work. Viewing and managing are asked under
// the same key, so changing it moves both rights together.
const QString kItemModule = QStringLiteral("menus");

// Where the item's stock deduction comes from. The values travel through the tab bar as plain ints
// and are cast back when a tab is tapped, so each tab must be built from the enumerator it stands
// for.
enum class InventoryMode { none, automatic, formula };

// Drops a fraction made only of zeros: "2.00" becomes "2", while "2.50" stays "2.50" because its
// fraction does not consist of zeros alone.
QString trimZeros(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\.0+$")));
    return text;
}

// Turns a stored quantity into editable text with up to six decimals and no padding. 0.25 is first
// written as "0.250000" and ends as "0.25"; 3 goes from "3.000000" through "3." to "3".
QString quantityShown(double q) {
    QString t = QString::number(q, 'f', 6);
    // Zeros may be cut only behind a decimal point; on a text without one, the same pattern would
    // turn "100" into "1". The point itself goes second, because it is last in the text only after
    // the zeros have gone.
    if (t.contains(QLatin1Char('.'))) {
        t.remove(QRegularExpression(QStringLiteral("0+$")));
        t.remove(QRegularExpression(QStringLiteral("\\.$")));
    }
    return t;
}

// A branch's price for an ingredient: the selected branch's row when it has one, else the first priced row.
std::optional<double> unitPriceIn(const Ingredient &ingredient, const std::optional<QString> &branch) {
    // An empty result means that no price is known, which the formula card words differently from
    // a price of zero.
    if (ingredient.branchInventories.empty()) return std::nullopt;
    if (branch && !branch->isEmpty())
        for (const Ingredient::BranchRow &row : ingredient.branchInventories)
            if (row.branchId == *branch) {
                // A row for the selected branch that carries no price ends the search here and
                // falls through to the first priced row of any branch. With rows A (no price) and
                // B (500) and A selected, the result is 500.
                if (row.unitPrice) return row.unitPrice;
                break;
            }
    for (const Ingredient::BranchRow &row : ingredient.branchInventories)
        if (row.unitPrice) return row.unitPrice;
    return std::nullopt;
}

// Keeps the visible error and the accessible description in step, so a screen reader gets the same
// message. Passing no error clears both, and that is how save and the name input reset a field.
void setItemFieldError(AppTextField *field, const std::optional<QString> &error) {
    field->setErrorText(error);
    field->setAccessibleDescription(error.value_or(QString()));
}

// A thin rule between a card's head and its content.
QWidget *sectionDivider() {
    // Created without a parent: the widget whose layout receives the line takes ownership, as Qt
    // layouts do for widgets added to them.
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:rgba(128,128,128,0.25);"));
    return line;
}

// The caller creates the switch and the note and keeps its pointers to them, because the form
// later rewrites the note's text as the switch changes. The card only arranges them, with the
// stretch on the text column pushing the switch to the edge.
QWidget *itemSwitchCard(const QString &title, AppSwitch *toggle, ThemedLabel *note) {
    auto *card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(modifierLabel(title, 14, 600));
    texts->addWidget(note);
    row->addLayout(texts, 1);
    row->addWidget(toggle);
    card->contentLayout()->addLayout(row);
    return card;
}

// One row of the recipe. It holds its own copy of the ingredient, so the row can still be drawn
// and saved when the ingredient list failed to load or does not contain it. The quantity stays as
// typed text and is parsed only for the cost display and on save.
struct FormulaLine {
    Ingredient ingredient;
    QString quantity = QStringLiteral("1");
};

// Everything the user can change, as one copyable value. The form keeps two of them, the current
// state and the state to compare with, so a field added here also needs a line in the dirty check
// and in the save body. Price and quantities are text, which lets a half-typed number exist
// without being forced into a value.
struct ItemForm {
    QString name, description, price = QStringLiteral("0");
    bool active = true, tv = true;
    // Has no input in the form. It is read from the loaded item and sent back unchanged, so
    // editing an item does not reset its place; a new item sends 0.
    int sortOrder = 0;
    InventoryMode mode = InventoryMode::none;
    std::optional<QString> unitCategoryId;
    QString autoQuantity = QStringLiteral("1");
    QList<FormulaLine> lines;
    QString notes;
    // Set only when a formula was really read from the inventory. Save deletes a formula only with
    // this flag on, so a formula request that failed cannot lead to a deletion.
    bool hadFormula = false;
    // Branch id -> {"is_available", "price_override"}, in the order of the first change.
    QList<QPair<QString, Json>> overrides;
};

} // namespace

// Builds the whole form in one closure and shows it as a two-screen sheet. State lives in shared
// pointers that the handlers capture by value; a handler changes the form state and then calls
// sync, which repaints from it. renderMode rebuilds the inventory card, fillTiles builds the
// branch tiles once, load fetches the data and save writes it. The sheet closes with true after a
// save or a confirmed delete.
QCoro::Task<std::optional<QVariant>> showModifierItemForm(QWidget *context, ModifierPageDeps deps, QString groupId,
                                                          std::optional<QString> itemId) {
    // A weak pointer: it turns null if the calling widget is destroyed, where the raw parameter
    // would be left dangling.
    QPointer<QWidget> ctx(context);
    // Captures by value, since the handlers created inside live as long as the sheet and take
    // their own copies of deps and the ids from here. References to this function's parameters
    // would tie them to its lifetime.
    const std::function<QWidget *()> builder = [deps, groupId, itemId]() -> QWidget * {
        const bool canView = deps.context.state().canView(kItemModule);
        const bool manage = deps.context.state().canManage(kItemModule);
        const bool editing = itemId.has_value();
        // Read once when the form is built; the ingredient prices shown in the formula card follow
        // this branch for as long as the sheet is open.
        const std::optional<QString> selectedBranch = deps.context.state().selectedBranchId;
        // Shared pointers rather than plain locals: this builder returns as soon as the sheet
        // exists, while the handlers and running coroutines go on reading and writing the same
        // state.
        auto form = std::make_shared<ItemForm>();
        auto initial = std::make_shared<ItemForm>();
        // The id the cloud gave a new item: a later save updates it instead of creating another.
        auto createdId = std::make_shared<std::optional<QString>>();
        // A new item has nothing to fetch and counts as loaded from the start. For an existing
        // item this turns true only after its values are in the fields, and until then the fields
        // stay hidden and saving and deleting are off.
        auto loaded = std::make_shared<bool>(!editing);
        auto saving = std::make_shared<bool>(false);
        auto loadError = std::make_shared<std::optional<QString>>();
        auto ingredients = std::make_shared<QList<Ingredient>>();
        // The outer optional separates a list that has not arrived, drawn as a skeleton, from one
        // that arrived empty, drawn as a picker with nothing to choose.
        auto categories = std::make_shared<std::optional<QList<UnitCategory>>>();
        auto categoriesError = std::make_shared<std::optional<QString>>();
        // Compares the user's fields one by one. Branch overrides and formula lines have no
        // counterpart to compare with here: having any of them already counts as a change.
        auto dirty = [form, initial] {
            return form->name != initial->name || form->description != initial->description ||
                   form->price != initial->price || form->active != initial->active || form->tv != initial->tv ||
                   !form->overrides.isEmpty() || !form->lines.isEmpty() || form->mode != initial->mode ||
                   form->notes != initial->notes || form->autoQuantity != initial->autoQuantity;
        };

        // ---- screen 0
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::m);
        auto *statusBox = new QWidget;
        auto *status = new QVBoxLayout(statusBox);
        status->setContentsMargins(0, 0, 0, 0);
        col->addWidget(statusBox);
        auto *fields = new QWidget;
        fields->setObjectName(QStringLiteral("modifier_item_form_fields"));
        auto *fl = new QVBoxLayout(fields);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->setSpacing(AppSpacing::m);
        col->addWidget(fields);
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("modifier_item_form_name"));
        name->setLabel(QStringLiteral("نام گزینه *"));
        name->setHint(QStringLiteral("مثال: پنیر اضافه، سس مخصوص، نان دوبل"));
        fl->addWidget(name);
        auto *price = new AppTextField;
        price->setObjectName(QStringLiteral("modifier_item_form_price"));
        price->setLabel(QStringLiteral("تعدیل قیمت پایه کاتالوگ (تومان) *"));
        price->setHint(QStringLiteral("۰"));
        price->setKeyboardType(AppKeyboardType::numberSignedDecimal);
        price->setTextDirection(Qt::LeftToRight);
        price->setSuffixWidget(modifierLabel(QStringLiteral("تومان"), 12, 500, roles::onSurfaceVariant));
        // Written before the text handler is connected, so the starting "0" does not pass through
        // the formatting step.
        price->controller()->setText(form->price);
        fl->addWidget(price);
        auto *description = new AppTextField;
        description->setObjectName(QStringLiteral("modifier_item_form_description"));
        description->setLabel(QStringLiteral("توضیحات"));
        description->setHint(QStringLiteral("توضیح اختیاری درباره این گزینه"));
        description->setMaxLines(2);
        fl->addWidget(description);
        auto *activeToggle = new AppSwitch(true);
        activeToggle->setObjectName(QStringLiteral("modifier_item_form_active"));
        auto *activeNote = modifierLabel(QString(), 12, 400, roles::onSurfaceVariant);
        fl->addWidget(itemSwitchCard(QStringLiteral("وضعیت فعال بودن گزینه"), activeToggle, activeNote));
        auto *tvToggle = new AppSwitch(true);
        tvToggle->setObjectName(QStringLiteral("modifier_item_form_tv"));
        auto *tvNote = modifierLabel(QString(), 12, 400, roles::onSurfaceVariant);
        fl->addWidget(itemSwitchCard(QStringLiteral("نمایش در منوی تلویزیون (TV App)"), tvToggle, tvNote));
        auto *advanced =
            new AppButton(QStringLiteral("تنظیمات پیشرفته و قیمت شعب"), AppButtonType::outline, AppIcon::settings);
        advanced->setObjectName(QStringLiteral("modifier_item_form_advanced"));
        fl->addWidget(advanced);
        // The delete zone exists only for an existing item and a user who may manage it. Otherwise
        // this stays null, and so does the button taken from it, which is why later uses check
        // both pointers.
        AppDangerZoneSection *danger =
            editing && manage
                ? addModifierDeleteZone(
                      fl, QStringLiteral("حذف گزینه انتخابی"),
                      QStringLiteral(
                          "با حذف این گزینه، از تمام گروه‌های گزینه‌ها و غذاها حذف خواهد شد. "
                          "این عملیات غیرقابل بازگشت است."),
                      QStringLiteral("modifier_item_form"))
                : nullptr;
        AppButton *remove = danger ? danger->button() : nullptr;
        col->addStretch(1);

        // ---- screen 1: inventory, then branches
        auto *advancedBody = new QWidget;
        auto *al = new QVBoxLayout(advancedBody);
        al->setContentsMargins(0, 0, 0, 0);
        al->setSpacing(AppSpacing::m);
        al->addWidget(modifierLabel(QStringLiteral("اتصال به انبار و فرمولاسیون"), 15, 700));
        al->addWidget(modifierLabel(QStringLiteral("نحوه کسر موجودی انبار را هنگام انتخاب این گزینه مشخص کنید:"), 12,
                                    400, roles::onSurfaceVariant));
        // The mode's tabs: the bar reports a tap, the form sets the selection back.
        auto modeTapped = std::make_shared<std::function<void(int)>>();
        AppSlidingTabBar::Params tabParams;
        tabParams.items = {
            {QVariant(int(InventoryMode::none)), QStringLiteral("بدون انبار"), AppIcon::minusCircle},
            {QVariant(int(InventoryMode::automatic)), QStringLiteral("ردیابی خودکار"), AppIcon::inventory},
            {QVariant(int(InventoryMode::formula)), QStringLiteral("فرمول ساخت"), AppIcon::grain}};
        tabParams.selectedValue = QVariant(int(InventoryMode::none));
        tabParams.onChanged = [modeTapped](const QVariant &v) {
            if (*modeTapped) (*modeTapped)(v.toInt());
        };
        auto *modeTabs = new AppSlidingTabBar(std::move(tabParams));
        modeTabs->setObjectName(QStringLiteral("modifier_item_form_modes"));
        al->addWidget(modeTabs);
        // A bare layout that renderMode empties and refills. Anything meant to survive a change of
        // mode has to be added outside it.
        auto *modeBox = new QVBoxLayout;
        al->addLayout(modeBox);
        al->addSpacing(8);
        auto *branchHeading =
            modifierLabel(QStringLiteral("شعبه‌ها و قیمت‌گذاری اختصاصی"), 15, 700);
        al->addWidget(branchHeading);
        // The branches stand in one bordered box under their heading.
        auto *branchBox = new AppCard(nullptr, QMargins(8, 8, 8, 8));
        branchBox->setObjectName(QStringLiteral("modifier_item_form_branches"));
        QVBoxLayout *bbl = branchBox->contentLayout();
        bbl->setSpacing(AppSpacing::sm);
        al->addWidget(branchBox);
        // Pointers to the parts of one branch's card that change later. The widgets belong to the
        // sheet, so a tile may be used only while the sheet is alive; sync checks its guard before
        // it walks the list.
        struct BranchTile {
            QString id;
            QCheckBox *available;
            AppPriceAdjustmentField *priceField;
            ThemedLabel *note;
            // The tile's price as the field last reported it; none while at the base price.
            std::shared_ptr<std::optional<double>> ownPrice;
        };
        auto tiles = std::make_shared<QList<BranchTile>>();
        // A base price passed on by the form reports again; only the user's own changes are overrides.
        auto rebasing = std::make_shared<bool>(false);
        // Another slot filled later: the tile callbacks capture the pointer and look the function
        // up when they run. It has to be assigned before the first fill of the tiles, which is the
        // order used below.
        auto tileChanged = std::make_shared<std::function<void(const QString &)>>();
        al->addStretch(1);

        // Captures by reference, which holds because the lambda is called only in the next two
        // lines. Each screen gets its own footer and save button, with separate object names to
        // tell them apart.
        auto makeFooter = [&](const QString &objectName) {
            return modifierSaveFooter(QStringLiteral("ذخیره گزینه"), objectName, manage);
        };
        auto [footer0, save0] = makeFooter(QStringLiteral("modifier_item_form_save"));
        auto [footer1, save1] = makeFooter(QStringLiteral("modifier_item_form_save_advanced"));
        // The bodies and footers have no parent yet, so no sheet would delete them and they are
        // freed by hand. Returning here also comes before any handler is connected or any request
        // is started, so a user without the view right triggers no loading.
        if (!canView) {
            QiroBottomSheet::Params p;
            p.title = QStringLiteral("گزینه انتخابی");
            p.body = new UnauthorizedPageView(QStringLiteral("گزینه انتخابی"));
            delete body;
            delete advancedBody;
            delete footer0;
            delete footer1;
            return new QiroBottomSheet(std::move(p));
        }
        QiroBottomSheet::Params p;
        QiroBottomSheetScreen s0;
        s0.title = editing ? QStringLiteral("ویرایش گزینه") : QStringLiteral("افزودن گزینه");
        s0.subtitle = editing ? QStringLiteral("ویرایش اطلاعات و فرمولاسیون گزینه")
                              : QStringLiteral("افزودن گزینه جدید به این گروه");
        s0.body = body;
        s0.footer = footer0;
        // The active switch's state beside the title: one chip per state, one shown.
        auto *statusChips = new QWidget;
        auto *chipsLayout = new QHBoxLayout(statusChips);
        chipsLayout->setContentsMargins(0, 0, 0, 0);
        auto *activeChip = AppStatusChip::active();
        activeChip->setObjectName(QStringLiteral("modifier_item_form_status_active"));
        auto *inactiveChip = AppStatusChip::inactive();
        inactiveChip->setObjectName(QStringLiteral("modifier_item_form_status_inactive"));
        chipsLayout->addWidget(activeChip);
        chipsLayout->addWidget(inactiveChip);
        s0.trailing = statusChips;
        QiroBottomSheetScreen s1;
        s1.title = QStringLiteral("تنظیمات پیشرفته و قیمت شعب");
        s1.subtitle = QStringLiteral(
            "اتصال به انبار، فرمولاسیون و قیمت‌گذاری در هر شعبه");
        s1.body = advancedBody;
        s1.footer = footer1;
        // The order fixes the screen indexes used elsewhere: 0 is the main screen, whose title
        // sync rewrites and where save returns on a missing name, and 1 is the advanced screen.
        p.screens = {s0, s1};
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("modifier_item_form_sheet"));
        // Turns null when the sheet is destroyed. Coroutines check it after each await that
        // precedes use of the widgets, since those raw pointers would dangle by then.
        QPointer<QiroBottomSheet> guard(sheet);

        // Two ways of redrawing. sync updates existing widgets from the form state and creates
        // none, so it can run on every keystroke. renderMode rebuilds the inventory card and is
        // for changes of structure, such as a new mode or an added line. Both are declared ahead
        // of their bodies because the handlers inside renderMode call them again.
        auto sync = selfReferring(sheet);
        auto renderMode = selfReferring(sheet);
        *sync = [=] {
            if (!guard) return;
            fields->setVisible(*loaded);
            const bool enabled = manage && !*saving;
            for (QWidget *w : QList<QWidget *>{name, price, description, activeToggle, tvToggle})
                w->setEnabled(enabled);
            modeTabs->setEnabled(enabled);
            activeChip->setVisible(form->active);
            inactiveChip->setVisible(!form->active);
            // The title follows the name as it is typed and falls back to the edit or add wording
            // as soon as the name is empty.
            sheet->setScreenTitle(0,
                                  !form->name.isEmpty() ? form->name
                                  : editing             ? QStringLiteral("ویرایش گزینه")
                                                        : QStringLiteral("افزودن گزینه"),
                                  editing ? QStringLiteral("ویرایش اطلاعات و فرمولاسیون گزینه")
                                          : QStringLiteral("افزودن گزینه جدید به این گروه"));
            activeNote->setText(form->active ? QStringLiteral("این گزینه برای مشتریان فعال و قابل انتخاب است")
                                             : QStringLiteral("این گزینه در حال حاضر غیرفعال و پنهان است"));
            tvNote->setText(
                form->tv
                    ? QStringLiteral(
                          "این گزینه در صورت فعال بودن گروه در تلویزیون نمایش داده می‌شود")
                    : QStringLiteral(
                          "این گزینه در منوی تلویزیون نمایش داده نمی‌شود"));
            // Availability follows the manage right alone, while a price can be edited only if its
            // branch is also ticked. Unticking a branch leaves its price value in place and just
            // locks the field.
            for (const BranchTile &t : *tiles) {
                const bool on = t.available->isChecked();
                t.available->setEnabled(manage);
                t.priceField->setFieldEnabled(manage && on);
                t.note->setText(on ? QStringLiteral("فعال در این شعبه") : QStringLiteral("غیرفعال در این شعبه"));
                t.note->setColorRole(on ? ThemedLabel::ColorRole([](const ThemeData &t) { return t.status.active; })
                                        : ThemedLabel::ColorRole(roles::onSurfaceVariant));
            }
            // An item whose load failed is never saved: the form would overwrite it with defaults.
            const bool canSave = manage && !*saving && *loaded && dirty();
            for (AppButton *s : {save0, save1}) {
                s->setEnabled(canSave);
                s->setLoading(*saving);
            }
            if (danger) danger->setBusy(*saving);
            if (remove) remove->setEnabled(!*saving && *loaded);
            // Reported as false while loading and while saving. The flag is therefore already down
            // when a successful save closes the sheet, because saving is left on in that case.
            sheet->setHasUnsavedChanges(*loaded && dirty() && !*saving);
        };

        // ---- inventory section
        *renderMode = [=] {
            if (!guard) return;
            // The card is rebuilt from the form state alone, so whatever an input in it holds must
            // already have been written to the form by its handler, or it would be lost here.
            clearLayout(modeBox);
            // The selected tab is set from the form and not by the tap itself, so a tap that the
            // form refuses leaves both the mode and the selection as they were.
            modeTabs->setSelectedValue(QVariant(int(form->mode)));
            const bool enabled = manage && !*saving;
            if (form->mode == InventoryMode::automatic) {
                auto *card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
                card->setObjectName(QStringLiteral("modifier_item_form_auto"));
                auto *c = card->contentLayout();
                c->addWidget(modifierLabel(
                    QStringLiteral("ردیابی خودکار در انبار (فرمول تک‌ماده‌ای)"), 14,
                    700));
                const QString itemName =
                    form->name.trimmed().isEmpty() ? QStringLiteral("این گزینه") : form->name.trimmed();
                c->addWidget(modifierLabel(
                    QStringLiteral("یک قلم کالا با نام «") + itemName +
                        QStringLiteral(
                            "» در انبار ایجاد شده و فرمول تک‌ماده‌ای آن تنظیم می‌گردد."),
                    12, 400, roles::onSurfaceVariant));
                c->addWidget(sectionDivider());
                if (*categoriesError) {
                    c->addWidget(new ErrorBanner(
                        QStringLiteral("خطا در دریافت دسته‌بندی‌های واحد: ") +
                        **categoriesError));
                } else if (!*categories) {
                    auto *placeholder = new AppSkeleton(-1, 48);
                    placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                    c->addWidget(placeholder);
                } else {
                    const QList<UnitCategory> &list = **categories;
                    // Rendering also picks a default, which writes to the form: the first category
                    // whose name contains one of the two words for counting, else the first in the
                    // list. A choice already made is kept. With an empty list the id stays unset,
                    // and save then leaves the key out.
                    if (!form->unitCategoryId && !list.isEmpty()) {
                        for (const UnitCategory &u : list)
                            if (u.name.contains(QStringLiteral("تعداد")) || u.name.contains(QStringLiteral("شمارشی"))) {
                                form->unitCategoryId = u.id;
                                break;
                            }
                        if (!form->unitCategoryId) form->unitCategoryId = list.first().id;
                    }
                    // Shown when no category in the list matches the stored id; otherwise the
                    // match replaces it with the category's name.
                    QString chosen = QStringLiteral("انتخاب دسته‌بندی واحد...");
                    for (const UnitCategory &u : list)
                        if (form->unitCategoryId && u.id == *form->unitCategoryId) chosen = u.name;
                    auto *pick = new AppButton(chosen, AppButtonType::outline, AppIcon::category);
                    pick->setObjectName(QStringLiteral("modifier_item_form_unit_category"));
                    pick->setEnabled(enabled);
                    // Capturing the reference by value copies the list it refers to, so the picker
                    // works on its own copy and does not depend on the shared one staying
                    // unchanged while the dialog is open.
                    pick->setOnPressed([=] {
                        common::spawnCallable(
                            [=]() -> QCoro::Task<void> {
                                QList<SearchSelectItem> items;
                                for (const UnitCategory &u : list) {
                                    SearchSelectItem it;
                                    it.value = u.id;
                                    it.label = u.name;
                                    items << it;
                                }
                                const SearchSelectOptions options;
                                const auto picked = co_await SearchSelectDialog::show(
                                    sheet, form->unitCategoryId, items, QStringLiteral("جستجو..."),
                                    QStringLiteral("انتخاب دسته‌بندی واحد سنجش"), options);
                                // Cancelling, or an empty answer, leaves the category as it was.
                                // The guard comes first because the sheet may have gone while the
                                // dialog was open, and the lines below touch its widgets.
                                if (!guard || !picked || picked->isEmpty()) co_return;
                                form->unitCategoryId = *picked;
                                (*renderMode)();
                                (*sync)();
                            },
                            QStringLiteral("unit category pick"));
                    });
                    c->addWidget(pick);
                    auto *quantity = new AppTextField;
                    quantity->setObjectName(QStringLiteral("modifier_item_form_auto_quantity"));
                    quantity->setLabel(QStringLiteral("مقدار کسر از انبار در هر سفارش"));
                    quantity->setHint(QStringLiteral("1"));
                    quantity->setKeyboardType(AppKeyboardType::numberDecimal);
                    quantity->setPrefixIcon(AppIcon::locationOn);
                    quantity->controller()->setText(form->autoQuantity);
                    quantity->setEnabled(enabled);
                    // Only sync runs here. Calling renderMode would clear the box that contains
                    // this very field while the user is typing in it.
                    QObject::connect(quantity->controller(), &AppTextController::textChanged, sheet,
                                     [=](const QString &t) {
                                         form->autoQuantity = t;
                                         (*sync)();
                                     });
                    c->addWidget(quantity);
                }
                modeBox->addWidget(card);
            } else if (form->mode == InventoryMode::formula) {
                auto *card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
                card->setObjectName(QStringLiteral("modifier_item_form_formula"));
                auto *c = card->contentLayout();
                c->setSpacing(AppSpacing::sm);
                c->addWidget(modifierLabel(QStringLiteral("فرمولاسیون و مواد اولیه"), 14, 700));
                c->addWidget(modifierLabel(
                    QStringLiteral(
                        "مواد تشکیل‌دهنده این گزینه را مشخص کنید تا در هر سفارش، موجودی "
                        "انبار به تفکیک کسر شود."),
                    12, 400, roles::onSurfaceVariant));
                c->addWidget(sectionDivider());
                // Prefers the entry of the loaded list with the same id, which brings its branch
                // prices along, and falls back to the copy in the line. The fallback covers an
                // ingredient created from the picker, since that one is never added to the loaded
                // list.
                auto resolve = [ingredients](const Ingredient &own) {
                    for (const Ingredient &i : *ingredients)
                        if (i.id == own.id) return i;
                    return own;
                };
                // The sum stands above the lines but is known only after all of them have been
                // visited, so the line cards are collected first and added below it. Quantities 2
                // and 0.5 at unit prices 1500 and 1000 give 3000 + 500 = 3500. A line with no
                // known price adds nothing.
                double total = 0;
                QList<QWidget *> lineCards;
                for (int i = 0; i < form->lines.size(); ++i) {
                    const Ingredient ing = resolve(form->lines[i].ingredient);
                    const std::optional<double> unitPrice = unitPriceIn(ing, selectedBranch);
                    // Text that cannot be read as a number counts as 0 for the cost display, while
                    // save sends 1 for the same text.
                    const double q = number_text::asDoubleOrNull(form->lines[i].quantity).value_or(0);
                    auto *line = new AppCard(nullptr, QMargins(10, 8, 10, 8));
                    line->setObjectName(QStringLiteral("modifier_formula_line_") + ing.id);
                    auto *top = new QHBoxLayout;
                    top->setSpacing(AppSpacing::sm);
                    top->addWidget(new AppIngredientAvatar(ing.picture, ing.picture, 34, AppIcon::grain), 0,
                                   Qt::AlignVCenter);
                    auto *ingredientName = modifierLabel(ing.name, 13, 700);
                    // Limits the name to the height of two text lines, so a long one cannot
                    // stretch the row.
                    ingredientName->setMaximumHeight(ingredientName->fontMetrics().lineSpacing() * 2 + 2);
                    top->addWidget(ingredientName, 1);
                    auto *qty = new AppTextField;
                    qty->setObjectName(QStringLiteral("modifier_formula_quantity_") + ing.id);
                    qty->setKeyboardType(AppKeyboardType::numberDecimal);
                    qty->setHelperText(ing.displayUnit());
                    qty->controller()->setText(form->lines[i].quantity);
                    qty->setFixedWidth(130);
                    qty->setEnabled(enabled);
                    const QString id = ing.id;
                    // Finds the line by ingredient id and not by its position, because positions
                    // shift when a line is removed. This relies on an ingredient standing in the
                    // formula only once, which the add step below takes care of.
                    QObject::connect(qty->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
                        for (FormulaLine &l : form->lines)
                            if (l.ingredient.id == id) l.quantity = t;
                        (*sync)();
                    });
                    top->addWidget(qty);
                    if (enabled) {
                        auto *del = new AppIconButton(AppIcon::deleteOutline, 18, 32, roles::error);
                        del->setObjectName(QStringLiteral("modifier_formula_remove_") + ing.id);
                        del->setTooltip(QStringLiteral("حذف ماده اولیه"));
                        del->setOnPressed([=] {
                            // Stops at the first match, since removing an entry shifts the ones
                            // after it and the index would no longer fit. The rebuild that follows
                            // also brings the total and the empty-list notice up to date.
                            for (int k = 0; k < form->lines.size(); ++k)
                                if (form->lines[k].ingredient.id == id) {
                                    form->lines.removeAt(k);
                                    break;
                                }
                            (*renderMode)();
                            (*sync)();
                        });
                        top->addWidget(del);
                    }
                    line->contentLayout()->addLayout(top);
                    QString priceText =
                        unitPrice ? QStringLiteral("قیمت واحد: ") + MoneyFormatter::formatPriceWithCurrency(*unitPrice)
                                  : QStringLiteral("فاقد قیمت واحد");
                    // The share of cost is shown only when it is above zero. An empty or zero
                    // quantity leaves just the unit price on the line.
                    if (unitPrice && q * *unitPrice > 0)
                        priceText +=
                            QStringLiteral("، هزینه سهم: ") + MoneyFormatter::formatPriceWithCurrency(q * *unitPrice);
                    auto *priceLine = modifierLabel(
                        priceText, 12, 500,
                        unitPrice ? ThemedLabel::ColorRole(roles::onSurfaceVariant)
                                  : ThemedLabel::ColorRole([](const ThemeData &t) { return t.status.warning; }));
                    priceLine->setObjectName(QStringLiteral("modifier_formula_price_") + ing.id);
                    line->contentLayout()->addWidget(priceLine);
                    if (unitPrice) total += q * *unitPrice;
                    lineCards << line;
                }
                // A total of zero shows no box: that is the case with no lines, with no known
                // prices, or with quantities that are all zero.
                if (total > 0) {
                    auto *sum =
                        modifierLabel(QStringLiteral("مجموع بهای تمام‌شده مواد اولیه: ") +
                                          MoneyFormatter::formatPriceWithCurrency(total),
                                      13, 700, roles::primary);
                    sum->setObjectName(QStringLiteral("modifier_formula_total"));
                    auto *sumBox = new AppCard(nullptr, QMargins(10, 8, 10, 8));
                    sumBox->setObjectName(QStringLiteral("modifier_formula_total_box"));
                    sumBox->contentLayout()->addWidget(sum);
                    c->addWidget(sumBox);
                }
                for (QWidget *w : lineCards)
                    c->addWidget(w);
                if (form->lines.isEmpty()) {
                    auto *none = new AppCard(nullptr, QMargins(12, 10, 12, 10));
                    none->setObjectName(QStringLiteral("modifier_formula_empty"));
                    none->contentLayout()->addWidget(modifierLabel(
                        QStringLiteral(
                            "هنوز ماده اولیه‌ای برای این گزینه افزوده نشده است."),
                        12, 400, roles::onSurfaceVariant));
                    c->addWidget(none);
                }
                auto *add = new AppButton(QStringLiteral("افزودن ماده اولیه"), AppButtonType::outline, AppIcon::add);
                add->setObjectName(QStringLiteral("modifier_formula_add"));
                add->setEnabled(enabled);
                // Ingredients created from inside the picker are collected here. The picker
                // returns only an id, and the loaded list does not know the new one, so without
                // this the pick could not be turned back into an ingredient.
                auto created = std::make_shared<QList<Ingredient>>();
                add->setOnPressed([=] {
                    common::spawnCallable(
                        [=]() -> QCoro::Task<void> {
                            QList<SearchSelectItem> items;
                            // Leaves out what the formula already contains, so the normal way to
                            // raise the quantity of an ingredient is its own field and not a
                            // second pick.
                            for (const Ingredient &i : *ingredients) {
                                if (std::any_of(form->lines.begin(), form->lines.end(),
                                                [&](const FormulaLine &l) { return l.ingredient.id == i.id; }))
                                    continue;
                                SearchSelectItem it;
                                it.value = i.id;
                                it.label = i.name;
                                items << it;
                            }
                            SearchSelectOptions options;
                            if (manage) {
                                ModifierInventory *inventory = &deps.inventory;
                                options.quickCreateTooltip = QStringLiteral("افزودن ماده اولیه جدید");
                                options.onQuickCreate =
                                    [inventory, created](
                                        QWidget *w, QString search) -> QCoro::Task<std::optional<SearchSelectItem>> {
                                    // A blank search gives no starting name, so the create dialog
                                    // is not handed a name made of spaces.
                                    const std::optional<QString> initialName =
                                        search.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(search);
                                    const std::optional<Ingredient> made =
                                        co_await inventory->quickCreateIngredient(w, initialName);
                                    if (!made) co_return std::nullopt;
                                    // Recorded before the item goes back to the picker, because
                                    // the lookup after the dialog closes depends on it.
                                    created->push_back(*made);
                                    SearchSelectItem it;
                                    it.value = made->id;
                                    it.label = made->name;
                                    co_return it;
                                };
                            }
                            const std::optional<QString> none;
                            const auto picked = co_await SearchSelectDialog::show(
                                sheet, none, items, QStringLiteral("جستجوی ماده اولیه..."),
                                QStringLiteral("افزودن ماده اولیه به فرمول"), options);
                            if (!guard || !picked) co_return;
                            std::optional<Ingredient> chosen;
                            for (const Ingredient &i : *ingredients)
                                if (i.id == *picked) chosen = i;
                            // Searched after the loaded list, so a newly created ingredient wins
                            // if both lists hold the same id. If neither knows the id, nothing is
                            // added.
                            for (const Ingredient &i : *created)
                                if (i.id == *picked) chosen = i;
                            if (!chosen) co_return;
                            // Keeps one line per ingredient: if the picked one is already there,
                            // its quantity goes up by one instead. "1" becomes 2, is written
                            // "2.00" and trimmed to "2"; "1.5" becomes "2.50" and stays so. A
                            // quantity that cannot be read counts as 1 and becomes "2".
                            bool found = false;
                            for (FormulaLine &l : form->lines)
                                if (l.ingredient.id == chosen->id) {
                                    const double q = number_text::asDoubleOrNull(l.quantity).value_or(1) + 1;
                                    l.quantity = trimZeros(QString::number(q, 'f', 2));
                                    found = true;
                                }
                            if (!found) form->lines.push_back({*chosen, QStringLiteral("1")});
                            (*renderMode)();
                            (*sync)();
                        },
                        QStringLiteral("formula ingredient pick"));
                });
                c->addWidget(add);
                auto *notes = new AppTextField;
                notes->setObjectName(QStringLiteral("modifier_formula_notes"));
                notes->setLabel(QStringLiteral("یادداشت فرمولاسیون (اختیاری)"));
                notes->setHint(QStringLiteral("مثال: ۵۰ گرم پنیر + ۱۰ گرم ادویه"));
                notes->setMaxLines(2);
                notes->controller()->setText(form->notes);
                notes->setEnabled(enabled);
                QObject::connect(notes->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
                    form->notes = t;
                    (*sync)();
                });
                c->addWidget(notes);
                modeBox->addWidget(card);
            }
        };
        *modeTapped = [=](int mode) {
            // Refuses a change while a save is running, since the request body is put together
            // from this state. Switching modes clears nothing: lines, notes, category and quantity
            // stay in the form and reappear when the user switches back. What is sent depends on
            // the mode at the time of saving.
            if (!manage || *saving) return;
            form->mode = InventoryMode(mode);
            (*renderMode)();
            (*sync)();
        };

        // ---- inputs
        auto formatting = std::make_shared<bool>(false);
        QObject::connect(name->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
            form->name = t;
            // The error goes away as soon as there is a real name, without waiting for the next
            // save. A name of spaces alone keeps it, matching the check in save.
            if (!t.trimmed().isEmpty()) setItemFieldError(name, std::nullopt);
            (*sync)();
        });
        QObject::connect(description->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
            form->description = t;
            (*sync)();
        });
        // Reformats the price while it is typed. Persian and Arabic digits are turned into English
        // ones, group separators are dropped, and the number is then formatted again.
        QObject::connect(price->controller(), &AppTextController::textChanged, sheet, [=](const QString &t) {
            if (*formatting) return;
            QString clean = MoneyFormatter::cleanPersianAndArabicToEnglish(t);
            clean.remove(QLatin1Char(',')).remove(QChar(0x066C));
            clean = clean.trimmed();
            // The typed text is the fallback: input that is not a number is left as it stands, so
            // the handler never deletes what it cannot read.
            QString shown = t;
            if (clean.isEmpty()) {
                shown.clear();
            } else {
                // The sign is taken off first and put back in front of the formatted amount. A
                // lone "-" leaves nothing to parse and is kept as it is; otherwise a negative
                // adjustment could not be typed from its first character.
                const bool negative = clean.startsWith(QLatin1Char('-'));
                if (negative) clean = clean.mid(1);
                bool ok = false;
                const double v = clean.toDouble(&ok);
                if (ok)
                    shown = (negative ? QStringLiteral("-") : QString()) + MoneyFormatter::formatPrice(v);
                else if (negative && clean.isEmpty())
                    shown = QStringLiteral("-");
            }
            // Written back only when the text differs, so the field is left alone if it already
            // has the final form.
            if (shown != t) {
                *formatting = true;
                price->controller()->setText(shown);
                *formatting = false;
            }
            // Stored after formatting. The form therefore holds exactly what the field shows,
            // which is also the form in which a loaded price is stored and compared.
            form->price = shown;
            (*sync)();
        });
        activeToggle->setOnChanged([=](bool on) {
            form->active = on;
            activeToggle->setValue(on);
            (*sync)();
        });
        tvToggle->setOnChanged([=](bool on) {
            form->tv = on;
            tvToggle->setValue(on);
            (*sync)();
        });
        advanced->setOnPressed([sheet] { sheet->setCurrentScreenIndex(1); });
        // One body per touched branch, kept in the order first touched.
        *tileChanged = [=](const QString &branchId) {
            // Builds the body from the tile's current state, so availability and price are sent
            // together even if just one of them changed. No own price is sent as null. If branch A
            // is touched, then B, then A again, the list still reads A, B, with A's body replaced.
            // Untouched branches have no entry and are not sent.
            for (const BranchTile &t : *tiles) {
                if (t.id != branchId) continue;
                Json o = Json::object();
                o["is_available"] = t.available->isChecked();
                o["price_override"] = *t.ownPrice ? Json(**t.ownPrice) : Json(nullptr);
                bool replaced = false;
                for (auto &entry : form->overrides)
                    if (entry.first == t.id) {
                        entry.second = o;
                        replaced = true;
                    }
                if (!replaced) form->overrides.push_back(qMakePair(t.id, o));
            }
            (*sync)();
        };
        // The tiles come once the branch list is there; built tiles are kept, with what the user set in them.
        auto fillTiles = selfReferring(sheet);
        *fillTiles = [=] {
            // Having tiles means the work is done: a later change of the branch list must not
            // rebuild them and discard what was entered. While there are none, each change signal
            // tries again.
            if (!guard || !tiles->isEmpty()) return;
            // Empties the box before each attempt, so that what an earlier one left there does not
            // remain beside the tiles.
            clearLayout(bbl);
            const std::optional<QList<ModifierBranchChoice>> choices = branchSectionChoices(
                deps, bbl, branchHeading, branchBox, QStringLiteral("modifier_item_form_branches_loading"));
            // No list yet: the function ends here and runs again on the next change signal from
            // the branch source.
            if (!choices) return;
            const QList<ModifierBranchChoice> &shownBranches = *choices;
            // Takes the price as it stands at this moment, because the tiles may be built before
            // or after the item itself has loaded. Later changes reach them through the price
            // handler further down.
            const double startPrice = number_text::asDoubleOrNull(form->price).value_or(0);
            for (const ModifierBranchChoice &b : shownBranches) {
                auto *card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
                card->setObjectName(QStringLiteral("modifier_item_form_branch_") + b.id);
                auto *row = new QHBoxLayout;
                auto *available = new QCheckBox;
                available->setChecked(true);
                available->setObjectName(QStringLiteral("modifier_item_form_branch_available_") + b.id);
                row->addWidget(available);
                auto *texts = new QVBoxLayout;
                texts->addWidget(modifierLabel(b.name, 14, 600));
                auto *note = modifierLabel(QString(), 12, 400, roles::onSurfaceVariant);
                texts->addWidget(note);
                row->addLayout(texts, 1);
                auto *expand = new AppIconButton(AppIcon::expandMore, 20, 32);
                expand->setObjectName(QStringLiteral("modifier_item_form_branch_expand_") + b.id);
                expand->setTooltip(QStringLiteral("تنظیم قیمت اختصاصی این شعبه"));
                row->addWidget(expand);
                card->contentLayout()->addLayout(row);
                // Collapsed at first: the branch's own price opens under its row.
                auto *priceBox = new QWidget;
                auto *priceCol = new QVBoxLayout(priceBox);
                priceCol->setContentsMargins(0, AppSpacing::s, 0, 0);
                // Shared between the field's callback, which writes it, and the tile, which is
                // read when the override body is built. The callback also runs when only the base
                // price has moved; the value is then updated, but no override is recorded.
                auto ownPrice = std::make_shared<std::optional<double>>();
                const QString branchId = b.id;
                auto *branchPrice = new AppPriceAdjustmentField(
                    startPrice, PricingOverrideType::base, std::nullopt,
                    [ownPrice, rebasing, tileChanged, branchId](PriceAdjustmentResult r) {
                        *ownPrice = r.type == PricingOverrideType::base ? std::nullopt
                                                                        : std::optional<double>(r.effectivePrice);
                        if (!*rebasing && *tileChanged) (*tileChanged)(branchId);
                    },
                    manage);
                branchPrice->setObjectName(QStringLiteral("modifier_item_form_branch_price_") + b.id);
                priceCol->addWidget(branchPrice);
                priceBox->hide();
                card->contentLayout()->addWidget(priceBox);
                // Opens and closes the price area without touching its value, so a collapsed tile
                // keeps the price set in it.
                expand->setOnPressed([priceBox] { priceBox->setVisible(!priceBox->isVisible()); });
                bbl->addWidget(card);
                tiles->push_back({b.id, available, branchPrice, note, ownPrice});
                const QString id = b.id;
                QObject::connect(available, &QCheckBox::toggled, sheet, [=](bool) { (*tileChanged)(id); });
            }
            (*sync)();
        };
        // The source may be null, in which case the single call below is the only attempt. With
        // the sheet as context object, Qt drops the connection when the sheet is destroyed.
        if (deps.branchesSource)
            QObject::connect(deps.branchesSource, &StateBase::changed, sheet, [fillTiles] { (*fillTiles)(); });
        (*fillTiles)();
        // The tiles' base price is the item's price as typed.
        QObject::connect(price->controller(), &AppTextController::textChanged, sheet, [=](const QString &) {
            *rebasing = true;
            // Qt runs the handlers of a signal in the order they were connected. The price handler
            // above has therefore already stored the formatted text when this one reads it;
            // connecting this one earlier would pass on the previous price.
            for (const BranchTile &t : *tiles)
                t.priceField->setBasePrice(number_text::asDoubleOrNull(form->price).value_or(0));
            *rebasing = false;
        });

        // ---- load
        auto load = selfReferring(sheet);
        *load = [=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    // Removes the error banner and the retry button of an earlier attempt.
                    clearLayout(status);
                    loadError->reset();
                    ModifierInventory &inventory = deps.inventory;
                    // A failure here is not reported and leaves the list empty. The form still
                    // opens: lines fall back to their own ingredient copies, and the picker offers
                    // only what is created from it.
                    try {
                        *ingredients = co_await inventory.listIngredients();
                    } catch (...) {
                    }
                    if (!guard) co_return;
                    // This failure is kept and shown inside the automatic card alone, the only
                    // place that needs the categories. The rest of the form goes on loading.
                    try {
                        *categories = co_await inventory.listUnitCategories();
                    } catch (...) {
                        if (!guard) co_return;
                        *categoriesError = userMessage(std::current_exception(), QStringLiteral("خطای ناشناخته"));
                    }
                    if (!guard) co_return;
                    // A new item needs just the two lists. The card is rendered again so that the
                    // skeleton gives way to the categories or to their error.
                    if (!editing) {
                        (*renderMode)();
                        (*sync)();
                        co_return;
                    }
                    status->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری...")));
                    // The exception is stored and handled after the try block, so the check that
                    // the sheet still exists comes before any widget is touched, on success and on
                    // failure alike.
                    std::exception_ptr failure;
                    ModifierItem item;
                    const QString id = *itemId;
                    try {
                        const ApiResponse<ModifierItem> answer = co_await deps.repository().api().getModifierItem(id);
                        item = answer.data;
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!guard) co_return;
                    clearLayout(status);
                    if (failure) {
                        const QString message = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات"));
                        QiroToast::showError(QStringLiteral("خطا"), sheet, message);
                        *loadError = message;
                        status->addWidget(new ErrorBanner(message));
                        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
                        retry->setObjectName(QStringLiteral("modifier_item_form_retry"));
                        // The item is still not marked as loaded at this point, so the fields stay
                        // hidden and this button is the way on.
                        retry->setOnPressed([load] { (*load)(); });
                        status->addWidget(retry);
                        (*sync)();
                        co_return;
                    }
                    // The order matters: first the form, then its copy as the state to compare
                    // with, then the widgets, and the loaded mark last. Text handlers that fire
                    // while the fields are being filled find the same values in the form, and
                    // saving is still off.
                    form->name = item.name;
                    form->description = item.description.value_or(QString());
                    form->price = MoneyFormatter::formatPrice(item.price());
                    form->sortOrder = item.sortOrder;
                    form->active = item.isActive;
                    form->tv = item.showOnTv;
                    *initial = *form;
                    *formatting = true;
                    name->controller()->setText(form->name);
                    description->controller()->setText(form->description);
                    // The formatting flag makes the price handler skip this text, which was
                    // formatted before. The handler that passes the base price on to the branch
                    // tiles is not held back by it, and reads the price already stored in the
                    // form.
                    price->controller()->setText(form->price);
                    *formatting = false;
                    activeToggle->setValue(form->active);
                    tvToggle->setValue(form->tv);
                    *loaded = true;
                    // Asked for after the item is in place, so an item opens even if its formula
                    // cannot be read. It then appears with no inventory link, and because
                    // hadFormula stays false, saving it in that mode sends no delete.
                    std::optional<ModifierFormula> formula;
                    try {
                        formula = co_await inventory.getModifierFormula(id);
                    } catch (...) {
                    }
                    if (!guard) co_return;
                    if (formula) {
                        form->hadFormula = true;
                        form->mode = InventoryMode::formula;
                        form->notes = formula->notes.value_or(QString());
                        // A row that comes without its ingredient has no name or id to show and
                        // gets no line. The stored quantity is turned into text here, for example
                        // 0.25 into "0.25".
                        for (const ModifierFormulaIngredient &l : formula->ingredients)
                            if (l.ingredient) form->lines.push_back({*l.ingredient, quantityShown(l.quantity)});
                    }
                    (*renderMode)();
                    (*sync)();
                },
                QStringLiteral("modifier item load"));
        };

        // ---- save
        auto save = [=] {
            // Checked before the coroutine starts, so nothing is sent without a name. Save can
            // also be pressed on the advanced screen, and the switch to screen 0 brings the field
            // with the error into view.
            if (form->name.trimmed().isEmpty()) {
                setItemFieldError(name, QStringLiteral("وارد کردن نام الزامی است"));
                sheet->setCurrentScreenIndex(0);
                return;
            }
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    *saving = true;
                    // Clears the messages of the previous attempt, so after this one only current
                    // errors remain.
                    for (auto *f : {name, price, description})
                        setItemFieldError(f, std::nullopt);
                    (*sync)();
                    Json b = Json::object();
                    b["name"] = form->name.trimmed().toStdString();
                    const QString desc = form->description.trimmed();
                    // An empty description is sent as null and not left out, so clearing the field
                    // also clears the stored text.
                    b["description"] = desc.isEmpty() ? Json(nullptr) : Json(desc.toStdString());
                    b["price_adjustment"] = number_text::asDoubleOrNull(form->price).value_or(0.0);
                    b["sort_order"] = form->sortOrder;
                    b["is_active"] = form->active;
                    b["show_on_tv"] = form->tv;
                    // In this mode the item request itself carries the inventory part, and no
                    // separate formula call follows. A quantity that cannot be read is sent as 1.
                    if (form->mode == InventoryMode::automatic) {
                        b["auto_create_ingredient"] = true;
                        if (form->unitCategoryId) b["unit_category_id"] = form->unitCategoryId->toStdString();
                        b["formula_quantity"] = number_text::asDoubleOrNull(form->autoQuantity).value_or(1.0);
                        b["formula_type"] = "retail";
                    }
                    ModifiersApi &api = deps.repository().api();
                    ModifierInventory &inventory = deps.inventory;
                    std::exception_ptr failure;
                    // An empty id means create. With a new item, the first attempt may create it
                    // as "42" and then fail on the formula; the next press finds "42" in createdId
                    // and updates that item.
                    QString savedId = itemId ? *itemId : createdId->value_or(QString());
                    try {
                        if (savedId.isEmpty()) {
                            const QString group = groupId;
                            const ApiResponse<ModifierItem> made = co_await api.createModifierItem(group, b);
                            savedId = made.data.id;
                            // Kept for the next attempt: the item exists in the cloud from here on.
                            *createdId = savedId;
                        } else {
                            co_await api.updateModifierItem(savedId, b);
                        }
                        // Comes after the item call because a new item has no id before it. Each
                        // branch is tried on its own: a failed one neither stops the others nor
                        // makes the save fail.
                        for (const auto &[branch, override] : form->overrides) {
                            const QString branchId = branch;
                            const Json overrideBody = override;
                            try {
                                co_await api.updateModifierItemOverride(branchId, savedId, overrideBody);
                            } catch (...) {
                            }
                        }
                        // A recipe is sent as a whole, and only if it has lines. A formula is
                        // deleted only when the user has chosen no inventory and one was loaded
                        // earlier. For a new item without inventory neither call is made.
                        if (form->mode == InventoryMode::formula && !form->lines.isEmpty()) {
                            Json f = Json::object();
                            const QString notes = form->notes.trimmed();
                            f["notes"] = notes.isEmpty() ? Json(nullptr) : Json(notes.toStdString());
                            f["formula_type"] = "recipe";
                            f["is_active"] = true;
                            Json lines = Json::array();
                            for (const FormulaLine &l : form->lines)
                                lines.push_back(Json::object(
                                    {{"ingredient_id", l.ingredient.id.toStdString()},
                                     {"quantity", number_text::asDoubleOrNull(l.quantity).value_or(1.0)}}));
                            f["ingredients"] = lines;
                            co_await inventory.upsertModifierFormula(savedId, f);
                        } else if (form->mode == InventoryMode::none && form->hadFormula) {
                            co_await inventory.deleteModifierFormula(savedId);
                        }
                        // Reached only when the calls above did not throw. It touches no widget
                        // and stands before the guard check, so cached lists are refreshed even if
                        // the sheet was closed while the save was running.
                        AppCacheInvalidationWidgetRef invalidation(deps.state.invalidation());
                        invalidation.invalidateModifiers(groupId, savedId);
                        InventoryViewInvalidation inv;
                        inv.modifierItemId = savedId;
                        invalidation.invalidateInventory(inv);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!guard) co_return;
                    if (failure) {
                        *saving = false;
                        // Thrown again only to sort it by type. Before this, saving is switched
                        // off, so the closing sync enables the buttons for another try.
                        try {
                            std::rethrow_exception(failure);
                        } catch (const AppError &e) {
                            // The error keys are the names used in the request body, so the
                            // message for "price_adjustment" belongs to the price field. The toast
                            // below appears in any case, since an error may have no matching field
                            // or the user may be on the other screen.
                            if (e.code() == AppErrorCode::validation) {
                                setItemFieldError(name, e.errors()[QStringLiteral("name")]);
                                setItemFieldError(price, e.errors()[QStringLiteral("price_adjustment")]);
                                setItemFieldError(description, e.errors()[QStringLiteral("description")]);
                            }
                            QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), sheet,
                                                 e.message());
                        } catch (...) {
                            QiroToast::showError(
                                QStringLiteral("خطا"), sheet,
                                QStringLiteral("خطای ناشناخته در ذخیره‌سازی رخ داد."));
                        }
                        (*sync)();
                        co_return;
                    }
                    sheet->closeWith(QVariant(true));
                },
                QStringLiteral("modifier item save"));
        };
        // Both buttons run the same save with the whole form, whichever screen is open. The
        // closure is copied, but the copies point to the same shared state, so an item created
        // through one button is updated through the other.
        save0->setOnPressed(save);
        save1->setOnPressed(save);
        if (remove)
            remove->setOnPressed([=] {
                common::spawnCallable(
                    [=]() -> QCoro::Task<void> {
                        const bool yes = co_await AppConfirmDialog::show(
                            sheet, QStringLiteral("حذف گزینه"),
                            QStringLiteral(
                                "آیا از حذف این گزینه انتخابی اطمینان دارید؟ این عملیات غیرقابل بازگشت است."),
                            QStringLiteral("حذف گزینه انتخابی"), QStringLiteral("انصراف"), true);
                        // Declining ends here with nothing changed, and so does a sheet that
                        // vanished while the question was open.
                        if (!yes || !guard) co_return;
                        const QString trimmed = form->name.trimmed();
                        // Reading the id needs no check: the button exists only when an existing
                        // item is being edited. The name is the one currently in the form, saved
                        // or not, and a blank one is passed as no name.
                        deps.state.deleteModifierItemWithUndo(sheet, *itemId, groupId,
                                                              trimmed.isEmpty() ? std::nullopt
                                                                                : std::optional<QString>(trimmed));
                        sheet->closeWith(QVariant(true));
                    },
                    QStringLiteral("modifier item delete"));
            });
        (*renderMode)();
        (*sync)();
        (*load)();
        // The first drawing and the start of the load have already run by now, so the sheet is
        // handed over with its initial state in place and the fetched data arrives in it later.
        return sheet;
    };
    co_return co_await QiroBottomSheet::show(ctx, builder);
}

} // namespace qiro::app::modifiers
