/*
 * Builds the category edit sheet, a short create sheet and the category detail page. In the edit
 * sheet the constructor lays out the widgets, then coroutines fill in the choices and, for an
 * existing category, its stored values; edits land in member fields, which markDirty() compares
 * with the initial copies to drive the save buttons and the sheet's unsaved flag. Saving a new
 * category closes the sheet with a JSON body for the opener, while an existing one is written here
 * and closes with true. The detail page draws from its loaded fields and reads them again after a
 * successful edit or attach. Coroutines here may resume after their page or sheet is gone, so they
 * check a shared alive flag or a QPointer before touching it.
 */
#include "features/catalog/presentation/category_pages.h"

#include "core/networking/api_path.h"
#include "core/theme/app_spacing.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cached_api_client.h"
#include "core/state/paged_list.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/icon_pack_picker_sheet.h"
#include "features/catalog/presentation/icon_tile.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/entity_cards.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/navigation/extended_fab.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::catalog {

using namespace parts;

namespace {

const QString kDirtyTitle = QStringLiteral("خروج بدون ذخیره");

// A branch row of the form's advanced screen: ticked while the category is
// offered in the branch. It keeps its own value once built.
class BranchCategoryOverrideTile : public QWidget {
public:
    // The starting state is applied before toggled is connected, so building a tile reports
    // nothing. This matters because a reported body becomes a pending override, and one pending
    // override is enough to make the form dirty.
    BranchCategoryOverrideTile(const QString &branchId, const QString &name, bool enabled, bool available,
                               std::optional<int> sortOrder, std::function<void(Json)> onChanged)
        : sortOrder_(sortOrder), onChanged_(std::move(onChanged)) {
        setObjectName(QStringLiteral("categoryBranchTile_") + branchId);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
        box_ = new QCheckBox(this);
        box_->setObjectName(QStringLiteral("categoryBranchCheck_") + branchId);
        box_->setChecked(available);
        box_->setEnabled(enabled);
        auto *col = new QVBoxLayout;
        col->setSpacing(AppSpacing::xxs);
        col->addWidget(text(name, 14, 600, false, this));
        // The colour depends on box_, so the box has to be created before this label. A toggle
        // changes text and colour together, which is why refresh() also asks for a repaint.
        subtitle_ = new ThemedLabel(QString(), AppTypography::font(12), [this](const ThemeData &t) {
            return box_->isChecked() ? t.status.success : t.colors.onSurfaceVariant;
        });
        col->addWidget(subtitle_);
        row->addWidget(box_);
        row->addLayout(col, 1);
        // The label was created empty and toggled is not connected yet, so the first text has to
        // be set by hand.
        refresh();
        QObject::connect(box_, &QCheckBox::toggled, this, [this](bool) {
            refresh();
            // The body is the whole override and not just the change. Unticking a tile that was
            // given sort order 3 reports is_available false and sort_order 3; a tile without a
            // sort order leaves that key out.
            Json body = Json::object();
            body["is_available"] = box_->isChecked();
            if (sortOrder_) body["sort_order"] = *sortOrder_;
            if (onChanged_) onChanged_(body);
        });
        // paintEvent() draws the rounded background itself; an automatic fill would also colour
        // the corners outside the curve.
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        // A theme without a valid divider colour falls back to the outline variant, so the border
        // is drawn in either case.
        p.setPen(QPen(t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant, 1));
        p.setBrush(t.scaffoldBackground);
        // A pen of width 1 is centred on its path, so the rectangle is pulled in by half a pixel.
        // A tile of 200 by 50 is outlined from 0.5 to 199.5 and from 0.5 to 49.5, which keeps the
        // whole stroke inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    void refresh() {
        subtitle_->setText(box_->isChecked() ? QStringLiteral("فعال در این شعبه")
                                             : QStringLiteral("غیرفعال در این شعبه"));
        subtitle_->update();
    }
    QCheckBox *box_;
    ThemedLabel *subtitle_;
    // Fixed at construction and sent back unchanged with each toggle; empty means the key is not
    // sent.
    std::optional<int> sortOrder_;
    // Receives the complete override body on each toggle; it may be empty, so it is checked before
    // the call.
    std::function<void(Json)> onChanged_;
};

// The returned wrapper has no parent until the caller adds it to a layout. The content becomes its
// direct child, and renderBranches() relies on that: it reaches the wrapper through parentWidget()
// to hide title and content together.
QWidget *section(const QString &title, QWidget *content) {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::s);
    col->addWidget(text(title, 13, 700));
    col->addWidget(content);
    return w;
}

// The layout is a QVBoxLayout in each case, which is what lets callers static_cast the result of
// layout(). Without a parent argument the widget belongs to nobody until it is placed in a layout
// or a sheet.
QWidget *column(QWidget *parent = nullptr) {
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::sm);
    return w;
}

} // namespace

// ---------------------------------------------------------------- category form

CategoryFormPage::CategoryFormPage(CatalogPageContext ctx, std::optional<QString> categoryId,
                                   std::optional<QString> initialMenuId, QObject *parent)
    : QObject(parent), ctx_(std::move(ctx)), categoryId_(std::move(categoryId)) {
    // A new category from a list narrowed to one menu belongs to that menu; "all" names none.
    if (!categoryId_ && initialMenuId && !initialMenuId->isEmpty() && *initialMenuId != QLatin1String("all"))
        menuIds_ << *initialMenuId;
    // The baseline is copied after the preset menu is added. Opened from menu "m1", both lists
    // hold "m1", so the preset does not count as an edit.
    initialMenuIds_ = menuIds_;
    // Without the manage right the form still opens, but its inputs stay disabled and the delete,
    // icon and menu actions are left out or disabled.
    const bool manage = ctx_.canManage();

    // ---- screen 0: the category's own fields
    auto *essential = column();
    essential->setObjectName(QStringLiteral("categoryFormEssential"));
    // The skeleton and the fields share one column, and markDirty() shows one or the other
    // depending on loading_.
    formSkeleton_ = categoryFormSkeleton(essential);
    formSkeleton_->hide();
    essential->layout()->addWidget(formSkeleton_);
    fields_ = column(essential);
    fields_->setObjectName(QStringLiteral("categoryFormFields"));
    essential->layout()->addWidget(fields_);
    auto *e = static_cast<QVBoxLayout *>(fields_->layout());
    e->setSpacing(AppSpacing::md);
    iconBox_ = new QWidget;
    iconBox_->setObjectName(QStringLiteral("categoryIconSection"));
    e->addWidget(iconBox_);
    // An empty holder: renderVenue() puts a selector in it once at least two venues are known.
    venueBox_ = column();
    e->addWidget(venueBox_);
    name_ = new AppTextField;
    name_->setObjectName(QStringLiteral("categoryNameField"));
    name_->setLabel(texts::kCategoryNameLabel);
    name_->setHint(QStringLiteral("مثلاً: نوشیدنی گرم"));
    name_->setEnabled(manage);
    e->addWidget(name_);
    description_ = new AppTextField;
    description_->setObjectName(QStringLiteral("categoryDescriptionField"));
    description_->setLabel(texts::kDescription);
    description_->setMaxLines(3);
    description_->setEnabled(manage);
    e->addWidget(description_);
    active_ = new AppSwitchCard(
        QStringLiteral("وضعیت فعال بودن در کاتالوگ"),
        QStringLiteral("این دسته‌بندی برای مشتریان قابل مشاهده است"), true);
    active_->setObjectName(QStringLiteral("categoryActiveSwitch"));
    active_->setEnabled(manage);
    // The new value is stored before markDirty() runs, because the dirty check reads
    // active_->value() and compares it with initialActive_.
    active_->setOnChanged([this](bool v) {
        active_->setValue(v);
        active_->setDescription(
            v ? QStringLiteral("این دسته‌بندی برای مشتریان قابل مشاهده است")
              : QStringLiteral("این دسته‌بندی در منو پنهان است"));
        markDirty();
    });
    e->addWidget(active_);
    // renderMenus() empties and refills this box on each call, so nothing that has to last should
    // be added to it.
    menusBox_ = column();
    // The menus sit in a bordered box under their title.
    auto *menusFrame = new AppCard(nullptr, QMargins(12, 12, 12, 12));
    menusFrame->setObjectName(QStringLiteral("categoryMenusBox"));
    menusFrame->contentLayout()->addWidget(menusBox_);
    e->addWidget(section(QStringLiteral("منوها"), menusFrame));
    auto *advanced = new AppButton(QStringLiteral("تنظیمات پیشرفته و شعبه‌ها"),
                                   AppButtonType::outline, AppIcon::settings);
    advanced->setObjectName(QStringLiteral("categoryAdvancedButton"));
    // sheet_ is created further down; the lambda reads the member at click time, not here, so the
    // order does not matter.
    connect(advanced, &AppButton::clicked, this, [this] {
        if (sheet_ && sheet_->shownScreen() != 1) sheet_->setCurrentScreenIndex(1);
    });
    e->addWidget(advanced);
    // Stays null for a new category, which has no id to read figures for. Further down it also
    // decides whether the sheet gets a third screen.
    QWidget *statsScreen = nullptr;
    if (categoryId_) {
        // The figures load when the screen is first opened.
        statsScreen = column();
        statsScreen->setObjectName(QStringLiteral("categoryStatsScreen"));
        auto *stats = new AppButton(QStringLiteral("آمار و کارایی دسته‌بندی"),
                                    AppButtonType::outline, AppIcon::analytics);
        stats->setObjectName(QStringLiteral("categoryStatsButton"));
        connect(stats, &AppButton::clicked, this, [this, statsScreen] {
            // metrics_ doubles as the "already built" mark: the first click creates the repository
            // and the view, later clicks just switch the screen.
            if (!metrics_) {
                metrics_ = std::make_unique<RankingsRepository>(ctx_.catalog.api().client().client());
                auto *view = new EntityMetricView(EntityMetricView::Kind::tab, *metrics_, QStringLiteral("categories"),
                                                  *categoryId_);
                view->setObjectName(QStringLiteral("categoryStatsView"));
                statsScreen->layout()->addWidget(view);
            }
            if (sheet_ && sheet_->shownScreen() != 2) sheet_->setCurrentScreenIndex(2);
        });
        e->addWidget(stats);
    }
    // Deleting needs both an existing category and the manage right. In the other cases danger_ is
    // not assigned, so markDirty() tests it before use.
    if (categoryId_ && manage) {
        danger_ = new AppDangerZoneSection(
            texts::kDeleteCategory,
            QStringLiteral(
                "با حذف این دسته‌بندی، غذاهای داخل آن حذف نمی‌شوند اما از این دسته جدا می‌شوند. این عملیات غیرقابل بازگشت است."),
            texts::kDeleteCategory, [this] { common::spawn(confirmDelete(), QStringLiteral("category delete")); });
        danger_->setObjectName(QStringLiteral("categoryDangerZone"));
        e->addWidget(danger_);
    }

    // ---- screen 1: per-branch availability
    auto *branchesScreen = column();
    branchesBox_ = column();
    static_cast<QVBoxLayout *>(branchesScreen->layout())
        ->addWidget(section(QStringLiteral("اولویت و دسترسی در هر شعبه"), branchesBox_));

    // Called once for each of the first two screens. Both buttons are collected in saves_, so
    // markDirty() keeps them in the same state whichever screen is shown.
    auto footer = [this, manage] {
        auto *f = column();
        auto *button = new AppButton(QStringLiteral("ذخیره"), AppButtonType::primary, AppIcon::none);
        // The name depends on whether saves_ is still empty: the first call yields
        // categorySaveButton, the second categorySaveButton2. Swapping the calls below, or
        // appending to saves_ earlier, would swap or change the names.
        button->setObjectName(saves_.isEmpty() ? QStringLiteral("categorySaveButton")
                                               : QStringLiteral("categorySaveButton2"));
        // Starts disabled; the markDirty() call at the end of the constructor decides whether it
        // may be used.
        button->setEnabled(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("category save")); });
        f->layout()->addWidget(button);
        if (!manage) {
            auto *note = new ThemedLabel(texts::kNoEditRight, AppTypography::font(12), roles::error);
            note->setAlignment(Qt::AlignCenter);
            f->layout()->addWidget(note);
        }
        saves_ << button;
        return f;
    };

    QiroBottomSheet::Params p;
    QiroBottomSheetScreen s0;
    s0.title = categoryId_ ? texts::kEditCategory : texts::kAddCategory;
    s0.subtitle = categoryId_ ? QStringLiteral("مدیریت و ویرایش مشخصات دسته‌بندی")
                              : QStringLiteral("ایجاد دسته جدید در منو");
    s0.body = essential;
    s0.footer = essentialFooter_ = footer();
    if (categoryId_) {
        // Created in edit mode only. syncHeader() fills it with the active or inactive chip and
        // skips it when it is not there.
        statusChip_ = new QWidget;
        statusChip_->setObjectName(QStringLiteral("categoryFormStatusChip"));
        new QHBoxLayout(statusChip_);
        statusChip_->layout()->setContentsMargins(0, 0, 0, 0);
        s0.trailing = statusChip_;
    }
    QiroBottomSheetScreen s1;
    s1.title = QStringLiteral("تنظیمات پیشرفته و شعبه‌ها");
    s1.subtitle = QStringLiteral("شعب و اولویت نمایش");
    s1.body = branchesScreen;
    s1.footer = footer();
    // The position in this list is the screen index used elsewhere: 0 for the fields, 1 for the
    // branches and 2 for the figures. A screen inserted between them would shift the indexes in
    // the click handlers, save() and syncHeader().
    p.screens = {s0, s1};
    if (statsScreen) {
        QiroBottomSheetScreen s2;
        s2.title = QStringLiteral("آمار و کارایی دسته‌بندی");
        s2.body = statsScreen;
        s2.showFooter = false;
        p.screens.push_back(s2);
    }
    p.discardTitle = kDirtyTitle;
    sheet_ = new QiroBottomSheet(std::move(p));
    sheet_->setObjectName(QStringLiteral("categoryFormSheet"));
    // Replaces the parent passed to the constructor: the sheet now owns the page, and deleting the
    // sheet deletes the page with it. This is why show() can return the sheet alone.
    setParent(sheet_);

    // A message under a field goes once the field is edited.
    connect(name_->controller(), &AppTextController::textChanged, this, [this](const QString &) {
        name_->setErrorText(std::nullopt);
        markDirty();
    });
    connect(description_->controller(), &AppTextController::textChanged, this, [this](const QString &) {
        description_->setErrorText(std::nullopt);
        markDirty();
    });
    // First drawing, before any data has arrived: the menu and branch sections show their
    // skeletons and the venue box stays empty.
    renderIcon();
    renderMenus();
    renderBranches();
    renderVenue();
    // Has to follow the creation of the sheet and of both footers, because it sets the state of
    // the buttons, the unsaved flag and the screen titles in one go.
    markDirty();
    if (ctx_.tracker)
        ctx_.tracker->trackView(categoryId_.value_or(QStringLiteral("new")), QStringLiteral("catalog_category_form"));
    // The two coroutines run independently and either may finish first. If load() wins, the chosen
    // menu ids are already set and the chips get their names when loadChoices() draws the menus
    // again; both therefore call the render methods themselves.
    common::spawn(loadChoices(), QStringLiteral("category form choices"));
    if (categoryId_) common::spawn(load(), QStringLiteral("category form load"));
}

// Coroutines hold their own copy of the shared pointer, so they can still read the false after the
// page's members are gone.
CategoryFormPage::~CategoryFormPage() { *alive_ = false; }

// The result is whatever the sheet was closed with: the JSON body as a string for a new category,
// or true after a save or a delete. Callers have to check the type before reading it.
QCoro::Task<std::optional<QVariant>> CategoryFormPage::show(QWidget *context, CatalogPageContext ctx,
                                                            std::optional<QString> categoryId,
                                                            std::optional<QString> initialMenuId) {
    auto builder = [ctx, categoryId, initialMenuId]() -> QWidget * {
        // Opened from elsewhere (the foods list, a quick action), the form is
        // still only the notice without the view right.
        if (!ctx.canView()) {
            auto *denied = new QiroBottomSheet(QiroBottomSheet::titled(texts::kCategoriesTitle));
            denied->setObjectName(QStringLiteral("categoryFormUnauthorized"));
            denied->setBody(new UnauthorizedPageView(texts::kCategoriesTitle));
            return denied;
        }
        // The page makes itself a child of its sheet, so it needs no owner here even though just
        // the sheet is returned.
        auto *page = new CategoryFormPage(ctx, categoryId, initialMenuId);
        return page->sheet();
    };
    co_return co_await QiroBottomSheet::show(context, builder);
}

// Menus and venues are read one after the other with separate error handling, so a failed menu
// read still lets the venues and branches load. The sections are drawn as soon as their own data
// is there.
QCoro::Task<void> CategoryFormPage::loadChoices() {
    // Copied before the first co_await. After a suspension the page may have been destroyed, and
    // then even reading alive_ through this would be invalid; the same check is repeated in the
    // catch blocks.
    const auto alive = alive_;
    CatalogModule &catalog = ctx_.catalog;
    VenuesFeature *venues = ctx_.venues;
    auto &menus = catalog.state().menus();
    try {
        const auto list = co_await menus.future();
        if (!*alive) co_return;
        menus_ = list.items;
    } catch (...) {
        if (!*alive) co_return;
        menusError_ = QStringLiteral("خطا در دریافت منوها");
    }
    // Set after a failure as well, since renderMenus() shows the skeleton until this is true and
    // only then looks at menusError_.
    menusLoaded_ = true;
    renderMenus();
    // Without a venues feature the lists stay empty and branchesLoaded_ is still set below, so the
    // branch section ends with its "none" text and not with a lasting skeleton.
    if (venues) {
        try {
            const auto grouped = co_await venues->api().getAllGroupedBranches();
            if (!*alive) co_return;
            for (const Venue &v : grouped.data) {
                // The grouped answer is flattened: two venues with two branches each give two
                // entries in venues_ and four in branches_.
                venues_ << qMakePair(v.id, v.name);
                for (const Branch &b : v.branches)
                    branches_ << qMakePair(b.id, b.name);
            }
        } catch (...) {
            if (!*alive) co_return;
            branchesFailed_ = true;
        }
    }
    branchesLoaded_ = true;
    // A new category takes the selected venue when it is listed, else the first one.
    if (!categoryId_ && !venueId_ && !venues_.isEmpty()) {
        const auto selected = ctx_.selectedVenueId();
        // The first venue is the fallback and the loop replaces it on a match. With venues A and B
        // listed, a selected B gives B, while no selection or an unlisted C leaves A.
        venueId_ = venues_.first().first;
        for (const auto &v : venues_)
            if (selected && v.first == *selected) venueId_ = v.first;
    }
    renderBranches();
    renderVenue();
    markDirty();
}

// Reads the stored category into locals and writes the form after the await. It dereferences
// categoryId_, so it may be started in edit mode only.
QCoro::Task<void> CategoryFormPage::load() {
    const auto alive = alive_;
    // Hides the fields and disables saving until the answer is in; anything typed before that
    // would be overwritten by the loaded values.
    loading_ = true;
    markDirty();
    const QString id = *categoryId_;
    CatalogRepository &repo = ctx_.catalog.repository();
    // Both outcomes are kept in locals, so one alive check after the try block covers success and
    // failure before any member is touched.
    std::exception_ptr failure;
    std::optional<Category> category;
    try {
        category = (co_await repo.getCategory(id)).data;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    loading_ = false;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در دریافت اطلاعات"), sheet_,
                             userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات")));
        markDirty();
        co_return;
    }
    // The initial copies are set before the widgets receive the values, because the dirty check
    // compares against them. The closing markDirty() then sees equal pairs, and the form starts
    // out unchanged.
    initialName_ = category->name;
    initialDescription_ = category->description.value_or(QString());
    initialActive_ = category->isActive;
    // The form has no input for the sort order; it is kept so that payload() sends the stored
    // number back instead of resetting it.
    sortOrder_ = category->sortOrder;
    menuIds_.clear();
    for (const auto &m : category->menus)
        menuIds_ << m.id;
    initialMenuIds_ = menuIds_;
    venueId_ = initialVenueId_ = category->venueId;
    // The current and the initial id get the same value, so a loaded icon is not an edit. Without
    // an icon both are left as they were.
    if (category->icon) iconId_ = initialIconId_ = category->icon->id;
    icon_ = category->icon;
    renderIcon();
    name_->controller()->setText(initialName_);
    description_->controller()->setText(initialDescription_);
    active_->setValue(initialActive_);
    renderMenus();
    renderVenue();
    markDirty();
}

// Recomputed from scratch on each call, so typing a change and undoing it makes the form clean
// again. Text is compared untrimmed: "Tea " differs from "Tea".
bool CategoryFormPage::isFormDirty() const {
    if (name_->text() != initialName_) return true;
    if (description_->text() != initialDescription_) return true;
    if (active_->value() != initialActive_) return true;
    // Compared as sets, so order does not matter: the menus a, b and b, a are equal, while a alone
    // against a, b is a change.
    const QSet<QString> now(menuIds_.begin(), menuIds_.end()), before(initialMenuIds_.begin(), initialMenuIds_.end());
    if (now != before) return true;
    if (venueId_ != initialVenueId_) return true;
    if (iconId_ != initialIconId_) return true;
    // A pending override counts by its presence. Ticking a branch off and on again leaves an entry
    // behind, so the form stays dirty until a save clears it.
    return !overrides_.isEmpty();
}

// The one place that turns state into enabled, visible and busy widgets. Call it after changing a
// form value, saving_ or loading_, or the buttons and the sheet's unsaved flag keep their old
// state.
void CategoryFormPage::markDirty() {
    const bool dirty = isFormDirty();
    for (AppButton *b : saves_) {
        // Saving needs the right, a change and an idle form. A manager with an edited name still
        // gets a disabled button while a save or a load is running.
        b->setEnabled(ctx_.canManage() && dirty && !saving_ && !loading_);
        b->setLoading(saving_);
    }
    if (danger_) danger_->setBusy(saving_);
    // loading_ is left out here because the fields are hidden during a load anyway.
    const bool editable = ctx_.canManage() && !saving_;
    name_->setEnabled(editable);
    description_->setEnabled(editable);
    active_->setEnabled(editable);
    // While the category loads its rows wait behind a placeholder, and so does the footer.
    if (formSkeleton_) formSkeleton_->setVisible(loading_);
    if (fields_) fields_->setVisible(!loading_);
    if (essentialFooter_) essentialFooter_->setVisible(!loading_);
    if (sheet_) sheet_->setHasUnsavedChanges(dirty);
    syncHeader();
}

// Mirrors the form into the sheet's headers as the user types: the name becomes the title of the
// first screen and the subtitle of the others. An empty name falls back to the fixed texts, except
// on the figures screen.
void CategoryFormPage::syncHeader() {
    if (!active_ || !name_) return;
    const bool on = active_->value();
    active_->setDescription(
        on ? QStringLiteral("این دسته‌بندی برای مشتریان قابل مشاهده است")
           : QStringLiteral("این دسته‌بندی در منو پنهان است"));
    if (statusChip_) {
        // The chip's kind is chosen when it is made, so the old one is dropped and a new one added
        // at each update.
        clearLayout(statusChip_->layout(), ClearedWidgets::detached);
        statusChip_->layout()->addWidget(on ? AppStatusChip::success(QStringLiteral("فعال"))
                                            : AppStatusChip::inactive(QStringLiteral("غیرفعال")));
    }
    if (!sheet_) return;
    const QString typed = name_->text();
    sheet_->renameScreen(0, typed.isEmpty() ? (categoryId_ ? texts::kEditCategory : texts::kAddCategory) : typed,
                         categoryId_ ? QStringLiteral("مدیریت و ویرایش مشخصات دسته‌بندی")
                                     : QStringLiteral("ایجاد دسته جدید در منو"));
    sheet_->renameScreen(1, QStringLiteral("تنظیمات پیشرفته و شعبه‌ها"),
                         typed.isEmpty() ? QStringLiteral("شعب و اولویت نمایش") : typed);
    // The third screen was added under the same categoryId_ condition, so index 2 is valid here.
    if (categoryId_) sheet_->renameScreen(2, QStringLiteral("آمار و کارایی دسته‌بندی"), typed);
}

// The same full body serves create and update. The name " Tea " with no description, icon or menus
// gives name "Tea", description null, icon_id null and an empty menu_ids array; an unset or empty
// venue is left out entirely.
Json CategoryFormPage::payload() const {
    Json body = Json::object();
    body["name"] = name_->text().trimmed().toStdString();
    if (venueId_ && !venueId_->isEmpty()) body["venue_id"] = venueId_->toStdString();
    const QString description = description_->text().trimmed();
    body["description"] = description.isEmpty() ? Json() : Json(description.toStdString());
    body["sort_order"] = sortOrder_;
    body["is_active"] = active_->value();
    Json menus = Json::array();
    for (const auto &id : menuIds_)
        menus.push_back(id.toStdString());
    body["menu_ids"] = menus;
    body["icon_id"] = iconId_ ? Json(iconId_->toStdString()) : Json();
    return body;
}

// The icon section: the chosen icon (or the category symbol) with the
// controls that pick, change or remove it.
void CategoryFormPage::renderIcon() {
    QVBoxLayout *box = freshColumn(iconBox_);
    const bool manage = ctx_.canManage();
    auto *frame = new AppCard(nullptr, QMargins(12, 12, 12, 12));
    frame->setObjectName(QStringLiteral("categoryIconBox"));
    frame->setBackgroundColor(withOpacity(AppTheme::of(frame).colors.primary, 0.08)); // the brand teal in both themes
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::md);
    QWidget *picture;
    if (icon_) {
        AppIconTile::Params tp;
        tp.icon = *icon_;
        // Without the manage right onTap is left unset, so the tile just shows the icon.
        if (manage) tp.onTap = [this] { common::spawn(pickIcon(), QStringLiteral("category icon")); };
        picture = new AppIconTile(std::move(tp));
    } else {
        picture = new IconGlyph(int(AppIcon::category), 52);
    }
    // The tile and the placeholder glyph get the same size, so the texts beside them do not move
    // when an icon is chosen or removed.
    picture->setFixedSize(52, 52);
    row->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *title = text(icon_ ? icon_->name : QStringLiteral("آیکون دسته‌بندی"), 14, 700);
    title->setObjectName(QStringLiteral("categoryIconTitle"));
    texts->addWidget(title);
    texts->addWidget(text(icon_ ? QStringLiteral("آیکون اختصاصی دسته‌بندی")
                                : QStringLiteral("افزودن آیکون برای نمایش در منو"),
                          12, 400, true));
    row->addLayout(texts, 1);
    if (manage) {
        auto *pick = new AppButton(icon_ ? QStringLiteral("تغییر") : QStringLiteral("انتخاب"),
                                   icon_ ? AppButtonType::text : AppButtonType::outline,
                                   icon_ ? AppIcon::none : AppIcon::addPhoto);
        pick->setObjectName(QStringLiteral("categoryIconPick"));
        connect(pick, &AppButton::clicked, this,
                [this] { common::spawn(pickIcon(), QStringLiteral("category icon")); });
        row->addWidget(pick);
        if (icon_) {
            auto *remove = new AppIconButton(AppIcon::close, 20, 36);
            remove->setObjectName(QStringLiteral("categoryIconRemove"));
            remove->setToolTip(QStringLiteral("حذف آیکون"));
            remove->setOnPressed([this] { setSelectedIcon(std::nullopt); });
            row->addWidget(remove);
        }
    }
    frame->contentLayout()->addLayout(row);
    box->addWidget(frame);
}

// Keeps the two icon members in step: iconId_ is what the dirty check compares and payload()
// sends, icon_ is what gets drawn. Change the icon through this method, or the picture and the
// saved id can differ.
void CategoryFormPage::setSelectedIcon(std::optional<IconItem> icon) {
    icon_ = std::move(icon);
    iconId_ = icon_ ? std::optional<QString>(icon_->id) : std::nullopt;
    renderIcon();
    markDirty();
}

QCoro::Task<void> CategoryFormPage::pickIcon() {
    const auto alive = alive_;
    const std::optional<QString> current = iconId_;
    const auto picked = co_await IconPackPickerBottomSheet::show(sheet_, ctx_, current);
    // Closing the picker without an answer leaves the current icon alone.
    if (!*alive || !picked) co_return;
    setSelectedIcon(*picked);
}

// overrides_ holds the latest body for each branch, while overrideOrder_ remembers the order in
// which branches were first touched, because a QMap iterates by key. Toggling b2, b1, b2 gives the
// order b2, b1 with the second body for b2.
void CategoryFormPage::setBranchOverride(const QString &branchId, Json body) {
    if (!overrides_.contains(branchId)) overrideOrder_ << branchId;
    overrides_.insert(branchId, std::move(body));
    markDirty();
}

// Validates, locks the form, then either hands the body back or writes the category followed by
// its branch overrides. On failure the form is unlocked with the typed values kept, so the user
// can try again.
QCoro::Task<void> CategoryFormPage::save() {
    // A second click while the first save is still running ends here, so the category is not
    // written twice.
    if (saving_) co_return;
    // A name of blanks counts as empty, because payload() trims it before sending.
    if (name_->text().trimmed().isEmpty()) {
        name_->setErrorText(texts::kCategoryNameRequired);
        // The message sits under the name field on the first screen, but the save button also
        // exists on the second; without the switch the user would not see why nothing happened.
        if (sheet_->shownScreen() != 0) sheet_->setCurrentScreenIndex(0);
        co_return;
    }
    name_->setErrorText(std::nullopt);
    description_->setErrorText(std::nullopt);
    // Set before the redraws below, which read it to disable the menu and venue controls.
    saving_ = true;
    fieldErrors_.clear();
    markDirty();
    renderVenue();
    renderMenus();
    // Taken before the first co_await, so what is sent is the state at the moment of the click.
    const Json body = payload();
    if (ctx_.tracker)
        ctx_.tracker->trackAction(categoryId_ ? QStringLiteral("update_category") : QStringLiteral("create_category"),
                                  categoryId_.value_or(QStringLiteral("new")), QStringLiteral("catalog_category"));
    if (!categoryId_) {
        // Create mode writes nothing: the opener creates the category from the body.
        sheet_->closeWith(QVariant(QString::fromStdString(body.dump())));
        co_return;
    }
    // From here on the writes use locals only. If the page is destroyed while they run, the
    // remaining branch writes still go out, and the alive check after the loop keeps the rest from
    // touching members.
    const auto alive = alive_;
    const QString id = *categoryId_;
    CategoryMutations &mutations = ctx_.catalog.categoryMutations();
    CachedApiClient &client = ctx_.catalog.api().client();
    const QMap<QString, Json> overrides = overrides_;
    const QStringList overrideOrder = overrideOrder_;
    std::exception_ptr failure;
    try {
        co_await mutations.updateCategory(id, body);
    } catch (...) {
        // An error recognised as "queued while offline" is not a failure: the form carries on and
        // closes as after a normal save.
        if (!isOfflineQueued(std::current_exception())) failure = std::current_exception();
    }
    // Branch overrides are written only once the category update has gone through or been queued;
    // a rejected update leaves them pending for the next attempt.
    if (!failure) {
        // Each branch's availability on its own; one failing does not stop the others.
        for (const QString &branchId : overrideOrder) {
            try {
                const QString path =
                    apiPath(QStringLiteral("/v1/vendor/branches/%1/category-overrides/%2"), branchId, id);
                co_await client.put(path, overrides.value(branchId));
            } catch (...) {
            }
        }
    }
    if (!*alive) co_return;
    if (!failure) {
        // The current values become the new baseline and the pending overrides are dropped, so
        // markDirty() clears the sheet's unsaved flag before closeWith() is called.
        initialName_ = name_->text();
        initialDescription_ = description_->text();
        initialActive_ = active_->value();
        initialMenuIds_ = menuIds_;
        initialVenueId_ = venueId_;
        initialIconId_ = iconId_;
        overrides_.clear();
        overrideOrder_.clear();
        saving_ = false;
        markDirty();
        // Said over the page below: the sheet closes with it.
        QWidget *host = sheet_->parentWidget() ? sheet_->parentWidget() : sheet_;
        QiroToast::showSuccess(host,
                               QStringLiteral("تغییرات دسته‌بندی با موفقیت ذخیره شد."),
                               QStringLiteral("ذخیره شد"));
        // True is the answer CategoryDetailPage::edit() waits for before it reads the category
        // again.
        sheet_->closeWith(QVariant(true));
        co_return;
    }
    // Cleared before the error is shown, so that markDirty() and the two redraws at the end make
    // the form editable again.
    saving_ = false;
    markDirty();
    // The stored exception is thrown again just to sort it by type: an AppError brings its own
    // message, anything else gets a general one.
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &err) {
        if (err.code() == AppErrorCode::validation) {
            // The venue selector is rebuilt by renderVenue(), so its message has to be kept in
            // fieldErrors_ until then. The name and description fields last as long as the form
            // and take their messages directly.
            if (auto m = err.errors()[QStringLiteral("venue_id")]) fieldErrors_.insert(QStringLiteral("venue_id"), *m);
            if (auto m = err.errors()[QStringLiteral("name")]) name_->setErrorText(*m);
            if (auto m = err.errors()[QStringLiteral("description")]) description_->setErrorText(*m);
        }
        QiroToast::showError(QStringLiteral("خطا در ثبت"), sheet_, err.message());
    } catch (...) {
        QiroToast::showError(QStringLiteral("خطا"), sheet_, QStringLiteral("خطای ناشناخته رخ داد"));
    }
    renderVenue();
    renderMenus();
}

QCoro::Task<void> CategoryFormPage::confirmDelete() {
    const auto alive = alive_;
    QPointer<QiroBottomSheet> sheet(sheet_);
    const bool ok = co_await AppConfirmDialog::show(
        sheet_, QStringLiteral("حذف"),
        QStringLiteral("آیا از حذف این دسته‌بندی اطمینان دارید؟"),
        texts::kDeleteCategory, QStringLiteral("انصراف"), true);
    if (!*alive || !ok || !sheet) co_return;
    // Uses the name as it stands in the field, even if it was not saved; an empty one is passed as
    // no label.
    const QString name = name_->text().trimmed();
    const std::optional<QString> label = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    // The delete is handed over and not awaited. It gets the sheet's parent as its host where
    // there is one, because the sheet itself closes on the next line.
    ctx_.catalog.categoryMutations().deleteCategoryWithUndo(
        label, sheet_->parentWidget() ? sheet_->parentWidget() : sheet_, *categoryId_);
    // The same answer as after a save, so an opener that reloads on true does so after a delete
    // too.
    sheet_->closeWith(QVariant(true));
}

// The dialog returns the complete new selection, which replaces menuIds_ as a whole. Cancelling
// returns nothing and changes nothing.
QCoro::Task<void> CategoryFormPage::pickMenus() {
    const auto alive = alive_;
    const QList<SearchSelectItem> items = searchItems(menus_, AppIcon::menuBook);
    const QStringList current = menuIds_;
    const auto chosen = co_await SearchSelectDialog::showMulti(sheet_, current, items, QStringLiteral("جستجوی منو..."),
                                                               QStringLiteral("انتخاب منو"));
    if (!*alive || !chosen) co_return;
    menuIds_ = *chosen;
    renderMenus();
    markDirty();
}

// Draws one of four states: skeleton, error text, "none found" or the pick button. Apart from the
// skeleton state, the chips of the chosen menus follow below, so they stay visible even when the
// menu list could not be read.
void CategoryFormPage::renderMenus() {
    clearLayout(menusBox_->layout(), ClearedWidgets::detached);
    const bool manage = ctx_.canManage() && !saving_;
    if (!menusLoaded_) {
        menusBox_->layout()->addWidget(new AppSkeleton(-1, 48, SkeletonShape::roundedRectangle, CornerRadii::all(8)));
        return;
    }
    if (menusError_) {
        menusBox_->layout()->addWidget(new ThemedLabel(*menusError_, AppTypography::font(13), roles::error));
    } else if (menus_.isEmpty()) {
        menusBox_->layout()->addWidget(text(QStringLiteral("هیچ منویی یافت نشد"), 13, 400, true));
    } else {
        auto *pick = new AppButton(QStringLiteral("انتخاب منو..."), AppButtonType::outline, AppIcon::add);
        pick->setObjectName(QStringLiteral("categoryMenusPick"));
        pick->setEnabled(manage);
        connect(pick, &AppButton::clicked, this, [this] { common::spawn(pickMenus(), QStringLiteral("menu pick")); });
        menusBox_->layout()->addWidget(pick);
    }
    if (menuIds_.isEmpty()) return;
    // Chosen menus scroll sideways at their full width instead of being cut at the box's edge.
    auto *chips = new ChipRow(QStringLiteral("categoryMenuChips"));
    for (const QString &id : menuIds_) {
        QString label;
        for (const auto &m : menus_)
            if (m.id == id) label = m.name;
        auto *chip = new AppSelectableChip(label, true);
        chip->setObjectName(QStringLiteral("categoryMenuChip_") + id);
        chip->setEnabled(manage);
        // Unselecting the chip takes the menu out of the category.
        chip->setOnSelected([this, id](bool selected) {
            // Chips are created selected, so being deselected is the one change that needs
            // handling.
            if (selected) return;
            menuIds_.removeAll(id);
            // The redraw waits for the next pass of the event loop because it clears away the very
            // chip whose callback is still running. With this as the context object, the call is
            // dropped if the page is destroyed first.
            QTimer::singleShot(0, this, [this] {
                renderMenus();
                markDirty();
            });
        });
        chips->addChip(chip);
    }
    menusBox_->layout()->addWidget(chips);
}

// Order matters: failed, still loading, none, then the tiles. branchesLoaded_ is set after a
// failure too, so testing for "none" first would report an unreadable list as an empty one.
void CategoryFormPage::renderBranches() {
    clearLayout(branchesBox_->layout(), ClearedWidgets::detached);
    // Branches that could not be read: no section at all, rather than "no branches".
    if (QWidget *sectionBox = branchesBox_->parentWidget()) sectionBox->setVisible(!branchesFailed_);
    if (branchesFailed_) return;
    if (!branchesLoaded_) {
        branchesBox_->layout()->addWidget(
            new AppSkeleton(-1, 80, SkeletonShape::roundedRectangle, CornerRadii::all(8)));
        return;
    }
    if (branches_.isEmpty()) {
        branchesBox_->layout()->addWidget(
            text(QStringLiteral("هیچ شعبه‌ای برای این فروشگاه ثبت نشده است."), 13,
                 400, true));
        return;
    }
    for (const auto &b : branches_) {
        const QString id = b.first;
        // A rebuilt tile takes its state from the pending override, so a toggle survives a redraw:
        // with is_available false stored for the branch, its new tile starts unticked.
        const Json pending = overrides_.value(id, Json::object());
        const bool available = pending.value("is_available", true);
        std::optional<int> sort;
        // Anything but an integer leaves the sort order empty, and the tile then sends no
        // sort_order with its next change.
        if (pending.contains("sort_order") && pending["sort_order"].is_number_integer())
            sort = common::json::checkedNumber<int>(pending["sort_order"]);
        branchesBox_->layout()->addWidget(new BranchCategoryOverrideTile(
            id, b.second, ctx_.canManage(), available, sort, [this, id](Json body) { setBranchOverride(id, body); }));
    }
}

// With fewer than two venues there is nothing to choose, so no selector is shown; venueId_ may
// still be set and payload() sends it all the same.
void CategoryFormPage::renderVenue() {
    clearLayout(venueBox_->layout(), ClearedWidgets::detached);
    if (venues_.size() < 2) return;
    VenueSelectorField::Params p;
    for (const auto &v : venues_)
        p.venues << VenueChoice{v.first, v.second, 0};
    p.selectedVenueId = venueId_;
    p.enabled = ctx_.canManage() && !saving_;
    if (fieldErrors_.contains(QStringLiteral("venue_id"))) p.errorText = fieldErrors_.value(QStringLiteral("venue_id"));
    p.onChanged = [this](const QString &id) {
        venueId_ = id;
        // Removes the stored message, so the next redraw does not bring back an error about a
        // venue that is no longer chosen.
        fieldErrors_.remove(QStringLiteral("venue_id"));
        markDirty();
    };
    venueBox_->layout()->addWidget(new VenueSelectorField(p));
}

// ---------------------------------------------------------------- quick create

QCoro::Task<std::optional<SearchSelectItem>> CategoryQuickCreateSheet::show(QWidget *context, CatalogPageContext ctx,
                                                                            std::optional<QString> initialName,
                                                                            std::optional<QString> venueId) {
    // Captures copies of the arguments, so the builder does not depend on the caller's variables.
    auto builder = [ctx, initialName, venueId]() -> QWidget * {
        auto *body = column();
        auto *field = new AppTextField;
        field->setObjectName(QStringLiteral("quickCategoryName"));
        field->setLabel(QStringLiteral("نام دسته‌بندی"));
        field->setHint(QStringLiteral("مثلاً: نوشیدنی گرم، پیتزا، پیش‌غذا..."));
        field->setAutofocus(true);
        field->controller()->setText(initialName.value_or(QString()));
        body->layout()->addWidget(field);
        auto *footer = new QWidget;
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(AppSpacing::md);
        auto *cancel = new AppButton(texts::kCancel, AppButtonType::outline);
        auto *submit = new AppButton(QStringLiteral("ثبت و انتخاب"), AppButtonType::primary, AppIcon::check);
        submit->setObjectName(QStringLiteral("quickCategorySubmit"));
        row->addWidget(cancel, 2);
        row->addWidget(submit, 3); // its label is the longer one
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("دسته‌بندی جدید");
        p.subtitle = QStringLiteral("ایجاد و انتخاب سریع دسته‌بندی");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("categoryQuickCreateSheet"));
        // Closing with an empty answer makes show() return no item.
        QObject::connect(cancel, &AppButton::clicked, sheet, [sheet] { sheet->closeWith(std::nullopt); });
        // The button and the Enter key each get their own copy of run; the shared flag is what
        // lets one of them see that the other has already started a request.
        auto submitting = std::make_shared<bool>(false);
        auto run = [ctx, venueId, field, submit, cancel, sheet, submitting]() {
            const QString name = field->text().trimmed();
            if (name.isEmpty() || *submitting) return;
            *submitting = true;
            submit->setLoading(true);
            submit->setEnabled(false);
            cancel->setEnabled(false);
            field->setEnabled(false);
            // This lambda captures nothing and takes what it needs as parameters, because a
            // coroutine keeps its parameters in its frame, while captures would live in a closure
            // that is gone once run returns. The widgets come as QPointers, since the sheet may
            // close during the request.
            auto task = [](CatalogPageContext c, QPointer<QiroBottomSheet> s, QString n, std::optional<QString> venue,
                           QPointer<AppButton> ok, QPointer<AppButton> no, QPointer<AppTextField> f,
                           std::shared_ptr<bool> busy) -> QCoro::Task<void> {
                Json body = Json::object();
                body["name"] = n.toStdString();
                if (venue && !venue->isEmpty()) body["venue_id"] = venue->toStdString();
                std::exception_ptr failure;
                std::optional<Category> created;
                try {
                    created = co_await c.catalog.categoryMutations().createCategory(body);
                } catch (...) {
                    failure = std::current_exception();
                }
                // With the sheet gone there is nothing left to close or unlock, and the outcome of
                // the request is not reported.
                if (!s) co_return;
                if (created) {
                    if (c.tracker)
                        c.tracker->trackAction(
                            QStringLiteral("create"), created->id, QStringLiteral("category"),
                            Json::object({{"name", created->name.toStdString()}, {"source", "quick_create_sheet"}}));
                    QVariantMap item;
                    item.insert(QStringLiteral("value"), created->id);
                    item.insert(QStringLiteral("label"), created->name);
                    s->closeWith(QVariant(item));
                    co_return;
                }
                QString message = userMessage(failure);
                // The prefix is 10 characters long, so mid(10) cuts exactly that: "Exception: no
                // name" becomes "no name".
                if (message.startsWith(QLatin1String("Exception:"))) message = message.mid(10).trimmed();
                QiroToast::showError(texts::kCreateCategoryFailed, s, message);
                *busy = false;
                // After an error the controls are released one by one, each only if it still
                // exists; the typed name stays for another try.
                if (ok) {
                    ok->setLoading(false);
                    ok->setEnabled(true);
                }
                if (no) no->setEnabled(true);
                if (f) f->setEnabled(true);
            };
            common::spawn(task(ctx, QPointer<QiroBottomSheet>(sheet), name, venueId, QPointer<AppButton>(submit),
                               QPointer<AppButton>(cancel), QPointer<AppTextField>(field), submitting),
                          QStringLiteral("quick category"));
        };
        QObject::connect(submit, &AppButton::clicked, sheet, run);
        QObject::connect(field, &AppTextField::submitted, sheet, [run](const QString &) { run(); });
        return sheet;
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    // Only a map means a category was created. A cancelled sheet or an answer of another type
    // yields no item.
    if (!result || result->typeId() != QMetaType::QVariantMap) co_return std::nullopt;
    const QVariantMap map = result->toMap();
    SearchSelectItem item;
    item.value = map.value(QStringLiteral("value")).toString();
    item.label = map.value(QStringLiteral("label")).toString();
    co_return item;
}

// ---------------------------------------------------------------- category detail

CategoryDetailPage::CategoryDetailPage(CatalogPageContext context, QString categoryId, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), categoryId_(std::move(categoryId)) {
    setObjectName(QStringLiteral("categoryDetailPage"));
    QVBoxLayout *outer = nullptr;
    header_ = detailPageFrame(this, ctx_.canView(), texts::kCategoriesTitle, outer);
    // Without the view right there is no header and nothing is loaded. The null body_ makes a
    // later render() return at once.
    if (!header_) {
        loading_ = false;
        body_ = nullptr;
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, AppSpacing::lg);
    body_->setSpacing(AppSpacing::md);
    scroll->setWidget(content);
    // A push past the top (or F5) reads the category and its foods again.
    auto *pull = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { co_await loadData(); });
    pull->setObjectName(QStringLiteral("categoryDetailRefresh"));
    pull->setChild(scroll);
    outer->addWidget(pull, 1);
    render();
    common::spawn(loadData(), QStringLiteral("category detail"));
}

CategoryDetailPage::~CategoryDetailPage() {
    delete metric_; // before the source it reads
}

// The earlier category_ and foods_ stay in place during a reload, so the page keeps its content;
// render() shows the skeleton only when there is no category yet.
QCoro::Task<void> CategoryDetailPage::loadData() {
    QPointer<CategoryDetailPage> self(this);
    loading_ = true;
    error_.clear();
    render();
    CatalogRepository &repo = ctx_.catalog.repository();
    const QString id = categoryId_;
    std::exception_ptr failure;
    std::optional<Category> category;
    std::vector<Food> foods;
    try {
        // QCoro tasks start when they are created, so both requests are under way before the first
        // await and do not wait for each other.
        auto first = repo.getCategory(id);
        auto second = repo.getCategoryFoods(id, std::nullopt, {}, 1);
        category = (co_await std::move(first)).data;
        foods = (co_await std::move(second)).data;
    } catch (...) {
        // One failed request fails the whole load: the results are still in locals, so category_
        // and foods_ keep their earlier, matching values.
        failure = std::current_exception();
    }
    if (!self) co_return;
    loading_ = false;
    if (failure) {
        // A 404 gets its own text, which covers a missing category as well as one without access;
        // other failures go through userMessage() with a general fallback.
        const auto status = httpStatusOf(failure);
        if (status && *status == 404)
            error_ = QStringLiteral("دسته‌بندی یافت نشد یا به آن دسترسی ندارید.");
        else
            error_ = userMessage(
                failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات دسته‌بندی"));
    } else {
        category_ = std::move(category);
        foods_ = std::move(foods);
    }
    render();
    // Sent after a failed load as well, so it means "finished" and not "succeeded".
    emit loaded();
}

// Rebuilds header and body from the current fields and may be called at any time. Two widgets are
// carried over between calls: the floating button and the metric card.
void CategoryDetailPage::render() {
    if (!body_) return;
    // The bar: the name, the back control and, for a manager, the edit action.
    clearLayout(header_->layout(), ClearedWidgets::detached);
    QList<QWidget *> actions;
    if (category_ && ctx_.canManage()) {
        auto *edit = new AppButton(texts::kEditCategory, AppButtonType::outline, AppIcon::edit);
        edit->setObjectName(QStringLiteral("categoryEditButton"));
        connect(edit, &AppButton::clicked, this,
                [this] { common::spawn(this->edit(), QStringLiteral("category edit")); });
        actions << edit;
    }
    header_->layout()->addWidget(catalogPageHeader(ctx_, category_ ? category_->name : texts::kCategoryDetail,
                                                   QStringLiteral("/categories"), actions));

    // Made once, so a reload does not play its grow again.
    const bool canAttach = category_ && ctx_.canManage();
    if (canAttach && !attach_) {
        attach_ = new ExtendedFloatingButton(AppIcon::link, QStringLiteral("افزودن غذا"), this);
        attach_->setObjectName(QStringLiteral("categoryAttachFood"));
        connect(attach_, &QAbstractButton::clicked, this,
                [this] { common::spawn(attachFood(), QStringLiteral("category attach food")); });
        attach_->show();
    } else if (!canAttach && attach_) {
        delete attach_;
    }
    // The list's end stays clear of the floating button.
    body_->setContentsMargins(0, 0, 0, attach_ ? ExtendedFloatingButton::bodyBottomRoom(this) : AppSpacing::lg);

    // The analytics card outlives the renders: its figures are read once.
    if (metric_) {
        // Taken out of the layout before clearLayout() empties it, or the card would be cleared
        // with the rest. It is also hidden, so it does not linger over a skeleton or an error; it
        // is shown again once it is back in the body.
        body_->removeWidget(metric_);
        metric_->hide();
    }
    clearLayout(body_, ClearedWidgets::detached);
    if (loading_ && !category_) {
        body_->addWidget(new CategoryDetailSkeleton);
        body_->addStretch();
        return;
    }
    // The error takes over the page only when there is no category to show.
    if (!error_.isEmpty() && !category_) {
        QPointer<CategoryDetailPage> self(this);
        addLoadError(body_, error_, QStringLiteral("categoryDetailRetry"), true, [self] {
            if (self) common::spawn(self->loadData(), QStringLiteral("category retry"));
        });
        return;
    }
    // The returns above deal with loading and failure while no category is held, so category_ can
    // be dereferenced from here on.
    body_->addWidget(detailCard(QStringLiteral("categoryDetailCard"), texts::kCategoryDetail, category_->description,
                                category_->isActive));
    // The card is given a reference to the repository in metrics_, so the repository has to exist
    // first and last longer; the destructor deletes the card early for the same reason.
    if (!metric_) {
        metrics_ = std::make_unique<RankingsRepository>(ctx_.catalog.api().client().client());
        metric_ =
            new EntityMetricView(EntityMetricView::Kind::card, *metrics_, QStringLiteral("categories"), categoryId_);
        metric_->setObjectName(QStringLiteral("categoryMetricCard"));
    }
    // Repeated on each render because an edit may have changed the name while the card stayed. The
    // cast holds since metric_ is only ever assigned an EntityMetricView.
    static_cast<EntityMetricView *>(metric_.data())->setEntityName(category_->name);
    body_->addWidget(metric_);
    metric_->show();
    body_->addSpacing(4);
    body_->addWidget(heading(QStringLiteral("غذاهای این دسته‌بندی"), 18));
    if (foods_.empty()) {
        auto *none = new AppCard(nullptr, QMargins(16, 16, 16, 16));
        none->contentLayout()->addWidget(text(
            QStringLiteral(
                "هیچ غذایی در این دسته‌بندی وجود ندارد. از طریق دکمه پایین اضافه کنید."),
            14, 400, true));
        body_->addWidget(none);
    } else {
        for (const Food &f : foods_) {
            auto *food = new FoodCard(foodCard(f), false);
            food->setObjectName(QStringLiteral("categoryFood_") + f.id);
            body_->addWidget(food);
        }
    }
    body_->addStretch();
}

// The form can also close with nothing or with a string, so the type is checked before the value
// is read. Only true, from a save or a delete, leads to a reload.
QCoro::Task<void> CategoryDetailPage::edit() {
    QPointer<CategoryDetailPage> self(this);
    const auto result = co_await CategoryFormPage::show(this, ctx_, categoryId_);
    if (!self || !result || result->typeId() != QMetaType::Bool || !result->toBool()) co_return;
    co_await loadData();
}

// Supplies pickAndAttach() with two callbacks, one that lists the foods and one that attaches the
// chosen one, and reloads the page only if something was attached.
QCoro::Task<void> CategoryDetailPage::attachFood() {
    QPointer<CategoryDetailPage> self(this);
    CatalogRepository &repo = ctx_.catalog.repository();
    const QString id = categoryId_;
    // Every food of the vendor: a picker that stopped at the first page hid the rest.
    AttachCandidates candidates = [&repo]() -> QCoro::Task<QList<SearchSelectItem>> {
        // Held in a named local so that the function object stays alive in this coroutine's frame
        // while fetchAllPages() is awaited and calls it page by page.
        const std::function<QCoro::Task<PageAnswer<Food>>(int)> fetch =
            [&repo](int page) -> QCoro::Task<PageAnswer<Food>> {
            const ApiResponse<CatalogRepository::Foods> answer = co_await repo.getFoods(page);
            co_return PageAnswer<Food>::from(answer);
        };
        const QList<Food> foods = co_await fetchAllPages(fetch);
        co_return searchItems(foods, AppIcon::fastfood);
    };
    // The id is captured by value, so the call does not depend on the page still being there.
    AttachCall attach = [&repo, id](Json body) -> QCoro::Task<void> { co_await repo.attachFoodToCategory(id, body); };
    AttachTexts texts{QStringLiteral("افزودن غذا به دسته‌بندی"), QStringLiteral("جستجوی غذا..."),
                      QStringLiteral("خطا در دریافت لیست غذاها"), QStringLiteral("خطا در اتصال غذا: "), "food_id"};
    const bool attached = co_await pickAndAttach(this, candidates, attach, texts);
    if (!self || !attached) co_return;
    // The shared catalogue state is invalidated as well, because the attach changes more than this
    // page shows; loadData() refreshes just this page's own fields.
    ctx_.catalog.state().invalidateCatalog();
    co_await loadData();
}

} // namespace qiro::app::catalog
