/*
 * Shows categories with menu chips, a search, a status filter and drag-to-reorder, and starts
 * adding, editing and deleting them. menu_ picks the list, "all" or a menu's id; PagedListPage
 * passes its items through rowsOf, which filters them and hands them to showCards. A drop puts the
 * new order in localOrders_ under menu_, and saveOrder sends it after a wait and then drops it, so
 * the cards keep their places meanwhile. Coroutines that go on using the page after an await check
 * a QPointer first, since the page may be gone by then.
 */
#include "features/catalog/presentation/catalog_list_filters.h"
#include "features/catalog/presentation/catalog_pages.h"

#include "core/networking/api_path.h"

#include "common/async/clock.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/cached_api_client.h"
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
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/extended_fab.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSet>
#include <QTimer>

#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace qiro::app::catalog {

using namespace parts;

namespace {

// A narrowed list reads as shown of total, such as 3 of 12; otherwise shown is ignored and the
// total stands alone. The numbers come out in Persian digits.
QString filteredCount(int shown, int total, bool narrowed, const QString &unit) {
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    if (!narrowed) return fa.toString(total) + unit;
    return fa.toString(shown) + QStringLiteral(" از ") + fa.toString(total) + unit;
}

} // namespace

CategoriesListPage::CategoriesListPage(CatalogPageContext context, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("categoriesListPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::none);
    outer->setSpacing(AppSpacing::m);
    // Without the right to view, the constructor ends here, so list_, chips_, count_ and
    // reorderList_ are not built; the null checks on them in the other methods cover that case.
    if (!ctx_.canView()) {
        outer->addWidget(new UnauthorizedPageView(texts::kCategoriesTitle));
        return;
    }
    if (ctx_.speedDial && ctx_.canManage()) {
        const SpeedDialOption add{NavGlyph::category, texts::kAddCategory,
                                  [this] { common::spawn(addCategory(), QStringLiteral("add category")); }};
        auto *dial = SpeedDialRegistrar::options(*ctx_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("categoriesSpeedDial"));
    }
    outer->addWidget(catalogPageHeader(ctx_, texts::kCategoriesTitle, QStringLiteral("/categories"), {}, true));
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(AppSpacing::sm);
    auto *search = searchField(QStringLiteral("categoriesSearch"),
                               QStringLiteral("جستجو در دسته‌بندی‌ها..."));
    connect(search->controller(), &AppTextController::textChanged, this,
            [this](const QString &t) { setSearchQuery(t); });
    searchRow->addWidget(search, 1);
    auto *filter = new AppFilterButton([this] {
        // The lambda captures nothing and takes the page as a parameter, because a coroutine
        // copies its parameters into its frame but not the captures of a lambda that is gone once
        // this handler returns.
        auto run = [](QPointer<CategoriesListPage> page) -> QCoro::Task<void> {
            if (!page) co_return;
            const auto chosen = co_await statusFilter(
                page, QStringLiteral("فیلتر دسته‌بندی‌ها"),
                QStringLiteral(
                    "محدودسازی لیست دسته‌بندی‌ها بر اساس وضعیت فعالیت"),
                QStringLiteral("وضعیت دسته‌بندی"), page->status_);
            // The page is checked again since it may have closed while the sheet was open; an
            // empty answer leaves the filter as it was.
            if (page && chosen) page->setStatusFilter(*chosen);
        };
        common::spawn(run(QPointer<CategoriesListPage>(this)), QStringLiteral("categories filter"));
    });
    filter->setObjectName(QStringLiteral("categoriesFilterButton"));
    filterButton_ = filter;
    searchRow->addWidget(filter);
    outer->addLayout(searchRow);
    // The menu chips scroll sideways when a vendor's menus outgrow the width.
    auto *chipScroll = new ChipRow(QStringLiteral("categoriesMenuChips"));
    chips_ = chipScroll->content();
    chipRow_ = chipScroll;
    outer->addWidget(chipScroll);
    auto *menusOffline = new AppOfflineIndicator(
        [this] { common::spawn(ctx_.catalog.state().menus().refresh(), QStringLiteral("menus retry")); });
    menusOffline->setObjectName(QStringLiteral("categoriesMenusOffline"));
    menusOffline->hide();
    menusOffline_ = menusOffline;
    outer->addWidget(menusOffline);

    // One drag-to-reorder list for the page's life; it shows the listed categories of the chosen menu.
    count_ = new AppListCountHeader(QString());
    count_->setObjectName(QStringLiteral("categoriesCount"));
    reorderList_ = new AppReorderableList(ctx_.dragState);
    reorderList_->setObjectName(QStringLiteral("categoriesReorderList"));
    // This bottom padding lasts only until the first resizeEvent, which replaces it with one
    // worked out from the window width.
    reorderList_->setContentPadding({AppSpacing::none, AppSpacing::xs, AppSpacing::none, AppSpacing::lg});
    reorderList_->setGridItemHeight(168);
    reorderList_->setHeader(nullptr, count_);
    connect(reorderList_, &AppReorderableList::reordered, this, [this](int from, int to) { onReorder(from, to); });
    // The whole list of all categories may come in pages; a menu's comes in one answer.
    const QPointer<CategoriesListPage> self(this);
    const auto more = [self] {
        if (self && self->menu_ == QLatin1String("all"))
            common::spawn(self->ctx_.catalog.state().categories().loadMore(), QStringLiteral("categories more"));
    };
    reorderList_->setOnNearEnd(more);
    QScrollBar *bar = reorderList_->view()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [more, bar](int v) {
        // A list that fits has a maximum of 0, and without the first test any position would count
        // as near the end and ask for another page.
        if (bar->maximum() > 0 && v >= bar->maximum() - AppScrollablePageScaffold::kLoadMoreZone) more();
    });

    // "None yet" and "none matches the search" are two views, each built once.
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    noneYet_ =
        new EmptyStateView(QStringLiteral("دسته‌بندی یافت نشد"),
                           QStringLiteral("هنوز دسته‌بندی در این بخش ثبت نشده است."),
                           AppIcon::category, ctx_.canManage() ? texts::kAddCategory : QString(),
                           [this] { common::spawn(addCategory(), QStringLiteral("add category")); });
    noneYet_->setObjectName(QStringLiteral("categories_empty"));
    noMatch_ = new EmptyStateView(
        QStringLiteral("دسته‌بندی مورد نظر یافت نشد"),
        QStringLiteral("هیچ دسته‌بندی‌ای با عبارت جستجو شده مطابقت ندارد."),
        AppIcon::category);
    noMatch_->setObjectName(QStringLiteral("categories_no_match"));
    emptyColumn->addWidget(noneYet_);
    emptyColumn->addWidget(noMatch_);

    PagedListPage::Params lp;
    lp.name = QStringLiteral("categories");
    lp.loadingView = categoriesListSkeleton();
    lp.errorTitle = QStringLiteral("خطا در دریافت لیست دسته‌بندی‌ها");
    lp.unreachedText = texts::kCategoriesUnreached;
    lp.emptyContent = empty;
    // Out of reach with nothing on this device: the offline notice, after the loading skeleton.
    auto *offline = new AppOfflineIndicator([this] {
        if (list_) common::spawn(list_->refresh(), QStringLiteral("categories retry"));
    });
    offline->setObjectName(QStringLiteral("categoriesOffline"));
    lp.offlineView = offline;
    lp.offline = [this] { return ctx_.isOffline() && !ctx_.catalog.state().categories().isLoading(); };
    lp.moreLabel = QString(); // the list loads its next page near its end
    lp.margins = QMargins();
    lp.rowsView = reorderList_;
    // A push past the list's top (or F5) and the retry read the menus and the shown categories again.
    lp.refresh = [this]() -> QCoro::Task<void> {
        CatalogState &state = ctx_.catalog.state();
        const QString menu = menu_;
        // Both together; the pull ends when both have answered.
        auto menus = state.menus().refresh();
        if (menu == QLatin1String("all"))
            co_await state.categories().forceRefresh();
        else
            co_await state.menuCategories(menu).refresh();
        co_await std::move(menus);
    };
    // reorderList_ and count_ have to exist by now, because the callbacks from rowsOf and
    // showStates use them.
    list_ = new PagedListPage(std::move(lp), ctx_.catalog.state().categories(), rowsOf());
    for (auto *pull : list_->findChildren<QiroRefreshIndicator *>())
        pull->setObjectName(QStringLiteral("categoriesRefresh"));
    connect(list_, &PagedListPage::synced, this, [this] { showStates(); });
    outer->addWidget(list_, 1);

    // The watch is set before ensureLoaded below, so a state change the load causes reaches
    // renderChips.
    ctx_.catalog.state().menus().watch(this, [this] { renderChips(); });
    // Both the chips and the list have an offline view that depends on ctx_.isOffline(), so a
    // change of connection has to update both.
    if (ctx_.offline)
        connect(ctx_.offline, &StateBase::changed, this, [this] {
            renderChips();
            if (list_) list_->sync();
        });
    ctx_.catalog.state().menus().ensureLoaded();
    showStates();
}

// Child widgets would otherwise be deleted by the base destructor, after this class's members are
// gone, while the list's callbacks read menu_, localOrders_ and ctx_. The timers were released
// from their smart pointers in onReorder, so the page has to delete them.
CategoriesListPage::~CategoriesListPage() {
    // A wait that has not run out sends nothing once the page is gone.
    for (auto *t : std::as_const(timers_))
        delete t;
    // The rows' page goes first: it reads the list until it is gone.
    delete list_;
}

void CategoriesListPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The last card scrolls clear of the floating buttons (the speed dial, the assistant's),
    // which stand above the bottom bar on a narrow window.
    if (reorderList_)
        reorderList_->setContentPadding(
            {AppSpacing::none, AppSpacing::xs, AppSpacing::none,
             int(QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(this), 0))});
}

// listed picks what is shown and show draws it. Both read the page's state when they run, not when
// they are made. A local order wins over the items passed in, so a reload that answers before the
// save does not move the cards back.
PagedListPage::Rows<Category> CategoriesListPage::rowsOf() {
    PagedListPage::Rows<Category> rows;
    rows.listed = [this](const QList<Category> &items) {
        return listedOf(localOrders_.contains(menu_) ? localOrders_.value(menu_) : items);
    };
    rows.show = [this](const QList<Category> &listed) { showCards(listed); };
    return rows;
}

// Rebuilds the chip row from scratch whenever the menus, the choice or the connection change.
// Menus not yet read give placeholders, an error with no earlier list leaves the row empty, and
// otherwise there is one chip for all categories and one for each menu.
void CategoriesListPage::renderChips() {
    if (!chips_) return;
    clearLayout(chips_->layout(), ClearedWidgets::detached);
    auto *row = static_cast<QHBoxLayout *>(chips_->layout());
    const auto &menus = ctx_.catalog.state().menus().state();
    // Out of reach with no menu read, nor any kept on this device: the offline notice instead of the chips.
    // A failed reload that kept an earlier list still shows its chips.
    const bool noMenus =
        (menus.hasError() && !menus.hasValue()) ||
        (menus.hasValue() && ctx_.catalog.state().menus().isOffline() && menus.value().items.isEmpty());
    const bool offline = !menus.isLoading() && noMenus && ctx_.isOffline();
    chipRow_->setVisible(!offline);
    menusOffline_->setVisible(offline);
    if (!menus.hasValue()) {
        if (menus.hasError()) return;
        int i = 0;
        for (int w : {60, 80, 100, 70})
            row->addWidget(AppSelectableChip::skeleton((i++) * 0.1, w));
        row->addStretch();
        return;
    }
    auto add = [this, row](const QString &id, const QString &label, AppIcon icon) {
        auto *chip = new AppSelectableChip(label, id == menu_);
        chip->setObjectName(QStringLiteral("categoriesMenuChip_") + id);
        chip->setIcon(icon);
        chip->setOnSelected([this, id, chip](bool) {
            if (id == menu_) {
                chip->setSelected(true); // a selected chip stays selected
                return;
            }
            // Deferred to the event loop because selectMenu rebuilds the row, and with it the chip
            // whose handler is still running.
            QTimer::singleShot(0, this, [this, id] { selectMenu(id); });
        });
        row->addWidget(chip);
    };
    add(QStringLiteral("all"), QStringLiteral("همه دسته‌بندی‌ها"), AppIcon::category);
    for (const Menu &m : menus.value().items)
        add(m.id, m.name, AppIcon::menuBook);
    row->addStretch();
    // Keeps the content as wide as its chips, so a long row overflows and scrolls instead of being
    // squeezed.
    chips_->setMinimumWidth(chips_->sizeHint().width());
}

PagedList<Category> &CategoriesListPage::shownList() const {
    CatalogState &state = ctx_.catalog.state();
    return menu_ == QLatin1String("all") ? state.categories() : state.menuCategories(menu_);
}

// menu_ has to change before the rest: renderChips marks the chip equal to it, and shownList and
// rowsOf choose by it. Choosing the current menu again does nothing, so it does not reload.
void CategoriesListPage::selectMenu(const QString &menuId) {
    if (menuId == menu_ || !list_) return;
    menu_ = menuId;
    renderChips();
    PagedList<Category> &list = shownList();
    // A menu's categories are read afresh each time it is chosen.
    if (menu_ != QLatin1String("all")) list.invalidate();
    list_->showList(list, rowsOf());
}

// The query is matched on this device, in listedOf, against the items loaded so far; no request is
// made here.
void CategoriesListPage::setSearchQuery(const QString &query) {
    if (query == query_) return;
    query_ = query;
    if (list_) list_->sync();
}

// nullopt shows both kinds, true the active categories, false the inactive ones; the button is
// marked for either of the last two.
void CategoriesListPage::setStatusFilter(std::optional<bool> active) {
    status_ = active;
    if (auto *f = qobject_cast<AppFilterButton *>(filterButton_)) f->setActive(status_.has_value());
    if (list_) list_->sync();
}

QList<Category> CategoriesListPage::sourceItems() const {
    if (localOrders_.contains(menu_)) return localOrders_.value(menu_);
    const PaginatedState<Category> *value = shownList().valueOrNull();
    return value ? value->items : QList<Category>();
}

// Keeps the given order, which onReorder relies on to match a card's index to a category. The
// query is trimmed and lower-cased, and a match in either name or description is enough; a query
// of spaces filters nothing.
QList<Category> CategoriesListPage::listedOf(const QList<Category> &items) const {
    QList<Category> out;
    const QString q = query_.trimmed().toLower();
    for (const Category &c : items) {
        if (status_ && c.isActive != *status_) continue;
        if (!q.isEmpty() && !c.name.toLower().contains(q) && !c.description.value_or(QString()).toLower().contains(q))
            continue;
        out << c;
    }
    return out;
}

QList<Category> CategoriesListPage::shownCategories() const { return listedOf(sourceItems()); }

void CategoriesListPage::showStates() {
    if (!count_) return;
    const bool searched = !query_.trimmed().isEmpty();
    noneYet_->setVisible(!searched);
    noMatch_->setVisible(searched);
    const PaginatedState<Category> *value = shownList().valueOrNull();
    const int listed = int(shown_.size());
    // A total of 0, or no value yet, falls back to the cards listed, so 4 cards under a total of 0
    // read as 4 and not as 0.
    const int total = value && value->total > 0 ? value->total : listed;
    const bool narrowed = searched || status_.has_value();
    const QString text = filteredCount(listed, total, narrowed, QStringLiteral(" دسته‌بندی"));
    if (count_->label()->text() != text) count_->label()->setText(text);
}

void CategoriesListPage::showCards(const QList<Category> &listed) {
    // Set before setItems, because the builder below looks its category up in shown_ by index.
    shown_ = listed;
    reorderList_->setReorderEnabled(ctx_.canManage());
    const QPointer<CategoriesListPage> self(this);
    reorderList_->setItems(int(shown_.size()), [self](int i) -> QWidget * {
        if (!self || i < 0 || i >= self->shown_.size()) return new QWidget;
        const Category c = self->shown_.at(i);
        auto *card = new CategoryCard(categoryCard(c), i, self->ctx_.canManage());
        card->setObjectName(QStringLiteral("categoryCard_") + c.id);
        const QString id = c.id;
        connect(card, &EntityCardFrame::tapped, self, [self, id] {
            if (self && !id.startsWith(QLatin1String("temp_")))
                common::spawn(self->editCategory(id), QStringLiteral("edit category"));
        });
        QPointer<CategoryCard> ptr(card);
        connect(card, &EntityCardFrame::optionsTapped, self, [self, c, ptr, i] {
            // As with the filter, everything the coroutine needs is passed in as a parameter. The
            // card is held by a QPointer because a sync can rebuild the cards; the category is a
            // copy, so runOption does not depend on the card.
            auto run = [](QPointer<CategoriesListPage> page, QPointer<CategoryCard> cardPtr, Category cat,
                          int index) -> QCoro::Task<void> {
                if (!page || !cardPtr) co_return;
                const auto choice = co_await showCategoryCardOptionsOverlay(page, cardPtr, categoryCard(cat), index);
                if (!page || !choice) co_return;
                co_await page->runOption(cat, int(*choice));
            };
            common::spawn(run(self, ptr, c, i), QStringLiteral("category options"));
        });
        return card;
    });
}

// The indexes refer to the filtered cards, so the move is made on those and then merged into the
// whole list. The result is shown from localOrders_ without waiting for the server, and each
// further drop in the same menu restarts the wait before the save.
void CategoriesListPage::onReorder(int oldIndex, int newIndex) {
    const QList<Category> shown = shownCategories();
    if (shown.isEmpty() || oldIndex < 0 || oldIndex >= shown.size()) return;
    // newIndex counts the gap before the card is taken out, so moving down needs one less: in A,
    // B, C, D, dragging A (0) to gap 3 gives target 2 and B, C, A, D. Dragging D (3) to gap 1
    // keeps 1 and gives A, D, B, C.
    int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    target = std::clamp(target, 0, int(shown.size()) - 1);
    if (target == oldIndex) return;
    QList<Category> moved = shown;
    moved.move(oldIndex, target);
    const QString key = menu_;
    // The shown categories take the places shown ones held; hidden ones keep theirs.
    QList<Category> full = sourceItems();
    QStringList fullIds, movedIds;
    for (const auto &c : full)
        fullIds << c.id;
    for (const auto &c : moved)
        movedIds << c.id;
    const QStringList merged = mergeShownOrder(fullIds, movedIds);
    QList<Category> ordered;
    for (const QString &id : merged)
        for (const auto &c : full)
            if (c.id == id) {
                ordered << c;
                break;
            }
    localOrders_.insert(key, ordered);
    if (key == QLatin1String("all")) ctx_.catalog.state().categories().applyOrder(merged);
    // Each drop gets a higher number per menu, starting at 1. saveOrder compares it at the end, so
    // a save overtaken by a later drop does not throw that drop's order away.
    const int generation = generations_.value(key) + 1;
    generations_.insert(key, generation);
    // One timer per menu: a drop in a second menu does not cancel the save still waiting for the
    // first.
    common::Timer *timer = timers_.value(key);
    if (!timer) {
        if (!ctx_.clock) return;
        timer = ctx_.clock->createTimer().release();
        timers_.insert(key, timer);
    }
    timer->stop();
    // The old connection carries the previous generation; left in place, one timeout would start
    // two saves.
    QObject::disconnect(timer, nullptr, this, nullptr);
    connect(timer, &common::Timer::timeout, this,
            [this, key, generation] { common::spawn(saveOrder(key, generation), QStringLiteral("categories order")); });
    timer->start(kReorderWait, true);
    if (list_) list_->sync();
}

// Sends the order held for menuKey, then clears it if no newer drop came. The key comes by value
// because onReorder can disconnect the timer's lambda, and destroy its captures, while this is
// still waiting on the network.
QCoro::Task<void> CategoriesListPage::saveOrder(QString menuKey, int generation) {
    QPointer<CategoriesListPage> self(this);
    const QList<Category> order = localOrders_.value(menuKey);
    Json items = Json::array();
    QSet<QString> taken;
    int position = 0;
    for (const Category &c : order) {
        // Positions count only what is sent: the ids a, temp_1, b, a give a 0 and b 1, with no gap
        // for the temp_ id or the repeat.
        if (c.id.startsWith(QLatin1String("temp_")) || taken.contains(c.id)) continue;
        taken.insert(c.id);
        Json item = Json::object();
        item["category_id"] = c.id.toStdString();
        item["sort_order"] = position++;
        items.push_back(item);
    }
    if (items.empty()) co_return;
    Json body = Json::object();
    body["items"] = items;
    const auto branch = ctx_.selectedBranchId();
    // Held as a reference because the put may outlast the page, and the cache call after it runs
    // before self is checked.
    CatalogModule &catalog = ctx_.catalog;
    std::exception_ptr failure;
    try {
        // A chosen branch matters only in the list of all categories; inside a menu, or with no
        // single branch chosen, the order goes through the repository, with menu_id added for a
        // menu.
        if (menuKey == QLatin1String("all") && branch && !branch->isEmpty() && *branch != QLatin1String("all")) {
            // The selected branch keeps its own order of the categories.
            co_await catalog.api().client().put(
                apiPath(QStringLiteral("/v1/vendor/branches/%1/categories/reorder"), *branch), body);
            catalog.api().invalidateCacheGroup(groups::kCategories);
        } else {
            if (menuKey != QLatin1String("all")) body["menu_id"] = menuKey.toStdString();
            co_await catalog.repository().reorderCategories(body);
        }
    } catch (...) {
        // The exception is only stored here, so that success and failure both pass the check of
        // self before they touch the page.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در تغییر ترتیب دسته‌بندی‌ها"), this);
        // After a failure the list is invalidated or read again, since the cards, and for all
        // categories the shared list too, carry an order that was not saved.
        if (menuKey == QLatin1String("all"))
            catalog.state().categories().invalidate();
        else
            catalog.state().menuCategories(menuKey).refresh();
    } else if (menuKey != QLatin1String("all")) {
        catalog.state().menuCategories(menuKey).refresh();
    }
    // A newer drop has its own save on the way, so its order stays; when the numbers match, the
    // local order goes and the cards follow the list again.
    if (generations_.value(menuKey) == generation) {
        localOrders_.remove(menuKey);
        if (list_) list_->sync();
    }
}

// CategoryFormPage hands back the new category as JSON text in a QString, and the request is made
// here; any other answer, or none, ends the method without a request.
QCoro::Task<void> CategoriesListPage::addCategory() {
    QPointer<CategoriesListPage> self(this);
    CatalogPageContext ctx = ctx_;
    const std::optional<QString> none;
    // Taken before the form opens, so a menu chosen meanwhile does not change which list is read
    // again at the end.
    const std::optional<QString> menu = menu_ == QLatin1String("all") ? std::nullopt : std::optional<QString>(menu_);
    const auto result = co_await CategoryFormPage::show(this, ctx, none, menu);
    if (!self || !result || result->typeId() != QMetaType::QString) co_return;
    const Json body = common::json::parseStrict(result->toString().toUtf8());
    try {
        // The new card at the list's top says it was made; no toast.
        co_await ctx.catalog.categoryMutations().createCategory(body);
    } catch (...) {
        // A create that was queued while offline is not a failure, so it brings no error message.
        if (self && !isOfflineQueued(std::current_exception()))
            QiroToast::showError(QStringLiteral("خطا"), self, texts::kCreateCategoryFailed);
    }
    if (self && menu) ctx.catalog.state().menuCategories(*menu).refresh();
}

QCoro::Task<void> CategoriesListPage::editCategory(QString categoryId) {
    const std::optional<QString> id = categoryId;
    co_await CategoryFormPage::show(this, ctx_, id, std::nullopt);
}

// option carries a CategoryCardOption as an int; edit goes to the form, and any other value is
// taken as a delete, which has to be confirmed first. A further option would need its own branch
// before the question.
QCoro::Task<void> CategoriesListPage::runOption(Category category, int option) {
    QPointer<CategoriesListPage> self(this);
    if (CategoryCardOption(option) == CategoryCardOption::edit) {
        co_await editCategory(category.id);
        co_return;
    }
    const QString question = QStringLiteral("آیا از حذف \"") + category.name + QStringLiteral("\" اطمینان دارید؟");
    const bool ok = co_await QiroConfirmBottomSheet::show(this, QStringLiteral("حذف"), question, texts::kDeleteCategory,
                                                          QStringLiteral("انصراف"), true);
    if (!self || !ok) co_return;
    const std::optional<QString> menu = menu_ == QLatin1String("all") ? std::nullopt : std::optional<QString>(menu_);
    ctx_.catalog.categoryMutations().deleteCategoryWithUndo(category.name, this, category.id, menu);
}

} // namespace qiro::app::catalog
