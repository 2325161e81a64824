/*
 * Shows the orders with their search, status chips, date scope and refused orders, and beside them
 * a detail pane when the window is wide. A change to the filter or the vendor context goes through
 * applyQuery, which decides between loading anew and only narrowing what is loaded. Each list sync
 * calls listedFrom to choose the orders, then afterSync to bring the count, the refused section,
 * the selection and the pane in line. Crossing the wide limit rebuilds the whole frame, while the
 * selection and the filter live outside it and survive. A separate loading page draws the same
 * card shapes without any data.
 */
#include "features/orders/presentation/orders_list_page.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/presentation/order_card.h"
#include "features/orders/presentation/order_detail_sheet.h"
#include "features/orders/presentation/orders_filter_sheet.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace qiro::app::orders {

namespace {

// A null value is the chip for every status. The other values are compared with the filter's
// status as they stand, so they must match its spelling.
const std::pair<const char *, const char *> kStatusChips[] = {{"همه", nullptr},
                                                              {"در انتظار تایید", "pending"},
                                                              {"تایید شده", "confirmed"},
                                                              {"در حال آماده‌سازی", "preparing"},
                                                              {"آماده تحویل", "ready"},
                                                              {"تحویل داده شده", "delivered"},
                                                              {"در انتظار پرداخت", "waiting_payment"},
                                                              {"لغو شده", "cancelled"}};

// The date scope's icon follows its preset: today, the day before, a range, or every day.
AppIcon dateScopeIcon(OrderDatePreset preset) {
    switch (preset) {
    case OrderDatePreset::today: return AppIcon::today;
    case OrderDatePreset::yesterday: return AppIcon::history;
    case OrderDatePreset::all: return AppIcon::allInclusive;
    default: return AppIcon::dateRange;
    }
}

ThemedLabel *text(const QString &s, const QFont &f, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(s, f, std::move(role));
    l->setWordWrap(true);
    return l;
}

// Declared early because buildFrame uses it, and defined further down beside the loading page,
// which draws the same cards.
QWidget *orderCardSkeleton(qreal phase, QWidget *parent);

} // namespace

// Builds the page in an order that matters: day, search field, query, frame, and signals last. The
// query is set before the frame so that the list starts on the right pages, and the signals are
// connected after it so that these first changes do not run the handlers on a half-built page.
OrdersListPage::OrdersListPage(OrdersPageDeps deps, QWidget *parent) : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("orders_list_page"));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, AppSpacing::md, 0, 0);
    outer_->setSpacing(AppSpacing::sm);
    // Without the view permission the page stops here. No query is set and no signal connected,
    // and built_ is not set, so later resizes leave the notice alone.
    if (!deps_.canView()) {
        outer_->addWidget(new UnauthorizedPageView(QStringLiteral("سفارش‌ها")));
        return;
    }
    // The business day it is now, also when the app was left open past its end.
    deps_.filter.refreshDay();
    // The field is made once for the page's life and handed to each new search bar, which is how
    // the typed text outlasts a header rebuild.
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("orders_search"));
    if (deps_.filter.state().searchQuery) search_->setText(*deps_.filter.state().searchQuery);
    // The first frame is the narrow one. The first resize compares the window's real width and
    // rebuilds if it is wide.
    wide_ = false;
    // Placing an order is the shell's speed dial, for a role that manages orders.
    if (deps_.speedDial && deps_.placeOrder && deps_.context.state().hasManagePermission(QStringLiteral("orders"))) {
        const QList<SpeedDialOption> options{
            SpeedDialOption{NavGlyph::add, QStringLiteral("ثبت سفارش"), [this] { deps_.placeOrder(this); }}};
        auto *dial = SpeedDialRegistrar::options(*deps_.speedDial, options, std::nullopt, this);
        // buildFrame looks for the dial under this name to leave room below the last card, so both
        // names have to change together.
        dial->setObjectName(QStringLiteral("orders_speed_dial"));
    }
    // Opening the page loads its orders afresh: a query of its own loads at
    // once, the same query is read again.
    const bool sameQuery = !applyQuery();
    buildFrame();
    // Invalidates only when applyQuery changed nothing. A new query already loads through
    // setQuery, and invalidating as well would ask for the same orders twice.
    if (sameQuery) deps_.list.invalidate();
    // The waiting marks and refused orders change beside the pages.
    connect(&deps_.list, &OrdersListNotifier::changed, this, [this] {
        if (list_) list_->sync();
    });
    connect(&deps_.filter, &OrdersFilterNotifier::changed, this, [this] {
        rebuildHeader();
        refreshEmpty();
        // The search and price narrow what is loaded; another query loads anew.
        if (!applyQuery() && list_) list_->sync();
    });
    // Only the branch and the venue enter the query, so other changes of the context end in
    // applyQuery without a load.
    connect(&deps_.context, &StateBase::changed, this, [this] { applyQuery(); });
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("orders_list"), QStringLiteral("order"));
}

// Hands the list a new query when the filter or the vendor context calls for one, and returns true
// in that case. A caller that gets false still has to sync the list itself if only the search or
// the price changed.
bool OrdersListPage::applyQuery() {
    const VendorContextState &c = deps_.context.state();
    const OrdersQuery q = deps_.filter.queryFor(c.selectedBranchId, c.selectedVenueId);
    const OrdersQuery &now = deps_.list.query();
    // Compared field by field: a query field left out of this list could change without a reload.
    // Adding one to the query means adding it here.
    const bool same = now.branchId == q.branchId && now.venueId == q.venueId && now.status == q.status &&
                      now.fulfillmentType == q.fulfillmentType && now.orderSource == q.orderSource &&
                      now.dateFrom == q.dateFrom && now.dateTo == q.dateTo;
    // The search text and the price range narrow the loaded orders here: no new load for them.
    if (!same) deps_.list.setQuery(q);
    return !same;
}

QString OrdersListPage::dateNoticeText() const {
    const OrdersFilterState &s = deps_.filter.state();
    const QDateTime now = deps_.currentTime();
    switch (s.datePreset) {
    case OrderDatePreset::today:
        return QStringLiteral("سفارش‌های امروز (") + AppDateFormatter::formatJalaliMonthDay(now) + u')';
    case OrderDatePreset::yesterday:
        return QStringLiteral("سفارش‌های دیروز (") +
               AppDateFormatter::formatJalaliMonthDay(now.addDays(-1)) + u')';
    case OrderDatePreset::last7Days: return QStringLiteral("سفارش‌های ۷ روز گذشته");
    case OrderDatePreset::last30Days: return QStringLiteral("سفارش‌های ۳۰ روز گذشته");
    case OrderDatePreset::all: return QStringLiteral("سفارش‌های همه روزها");
    case OrderDatePreset::custom: {
        // An open end of the custom range reads as three dots, so a range with only a start shows
        // its date and then the dots.
        const auto day = [](const OptText &d) {
            return d ? AppDateFormatter::formatDate(QDate::fromString(*d, QStringLiteral("yyyy-MM-dd")).startOfDay())
                     : QStringLiteral("...");
        };
        return QStringLiteral("از ") + day(s.dateFrom) + QStringLiteral(" تا ") + day(s.dateTo);
    }
    }
    return {};
}

// Rebuilds the title bar, search bar and status chips when something they show has changed. The
// key holds the status, the filter count, the preset and the custom dates. Whatever else the
// header comes to show must join the key, or it will go stale.
void OrdersListPage::rebuildHeader() {
    if (!headerHost_) return;
    const OrdersFilterState &f = deps_.filter.state();
    const QString key = f.status.value_or(QString()) + u'|' + QString::number(f.activeFilterCount()) + u'|' +
                        datePresetName(f.datePreset) + u'|' + f.dateFrom.value_or(QString()) + u'|' +
                        f.dateTo.value_or(QString());
    // A letter typed changes only the search: the field stays where it is,
    // with the typist's focus.
    if (key == headerKey_) return;
    // A real key has its separators even with no filter set, so it is never empty. That is why
    // buildFrame can force a rebuild by clearing headerKey_.
    headerKey_ = key;
    // Built again while the field has the focus: it keeps it in the new bar.
    const bool typing = search_ && search_->hasFocus();
    const int cursor = search_ ? search_->cursorPosition() : 0;
    clearLayout(headerHost_->layout());
    // The list points at chips that were just cleared from the layout, so it is emptied with them
    // and filled again below.
    statusChips_.clear();
    auto *col = static_cast<QVBoxLayout *>(headerHost_->layout());
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("سفارش‌ها");
    // Narrow: the menu opens the operations section's sidebar; wide: back.
    top.leadingType = AppPageHeaderLeadingType::menu;
    if (Router *router = deps_.headerServices ? deps_.headerServices->router : nullptr) {
        top.onMenu = [this, go = router->goThrough()] {
            common::spawn(showOperationSidebar(this, QStringLiteral("/orders/list"), go),
                          QStringLiteral("operations sidebar"));
        };
    }
    top.services = deps_.headerServices;
    top.location = deps_.location;
    auto *bar = new AppPageHeaderTopBar(std::move(top));
    bar->setObjectName(QStringLiteral("orders_page_header"));
    col->addWidget(bar);

    const OrdersFilterState &s = deps_.filter.state();
    AppPageHeaderSearchBar::Params sp;
    sp.controller = search_;
    sp.hintText = QStringLiteral("جستجو (نام، شماره تماس، کد سفارش)...");
    sp.showFilterButton = true;
    sp.activeFilterCount = s.activeFilterCount();
    sp.isFilterActive = sp.activeFilterCount > 0;
    // Typing goes into the filter, whose changed signal comes back to this page. The header key is
    // the same then, so only the list is narrowed again.
    sp.onChanged = [this](const QString &t) { deps_.filter.setSearchQuery(t); };
    sp.onClear = [this] {
        search_->clear();
        deps_.filter.setSearchQuery(std::nullopt);
    };
    sp.onFilterPressed = [this] { openFilterSheet(); };
    auto *searchBar = new AppPageHeaderSearchBar(std::move(sp));
    searchBar->setObjectName(QStringLiteral("orders_search_bar"));
    col->addWidget(searchBar);
    // The new bar holds the same field, but moving it can cost it the focus. Focus and cursor are
    // put back so that typing goes on where it was.
    if (typing) {
        search_->setFocus(Qt::OtherFocusReason);
        search_->setCursorPosition(cursor);
    }

    auto *chipScroll = new ChipRow(QStringLiteral("orders_status_chips"), 16);
    for (const auto &[label, value] : kStatusChips) {
        const OptText v = value ? OptText(QString::fromLatin1(value)) : std::nullopt;
        auto *chip = new AppSelectableChip(QString::fromUtf8(label), s.status == v);
        chip->setObjectName(QStringLiteral("orders_status_") +
                            (value ? QString::fromLatin1(value) : QStringLiteral("all")));
        // The chip only sets the filter. The resulting change signal rebuilds the chips with the
        // new one marked and loads the new query.
        chip->setOnSelected([this, v](bool) { deps_.filter.setStatus(v); });
        // The row scrolls sideways; chips keep their whole label.
        chip->setMinimumWidth(chip->sizeHint().width());
        statusChips_.append({v.value_or(QString()), chip});
        chipScroll->addChip(chip);
        if (s.status == v) chipScroll->setCurrentChip(chip); // in view, also past the row's end
    }
    col->addWidget(chipScroll);
    // The date button stands outside the header host and is updated in place. It can share the
    // header's key because that key includes the preset and both dates.
    if (dateButton_) {
        dateButton_->setText(dateNoticeText());
        dateButton_->setLeadingIcon(dateScopeIcon(s.datePreset));
    }
}

// Builds everything below the page's outer layout for the current wide_ value. The constructor
// calls it once, and resizeEvent again on each change between wide and narrow. Member pointers to
// the old widgets are replaced or set to null on the way, so a widget added here with a member
// pointer needs the same care in both branches.
void OrdersListPage::buildFrame() {
    clearLayout(outer_);
    built_ = true;
    // The remembered states belong to the frame just cleared. Emptying the header key and the card
    // looks makes the new header fill itself and leaves no look of a card that is gone.
    headerKey_.clear();
    looks_->clear();
    headerHost_ = new QWidget;
    headerHost_->setObjectName(QStringLiteral("orders_header"));
    auto *hl = new QVBoxLayout(headerHost_);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(AppSpacing::s);

    auto *dateRowHost = new QWidget;
    dateRowHost->setObjectName(QStringLiteral("orders_date_row"));
    auto *dateRow = new QHBoxLayout(dateRowHost);
    dateRow->setContentsMargins(wide_ ? 0 : AppSpacing::lg, 0, wide_ ? 0 : AppSpacing::lg, 0);
    dateButton_ =
        new AppButton(dateNoticeText(), AppButtonType::outline, dateScopeIcon(deps_.filter.state().datePreset));
    dateButton_->setObjectName(QStringLiteral("orders_date_scope"));
    dateButton_->setTrailingIcon(AppIcon::chevronDown);
    dateButton_->setHeight(36);
    dateButton_->setPill(true);
    dateButton_->setOnPressed([this] {
        if (deps_.tracker) {
            Json meta = Json::object();
            meta["current_preset"] = datePresetName(deps_.filter.state().datePreset).toStdString();
            deps_.tracker->trackClick(QStringLiteral("date_scope_floating_button"), QStringLiteral("order_filter"),
                                      meta);
        }
        openFilterSheet();
    });
    // The date scope stands at the right edge.
    dateRow->addWidget(dateButton_, 0, Qt::AlignRight | Qt::AlignAbsolute);

    refusedHost_ = new QWidget;
    refusedHost_->setObjectName(QStringLiteral("orders_refused_host"));
    auto *rl = new QVBoxLayout(refusedHost_);
    rl->setContentsMargins(wide_ ? 0 : AppSpacing::lg, 0, wide_ ? 0 : AppSpacing::lg, 0);
    // The new host is empty, so its key starts empty as well. If there is nothing to report,
    // refreshRefused computes an empty key too, returns early, and the host stays hidden.
    refusedShown_.clear();
    refusedHost_->hide();

    count_ = text(QString(), AppTypography::figures(13, 600), roles::onSurfaceVariant);
    count_->setObjectName(QStringLiteral("orders_count"));
    count_->setWordWrap(false);

    // The shape of what is coming: a count line and six cards.
    auto *skeleton = new AppSkeletonGroup(nullptr, 1500);
    skeleton->setObjectName(QStringLiteral("orders_list_skeleton"));
    auto *cards = new QVBoxLayout(skeleton);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(AppSpacing::sm);
    cards->addWidget(new AppSkeleton(96, 14, SkeletonShape::roundedRectangle, std::nullopt, 0, skeleton));
    // Each card starts 0.1 later in the pulse than the one above, from 0 to 0.5, so the shimmer
    // runs down the list.
    for (int i = 0; i < 6; ++i)
        cards->addWidget(orderCardSkeleton(i * 0.1, skeleton));

    // Two empty views, by the date preset; the page shows the one that applies.
    auto *empty = new QWidget;
    auto *el = new QVBoxLayout(empty);
    el->setContentsMargins(0, 0, 0, 0);
    auto *today = new EmptyStateView(
        QStringLiteral("سفارشی برای امروز ثبت نشده است"),
        QStringLiteral(
            "امروز هنوز سفارشی ثبت نشده است. برای مشاهده سفارش‌های روزهای گذشته، می‌توانید "
            "فیلتر تاریخ را تغییر دهید."),
        AppIcon::receiptLong, QStringLiteral("مشاهده همه سفارش‌ها"), [this] {
            if (deps_.tracker)
                deps_.tracker->trackClick(QStringLiteral("empty_state_view_all_days"), QStringLiteral("order_filter"));
            // Widening the preset is all that is needed: the filter's change signal updates the
            // header, swaps the empty view and loads the new query.
            deps_.filter.setDatePreset(OrderDatePreset::all);
        });
    today->setObjectName(QStringLiteral("orders_empty"));
    // The button for a new order needs both the permission and a way to place one. Otherwise the
    // view gets an empty label and an empty callback.
    const bool manage = deps_.canManage() && deps_.placeOrder;
    auto *other = new EmptyStateView(QStringLiteral("سفارشی یافت نشد"),
                                     QStringLiteral("هیچ سفارشی مطابق با فیلترها یا جستجوی انتخابی ثبت نشده است."),
                                     AppIcon::receiptLong, manage ? QStringLiteral("ثبت سفارش جدید") : QString(),
                                     manage ? std::function<void()>([this] { deps_.placeOrder(this); })
                                            : std::function<void()>());
    other->setObjectName(QStringLiteral("orders_empty"));
    el->addWidget(today);
    el->addWidget(other);
    emptyToday_ = today;
    emptyOther_ = other;

    auto *offline = new EmptyStateView(QStringLiteral("عدم اتصال به اینترنت"),
                                       QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."),
                                       AppIcon::cloudOff);
    offline->setObjectName(QStringLiteral("orders_offline"));

    PagedListPage::Params lp;
    lp.name = QStringLiteral("orders");
    // Wide, the date scope stands over the list column; narrow, it scrolls with the header.
    lp.above = wide_ ? QList<QWidget *>{refusedHost_} : QList<QWidget *>{dateRowHost, refusedHost_};
    lp.rowsHeader = count_;
    lp.loadingView = skeleton;
    lp.errorTitle = QStringLiteral("خطا در دریافت لیست سفارش‌ها:");
    lp.emptyContent = empty;
    // Offline with nothing loaded: the offline view. A read answered from
    // this computer stands as read: with none matching (a new business day,
    // a status with no orders) the empty state shows, and its way to every day.
    lp.offlineView = offline;
    lp.offline = [this] { return deps_.list.isOffline(); };
    lp.offlineAnswersHeld = true;
    lp.unreachedText = QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید.");
    lp.moreLabel = QStringLiteral("سفارش‌های بیشتر");
    // Wide, the row around the list already has side margins, so the list adds none of its own.
    lp.margins = wide_ ? QMargins(0, 4, 0, 16) : QMargins(16, 4, 16, 16);
    lp.reserveBottomNavigation = !wide_;
    // A pull asks for page 1 again and does not wait for it.
    lp.refresh = [self = QPointer<OrdersListPage>(this)]() -> QCoro::Task<void> {
        if (self) self->deps_.list.invalidate();
        co_return;
    };
    PagedListPage::Rows<Order> rows;
    // A row is drawn by makeCard, which also records the look that the same check below compares
    // against.
    rows.create = [this](const Order &o) { return makeCard(o); };
    // Tells whether a card can stay as it is. The order must be equal, and so must the marks that
    // come from outside it, such as waiting for sync or being selected. Moving the selection from
    // one order to another therefore rebuilds those two cards and leaves the others, with their
    // unfolded state, alone. An order with no recorded look counts as changed.
    rows.same = [looks = looks_, this](const Order &a, const Order &b) {
        if (!(a == b)) return false;
        const auto found = looks->constFind(b.id);
        if (found == looks->cend()) return false;
        const CardLook now = lookOf(b);
        return found->waiting == now.waiting && found->selected == now.selected && found->payments == now.payments &&
               found->awaitsConfirm == now.awaitsConfirm;
    };
    // Runs between the loaded pages and the cards, so the search, the price range and the refused
    // orders act on the display only and the pages stay whole.
    rows.listed = [this](const QList<Order> &items) { return listedFrom(items); };

    if (wide_) {
        // Wide, the header stays fixed above both columns, with the list at 440 and the pane
        // taking the remaining width.
        outer_->addWidget(headerHost_);
        body_ = new QWidget;
        auto *row = new QHBoxLayout(body_);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::lg, 0));
        row->setSpacing(AppSpacing::lg);
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("orders_list_column"));
        column->setFixedWidth(440);
        auto *cl = new QVBoxLayout(column);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(AppSpacing::sm);
        cl->addWidget(dateRowHost);
        list_ = new PagedListPage(std::move(lp), deps_.list.pages(), std::move(rows));
        cl->addWidget(list_, 1);
        row->addWidget(column);
        pane_ = new QWidget;
        pane_->setObjectName(QStringLiteral("orders_detail_area"));
        paneLayout_ = new QVBoxLayout(pane_);
        paneLayout_->setContentsMargins(0, 0, 0, AppSpacing::md);
        row->addWidget(pane_, 1);
        outer_->addWidget(body_, 1);
    } else {
        // Narrow: the header scrolls with the orders.
        lp.header = headerHost_;
        // The old pane went with the cleared layout. These pointers have to be null in the narrow
        // form, since renderDetailPane tells by paneLayout_ whether there is a pane to fill.
        pane_ = nullptr;
        paneLayout_ = nullptr;
        body_ = nullptr;
        list_ = new PagedListPage(std::move(lp), deps_.list.pages(), std::move(rows));
        list_->setObjectName(QStringLiteral("orders_list_column"));
        outer_->addWidget(list_, 1);
    }
    // The floating button stands over the list's end: the last card clears it.
    if (!wide_ && findChild<QObject *>(QStringLiteral("orders_speed_dial"))) list_->setBottomSpace(64);
    // Connected before the sync at the end of this method, so that the first sync already fills in
    // the count, the refused section and the pane.
    connect(list_, &PagedListPage::synced, this, [this] { afterSync(); });
    rebuildHeader();
    refreshEmpty();
    list_->sync();
}

// Rebuilds only when the wide limit is crossed. Other resizes are left to the layouts, which keeps
// scroll position and unfolded cards while the window is dragged.
void OrdersListPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (!built_) return;
    // The layout follows the window's width, as the rest of the shell does.
    const bool wide = window()->width() >= kWideWidth;
    if (wide == wide_) return;
    wide_ = wide;
    buildFrame();
}

std::vector<Order> OrdersListPage::shownOrders() const { return {shown_.begin(), shown_.end()}; }

int OrdersListPage::renderedCards() const { return list_ ? int(list_->rowIds().size()) : 0; }

// Picks the orders that become cards: the loaded ones that pass the search and price, minus those
// the server refused, which have a section of their own. With 20 loaded, 5 matching and 1 of those
// refused, 4 are listed. The result is kept in shown_, which the count, the selection check and
// the detail pane rely on.
QList<Order> OrdersListPage::listedFrom(const QList<Order> &items) {
    refused_ = deps_.list.refusedOrders();
    std::set<QString> refusedIds;
    for (const PendingOrderCreate &p : refused_)
        refusedIds.insert(p.order.id);
    // narrowOrders returns pointers to the orders it was given, so this copy has to live until the
    // loop below is done.
    const std::vector<Order> loaded(items.begin(), items.end());
    QList<Order> out;
    for (const Order *o : narrowOrders(loaded, deps_.filter.state()))
        if (!refusedIds.count(o->id)) out.append(*o);
    shown_ = out;
    return out;
}

// Brings everything around the cards in line with the list after a sync. The pane comes after the
// selection check, and rendered is emitted last, when the count, the refused section and the pane
// are up to date.
void OrdersListPage::afterSync() {
    // An empty page 1 lists nothing: what it held before is not shown.
    const PaginatedState<Order> *state = deps_.list.pages().valueOrNull();
    if (!state || state->items.isEmpty()) {
        // Refused orders are read again here so that their section is right even when there are no
        // listed orders to go with them.
        refused_ = deps_.list.refusedOrders();
        if (!state) shown_.clear();
    }
    refreshRefused();
    count_->setText(countText());
    // A selection that the list no longer holds is dropped after the frame (an empty list keeps it).
    if (wide_ && selected_ && !shown_.isEmpty()) {
        // An order counts as present under either its id or its client id, so a selection made by
        // the client id still finds the order once it is listed under another id.
        const bool present = std::any_of(shown_.begin(), shown_.end(), [this](const Order &o) {
            return o.id == *selected_ || o.clientOrderId == selected_;
        });
        if (!present) {
            QTimer::singleShot(0, this, [self = QPointer<OrdersListPage>(this)] {
                if (!self || !self->selected_) return;
                // Looked up a second time because the list may have changed between the sync and
                // this call. A selection that has come back, or a list that is now empty, leaves
                // things as they are.
                const bool still = std::any_of(self->shown_.begin(), self->shown_.end(), [&](const Order &o) {
                    return o.id == *self->selected_ || o.clientOrderId == self->selected_;
                });
                if (still || self->shown_.isEmpty()) return;
                self->selected_.reset();
                self->list_->sync();
            });
        }
    }
    renderDetailPane();
    emit rendered();
}

void OrdersListPage::refreshRefused() {
    if (!refusedHost_) return;
    // Built again only when what it shows changed.
    QString key;
    // Control characters separate the parts, so that texts next to each other cannot run together:
    // "ab" with "c" and "a" with "bc" give different keys. The ids of unreadable orders come last.
    for (const PendingOrderCreate &p : refused_)
        key += p.clientOrderId + u'\x1f' + p.refusedMessage.value_or(QString()) + u'\x1e';
    key += deps_.list.unreadableOrders().join(u'\x1f');
    if (key == refusedShown_) return;
    refusedShown_ = key;
    clearLayoutOf(refusedHost_);
    QWidget *section = refusedSection(refused_);
    if (section) refusedHost_->layout()->addWidget(section);
    // With neither refused nor unreadable orders there is no section, and the host is hidden so
    // that it takes no room above the list.
    refusedHost_->setVisible(section != nullptr);
}

// Both empty views are always built, and only their visibility follows the preset. The filter can
// change without a new frame, so the change handler calls this too.
void OrdersListPage::refreshEmpty() {
    if (!emptyToday_) return;
    const bool today = deps_.filter.state().datePreset == OrderDatePreset::today;
    emptyToday_->setVisible(today);
    emptyOther_->setVisible(!today);
}

// Builds the cards of refused orders with their actions, followed by a note on stored orders that
// could not be read. Returns null when there is neither, which the caller uses to hide the host.
QWidget *OrdersListPage::refusedSection(const std::vector<PendingOrderCreate> &refused) {
    const QStringList unreadable = deps_.list.unreadableOrders();
    if (refused.empty() && unreadable.isEmpty()) return nullptr;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("orders_refused_section"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::sm);
    if (!refused.empty()) {
        col->addWidget(text(QStringLiteral("سفارش‌های ردشده توسط سرور (") +
                                MoneyFormatter::convertEnglishToPersianNumbers(QString::number(refused.size())) +
                                QStringLiteral(")"),
                            AppTypography::figures(13.5, 700), roles::error));
    }
    for (const PendingOrderCreate &p : refused) {
        // Copied for the button callbacks, because p belongs to a list that is replaced at the
        // next sync.
        const QString clientId = p.clientOrderId;
        // The card gets an empty callback, so tapping it does not open the details. Its actions
        // are the buttons added below.
        auto *card = new OrderCard(p.order, {}, false, deps_.currentTime());
        card->setObjectName(QStringLiteral("refused_order_card"));
        card->setRefusedMessage(p.refusedMessage.value_or(QString()));
        auto *actions = new QHBoxLayout;
        if (deps_.editRefusedOrder) {
            auto *edit = new AppButton(QStringLiteral("ویرایش و ارسال"), AppButtonType::secondary, AppIcon::edit);
            edit->setObjectName(QStringLiteral("refused_edit"));
            edit->setHeight(36);
            const Order order = p.order;
            edit->setOnPressed([this, order] { deps_.editRefusedOrder(this, order); });
            actions->addWidget(edit);
        }
        auto *resend = new AppButton(QStringLiteral("ارسال دوباره"), AppButtonType::outline, AppIcon::refresh);
        resend->setObjectName(QStringLiteral("refused_resend"));
        resend->setHeight(36);
        QPointer<OrdersListPage> self(this);
        resend->setOnPressed([this, self, clientId] {
            common::spawnCallable(
                [this, self, clientId]() -> QCoro::Task<void> {
                    const bool ok = co_await deps_.list.resendRefused(clientId);
                    // The page may be closed while the resend is under way. After the await, self
                    // is tested before this is used again for the toast.
                    if (!self) co_return;
                    if (ok)
                        QiroToast::showMinimal(QStringLiteral("سفارش ارسال شد"), this);
                    else
                        QiroToast::showError(QStringLiteral("سفارش هنوز پذیرفته نشد"), this);
                },
                QStringLiteral("refused order resend"));
        });
        actions->addWidget(resend);
        auto *discard =
            new AppButton(QStringLiteral("حذف سفارش"), AppButtonType::dangerOutline, AppIcon::deleteOutline);
        discard->setObjectName(QStringLiteral("refused_discard"));
        discard->setHeight(36);
        discard->setOnPressed([this, clientId] { deps_.list.discardRefused(clientId); });
        actions->addWidget(discard);
        actions->addStretch();
        // The buttons go into the card's own layout, so they stand inside its frame under the
        // order and the refusal message.
        card->contentLayout()->addLayout(actions);
        col->addWidget(card);
    }
    if (!unreadable.isEmpty()) {
        auto *note = new AppCard(nullptr, QMargins(12, 10, 12, 10));
        note->setObjectName(QStringLiteral("orders_unreadable_notice"));
        note->contentLayout()->addWidget(text(
            MoneyFormatter::convertEnglishToPersianNumbers(QString::number(unreadable.size())) +
                QStringLiteral(
                    " سفارش ذخیره‌شده روی این دستگاه خوانا نیست و کنار گذاشته شد؛ حذف نشده است."),
            AppTypography::figures(12.5, 600), roles::error));
        // The ids are listed so that each set-aside order can be named, in a fixed-width font that
        // keeps similar characters apart.
        for (const QString &id : unreadable)
            note->contentLayout()->addWidget(text(id, QFont(QStringLiteral("monospace"), 10), roles::onSurfaceVariant));
        col->addWidget(note);
    }
    return box;
}

QString OrdersListPage::countText() const {
    // The source's total for the date, status and branch; the search and the
    // price bounds narrow only the cards. Never fewer than the cards shown:
    // the cloud's total does not count this station's unsynced orders, which
    // the list holds beside the cloud's.
    const ListCount c = deps_.list.pages().count();
    // A total of 40 with 3 cards left by the search still reads 40. A total of 10 with 12 cards
    // shown reads 12.
    const int n = std::max(c.value, int(shown_.size()));
    return MoneyFormatter::convertEnglishToPersianNumbers(QString::number(n)) + QStringLiteral(" سفارش");
}

// Collects the marks that decide whether a card must be drawn again. The selection counts only in
// the wide form: when narrow, selected_ is kept but no card shows it, and it takes effect again
// when the window grows.
OrdersListPage::CardLook OrdersListPage::lookOf(const Order &o) const {
    return {deps_.list.isWaiting(o.id), wide_ && selected_ == o.id, qsizetype(o.payments.size()),
            deps_.list.awaitsConfirmHere(o)};
}

OrderCard *OrdersListPage::makeCard(const Order &o) {
    const QString id = o.id;
    const CardLook look = lookOf(o);
    // Recorded for the comparison at the next sync. Without it the same check would find no look
    // and rebuild the card each time.
    looks_->insert(id, look);
    QPointer<OrdersListPage> self(this);
    auto *card = new OrderCard(
        o,
        [self, id] {
            if (!self) return;
            OrdersListPage *page = self;
            // Looks the order up by id at the moment of the tap, so the details open with its
            // current data and not with what the card was built from. If the order has left the
            // list, the tap does nothing.
            const Order *order = page->deps_.list.find(id);
            if (!order) return;
            page->openOrder(*order);
        },
        look.selected, deps_.currentTime());
    if (look.waiting) card->setWaitingForSync();
    if (look.awaitsConfirm) card->setAwaitsConfirm();
    // A changed order gets a new card: it stays unfolded when the old one was.
    if (list_)
        if (auto *old = qobject_cast<OrderCard *>(list_->row(id)); old && old->isExpanded()) card->showExpanded();
    return card;
}

// Wide, a tap selects the order, and a tap on the selected one clears the selection; the pane
// follows through the sync. Narrow, it opens the detail sheet over the page and leaves selected_
// alone. The order may point into the list's own data, so what is needed from it is taken before
// the sync.
void OrdersListPage::openOrder(const Order &order) {
    const QString number = order.displayNumber();
    if (wide_) {
        const bool deselect = selected_ == order.id;
        if (deps_.tracker) {
            Json meta = Json::object();
            meta["action"] = deselect ? "deselect" : "select";
            meta["order_number"] = number.toStdString();
            deps_.tracker->trackClick(order.id, QStringLiteral("order"), meta);
        }
        if (deselect)
            selected_.reset();
        else
            selected_ = order.id;
        // Only the cards whose mark changed are built again.
        if (list_) list_->sync();
        return;
    }
    if (deps_.tracker) {
        Json meta = Json::object();
        meta["action"] = "open_detail";
        meta["order_number"] = number.toStdString();
        deps_.tracker->trackClick(order.id, QStringLiteral("order"), meta);
    }
    OrderDetailSheet::open(this, deps_, order);
}

// Fills the pane with the selected order's details or with a hint to select one. It runs after
// each sync, so it leaves the pane alone while the same order is shown; otherwise each sync would
// throw away the panel and its state.
void OrdersListPage::renderDetailPane() {
    if (!paneLayout_) return;
    const QString current = pane_->property("shownId").toString();
    const QString want = selected_.value_or(QString());
    // A new pane has no shownId, which reads as an empty text, the same as no selection. The count
    // test tells such an unfilled pane from one that already shows the hint.
    if (current == want && paneLayout_->count() > 0) return;
    clearLayout(paneLayout_);
    pane_->setProperty("shownId", want);
    if (!selected_) {
        auto *empty = new AppCard(nullptr, QMargins(16, 16, 16, 16));
        empty->setObjectName(QStringLiteral("orders_no_selection"));
        empty->contentLayout()->addWidget(new EmptyStateView(
            QStringLiteral("سفارشی انتخاب نشده است"),
            QStringLiteral("یک سفارش را از لیست برای مشاهده جزئیات و چاپ انتخاب کنید."), AppIcon::receiptLong));
        paneLayout_->addWidget(empty);
        return;
    }
    // An order among the shown ones gives the panel something to display at once. It stays unset
    // when the selection is not among them, and the panel then gets only the id.
    std::optional<Order> initial;
    for (const Order &o : shown_)
        if (o.id == *selected_ || o.clientOrderId == selected_) {
            initial = o;
            break;
        }
    QPointer<OrdersListPage> self(this);
    paneLayout_->addWidget(OrderDetailSheet::embeddedPanel(deps_, *selected_, initial, [self] {
        if (!self) return;
        // Closing from inside the pane: let the click finish before the pane goes.
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            self->selected_.reset();
            if (self->list_) self->list_->sync();
        });
    }));
}

void OrdersListPage::openFilterSheet() {
    // Started without waiting for the result. Choices made in the sheet reach the page through the
    // filter's change signal.
    common::spawn(OrdersFilterSheet::show(this, deps_.filter), QStringLiteral("orders filter"));
}

// ---- the route's stand-in

namespace {

// One order card's shape: number, label and status pill; an icon and a line;
// a divider; a short text with the total and a small chip.
QWidget *orderCardSkeleton(qreal phase, QWidget *parent) {
    auto *card = new AppCard(parent, QMargins(12, 12, 12, 12));
    auto *col = card->contentLayout();
    col->setSpacing(AppSpacing::m);
    qreal step = 0;
    const auto block = [&](qreal w, qreal h, SkeletonShape shape = SkeletonShape::roundedRectangle) {
        // Each block pulses 0.05 later than the one before, in the order they are made. In a card
        // with phase 0.2 the first three stand at 0.25, 0.30 and 0.35, so moving a call also moves
        // its place in the wave.
        step += 0.05;
        return new AppSkeleton(w, h, shape, std::nullopt, phase + step, card);
    };
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::sm);
    top->addWidget(block(56, 18));
    top->addWidget(block(80, 14));
    top->addStretch(1);
    top->addWidget(block(72, 22, SkeletonShape::pill));
    col->addLayout(top);
    auto *line = new QHBoxLayout;
    line->setSpacing(AppSpacing::sm);
    line->addWidget(block(20, 20, SkeletonShape::circle));
    line->addWidget(block(160, 14));
    line->addStretch(1);
    col->addLayout(line);
    col->addWidget(block(-1, 1));
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(AppSpacing::sm);
    bottom->addWidget(block(90, 14));
    bottom->addStretch(1);
    bottom->addWidget(block(96, 16));
    bottom->addWidget(block(44, 18, SkeletonShape::pill));
    col->addLayout(bottom);
    return card;
}

} // namespace

// Stands in for the list with a title and six card shapes. It takes no dependencies, so it can be
// shown before any of the orders' data or services exist.
OrdersLoadingPage::OrdersLoadingPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ordersLoadingPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    outer->setSpacing(0);
    auto *title = new ThemedLabel(QStringLiteral("سفارش‌ها"), AppTypography::font(20, 800), roles::onSurface);
    title->setObjectName(QStringLiteral("ordersLoadingTitle"));
    title->setMinimumHeight(48);
    outer->addWidget(title);
    auto *group = new AppSkeletonGroup(this, 1500);
    group->setObjectName(QStringLiteral("ordersListSkeleton"));
    auto *cards = new QVBoxLayout(group);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 6; ++i)
        cards->addWidget(orderCardSkeleton(i * 0.1, group));
    list_ = group;
    // The group sits in a row of its own so that place can set its alignment and the space above
    // it without touching the title.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(group);
    outer->addLayout(row);
    outer->addStretch(1);
    column_ = row;
    // Called last, because place uses both list_ and column_.
    place();
}

void OrdersLoadingPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

// Sets the column for the page's current width, at construction and on each resize. It measures
// the page itself, where the list page measures its window.
void OrdersLoadingPage::place() {
    // Wide: a 440 px column like the list beside its detail, 40 below the title.
    const bool wide = width() >= 1024;
    // Equal bounds hold the group at 440 when wide. Narrow, 0 and QWIDGETSIZE_MAX lift both limits
    // again; resetting only one would leave the group stuck at the old width on that side.
    list_->setMinimumWidth(wide ? 440 : 0);
    list_->setMaximumWidth(wide ? 440 : QWIDGETSIZE_MAX);
    column_->setContentsMargins(0, wide ? 40 : 28, 0, 0);
    // An empty alignment lets the group fill the row when narrow, while the wide form centres it
    // at its fixed width.
    static_cast<QHBoxLayout *>(column_)->setAlignment(list_, wide ? Qt::AlignHCenter : Qt::Alignment());
}

} // namespace qiro::app::orders
