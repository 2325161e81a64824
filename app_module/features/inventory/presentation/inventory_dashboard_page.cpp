/*
 * Shows one branch's stock, transfers and transactions as three tabs under a shared header. A user
 * action changes a field (tab, branch, filter, type or search text) and calls render, which
 * redraws from those fields and from the shared lists in deps_.state. watchLists ties the current
 * branch's lists to a queued render, so loaded data reaches the screen by the same path. The stock
 * tab is a PagedListPage that stays in place, while the other two tabs are built anew into
 * otherTab_ on each render. The header is rebuilt when headerKey changes; otherwise just its
 * counts are updated. A user without view permission gets a page that stops in its constructor,
 * and render does nothing there.
 */
#include "features/inventory/presentation/inventory_dashboard_page.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_sheets.h"
#include "features/inventory/presentation/inventory_widgets.h"
#include "features/inventory/state/inventory_state.h"
#include "features/inventory/state/transaction_grouping.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::inventory {

namespace {

// Pairs of type key and UTF-8 label, in chip order. The empty key is the "all" chip:
// setTransactionType turns it into an unset type, and rebuildHeader replaces its label with one
// that carries a count.
const std::pair<const char *, const char *> kTransactionTypes[] = {
    {"", "همه"},
    {"transfer", "حواله‌ها"},
    {"inbound", "ورود بار"},
    {"consumption", "مصرف سفارش"},
    {"reversal", "برگشت سفارش"},
    {"adjustment", "تعدیل موجودی"},
    {"initial_setup", "قیمت‌گذاری اولیه"}};

// The key is what stockFilter_ holds and what filteredStock compares against, so a new entry also
// needs its own test there; a key without one lets every row through, which is how "all" works.
struct StockFilterChip {
    const char *key;
    const char *label;
    AppIcon icon;
};
// The three keys after "all" split rows by the sign of the quantity: 3 is in_stock, 0 is
// out_of_stock and -2 is deficit, so a row matches exactly one of them. The "all" label is
// replaced by a counted one when the chip is made.
const StockFilterChip kStockFilters[] = {{"all", "همه", AppIcon::inventory},
                                         {"in_stock", "موجود در انبار", AppIcon::checkCircleOutline},
                                         {"out_of_stock", "اتمام موجودی", AppIcon::minusCircle},
                                         {"deficit", "دارای کسری", AppIcon::warningRounded}};

// A card that runs an action on a click.
class DashboardTapCard : public AppCard {
public:
    // An empty function gives a card without the hand cursor that ignores clicks; stockCard passes
    // one when the user may not manage stock.
    DashboardTapCard(std::function<void()> onTap) : AppCard(nullptr, {14, 12, 14, 12}), onTap_(std::move(onTap)) {
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, and only with the pointer still over the card, so pressing and then
    // dragging off cancels the tap.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The colour is given as a function of the theme, so it can be worked out again for another theme;
// tone is captured by value because that function outlives this call.
ThemedLabel *pill(const QString &text, MovementTone tone) {
    auto *l =
        invLabel(text, AppTypography::font(11, 600), [tone](const ThemeData &t) { return toneForeground(tone, t); });
    l->setWordWrap(false);
    l->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
    l->setAutoFillBackground(false);
    l->setStyleSheet(QStringLiteral("border-radius: 8px;"));
    return l;
}

// The unlimited case is tested first, since the recorded quantity means nothing there: an
// unlimited ingredient at -5 gets the tertiary colour, not the danger one.
QColor quantityColour(const BranchInventory &row, const ThemeData &t) {
    const bool infinite = row.ingredient && row.ingredient->isInfinite;
    if (infinite) return t.colors.tertiary;
    if (row.quantityOnHand < 0) return ThemeContextX::dangerText(t);
    if (row.quantityOnHand == 0) return ThemeContextX::warningText(t);
    return t.colors.onSurface;
}

AppSelectableChip *dashboardChip(const QString &label, bool selected, AppIcon icon) {
    auto *chip = new AppSelectableChip(label, selected);
    chip->setIcon(icon);
    return chip;
}

// Whether a stock row's card would show the same: the card shows the row's
// figures and its ingredient's name, unit, picture and supply.
bool sameStockRow(const BranchInventory &a, const BranchInventory &b) {
    // Must keep pace with stockCard: a field newly shown there has to be compared here, or two
    // rows that look different count as the same. Comparing whether an ingredient is present comes
    // before the dereferences below, which need both or neither.
    if (a.id != b.id || a.quantityOnHand != b.quantityOnHand || a.unitPrice != b.unitPrice ||
        a.isInitialPriceOnly != b.isInitialPriceOnly || bool(a.ingredient) != bool(b.ingredient))
        return false;
    // Both rows lack an ingredient here, as the test above has already turned away a mismatch.
    if (!a.ingredient) return true;
    const Ingredient &x = *a.ingredient;
    const Ingredient &y = *b.ingredient;
    return x.id == y.id && x.name == y.name && x.isInfinite == y.isInfinite && x.imageUrl == y.imageUrl &&
           x.thumbnailUrl == y.thumbnailUrl && x.displayUnit() == y.displayUnit();
}

// The empty view's gap above its button.
constexpr int kEmptyActionGap = 24;

// Keeps the stock tab's empty view where the tab's own scroll had it: the
// view takes the upper half of the height under the header (its own height
// when that is more), its texts centred in that, rather than its own height
// at the top of the list.
class EmptyViewPlacement : public QObject {
public:
    // Parented to the empty view, so it goes when that view goes and empty_ can be a plain
    // pointer. The viewport is held by a guarded pointer because it may be destroyed first.
    EmptyViewPlacement(QWidget *viewport, QWidget *empty, int margins)
        : QObject(empty), viewport_(viewport), empty_(empty), margins_(margins) {
        viewport->installEventFilter(this);
    }
    void place() {
        if (!viewport_) return;
        // With a viewport of 601 and margins of 28 this is (573 + 1) / 2 = 287, where plain
        // integer division would give 286.
        const int half = (viewport_->height() - margins_ + 1) / 2; // the layout rounds a half up
        // A minimum of 0 hands the height back to the view itself. That is needed when its
        // contents are taller than half, and it also undoes a minimum set earlier in a taller
        // window.
        empty_->setMinimumHeight(half > empty_->sizeHint().height() ? half : 0);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == viewport_ && event->type() == QEvent::Resize) place();
        // The event is only observed; returning true would keep the viewport from handling its own
        // resize.
        return false;
    }

private:
    QPointer<QWidget> viewport_;
    QWidget *empty_;
    int margins_;
};

} // namespace

// Both rights are read afresh on each call, not stored. headerKey includes canManage, so a changed
// right rebuilds the header at the next render.
bool InventoryPageDeps::canView() const { return context.state().canView(QStringLiteral("inventory")); }
bool InventoryPageDeps::canManage() const { return context.state().canManage(QStringLiteral("inventory")); }

InventoryDashboardPage::InventoryDashboardPage(InventoryPageDeps deps, InventoryTab tab,
                                               std::optional<QString> branchId, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), tab_(tab), branchId_(std::move(branchId)) {
    setObjectName(QStringLiteral("inventory_dashboard_page"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, AppSpacing::md, 0, 0);
    outer_->setSpacing(AppSpacing::sm);
    // Leaves before the header, the lists and the watches exist. This is why render and
    // changeEvent test headerHost_, and other methods test stockList_ and search_, before using
    // them.
    if (!deps_.canView()) {
        outer_->addWidget(new UnauthorizedPageView(QStringLiteral("انبار و موجودی")));
        return;
    }
    // One field serves the whole life of the page: rebuildHeader hands it to each new search bar,
    // or parks it on the page for the tab that has no search.
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("inventory_search"));
    headerHost_ = new QWidget;
    auto *hl = new QVBoxLayout(headerHost_);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(AppSpacing::sm);
    outer_->addWidget(headerHost_);
    // Has to come before the connection below, because scroll_ is set in there.
    buildStockList();
    // The other tabs' groups come a step at a time too; the stock list makes its own.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A maximum of 0 means there is nothing to scroll; without that test the position 0 would
        // count as the end of the list and ask for more cards at once.
        const int max = scroll_->verticalScrollBar()->maximum();
        if (tab_ == InventoryTab::stock || !moreCards_ || max <= 0 ||
            value < max - AppScrollablePageScaffold::kLoadMoreZone)
            return;
        // The limit is raised before render so that transactionsTab draws the next step. That call
        // also works out moreCards_ again, which ends the stepping once every group is shown.
        cardLimit_ += kCardsPerStep;
        // Emptying and refilling the tab can shrink the scroll range and push the position back,
        // so the position is kept and restored after the redraw.
        const int keep = value;
        render();
        scroll_->verticalScrollBar()->setValue(keep);
    });
    if (deps_.onBranchesChanged)
        deps_.onBranchesChanged(this, [this] {
            // With no branch chosen, the resolved one is the first in the list, so a changed list
            // can mean another branch. The watches move to it before the page is drawn from it.
            watchLists();
            render();
        });
    // The lists are asked to load before the first drawing, so that render sees their state after
    // that request.
    watchLists();
    render();
}

// The stock tab is the shared list page over the branch's stock; the other
// tabs are drawn above it in the same scroll while it hides.
void InventoryDashboardPage::buildStockList() {
    otherTab_ = new QWidget;
    otherTab_->setObjectName(QStringLiteral("inventory_other_tab"));
    auto *otherLayout = new QVBoxLayout(otherTab_);
    otherTab_->hide();

    // The retry, empty action, offline and refresh callbacks test this pointer before they use the
    // page, so each of them does nothing harmful if it runs after the page is gone; the offline
    // one then answers false.
    const QPointer<InventoryDashboardPage> self(this);
    const auto retry = [self] {
        if (self) common::spawn(self->refresh(), QStringLiteral("inventory retry"));
    };
    auto *offline = new AppOfflineIndicator(retry, QStringLiteral("عدم اتصال به اینترنت"),
                                            QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."));
    offline->setObjectName(QStringLiteral("inventory_offline"));
    PagedListPage::Params params;
    params.name = QStringLiteral("inventory_stock");
    params.above = {otherTab_};
    params.loadingView = inventoryItemsSkeleton(0, 0);
    params.errorTitle = QStringLiteral("خطا در دریافت موجودی انبار");
    // Nothing yet, with the way to the first delivery; a search or filter that lets nothing
    // through says so instead (updateStockTexts).
    params.emptyTitle = QStringLiteral("موجودی این شعبه ثبت نشده است");
    // updateStockTexts puts this title and description back when a search or filter is lifted, so
    // a change of wording has to be made in both places.
    params.emptyDescription = QStringLiteral(
        "برای افزایش موجودی مواد اولیه و ثبت هزینه‌ها، اولین بارنامه را ثبت کنید.");
    params.emptyIcon = AppIcon::inventory;
    // Whether the empty view gets a button is settled here, at construction. updateStockTexts
    // later shows or hides that button as a branch comes or goes, and copes with there being none.
    if (deps_.canManage()) {
        params.emptyActionLabel = QStringLiteral("ثبت حواله و ورود بار");
        params.onEmptyAction = [self] {
            if (self) self->openTransferForm();
        };
    }
    params.offlineView = offline;
    params.offline = [self] { return self && self->deps_.isOffline(); };
    params.margins = QMargins(16, 12, 16, 16);
    // Worked out before params is moved into the list. It comes to 12 + 16 = 28, the height
    // EmptyViewPlacement takes off the viewport before halving it.
    const int verticalMargins = params.margins.top() + params.margins.bottom();
    // A push past the top (or F5) and the retry reload the branch's lists.
    params.refresh = [self]() -> QCoro::Task<void> {
        if (self) co_await self->refresh();
    };
    stockList_ = new PagedListPage(std::move(params), noStock_, stockRows());
    stockList_->setObjectName(QStringLiteral("inventory_stock_list"));
    // The floating buttons (the speed dial, the assistant's, above the bottom bar on a narrow
    // window) stand over the page's bottom corners: each tab's last card scrolls clear of them.
    const auto keepClear = [this, otherLayout] {
        // The room depends on the window's width, so it is set once here and again through the
        // resize watch. The stock list and the other tabs' layout get the same value, as they
        // share one scroll area.
        const int room =
            int(QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(this), 0));
        otherLayout->setContentsMargins(0, 0, 0, room);
        stockList_->setBottomSpace(room);
    };
    keepClear();
    new WindowResizeWatch(this, keepClear);
    // A sync can change how many rows are listed, and with it the count on the "all" chip.
    connect(stockList_, &PagedListPage::synced, this, [this] { updateStockTexts(); });
    scroll_ = stockList_->scaffold()->scrollArea();
    scroll_->setObjectName(QStringLiteral("inventory_dashboard_scroll"));
    stockList_->scaffold()->refreshIndicator()->setObjectName(QStringLiteral("inventory_refresh"));
    // Not deleted by the page: it belongs to the empty view. It follows viewport resizes by
    // itself; placeEmpty_ is for the other case, when the empty view's own height changes.
    auto *placement = new EmptyViewPlacement(scroll_->viewport(), stockList_->emptyView(), verticalMargins);
    placeEmpty_ = [placement] { placement->place(); };
    outer_->addWidget(stockList_, 1);
}

// How the list turns stock rows into cards. Made anew for each showList call; the functions hold a
// guarded page pointer and read the page's current fields when they run, not those of the moment
// they were made.
PagedListPage::Rows<BranchInventory> InventoryDashboardPage::stockRows() {
    const QPointer<InventoryDashboardPage> self(this);
    PagedListPage::Rows<BranchInventory> rows;
    rows.create = [self](const BranchInventory &row) -> QWidget * { return self->stockCard(row); };
    rows.same = &sameStockRow;
    // The list passed in is ignored: the rows come from filteredStock, so what is shown and the
    // number on the "all" chip go by the same search and filter.
    rows.listed = [self](const QList<BranchInventory> &) {
        QList<BranchInventory> out;
        if (!self) return out;
        // The vector returned by filteredStock lives until the loop ends and belongs to nobody
        // else, so its rows can be moved out instead of copied.
        for (BranchInventory &row : self->filteredStock())
            out << std::move(row);
        return out;
    };
    // Cards made at once; more as the list scrolls to its end.
    rows.batch = kCardsPerStep;
    return rows;
}

// The branch's stock list, or an empty one without a branch.
void InventoryDashboardPage::bindStock() {
    // Called on every render, so it returns early while the branch is unchanged. The flag tells
    // "never bound" from "bound to no branch", since stockBranch_ is empty in both cases.
    const QString branch = resolvedBranchId();
    if (stockBound_ && branch == stockBranch_) return;
    stockBound_ = true;
    stockBranch_ = branch;
    if (branch.isEmpty())
        stockList_->showList(noStock_, stockRows());
    else
        stockList_->showList(deps_.state.stock(branch), stockRows());
}

// The empty view that fits, and the count on the "all" chip, in place.
void InventoryDashboardPage::updateStockTexts() {
    if (!stockList_) return;
    // Trimmed just as in filteredStock, so a search of spaces alone is no search in either place.
    const bool narrowed = !stockSearch_.trimmed().isEmpty() || stockFilter_ != QLatin1String("all");
    // The first delivery needs a branch to go to.
    const bool withAction = !narrowed && !resolvedBranchId().isEmpty();
    // This runs on every sync and every stock render; the view is touched only when one of the two
    // answers differs from what it shows now.
    if (narrowed != emptyNarrowed_ || withAction != emptyAction_) {
        EmptyStateView *empty = stockList_->emptyView();
        if (narrowed != emptyNarrowed_) {
            if (narrowed)
                empty->setTexts(QStringLiteral("موردی یافت نشد"),
                                QStringLiteral("با فیلتر یا عبارت دیگری جستجو کنید."));
            else
                empty->setTexts(
                    QStringLiteral("موجودی این شعبه ثبت نشده است"),
                    QStringLiteral(
                        "برای افزایش موجودی مواد اولیه و ثبت هزینه‌ها، اولین بارنامه را ثبت کنید."));
        }
        emptyNarrowed_ = narrowed;
        emptyAction_ = withAction;
        if (AppButton *action = empty->actionButton()) {
            action->setVisible(withAction);
            // The gap above the button goes with it, or the texts sit off centre.
            QLayout *column = empty->layout();
            // The spacer is expected right before the button: with the button at index 3, item 2
            // is looked at. An index of 0, or -1 when the button isn't in this layout, leaves no
            // gap to change.
            const int at = column->indexOf(action);
            if (QSpacerItem *gap = at > 0 ? column->itemAt(at - 1)->spacerItem() : nullptr) {
                // A spacer resized after it was added to a layout takes effect only once the
                // layout is invalidated.
                gap->changeSize(0, withAction ? kEmptyActionGap : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
                column->invalidate();
            }
        }
        if (placeEmpty_) placeEmpty_(); // the button came or went: the view's own height changed
    }
    if (stockAllChip_) {
        // Counts the rows that pass the current search and filter, so 12 such rows give 12 in
        // Persian digits between the brackets. The label is set only if it differs.
        const QString text =
            QStringLiteral("همه (") + common::toPersianDigits(QString::number(filteredStock().size())) + u')';
        if (stockAllChip_->label() != text) stockAllChip_->setLabel(text);
    }
}

// The branch that the whole page works on. A chosen id wins and is taken as it stands; an unset or
// empty one falls back to the first known branch. An empty result means there is no branch, and
// callers test for it before asking for lists.
QString InventoryDashboardPage::resolvedBranchId() const {
    if (branchId_ && !branchId_->isEmpty()) return *branchId_;
    const QList<InventoryBranch> branches = deps_.branches ? deps_.branches() : QList<InventoryBranch>{};
    return branches.isEmpty() ? QString() : branches.first().id;
}

// Goes back to the first step of cards, as a limit raised by scrolling one tab says nothing about
// the next. The watches stay as they are: they depend on the branch and the transaction type, not
// on the tab.
void InventoryDashboardPage::selectTab(InventoryTab tab) {
    cardLimit_ = kCardsPerStep;
    tab_ = tab;
    render();
    if (stockList_) stockList_->restartBatches();
}

// watchLists comes before render so that the new branch's lists are already watched and loading
// when the page is drawn. The search texts, the stock filter and the transaction type carry over
// to the new branch.
void InventoryDashboardPage::selectBranch(const QString &id) {
    cardLimit_ = kCardsPerStep;
    branchId_ = id;
    watchLists();
    render();
    if (stockList_) stockList_->restartBatches();
}

// No list is loaded for this: the filter works on rows already held. It is part of headerKey, so
// render rebuilds the chips with the new one marked.
void InventoryDashboardPage::setStockFilter(const QString &filter) {
    cardLimit_ = kCardsPerStep;
    stockFilter_ = filter;
    render();
    if (stockList_) stockList_->restartBatches();
}

void InventoryDashboardPage::setTransactionType(std::optional<QString> type) {
    // The "all" chip passes an empty string. Turning it into an unset value leaves one form for
    // "no type", so watchLists doesn't take the two for a change and dashboardFilter gets no empty
    // type.
    if (type && type->isEmpty()) type.reset();
    txType_ = std::move(type);
    cardLimit_ = kCardsPerStep;
    // The type is part of the transactions filter, so another type means another list to watch and
    // load.
    watchLists();
    render();
}

// The stock and transfers tabs keep separate texts, so each finds its own search again after a tab
// change. The transactions tab has no search, and a call there changes neither.
void InventoryDashboardPage::setSearchText(const QString &text) {
    cardLimit_ = kCardsPerStep;
    if (tab_ == InventoryTab::stock) stockSearch_ = text;
    if (tab_ == InventoryTab::transfers) transferSearch_ = text;
    // When the user is typing, the field already holds this text; setting it again would throw the
    // cursor to the end.
    if (search_ && search_->text() != text) search_->setText(text);
    render();
    if (stockList_ && tab_ == InventoryTab::stock) stockList_->restartBatches();
}

// Runs the reload when there is one; started at once like every task.
static QCoro::Task<void> dashboardReload(const std::function<QCoro::Task<void>()> &reload) {
    // Without a reload function the task simply ends, so refresh can await it in either case.
    if (reload) co_await reload();
}

// The watches, the refresh, the counts and the transactions tab all build their filter here, so
// they ask for the same list. The flag is true for "transfer" and "inbound"; an unset type equals
// neither and gives false.
static TransactionsFilter dashboardFilter(const QString &branch, const std::optional<QString> &type) {
    const bool exclude = type == QLatin1String("transfer") || type == QLatin1String("inbound");
    return {branch, type, exclude};
}

// Moves the page's connections to the lists of the current branch and type, and makes sure they
// load. Has to be called after any change of branch or type and before render; repeated calls with
// the same values cost nothing.
void InventoryDashboardPage::watchLists() {
    const QString branch = resolvedBranchId();
    if (watchedOnce_ && branch == watchedBranch_ && txType_ == watchedType_) return;
    watchedOnce_ = true;
    watchedBranch_ = branch;
    watchedType_ = txType_;
    // Without this, lists of the previous branch would go on causing renders, and a list that is
    // watched again, such as stock after a mere change of type, would signal twice.
    for (const auto &c : watches_)
        disconnect(c);
    watches_.clear();
    if (branch.isEmpty()) return;
    // Folds a burst of changes into one drawing: three lists that change in the same turn of the
    // event loop set off one render. The flag is shared with changeEvent, and the timer is dropped
    // if the page is destroyed.
    const auto queue = [this] {
        if (renderQueued_) return;
        renderQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before drawing, so a change signalled during render queues another one
            // instead of being lost.
            renderQueued_ = false;
            render();
        });
    };
    // All three are loaded whatever tab is open, so a switch of tabs needs no load of its own.
    StockList &stock = deps_.state.stock(branch);
    TransfersList &transfers = deps_.state.transfers(branch);
    TransactionsList &tx = deps_.state.transactions(dashboardFilter(branch, txType_));
    watches_ << connect(&stock, &StateBase::changed, this, queue);
    watches_ << connect(&transfers, &StateBase::changed, this, queue);
    watches_ << connect(&tx, &StateBase::changed, this, queue);
    // Loading starts after the connections stand, so a change signalled by the start of a load
    // isn't missed.
    stock.ensureLoaded();
    transfers.ensureLoaded();
    tx.ensureLoaded();
}

// Applies the search and the filter chip to the loaded stock. No branch and no loaded value both
// give an empty result, so a caller that must tell "loading" from "nothing" has to ask the list
// itself.
std::vector<BranchInventory> InventoryDashboardPage::filteredStock() const {
    std::vector<BranchInventory> out;
    const QString branch = resolvedBranchId();
    if (branch.isEmpty()) return out;
    const auto *rows = deps_.state.stock(branch).valueOrNull();
    if (!rows) return out;
    const QString query = stockSearch_.toLower().trimmed();
    for (const BranchInventory &row : *rows) {
        // A row without an ingredient has an empty name, so it drops out of any search but stays
        // in the unsearched list.
        const QString name = row.ingredient ? row.ingredient->name.toLower() : QString();
        if (!query.isEmpty() && !name.contains(query)) continue;
        // The sign decides: 0.5 passes "in_stock", 0 passes "out_of_stock", -1 passes "deficit". A
        // key that none of the tests knows, "all" among them, keeps the row.
        const double q = row.quantityOnHand;
        if (stockFilter_ == QLatin1String("deficit") && !(q < 0)) continue;
        if (stockFilter_ == QLatin1String("out_of_stock") && !(q == 0)) continue;
        if (stockFilter_ == QLatin1String("in_stock") && !(q > 0)) continue;
        out.push_back(row);
    }
    return out;
}

// Searches just the transfers loaded so far; loading more can bring further matches. The order of
// the list is kept.
std::vector<InventoryTransfer> InventoryDashboardPage::filteredTransfers() const {
    std::vector<InventoryTransfer> out;
    const QString branch = resolvedBranchId();
    if (branch.isEmpty()) return out;
    const auto *state = deps_.state.transfers(branch).valueOrNull();
    if (!state) return out;
    const QString query = transferSearch_.toLower().trimmed();
    for (const InventoryTransfer &t : state->items) {
        // One match is enough, in the notes, the route or the name of any item's ingredient: a
        // transfer with no notes still turns up if one of its three items matches. Missing notes
        // count as empty text.
        bool pass = query.isEmpty() || t.notes.value_or(QString()).toLower().contains(query) ||
                    t.routeDisplay().toLower().contains(query);
        for (const InventoryTransferItem &i : t.items)
            pass = pass || (i.ingredient && i.ingredient->name.toLower().contains(query));
        if (pass) out.push_back(t);
    }
    return out;
}

// Reloads the branch list and the current branch's three lists, then redraws. Used by the retry
// buttons, the pull to refresh and the sheets, so the page may be destroyed while this waits.
QCoro::Task<void> InventoryDashboardPage::refresh() {
    QPointer<InventoryDashboardPage> self(this);
    // The branch list reloads too: a branch made elsewhere shows its chip.
    QCoro::Task<void> branchesDone = dashboardReload(deps_.reloadBranches);
    // Without a branch there is nothing more to reload than the branches themselves. If some
    // arrive, the onBranchesChanged callback starts the watches and draws the page.
    const QString branch = resolvedBranchId();
    if (branch.isEmpty()) {
        co_await branchesDone;
        co_return;
    }
    StockList &stock = deps_.state.stock(branch);
    TransfersList &transfers = deps_.state.transfers(branch);
    TransactionsList &tx = deps_.state.transactions(dashboardFilter(branch, txType_));
    // All three start now and are awaited together: no reload starts after
    // another's answer (which may come while the app closes).
    QCoro::Task<void> stockDone = stock.refresh();
    QCoro::Task<void> transfersDone = transfers.refresh();
    QCoro::Task<void> transactionsDone = tx.refresh();
    // The order of these waits doesn't matter: the work is already under way, so the total is the
    // time of the slowest, not the sum.
    co_await branchesDone;
    co_await stockDone;
    co_await transfersDone;
    co_await transactionsDone;
    // The page may have closed while waiting. If the user picked another branch instead, render
    // still draws that one, because it reads the current fields and not the branch captured above.
    if (self) render();
}

void InventoryDashboardPage::openTransferForm() {
    const QString branch = resolvedBranchId();
    if (branch.isEmpty()) return;
    QPointer<InventoryDashboardPage> self(this);
    // The branch is fixed at the moment of the tap, so a later change of selection doesn't
    // redirect the document. deps is copied because the page, and its deps_ with it, may go while
    // the sheet is open.
    const std::function<QCoro::Task<void>()> run = [self, branch, deps = deps_]() -> QCoro::Task<void> {
        if (!self) co_return;
        co_await showStockDocumentSheet(self, deps, branch);
        if (self) co_await self->refresh(); // reloads whatever the sheet's result
    };
    common::spawn(run, QStringLiteral("stock document sheet"));
}

// With a row, from a stock card, the sheet is about that item; the speed dial passes none. Does
// nothing without a branch.
void InventoryDashboardPage::openAdjustmentSheet(std::optional<BranchInventory> row) {
    const QString branch = resolvedBranchId();
    if (branch.isEmpty()) return;
    QPointer<InventoryDashboardPage> self(this);
    const std::function<QCoro::Task<void>()> run = [self, branch, row, deps = deps_]() -> QCoro::Task<void> {
        if (!self) co_return;
        const bool saved = co_await showAdjustmentSheet(self, deps, branch, row);
        // Unlike the document sheet, a sheet closed without saving causes no reload.
        if (saved && self) co_await self->refresh();
    };
    common::spawn(run, QStringLiteral("adjustment sheet"));
}

void InventoryDashboardPage::openTransferDetails(const InventoryTransfer &transfer) {
    QPointer<InventoryDashboardPage> self(this);
    // The transfer is captured by copy: the card's list may be reloaded or rebuilt while the sheet
    // is open. Nothing is reloaded afterwards, as this only shows details.
    const std::function<QCoro::Task<void>()> run = [self, transfer]() -> QCoro::Task<void> {
        if (!self) co_return;
        co_await showTransferDetailSheet(self, transfer);
    };
    common::spawn(run, QStringLiteral("transfer detail sheet"));
}

// What the header is built from; a change of anything else (a count) is shown in place.
QString InventoryDashboardPage::headerKey() const {
    const QList<InventoryBranch> branches = deps_.branches ? deps_.branches() : QList<InventoryBranch>{};
    // The search text is left out on purpose: with it, each typed letter would rebuild the header
    // around the field in use. The offline and loading parts count only while there are no
    // branches, as in rebuildHeader, so losing the connection with branches on screen changes
    // nothing. Anything new that rebuildHeader depends on belongs here, unless updateCounts
    // handles it.
    QStringList key{QString::number(int(tab_)),
                    resolvedBranchId(),
                    stockFilter_,
                    txType_.value_or(QStringLiteral("-")),
                    QString::number(int(branches.isEmpty() && deps_.isOffline())),
                    QString::number(int(branches.isEmpty() && deps_.branchesLoading && deps_.branchesLoading())),
                    QString::number(int(deps_.canManage()))};
    for (const InventoryBranch &b : branches)
        key << b.id << b.name;
    // A control character between the parts keeps them apart: without it "ab" and "c" would give
    // the same key as "a" and "bc".
    return key.join(QChar(0x1f));
}

// The cheap path for an unchanged header. rebuildHeader sets just the pointer of the current tab's
// "all" chip and leaves the others null, so relabel skips the chips that don't exist.
void InventoryDashboardPage::updateCounts() {
    // The opening text already holds the left bracket; this adds the number and the right one.
    const auto counted = [](const QString &opening, std::size_t n) {
        return opening + common::toPersianDigits(QString::number(n)) + u')';
    };
    const auto relabel = [](AppSelectableChip *chip, const QString &text) {
        if (chip && chip->label() != text) chip->setLabel(text);
    };
    const QString branch = resolvedBranchId();
    relabel(stockAllChip_, counted(QStringLiteral("همه ("), filteredStock().size()));
    relabel(transfersAllChip_, counted(QStringLiteral("همه اسناد ("), filteredTransfers().size()));
    if (txAllChip_) {
        // The number of transactions loaded so far, not a total; it stays 0 without a branch or
        // before the first load.
        std::size_t loaded = 0;
        if (!branch.isEmpty())
            if (const auto *s = deps_.state.transactions(dashboardFilter(branch, txType_)).valueOrNull())
                loaded = std::size_t(s->items.size());
        relabel(txAllChip_, counted(QStringLiteral("همه ("), loaded));
    }
}

void InventoryDashboardPage::rebuildHeader() {
    clearLayout(headerHost_->layout());
    // These point into the header just cleared; they are reset so that updateCounts can't reach
    // for a chip of the old header on a tab that doesn't make one.
    stockAllChip_ = nullptr;
    txAllChip_ = nullptr;
    transfersAllChip_ = nullptr;
    // The cast holds because the constructor gave headerHost_ a QVBoxLayout.
    auto *col = static_cast<QVBoxLayout *>(headerHost_->layout());
    const QString branch = resolvedBranchId();
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("انبار و موجودی");
    // Narrow: the operations section's pages, this tab's page marked.
    top.leadingType = AppPageHeaderLeadingType::menu;
    if (Router *router = deps_.headerServices ? deps_.headerServices->router : nullptr) {
        top.onMenu = [this, go = router->goThrough()] {
            // Stock and transfers share the /inventory entry; the transactions tab has one of its
            // own.
            const QString path = tab_ == InventoryTab::transactions ? QStringLiteral("/inventory/transactions")
                                                                    : QStringLiteral("/inventory");
            common::spawn(showOperationSidebar(this, path, go), QStringLiteral("operations sidebar"));
        };
    }
    top.services = deps_.headerServices;
    top.location = deps_.location;
    auto *analytics = new AppIconButton(AppIcon::analytics, 22, 40);
    analytics->setObjectName(QStringLiteral("inventory_open_analytics"));
    analytics->setTooltip(QStringLiteral("تحلیل و آمار"));
    const AppPageHeaderServices *services = deps_.headerServices;
    // The branch can be captured by value: it is part of headerKey, so choosing another one builds
    // a new button with the new id. Without a branch the page opens with no query.
    analytics->setOnPressed([services, branch] {
        if (!services || !services->router) return;
        QString path = QStringLiteral("/inventory/analytics");
        if (!branch.isEmpty()) path += QStringLiteral("?branchId=") + branch;
        // Pushed over the dashboard, so a back step returns to it.
        common::spawn(
            [router = QPointer<Router>(services->router), path]() -> QCoro::Task<void> {
                // The router is held by a guarded pointer, since it may be gone by the time the
                // task runs.
                if (router) (void)co_await router->push(path);
            },
            QStringLiteral("inventory analytics"));
    });
    // One action: the new document and the manual count live in the speed
    // dial, so the title keeps its room on a phone's width.
    top.actions << analytics;
    col->addWidget(new AppPageHeaderTopBar(std::move(top)));
    // Made once and kept across header rebuilds. A page that starts without a branch gets its dial
    // later, when a branch arrives and changes headerKey.
    if (!dial_ && deps_.speedDial && deps_.canManage() && !branch.isEmpty()) {
        // The shell keeps the options a moment after the page has gone.
        const QPointer<InventoryDashboardPage> self(this);
        SpeedDialOption document;
        document.icon = NavGlyph::shoppingCart;
        document.label = QStringLiteral("ثبت حواله و سند جدید");
        document.onTap = [self] {
            if (self) self->openTransferForm();
        };
        SpeedDialOption adjust;
        adjust.icon = NavGlyph::tune;
        adjust.label = QStringLiteral("تعدیل دستی / ثبت قیمت");
        adjust.onTap = [self] {
            if (self) self->openAdjustmentSheet(std::nullopt);
        };
        dial_ = SpeedDialRegistrar::options(*deps_.speedDial, {document, adjust}, std::nullopt, this);
        dial_->setObjectName(QStringLiteral("inventory_speed_dial"));
    }

    if (tab_ != InventoryTab::transactions) {
        // One field serves two tabs, so it is loaded with the current tab's own text before the
        // new search bar takes it.
        const QString current = tab_ == InventoryTab::stock ? stockSearch_ : transferSearch_;
        if (search_->text() != current) search_->setText(current);
        AppPageHeaderSearchBar::Params sp;
        sp.controller = search_;
        sp.hintText = tab_ == InventoryTab::stock
                          ? QStringLiteral("جستجو در موجودی انبار...")
                          : QStringLiteral("جستجو در اسناد و حواله‌ها...");
        sp.onChanged = [this](const QString &t) { setSearchText(t); };
        sp.onClear = [this] { setSearchText(QString()); };
        col->addWidget(new AppPageHeaderSearchBar(std::move(sp)));
        // Undoes the hiding done below when the transactions tab was shown before.
        search_->show();
    } else {
        // Kept for the next tab that searches, parked on the page so it goes
        // with it. Hidden by hand: a child never hidden shows with its parent,
        // a bare white field over the page's corner.
        search_->setParent(this);
        search_->hide();
    }

    // One row per tab, so each keeps its own scroll position by name.
    const QString rowName = tab_ == InventoryTab::stock       ? QStringLiteral("inventory_stock_chips")
                            : tab_ == InventoryTab::transfers ? QStringLiteral("inventory_transfers_chips")
                                                              : QStringLiteral("inventory_transactions_chips");
    auto *chipScroll = new ChipRow(rowName, 16);
    const QList<InventoryBranch> branches = deps_.branches ? deps_.branches() : QList<InventoryBranch>{};
    const bool branchesPending = branches.isEmpty() && deps_.branchesLoading && deps_.branchesLoading();
    // Tested before the pending case, so with no connection and no branches the notice appears
    // even while a load is marked as running.
    if (branches.isEmpty() && deps_.isOffline()) {
        // Offline before the branches ever came: the notice stands in for the chips.
        auto *offline =
            new AppOfflineIndicator([this] { common::spawn(refresh(), QStringLiteral("inventory retry")); },
                                    QStringLiteral("عدم اتصال به اینترنت"),
                                    QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."));
        offline->setObjectName(QStringLiteral("inventory_chips_offline"));
        delete chipScroll;
        col->addWidget(offline);
        chipScroll = nullptr;
    } else if (branchesPending) {
        delete chipScroll;
        chipScroll = nullptr;
        col->addWidget(inventoryChipsSkeleton());
    }
    QList<QWidget *> chips;
    // Counts are Persian digits, without grouping.
    const auto counted = [](const QString &opening, std::size_t n) {
        return opening + common::toPersianDigits(QString::number(n)) + u')';
    };
    // With a single branch there is nothing to choose, so neither branch chips nor the divider
    // appear.
    if (branches.size() > 1) {
        for (const InventoryBranch &b : branches) {
            auto *chip = dashboardChip(b.name, b.id == branch, AppIcon::storefront);
            chip->setObjectName(QStringLiteral("inventory_branch_") + b.id);
            // Copied because b belongs to a list local to this method, while the chip's callback
            // runs much later.
            const QString id = b.id;
            chip->setOnSelected([this, id](bool) {
                // Compared at the time of the tap; tapping the current branch doesn't reset the
                // card limit or redraw.
                if (id != resolvedBranchId()) selectBranch(id);
            });
            chips << chip;
        }
        auto *divider = new InventoryBox([](const ThemeData &t) { return t.colors.outlineVariant; }, {}, 0);
        divider->setObjectName(QStringLiteral("inventory_branch_divider"));
        divider->setFixedSize(1, 24);
        chips << divider;
    }
    if (tab_ == InventoryTab::stock)
        for (const StockFilterChip &f : kStockFilters) {
            const QString text = QLatin1String(f.key) == QLatin1String("all")
                                     ? counted(QStringLiteral("همه ("), filteredStock().size())
                                     : QString::fromUtf8(f.label);
            auto *chip = dashboardChip(text, stockFilter_ == QLatin1String(f.key), f.icon);
            chip->setObjectName(QStringLiteral("inventory_stock_filter_") + QLatin1String(f.key));
            if (QLatin1String(f.key) == QLatin1String("all")) stockAllChip_ = chip;
            const QString k = QString::fromLatin1(f.key);
            chip->setOnSelected([this, k](bool) {
                if (k != stockFilter_) setStockFilter(k);
            });
            chips << chip;
        }
    if (tab_ == InventoryTab::transactions)
        for (const auto &[key, label] : kTransactionTypes) {
            // An unset type reads as an empty string here, which matches the empty key and so
            // marks the "all" chip.
            const bool selected = txType_.value_or(QString()) == QLatin1String(key);
            QString text = QString::fromUtf8(label);
            // Tests for the empty key by its first character, which is then the terminator.
            if (!*key) {
                std::size_t loaded = 0;
                if (!branch.isEmpty())
                    if (const auto *s = deps_.state.transactions(dashboardFilter(branch, txType_)).valueOrNull())
                        loaded = std::size_t(s->items.size());
                text = counted(QStringLiteral("همه ("), loaded);
            }
            auto *chip = new AppSelectableChip(text, selected);
            chip->setObjectName(QStringLiteral("inventory_tx_type_") +
                                (*key ? QString::fromLatin1(key) : QStringLiteral("all")));
            if (!*key) txAllChip_ = chip;
            const QString k = QString::fromLatin1(key);
            chip->setOnSelected([this, k](bool) { setTransactionType(k); });
            chips << chip;
        }
    if (tab_ == InventoryTab::transfers) {
        // Always selected: the one view of this tab.
        auto *all = dashboardChip(counted(QStringLiteral("همه اسناد ("), filteredTransfers().size()), true,
                                  AppIcon::receiptLong);
        all->setObjectName(QStringLiteral("inventory_transfers_all"));
        transfersAllChip_ = all;
        all->setOnSelected([all](bool) { all->setSelected(true); });
        chips << all;
    }
    if (chipScroll) {
        for (QWidget *chip : chips)
            chipScroll->addChip(chip);
        col->addWidget(chipScroll);
    } else {
        qDeleteAll(chips);
    }

    AppSlidingTabBar::Params tp;
    tp.items = {{int(InventoryTab::stock), QStringLiteral("موجودی"), AppIcon::inventory},
                {int(InventoryTab::transfers), QStringLiteral("حواله‌ها"), AppIcon::menuBook},
                {int(InventoryTab::transactions), QStringLiteral("گردش"), AppIcon::clock}};
    tp.selectedValue = int(tab_);
    // The tab bar carries plain integers: the items above are made from InventoryTab values, and
    // this turns the chosen one back.
    tp.onChanged = [this](const QVariant &v) { selectTab(InventoryTab(v.toInt())); };
    auto *tabs = new AppSlidingTabBar(std::move(tp));
    tabs->setObjectName(QStringLiteral("inventory_tabs"));
    auto *tabRow = new QWidget;
    auto *tr = new QHBoxLayout(tabRow);
    tr->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::xs);
    tr->addWidget(tabs);
    col->addWidget(tabRow);
}

void InventoryDashboardPage::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A theme switch: the cards are built again in the new colours (the
    // scroll area's style sheet keeps the old palette from reaching them).
    if (e->type() != QEvent::PaletteChange || renderQueued_ || !headerHost_) return;
    // A computed key is never empty, as it has separators in it, so the cleared one can't match
    // and the next render rebuilds the header. The header and the stock cards are kept between
    // renders and need this push; the other tabs are rebuilt anyway.
    headerKey_.clear();
    if (stockList_) stockList_->sync(true);
    // Drawn on the next turn of the event loop, so several palette events, or one together with a
    // list change, end in a single render.
    renderQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        renderQueued_ = false;
        render();
    });
}

// Brings the whole page in line with its fields and lists; safe to call again at any time, since
// unchanged parts are left alone or rebuilt to the same result. The order matters: the header
// first, then the stock binding, then the body of the current tab.
void InventoryDashboardPage::render() {
    if (!headerHost_) return;
    // transactionsTab alone sets this to true again, so on the transfers tab the scroll handler
    // finds nothing to add.
    moreCards_ = false;
    const QString key = headerKey();
    if (key != headerKey_) {
        // Stored before the rebuild, so a render called from within it would find the key current
        // and not start a second rebuild.
        headerKey_ = key;
        // A rebuild moves the search field into a new bar, which can take the focus away; it is
        // given back so the user can go on typing.
        const bool hadFocus = search_ && search_->hasFocus();
        rebuildHeader();
        if (hadFocus && search_->parent()) search_->setFocus();
    } else {
        updateCounts();
    }
    // Done on every tab, so the hidden stock list already follows the right branch when its tab is
    // opened.
    bindStock();
    clearLayout(otherTab_->layout());
    if (tab_ == InventoryTab::stock) {
        otherTab_->hide();
        stockList_->setListShown(true);
        updateStockTexts();
    } else {
        stockList_->setListShown(false);
        otherTab_->layout()->addWidget(tab_ == InventoryTab::transfers ? transfersTab() : transactionsTab());
        otherTab_->show();
    }
    // Sent last, so a listener finds the header and the tab complete.
    emit rendered();
}

namespace {

// Picks what stands in for a list without data: the offline notice, then the placeholder while
// loading, then the error. With a value it returns null, so rows stay on screen during a reload or
// offline. Being offline wins over loading: no value, offline and loading together give the
// notice.
template <class StateT>
QWidget *dashboardStateView(const StateT &state, bool hasValue, const QString &errorPrefix, std::function<void()> retry,
                            bool offline, const std::function<QWidget *()> &placeholder) {
    if (!hasValue && offline) {
        auto *view =
            new AppOfflineIndicator(retry, QStringLiteral("عدم اتصال به اینترنت"),
                                    QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."));
        view->setObjectName(QStringLiteral("inventory_offline"));
        return view;
    }
    if (!hasValue && state.isLoading()) return placeholder();
    if (!hasValue && state.state().hasError()) {
        auto *error =
            new AppErrorState(QStringLiteral("خطا"), errorPrefix + userErrorText(state.state().error()), retry);
        error->setObjectName(QStringLiteral("inventory_error"));
        return error;
    }
    // Also reached with no value when nothing is loading or failed; the caller then goes on to its
    // own empty view.
    return nullptr;
}

} // namespace

QWidget *InventoryDashboardPage::stockCard(const BranchInventory &row) {
    // Decides both the tap and the chevron below, so a card shows the arrow exactly when tapping
    // it opens the adjustment sheet.
    const bool manage = deps_.canManage() && !resolvedBranchId().isEmpty();
    // The row is copied into the callback, since the reference passed in needn't last as long as
    // the card.
    auto *card = new DashboardTapCard(manage ? std::function<void()>([this, row] { openAdjustmentSheet(row); })
                                             : std::function<void()>());
    // The ingredient's id names the card's widgets when there is one, otherwise the id of the row
    // itself.
    const QString id = row.ingredient ? row.ingredient->id : row.id;
    card->setObjectName(QStringLiteral("inventory_stock_row_") + id);
    auto *h = new QHBoxLayout;
    card->contentLayout()->addLayout(h);
    h->setSpacing(AppSpacing::md);
    const bool unlimited = row.ingredient && row.ingredient->isInfinite;
    // Without a picture the row's status stands in its place.
    const AppIcon statusIcon = unlimited                 ? AppIcon::infinity
                               : row.isInitialPriceOnly  ? AppIcon::tag
                               : row.quantityOnHand < 0  ? AppIcon::warningRounded
                               : row.quantityOnHand == 0 ? AppIcon::minusCircle
                                                         : AppIcon::checkCircleOutline;
    auto *avatar = new AppIngredientAvatar(row.ingredient ? row.ingredient->thumbnailUrl : std::nullopt,
                                           row.ingredient ? row.ingredient->imageUrl : std::nullopt, 44, statusIcon);
    avatar->setObjectName(QStringLiteral("inventory_stock_avatar_") + id);
    h->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *left = new QVBoxLayout;
    left->setSpacing(AppSpacing::xs);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(AppSpacing::sm);
    auto *name =
        invLabel(row.ingredient ? row.ingredient->name : QStringLiteral("ماده ناشناخته"), AppTypography::font(14, 600));
    name->setWordWrap(false);
    nameRow->addWidget(name);
    const QString unit = row.ingredient ? row.ingredient->displayUnit() : QString();
    if (!unit.isEmpty()) nameRow->addWidget(pill(unit, MovementTone::blue));
    nameRow->addStretch();
    left->addLayout(nameRow);
    ThemedLabel *price = nullptr;
    // A missing price is not a price of zero: just the missing one gets the "no price" text, and
    // the dereference below relies on this test.
    if (!row.unitPrice)
        price = invLabel(QStringLiteral("بدون قیمت ثبت شده"), AppTypography::font(12), roles::onSurfaceVariant);
    else
        price = invLabel((row.isInitialPriceOnly ? QStringLiteral("قیمت اولیه") : QStringLiteral("قیمت واحد")) +
                             QStringLiteral(": ") + moneyText(*row.unitPrice),
                         AppTypography::font(12), roles::onSurfaceVariant);
    price->setObjectName(QStringLiteral("inventory_stock_price_") + id);
    left->addWidget(price);
    h->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(AppSpacing::xs);
    const bool infinite = row.ingredient && row.ingredient->isInfinite;
    auto *qty = invLabel(infinite ? QStringLiteral("∞ نامحدود") : quantityWithUnit(row.quantityOnHand, unit),
                         AppTypography::figures(15, 700), [row](const ThemeData &t) { return quantityColour(row, t); });
    qty->setObjectName(QStringLiteral("inventory_stock_quantity_") + id);
    qty->setWordWrap(false);
    qty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    right->addWidget(qty, 0, Qt::AlignLeft);
    // The same order of cases as the avatar's status icon above, so the two agree: unlimited,
    // initial price only, below zero, zero, above zero. A row with just an initial price and a
    // quantity of 0 therefore reads as priced, not as sold out. A change to one chain needs the
    // same change in the other.
    AppStatusChip *status = nullptr;
    if (infinite)
        status = new AppStatusChip(QStringLiteral("تأمین نامحدود (بدون انبارداری)"), AppStatusChipType::info);
    else if (row.isInitialPriceOnly)
        status = new AppStatusChip(QStringLiteral("قیمت اولیه (بدون بارنامه)"), AppStatusChipType::info, AppIcon::tag);
    else if (row.quantityOnHand < 0)
        status = new AppStatusChip(QStringLiteral("کسری موجودی"), AppStatusChipType::error, AppIcon::warningRounded);
    else if (row.quantityOnHand == 0)
        status = new AppStatusChip(QStringLiteral("اتمام موجودی"), AppStatusChipType::warning);
    else
        status = new AppStatusChip(QStringLiteral("موجود در انبار"), AppStatusChipType::success);
    right->addWidget(status, 0, Qt::AlignLeft);
    h->addLayout(right);
    if (manage) {
        auto *chevron = new InventoryIcon(AppIcon::chevronEnd, 20, roles::onSurfaceVariant);
        chevron->setObjectName(QStringLiteral("inventory_stock_chevron_") + id);
        h->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    return card;
}

QWidget *InventoryDashboardPage::transfersTab() {
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("inventory_transfers_tab"));
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::lg);
    col->setSpacing(AppSpacing::sm);
    const QString branch = resolvedBranchId();
    const bool manage = deps_.canManage() && !branch.isEmpty();
    // Null without a branch. The tab then falls through to the empty view, and without its button,
    // since manage is false too.
    TransfersList *list = branch.isEmpty() ? nullptr : &deps_.state.transfers(branch);
    if (list)
        if (QWidget *v = dashboardStateView(
                *list, list->hasValue(),
                QStringLiteral("خطا در دریافت لیست اسناد و حواله‌ها: "),
                [this] { common::spawn(refresh(), QStringLiteral("inventory retry")); }, deps_.isOffline(),
                [] { return inventoryTransfersSkeleton(5); })) {
            col->addWidget(v);
            col->addStretch();
            return host;
        }
    const std::vector<InventoryTransfer> shown = filteredTransfers();
    // A search that lets nothing through gets its own text without a button; an empty list offers
    // the first document, if the user may make one.
    if (shown.empty()) {
        EmptyStateView *empty =
            transferSearch_.trimmed().isEmpty()
                ? new EmptyStateView(
                      QStringLiteral("هنوز سند یا حواله‌ای ثبت نشده است"),
                      QStringLiteral("برای ورود بار، انتقال بین شعب یا مصرف داخلی، اولین سند را ثبت کنید."),
                      AppIcon::menuBook, manage ? QStringLiteral("ثبت سند/حواله جدید") : QString(),
                      manage ? std::function<void()>([this] { openTransferForm(); }) : std::function<void()>())
                : new EmptyStateView(QStringLiteral("حواله یا سندی یافت نشد"),
                                     QStringLiteral("با عبارت دیگری جستجو کنید."), AppIcon::menuBook);
        empty->setObjectName(QStringLiteral("inventory_transfers_empty"));
        col->addWidget(empty);
        col->addStretch();
        return host;
    }
    for (const InventoryTransfer &t : shown) {
        // The set outlives the cards: every render builds new ones and reads it back below, so an
        // opened card stays open after a reload. The id is copied because the transfers here are
        // local to this method.
        const std::function<void()> toggle = [this, id = t.id] {
            // The card opens and closes itself; the page only remembers it.
            if (expandedTransfers_.contains(id))
                expandedTransfers_.remove(id);
            else
                expandedTransfers_.insert(id);
        };
        const std::function<void()> details = [this, t] { openTransferDetails(t); };
        col->addWidget(buildTransferCard(t, expandedTransfers_.contains(t.id), toggle, details));
    }
    // Asks the list for its next page. It isn't reached when a search leaves nothing to show, as
    // the empty view has returned above.
    if (list && list->hasMore()) {
        auto *more = new AppButton(QStringLiteral("نمایش بیشتر"), AppButtonType::outline);
        more->setObjectName(QStringLiteral("inventory_transfers_more"));
        more->setLoading(list->isLoadingMore());
        more->setOnPressed([list] { common::spawn(list->loadMore(), QStringLiteral("more transfers")); });
        col->addWidget(more);
    }
    col->addStretch();
    return host;
}

QWidget *InventoryDashboardPage::transactionsTab() {
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("inventory_transactions_tab"));
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::lg);
    col->setSpacing(AppSpacing::sm);
    const QString branch = resolvedBranchId();
    TransactionsList *list = branch.isEmpty() ? nullptr : &deps_.state.transactions(dashboardFilter(branch, txType_));
    if (list) {
        // A failed load shows its error even over an older list.
        const bool failed = list->state().hasError() && !list->isLoading();
        // Passing false for a failed list lets the helper get past its "has a value" test. With 20
        // old items and a failed reload the error shows instead of them; during the next attempt
        // failed is false again and the items come back.
        if (QWidget *v = dashboardStateView(
                *list, list->hasValue() && !failed,
                QStringLiteral("خطا در بارگذاری تراکنش‌ها: "),
                [this] { common::spawn(refresh(), QStringLiteral("inventory retry")); }, deps_.isOffline(),
                [] { return inventoryTransactionsSkeleton(0, 0); })) {
            col->addWidget(v);
            col->addStretch();
            return host;
        }
    }
    std::vector<InventoryTransactionGroup> groups;
    if (list)
        if (const auto *s = list->valueOrNull())
            groups = InventoryTransactionGroup::fromTransactions(s->items.constData(), std::size_t(s->items.size()));
    // Covers three cases at once: no branch, no value yet, and a loaded list with no items.
    if (groups.empty()) {
        auto *empty =
            new EmptyStateView(QStringLiteral("تراکنشی یافت نشد"),
                               QStringLiteral("هنوز گردش انباری برای این فیلتر ثبت نشده است."), AppIcon::clock);
        empty->setObjectName(QStringLiteral("inventory_transactions_empty"));
        col->addWidget(empty);
        col->addStretch();
        return host;
    }
    // Were a step 20 cards, 45 groups would show 20, then 40, then all 45 as the scroll handler
    // raises the limit to 60; this is true for the first two and false at the last.
    moreCards_ = int(groups.size()) > cardLimit_;
    for (int gi = 0; gi < std::min<int>(int(groups.size()), cardLimit_); ++gi) {
        const InventoryTransactionGroup &g = groups[gi];
        // The key is copied, as the groups are local to this call. The set of open groups is read
        // back at each rebuild, like that of the transfers.
        const std::function<void()> toggle = [this, key = g.groupKey] {
            if (expandedGroups_.contains(key))
                expandedGroups_.remove(key);
            else
                expandedGroups_.insert(key);
        };
        col->addWidget(buildTransactionGroupCard(g, expandedGroups_.contains(g.groupKey), toggle));
    }
    // Offered only when every loaded group is drawn: until then scrolling brings out the groups
    // already held, and fetching more would be early.
    if (list && list->hasMore() && !moreCards_) {
        auto *more = new AppButton(QStringLiteral("نمایش بیشتر"), AppButtonType::outline);
        more->setObjectName(QStringLiteral("inventory_transactions_more"));
        more->setLoading(list->isLoadingMore());
        more->setOnPressed([list] { common::spawn(list->loadMore(), QStringLiteral("more transactions")); });
        col->addWidget(more);
    }
    col->addStretch();
    return host;
}

} // namespace qiro::app::inventory
