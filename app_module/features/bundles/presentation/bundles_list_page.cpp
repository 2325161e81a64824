/*
 * Shows a vendor's bundles as cards that can be searched, narrowed by status, opened, dragged into
 * a new order and changed from a menu, along with the filter sheet and a banner that leads to the
 * list. Data comes from the list notifier and the filter notifier in the page's deps; a change in
 * the filter or the network state runs render(), which syncs the rows' page, and its synced signal
 * then sets chips and count. A drag keeps its own order in localOrder_ until the delayed save has
 * ended, so the cards stay where they were dropped. The work that waits on the cloud or on a sheet
 * runs in coroutines, which check a guarded pointer to the page before touching it again.
 */
#include "core/theme/app_spacing.h"
#include "features/bundles/presentation/bundles_pages.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/network_online_notifier.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace qiro::app {

namespace {

// Rights to the bundles are asked for under the key of the menus module, for viewing as well as
// managing.
const QString kBundlesModule = QStringLiteral("menus");

// The last card clears the narrow window's bottom bar, which floats over the
// list's end, and the speed dial's button where the page has one.
void keepEndClear(AppReorderableList *list, const QWidget *page, bool hasFab) {
    list->setContentPadding(QMargins(0, 4, 0, int(QiroBottomNavigation::scrollableBottomPadding(page, hasFab))));
}

// Flattens a bundle into the values its card shows. The list page also compares two bundles by
// this result to decide whether a card may stay, so a value that the card should follow has to be
// set here; otherwise a change in it would not count as a difference.
BundleCardData bundleCardData(const Bundle &b) {
    BundleCardData d;
    d.name = b.name;
    d.badgeText = b.badgeText.value_or(QString());
    d.description = b.description.value_or(QString());
    d.venueName = b.venueName.value_or(QString());
    d.venueId = b.venueId.value_or(QString());
    d.resolvedStatus = b.resolvedStatus;
    d.isFeatured = b.isFeatured;
    d.finalPrice = b.finalPrice;
    d.baselineSum = b.baselineSum;
    d.savingsAmount = b.savingsAmount;
    d.savingsPercentage = b.savingsPercentage;
    // The first item's picture stands in for a bundle without one of its own.
    std::optional<QString> firstItem;
    for (const BundleItem &i : b.items) {
        // An item whose food is missing has no picture to lend, and the search goes on to the next
        // one.
        if (!i.food) continue;
        const std::optional<QString> url = i.food->thumbnailUrl ? i.food->thumbnailUrl : i.food->imageUrl;
        if (url && !url->isEmpty()) {
            firstItem = url;
            break;
        }
    }
    const auto nonEmpty = [](const std::optional<QString> &u) { return u && !u->isEmpty(); };
    // Each of the two addresses falls back to the other before the item's picture is used. With an
    // empty thumbnail and an image of "a.jpg", both fields become "a.jpg"; with neither, both take
    // firstItem, which stays unset when no item had a picture.
    d.image.thumbnailUrl = nonEmpty(b.thumbnailUrl) ? b.thumbnailUrl : nonEmpty(b.imageUrl) ? b.imageUrl : firstItem;
    d.image.imageUrl = nonEmpty(b.imageUrl) ? b.imageUrl : nonEmpty(b.thumbnailUrl) ? b.thumbnailUrl : firstItem;
    d.image.venueId = d.venueId;
    for (const auto &m : b.menus)
        d.menus << m.name;
    for (const BundleItem &i : b.items) {
        // An item without its food still gets a line, under a general word for an item, so the
        // lines agree with itemCount below.
        const QString name = i.food ? i.food->name : QStringLiteral("آیتم");
        // The quantity is written from 2 upward, in Persian digits: 3 of a food reads "۳× " and
        // its name, while 1 gives the bare name.
        d.items << (i.quantity >= 2 ? MoneyFormatter::convertEnglishToPersianNumbers(QString::number(i.quantity)) +
                                          QStringLiteral("× ") + name
                                    : name);
    }
    for (const auto &t : b.dietaryTags)
        d.dietaryTags << t.name;
    // Counts the entries and not the pieces: three of one food and one of another make 2.
    d.itemCount = int(b.items.size());
    return d;
}

// One status chip of the page. The key is what the filter stores and is read as Latin-1, so it has
// to stay plain ASCII; the label is read as UTF-8.
struct BundleStatusChip {
    const char *key, *label;
    AppIcon icon;
};
// The chips stand in this order. The keys are compared with the bundles' own status strings in
// listedOf, except "all", which switches that test off.
const BundleStatusChip kBundleStatusChips[] = {{"all", "همه پکیج‌ها", AppIcon::inventory},
                                               {"active", "فعال", AppIcon::checkCircleOutline},
                                               {"out_of_stock", "ناموجود", AppIcon::warningRounded},
                                               {"unavailable", "غیرفعال", AppIcon::pause}};

// Four placeholder cards while the first answer is on its way: two abreast,
// 12 apart and 184 high on a wide list, one above the other on a narrow one.
class BundlesLoadingCards : public QWidget {
public:
    // Starts in the narrow form to match wide_ being false; the first resize to 900 or more swaps
    // it. The outer layout has to exist before place() is called, since place() fills it.
    BundlesLoadingCards() {
        setObjectName(QStringLiteral("bundles_loading"));
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        place(false);
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        const bool wide = width() >= 900;
        // The cards are rebuilt when the width crosses 900 and not at each resize: going from 899
        // to 900 rebuilds them, going from 900 to 1200 does not.
        if (wide != wide_) place(wide);
    }

private:
    // Throws away the cards standing now and lays out four new ones. The cast holds because the
    // constructor gives this widget a QVBoxLayout and nothing replaces it.
    void place(bool wide) {
        wide_ = wide;
        auto *v = static_cast<QVBoxLayout *>(layout());
        clearLayout(v);
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(AppSpacing::md);
        grid->setVerticalSpacing(wide ? AppSpacing::md : AppSpacing::sm);
        for (int i = 0; i < 4; ++i) {
            QWidget *card = BundleCard::skeleton(i * 0.1);
            if (wide) card->setFixedHeight(184);
            // Card 3 goes to row 1, column 1 on a wide list, and to row 3, column 0 on a narrow
            // one.
            grid->addWidget(card, wide ? i / 2 : i, wide ? i % 2 : 0);
        }
        v->addLayout(grid);
        v->addStretch(1);
    }
    bool wide_ = false;
};

} // namespace

// Builds the page once, by the rights held at that moment. Without the right to view, it ends
// after the notice: no list, timer or connection is made, which is why render() and
// refreshIndicator() test list_ first.
BundlesListPage::BundlesListPage(BundlesPageDeps deps, QWidget *parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("bundles_list_page"));
    auto *outer = new QVBoxLayout(this);
    // There is no bottom margin, so the list runs to the page's lower edge; keepEndClear puts the
    // needed space inside the list instead.
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    outer->setSpacing(AppSpacing::md);
    if (!deps_.context.state().canView(kBundlesModule)) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("پکیج‌ها")));
        return;
    }
    auto *head = new QHBoxLayout;
    AppPageHeaderTopBar::Params params;
    params.title = QStringLiteral("پکیج‌ها");
    params.leadingType = AppPageHeaderLeadingType::automatic;
    params.services = deps_.headerServices;
    params.location = deps_.location;
    params.insets = QMargins();
    head->addWidget(new AppPageHeaderTopBar(std::move(params)), 1);
    head->addWidget(catalog::catalogSidebarButton(QStringLiteral("/bundles"), deps_.headerServices));
    outer->addLayout(head);
    // A new bundle is the shell's speed dial's one action, for a role that manages the menus.
    if (deps_.speedDial && deps_.context.state().hasManagePermission(kBundlesModule)) {
        // The option's action is kept by the dial, so it holds a guarded pointer and does nothing
        // if the page is gone when it is pressed.
        QPointer<BundlesListPage> self(this);
        const SpeedDialOption add{NavGlyph::inventory, QStringLiteral("افزودن پکیج جدید"), [self] {
                                      if (!self) return;
                                      if (self->deps_.tracker)
                                          self->deps_.tracker->trackClick(QStringLiteral("btn_create_bundle"),
                                                                          QStringLiteral("navigation"));
                                      common::spawn(self->openForm(std::nullopt), QStringLiteral("bundle form"));
                                  }};
        auto *dial = SpeedDialRegistrar::options(*deps_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("bundles_speed_dial"));
    }

    AppPageHeaderSearchBar::Params search;
    search.hintText = QStringLiteral("جستجو در پکیج‌ها...");
    // The filter outlives a single visit to its text field, so the field starts with the search
    // text already in force and agrees with the rows.
    search.initialValue = deps_.filter.state().searchQuery;
    // Typing changes the filter and nothing else. The filter's changed signal then runs render(),
    // so the rows follow without a direct call from here.
    search.onChanged = [this](const QString &t) { setSearchText(t); };
    search.onClear = [this] { setSearchText(QString()); };
    search.onFilterPressed = [this] {
        common::spawn(BundleFilterBottomSheet::show(this, deps_), QStringLiteral("bundle filter"));
    };
    search.showFilterButton = true;
    search.isFilterActive = deps_.filter.state().venueId != QLatin1String("all");
    search.activeFilterCount = search.isFilterActive ? 1 : 0;
    search.insets = QMargins();
    auto *searchBar = new AppPageHeaderSearchBar(std::move(search));
    searchBar->setObjectName(QStringLiteral("bundles_search"));
    outer->addWidget(searchBar);

    auto *chipScroll = new ChipRow;
    chips_ = chipScroll->content();
    chips_->setObjectName(QStringLiteral("bundles_status_chips"));
    outer->addWidget(chipScroll);

    // Offline with nothing to show, the offline line stands in the chips' place;
    // while the first answer is on its way, four pill placeholders do.
    auto *offlineLine =
        new ThemedLabel(AppOfflineIndicator::defaultTitle(), AppTypography::font(13, 600), roles::error);
    offlineLine->setObjectName(QStringLiteral("bundles_chips_offline"));
    // The offline line, the placeholders and the real chips all live in this one row; showStates()
    // decides which of them is visible.
    chipScroll->addChip(offlineLine);
    chipsOffline_ = offlineLine;
    auto *pills = new AppSkeletonGroup(nullptr, 1500);
    pills->setObjectName(QStringLiteral("bundles_chips_skeleton"));
    auto *pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(AppSpacing::sm);
    const int widths[] = {60, 80, 100, 70};
    for (int i = 0; i < 4; ++i)
        pillRow->addWidget(new AppSkeleton(widths[i], 38, SkeletonShape::pill, std::nullopt, 0.1 * i));
    chipScroll->addChip(pills);
    chipsSkeleton_ = pills;
    for (const auto &c : kBundleStatusChips) {
        const QString key = QString::fromLatin1(c.key);
        auto *chip = new AppSelectableChip(QString::fromUtf8(c.label), false);
        chip->setObjectName(QStringLiteral("bundles_status_") + key);
        chip->setIcon(c.icon);
        // A chip being switched off leaves the filter alone. Choosing another status, or "all", is
        // what moves the filter on.
        chip->setOnSelected([this, key](bool on) {
            if (on) onStatusChipSelected(key);
        });
        chipScroll->addChip(chip);
        // Holds the chip at the width of its whole label, so a narrow page scrolls the row rather
        // than squeezing the text.
        chip->setMinimumWidth(chip->sizeHint().width());
        statusChips_.insert(key, chip);
    }

    count_ = new ThemedLabel(QString(), AppTypography::font(13, 500), roles::onSurfaceVariant);
    count_->setObjectName(QStringLiteral("bundles_count"));
    outer->addWidget(count_);

    reorderList_ = new AppReorderableList(deps_.dragState);
    reorderList_->setObjectName(QStringLiteral("bundles_reorderable_list"));
    // The same height as the wide loading cards, so the grid does not jump when the real cards
    // take their place.
    reorderList_->setGridItemHeight(184);
    // The space kept at the list's end depends on the window's form, so it is worked out again on
    // each resize. showCards() does the same when new rows arrive.
    new WindowResizeWatch(this, [this] { keepEndClear(reorderList_, this, deps_.speedDial && canManage()); });
    {
        QPointer<BundlesListPage> self(this);
        // The cloud's next page when the list nears its end: a list never stops at its first page.
        reorderList_->setOnNearEnd([self] {
            if (self) self->loadMore();
        });
        // A second trigger beside the list's own near-end call. Both may fire for the same scroll;
        // loadMore() drops the calls that come while a page is already loading.
        QScrollBar *bar = reorderList_->view()->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
            // A maximum of 0 means that there is nothing to scroll, and then the position says
            // nothing about nearing the end.
            if (bar->maximum() > 0 && value >= bar->maximum() - AppScrollablePageScaffold::kLoadMoreZone) loadMore();
        });
        connect(reorderList_, &AppReorderableList::reordered, this, [this](int from, int to) { onReorder(from, to); });
    }

    PagedListPage::Params lp;
    lp.name = QStringLiteral("bundles");
    lp.loadingView = new BundlesLoadingCards;
    lp.errorTitle = QStringLiteral("خطا در بارگذاری لیست پکیج‌ها");
    lp.emptyTitle = QStringLiteral("پکیجی یافت نشد");
    lp.emptyDescription = QStringLiteral(
        "هنوز هیچ پکیج غذایی ثبت نشده است. می‌توانید اولین پکیج را ایجاد کنید.");
    lp.emptyIcon = AppIcon::inventory;
    // The empty state offers to add a bundle just to those who may manage them; for others it
    // stays a plain message.
    if (canManage()) {
        lp.emptyActionLabel = QStringLiteral("افزودن پکیج جدید");
        lp.onEmptyAction = [this] { common::spawn(openForm(std::nullopt), QStringLiteral("bundle form")); };
    }
    auto *offline = new AppOfflineIndicator([this] { common::spawn(refresh(), QStringLiteral("bundles list")); });
    offline->setObjectName(QStringLiteral("bundles_offline"));
    lp.offlineView = offline;
    lp.offline = [this] { return isOffline(); };
    lp.moreLabel = QString(); // the list loads its next page near its end
    lp.margins = QMargins();
    lp.rowsView = reorderList_;
    lp.refresh = [this]() -> QCoro::Task<void> { co_await refresh(); };
    PagedListPage::Rows<Bundle> rows;
    // While a dragged order is waiting to be saved it takes the place of the notifier's items, so
    // an answer that arrives in between does not put the cards back. The status and search tests
    // apply to either list.
    rows.listed = [this](const QList<Bundle> &items) { return listedOf(localOrder_ ? *localOrder_ : items); };
    rows.show = [this](const QList<Bundle> &listed) { showCards(listed); };
    // A bundle whose card reads the same keeps its card.
    rows.same = [](const Bundle &a, const Bundle &b) { return bundleCardData(a) == bundleCardData(b); };
    list_ = new PagedListPage(std::move(lp), deps_.list, std::move(rows));
    // Chips, placeholders and count are set after the rows have been synced, so they describe the
    // same state as the cards.
    connect(list_, &PagedListPage::synced, this, [this] { showStates(); });
    outer->addWidget(list_, 1);

    // One timer serves all drags on this page; onReorder() stops and rearms it for each move.
    reorderTimer_ = deps_.clock.createTimer();
    // Search and status are applied to the bundles already held, in listedOf(), so for these a new
    // sync is enough and this handler asks the cloud for nothing.
    connect(&deps_.filter, &BundleFilterNotifier::changed, this, [this] { render(); });
    if (deps_.offline) connect(deps_.offline, &StateBase::changed, this, [this] { render(); });
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("bundles_list"), QStringLiteral("catalog"));
    deps_.list.ensureLoaded();
    render();
}

// Child widgets would otherwise be deleted in the QWidget base destructor, after this class's own
// members are gone, while the callbacks handed to the rows' page still read deps_ and localOrder_.
BundlesListPage::~BundlesListPage() {
    // The rows' page goes first: it reads the list until it is gone.
    delete list_;
}

// Looks the indicator up by its object name, so a change of that name breaks this lookup without a
// compile error. Gives null when the page was built without a list or no such child exists.
QiroRefreshIndicator *BundlesListPage::refreshIndicator() const {
    return list_ ? list_->findChild<QiroRefreshIndicator *>(QStringLiteral("bundles_rows_refresh")) : nullptr;
}

// Runs a waiting action once, at the first show. The zero timer lets the show event finish first,
// and having this page as its context drops the action if the page is destroyed before then.
void BundlesListPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!onFirstShow_) return;
    auto action = std::move(onFirstShow_);
    // A moved-from std::function is not sure to be empty, so it is cleared by hand; without this a
    // later show could run the action again.
    onFirstShow_ = nullptr;
    QTimer::singleShot(0, this, action);
}

bool BundlesListPage::canManage() const { return deps_.context.state().canManage(kBundlesModule); }

// Dragging needs the right to manage, all venues and no search text. A search of blanks counts as
// none, in step with listedOf(), which trims the text in the same way.
bool BundlesListPage::reorderEnabled() const {
    const BundleFilterState &f = deps_.filter.state();
    return canManage() && f.venueId == QLatin1String("all") && f.searchQuery.trimmed().isEmpty();
}

QCoro::Task<void> BundlesListPage::refresh() { co_await deps_.list.refreshList(); }

// Without a network notifier the page counts as online.
bool BundlesListPage::isOffline() const { return deps_.offline && deps_.offline->value(); }

// The text is stored as typed. It is trimmed where it is read, so a blank at the end of a
// half-typed phrase is not taken away from the user.
void BundlesListPage::setSearchText(const QString &text) {
    deps_.filter.updateFilter([&](const BundleFilterState &f) { return f.copyWith({.searchQuery = text}); });
}

void BundlesListPage::onStatusChipSelected(const QString &status) {
    if (deps_.tracker) deps_.tracker->trackClick(status, QStringLiteral("catalog_bundle_filter"));
    deps_.filter.updateFilter([&](const BundleFilterState &f) { return f.copyWith({.status = status}); });
}

// Safe to call repeatedly: it does nothing when the last page has been reached or a page is on its
// way, so the two scroll triggers do not start two loads.
void BundlesListPage::loadMore() {
    if (!deps_.list.hasMore() || deps_.list.isLoadingMore()) return;
    common::spawn(deps_.list.loadMore(), QStringLiteral("bundles next page"));
}

// Returns the bundles that pass both tests, in the order they came in. The result may be empty,
// and items is left as it is.
QList<Bundle> BundlesListPage::listedOf(const QList<Bundle> &items) const {
    // Narrowed by the status chip and the search.
    const BundleFilterState &filter = deps_.filter.state();
    const QString q = filter.searchQuery.trimmed().toLower();
    QList<Bundle> out;
    for (const Bundle &b : items) {
        // Either status may match: with "unavailable" chosen, a bundle stays if its resolved
        // status or its availability status reads "unavailable".
        if (filter.status != QLatin1String("all") && b.resolvedStatus != filter.status &&
            b.availabilityStatus != filter.status)
            continue;
        // The search ignores case and looks for the text anywhere in the name or description:
        // "PIZ" is lowered to "piz" and finds "Pizza". A bundle without a description is judged by
        // its name alone.
        if (!q.isEmpty() && !b.name.toLower().contains(q) && !(b.description && b.description->toLower().contains(q)))
            continue;
        out.push_back(b);
    }
    return out;
}

// Hands the list two builders, one for the cards and one for the copies shown while dragging.
// shown_ is set first because both builders look their bundle up in it by index when they are
// called, not now.
void BundlesListPage::showCards(const QList<Bundle> &listed) {
    shown_ = listed;
    const bool manage = canManage();
    keepEndClear(reorderList_, this, deps_.speedDial && manage);
    const bool reorder = reorderEnabled();
    reorderList_->setReorderEnabled(reorder);
    QPointer<BundlesListPage> self(this);
    auto build = [self, reorder](int index, bool proxy) -> QWidget * {
        // The list may ask for a card after the page is gone or after shown_ has become shorter;
        // an empty widget answers such a call, so the caller is not handed null.
        if (!self || index < 0 || index >= self->shown_.size()) return new QWidget;
        const Bundle &b = self->shown_[index];
        auto *card = new BundleCard(bundleCardData(b), !proxy, index, reorder);
        // The copy used for dragging gets no object name and no handlers, so a lookup by name
        // finds the real card and a drag cannot open the form.
        if (proxy) return card;
        card->setObjectName(QStringLiteral("bundle_card_") + b.id);
        // The handlers keep the id by value. The reference b points into shown_, which the next
        // render replaces, and the index may belong to another bundle by then.
        const QString id = b.id;
        connect(card, &EntityCardFrame::tapped, self, [self, id] {
            if (!self) return;
            if (self->deps_.tracker) self->deps_.tracker->trackClick(id, QStringLiteral("catalog_bundle"));
            common::spawn(self->openForm(id), QStringLiteral("bundle form"));
        });
        connect(card, &EntityCardFrame::optionsTapped, self, [self, id, card] {
            if (self) common::spawn(self->openCardOptions(id, card), QStringLiteral("bundle card options"));
        });
        return card;
    };
    // The two builders differ in the proxy flag alone, so the dragged copy looks like the card it
    // was taken from.
    reorderList_->setItems(
        int(shown_.size()), [build](int i) { return build(i, false); }, [build](int i) { return build(i, true); });
}

// The one way to bring the page up to date: the rows' page works out the listed bundles through
// the callbacks given in the constructor, and showStates() follows on its synced signal.
void BundlesListPage::render() {
    if (list_) list_->sync(true);
}

// Sets everything around the cards from three cases: nothing loaded and offline, nothing loaded
// but loading, or the normal view. Offline wins over loading, so with no data, no network and a
// load under way the offline line shows and the placeholders stay hidden.
void BundlesListPage::showStates() {
    const BundleFilterState &filter = deps_.filter.state();
    const auto *state = deps_.list.valueOrNull();
    const bool offlineEmpty = !state && isOffline();
    const bool loadingEmpty = !state && !offlineEmpty && deps_.list.isLoading();
    chipsOffline_->setVisible(offlineEmpty);
    chipsSkeleton_->setVisible(loadingEmpty);
    for (auto it = statusChips_.cbegin(); it != statusChips_.cend(); ++it) {
        it.value()->setVisible(!offlineEmpty && !loadingEmpty);
        it.value()->setSelected(filter.status == it.key());
    }
    // Without data shown_ is emptied, so a drag or a card request that comes late finds nothing to
    // act on.
    shown_ = state ? listedOf(localOrder_ ? *localOrder_ : state->items) : QList<Bundle>();
    // Counts the bundles held and passing the filter, not those the cloud has in all: with 12
    // listed it reads "۱۲ پکیج", and loading a further page can raise it.
    count_->setText(MoneyFormatter::convertEnglishToPersianNumbers(QString::number(shown_.size())) +
                    QStringLiteral(" پکیج"));
    count_->setVisible(!offlineEmpty);
    emit rendered();
}

// Applies a finished drag at once and plans its save. Positions outside the list are ignored for
// the moved card, and an empty list ends here too.
void BundlesListPage::onReorder(int oldIndex, int newIndex) {
    const int length = int(shown_.size());
    if (length == 0 || oldIndex < 0 || oldIndex >= length) return;
    // newIndex is the gap the card was dropped in, counted before the card is lifted out, so a
    // move down is one too high. Among five cards, 1 dropped at 4 lands at 3, 3 dropped at 1 lands
    // at 1, 0 dropped at 5 lands at 4, and 2 dropped at 3 has not moved.
    const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, length - 1);
    if (target == oldIndex) return;
    QList<Bundle> moved = shown_;
    moved.move(oldIndex, target);
    // Read before the cards are shown again, since rebuilding them can move the scroll bar.
    const int scroll = reorderList_ ? reorderList_->view()->verticalScrollBar()->value() : -1;
    // Set before the notifier is changed, because the sync that follows from it already reads
    // localOrder_.
    localOrder_ = moved;
    deps_.list.restoreOptimistically(moved); // shows the cards again
    if (scroll >= 0 && reorderList_) {
        QPointer<AppReorderableList> list(reorderList_);
        // The position is put back in the next turn of the event loop, when the rebuilt rows can
        // be measured, and kept within the new maximum in case the list has become shorter.
        QTimer::singleShot(0, this, [list, scroll] {
            if (!list) return;
            QScrollBar *bar = list->view()->verticalScrollBar();
            if (bar->value() != scroll) bar->setValue(std::clamp(scroll, 0, bar->maximum()));
        });
    }
    // A quick series of moves is sent once, with the whole list, 1500 ms after the last.
    const int generation = ++reorderGeneration_;
    // The timer is shared between moves, so the handler of the move before is taken off as well.
    // Without the disconnect, each drag would add one more handler and the older orders would be
    // sent too.
    reorderTimer_->stop();
    reorderTimer_->disconnect();
    QPointer<BundlesListPage> self(this);
    // The order and its number are captured by value: the save then sends what was on screen after
    // this move, whatever shown_ holds by then.
    reorderTimer_->onTimeout([self, moved, generation] {
        if (self) common::spawn(self->saveOrder(moved, generation), QStringLiteral("bundles reorder"));
    });
    reorderTimer_->start(std::chrono::milliseconds(kReorderDelayMs), true);
}

// Sends the order and lets go of localOrder_ if no later move was made. Say move 1 is being sent
// when the user makes move 2: on return the number is 2 and not 1, so the dragged order stays and
// the cards do not jump until the second save has ended.
QCoro::Task<void> BundlesListPage::saveOrder(QList<Bundle> moved, int generation) {
    QPointer<BundlesListPage> self(this);
    QStringList ids;
    QSet<QString> seen;
    for (const Bundle &b : moved) {
        // Bundles the cloud does not hold yet, and repeats, are not sent.
        if (b.id.startsWith(QStringLiteral("temp_")) || seen.contains(b.id)) continue;
        seen.insert(b.id);
        ids << b.id;
    }
    if (!ids.isEmpty()) {
        // Taken as a local reference so that the call does not go through the page again once the
        // coroutine has started waiting.
        BundleMutations &mutations = deps_.mutations;
        std::exception_ptr failure;
        try {
            co_await mutations.reorderBundles(ids);
        } catch (...) {
            failure = std::current_exception();
        }
        // The page may have been closed during the wait. The failure is kept until here, so this
        // test comes before the toast and the members are touched.
        if (!self) co_return;
        if (failure) {
            QiroToast::showError(QStringLiteral("خطا در تغییر ترتیب پکیج‌ها"), self,
                                 userMessage(failure));
            // The moved order is already in the notifier through restoreOptimistically(), so
            // dropping localOrder_ alone would not take a failed move back.
            deps_.list.invalidate();
        }
    }
    if (!self) co_return;
    // This point is also reached after a failed send or when no id was left to send, so
    // reorderSaved tells that the waiting order has been let go, not that the cloud has taken it.
    if (reorderGeneration_ == generation) {
        localOrder_.reset();
        render();
        emit reorderSaved();
    }
}

// Shows the card's menu and carries out the choice. The id comes by value because a coroutine's
// reference parameters may dangle after its first wait, and the bundle is copied out of shown_ for
// the same reason.
QCoro::Task<void> BundlesListPage::openCardOptions(QString bundleId, QWidget *card) {
    QPointer<BundlesListPage> self(this);
    std::optional<Bundle> bundle;
    int index = 0;
    for (int i = 0; i < shown_.size(); ++i)
        if (shown_[i].id == bundleId) {
            bundle = shown_[i];
            index = i;
        }
    // The bundle may have left the list between the tap and this call; then no menu opens.
    if (!bundle) co_return;
    // The menu names the opposite of the present state: an active bundle is offered a pause, one
    // with another status is offered activation. handleCardOption() makes the same choice again,
    // so the two tests have to agree.
    const bool active = bundle->resolvedStatus == QLatin1String("active");
    // Each option carries its enum value as an int in a QVariant, which is turned back into a
    // BundleCardOption after the menu closes.
    const QList<QiroOverlayOption> options{
        {QVariant(int(BundleCardOption::edit)), AppIcon::edit, QStringLiteral("ویرایش پکیج"), false},
        {QVariant(int(BundleCardOption::duplicate)), AppIcon::copy, QStringLiteral("کپی پکیج"), false},
        {QVariant(int(BundleCardOption::toggleStatus)), active ? AppIcon::pause : AppIcon::play,
         active ? QStringLiteral("غیرفعال‌سازی") : QStringLiteral("فعال‌سازی"), false},
        {QVariant(int(BundleCardOption::toggleFeatured)), bundle->isFeatured ? AppIcon::starOutline : AppIcon::star,
         bundle->isFeatured ? QStringLiteral("حذف از ویژه") : QStringLiteral("افزودن به ویژه"), false},
        {QVariant(int(BundleCardOption::delete_)), AppIcon::deleteOutline, QStringLiteral("حذف پکیج"), true}};
    auto *preview = new BundleCard(bundleCardData(*bundle), true, index, reorderEnabled());
    // The floating button would sit over the menu: hidden until it closes.
    FabVisibilityNotifier *fab = deps_.fab;
    if (fab) fab->set(false);
    const std::optional<QVariant> chosen = co_await showCardOptionsOverlay(this, card, options, preview);
    // Done before the page is tested, through the local pointer, so the button comes back even if
    // the page was closed while the menu was open.
    if (fab) fab->set(true);
    // An empty answer means that the menu was closed without a choice.
    if (!self || !chosen) co_return;
    co_await handleCardOption(*bundle, BundleCardOption(chosen->toInt()));
}

// Runs one menu action on a copy of the bundle, so a reload during the wait does not change what
// is acted on. The cloud actions store their exception and their own opening words, and the shared
// end turns both into a toast; success shows nothing here.
QCoro::Task<void> BundlesListPage::handleCardOption(Bundle bundle, BundleCardOption option) {
    QPointer<BundlesListPage> self(this);
    BundleMutations &mutations = deps_.mutations;
    const QString id = bundle.id;
    std::exception_ptr failure;
    QString message;
    switch (option) {
    case BundleCardOption::edit: co_await openForm(id); co_return;
    case BundleCardOption::duplicate:
        message = QStringLiteral("خطا در ایجاد کپی از پکیج: ");
        try {
            co_await mutations.duplicateBundle(id);
        } catch (...) {
            failure = std::current_exception();
        }
        break;
    case BundleCardOption::toggleStatus: {
        message = QStringLiteral("خطا در تغییر وضعیت پکیج: ");
        // Any status but "active" leads to "active": a bundle that is "out_of_stock" is sent as
        // "active", an active one as "unavailable".
        const QString next =
            bundle.resolvedStatus == QLatin1String("active") ? QStringLiteral("unavailable") : QStringLiteral("active");
        try {
            co_await mutations.updateStatus(id, next);
        } catch (...) {
            failure = std::current_exception();
        }
        break;
    }
    case BundleCardOption::toggleFeatured: {
        message = QStringLiteral("خطا در تغییر حالت ویژه: ");
        // The new value comes from the copy taken when the menu opened, so it matches the label
        // the user pressed.
        const bool featured = !bundle.isFeatured;
        try {
            co_await mutations.toggleFeatured(id, featured);
        } catch (...) {
            failure = std::current_exception();
        }
        break;
    }
    case BundleCardOption::delete_: {
        const QString question = QStringLiteral("آیا از حذف پکیج «") + bundle.name + QStringLiteral("» اطمینان دارید؟");
        const bool ok = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("حذف پکیج"), question, QStringLiteral("حذف پکیج"), QStringLiteral("انصراف"), true);
        // Both a refusal and a closed page end here, before anything is deleted.
        if (!self || !ok) co_return;
        // Not awaited: the call gets the whole bundle and this page, and the coroutine ends
        // without a result to report.
        mutations.deleteBundleWithUndo(bundle.name, this, id, bundle);
        co_return;
    }
    }
    // Reached by the three cloud actions; editing and deleting have returned before this.
    if (self && failure) QiroToast::showError(QStringLiteral("خطا"), self, message + userMessage(failure));
}

// Opens the form for the bundle with this id, or for a new one when there is none, and ends when
// the form does.
QCoro::Task<void> BundlesListPage::openForm(std::optional<QString> bundleId) {
    QPointer<BundlesListPage> self(this);
    // The copy lives in the coroutine's frame, so what is passed to the form does not depend on
    // the page's own member during the wait.
    BundlesPageDeps deps = deps_;
    co_await BundleFormPage::show(this, deps, bundleId);
    Q_UNUSED(self);
}

// ---------------------------------------------------------------- filter sheet

QCoro::Task<void> BundleFilterBottomSheet::show(QWidget *context, BundlesPageDeps deps) {
    // The sheet edits a copy; the filter changes on apply or clear only.
    auto status = std::make_shared<QString>(deps.filter.state().status);
    // Shared pointers, because the chips' handlers write these values and the apply button reads
    // them. Plain strings captured by value would give each handler its own copy, and apply would
    // see the old choice.
    auto venue = std::make_shared<QString>(deps.filter.state().venueId);
    // The venue source is optional; without one the list is empty and the venue section is left
    // out.
    const QList<BundleVenueChoice> venues = deps.venues ? deps.venues() : QList<BundleVenueChoice>();
    BundleFilterNotifier *filter = &deps.filter;
    const std::function<QWidget *()> builder = [=]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::sm);
        // Adds a title and a row of chips of which one is selected at a time; the chosen key goes
        // into value. The filter itself is not touched here.
        const auto section = [col](const QString &title, const QList<QPair<QString, QString>> &choices,
                                   std::shared_ptr<QString> value, const QString &prefix) {
            col->addWidget(new ThemedLabel(title, AppTypography::font(14, 700), roles::onSurface));
            // Whole labels: a narrow sheet scrolls the chips sideways.
            auto *scroll = new ChipRow;
            QWidget *box = scroll->content();
            QHBoxLayout *row = scroll->row();
            // The row comes with a space at its end, and chips added now would stand behind it.
            // takeAt() gives up ownership of the item, so it has to be deleted here; a new space
            // is added after the chips.
            delete row->takeAt(row->count() - 1); // the chips and their space follow
            // Shared by all handlers of the row. The first chip's handler is made before the other
            // chips exist, and sees them at the time of the press because the list is the same
            // one.
            auto chips = std::make_shared<QList<QPair<QString, AppSelectableChip *>>>();
            for (const auto &[key, label] : choices) {
                auto *chip = new AppSelectableChip(label, *value == key);
                chip->setObjectName(prefix + key);
                // The new on or off value is ignored: pressing the selected chip again marks it
                // once more, so the row is not left without a choice.
                chip->setOnSelected([value, key, chips](bool) {
                    *value = key;
                    for (const auto &[k, c] : *chips)
                        c->setSelected(k == key);
                });
                *chips << qMakePair(key, chip);
                row->addWidget(chip);
                chip->setMinimumWidth(chip->sizeHint().width());
            }
            row->addStretch(1);
            box->setMinimumWidth(box->sizeHint().width());
            col->addWidget(scroll);
        };
        // The keys are those of the page's own status chips, which is how a status applied here
        // shows as selected there.
        section(QStringLiteral("وضعیت پکیج"),
                {{QStringLiteral("all"), QStringLiteral("همه")},
                 {QStringLiteral("active"), QStringLiteral("فعال")},
                 {QStringLiteral("out_of_stock"), QStringLiteral("ناموجود (اتمام مواد)")},
                 {QStringLiteral("unavailable"), QStringLiteral("غیرفعال")}},
                status, QStringLiteral("bundle_filter_status_"));
        // With one venue or none there is nothing to choose. The venue value then keeps what the
        // filter held, and apply writes it back unchanged.
        if (venues.size() > 1) {
            col->addSpacing(8);
            QList<QPair<QString, QString>> choices{
                {QStringLiteral("all"), QStringLiteral("همه مجموعه‌ها")}};
            for (const BundleVenueChoice &v : venues)
                choices << qMakePair(v.id, v.name);
            section(QStringLiteral("مجموعه"), choices, venue, QStringLiteral("bundle_filter_venue_"));
        }
        auto *footer = new QWidget;
        auto *buttons = new QHBoxLayout(footer);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(AppSpacing::sm);
        auto *reset = new AppButton(QStringLiteral("حذف فیلترها"), AppButtonType::secondary);
        reset->setObjectName(QStringLiteral("bundle_filter_reset"));
        auto *apply = new AppButton(QStringLiteral("اعمال فیلتر"), AppButtonType::primary);
        apply->setObjectName(QStringLiteral("bundle_filter_apply"));
        // Two halves of the footer's width.
        reset->setFullWidth(true);
        apply->setFullWidth(true);
        buttons->addWidget(reset, 1);
        buttons->addWidget(apply, 1);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("فیلتر پکیج‌ها");
        p.subtitle = QStringLiteral("فیلتر کردن بر اساس وضعیت و مجموعه");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));

        sheet->setLayoutDirection(Qt::RightToLeft);
        sheet->setObjectName(QStringLiteral("bundle_filter_sheet"));
        // The sheet can still be open when the notifier is gone; the buttons then just close it.
        QPointer<BundleFilterNotifier> target(filter);
        // Puts a default state in place of the whole filter, search text included, while apply
        // changes status and venue and keeps the rest.
        reset->setOnPressed([sheet, target] {
            if (target) target->setFilter(BundleFilterState{});
            sheet->closeWith(QVariant(true));
        });
        apply->setOnPressed([sheet, target, status, venue] {
            if (target)
                target->updateFilter(
                    [&](const BundleFilterState &f) { return f.copyWith({.status = *status, .venueId = *venue}); });
            sheet->closeWith(QVariant(true));
        });
        return sheet;
    };
    // The wait ends when the sheet has closed. The result is not used, since the buttons have
    // already changed the filter.
    co_await QiroBottomSheet::show(context, builder);
}

// ---------------------------------------------------------------- golden banner

BundleGoldenBannerCard::BundleGoldenBannerCard(VendorContextController &context, InteractionTracker *tracker,
                                               std::function<void(const QString &)> navigate, QWidget *parent)
    : QWidget(parent), tracker_(tracker), navigate_(std::move(navigate)) {
    setObjectName(QStringLiteral("bundle_golden_banner"));
    const auto &state = context.state();
    // Either right is enough to see the banner. Without both it shrinks to nothing and allowed_ is
    // not set, so fitWidthToWindow() leaves the maximum width at 0 and a click finds no area to
    // hit.
    if (!state.canView(QStringLiteral("menus")) && !state.canView(QStringLiteral("bundles"))) {
        setFixedSize(0, 0);
        setMaximumWidth(0);
        return;
    }
    allowed_ = true;
    setCursor(Qt::PointingHandCursor);
    setMaximumWidth(480);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppSpacing::card());
    row->setSpacing(0);
    // An empty widget that holds the place of the icon box painted in paintEvent(). The 36 is
    // repeated there, so both have to change together.
    auto *icon = new QWidget;
    icon->setFixedSize(36, 36);
    row->addWidget(icon);
    row->addSpacing(10);
    auto *title =
        new ThemedLabel(QStringLiteral("پکیج‌های ویژه"), AppTypography::font(14, 700), roles::onSurface);
    title->setElide(true);
    title->setObjectName(QStringLiteral("bundle_golden_banner_title"));
    row->addWidget(title, 1);
    row->addSpacing(4);
    auto *pill =
        new ThemedLabel(QStringLiteral("بسته‌های ترکیبی"), AppTypography::font(11, 600), roles::primary);
    pill->setObjectName(QStringLiteral("bundle_golden_banner_pill"));
    row->addWidget(pill);
    row->addSpacing(4);
    // Room for the chevron, which paintEvent() draws 20 wide at the row's end, so the pill does
    // not run under it.
    row->addSpacing(20);
    setFixedHeight(56);
}

// Caps the banner at 480 on tablets and desktops and lifts the cap on narrower windows, where it
// may fill the row.
void BundleGoldenBannerCard::fitWidthToWindow() {
    if (!allowed_) return;
    setMaximumWidth(AppBreakpoints::isTabletOrDesktop(this) ? 480 : QWIDGETSIZE_MAX);
}

// The window is known for sure once the banner is shown, and may be another one at a later show.
// The event filter moves along with it, so resizes of the old window no longer reach this banner.
void BundleGoldenBannerCard::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (QWidget *w = window(); w != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        w->installEventFilter(this);
    }
    fitWidthToWindow();
}

// Looks at the window's resizes without holding them back: the base class's answer is returned, so
// the window still handles the event itself.
bool BundleGoldenBannerCard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) fitWidthToWindow();
    return QWidget::eventFilter(watched, event);
}

// Draws the card, icon box, pill background and chevron. Child widgets are painted after their
// parent, so the labels come out on top of this.
void BundleGoldenBannerCard::paintEvent(QPaintEvent *) {
    if (width() == 0) return;
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Moved in by half a pixel so that the 1 wide border falls on whole pixels and is not cut at
    // the edge: at 480 wide it runs from 0.5 to 479.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, t.colors.surface);
    p.setPen(QPen(t.dividerColor, 1));
    p.drawPath(card);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The box sits at the reading start. In a banner 300 wide and 56 high, its left edge is 300 -
    // 12 - 36 = 252 from right to left, or 12 from left to right, and its top is (56 - 36) / 2 =
    // 10.
    const QRectF box(rtl ? width() - 12 - 36 : 12, (height() - 36) / 2.0, 36, 36);
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, 8, 8);
    p.fillPath(boxPath, t.colors.surfaceContainerHighest);
    p.setPen(QPen(withOpacity(t.colors.outline, 0.5), 1));
    p.drawPath(boxPath);
    // Taking 8 from each side leaves the picture 20 by 20 in the middle of the box.
    AppIcons::paint(p, AppIcon::inventory, box.adjusted(8, 8, -8, -8), t.colors.primary, rtl);
    // The pill behind its label, and the chevron at the end.
    if (auto *pill = findChild<QLabel *>(QStringLiteral("bundle_golden_banner_pill"))) {
        QPainterPath pillPath;
        // Around the label's line, not the row's height the layout gives it.
        const QRect g = pill->geometry();
        const int lineHeight = pill->fontMetrics().height();
        const QRectF around(g.x(), g.center().y() - lineHeight / 2.0, g.width(), lineHeight);
        pillPath.addRoundedRect(around.adjusted(-6, -3, 6, 3), 10, 10);
        p.fillPath(pillPath, withOpacity(t.colors.primaryContainer, 0.6));
    }
    // At the other end from the icon box: at 300 wide its left edge is 12 from right to left, or
    // 300 - 12 - 20 = 268 from left to right.
    const QRectF chevron(rtl ? 12 : width() - 12 - 20, (height() - 20) / 2.0, 20, 20);
    AppIcons::paint(p, rtl ? AppIcon::chevronEnd : AppIcon::chevronEnd, chevron, t.colors.onSurfaceVariant, rtl);
}

// Counts as a tap when the left button is let go inside the banner, so sliding off before letting
// go cancels it. The click is recorded before navigating, and a missing tracker does not stop the
// navigation.
void BundleGoldenBannerCard::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    if (tracker_) tracker_->trackClick(QStringLiteral("golden_banner_bundles"), QStringLiteral("navigation"));
    if (navigate_) navigate_(QStringLiteral("/bundles"));
}

} // namespace qiro::app
