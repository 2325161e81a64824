/*
 * Builds the page that lists a vendor's menus, narrows it by text, active state and branch, and
 * starts the flows that add, edit, assign, schedule and delete menus. Rows come from the catalog's
 * menus state and passesFilters runs over the items already loaded, so a filter change just syncs
 * the list. Forms and sheets run as coroutines that hold the page through a QPointer and test it
 * after a suspension, since the page may be gone by then. A flow that ends with true invalidates
 * the menus state the list is built on. After a sync or a resize, fitCards rewrites the count and
 * the card heights.
 */
#include "features/catalog/presentation/catalog_list_filters.h"
#include "features/catalog/presentation/catalog_pages.h"

#include "common/async/clock.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/network_online_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/menu_sheets.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/extended_fab.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include "shared/components/qiro_refresh_indicator.h"
#include <QVBoxLayout>
#include <algorithm>

namespace qiro::app::catalog {

using namespace parts;

// Order matters here: callbacks made before the list exists test list_ when they run, and the
// first renderBranchRow and fitCards come last because they need the row, the count and the list
// in place.
MenusListPage::MenusListPage(CatalogPageContext context, QWidget *parent) : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("menusListPage"));
    auto *outer = new QVBoxLayout(this);
    // No bottom margin, so the list runs to the page's lower edge; the space under the last card
    // comes from the list's own margins.
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    outer->setSpacing(AppSpacing::md);
    if (!ctx_.canView()) {
        outer->addWidget(new UnauthorizedPageView(texts::kMenusTitle));
        // The refused page still gets resize events, and fitCards relies on this null to do
        // nothing.
        list_ = nullptr;
        return;
    }
    // Adding is the speed dial's one action, for a role that manages the menus.
    if (ctx_.speedDial && ctx_.canManage()) {
        const SpeedDialOption add{NavGlyph::restaurantMenu, texts::kAddMenu, [this] { addMenu(); }};
        auto *dial = SpeedDialRegistrar::options(*ctx_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("menusSpeedDial"));
    }
    outer->addWidget(catalogPageHeader(ctx_, texts::kMenusTitle, QStringLiteral("/menus"), {}, true));
    if (ctx_.canManage()) {
        // A whole catalog at once: typed in the wizard, or read from a menu's picture.
        auto *wizard = new AppButton(QStringLiteral("ساخت سریع کاتالوگ"), AppButtonType::outline, AppIcon::grid);
        wizard->setObjectName(QStringLiteral("catalogWizardButton"));
        connect(wizard, &AppButton::clicked, this, [this] { common::spawn(openWizard(), QStringLiteral("wizard")); });
        auto *import = new AppButton(QStringLiteral("واردسازی هوشمند"), AppButtonType::ai, AppIcon::sparkle);
        import->setObjectName(QStringLiteral("catalogImportButton"));
        import->setMinimumWidth(import->sizeHint().width() + 32);
        connect(import, &AppButton::clicked, this, [this] { common::spawn(openImport(), QStringLiteral("import")); });
        outer->addWidget(buttonRow({wizard, import}, Qt::AlignLeading));
    }
    auto *searchRow = new QHBoxLayout;
    auto *search = searchField(QStringLiteral("menusSearch"), QStringLiteral("جستجو در منوها..."));
    // Filtering follows the typing: every text change goes straight to setSearchQuery, with no
    // submit step.
    connect(search->controller(), &AppTextController::textChanged, this,
            [this](const QString &t) { setSearchQuery(t); });
    searchRow->addWidget(search, 1);
    auto *filter = new AppFilterButton([this] {
        // The page may be destroyed while the filter sheet is open, so the coroutine gets a
        // guarded pointer as its parameter instead of capturing this.
        QPointer<MenusListPage> self(this);
        auto run = [](QPointer<MenusListPage> page) -> QCoro::Task<void> {
            if (!page) co_return;
            const auto chosen = co_await statusFilter(page, QStringLiteral("فیلتر منوها"),
                                                      QStringLiteral("محدودسازی لیست منوها بر اساس وضعیت فعالیت"),
                                                      QStringLiteral("وضعیت منو"), page->status_);
            // Two separate tests: the page must still exist, and the sheet must have given an
            // answer. Without an answer the current status_ stays as it was.
            if (page && chosen) page->setStatusFilter(*chosen);
        };
        common::spawn(run(self), QStringLiteral("menus filter"));
    });
    filter->setObjectName(QStringLiteral("menusFilterButton"));
    // Kept so that setStatusFilter can later show on the button whether a status filter is set.
    filterButton_ = filter;
    searchRow->addWidget(filter);
    outer->addLayout(searchRow);
    // The header's branch choice filters this list: the row says so, and offers the switch itself.
    branchRow_ = new QVBoxLayout;
    branchRow_->setContentsMargins(0, 0, 0, 0);
    branchRow_->setSpacing(AppSpacing::s);
    outer->addLayout(branchRow_);
    // The count of the menus shown, above the cards only.
    count_ = new AppListCountHeader(QString());
    count_->setObjectName(QStringLiteral("menusCount"));
    PagedListPage::Params lp;
    lp.name = QStringLiteral("menus");
    // The header starts with an empty text; fitCards fills it in after the list has its rows.
    lp.rowsHeader = count_;
    lp.loadingView = new MenusListSkeleton;
    lp.errorTitle = QStringLiteral("خطا در دریافت منوها");
    lp.emptyTitle = QStringLiteral("منویی یافت نشد");
    lp.emptyDescription = QStringLiteral("هنوز منویی در این بخش ثبت نشده است.");
    lp.filteredEmptyDescription = QStringLiteral("منویی با این فیلتر یا جستجو پیدا نشد.");
    lp.emptyIcon = AppIcon::menuBook;
    // The empty state offers the same addMenu as the speed dial, under the same right, so a viewer
    // sees the text without a button.
    if (ctx_.canManage()) {
        lp.emptyActionLabel = texts::kAddMenu;
        lp.onEmptyAction = [this] { addMenu(); };
    }
    // Out of reach with nothing on this device: the offline notice, after the loading skeleton.
    auto *offline = new AppOfflineIndicator([this] {
        if (list_) common::spawn(list_->refresh(), QStringLiteral("menus retry"));
    });
    offline->setObjectName(QStringLiteral("menusOffline"));
    lp.offlineView = offline;
    // While a load is running this gives false even when offline, which leaves the loading view in
    // place until the load has ended.
    lp.offline = [this] { return ctx_.isOffline() && !ctx_.catalog.state().menus().isLoading(); };
    lp.moreLabel = QString(); // the whole list comes in one answer
    // Two columns of cards 168 tall from 900 px; one column of cards at most 1408 wide below.
    lp.columnsFor = [](int width) { return width >= 900 ? 2 : 1; };
    lp.spacing = 8;
    lp.columnSpacing = 12;
    lp.margins = QMargins(0, 0, 0, 16);
    lp.reserveBottomNavigation = true; // the last card clears the narrow window's bottom bar
    PagedListPage::Rows<Menu> rows;
    rows.create = [this](const Menu &menu) { return newMenuCard(menu); };
    // The state keeps the full list and this picks the rows out of it, in the same order. Clearing
    // a filter therefore brings menus back without another request.
    rows.listed = [this](const QList<Menu> &all) {
        QList<Menu> out;
        for (const Menu &menu : all)
            if (passesFilters(menu)) out << menu;
        return out;
    };
    auto &state = ctx_.catalog.state().menus();
    // lp and rows are moved from here and must not be read afterwards; further settings go through
    // list_.
    list_ = new PagedListPage(std::move(lp), state, std::move(rows));
    // Room for the shell's speed dial over the list's end.
    if (ctx_.speedDial && ctx_.canManage()) list_->setBottomSpace(64);
    // A push past the list's top (or F5) reads the menus again.
    if (auto *pull = list_->scaffold()->refreshIndicator()) pull->setObjectName(QStringLiteral("menusRefresh"));
    outer->addWidget(list_, 1);
    // A sync can create new cards or change how many are listed, and new cards have no height set
    // yet, so sizes and count are redone after it.
    connect(list_, &PagedListPage::synced, this, [this] { fitCards(); });
    if (ctx_.offline)
        connect(ctx_.offline, &StateBase::changed, this, [this] {
            if (list_) list_->sync();
        });
    if (ctx_.vendorContext)
        connect(ctx_.vendorContext, &StateBase::changed, this, [this] {
            // The selected branch may have changed with the vendor context, so the note is redrawn
            // along with the list it describes.
            renderBranchRow();
            list_->sync(true); // the manage right on each card may have changed
        });
    if (BranchVenueContext *branches = ctx_.branchSwitch ? ctx_.branchSwitch() : nullptr)
        branches->addListener(this, [this] { renderBranchRow(); });
    // The connections above report later changes only, so the starting state has to be drawn by
    // hand once.
    renderBranchRow();
    fitCards();
}

// Rebuilds the whole row from the current context, so it can be called any number of times. The
// selector and the note are decided separately: either can appear without the other, and the row
// stays empty when neither applies.
void MenusListPage::renderBranchRow() {
    if (!branchRow_) return;
    // Without clearing first, every context change would add another selector and note below the
    // old ones.
    clearLayout(branchRow_, ClearedWidgets::detached);
    // An unset branchSwitch and one that returns null end the same way: no selector, while the
    // note below can still appear without a name.
    BranchVenueContext *branches = ctx_.branchSwitch ? ctx_.branchSwitch() : nullptr;
    // A choice is offered only where there is one: a single venue with one branch gets no
    // selector, a single venue with two branches does.
    if (branches && (branches->hasMultipleVenues() || branches->branches().size() > 1)) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(AppSpacing::sm);
        auto *selector = new AppBranchVenueSelector(*branches);
        selector->setObjectName(QStringLiteral("menusBranchVenueSelector"));
        chips->addWidget(selector);
        chips->addStretch(1);
        branchRow_->addLayout(chips);
    }
    const auto branch = ctx_.selectedBranchId();
    // No value, an empty id and "all" each mean that no branch is picked. passesFilters makes the
    // same test, and the two must stay alike or the note would contradict the list.
    if (branch && !branch->isEmpty() && *branch != QLatin1String("all")) {
        // Stays empty when there is no branch context or the id is not among its branches; the
        // note then uses the wording without a name.
        QString name;
        if (branches)
            for (const auto &b : branches->branches())
                if (b.id == *branch) name = b.name;
        auto *note =
            text(name.isEmpty()
                     ? QStringLiteral(
                           "فقط منوهای شعبه انتخاب‌شده نمایش داده می‌شوند.")
                     : QStringLiteral("فقط منوهای شعبه «") + name +
                           QStringLiteral("» نمایش داده می‌شوند."),
                 12, 500, true);
        note->setObjectName(QStringLiteral("menusBranchFilterNote"));
        note->setWordWrap(true);
        branchRow_->addWidget(note);
    }
}

// Stores the text as typed and ignores a repeat of it. Trimming is left to passesFilters, so going
// from "tea" to "tea " syncs again but shows the same menus.
void MenusListPage::setSearchQuery(const QString &query) {
    if (query == query_) return;
    query_ = query;
    if (list_) list_->sync();
}

void MenusListPage::setStatusFilter(std::optional<bool> active) {
    status_ = active;
    // The button lights up for any set value, including false: showing only inactive menus is a
    // filter too, and only nullopt turns the mark off.
    if (auto *f = qobject_cast<AppFilterButton *>(filterButton_)) f->setActive(status_.has_value());
    if (list_) list_->sync();
}

// A menu must pass all three tests: text, status and branch. The text may match in the name or the
// description, ignoring case and outer blanks, so " Tea " finds "Iced teas". A query of blanks
// alone becomes empty and excludes nothing.
bool MenusListPage::passesFilters(const Menu &m) const {
    const QString q = query_.trimmed().toLower();
    if (!q.isEmpty() && !m.name.toLower().contains(q) && !m.description.value_or(QString()).toLower().contains(q))
        return false;
    // With status_ false an active menu is dropped and an inactive one goes on; with no value the
    // test is skipped.
    if (status_ && m.isActive != *status_) return false;
    const auto branch = ctx_.selectedBranchId();
    // Passes when no branch is picked, or when the menu serves the picked one.
    return !(branch && !branch->isEmpty() && *branch != QLatin1String("all") && !menuServesBranch(m, *branch));
}

// Works from the state and passesFilters rather than from the row widgets, so it gives the menus
// the filters let through in their loaded order, and an empty list while the state holds no value.
QList<Menu> MenusListPage::shownMenus() const {
    QList<Menu> out;
    const auto *value = ctx_.catalog.state().menus().valueOrNull();
    if (!value) return out;
    for (const Menu &m : value->items)
        if (passesFilters(m)) out << m;
    return out;
}

QWidget *MenusListPage::newMenuCard(const Menu &menu) {
    // The manage right is handed over when the card is made, which is why a change of the vendor
    // context has to reach the list as well.
    auto *card = new MenuCard(menuCard(menu), ctx_.canManage());
    card->setObjectName(QStringLiteral("menuCard_") + menu.id);
    card->setMaximumWidth(1408);
    // Copied because the menu parameter is a reference that may be gone by the time the card is
    // tapped.
    const QString id = menu.id;
    // A tap opens the menu's edit sheet over the list (a menu still on its way to the cloud has none yet).
    connect(card, &EntityCardFrame::tapped, this, [this, id] {
        if (!id.startsWith(QLatin1String("temp_"))) common::spawn(editMenu(id), QStringLiteral("menu edit"));
    });
    // A sync may remove the card while its overlay is open, so the card is guarded separately from
    // the page.
    QPointer<MenuCard> cardPtr(card);
    // The lambda holds its own copy of the menu, so the overlay and the chosen option work on the
    // values the card was made from.
    connect(card, &EntityCardFrame::optionsTapped, this, [this, menu, cardPtr] {
        auto run = [](QPointer<MenusListPage> page, QPointer<MenuCard> c, Menu m) -> QCoro::Task<void> {
            if (!page || !c) co_return;
            const auto choice = co_await showMenuCardOptionsOverlay(page, c, menuCard(m));
            // The card is not tested again because nothing below uses it; an overlay closed
            // without a choice ends here.
            if (!page || !choice) co_return;
            co_await page->runOption(m, int(*choice));
        };
        common::spawn(run(QPointer<MenusListPage>(this), cardPtr, menu), QStringLiteral("menu options"));
    });
    return card;
}

// Sets the count and the card heights together, from the rows now listed. The count therefore
// follows the filters: 12 loaded menus of which 5 pass are announced as 5, in Persian digits.
void MenusListPage::fitCards() {
    if (!list_) return;
    const QStringList ids = list_->rowIds();
    count_->label()->setText(common::toPersianDigits(QString::number(ids.size())) + QStringLiteral(" منو"));
    // Cards side by side keep one height; a single column lets each take its own.
    const bool twoColumns = width() >= 900;
    // The limit of 900 used just above also stands in the list's columnsFor; change both together,
    // or cards could get the height rule of the other layout.
    for (const QString &id : ids) {
        QWidget *card = list_->row(id);
        if (!card) continue;
        if (twoColumns) {
            // A fixed height sets both the minimum and the maximum, so the single-column branch
            // has to release both. Otherwise a page narrowed from 1000 to 800 would keep its cards
            // at 168.
            card->setFixedHeight(168);
        } else {
            card->setMinimumHeight(0);
            card->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }
}

void MenusListPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Widening or narrowing across the limit changes the height rule without a sync, so the cards
    // are refitted here too.
    fitCards();
}

// Takes the menu by value because the coroutine suspends while a sheet is open, and a reference
// could dangle by then. The option arrives as an int and is turned back into MenuCardOption, so
// its value must come from that enum.
QCoro::Task<void> MenusListPage::runOption(Menu menu, int option) {
    QPointer<MenusListPage> self(this);
    CatalogPageContext ctx = ctx_;
    switch (MenuCardOption(option)) {
    // editMenu invalidates the list itself, so nothing follows here.
    case MenuCardOption::edit: co_await editMenu(menu.id); break;
    case MenuCardOption::branchAssignments: {
        const auto result = co_await MenuBranchAssignmentSheet::show(this, ctx, menu);
        // The sheet closes with true after saving. A dismissed sheet gives no value or one that is
        // not true, and the list is then left alone.
        if (self && result && result->toBool()) ctx.catalog.state().menus().invalidate();
        break;
    }
    case MenuCardOption::operatingHours: {
        const auto result = co_await MenuServeHoursSheet::show(this, ctx, menu.id);
        if (self && result && result->toBool()) ctx.catalog.state().menus().invalidate();
        break;
    }
    case MenuCardOption::delete_: {
        // Either count is enough to block: no categories but 3 foods still ends in the dialog, and
        // only 0 and 0 reach the question below.
        if (menu.categoriesCount > 0 || menu.foodsCount > 0) {
            // A menu with categories or foods is never deleted: say what holds it.
            co_await showMenuDeleteBlockedDialog(this, menu.categoriesCount, menu.foodsCount, menu.name);
            break;
        }
        const QString question = QStringLiteral("آیا از حذف منوی \"") + menu.name + QStringLiteral("\" اطمینان دارید؟");
        const bool ok = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("حذف"), question, QStringLiteral("حذف منو"), QStringLiteral("انصراف"), true);
        // Runs only after a yes and with the page still there, as the page itself is passed on.
        if (self && ok) ctx.catalog.menuMutations().deleteMenuWithUndo(this, menu.id, menu.name);
        break;
    }
    }
}

QCoro::Task<void> MenusListPage::editMenu(QString menuId) {
    QPointer<MenusListPage> self(this);
    CatalogPageContext ctx = ctx_;
    // The same form serves both uses: an id opens that menu for editing, while addMenu passes an
    // empty optional.
    const std::optional<QString> id = menuId;
    const auto result = co_await MenuFormPage::show(this, ctx, id);
    if (self && result && result->toBool()) ctx.catalog.state().menus().invalidate();
}

QCoro::Task<void> MenusListPage::openWizard() {
    QPointer<MenusListPage> self(this);
    const auto result = co_await CatalogSetupWizardPage::show(this, ctx_);
    // self is tested first because ctx_ belongs to the page and cannot be read once the page is
    // gone.
    if (self && result && result->toBool()) ctx_.catalog.state().menus().invalidate();
}

QCoro::Task<void> MenusListPage::openImport() {
    QPointer<MenusListPage> self(this);
    const auto result = co_await CatalogImportPage::show(this, ctx_);
    if (self && result && result->toBool()) ctx_.catalog.state().menus().invalidate();
}

// Unlike the edit flow, the form does not save here: it hands back the new menu as JSON text, and
// this coroutine parses it and sends it to createMenu.
void MenusListPage::addMenu() {
    // Parameters, not captures: the coroutine outlives this lambda object.
    auto run = [](QPointer<MenusListPage> self) -> QCoro::Task<void> {
        if (!self) co_return;
        // A copy in the coroutine's frame, so that the code after a suspension need not reach
        // through the page for it.
        CatalogPageContext ctx = self->ctx_;
        const std::optional<QString> none;
        QWidget *host = self;
        const auto result = co_await MenuFormPage::show(host, ctx, none);
        // A bool in a QVariant also converts to QString, so the type is tested as well; otherwise
        // a plain true would go on as the text "true" and be parsed as a payload.
        if (!self || !result || !result->canConvert<QString>() || result->typeId() == QMetaType::Bool) co_return;
        const Json payload = common::json::parseStrict(result->toString().toUtf8());
        try {
            // The new card heading the list says it was made; no toast.
            co_await ctx.catalog.menuMutations().createMenu(payload);
        } catch (...) {
            // The page may have closed while the request ran, in which case neither the message
            // nor the reload is wanted.
            if (self)
                QiroToast::showError(QStringLiteral("خطا در ایجاد"), self,
                                     texts::kCreateMenuFailed + userMessage(std::current_exception()));
            // After a failed create the list is read again, so that it shows what the state's
            // source really holds.
            if (self) ctx.catalog.state().menus().invalidate();
        }
    };
    common::spawn(run(QPointer<MenusListPage>(this)), QStringLiteral("MenusListPage.addMenu"));
}

} // namespace qiro::app::catalog
