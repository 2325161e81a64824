/*
 * Builds the delivery page with three tabs for zones, couriers and per-branch delivery settings,
 * all inside one scroll area. State flows one way: a tap, a search edit, a filter result or a
 * change in a watched list updates the page's own fields, and then rebuildHeader and rebuildList
 * draw header and cards anew from those fields and the shared list states. Each tab keeps its own
 * search text and filters, while the chosen branch is shared by all three. Sheets and dialogs run
 * as coroutines, and those that touch the page after a wait first check a flag that the destructor
 * turns false.
 */
#include "features/delivery/presentation/delivery_management_page.h"

#include "features/delivery/presentation/delivery_card_parts.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/delivery/presentation/delivery_sheets.h"
#include "features/delivery/presentation/delivery_ui.h"
#include "features/delivery/state/delivery_state.h"
#include "features/feature_kit/app_services.h"
#include "features/venues/presentation/delivery_zone_sheets.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include "features/venues/state/venue_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/tile_map_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace qiro::app::delivery {

using common::json::Json;
using namespace card_parts;

namespace {

// The needle must already be lower case, since just the haystack is folded here; shownBranches
// passes a trimmed, lowered query. A missing value never matches, so a branch without a city can
// still be found by its name or address. For example "Tehran" contains "teh", but a needle of
// "Teh" would miss it.
bool containsFolded(const std::optional<QString> &haystack, const QString &needle) {
    return haystack && haystack->toLower().contains(needle);
}

// These names end up in object names such as "delivery_tab_couriers" and in tracking events, and
// "couriers" and "settings" are also the words the constructor accepts as the initial tab.
// Renaming one means changing those places together.
QString tabName(DeliveryManagementPage::Tab t) {
    switch (t) {
    case DeliveryManagementPage::Tab::couriers: return QStringLiteral("couriers");
    case DeliveryManagementPage::Tab::settings: return QStringLiteral("settings");
    default: return QStringLiteral("zones");
    }
}

// An absent or null entry becomes nullopt, which the filter setters read as "no filter". The
// filter sheet's first option carries an empty QVariant, so choosing it ends up here as nullopt.
std::optional<QString> textOf(const QVariantMap &m, const char *key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
}

// Keeps three outcomes apart: true, false and not chosen. A chosen false must come back as false
// and not as nullopt, because "inactive zones" is a real filter while nullopt lifts the filter.
std::optional<bool> flagOf(const QVariantMap &m, const char *key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toBool();
}

} // namespace

// The order of work matters here: tab and branch are settled first, then the widgets are made,
// then the watches are attached, and the first rebuild comes last because it uses the search
// field, the chips and the list container.
DeliveryManagementPage::DeliveryManagementPage(DeliveryPageDeps deps, std::optional<QString> initialTab,
                                               std::optional<QString> initialBranchId, QWidget *parent)
    : QWidget(parent), d_(std::move(deps)) {
    setObjectName(QStringLiteral("delivery_management_page"));
    // Comparing an empty optional with a string gives false, so no initial tab, like an
    // unrecognised name, leaves tab_ at its default.
    if (initialTab == QStringLiteral("couriers"))
        tab_ = Tab::couriers;
    else if (initialTab == QStringLiteral("settings"))
        tab_ = Tab::settings;
    // An empty id counts as no branch. Stored as it is, it would be compared with real branch ids
    // and filter the zones and settings lists down to nothing.
    if (initialBranchId && !initialBranchId->isEmpty()) branch_ = initialBranchId;

    // The header is the first part of the scrolling body: it scrolls away with the list.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("delivery_scroll"));
    // The body follows the viewport's width and can still grow taller than it, so the page scrolls
    // vertically while the horizontal bar stays off.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll_);
    body->setObjectName(QStringLiteral("delivery_body"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    bodyLayout->setSpacing(0);
    auto *header = new QWidget(body);
    header->setObjectName(QStringLiteral("delivery_header"));
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(AppSpacing::sm);
    bodyLayout->addWidget(header);
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("مدیریت پیک و ارسال");
    top.leadingType = AppPageHeaderLeadingType::automatic;
    top.services = d_.headerServices;
    top.location = d_.location;
    // The top bar gets no insets of its own because the body layout already sets the side margins;
    // the search bar below is treated the same way.
    top.insets = QMargins();
    auto *title = new AppPageHeaderTopBar(std::move(top), header);
    title->setObjectName(QStringLiteral("delivery_title"));
    // Narrow: the operations section's pages, this one marked.
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title, 1);
    AppServices *services = &d_.app;
    titleRow->addWidget(operationSidebarButton(
        QStringLiteral("/delivery-management"), [services] { return services->router(); }, header));
    hv->addLayout(titleRow);
    search_ = new QLineEdit(header);
    AppPageHeaderSearchBar::Params sp;
    sp.controller = search_;
    sp.showFilterButton = true;
    // A button callback cannot co_await, so the sheet's coroutine is handed to spawn. The other
    // handlers on this page that open a sheet do the same.
    sp.onFilterPressed = [this] { common::spawn(openFilterSheet(), QStringLiteral("filters")); };
    sp.insets = QMargins();
    searchBar_ = new AppPageHeaderSearchBar(std::move(sp), header);
    searchBar_->setObjectName(QStringLiteral("delivery_search_bar"));
    search_->setObjectName(QStringLiteral("delivery_search"));
    if (QWidget *filter = searchBar_->filterButton()) filter->setObjectName(QStringLiteral("delivery_filter_button"));
    hv->addWidget(searchBar_);
    auto *chipScroll = new ChipRow(QStringLiteral("delivery_branch_chips"), 0, header);
    branchChips_ = chipScroll->row();
    hv->addWidget(chipScroll);
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(AppSpacing::s);
    // The order of this list has to match the numeric order of the Tab enum, because rebuildHeader
    // marks the selected chip by comparing its index in tabChips_ with int(tab_).
    const QList<QPair<Tab, QString>> tabList{{Tab::zones, QStringLiteral("محدوده‌ها")},
                                             {Tab::couriers, QStringLiteral("سفیران و پیک‌ها")},
                                             {Tab::settings, QStringLiteral("تنظیمات شعب")}};
    for (const auto &[t, label] : tabList) {
        auto *chip = new AppSelectableChip(label, t == tab_, header);
        chip->setObjectName(QStringLiteral("delivery_tab_") + tabName(t));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->setIcon(t == Tab::zones      ? AppIcon::map
                      : t == Tab::couriers ? AppIcon::deliveryScooter
                                           : AppIcon::settingsTune);
        // Copied into a plain variable because lambdas could not capture a structured binding
        // before C++20.
        const Tab which = t;
        chip->setOnSelected([this, which](bool) {
            d_.app.interactionTracker().trackClick(tabName(which), QStringLiteral("delivery_tab"));
            setTab(which);
        });
        tabs->addWidget(chip);
        tabChips_ << chip;
    }
    tabs->addStretch(1);
    hv->addLayout(tabs);
    list_ = new QWidget(body);
    list_->setObjectName(QStringLiteral("delivery_list"));
    auto *lv = new QVBoxLayout(list_);
    // The bottom margin is a starting value; resizeEvent replaces it with one worked out from the
    // window width.
    lv->setContentsMargins(0, AppSpacing::md, 0, 96);
    lv->setSpacing(AppSpacing::md);
    bodyLayout->addWidget(list_, 1);
    scroll_->setWidget(body);
    pull_ = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { return refresh(); }, this);
    pull_->setObjectName(QStringLiteral("delivery_refresh"));
    pull_->setChild(scroll_);
    outer->addWidget(pull_, 1);

    // Typing writes to the search text of the tab on screen, so each tab gets its own text back
    // when it is shown again. The field is stored before the rebuilds, since rebuildHeader copies
    // the stored text back into the line edit when the two differ.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        (tab_ == Tab::zones ? zoneSearch_ : tab_ == Tab::couriers ? courierSearch_ : settingsSearch_) = text;
        rebuildHeader();
        rebuildList();
    });

    // One handler serves branches, zones and the vendor context: branches feed the chips and the
    // settings cards, zones feed the zone cards, and the context decides which actions are
    // offered. Couriers are watched separately in buildCouriers, because which courier list is
    // needed depends on the filters.
    const auto onChange = [this] {
        rebuildHeader();
        rebuildList();
    };
    d_.state.branches().watch(this, onChange, false);
    d_.venues.venues.vendorDeliveryZones().watch(this, onChange, false);
    d_.app.vendorContext().watch(this, onChange, false);
    // Branches and zones are requested whichever tab opens first, as the branch chips are shown
    // above all three tabs. The courier list is requested when its tab is built.
    d_.state.branches().ensureLoaded();
    d_.venues.venues.vendorDeliveryZones().ensureLoaded();
    rebuildHeader();
    rebuildList();
    d_.app.interactionTracker().trackView(branch_.value_or(QStringLiteral("all")),
                                          QStringLiteral("delivery_management"),
                                          Json{{"initial_tab", tabName(tab_).toStdString()},
                                               {"initial_branch_id", branch_ ? Json(branch_->toStdString()) : Json()}});
}

// Coroutines take a copy of alive_ before they wait and test it afterwards. Without this write,
// one that resumes after the page is gone would go on to use deleted members.
DeliveryManagementPage::~DeliveryManagementPage() { *alive_ = false; }

// Switches the tab and redraws everything that depends on it: search text, placeholder, filter
// badge, chips, dial order and list. The filters of the tab being left are kept.
void DeliveryManagementPage::setTab(Tab tab) {
    // Leaving the settings tab drops the switch positions held locally, so on return the cards
    // show what the loaded branches say. Choosing settings again while already there keeps them,
    // as a save may still be under way.
    if (tab_ == Tab::settings && tab != Tab::settings) deliverySwitches_.clear();
    tab_ = tab;
    rebuildHeader();
    rebuildList();
}

// Passing nullopt selects all branches. A second tap on the selected branch returns early and
// costs no rebuild, and the branch stays chosen across tab changes.
void DeliveryManagementPage::chooseBranch(std::optional<QString> branchId) {
    if (branchId == branch_) return;
    branch_ = std::move(branchId);
    rebuildHeader();
    rebuildList();
}

// Goes through the line edit so that its textChanged handler stores the text and rebuilds, just as
// typing does. QLineEdit emits nothing when the text is unchanged, so setting the same text again
// has no effect.
void DeliveryManagementPage::setSearchText(const QString &text) { search_->setText(text); }

// Both values are replaced together, so a nullopt clears that filter instead of leaving it as it
// was. The pricing values that shownZones understands are "free" and "paid"; other text would hide
// no zone yet still count as an active filter.
void DeliveryManagementPage::setZoneFilters(std::optional<bool> status, std::optional<QString> pricing) {
    zoneStatus_ = status;
    zonePricing_ = std::move(pricing);
    rebuildHeader();
    rebuildList();
}

// The two filters work in different places: status becomes part of the list parameters and so
// selects another courier list, while vehicle is applied on the page to whatever that list holds.
void DeliveryManagementPage::setCourierFilters(std::optional<QString> status, std::optional<QString> vehicle) {
    courierStatus_ = std::move(status);
    courierVehicle_ = std::move(vehicle);
    rebuildHeader();
    rebuildList();
}

// The filter is matched against the switch position shown on the card, which may be ahead of the
// loaded branch; see effectiveDelivery.
void DeliveryManagementPage::setSettingsFilter(std::optional<bool> hasDelivery) {
    settingsDelivery_ = hasDelivery;
    rebuildHeader();
    rebuildList();
}

// Clears the search and filters of the current tab. The chosen branch and the other two tabs'
// filters stay as they are.
void DeliveryManagementPage::resetFilters() {
    {
        // Without the blocker, clearing the field would run the textChanged handler and rebuild
        // the page while the old filters are still set. The inner scope ends the blocking before
        // the rebuilds below.
        const QSignalBlocker block(search_);
        search_->clear();
    }
    switch (tab_) {
    case Tab::zones:
        zoneSearch_.clear();
        zoneStatus_.reset();
        zonePricing_.reset();
        break;
    case Tab::couriers:
        courierSearch_.clear();
        courierStatus_.reset();
        courierVehicle_.reset();
        break;
    case Tab::settings:
        settingsSearch_.clear();
        settingsDelivery_.reset();
        break;
    }
    rebuildHeader();
    rebuildList();
}

// Feeds the badge on the filter button. It counts filters that are set, whatever their value: a
// zone status of false counts as one, and with a pricing filter as well the badge gets 2. Search
// text and the chosen branch are not counted.
int DeliveryManagementPage::activeFilterCount() const {
    switch (tab_) {
    case Tab::zones: return int(zoneStatus_.has_value()) + int(zonePricing_.has_value());
    case Tab::couriers: return int(courierStatus_.has_value()) + int(courierVehicle_.has_value());
    case Tab::settings: return int(settingsDelivery_.has_value());
    }
    return 0;
}

// Describes the current tab's filters as fields, waits for the sheet, and passes the result to the
// setter for that tab. The keys given to the fields here must match the ones read from the result
// at the end.
QCoro::Task<void> DeliveryManagementPage::openFilterSheet() {
    const auto alive = alive_;
    FilterFields fields;
    QString title, subtitle, entity;
    // Builds one choice field. The current filter becomes the initial value, and an empty QVariant
    // stands for "no filter", which matches the value of the first option in each list.
    const auto choice = [](const char *key, const QString &label, QList<FilterOption> options, QVariant current) {
        auto f = std::make_shared<ChoiceFilterField>();
        f->key = QString::fromLatin1(key);
        f->label = label;
        f->options = std::move(options);
        f->initialValue = std::move(current);
        return f;
    };
    const QString all = QStringLiteral("همه");
    switch (tab_) {
    case Tab::zones:
        entity = QStringLiteral("zone_filters");
        title = QStringLiteral("فیلتر محدوده‌های ارسال");
        subtitle = QStringLiteral("فیلتر بر اساس وضعیت فعالیت و هزینه ارسال");
        fields << choice("status", QStringLiteral("وضعیت محدوده"),
                         {{all, QVariant()}, {QStringLiteral("فعال"), true}, {QStringLiteral("غیرفعال"), false}},
                         zoneStatus_ ? QVariant(*zoneStatus_) : QVariant());
        fields << choice("pricing", QStringLiteral("تعرفه ارسال"),
                         {{all, QVariant()},
                          {QStringLiteral("ارسال رایگان"), QStringLiteral("free")},
                          {QStringLiteral("دارای هزینه ارسال"), QStringLiteral("paid")}},
                         zonePricing_ ? QVariant(*zonePricing_) : QVariant());
        break;
    case Tab::couriers:
        entity = QStringLiteral("courier_filters");
        title = QStringLiteral("فیلتر سفیران و پیک‌ها");
        subtitle = QStringLiteral("فیلتر بر اساس وضعیت کاری و نوع وسیله نقلیه");
        fields << choice("status", QStringLiteral("وضعیت کاری"),
                         {{all, QVariant()},
                          {QStringLiteral("آماده دریافت"), QStringLiteral("available")},
                          {QStringLiteral("در حال ارسال"), QStringLiteral("busy")},
                          {QStringLiteral("آفلاین / غیرفعال"), QStringLiteral("offline")}},
                         courierStatus_ ? QVariant(*courierStatus_) : QVariant());
        fields << choice("vehicle", QStringLiteral("نوع وسیله نقلیه"),
                         {{all, QVariant()},
                          {QStringLiteral("موتورسیکلت"), QStringLiteral("motorcycle")},
                          {QStringLiteral("خودرو"), QStringLiteral("car")},
                          {QStringLiteral("دوچرخه"), QStringLiteral("bicycle")},
                          {QStringLiteral("پیاده"), QStringLiteral("walking")}},
                         courierVehicle_ ? QVariant(*courierVehicle_) : QVariant());
        break;
    case Tab::settings:
        entity = QStringLiteral("settings_filters");
        title = QStringLiteral("فیلتر تنظیمات شعب");
        subtitle = QStringLiteral("فیلتر شعب بر اساس فعال بودن قابلیت ارسال");
        fields << choice(
            "has_delivery", QStringLiteral("قابلیت ارسال (Delivery)"),
            {{all, QVariant()}, {QStringLiteral("ارسال فعال"), true}, {QStringLiteral("ارسال غیرفعال"), false}},
            settingsDelivery_ ? QVariant(*settingsDelivery_) : QVariant());
        break;
    }
    d_.app.interactionTracker().trackClick(entity, QStringLiteral("delivery_filter_button"));
    // The tab is remembered because "status" is a key for both zones and couriers, with a bool in
    // one and a word in the other. If the tab changed while the sheet was open, the result is
    // dropped rather than read as the wrong kind of filter.
    const Tab shown = tab_;
    const auto result = co_await QiroFilterBottomSheet::show(this, fields, title, subtitle);
    // The alive flag has to be tested first: tab_ is a member and may be read only while the page
    // exists. An empty result means nothing was applied, so the filters stay as they were.
    if (!*alive || !result || shown != tab_) co_return;
    // A reset is handled apart from an ordinary result because it also clears the search text,
    // which the filter setters leave alone.
    if (QiroFilterBottomSheet::isReset(*result)) {
        resetFilters();
        co_return;
    }
    switch (tab_) {
    case Tab::zones: setZoneFilters(flagOf(*result, "status"), textOf(*result, "pricing")); break;
    case Tab::couriers: setCourierFilters(textOf(*result, "status"), textOf(*result, "vehicle")); break;
    case Tab::settings: setSettingsFilter(flagOf(*result, "has_delivery")); break;
    }
}

// Gives the zone's link to the chosen branch, or nullopt when all branches are shown, as there is
// then no single branch whose terms could apply.
std::optional<BranchZoneAssignment> DeliveryManagementPage::linkFor(const DeliveryZone &zone) const {
    if (!branch_) return std::nullopt;
    return zone.assignmentFor(*branch_);
}

// Applies branch, search text, status and pricing in turn; a zone must pass each one that is set.
// The source order is kept, and a list that has not loaded gives an empty result, so callers check
// the loading state before reading it as "no match".
QList<DeliveryZone> DeliveryManagementPage::shownZones() const {
    QList<DeliveryZone> out;
    const auto *all = d_.venues.venues.vendorDeliveryZones().valueOrNull();
    if (!all) return out;
    const QString q = zoneSearch_.trimmed().toLower();
    for (const DeliveryZone &z : *all) {
        // With a branch chosen, a zone needs an active link to that very branch. A link that
        // exists but is switched off hides the zone just as a missing link does.
        if (branch_ &&
            std::none_of(z.branchAssignments.begin(), z.branchAssignments.end(),
                         [this](const BranchZoneAssignment &a) { return a.branchId == *branch_ && a.isActive; }))
            continue;
        if (!q.isEmpty() && !z.name.toLower().contains(q)) continue;
        if (zoneStatus_ && z.isActive != *zoneStatus_) continue;
        if (zonePricing_) {
            // The branch's own fee takes precedence over the zone's. If a zone costs 30000 but its
            // link to the chosen branch costs 0, "free" keeps it while that branch is selected;
            // with all branches selected, 30000 is compared and "free" drops it.
            const auto link = linkFor(z);
            const double fee = link ? link->deliveryFee : z.deliveryFee;
            if (*zonePricing_ == QLatin1String("free") && fee > 0) continue;
            if (*zonePricing_ == QLatin1String("paid") && fee <= 0) continue;
        }
        out << z;
    }
    return out;
}

// These parameters choose which courier list is watched, loaded and read, so buildCouriers and
// shownCouriers must both get them from here. The search is trimmed and left unset when blank:
// "ali" and "ali " ask for the same list, and spaces alone ask for the unsearched one.
CouriersListParams DeliveryManagementPage::courierParams() const {
    CouriersListParams p;
    p.branchId = branch_;
    p.status = courierStatus_;
    const QString s = courierSearch_.trimmed();
    if (!s.isEmpty()) p.search = s;
    return p;
}

// Branch, status and search are already part of the list parameters, which leaves the vehicle type
// to be filtered here.
QList<Courier> DeliveryManagementPage::shownCouriers() const {
    QList<Courier> out;
    const auto *all = d_.state.couriers(courierParams()).valueOrNull();
    if (!all) return out;
    for (const Courier &c : *all)
        if (!courierVehicle_ || c.vehicleType == *courierVehicle_) out << c;
    return out;
}

// A switch position set by toggleDelivery wins over the loaded branch. If hasDelivery is true and
// the user has just switched it off, this gives false even though the branch list still holds the
// old value.
bool DeliveryManagementPage::effectiveDelivery(const Branch &branch) const {
    return deliverySwitches_.value(branch.id, branch.hasDelivery);
}

QList<Branch> DeliveryManagementPage::shownBranches() const {
    QList<Branch> out;
    const auto *all = d_.state.branches().valueOrNull();
    if (!all) return out;
    const QString q = settingsSearch_.trimmed().toLower();
    for (const Branch &b : *all) {
        // A chosen branch narrows this tab to that single card, before the search and the delivery
        // filter are applied.
        if (branch_ && b.id != *branch_) continue;
        if (!q.isEmpty() && !b.name.toLower().contains(q) && !containsFolded(b.city, q) &&
            !containsFolded(b.address, q))
            continue;
        // Compares with the position on screen, not the loaded value. With the filter on "delivery
        // active", switching a branch off therefore removes its card at once, and a failed save
        // brings it back.
        if (settingsDelivery_ && effectiveDelivery(b) != *settingsDelivery_) continue;
        out << b;
    }
    return out;
}

// Gives the line above the zone and settings cards. Without filters it shows the total; with some
// it shows matches and total, so 3 matches among 8 zones read "3 of 8" in Persian digits.
QString DeliveryManagementPage::headingText() const {
    switch (tab_) {
    case Tab::zones: {
        const auto *all = d_.venues.venues.vendorDeliveryZones().valueOrNull();
        const int total = all ? int(all->size()) : 0;
        const bool active = !zoneSearch_.trimmed().isEmpty() || zoneStatus_ || zonePricing_;
        return active ? QStringLiteral("محدوده‌های ارسال (%1 از %2)")
                            .arg(common::toPersianDigits(qint64(shownZones().size())),
                                 common::toPersianDigits(qint64(total)))
                      : QStringLiteral("محدوده‌های سراسری مجموعه (%1)")
                            .arg(common::toPersianDigits(qint64(total)));
    }
    case Tab::settings: {
        const auto *all = d_.state.branches().valueOrNull();
        const int total = all ? int(all->size()) : 0;
        // A chosen branch counts as a filter here because it cuts the list: with 12 branches and
        // one selected, the heading reads "1 of 12".
        const bool active = !settingsSearch_.trimmed().isEmpty() || settingsDelivery_ || branch_;
        return active ? QStringLiteral("تنظیمات ارسال شعب (%1 از %2)")
                            .arg(common::toPersianDigits(qint64(shownBranches().size())),
                                 common::toPersianDigits(qint64(total)))
                      : QStringLiteral("تنظیمات عمومی ارسال شعب (%1)").arg(common::toPersianDigits(qint64(total)));
    }
    // The courier list is built without a heading, so its text is empty.
    case Tab::couriers: break;
    }
    return {};
}

// Brings search field, filter badge, tab chips, branch chips and speed dial into line with the
// current fields. It can be called at any time after the constructor has made the widgets, and
// repeated calls give the same header.
void DeliveryManagementPage::rebuildHeader() {
    const QString text = tab_ == Tab::zones ? zoneSearch_ : tab_ == Tab::couriers ? courierSearch_ : settingsSearch_;
    // While the user types, the stored text already equals the field's text, so the field is left
    // alone and the cursor stays where it is. The text differs mainly after a tab change; the
    // signal is then blocked because the text is already stored and the handler would rebuild once
    // more.
    if (search_->text() != text) {
        const QSignalBlocker block(search_);
        search_->setText(text);
    }
    search_->setPlaceholderText(tab_ == Tab::zones
                                    ? QStringLiteral("جستجو در محدوده‌های ارسال...")
                                : tab_ == Tab::couriers ? QStringLiteral("جستجوی نام یا شماره تلفن سفیر...")
                                                        : QStringLiteral("جستجوی نام یا آدرس شعبه..."));
    const int n = activeFilterCount();
    searchBar_->setFilterActive(n > 0, n);
    for (int i = 0; i < tabChips_.size(); ++i)
        tabChips_[i]->setSelected(i == int(tab_));
    // The row is filled from scratch each time. A tap on a branch chip gets here through
    // chooseBranch, so that chip is taken out of the row while its own handler is still running;
    // the way chips are removed has to allow for that.
    clearLayout(branchChips_, ClearedWidgets::detached);
    const auto &branches = d_.state.branches();
    // Placeholders stand in for the first load. During a reload the old branches still count as a
    // value, so their chips stay in place, and a failed first load leaves the row with nothing but
    // the stretch.
    if (!branches.hasValue() && branches.isLoading()) {
        for (int i = 0; i < 3; ++i)
            branchChips_->addWidget(
                AppSelectableChip::skeleton(0.1 * i, 88, std::nullopt, branchChips_->parentWidget()));
    } else if (const auto *list = branches.valueOrNull()) {
        auto *allChip = new AppSelectableChip(QStringLiteral("همه شعب"), !branch_, branchChips_->parentWidget());
        allChip->setObjectName(QStringLiteral("delivery_branch_chip_all"));
        allChip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        allChip->setOnSelected([this](bool) { chooseBranch(std::nullopt); });
        branchChips_->addWidget(allChip);
        for (const Branch &b : *list) {
            // An empty branch_ equals no id, so with no branch chosen the "all" chip is the one
            // marked.
            auto *chip = new AppSelectableChip(b.name, branch_ == b.id, branchChips_->parentWidget());
            chip->setObjectName(QStringLiteral("delivery_branch_chip_") + b.id);
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The handler takes a copy of the id, since b refers into the loaded list, which a
            // reload may replace while the chip is still on screen.
            const QString id = b.id;
            chip->setOnSelected([this, id](bool) { chooseBranch(id); });
            branchChips_->addWidget(chip);
        }
    }
    branchChips_->addStretch(1);
    rebuildDial();
}

// Offers the add actions the vendor context permits. It runs with each header rebuild, so a change
// of permission or of tab is picked up without further wiring.
void DeliveryManagementPage::rebuildDial() {
    const bool zones = canManageZones(d_.app.vendorContext());
    const bool couriers = canManageCouriers(d_.app.vendorContext());
    const SpeedDialOption courier{NavGlyph::deliveryDining, QStringLiteral("سفیر جدید"), [this] {
                                      d_.app.interactionTracker().trackClick(QStringLiteral("speed_dial_add_courier"),
                                                                             QStringLiteral("courier_button"));
                                      common::spawn(openCourierForm(std::nullopt), QStringLiteral("new courier"));
                                  }};
    const SpeedDialOption zone{NavGlyph::map, QStringLiteral("محدوده جدید"), [this] {
                                   d_.app.interactionTracker().trackClick(QStringLiteral("speed_dial_add_zone"),
                                                                          QStringLiteral("delivery_zone_button"));
                                   common::spawn(openZoneEditor(std::nullopt), QStringLiteral("new zone"));
                               }};
    QList<SpeedDialOption> options;
    // The action that belongs to the tab on screen comes first: courier before zone on the
    // couriers tab, zone before courier on the other two.
    if (tab_ == Tab::couriers) {
        if (couriers) options << courier;
        if (zones) options << zone;
    } else {
        if (zones) options << zone;
        if (couriers) options << courier;
    }
    // With no permitted action the registrar is removed altogether. The pointer is cleared at once
    // because deletion is deferred, so that a later rebuild creates a new one instead of
    // configuring one about to go.
    if (options.isEmpty()) {
        if (dial_) dial_->deleteLater();
        dial_ = nullptr;
        return;
    }
    SpeedDialConfig config;
    config.options = options;
    // An existing registrar is given the new options in place; it is created just once for as long
    // as there is something to offer.
    if (dial_)
        dial_->setConfig(config);
    else
        dial_ = new SpeedDialRegistrar(d_.app.speedDialOptions(), config, this);
}

// Shared by the three tabs for both "nothing there" and "nothing matches". Callers that offer no
// action pass an empty label together with an empty callback.
void DeliveryManagementPage::emptyView(QVBoxLayout *layout, const QString &name, const QString &title,
                                       const QString &message, AppIcon icon, const QString &action,
                                       std::function<void()> onAction) {
    auto *empty = new EmptyStateView(title, message, icon, action, std::move(onAction), list_);
    empty->setObjectName(name);
    layout->addWidget(empty, 1);
}

// Throws away the cards and builds those of the current tab. Cards hold no state of their own that
// must outlive this; whatever has to survive belongs in the page's fields, as the switch positions
// do.
void DeliveryManagementPage::rebuildList() {
    // The cast relies on the constructor having given list_ a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(list_->layout());
    // openZoneOptions looks a card up by object name among the page's children, so cards of the
    // previous list must no longer be found under the page once the new ones are added.
    clearLayout(layout, ClearedWidgets::detached);
    // buildCouriers attaches a new watch on each build. Dropping the previous one first keeps a
    // single watch alive, on the list now shown; otherwise every rebuild would add another
    // callback, and each callback rebuilds again.
    disconnect(courierWatch_);
    switch (tab_) {
    case Tab::zones: buildZones(layout); break;
    case Tab::couriers: buildCouriers(layout); break;
    case Tab::settings: buildSettings(layout); break;
    }
    // Takes up the spare height below a short list so that the cards stay at the top. It is added
    // here because the builders return early in several cases.
    layout->addStretch(1);
    emit listRebuilt();
}

// ---- zones ----

namespace {

// A zone card to come: icon, name and counts, status, the round button, the
// map block and the two footer lines, its pulse `phase` of a cycle behind.
QWidget *zonePlaceholder(qreal phase, QWidget *parent) {
    // The blocks are created without a parent; they get one when their layouts are joined to the
    // card's layout.
    auto *card = new DeliveryCard({}, parent);
    card->setObjectName(QStringLiteral("delivery_zone_placeholder"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::sm);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    head->addWidget(new AppSkeleton(36, 36, SkeletonShape::circle, std::nullopt, phase));
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::s);
    names->addWidget(new AppSkeleton(140, 16, SkeletonShape::roundedRectangle, std::nullopt, phase));
    names->addWidget(new AppSkeleton(180, 12, SkeletonShape::roundedRectangle, std::nullopt, phase));
    head->addLayout(names);
    head->addStretch(1);
    head->addWidget(new AppSkeleton(56, 24, SkeletonShape::pill, std::nullopt, phase));
    head->addWidget(new AppSkeleton(32, 32, SkeletonShape::circle, std::nullopt, phase));
    v->addLayout(head);
    v->addWidget(new AppSkeleton(-1, 140, SkeletonShape::roundedRectangle, std::nullopt, phase));
    auto *foot = new QHBoxLayout;
    foot->addWidget(new AppSkeleton(160, 12, SkeletonShape::roundedRectangle, std::nullopt, phase));
    foot->addStretch(1);
    foot->addWidget(new AppSkeleton(120, 12, SkeletonShape::roundedRectangle, std::nullopt, phase));
    v->addLayout(foot);
    return card;
}

// A courier card to come, shimmering as a wave: each part a twentieth of a
// cycle behind the one before.
QWidget *courierPlaceholder(qreal phase, QWidget *parent) {
    auto *card = new DeliveryCard({}, parent);
    card->setObjectName(QStringLiteral("courier_placeholder"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::m);
    qreal at = phase;
    // Each call hands out the current offset and then moves it on, so the order of calls is the
    // order of the wave. From a phase of 0.1 the circle starts at 0.1, the name at 0.15, and the
    // eighth and last block at 0.45.
    const auto block = [&at](qreal w, qreal h, SkeletonShape shape = SkeletonShape::roundedRectangle) {
        auto *b = new AppSkeleton(w, h, shape, std::nullopt, at);
        at += 0.05;
        return b;
    };
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    head->addWidget(block(44, 44, SkeletonShape::circle));
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::s);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(block(120, 16));
    nameRow->addWidget(block(72, 22, SkeletonShape::pill));
    nameRow->addStretch(1);
    names->addLayout(nameRow);
    names->addWidget(block(110, 12));
    head->addLayout(names, 1);
    v->addLayout(head);
    auto *chips = new QHBoxLayout;
    chips->addWidget(block(120, 26, SkeletonShape::pill));
    chips->addWidget(block(96, 26, SkeletonShape::pill));
    chips->addStretch(1);
    v->addLayout(chips);
    auto *actions = new QHBoxLayout;
    actions->addWidget(block(72, 36));
    actions->addWidget(block(-1, 36), 1);
    v->addLayout(actions);
    return card;
}

// A branch card to come: the tile, name and place lines, the switch row and the
// settings button, its pulse `phase` of a cycle behind.
QWidget *branchPlaceholder(qreal phase, QWidget *parent) {
    auto *card = new DeliveryCard({}, parent);
    card->setObjectName(QStringLiteral("delivery_branch_placeholder"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::sm);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::m);
    head->addWidget(new AppSkeleton(44, 44, SkeletonShape::roundedRectangle, std::nullopt, phase));
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::s);
    names->addWidget(new AppSkeleton(140, 16, SkeletonShape::roundedRectangle, std::nullopt, phase));
    names->addWidget(new AppSkeleton(200, 12, SkeletonShape::roundedRectangle, std::nullopt, phase));
    head->addLayout(names);
    head->addStretch(1);
    v->addLayout(head);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::s);
    texts->addWidget(new AppSkeleton(170, 14, SkeletonShape::roundedRectangle, std::nullopt, phase));
    texts->addWidget(new AppSkeleton(220, 12, SkeletonShape::roundedRectangle, std::nullopt, phase));
    row->addLayout(texts);
    row->addStretch(1);
    row->addWidget(new AppSkeleton(44, 24, SkeletonShape::pill, std::nullopt, phase));
    v->addLayout(row);
    v->addWidget(new AppSkeleton(130, 28, SkeletonShape::roundedRectangle, std::nullopt, phase), 0, Qt::AlignLeft);
    return card;
}

} // namespace

// Goes through the cases in a fixed order: first load, failed load, no zones at all, none that
// match, and then the cards. Each earlier case returns, so the later ones can count on loaded
// data.
void DeliveryManagementPage::buildZones(QVBoxLayout *layout) {
    auto &state = d_.venues.venues.vendorDeliveryZones();
    // Placeholders appear while there is no value yet, including before the load has started. Once
    // zones have been loaded, a reload keeps the present cards on screen. The four placeholders
    // pulse at offsets 0, 0.1, 0.2 and 0.3.
    if (!state.hasValue() && (state.isLoading() || !state.wasStarted())) {
        for (int i = 0; i < 4; ++i)
            layout->addWidget(zonePlaceholder(0.1 * i, list_));
        return;
    }
    // An error takes over the list just when there is nothing else to show; if a later reload
    // fails, the zones already held remain visible.
    if (!state.hasValue() && state.state().hasError()) {
        auto *error = new AppErrorState(
            QStringLiteral("خطا در بارگذاری محدوده‌ها"), userMessage(state.state().error()),
            [this] { d_.venues.venues.vendorDeliveryZones().invalidate(); }, list_);
        error->setObjectName(QStringLiteral("delivery_zones_error"));
        layout->addWidget(error, 1);
        return;
    }
    const auto *all = state.valueOrNull();
    const bool manage = canManageZones(d_.app.vendorContext());
    // Tested on the full list before filtering, so a vendor without zones is invited to draw one
    // instead of being told that the filters match nothing.
    if (all->isEmpty()) {
        emptyView(
            layout, QStringLiteral("delivery_zones_empty"),
            QStringLiteral("محدوده‌ای تعریف نشده است"),
            QStringLiteral(
                "با رسم محدوده‌های ارسال روی نقشه، می‌توانید هزینه و حداقل سفارش را برای مشتریان "
                "مشخص نمایید."),
            AppIcon::map, QStringLiteral("رسم محدوده جدید"), [this] {
                d_.app.interactionTracker().trackClick(QStringLiteral("add_empty"),
                                                       QStringLiteral("delivery_zone_button"));
                common::spawn(openZoneEditor(std::nullopt), QStringLiteral("new zone"));
            });
        return;
    }
    const QList<DeliveryZone> shown = shownZones();
    // The chosen branch is left out on purpose of the button below: resetFilters does not touch
    // it, so a branch without zones gets the message without a "clear filters" action.
    const bool filtersActive = !zoneSearch_.trimmed().isEmpty() || zoneStatus_ || zonePricing_;
    if (shown.isEmpty()) {
        emptyView(layout, QStringLiteral("delivery_zones_filtered_empty"),
                  QStringLiteral("محدوده‌ای با این مشخصات یافت نشد"),
                  QStringLiteral("هیچ محدوده ارسالی با فیلترها و عبارت جستجوی وارد شده تطابق ندارد."), AppIcon::search,
                  filtersActive ? QStringLiteral("پاک کردن فیلترها") : QString(),
                  filtersActive ? std::function<void()>([this] { resetFilters(); }) : std::function<void()>());
        return;
    }
    auto *heading = pageText(headingText(), 14, 700, roles::onSurface, list_);
    heading->setObjectName(QStringLiteral("delivery_heading"));
    layout->addWidget(heading);
    Q_UNUSED(manage);
    // The link goes along with the zone so that the card can be drawn with the chosen branch's
    // terms; it is nullopt when all branches are shown.
    for (const DeliveryZone &z : shown)
        layout->addWidget(zoneCard(z, linkFor(z)));
}

// Returns a copy, so callers may keep it across a co_await even if the zone list is reloaded
// meanwhile. It searches the whole list, so filters do not hide a zone from it.
std::optional<DeliveryZone> DeliveryManagementPage::zoneById(const QString &id) const {
    if (const auto *all = d_.venues.venues.vendorDeliveryZones().valueOrNull())
        for (const DeliveryZone &z : *all)
            if (z.id == id) return z;
    return std::nullopt;
}

// The id is taken by value because the coroutine outlives the call that started it. Zone and card
// are looked up afresh, and if either is gone since the tap, nothing opens.
QCoro::Task<void> DeliveryManagementPage::openZoneOptions(QString zoneId) {
    const auto zone = zoneById(zoneId);
    QWidget *card = findChild<QWidget *>(QStringLiteral("delivery_zone_card_") + zoneId);
    if (!zone || !card) co_return;
    QList<QiroOverlayOption> options{
        {QStringLiteral("pricing"), AppIcon::settingsTune,
         QStringLiteral("تعرفه شعب (%1)").arg(common::toPersianDigits(qint64(zone->assignedBranchesCount)))}};
    // Pricing is offered to everyone who can open the menu, while edit and delete need the right
    // to manage zones.
    if (canManageZones(d_.app.vendorContext())) {
        options << QiroOverlayOption{QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش محدوده")};
        options << QiroOverlayOption{QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف محدوده"),
                                     true};
    }
    const auto alive = alive_;
    // The floating button would sit over the menu, and over the sheet or
    // question a choice opens: hidden until those are done.
    struct FabAside {
        FabVisibilityNotifier *fab;
        ~FabAside() { fab->set(true); }
    };
    FabVisibilityNotifier *fab = &d_.app.fabVisibility();
    fab->set(false);
    // Lives in the coroutine's frame, so the button returns on every way out: a dismissed menu, a
    // finished sheet, a declined question or an exception. It holds the notifier itself and not
    // the page, which may be gone by then.
    const FabAside aside{fab};
    // The card is scrolled fully into view first, with room for the menu.
    const auto chosen = co_await showCardOptionsOverlay(this, card, options);
    if (!*alive || !chosen) co_return;
    const QString pick = chosen->toString();
    if (pick == QLatin1String("pricing")) {
        d_.app.interactionTracker().trackClick(zoneId, QStringLiteral("delivery_zone"), Json{{"action", "pricing"}});
        // Awaited rather than spawned, so that the frame, and with it the hidden button, lasts
        // until the sheet is closed.
        co_await openPricing(zoneId);
    } else if (pick == QLatin1String("edit")) {
        d_.app.interactionTracker().trackClick(zoneId, QStringLiteral("delivery_zone"), Json{{"action", "edit"}});
        co_await openZoneEditor(zoneId);
    } else if (pick == QLatin1String("delete")) {
        const QString confirm = QStringLiteral("حذف محدوده ارسال");
        const QString message = QStringLiteral("آیا از حذف محدوده سراسری \"") + zone->name +
                                QStringLiteral("\" اطمینان دارید؟ تمامی اتصالات این محدوده با شعب نیز حذف خواهد شد.");
        const QString title = QStringLiteral("حذف");
        const QString cancel = QStringLiteral("انصراف");
        const bool ok = co_await AppConfirmDialog::show(this, confirm, message, title, cancel, true);
        // The page can go away during this second wait too, so the flag is tested again before d_
        // is used. The zone's id and name come from the copy made at the start.
        if (!*alive || !ok) co_return;
        d_.venues.venues.deliveryZoneMutations().deleteVendorDeliveryZoneWithUndo(this, zone->id, zone->name);
    }
}

// Nothing is touched after the sheet closes, so no alive check is needed. Adding code after the
// wait would call for one.
QCoro::Task<void> DeliveryManagementPage::openPricing(QString zoneId) {
    const auto zone = zoneById(zoneId);
    if (!zone) co_return;
    const DeliveryZone z = *zone;
    co_await ZoneBranchPricingSheet::show(this, d_.state, d_.app.vendorContext(), &d_.app.interactionTracker(), z);
}

// With nullopt the editor starts a new zone; with an id it edits that zone, and ends quietly if
// the zone is no longer in the list.
QCoro::Task<void> DeliveryManagementPage::openZoneEditor(std::optional<QString> zoneId) {
    std::optional<DeliveryZone> zone;
    if (zoneId) {
        zone = zoneById(*zoneId);
        if (!zone) co_return;
    }
    const auto alive = alive_;
    // Vendor zones: the editor writes the vendor's route; the branch links
    // are priced in their own sheet.
    const std::optional<QString> branch;
    const bool saved = co_await DeliveryZoneFormSheet::show(this, d_.venues, branch, zone);
    if (!*alive || !saved) co_return;
    // Reloads the zones after a save; the watch set up in the constructor then redraws the list. A
    // cancelled editor causes no reload.
    d_.venues.venues.vendorDeliveryZones().invalidate();
}

// ---- couriers ----

void DeliveryManagementPage::buildCouriers(QVBoxLayout *layout) {
    // The list depends on branch, status and search, so a change in one of them can lead to a
    // different state object here, which needs its own watch and load.
    auto &state = d_.state.couriers(courierParams());
    courierWatch_ = state.watch(
        this,
        [this] {
            if (tab_ == Tab::couriers) rebuildList();
        },
        false);
    // Called after the watch is attached, so that the end of the load reaches this page, and
    // before the checks below, so that they see a load that has begun.
    state.ensureLoaded();
    if (!state.hasValue() && (state.isLoading() || !state.wasStarted())) {
        for (int i = 0; i < 4; ++i)
            layout->addWidget(courierPlaceholder(0.1 * i, list_));
        return;
    }
    if (!state.hasValue() && state.state().hasError()) {
        // The retry button keeps a pointer to the very list that failed and refreshes that one, so
        // it does not need to work out the parameters again.
        CouriersListState *s = &state;
        auto *error = new AppErrorState(
            QStringLiteral("خطا در بارگذاری سفیران"), userMessage(state.state().error()), [s] { s->refresh(); }, list_);
        error->setObjectName(QStringLiteral("delivery_couriers_error"));
        layout->addWidget(error, 1);
        return;
    }
    const bool manage = canManageCouriers(d_.app.vendorContext());
    // Decides between two messages: with a search or filter set, an empty list offers to clear
    // them; otherwise it says that no courier is defined, with an add button for those who may
    // manage couriers.
    const bool filtersActive = !courierSearch_.trimmed().isEmpty() || courierStatus_ || courierVehicle_;
    const QList<Courier> shown = shownCouriers();
    if (shown.isEmpty()) {
        if (filtersActive)
            emptyView(layout, QStringLiteral("delivery_couriers_filtered_empty"),
                      QStringLiteral("سفیری با این مشخصات یافت نشد"),
                      QStringLiteral("هیچ سفیری با فیلترها و عبارت جستجوی وارد شده تطابق ندارد."), AppIcon::searchOff,
                      QStringLiteral("پاک کردن فیلترها"), [this] { resetFilters(); });
        else
            emptyView(
                layout, QStringLiteral("delivery_couriers_empty"), QStringLiteral("سفیری تعریف نشده است"),
                QStringLiteral(
                    "هنوز سفیری برای ارسال سفارش‌ها تعریف نشده است. با افزودن سفیر جدید، می‌توانید "
                    "سفارش‌ها را به پیک‌ها تخصیص دهید."),
                AppIcon::deliveryScooter, manage ? QStringLiteral("افزودن اولین سفیر") : QString(),
                manage ? std::function<void()>([this] {
                    d_.app.interactionTracker().trackClick(QStringLiteral("add_first"),
                                                           QStringLiteral("courier_button"));
                    common::spawn(openCourierForm(std::nullopt), QStringLiteral("first courier"));
                })
                       : std::function<void()>());
        return;
    }
    for (const Courier &c : shown)
        layout->addWidget(courierCard(c));
}

// Keeps the end of the list clear of the bottom navigation, whose height depends on the window
// width.
void DeliveryManagementPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int bottom = int(QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(this), 0));
    QMargins m = list_->layout()->contentsMargins();
    // Touches the layout just when the value changes, since new margins make it lay out again and
    // most resizes leave the padding the same.
    if (m.bottom() != bottom) {
        m.setBottom(bottom);
        list_->layout()->setContentsMargins(m);
    }
}

// With nullopt the form adds a courier; with an id it edits one, looked up among the couriers now
// shown. A courier hidden by the filters is therefore not found and the form does not open.
QCoro::Task<void> DeliveryManagementPage::openCourierForm(std::optional<QString> courierId) {
    std::optional<Courier> courier;
    if (courierId) {
        for (const Courier &c : shownCouriers())
            if (c.id == *courierId) courier = c;
        if (!courier) co_return;
    }
    // The chosen branch is copied before the wait, so a change of branch while the form is open
    // does not alter what the form was given.
    const std::optional<QString> branch = branch_;
    co_await CourierFormSheet::show(this, d_.state, &d_.app.interactionTracker(), branch, courier);
}

// ---- branch settings ----

void DeliveryManagementPage::buildSettings(QVBoxLayout *layout) {
    auto &state = d_.state.branches();
    if (!state.hasValue() && (state.isLoading() || !state.wasStarted())) {
        for (int i = 0; i < 4; ++i)
            layout->addWidget(branchPlaceholder(0.1 * i, list_));
        return;
    }
    if (!state.hasValue() && state.state().hasError()) {
        auto *error = new AppErrorState(
            QStringLiteral("خطا در بارگذاری شعب"), userMessage(state.state().error()),
            [this] { d_.state.branches().invalidate(); }, list_);
        error->setObjectName(QStringLiteral("delivery_branches_error"));
        layout->addWidget(error, 1);
        return;
    }
    const auto *all = state.valueOrNull();
    if (all->isEmpty()) {
        emptyView(layout, QStringLiteral("delivery_branches_empty"), QStringLiteral("شعبه‌ای یافت نشد"),
                  QStringLiteral("هنوز شعبه‌ای برای این مجموعه ثبت نشده است."),
                  AppIcon::store, {}, {});
        return;
    }
    const QList<Branch> shown = shownBranches();
    // Includes the chosen branch, in line with the count in headingText.
    const bool filtersActive = !settingsSearch_.trimmed().isEmpty() || settingsDelivery_ || branch_;
    if (shown.isEmpty()) {
        emptyView(
            layout, QStringLiteral("delivery_branches_filtered_empty"),
            QStringLiteral("شعبه‌ای با این مشخصات یافت نشد"),
            QStringLiteral(
                "هیچ شعبه‌ای با فیلترها و عبارت جستجوی وارد شده تطابق ندارد."),
            AppIcon::search, filtersActive ? QStringLiteral("پاک کردن فیلترها") : QString(),
            filtersActive ? std::function<void()>([this] { resetFilters(); }) : std::function<void()>());
        return;
    }
    auto *heading = pageText(headingText(), 14, 700, roles::onSurface, list_);
    heading->setObjectName(QStringLiteral("delivery_heading"));
    layout->addWidget(heading);
    layout->addWidget(pageText(
        QStringLiteral(
            "در صورت غیرفعال کردن ارسال در یک شعبه، مشتریان هنگام سفارش نمی‌توانند "
            "گزینه تحویل با پیک را انتخاب نمایند."),
        12, 400, roles::onSurfaceVariant, list_));
    for (const Branch &b : shown)
        layout->addWidget(branchCard(b));
}

// Shows the new position at once, sends the change, and takes the position back if the save fails.
// For a branch with delivery on, a tap stores false and redraws it as off; an error removes that
// entry and the loaded true shows again.
QCoro::Task<void> DeliveryManagementPage::toggleDelivery(QString branchId, bool on) {
    // The branch is copied because its venue id is needed for the request and the list may be
    // reloaded during the wait.
    std::optional<Branch> branch;
    if (const auto *all = d_.state.branches().valueOrNull())
        for (const Branch &b : *all)
            if (b.id == branchId) branch = b;
    if (!branch) co_return;
    // Stored before the rebuild, which reads it through effectiveDelivery for the filter.
    deliverySwitches_[branchId] = on;
    rebuildList();
    d_.app.interactionTracker().trackAction(QStringLiteral("toggle_delivery"), branchId, QStringLiteral("branch"),
                                            Json{{"has_delivery", on}});
    const auto alive = alive_;
    const QString venue = branch->venueId;
    const Json change{{"has_delivery", on}};
    std::exception_ptr failure;
    BranchMutations *mutations = &d_.venues.venues.branchMutations();
    try {
        co_await mutations->updateBranch(venue, branchId, change);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // The error is kept for later so that the alive check can come before any use of the page,
        // on the failing path as well as on the successful one.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (!failure) {
        // The local position stays in place after a successful save. Until the reload arrives the
        // list still holds the old value, and removing the entry now would make the switch jump
        // back for a moment.
        d_.state.branches().invalidate();
        co_return;
    }
    // Without the entry effectiveDelivery falls back to the loaded value, so the rebuild alone
    // puts the switch back.
    deliverySwitches_.remove(branchId);
    rebuildList();
    QString text;
    try {
        // Thrown again to sort it by type: an AppError brings its own message, while other
        // standard exceptions go through userMessage for a text fit for display.
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = userMessage(e);
    }
    QiroToast::showError(QStringLiteral("خطا در تغییر وضعیت"), this, text);
}

// Marks the data of all three tabs as stale, not just that of the tab on screen. The task ends
// without waiting for new data; the watches redraw the page when it arrives.
QCoro::Task<void> DeliveryManagementPage::refresh() {
    d_.venues.venues.vendorDeliveryZones().invalidate();
    d_.state.invalidateCouriers();
    d_.state.branches().invalidate();
    co_return;
}

} // namespace qiro::app::delivery
