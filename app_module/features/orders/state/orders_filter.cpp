#include "orders_filter.h"

#include "common/async/clock.h"

namespace qiro::app::orders {

QString datePresetName(OrderDatePreset preset) {
    switch (preset) {
    case OrderDatePreset::today: return QStringLiteral("today");
    case OrderDatePreset::yesterday: return QStringLiteral("yesterday");
    case OrderDatePreset::last7Days: return QStringLiteral("last7Days");
    case OrderDatePreset::last30Days: return QStringLiteral("last30Days");
    case OrderDatePreset::all: return QStringLiteral("all");
    case OrderDatePreset::custom: return QStringLiteral("custom");
    }
    return {};
}

std::pair<OptText, OptText> resolveDateRange(OrderDatePreset preset, const QDateTime &now, const OptText &customFrom,
                                             const OptText &customTo) {
    QDateTime t = now.toLocalTime();
    if (t.time() < QTime(4, 0)) t = t.addSecs(-24 * 3600);
    const auto text = [](const QDateTime &d) { return d.date().toString(QStringLiteral("yyyy-MM-dd")); };
    switch (preset) {
    case OrderDatePreset::today: return {text(t), text(t)};
    case OrderDatePreset::yesterday: {
        const QDateTime y = t.addSecs(-24 * 3600);
        return {text(y), text(y)};
    }
    case OrderDatePreset::last7Days: return {text(t.addSecs(-6 * 24 * 3600)), text(t)};
    case OrderDatePreset::last30Days: return {text(t.addSecs(-29 * 24 * 3600)), text(t)};
    case OrderDatePreset::all: return {std::nullopt, std::nullopt};
    case OrderDatePreset::custom: return {customFrom, customTo};
    }
    return {};
}

OrdersFilterState OrdersFilterState::initial(const QDateTime &now) {
    OrdersFilterState s;
    std::tie(s.dateFrom, s.dateTo) = resolveDateRange(OrderDatePreset::today, now);
    return s;
}

int OrdersFilterState::activeFilterCount() const {
    int n = 0;
    if (fulfillmentType) ++n;
    if (orderSource) ++n;
    if (hasPriceBounds()) ++n;
    if (datePreset != OrderDatePreset::today) ++n;
    return n;
}

bool orderMatchesSearch(const Order &o, const QString &q) {
    const auto in = [&q](const QString &t) { return t.contains(q, Qt::CaseInsensitive); };
    const auto has = [&in](const OptText &t) { return t && in(*t); };
    if (in(o.displayNumber()) || in(o.shortId()) || in(o.id)) return true;
    if (has(o.customerName) || has(o.customerPhone) || has(o.deliveryAddress) || has(o.customerNotes) ||
        has(o.tableName))
        return true;
    for (const OrderItem &item : o.items)
        if (in(item.name)) return true;
    return false;
}

std::vector<const Order *> narrowOrders(const std::vector<Order> &orders, const OrdersFilterState &f) {
    const QString q = f.searchQuery.value_or(QString());
    const bool price = f.hasPriceBounds();
    std::vector<const Order *> out;
    out.reserve(orders.size());
    for (const Order &o : orders) {
        if (!q.isEmpty() && !orderMatchesSearch(o, q)) continue;
        // The slider's top end means "and above": an order over it still shows.
        if (price && (o.total < f.priceFrom || (f.priceTo < OrdersFilterState::kPriceMax && o.total > f.priceTo)))
            continue;
        out.push_back(&o);
    }
    return out;
}

std::vector<Order> applySearchAndPrice(const std::vector<Order> &orders, const OrdersFilterState &f) {
    std::vector<Order> out;
    for (const Order *o : narrowOrders(orders, f))
        out.push_back(*o);
    return out;
}

OrdersFilterNotifier::OrdersFilterNotifier(std::function<QDateTime()> now, QObject *parent)
    : QObject(parent), now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {
    state_ = OrdersFilterState::initial(now_());
}

OrdersFilterNotifier::~OrdersFilterNotifier() = default;

void OrdersFilterNotifier::followDayEnd(common::Clock &clock) {
    dayTimer_ = clock.createTimer();
    connect(dayTimer_.get(), &common::Timer::timeout, this, [this] { refreshDay(); });
    dayTimer_->start(std::chrono::minutes(1));
}

bool OrdersFilterNotifier::refreshDay() {
    // Custom dates were picked by the user and "all" has no bounds.
    if (state_.datePreset == OrderDatePreset::custom || state_.datePreset == OrderDatePreset::all) return false;
    OrdersFilterState s = state_;
    std::tie(s.dateFrom, s.dateTo) = resolveDateRange(s.datePreset, now_());
    if (s == state_) return false;
    publish(std::move(s));
    return true;
}

void OrdersFilterNotifier::publish(OrdersFilterState next) {
    if (next == state_) return;
    state_ = std::move(next);
    emit changed();
}

void OrdersFilterNotifier::setStatus(OptText status) {
    OrdersFilterState s = state_;
    s.status = status && !status->isEmpty() ? status : std::nullopt;
    s.branchId.reset();
    publish(std::move(s));
}

void OrdersFilterNotifier::setSearchQuery(OptText text) {
    OrdersFilterState s = state_;
    const QString t = text ? text->trimmed() : QString();
    s.searchQuery = t.isEmpty() ? std::nullopt : OptText(t);
    publish(std::move(s));
}

void OrdersFilterNotifier::setDatePreset(OrderDatePreset preset) {
    OrdersFilterState s = state_;
    s.datePreset = preset;
    std::tie(s.dateFrom, s.dateTo) = resolveDateRange(preset, now_());
    publish(std::move(s));
}

void OrdersFilterNotifier::setFilters(const Filters &f) {
    OrdersFilterState s = state_;
    const OrderDatePreset preset = f.datePreset.value_or(state_.datePreset);
    const OptText from = f.datePreset ? f.dateFrom : (f.dateFrom ? f.dateFrom : state_.dateFrom);
    const OptText to = f.datePreset ? f.dateTo : (f.dateTo ? f.dateTo : state_.dateTo);
    s.status = f.status;
    s.fulfillmentType = f.fulfillmentType;
    s.orderSource = f.orderSource;
    s.branchId = f.branchId;
    s.priceFrom = f.priceRange ? f.priceRange->first : 0;
    s.priceTo = f.priceRange ? f.priceRange->second : OrdersFilterState::kPriceMax;
    s.datePreset = preset;
    std::tie(s.dateFrom, s.dateTo) = resolveDateRange(preset, now_(), from, to);
    publish(std::move(s));
}

void OrdersFilterNotifier::reset() { publish(OrdersFilterState::initial(now_())); }

OrdersQuery OrdersFilterNotifier::queryFor(const OptText &contextBranch, const OptText &venue) const {
    OrdersQuery q;
    q.branchId = state_.branchId ? state_.branchId : contextBranch;
    q.venueId = venue;
    q.status = state_.status;
    q.fulfillmentType = state_.fulfillmentType;
    q.orderSource = state_.orderSource;
    q.dateFrom = state_.dateFrom;
    q.dateTo = state_.dateTo;
    return q;
}

} // namespace qiro::app::orders
