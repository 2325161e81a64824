#include "features/foods/presentation/foods_pages.h"
#include "core/analytics/interaction_tracker.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/presentation/food_form_page.h"
#include "features/foods/presentation/foods_filter_bottom_sheet.h"
#include "features/foods/presentation/foods_page_parts.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/network_online_notifier.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/state/paged_list.h"
#include "core/theme/app_spacing.h"
#include "core/undo/delete_with_undo.h"
#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_branch_overrides_section.h"
#include "features/foods/presentation/food_image_gallery_picker.h"
#include "features/foods/presentation/food_inventory_section.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/state/ai_categorisation_poll.h"
#include "features/foods/state/food_form_state.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/themed_label.h"

#include "shared/widgets/section_cards.h"
#include <QHBoxLayout>
#include <QHash>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using namespace foods_page_parts;

namespace {

FoodCardData cardData(const Json &food) {
    FoodCardData d;
    d.name = lenient::textOr(food, "name");
    d.description = lenient::textOr(food, "description");
    d.venueName = lenient::textOr(food, "venue_name");
    d.venueId = lenient::textOr(food, "venue_id");
    QString price = lenient::textOr(food, "base_price");
    d.priceText = price; // the card writes the amount in words and digits itself
    const Json categories = food.value("categories", Json::array());
    for (const Json &c : categories)
        d.categories << lenient::textOr(c, "name");
    // The food's menus are its own list when it has one, else the menus its
    // categories belong to: the same links the menus page reads.
    QSet<QString> seenMenus;
    const auto addMenus = [&](const Json &menus) {
        if (!menus.is_array()) return;
        for (const Json &m : menus) {
            if (!m.is_object()) continue;
            const QString id = lenient::textOr(m, "id");
            if (seenMenus.contains(id)) continue;
            seenMenus.insert(id);
            d.menus << lenient::textOr(m, "name");
        }
    };
    addMenus(food.value("menus", Json::array()));
    if (d.menus.isEmpty())
        for (const Json &c : categories)
            if (c.is_object()) addMenus(c.value("menus", Json::array()));
    for (const Json &g : food.value("modifier_groups", Json::array()))
        if (g.is_object()) d.modifierGroups << lenient::textOr(g, "name");
    const QString ai = lenient::textOr(food, "ai_category_status");
    d.isAiProcessing = ai == QLatin1String("processing") || ai == QLatin1String("pending");
    for (const Json &t : food.value("dietary_tags", Json::array()))
        d.dietaryTags << lenient::textOr(t, "name");
    const QString thumb = lenient::textOr(food, "thumbnail_url"), image = lenient::textOr(food, "image_url");
    if (!thumb.isEmpty()) d.image.thumbnailUrl = thumb;
    if (!image.isEmpty()) d.image.imageUrl = image;
    d.image.venueId = d.venueId;
    // Only the food's own availability is known here; the category and menu rules need more than the list has.
    const QString status = lenient::textOr(food, "availability_status");
    if (!status.isEmpty() && status != QLatin1String("active")) {
        FoodVisibilityFacts facts;
        facts.availability = status;
        d.visibility = VisibilityRules::food(facts);
    }
    return d;
}

} // namespace

QWidget *foodsPageHeader(const FoodsPageDeps &deps, const QString &title, QWidget *action,
                         const QString &sectionRoute) {
    auto *head = new QWidget;
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    AppPageHeaderTopBar::Params params;
    params.title = title;
    params.leadingType = AppPageHeaderLeadingType::automatic;
    params.services = deps.headerServices;
    params.location = deps.location;
    params.insets = QMargins();
    auto *bar = new AppPageHeaderTopBar(std::move(params));
    bar->setObjectName(QStringLiteral("foods_page_header"));
    row->addWidget(bar, 1);
    if (!sectionRoute.isEmpty()) row->addWidget(catalog::catalogSidebarButton(sectionRoute, deps.headerServices));
    if (action) row->addWidget(action);
    return head;
}

namespace {
bool anyAiProcessing(const QList<JsonListRecord> &foods) {
    for (const JsonListRecord &f : foods) {
        const QString status = lenient::textOr(f.json, "ai_category_status");
        if (status == QLatin1String("processing") || status == QLatin1String("pending")) return true;
    }
    return false;
}

// The foods of one category ("all": every food) as the page's one list, a page
// at a time as the cloud pages them.
PagedList<JsonListRecord>::Fetch foodsFetch(FoodsBackend &backend, std::function<QCoro::Task<void>()> alongside) {
    return [&backend, alongside](QString categoryId, int page) -> QCoro::Task<PageAnswer<JsonListRecord>> {
        const FoodsBackend::FoodsPage foods = co_await backend.listFoodsPage(categoryId, page);
        // The chips' categories are read with every first page of the foods, before the cards show.
        const std::function<QCoro::Task<void>()> also = alongside;
        if (also && page <= 1) co_await also();
        PageAnswer<JsonListRecord> answer;
        answer.items.reserve(qsizetype(foods.items.size()));
        for (const Json &f : foods.items)
            answer.items << JsonListRecord{lenient::textOr(f, "id"), f};
        answer.meta = foods.meta;
        co_return answer;
    };
}
} // namespace

FoodsListPage::FoodsListPage(FoodsPageDeps deps, QWidget *parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("foods_list_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::none);
    outer->setSpacing(AppSpacing::md);
    if (!deps_.context.state().canView(kMenus)) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("منو و غذاها")));
        return;
    }
    // The page's actions are the shell's speed dial, for a role that manages the menus.
    if (deps_.speedDial && deps_.context.state().hasManagePermission(kMenus)) {
        QList<SpeedDialOption> options;
        options << SpeedDialOption{NavGlyph::fastfood, QStringLiteral("افزودن غذا"),
                                   [this] { common::spawn(openFoodForm(std::nullopt), QStringLiteral("food form")); }};
        if (deps_.quickCreateCategory)
            options << SpeedDialOption{NavGlyph::category, QStringLiteral("افزودن دسته‌بندی"),
                                       [this] { common::spawn(openAddCategory(), QStringLiteral("category sheet")); }};
        if (deps_.openCatalogImport)
            options << SpeedDialOption{NavGlyph::sparkle, QStringLiteral("واردسازی هوشمند منو"),
                                       [this] { common::spawn(openCatalogImport(), QStringLiteral("catalog import")); },
                                       true};
        auto *dial = SpeedDialRegistrar::options(*deps_.speedDial, options, std::nullopt, this);
        dial->setObjectName(QStringLiteral("foods_speed_dial"));
    }
    outer->addWidget(foodsPageHeader(deps_, QStringLiteral("کاتالوگ"), nullptr, QStringLiteral("/foods")));
    if (deps_.listBanner) {
        banner_ = deps_.listBanner();
        outer->addWidget(banner_, 0, Qt::AlignLeading);
    }
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(AppSpacing::sm);
    searchField_ = new AppTextField;
    searchField_->setObjectName(QStringLiteral("foods_search"));
    searchField_->setHint(QStringLiteral("جستجو در غذاها..."));
    searchField_->setPrefixIcon(AppIcon::search);
    connect(searchField_, &AppTextField::changed, this, [this](const QString &t) { setSearchQuery(t); });
    searchRow->addWidget(searchField_, 1);
    auto *filter = new AppFilterButton([this] { common::spawn(openFilterSheet(), QStringLiteral("foods filter")); });
    filter->setObjectName(QStringLiteral("foods_filter_button"));
    filterButton_ = filter;
    searchRow->addWidget(filter);
    outer->addLayout(searchRow);
    // The category filter scrolls sideways when a vendor's categories outgrow the width.
    auto *chipScroll = new ChipRow(QStringLiteral("foods_category_filter"));
    chips_ = chipScroll->content();
    chipScroll_ = chipScroll;
    outer->addWidget(chipScroll);
    // Offline before any category was read: the row says so instead (the list may still show its copy).
    auto *chipsOffline = new AppOfflineIndicator;
    chipsOffline->setObjectName(QStringLiteral("foods_chips_offline"));
    chipsOffline->hide();
    chipsOffline_ = chipsOffline;
    outer->addWidget(chipsOffline);
    if (deps_.offline)
        connect(deps_.offline, &StateBase::changed, this, [this] {
            showChipsOffline();
            // Back online with no categories yet: they are read now.
            if (categories_.empty() && !deps_.offline->value())
                common::spawn(readCategories(), QStringLiteral("foods categories"));
        });
    count_ = label(QString(), 13, 500, roles::onSurfaceVariant);
    count_->setObjectName(QStringLiteral("foods_count"));
    outer->addWidget(count_);

    // The cards sit in one drag-to-reorder list for the page's life; it shows the listed foods.
    reorderList_ = new AppReorderableList(deps_.dragState);
    // Room at the end for the speed dial over the last card.
    reorderList_->setContentPadding(QMargins(0, AppSpacing::xs, 0, 96));
    reorderList_->setGridItemHeight(192);
    QScrollBar *bar = reorderList_->view()->verticalScrollBar();
    const QPointer<FoodsListPage> self(this);
    reorderList_->setOnNearEnd([self] {
        if (self) self->showMoreCards();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value >= bar->maximum() - AppScrollablePageScaffold::kLoadMoreZone) showMoreCards();
    });
    connect(reorderList_, &AppReorderableList::reorderEnded, this, [this, bar] {
        if (bar->value() >= bar->maximum() - AppScrollablePageScaffold::kLoadMoreZone) showMoreCards();
    });
    connect(reorderList_, &AppReorderableList::reordered, this,
            [this](int from, int to) { onReorder(selectedCategory_, from, to); });

    common::Clock &timers = deps_.timerClock ? *deps_.timerClock : common::systemClock();
    aiPoll_ = new AiCategorisationPoll(
        timers, [this] { common::spawn(aiPollTick(), QStringLiteral("foods ai poll")); }, this);
    const std::function<QCoro::Task<void>()> categories = [self]() -> QCoro::Task<void> {
        if (self) co_await self->readCategories();
    };
    foods_ = std::make_unique<PagedList<JsonListRecord>>(foodsFetch(deps_.backend, categories), PageWithoutMeta::NoMore,
                                                         selectedCategory_);
    auto *skeleton = new QWidget;
    auto *skeletonColumn = new QVBoxLayout(skeleton);
    skeletonColumn->setContentsMargins(0, 0, 0, 0);
    skeletonColumn->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 3; ++i)
        skeletonColumn->addWidget(FoodCard::skeleton(i * 0.1));
    PagedListPage::Params lp;
    lp.name = QStringLiteral("foods");
    lp.loadingView = skeleton;
    lp.emptyTitle = QStringLiteral("غذایی یافت نشد");
    lp.emptyDescription = QStringLiteral("هنوز غذایی در این دسته ثبت نشده است.");
    lp.emptyIcon = AppIcon::fastfood;
    if (canManage()) {
        lp.emptyActionLabel = QStringLiteral("افزودن غذا");
        lp.onEmptyAction = [this] { common::spawn(openFoodForm(std::nullopt), QStringLiteral("food form")); };
    }
    lp.moreLabel = QString(); // the next page comes as the list nears its end
    lp.margins = QMargins();
    lp.rowsView = reorderList_;
    // A push past the list's top (or F5) reads the foods and categories again.
    lp.refresh = [this]() -> QCoro::Task<void> {
        aiPoll_->reset();
        co_await refreshAll();
    };
    PagedListPage::Rows<JsonListRecord> rows;
    rows.listed = [this](const QList<JsonListRecord> &all) { return listedFoods(all); };
    rows.show = [this](const QList<JsonListRecord> &listed) { showCards(listed); };
    list_ = new PagedListPage(std::move(lp), *foods_, std::move(rows));
    for (auto *pull : list_->findChildren<QiroRefreshIndicator *>())
        pull->setObjectName(QStringLiteral("foods_refresh"));
    outer->addWidget(list_, 1);
    connect(list_, &PagedListPage::synced, this, [this] { showCount(); });
    // After each read of the list (not after the page's own edits of it).
    connect(foods_.get(), &AsyncStateBase::loadSettled, this, [this] {
        const PaginatedState<JsonListRecord> *state = foods_->valueOrNull();
        if (state && !foods_->error()) {
            aiPoll_->check(anyAiProcessing(state->items));
            // A load of the list's own checks once more, so its first load counts two checks
            // and a list that stays in sorting is read five or six times; a poll checks after its read.
            if (!aiPolling_) aiPoll_->check(anyAiProcessing(state->items));
        }
        emit loaded();
    });
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("foods_list"), QStringLiteral("catalog"));
    // Foods written offline and now taken by the cloud: page 1 again, once the list has one.
    deps_.backend.watchSync(this, [this](const QStringList &entities) {
        if (entities.contains(QStringLiteral("food"), Qt::CaseInsensitive) && foods_ && foods_->valueOrNull())
            common::spawn(refresh(), QStringLiteral("foods after sync"));
    });
    renderChips();
    showChipsOffline();
    showCount();
}

FoodsListPage::~FoodsListPage() {
    // The rows' page goes first: it reads the list until it is gone.
    delete list_;
}

QCoro::Task<void> FoodsListPage::aiPollTick() {
    if (!foods_ || foods_->isLoading()) co_return;            // a read is on its way; it checks again itself
    if (foods_->error() || !foods_->valueOrNull()) co_return; // nothing listed: polling ends
    // Past every cached answer of the app, then the foods and the categories the AI changes.
    deps_.backend.clearResponseCache();
    deps_.backend.invalidateCatalog();
    QPointer<FoodsListPage> self(this);
    aiPolling_ = true;
    co_await refresh();
    if (self) aiPolling_ = false;
    // Once more after the read's own check: the cap counts checks, two a tick.
    if (!self || foods_->error()) co_return;
    if (const PaginatedState<JsonListRecord> *state = foods_->valueOrNull())
        aiPoll_->check(anyAiProcessing(state->items));
}

FoodCardData FoodsListPage::cardDataOf(const Json &food) { return cardData(food); }

bool FoodsListPage::canManage() const { return deps_.context.state().canManage(kMenus); }

std::vector<Json> FoodsListPage::loadedFoods() const {
    std::vector<Json> out;
    if (const PaginatedState<JsonListRecord> *state = foods_ ? foods_->valueOrNull() : nullptr)
        for (const JsonListRecord &r : state->items)
            out.push_back(r.json);
    return out;
}

QCoro::Task<void> FoodsListPage::refresh() {
    if (!foods_) co_return;
    QPointer<FoodsListPage> self(this);
    const QPointer<PagedList<JsonListRecord>> list(foods_.get());
    try {
        co_await list->refresh();
    } catch (...) {
        // The list holds the failure; the page shows it with a retry.
    }
}

QCoro::Task<void> FoodsListPage::refreshAll() {
    deps_.backend.invalidateCatalog();
    // Changed food pictures load again.
    NetworkImageLoader::shared().clear();
    // Started together (each runs at once), then waited for one by one.
    std::optional<QCoro::Task<void>> venues;
    if (deps_.refreshVenues) venues.emplace(deps_.refreshVenues());
    QCoro::Task<void> foods = refresh();
    QCoro::Task<void> categories = readCategories();
    co_await std::move(foods);
    co_await std::move(categories);
    if (venues) {
        try {
            co_await std::move(*venues);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            // The venues list holds its failure; the foods are shown regardless.
        }
    }
}

QCoro::Task<void> FoodsListPage::readCategories() {
    QPointer<FoodsListPage> self(this);
    // The page may close while a read runs: nothing of it is touched until it is known to be alive.
    FoodsBackend &backend = deps_.backend;
    std::vector<Json> categories;
    try {
        categories = co_await backend.listCategories();
    } catch (...) {
        // The chips keep what they show; with none read yet, offline says so.
        if (self) showChipsOffline();
        co_return;
    }
    if (!self) co_return;
    if (categories == categories_) co_return;
    categories_ = std::move(categories);
    renderChips();
    showChipsOffline();
}

void FoodsListPage::showChipsOffline() {
    // An offline read answers from this computer's copy, empty before any category was kept.
    const bool offline = categories_.empty() && deps_.offline && deps_.offline->value();
    if (offline == categoriesOffline_) return;
    categoriesOffline_ = offline;
    renderChips();
}

void FoodsListPage::setSearchQuery(const QString &query) {
    if (query == search_) return;
    search_ = query;
    if (list_) list_->sync();
}

void FoodsListPage::setFilter(FoodsFilterState filter) {
    filter_ = filter;
    if (auto *f = qobject_cast<AppFilterButton *>(filterButton_)) f->setActive(filter_.active(), filter_.activeCount());
    if (list_) list_->sync();
}

QCoro::Task<void> FoodsListPage::openFilterSheet() {
    QPointer<FoodsListPage> self(this);
    const FoodsFilterState current = filter_;
    const std::optional<FoodsFilterState> chosen = co_await FoodsFilterBottomSheet::show(this, current);
    if (self && chosen) setFilter(*chosen);
}

QCoro::Task<void> FoodsListPage::openAddCategory() {
    QPointer<FoodsListPage> self(this);
    if (deps_.openCategoryForm) {
        const auto open = deps_.openCategoryForm;
        const bool created = co_await open(this);
        // The lists are the mutation's to update; the chips are this page's own.
        if (self && created) co_await readCategories();
        co_return;
    }
    if (!deps_.quickCreateCategory) co_return;
    const auto quickCreate = deps_.quickCreateCategory;
    const std::optional<QString> none;
    const std::optional<SearchSelectItem> created = co_await quickCreate(this, none, none);
    if (self && created) co_await refresh();
}

QCoro::Task<void> FoodsListPage::openCatalogImport() {
    QPointer<FoodsListPage> self(this);
    if (!deps_.openCatalogImport) co_return;
    const auto import = deps_.openCatalogImport;
    const bool created = co_await import(this);
    if (self && created) co_await refreshAll();
}

void FoodsListPage::selectCategory(const QString &categoryId) {
    if (categoryId == selectedCategory_ || !foods_) return;
    if (deps_.tracker) deps_.tracker->trackClick(categoryId, QStringLiteral("catalog_category"));
    selectedCategory_ = categoryId;
    shownLimit_ = kCardsPerPage;
    renderChips();
    common::spawnCallable(
        [self = QPointer<FoodsListPage>(this), categoryId]() -> QCoro::Task<void> {
            const QPointer<PagedList<JsonListRecord>> list(self ? self->foods_.get() : nullptr);
            if (!list) co_return;
            try {
                co_await list->setQuery(categoryId);
            } catch (...) {
                // The list holds the failure; the page shows it with a retry.
            }
        },
        QStringLiteral("foods list"));
}

void FoodsListPage::renderChips() {
    if (!chips_) return;
    if (banner_) banner_->setVisible(selectedCategory_ == QLatin1String("all"));
    chipScroll_->setVisible(!categoriesOffline_);
    if (chipsOffline_) chipsOffline_->setVisible(categoriesOffline_);
    clearLayout(chips_->layout());
    auto addChip = [this](const QString &id, const QString &name) {
        auto *chip = new AppSelectableChip(name, id == selectedCategory_);
        chip->setObjectName(QStringLiteral("foods_chip_") + id);
        chip->setOnSelected([this, id](bool) { selectCategory(id); });
        // Whole names: the row scrolls sideways instead of shortening them.
        chips_->layout()->addWidget(chip);
        chip->ensurePolished();
        chip->setMinimumWidth(chip->sizeHint().width());
        // The chosen category stays in view, also past the row's end.
        if (id == selectedCategory_) static_cast<ChipRow *>(chipScroll_)->setCurrentChip(chip);
    };
    addChip(QStringLiteral("all"), QStringLiteral("همه"));
    for (const Json &c : categories_)
        addChip(lenient::textOr(c, "id"), lenient::textOr(c, "name"));
    static_cast<QHBoxLayout *>(chips_->layout())->addStretch(1);
    chips_->setMinimumWidth(chips_->sizeHint().width()); // whole names; the row scrolls
}

bool FoodsListPage::narrowed() const { return !search_.trimmed().isEmpty() || filter_.active(); }

QList<JsonListRecord> FoodsListPage::listedFoods(const QList<JsonListRecord> &all) const {
    // While a drag's order waits to be sent, it is the order shown, whatever a reload says.
    QList<JsonListRecord> base = all;
    if (const auto pending = pendingOrders_.constFind(selectedCategory_); pending != pendingOrders_.cend()) {
        QHash<QString, qsizetype> at;
        for (qsizetype i = 0; i < pending->size(); ++i)
            at.insert(pending->at(i), i);
        std::stable_sort(base.begin(), base.end(), [&at](const JsonListRecord &a, const JsonListRecord &b) {
            return at.value(a.id, at.size()) < at.value(b.id, at.size());
        });
    }
    if (!narrowed()) return base;
    const QString q = search_.trimmed().toLower();
    QList<JsonListRecord> out;
    for (const JsonListRecord &r : base) {
        if (!q.isEmpty() && !lenient::textOr(r.json, "name").toLower().contains(q) &&
            !lenient::textOr(r.json, "description").toLower().contains(q))
            continue;
        if (!filter_.passes(r.json)) continue;
        out << r;
    }
    return out;
}

void FoodsListPage::showCount() {
    if (!count_) return;
    const PaginatedState<JsonListRecord> *state = foods_ ? foods_->valueOrNull() : nullptr;
    // The list's total, which a delete waiting for its undo leaves as it was.
    const int total = state ? state->total : 0;
    count_->setText(foodsCountText(state ? int(listedFoods(state->items).size()) : 0, total, narrowed()));
}

void FoodsListPage::showCards(const QList<JsonListRecord> &listed) {
    shown_.clear();
    shown_.reserve(size_t(listed.size()));
    for (const JsonListRecord &r : listed)
        shown_.push_back(r.json);
    reorderList_->setObjectName(QStringLiteral("foods_reorderable_list_") + selectedCategory_);
    const bool manage = canManage();
    // Only the whole list is dragged: with a search or a filter the places shown are not the list's.
    dragEnabled_ = manage && !narrowed();
    reorderList_->setReorderEnabled(dragEnabled_);
    QPointer<FoodsListPage> self(this);
    auto build = [self, manage](int index, bool proxy) -> QWidget * {
        if (!self || index < 0 || index >= int(self->shown_.size())) return new QWidget;
        const Json &f = self->shown_[index];
        const QString id = lenient::textOr(f, "id");
        auto *card = new FoodCard(cardData(f), manage && !proxy, index, manage);
        if (proxy) return card;
        card->setObjectName(QStringLiteral("food_card_") + id);
        connect(card, &EntityCardFrame::tapped, self,
                [self, id] { common::spawn(self->openFoodForm(id), QStringLiteral("food form")); });
        connect(card, &EntityCardFrame::optionsTapped, self, [self, id, card] {
            common::spawn(self->openCardOptions(id, card), QStringLiteral("food card options"));
        });
        return card;
    };
    // Cards are made a page at a time: more as the list nears its end.
    shownLimit_ = std::max(shownLimit_, int(kCardsPerPage));
    reorderList_->setItems(
        std::min(int(shown_.size()), shownLimit_), [build](int i) { return build(i, false); },
        [build](int i) { return build(i, true); });
}

int FoodsListPage::cardCount() const { return reorderList_ ? reorderList_->view()->itemCount() : 0; }

void FoodsListPage::showMoreCards() {
    if (!reorderList_ || !reorderList_->isVisible()) return;
    if (shownLimit_ >= int(shown_.size())) {
        // Every loaded card is made: the cloud's next page, while one follows.
        if (!foods_ || !foods_->hasMore() || foods_->isLoadingMore() || foods_->isLoading()) return;
        common::spawnCallable(
            [self = QPointer<FoodsListPage>(this)]() -> QCoro::Task<void> {
                const QPointer<PagedList<JsonListRecord>> list(self ? self->foods_.get() : nullptr);
                if (!list) co_return;
                const int before = int(self->shown_.size());
                try {
                    co_await list->loadMore();
                } catch (...) {
                    co_return; // a failed further page leaves the list as it was
                }
                // The new page's cards, the user being at the end already.
                if (self && int(self->shown_.size()) > before) self->showMoreCards();
            },
            QStringLiteral("foods more"));
        return;
    }
    shownLimit_ = std::min(int(shown_.size()), shownLimit_ + kCardsPerPage);
    reorderList_->setItemCount(shownLimit_);
}

QString FoodsListPage::foodsCountText(int shown, int total, bool filtering) {
    // Written in plain digits.
    return filtering ? QStringLiteral("%1 از %2 غذا").arg(shown).arg(total)
                     : QString::number(total) + QStringLiteral(" غذا");
}

void FoodsListPage::onReorder(const QString &categoryId, int oldIndex, int newIndex) {
    const int length = int(shown_.size());
    if (!foods_ || length == 0 || oldIndex < 0 || oldIndex >= length) return;
    const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, length - 1);
    if (target == oldIndex) return;
    QStringList shownOrder;
    for (const Json &f : shown_)
        shownOrder << lenient::textOr(f, "id");
    shownOrder.move(oldIndex, target);
    // The whole list takes the new order; foods the search hides keep their places.
    QStringList fullOrder;
    for (const Json &f : loadedFoods())
        fullOrder << lenient::textOr(f, "id");
    fullOrder = catalog::mergeShownOrder(fullOrder, shownOrder);
    // Kept where it is: the list shows the new order after the drop.
    const int scroll = reorderList_->view()->verticalScrollBar()->value();
    pendingOrders_.insert(categoryId, fullOrder);
    // After the drop's own events: the cards are made again in the new order.
    QPointer<FoodsListPage> page(this);
    QTimer::singleShot(0, this, [page, categoryId, fullOrder, scroll] {
        if (!page || !page->foods_ || page->foods_->query() != categoryId) return;
        page->foods_->applyOrder(fullOrder);
        QPointer<AppReorderableList> list(page->reorderList_);
        QTimer::singleShot(0, page, [list, scroll] {
            if (list) list->view()->verticalScrollBar()->setValue(scroll);
        });
    });

    // One send 1500 ms after the last drag of this category; only the latest drag's send counts.
    const int version = ++reorderVersions_[categoryId];
    QTimer *&timer = reorderTimers_[categoryId];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
    }
    timer->disconnect();
    timer->setInterval(kReorderDelayMs);
    QPointer<FoodsListPage> self(this);
    connect(timer, &QTimer::timeout, this, [self, categoryId, fullOrder, version] {
        if (!self) return;
        common::spawnCallable(
            [self, categoryId, fullOrder, version]() -> QCoro::Task<void> {
                FoodsBackend &backend = self->deps_.backend;
                std::exception_ptr failure;
                try {
                    co_await backend.reorderFoods(categoryId, fullOrder);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!self) co_return;
                const bool latest = self->reorderVersions_[categoryId] == version;
                // The local order goes with the latest drag's send, sent or refused.
                if (latest) self->pendingOrders_.remove(categoryId);
                if (failure) {
                    QiroToast::showError(QStringLiteral("خطا در تغییر ترتیب غذا"), self, userMessage(failure));
                    // The cloud's order comes back, unless a newer drag waits to be sent.
                    if (latest && self->selectedCategory_ == categoryId) co_await self->refresh();
                    co_return;
                }
                if (latest) emit self->reorderSent(categoryId);
            },
            QStringLiteral("foods reorder"));
    });
    timer->start();
}

QCoro::Task<void> FoodsListPage::openCardOptions(QString foodId, QWidget *card) {
    QPointer<FoodsListPage> self(this);
    QPointer<QWidget> cardGuard(card);
    Json food;
    for (const Json &f : loadedFoods())
        if (lenient::textOr(f, "id") == foodId) food = f;
    if (food.is_null()) co_return;
    const QString status = lenient::textOr(food, "availability_status");
    const bool available = status.isEmpty() || status == QLatin1String("active");
    QList<QiroOverlayOption> options = CardOptionSets::food();
    QiroOverlayOption toggle;
    toggle.value = kToggleAvailability;
    toggle.icon = available ? AppIcon::visibilityOff : AppIcon::visibility;
    toggle.label = available ? QStringLiteral("ناموجود کردن") : QStringLiteral("موجود کردن");
    options.insert(1, toggle);
    // The copy over the dimming is the card as it stands: its index and, in
    // reorder mode, its drag handle.
    const auto *frame = qobject_cast<const EntityCardFrame *>(card);
    const std::optional<int> index = frame ? frame->reorderIndex() : std::nullopt;
    const bool handle = card && card->findChild<QWidget *>(QStringLiteral("drag_handle"));
    auto *preview = new FoodCard(cardData(food), true, index, handle);
    // The floating button would sit over the menu: hidden until it closes.
    FabVisibilityNotifier *fab = deps_.fab;
    if (fab) fab->set(false);
    const std::optional<QVariant> chosen = co_await showCardOptionsOverlay(this, card, options, preview);
    if (fab) fab->set(true);
    if (!self || !chosen) co_return;
    const int value = chosen->toInt();
    if (value == kToggleAvailability) {
        const QString nextAvailability = available ? QStringLiteral("out_of_stock") : QStringLiteral("active");
        co_await setAvailability(foodId, nextAvailability);
    } else if (value == int(FoodCardOption::delete_)) {
        const QString name = lenient::textOr(food, "name");
        const bool ok = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("حذف"), QStringLiteral("آیا از حذف \"%1\" اطمینان دارید؟").arg(name),
            QStringLiteral("حذف غذا"), QStringLiteral("انصراف"), true);
        if (!self || !ok) co_return;
        deleteWithUndo(foodId);
    } else if (value == int(FoodCardOption::formula)) {
        // The recipe is reached from the advanced screen.
        co_await openFoodForm(foodId, 1);
    } else {
        co_await openFoodForm(foodId);
    }
}

QCoro::Task<void> FoodsListPage::setAvailability(QString foodId, QString status) {
    QPointer<FoodsListPage> self(this);
    if (!foods_) co_return;
    const QString category = selectedCategory_;
    std::optional<JsonListRecord> before;
    if (const PaginatedState<JsonListRecord> *state = foods_->valueOrNull())
        for (const JsonListRecord &r : state->items)
            if (r.id == foodId) before = r;
    // Shown at once; the cloud's answer (or a failure) follows.
    foods_->updateOptimistic(foodId, [status](const JsonListRecord &r) {
        JsonListRecord next = r;
        next.json["availability_status"] = status.toStdString();
        next.json["is_active"] = status == QLatin1String("active");
        return next;
    });
    FoodsBackend &backend = deps_.backend;
    std::exception_ptr failure;
    try {
        co_await backend.setFoodAvailability(category, foodId, status);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure && !isOfflineQueued(failure)) {
        if (before && self->foods_->query() == category)
            self->foods_->updateOptimistic(foodId, [kept = *before](const JsonListRecord &) { return kept; });
        QiroToast::showError(QStringLiteral("خطا در ویرایش غذا"), self, userMessage(failure));
        co_return;
    }
    if (deps_.tracker) deps_.tracker->trackAction(QStringLiteral("update_food"), foodId, QStringLiteral("catalog"));
    emit availabilityChanged(foodId);
}

namespace {

DeleteWithUndo foodDeleteRequest(FoodsBackend *backend, const QString &category, const QString &foodId,
                                 const QString &name) {
    DeleteWithUndo request;
    request.entityId = foodId;
    request.entityName = name.isEmpty() ? QStringLiteral("غذا") : name;
    request.entityType = QStringLiteral("food");
    request.commit = [backend, category, foodId]() -> QCoro::Task<void> {
        try {
            co_await backend->deleteFood(category, foodId);
        } catch (const OfflineSyncQueuedException &) {
            // Kept on this computer and sent when the cloud can be reached.
        }
    };
    return request;
}

} // namespace

void scheduleFoodDeleteWithUndo(const FoodsPageDeps &deps, QWidget *context, const QString &categoryId,
                                const QString &foodId, const QString &name) {
    HoldOutView *view = HoldOutView::forOneDelete({}, context);
    scheduleDeleteWithUndo(deps.undo, context, *view, foodDeleteRequest(&deps.backend, categoryId, foodId, name));
}

void FoodsListPage::deleteWithUndo(const QString &foodId, const QString &name) {
    const QString category = selectedCategory_;
    QString shownName = name;
    if (shownName.isEmpty())
        for (const Json &f : loadedFoods())
            if (lenient::textOr(f, "id") == foodId) shownName = lenient::textOr(f, "name");
    if (!foods_) {
        scheduleFoodDeleteWithUndo(deps_, this, category, foodId, shownName);
        return;
    }
    scheduleDeleteWithUndo(deps_.undo, this, *foods_, foodDeleteRequest(&deps_.backend, category, foodId, shownName));
}

QCoro::Task<void> FoodsListPage::openFoodForm(std::optional<QString> foodId, int initialScreen) {
    QPointer<FoodsListPage> self(this);
    const std::optional<QString> category =
        selectedCategory_ == QLatin1String("all") ? std::nullopt : std::optional<QString>(selectedCategory_);
    // Out-of-stock windows are written from inside the form: the list follows them even when it closes unsaved.
    const quint64 changesBefore = deps_.backend.foodsChangeCount();
    FoodsPageDeps formDeps = deps_;
    formDeps.scheduleFoodDelete = [self](const QString &id, const QString &name) {
        if (self) self->deleteWithUndo(id, name);
    };
    // The page writes what the form saved, over the selected category's list.
    formDeps.saveFood = foodsListSave(deps_, this, selectedCategory_, foodId);
    const std::optional<QVariant> result =
        co_await FoodFormPage::show(this, std::move(formDeps), foodId, category, initialScreen);
    if (!self) co_return;
    if (!result && deps_.backend.foodsChangeCount() == changesBefore) {
        // A category made inside the form stays even when the food is not saved: its chip shows.
        co_await readCategories();
        co_return;
    }
    co_await refreshAll();
}

} // namespace qiro::app
