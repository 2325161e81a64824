// The cloud's order routes with a few sample orders of today for the sample
// café's centre branch. Orders live in memory and are kept in the SQLite
// file; the samples are written once per data folder. A repeated client order
// id answers the first result; status moves are broadcast on the branch
// channel and the vendor's channel as the cloud does. Each vendor sees only its own orders. Numbers
// count per branch and business day from 100; an order that comes with a
// number its day does not hold yet keeps it, so the number a station printed
// stays the order's.

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "common/text/persian_digits.h"
#include "testkit/stand_in_cloud/delivery_routes.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <map>
#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

struct OrderStore {
    // Kept in the order they were added, which is not sorted by placed_at. The list route walks it
    // backwards to answer newest first.
    std::vector<Json> orders; // newest last
    // The client's order id to the id the store gave the order. An entry says nothing about the
    // vendor, so the code that answers a repeated create checks ownership as well.
    std::map<std::string, std::string> byClientId;
    // Counts up for the made-up food ids of sample orders only; an order placed through the routes
    // keeps the items it came with.
    int nextFood = 1;
    // Sample sets already written into this data folder.
    std::set<std::string> seeds;

    // The number for a new order of `branch` on `day`: the one it asks for
    // when that day has none such, else one past the day's highest.
    std::int64_t numberFor(const std::string &branch, const std::string &day, std::int64_t wanted) const {
        // Starting at 99 makes the first number of an empty day 100. With 100, 101 and 105 already
        // there, a wanted 103 is kept, while a wanted 101 or a wanted 0 gives 106.
        std::int64_t highest = 99;
        bool taken = false;
        for (const Json &o : orders) {
            if (o.value("branch_id", std::string()) != branch || o.value("business_date", std::string()) != day)
                continue;
            // An order without a whole number takes no part in the count. Cancelled orders do, so
            // a cancelled order's number is not given out again.
            const auto it = o.find("order_number");
            if (it == o.end() || !it->is_number_integer()) continue;
            const std::int64_t n = it->get<std::int64_t>();
            taken = taken || n == wanted;
            highest = std::max(highest, n);
        }
        // A wanted number below 1 means none was asked for, which is why callers pass 0. Gaps are
        // filled only on request: the fallback goes past the highest number.
        return wanted >= 1 && !taken ? wanted : highest + 1;
    }

    // A plain scan from the oldest order; null when no order has that id. The type check comes
    // before the read because get<std::string> throws on a JSON value that is not a string.
    Json *find(const std::string &id) {
        for (Json &o : orders)
            if (o.contains("id") && o["id"].is_string() && o["id"].get<std::string>() == id) return &o;
        return nullptr;
    }

    // The whole store as one JSON object. The four keys are the ones restore reads back, so a
    // renamed key or a new field has to be changed in both methods.
    Json snapshot() const {
        Json clients = Json::object();
        for (const auto &[client, id] : byClientId)
            clients[client] = id;
        return Json{{"orders", orders},
                    {"by_client_id", clients},
                    {"next_food", nextFood},
                    {"seeds", std::vector<std::string>(seeds.begin(), seeds.end())}};
    }

    void restore(const Json &saved) {
        // A saved value without an orders array leaves the store as it is. This check comes before
        // any field is touched, so there is no half-restored store.
        if (!saved.is_object() || !saved.contains("orders") || !saved["orders"].is_array()) return;
        orders = saved["orders"].get<std::vector<Json>>();
        byClientId.clear();
        const Json clients = saved.value("by_client_id", Json::object());
        for (const auto &[client, id] : clients.items())
            if (id.is_string()) byClientId[client] = id.get<std::string>();
        // A save without a food counter goes on from the number of orders plus one: with 3 orders
        // the next sample food is food-4.
        nextFood = saved.value("next_food", static_cast<int>(orders.size()) + 1);
        seeds.clear();
        // A folder saved before the seeds were named holds the samples already.
        const Json named = saved.value("seeds", Json::array({"orders", "waiter_floor"}));
        // These names make a later insert into seeds answer false, and that is what stops a sample
        // set from being written a second time.
        for (const Json &name : named)
            if (name.is_string()) seeds.insert(name.get<std::string>());
    }
};

// Formats the time it is given, not the current one: moved to UTC, with milliseconds and a literal
// Z at the end.
QString isoNow(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z'; }

// The year-month-day form with leading zeros sorts as text in date order. The date filters of the
// list and the analytics compare these strings directly and depend on that.
QString businessDay(const QDateTime &t) { return standInBusinessDay(t).toString(QStringLiteral("yyyy-MM-dd")); }

// Builds a sample order with one item but does not store it. Its number is worked out from the
// orders already in the store, so the caller must push each order before building the next, or
// both get the same number. The food counter moves on with each call.
Json sampleOrder(OrderStore &store, const QString &status, const QString &food, double price, int qty,
                 const QDateTime &placed) {
    Json item = Json::object();
    item["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
    item["food_id"] = "food-" + std::to_string(store.nextFood++);
    item["food_name"] = s(food);
    item["quantity"] = qty;
    item["unit_price"] = price;
    item["total_price"] = price * qty;
    Json o = Json::object();
    o["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
    o["vendor_id"] = s(standin::kVendorId);
    o["venue_id"] = s(standin::kVenueId);
    o["venue_name"] = s(standin::kVenueName);
    o["branch_id"] = s(standin::kBranchCenterId);
    o["branch_name"] = s(standin::branchName(standin::kBranchCenterId));
    o["status"] = s(status);
    o["fulfillment_type"] = "dine_in";
    o["order_source"] = "pos_app";
    o["subtotal"] = price * qty;
    o["total"] = price * qty;
    o["placed_at"] = s(isoNow(placed));
    o["business_date"] = s(businessDay(placed));
    // The 0 asks for no number in particular, so a sample gets one past the day's highest at the
    // centre branch.
    o["order_number"] = store.numberFor(s(standin::kBranchCenterId), s(businessDay(placed)), 0);
    o["items"] = Json::array({item});
    return o;
}

// Sends one payload to two channels. It carries the whole order as it is at the moment of the
// call, so callers make all their changes to the order first.
void publishOrderEvent(StandInCloud &cloud, const char *event, const Json &order) {
    Json data = Json::object();
    data["order"] = order;
    data["order_id"] = order.value("id", std::string());
    data["status"] = order.value("status", std::string());
    // Adds the title, the body and a few order fields beside the order itself, so a listener can
    // show a notice without opening the nested order.
    describeStandInOrderEvent(data, event, order);
    const QString branch = QString::fromStdString(order.value("branch_id", std::string()));
    const QString vendorChannel = QStringLiteral("private-vendor.") + standin::kVendorId;
    publishRealtimeEvent(cloud, vendorChannel + QStringLiteral(".branch.") + branch, QString::fromLatin1(event), data);
    // An owner looking at every branch listens on the vendor's channel only.
    publishRealtimeEvent(cloud, vendorChannel, QString::fromLatin1(event), data);
}

// The routes keep std::string keys; the reading itself is the shared lenient one.
std::string textOf(const Json &obj, const char *key) { return lenient::textOr(obj, key).toStdString(); }
double numberOf(const Json &obj, const char *key) { return lenient::numberOr(obj, key, 0.0); }
bool flagOf(const Json &obj, const char *key) { return lenient::isTrue(obj, key); }

// Whether an order is one of `vendor`'s: another vendor's owner never sees it.
bool ownedBy(const Json &order, const QString &vendor) { return order.value("vendor_id", std::string()) == s(vendor); }

// What a create holds that the cloud refuses; nothing when it is acceptable.
std::optional<QString> refusalOf(const Json &body) {
    // The branch is judged before the items, so a body wrong in both is refused for its branch.
    // What the single items hold is not looked at.
    const std::string branch = textOf(body, "branch_id");
    if (branch != s(standin::kBranchCenterId) && branch != s(standin::kBranchNorthId))
        return QStringLiteral("شعبه انتخاب‌شده معتبر نیست.");
    if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
        return QStringLiteral("سفارش باید دست‌کم یک قلم داشته باشد.");
    return std::nullopt;
}

using OrderHook = std::function<void(Json &)>;
// The hooks of each running stand-in, kept alive by the cloud itself.
std::map<StandInCloud *, std::weak_ptr<std::vector<OrderHook>>> &orderHooksByCloud() {
    static std::map<StandInCloud *, std::weak_ptr<std::vector<OrderHook>>> hooks;
    return hooks;
}

void runOrderHooks(StandInCloud &cloud, Json &order) {
    const auto it = orderHooksByCloud().find(&cloud);
    if (it == orderHooksByCloud().end()) return;
    // The locked pointer owns the list for as long as the loop runs.
    if (const auto hooks = it->second.lock())
        for (const OrderHook &hook : *hooks)
            hook(order);
}

// Stores a new order from an acceptable create body (or answers the first
// one of its client order id).
Json &placeInStore(OrderStore &store, StandInCloud &cloud, const Json &body, const QString &vendorId) {
    // Returns a reference into the store's vector, so a caller reads or copies what it needs
    // before another order is added. The body must have passed refusalOf already, as nothing is
    // refused here.
    const std::string clientId = textOf(body, "client_order_id");
    // The first order is answered only while it is still found in the store and belongs to the
    // same vendor. Otherwise a new order is made, and the client id points to that one from then
    // on.
    if (!clientId.empty())
        if (auto it = store.byClientId.find(clientId); it != store.byClientId.end())
            if (Json *first = store.find(it->second); first && ownedBy(*first, vendorId)) return *first;
    // The order begins as a copy of the body, so fields this code knows nothing about are stored
    // and answered too. The id, vendor, business date and number are then set here, over anything
    // the client sent for them.
    Json o = body;
    o.erase("_sync_meta");
    o["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
    o["vendor_id"] = s(vendorId);
    if (!o.contains("status")) o["status"] = "pending";
    QDateTime placed = QDateTime::fromString(QString::fromStdString(textOf(body, "placed_at")), Qt::ISODateWithMs);
    if (!placed.isValid()) placed = cloud.now();
    o["business_date"] = s(businessDay(placed));
    const auto asked = body.find("order_number");
    // Anything but a whole number counts as not asked. If a day holds 100 and 101 and a station
    // sends 107, the order keeps 107 and the next one without a number gets 108.
    const std::int64_t wanted = asked != body.end() && asked->is_number_integer() ? asked->get<std::int64_t>() : 0;
    o["order_number"] = store.numberFor(textOf(body, "branch_id"), s(businessDay(placed)), wanted);
    // A delivery order pays its zone's fee for its branch.
    if (const std::string zone = textOf(body, "delivery_zone_id"); !zone.empty())
        if (const auto charge = standInZoneCharge(cloud, QString::fromStdString(textOf(body, "branch_id")),
                                                  QString::fromStdString(zone))) {
            o["delivery_fee"] = charge->fee;
            o["delivery_zone_name"] = s(charge->name);
        }
    // The hooks run after the number and the zone fee are set, so they see both, and before
    // push_back, which stores a copy: a change made to this local order afterwards would not reach
    // the store.
    runOrderHooks(cloud, o);
    store.orders.push_back(o);
    // The id is read from the order after the hooks ran, so the map points to the id that was
    // really stored.
    if (!clientId.empty()) store.byClientId[clientId] = o["id"].get<std::string>();
    return store.orders.back();
}

// The store of each running stand-in, for the sync push.
std::map<StandInCloud *, std::weak_ptr<OrderStore>> &storesByCloud() {
    static std::map<StandInCloud *, std::weak_ptr<OrderStore>> stores;
    return stores;
}

// The day's analytics of a branch, computed from the stored orders whose
// business day lies in [from, to]. "delivered_revenue" counts the orders the
// café has the money of: delivered or paid.
Json analyticsOf(const OrderStore &store, const QString &branch, const QString &from, const QString &to) {
    struct Day {
        double revenue = 0;
        std::int64_t count = 0;
    };
    std::map<std::string, Day> days;
    // Each pair is the number of orders and their revenue. For the foods the first number is the
    // quantity sold.
    std::map<std::string, std::pair<std::int64_t, double>> fulfillment, sources;
    std::map<std::string, std::pair<std::int64_t, double>> foods;
    std::int64_t hours[24] = {};
    std::int64_t total = 0, cancelled = 0, completed = 0;
    double gross = 0, delivered = 0;
    for (const Json &o : store.orders) {
        if (textOf(o, "branch_id") != s(branch)) continue;
        const QString day = QString::fromStdString(textOf(o, "business_date"));
        // Both ends belong to the range, and an empty bound leaves that side open. The text
        // comparison works because days are written as yyyy-MM-dd.
        if ((!from.isEmpty() && day < from) || (!to.isEmpty() && day > to)) continue;
        ++total;
        const std::string status = textOf(o, "status");
        // A cancelled order counts in the total and the cancelled number and nowhere else. Leaving
        // the loop here keeps it out of revenue, days, breakdowns, foods and hours.
        if (status == "cancelled") {
            ++cancelled;
            continue;
        }
        const double amount = numberOf(o, "total");
        gross += amount;
        // Either sign of payment is enough, so an order marked only by its flag or only by its
        // payment status is counted as paid.
        const bool paid = flagOf(o, "is_paid") || textOf(o, "payment_status") == "paid";
        // One test for both cases, so an order that is delivered and also paid adds its amount
        // once.
        if (status == "delivered" || paid) {
            delivered += amount;
            ++completed;
        }
        Day &d = days[day.toStdString()];
        d.revenue += amount;
        ++d.count;
        // An order that names no fulfillment type falls under dine_in, the same default the list
        // route's filter uses; the source below falls back to pos_app in the same way.
        auto &f = fulfillment[textOf(o, "fulfillment_type").empty() ? "dine_in" : textOf(o, "fulfillment_type")];
        ++f.first;
        f.second += amount;
        auto &src = sources[textOf(o, "order_source").empty() ? "pos_app" : textOf(o, "order_source")];
        ++src.first;
        src.second += amount;
        const QDateTime placed =
            QDateTime::fromString(QString::fromStdString(textOf(o, "placed_at")), Qt::ISODateWithMs);
        // The hour is that of the machine's time zone, though placed_at is usually kept in UTC. An
        // order whose time cannot be read is left out of the hours only.
        if (placed.isValid()) ++hours[placed.toLocalTime().time().hour()];
        if (o.contains("items") && o["items"].is_array())
            for (const Json &i : o["items"]) {
                auto &food = foods[textOf(i, "food_name")];
                const double qty = numberOf(i, "quantity");
                // A missing, zero or negative quantity counts as one piece. A fraction loses its
                // decimals: 2.5 adds 2.
                food.first += qty > 0 ? std::int64_t(qty) : 1;
                food.second += numberOf(i, "total_price");
            }
    }
    // The orders that were not cancelled, which is what the averages and the source shares divide
    // by.
    const std::int64_t counted = total - cancelled;
    // The rate is over all orders and the average over the ones not cancelled: 10 orders with 2
    // cancelled and a gross of 800000 give a rate of 20 and an average of 100000. Both are 0 when
    // there is nothing to divide by. Discount, tax and delivery fee are fixed zeros here.
    Json summary = Json::object({{"total_orders", total},
                                 {"completed_orders", completed},
                                 {"cancelled_orders", cancelled},
                                 {"cancellation_rate", total ? 100.0 * double(cancelled) / double(total) : 0.0},
                                 {"gross_revenue", gross},
                                 {"delivered_revenue", delivered},
                                 {"average_order_value", counted ? gross / double(counted) : 0.0},
                                 {"total_discount", 0.0},
                                 {"total_tax", 0.0},
                                 {"total_delivery_fee", 0.0}});
    Json daily = Json::array(), aov = Json::array();
    // The map is ordered by its key, so the days come out oldest first. A day without an
    // uncancelled order has no entry at all.
    for (const auto &[day, d] : days) {
        daily.push_back(Json::object({{"date", day}, {"revenue", d.revenue}, {"orders_count", d.count}}));
        aov.push_back(Json::object({{"date", day}, {"aov", d.count ? d.revenue / double(d.count) : 0.0}}));
    }
    Json fulfillmentList = Json::array(), sourceList = Json::array();
    // A type's percentage is its share of the revenue: 100000 out of 400000 is 25.
    for (const auto &[type, v] : fulfillment)
        fulfillmentList.push_back(Json::object({{"type", type},
                                                {"count", v.first},
                                                {"revenue", v.second},
                                                {"percentage", gross > 0 ? 100.0 * v.second / gross : 0.0}}));
    // A source's percentage is its share of the order count, not of the revenue: 2 of 8
    // uncancelled orders is 25.
    for (const auto &[type, v] : sources)
        sourceList.push_back(Json::object({{"type", type},
                                           {"count", v.first},
                                           {"revenue", v.second},
                                           {"percentage", counted ? 100.0 * double(v.first) / double(counted) : 0.0}}));
    std::vector<std::pair<std::string, std::pair<std::int64_t, double>>> top(foods.begin(), foods.end());
    // Ranked by revenue, not by pieces sold. Foods with equal revenue come in no fixed order,
    // since std::sort does not keep the order of equals.
    std::sort(top.begin(), top.end(), [](const auto &a, const auto &b) { return a.second.second > b.second.second; });
    if (top.size() > 10) top.resize(10);
    Json topList = Json::array();
    for (const auto &[name, v] : top)
        topList.push_back(Json::object({{"food_name", name}, {"quantity_sold", v.first}, {"revenue", v.second}}));
    Json hourly = Json::array();
    // All 24 hours are listed, the empty ones with 0, unlike the days above.
    for (int h = 0; h < 24; ++h)
        hourly.push_back(Json::object({{"hour", h}, {"orders_count", hours[h]}}));
    return Json::object({{"branch_id", s(branch)},
                         {"date_from", s(from)},
                         {"date_to", s(to)},
                         {"granularity", "daily"},
                         {"summary", summary},
                         {"daily_revenue", daily},
                         {"aov_trend", aov},
                         {"fulfillment_breakdown", fulfillmentList},
                         {"source_breakdown", sourceList},
                         {"top_items", topList},
                         {"hourly_distribution", hourly}});
}

// Tells which names are valid and nothing more. The order in the list is not enforced: an order
// that is still open may go to any of these, also backwards.
const QStringList kStatuses = {"waiting_payment", "pending",   "confirmed", "preparing",
                               "ready",           "delivered", "cancelled"};

// Moves a stored order to a status, with its history entry and the branch's
// event; the refusal's message when the move is not allowed.
std::optional<QString> moveStoredOrder(StandInCloud &cloud, Json &o, const QString &status, const Json &extra) {
    // Both checks come before the first write, so a refused move leaves the order unchanged and
    // sends no event.
    if (!kStatuses.contains(status)) return QStringLiteral("وضعیت نامعتبر است.");
    const std::string from = o.value("status", std::string());
    // Cancelled and delivered are final. A second cancel is therefore refused, not quietly
    // accepted.
    if (from == "cancelled" || from == "delivered")
        return QStringLiteral("وضعیت این سفارش دیگر تغییر نمی‌کند.");
    o["status"] = s(status);
    // The extra fields are written after the status, over fields of the same name, so extra must
    // not hold a status key of its own.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o[it.key()] = it.value();
    Json history = Json::object();
    history["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
    history["from_status"] = from;
    history["to_status"] = s(status);
    history["created_at"] = s(isoNow(cloud.now()));
    // An order gets its history list with its first move. A value that is not an array is
    // replaced, because push_back throws on other types.
    if (!o.contains("status_histories") || !o["status_histories"].is_array()) o["status_histories"] = Json::array();
    o["status_histories"].push_back(history);
    // Published last, so the order in the event already has its new status, extra fields and
    // history entry.
    publishOrderEvent(cloud, status == u"cancelled" ? "order_cancelled" : "order_status_changed", o);
    return std::nullopt;
}

// Records a payment on a stored order: the paid amount, flag and status. A
// payment that asks for it (or, when it names no status, one that pays the
// order in full) moves a pending or waiting order to confirmed. A repeated
// operation id records nothing twice; only a card number's last four digits
// are kept. No amount pays what is still owed; so does 0 in a queued payment
// (`zeroPaysRest`: the queue writes 0 for a payment recorded without one).
std::optional<QString> payStoredOrder(StandInCloud &cloud, Json &o, const Json &body, bool zeroPaysRest = false) {
    // A cancelled order takes no payment, while a delivered one still does. An empty result means
    // the payment is recorded or was there before; a text is the refusal.
    if (textOf(o, "status") == "cancelled")
        return QStringLiteral("برای سفارش لغوشده پرداخت ثبت نمی‌شود.");
    std::string op = textOf(body, "operation_id");
    // Either key can name the operation, and operation_id wins when both are given.
    if (op.empty()) op = textOf(body, "idempotency_key");
    if (!o.contains("payments") || !o["payments"].is_array()) o["payments"] = Json::array();
    // A payment seen before counts as a success and changes nothing: no second entry, no event.
    // Without an operation id nothing can be matched, so each such call is a new payment.
    for (const Json &p : o["payments"])
        if (!op.empty() && (textOf(p, "operation_id") == op || textOf(p, "id") == op)) return std::nullopt;
    const double total = numberOf(o, "total");
    const double before = numberOf(o, "paid_amount");
    double amount = numberOf(body, "amount");
    // With a total of 190000 and 100000 paid, a body without an amount pays 90000. The max keeps
    // an overpaid order from giving a negative rest.
    if (!body.contains("amount") || (zeroPaysRest && body["amount"].is_number() && amount == 0))
        amount = std::max(0.0, total - before);
    // Also reached when no amount was named and nothing is owed any more, since the rest is then
    // 0. An explicit 0 ends here too unless zeroPaysRest is set.
    if (amount <= 0) return QStringLiteral("مبلغ پرداخت معتبر نیست.");
    std::string pan = textOf(body, "card_pan");
    // Cut before anything is written, so both the payment entry and the order get only the short
    // form: 16 digits become the last 4.
    if (pan.size() > 4) pan = pan.substr(pan.size() - 4);
    Json payment = Json::object();
    // The operation id doubles as the payment's id, and the repeat check above looks at both
    // fields. Only a payment without one gets a fresh id.
    payment["id"] = op.empty() ? s(QUuid::createUuid().toString(QUuid::WithoutBraces)) : op;
    payment["order_id"] = o.value("id", std::string());
    payment["operation_id"] = op;
    payment["payment_method"] =
        textOf(body, "payment_method").empty() ? std::string("cash") : textOf(body, "payment_method");
    payment["status"] = "success";
    payment["amount"] = amount;
    if (body.contains("reference_number")) payment["reference_number"] = body["reference_number"];
    if (!pan.empty()) payment["card_pan"] = pan;
    payment["paid_at"] = s(isoNow(cloud.now()));
    o["payments"].push_back(payment);
    const double paid = before + amount;
    // Payments add up: 100000 of 190000 leaves the order partially paid, and another 90000 makes
    // it paid. An order with a total of 0 is never marked paid by this rule.
    const bool full = total > 0 && paid >= total;
    o["paid_amount"] = paid;
    o["is_paid"] = full;
    o["payment_status"] = full ? "paid" : "partially_paid";
    o["payment_method"] = payment["payment_method"];
    o["paid_at"] = payment["paid_at"];
    if (body.contains("reference_number")) o["reference_number"] = body["reference_number"];
    if (!pan.empty()) o["card_pan"] = pan;
    const std::string status = textOf(o, "status");
    const std::string advance = textOf(body, "advance_to_status");
    // A part payment confirms only when it asks for confirmed. A full payment confirms unless the
    // body names some other status, and then the order keeps the status it has.
    const bool confirm = advance == "confirmed" || (advance.empty() && full);
    // Only an order that still waits is moved; one being prepared, ready or delivered must not
    // fall back to confirmed. moveStoredOrder publishes the event itself, hence the return here,
    // without which a second event would follow.
    if (confirm && (status == "pending" || status == "waiting_payment"))
        return moveStoredOrder(cloud, o, QStringLiteral("confirmed"),
                               Json::object({{"accepted_at", s(isoNow(cloud.now()))}}));
    publishOrderEvent(cloud, "order_status_changed", o);
    return std::nullopt;
}

// A sample order's time `minutes` (0 to 100) before now, kept inside the
// business day that began at 04:00 so the samples are "today's" whatever the
// hour. Earlier for more minutes at any hour, so that samples numbered in the
// order they are written are also placed in that order.
QDateTime sampleTime(const QDateTime &now, int minutes) {
    // Before 04:00 the business day is still the one that began the morning before, so the start
    // moves back a day.
    QDateTime dayStart(now.date(), QTime(4, 0));
    if (now < dayStart) dayStart = dayStart.addDays(-1);
    const qint64 sinceStart = dayStart.msecsTo(now);
    const int m = std::clamp(minutes, 0, 100);
    // From 05:40 on, a full hundred minutes fit in the day and are simply subtracted. Earlier than
    // that they are scaled: at 04:50, fifty minutes in, a sample of 60 minutes lands 40 percent
    // into the part gone, at 04:20, and one of 90 minutes at 04:05.
    if (sinceStart >= 100 * 60'000) return now.addSecs(-60 * m);
    // A young day: the hundred minutes squeezed into the part gone so far.
    return dayStart.addMSecs(sinceStart * (100 - m) / 100);
}

} // namespace

// Adds a hook that may change each new order before it is stored, whether it comes by the create
// route or by the sync push. A hook added later does not touch orders already in the store.
void addStandInOrderHook(StandInCloud &cloud, std::function<void(Json &order)> hook) {
    std::shared_ptr<std::vector<OrderHook>> hooks = orderHooksByCloud()[&cloud].lock();
    if (!hooks) {
        hooks = std::make_shared<std::vector<OrderHook>>();
        orderHooksByCloud()[&cloud] = hooks;
        cloud.keepAlive(hooks);
    }
    hooks->push_back(std::move(hook));
}

// What the cloud's notice of an order says: its number, the kind of order,
// and what happened to it.
void describeStandInOrderEvent(Json &data, const std::string &event, const Json &order) {
    // An order without a readable number gets the title alone, with no blank at its end.
    const auto number = lenient::truncated<qint64>(order, "order_number");
    const QString n = number ? QStringLiteral(" ") + common::toPersianDigits(*number) : QString();
    const QString table = lenient::textOr(order, "table_number");
    const QString fulfillment = lenient::textOr(order, "fulfillment_type");
    QString kind = QStringLiteral("سفارش سالن");
    // A table number wins over the fulfillment type, and an order with neither is called a hall
    // order.
    if (!table.isEmpty())
        kind = QStringLiteral("میز ") + common::toPersianDigits(table);
    else if (fulfillment == u"takeaway")
        kind = QStringLiteral("سفارش بیرون\u200Cبر");
    else if (fulfillment == u"delivery")
        kind = QStringLiteral("سفارش ارسال / دلیوری");
    QString title;
    // The kind alone is the body, except for a cancelled order. Order 105 at table 4 when
    // cancelled gives the title «لغو سفارش ۱۰۵» and the body «میز ۴ لغو شد».
    QString body = kind;
    if (event == "new_order") {
        title = QStringLiteral("سفارش جدید") + n;
    } else if (event == "order_cancelled") {
        title = QStringLiteral("لغو سفارش") + n;
        body = kind + QStringLiteral(" لغو شد");
    } else {
        // Any event other than new_order and order_cancelled lands here, a recorded payment that
        // moves no status included.
        title = QStringLiteral("تغییر وضعیت سفارش") + n;
    }
    data["title"] = title.toStdString();
    data["body"] = body.toStdString();
    // A key the order lacks is left out of the notice and not sent as null.
    for (const char *key : {"order_number", "branch_id", "fulfillment_type", "order_source", "table_number"})
        if (order.contains(key)) data[key] = order[key];
    if (const auto total = lenient::number(order, "total"); total && *total > 0) data["total_price"] = *total;
}

void installOrderRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto store = std::make_shared<OrderStore>();
    cloud.keepAlive(store);
    storesByCloud()[&cloud] = store;

    // Orders placed on an earlier run are there again after a restart on the same data folder.
    keepStateInDatabase(
        cloud, QStringLiteral("order_routes"), [store] { return store->snapshot(); },
        [store](const Json &saved) { store->restore(saved); });
    // The insert tests and marks in one step: it answers true only when the name was not there
    // yet. It has to stay after the kept state is set up, since the names read from the folder
    // decide whether the samples are written.
    if (store->seeds.insert("orders").second) {
        const QDateTime now = QDateTime::currentDateTime();
        // Written oldest first: the numbers follow the times.
        store->orders.push_back(
            sampleOrder(*store, "delivered", QStringLiteral("کیک شکلاتی"), 120000, 1, sampleTime(now, 90)));
        store->orders.push_back(
            sampleOrder(*store, "preparing", QStringLiteral("اسپرسو"), 70000, 1, sampleTime(now, 75)));
        store->orders.push_back(sampleOrder(*store, "pending", QStringLiteral("لاته"), 95000, 2, sampleTime(now, 60)));
        {
            // A line with a free modifier of the library and the customer's own note for it.
            Json &latte = store->orders.back()["items"][0];
            // Changes the stored order in place through a reference into the vector, which holds
            // only as long as no other order is pushed. The modifier costs 0, so the totals worked
            // out before still fit.
            latte["notes"] = "بدون شکر";
            latte["modifiers"] = Json::array({Json::object({{"id", "mod-milk-regular"},
                                                            {"modifier_group_id", "mg-milk"},
                                                            {"modifier_item_id", "mi-milk-regular"},
                                                            {"modifier_name", "شیر معمولی"},
                                                            {"modifier_group_name", "نوع شیر"},
                                                            {"quantity", 1},
                                                            {"price_adjustment", 0}})});
        }
    }

    f.answerWith("GET", "/v1/vendor/orders", [c, store](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const QString branch = r.queryValue(u"branch_id");
        const QString status = r.queryValue(u"status");
        const QString mode = r.queryValue(u"fulfillment_type");
        const QString source = r.queryValue(u"order_source");
        const QString from = r.queryValue(u"date_from");
        const QString to = r.queryValue(u"date_to");
        Json list = Json::array();
        // From the back, so the last added comes first. All filters have to run before the paging,
        // because the total and the last page count only the orders that match.
        for (auto it = store->orders.rbegin(); it != store->orders.rend(); ++it) {
            if (!ownedBy(*it, *vendor)) continue;
            if (!branch.isEmpty() && it->value("branch_id", std::string()) != s(branch)) continue;
            // One status, or several separated by commas.
            if (!status.isEmpty() && !status.split(u',', Qt::SkipEmptyParts)
                                          .contains(QString::fromStdString(it->value("status", std::string()))))
                continue;
            // An order without this field is treated as dine_in, and one without a source as
            // pos_app, so asking for those values finds it as well.
            if (!mode.isEmpty() && it->value("fulfillment_type", std::string("dine_in")) != s(mode)) continue;
            if (!source.isEmpty() && it->value("order_source", std::string("pos_app")) != s(source)) continue;
            const std::string day = it->value("business_date", std::string());
            // Both ends are included. An order without a business date passes either bound.
            if (!from.isEmpty() && !day.empty() && day < s(from)) continue;
            if (!to.isEmpty() && !day.empty() && day > s(to)) continue;
            list.push_back(*it);
        }
        // Pages of "per_page" (15 unless asked), newest first, as the cloud pages.
        bool ok = false;
        int perPage = r.queryValue(u"per_page").toInt(&ok);
        if (!ok || perPage <= 0) perPage = 15;
        // A larger page size is cut to 100 without an error, and the meta block reports the size
        // really used.
        perPage = std::min(perPage, 100);
        int page = r.queryValue(u"page").toInt(&ok);
        if (!ok || page <= 0) page = 1;
        const int total = int(list.size());
        // Rounds up: 31 orders at 15 a page make 3 pages. An empty list still has one page.
        const int lastPage = std::max(1, (total + perPage - 1) / perPage);
        Json slice = Json::array();
        // Page 3 of 31 orders at 15 holds index 30 alone. A page past the end runs no step and
        // answers an empty list, not an error.
        for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
            slice.push_back(list[size_t(i)]);
        Json meta = Json::object();
        meta["current_page"] = page;
        meta["last_page"] = lastPage;
        meta["per_page"] = perPage;
        meta["total"] = total;
        HttpResponse response = StandInCloud::ok(slice);
        // The ready answer has no place for the paging data, so its body is parsed, given the meta
        // block and written back.
        Json body = common::json::parseStrict(response.body);
        body["meta"] = meta;
        response.body = QByteArray::fromStdString(common::json::dumpOrdered(body));
        return response;
    });

    f.answerWith("GET", "/v1/vendor/orders/analytics", [c, store](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        // A temporary store with copies of this vendor's orders, because analyticsOf filters by
        // branch and day but not by vendor.
        OrderStore own;
        for (const Json &o : store->orders)
            if (ownedBy(o, *vendor)) own.orders.push_back(o);
        return StandInCloud::ok(
            analyticsOf(own, r.queryValue(u"branch_id"), r.queryValue(u"date_from"), r.queryValue(u"date_to")));
    });

    f.answerWith("GET", "/v1/vendor/orders/{id}", [c, store](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const Json *o = store->find(s(r.param(QStringLiteral("id"))));
        // Another vendor's order gets the same 404 as one that does not exist, so the answer does
        // not tell that the id is in use.
        if (!o || !ownedBy(*o, *vendor)) return StandInCloud::error(404, QStringLiteral("سفارش پیدا نشد."));
        return StandInCloud::ok(*o);
    });

    f.answerWith("POST", "/v1/vendor/orders", [c, store](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        Json body;
        try {
            body = common::json::parseStrict(r.body);
        } catch (const std::exception &) {
            return StandInCloud::error(400, QStringLiteral("Malformed body."));
        }
        // Looked up before the body is judged, so a repeat gets its first order even if the new
        // body would be refused. Returning here also keeps a repeat from publishing new_order
        // again. placeInStore makes the same check for the sync push, which does not pass through
        // this route.
        const std::string clientId = textOf(body, "client_order_id");
        if (!clientId.empty()) {
            if (auto it = store->byClientId.find(clientId); it != store->byClientId.end())
                if (const Json *first = store->find(it->second); first && ownedBy(*first, *vendor))
                    return StandInCloud::ok(*first);
        }
        // The sample branches are the sample café's: another vendor cannot order for them.
        const auto refusal =
            *vendor == standin::kVendorId
                ? refusalOf(body)
                : std::optional<QString>(QStringLiteral("شعبه انتخاب‌شده معتبر نیست."));
        if (refusal) {
            const char *field = textOf(body, "branch_id") == s(standin::kBranchCenterId) ||
                                        textOf(body, "branch_id") == s(standin::kBranchNorthId)
                                    ? "items"
                                    : "branch_id";
            return StandInCloud::error(422, *refusal, Json::object({{field, Json::array({refusal->toStdString()})}}));
        }
        // A copy and not a reference, so the event and the answer do not depend on the store's
        // vector staying in place.
        const Json o = placeInStore(*store, *c, body, *vendorOf(*c, r));
        publishOrderEvent(*c, "new_order", o);
        return StandInCloud::ok(o);
    });

    // The common path of the status, cancel and waiting-payment routes: 401 without a vendor, 404
    // for an order that is not the vendor's, 422 for a move that moveStoredOrder refuses.
    auto move = [c, store](const HttpRequest &r, const QString &status, const Json &extra) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        Json *o = store->find(s(r.param(QStringLiteral("id"))));
        if (!o || !ownedBy(*o, *vendor)) return StandInCloud::error(404, QStringLiteral("سفارش پیدا نشد."));
        if (const auto refusal = moveStoredOrder(*c, *o, status, extra)) return StandInCloud::error(422, *refusal);
        return StandInCloud::ok(*o);
    };

    f.answerWith("PATCH", "/v1/vendor/orders/{id}/status", [move](const HttpRequest &r) {
        Json body = Json::object();
        // An unreadable body leaves the empty object. Its status is then an empty text, which
        // moveStoredOrder refuses, so the caller gets a 422 and not a 400.
        try {
            body = common::json::parseStrict(r.body);
        } catch (const std::exception &) {
        }
        Json extra = Json::object();
        if (body.contains("prep_time_minutes")) extra["vendor_adjusted_prep_minutes"] = body["prep_time_minutes"];
        return move(r, QString::fromStdString(body.value("status", std::string())), extra);
    });
    f.answerWith("POST", "/v1/vendor/orders/{id}/cancel", [move, c](const HttpRequest &r) {
        Json body = Json::object();
        // The body is optional for a cancel: an unreadable one cancels the order with an empty
        // reason.
        try {
            body = common::json::parseStrict(r.body);
        } catch (const std::exception &) {
        }
        Json extra = Json::object();
        extra["cancellation_reason"] = body.value("reason", std::string());
        extra["cancelled_at"] = s(isoNow(c->now()));
        if (body.contains("inventory_disposition")) extra["inventory_disposition"] = body["inventory_disposition"];
        return move(r, QStringLiteral("cancelled"), extra);
    });
    f.answerWith("POST", "/v1/vendor/orders/{id}/mark-waiting-payment",
                 [move](const HttpRequest &r) { return move(r, QStringLiteral("waiting_payment"), Json::object()); });

    // A payment (see payStoredOrder).
    f.answerWith("POST", "/v1/vendor/orders/{id}/payments", [c, store](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        Json *o = store->find(s(r.param(QStringLiteral("id"))));
        if (!o || !ownedBy(*o, *vendor)) return StandInCloud::error(404, QStringLiteral("سفارش پیدا نشد."));
        Json body = Json::object();
        // Here an unreadable body is refused, unlike in the routes above. Taken as an empty object
        // it would have no amount, and that means paying all that is still owed.
        try {
            body = common::json::parseStrict(r.body);
        } catch (const std::exception &) {
            return StandInCloud::error(400, QStringLiteral("Malformed body."));
        }
        if (!body.is_object()) return StandInCloud::error(400, QStringLiteral("Malformed body."));
        if (const auto refusal = payStoredOrder(*c, *o, body)) {
            // The refusal is recognised by its text, to answer with the field at fault. The text
            // must stay the same as the one in payStoredOrder, so change both together.
            if (*refusal == u"مبلغ پرداخت معتبر نیست.")
                return StandInCloud::error(422, *refusal,
                                           Json::object({{"amount", Json::array({refusal->toStdString()})}}));
            return StandInCloud::error(422, *refusal);
        }
        return StandInCloud::ok(*o);
    });
}

// Takes an order from the sync push into the same store the routes use. handled stays false when
// the data is no order or no store is running; a refused order is handled and carries its refusal.
// The hooks run as they do for the create route, but no event is published here.
SyncedOrderOutcome acceptSyncedOrder(StandInCloud &cloud, const QString &localId, const Json &data) {
    SyncedOrderOutcome outcome;
    // Only a real order request goes to the order routes' store.
    if (!data.is_object() || !data.contains("items")) return outcome;
    auto it = storesByCloud().find(&cloud);
    const auto store = it == storesByCloud().end() ? nullptr : it->second.lock();
    if (!store) return outcome;
    outcome.handled = true;
    if (auto refusal = refusalOf(data)) {
        outcome.refusal = refusal;
        return outcome;
    }
    Json body = data;
    // The station's local id steps in for a missing client order id, so pushing the same order
    // again finds the first one and does not store a second.
    if (!body.contains("client_order_id") || !body["client_order_id"].is_string()) body["client_order_id"] = s(localId);
    // A reference into the store, read at once for the id and the number. For a repeat it is the
    // first order, so the station gets the same id and number again.
    const Json &placed = placeInStore(*store, cloud, body, standin::kVendorId);
    outcome.id = QString::fromStdString(placed.value("id", std::string()));
    outcome.orderNumber = placed.value("order_number", std::int64_t(0));
    return outcome;
}

// Answers a copy, so changing it does not change the stored order. It looks for the store's own
// order id only, not for a client order id.
std::optional<Json> standInOrder(StandInCloud &cloud, const QString &id) {
    auto it = storesByCloud().find(&cloud);
    const auto store = it == storesByCloud().end() ? nullptr : it->second.lock();
    if (!store) return std::nullopt;
    if (const Json *o = store->find(s(id))) return *o;
    return std::nullopt;
}

// Applies a queued change through the same functions the routes use, so the same rules and events
// hold. handled false means that no order was found for the reference.
SyncedOrderOutcome applySyncedOrderChange(StandInCloud &cloud, const QString &action, const QString &orderRef,
                                          const Json &data) {
    SyncedOrderOutcome outcome;
    auto it = storesByCloud().find(&cloud);
    const auto store = it == storesByCloud().end() ? nullptr : it->second.lock();
    if (!store || orderRef.isEmpty()) return outcome;
    Json *o = store->find(s(orderRef));
    // A change queued before the station learned the order's id names it by the client order id,
    // so that is tried second.
    if (!o)
        if (auto byClient = store->byClientId.find(s(orderRef)); byClient != store->byClientId.end())
            o = store->find(byClient->second);
    if (!o) return outcome;
    outcome.handled = true;
    outcome.id = QString::fromStdString(o->value("id", std::string()));
    if (action == u"record_payment" || action == u"payment") {
        // The true lets an amount of 0 pay the rest, which the payment route refuses as an invalid
        // amount.
        outcome.refusal = payStoredOrder(cloud, *o, data, true);
    } else if (action == u"cancel") {
        Json extra = Json::object();
        extra["cancellation_reason"] = data.value("reason", std::string());
        extra["cancelled_at"] = s(isoNow(cloud.now()));
        if (data.contains("inventory_disposition")) extra["inventory_disposition"] = data["inventory_disposition"];
        outcome.refusal = moveStoredOrder(cloud, *o, QStringLiteral("cancelled"), extra);
    } else if (action == u"update_status") {
        Json extra = Json::object();
        if (data.contains("prep_time_minutes")) extra["vendor_adjusted_prep_minutes"] = data["prep_time_minutes"];
        if (data.contains("print_attempt_id")) extra["print_attempt_id"] = data["print_attempt_id"];
        outcome.refusal =
            moveStoredOrder(cloud, *o, QString::fromStdString(data.value("status", std::string())), extra);
    } else {
        // The order was found, so the change still counts as handled, with a refusal and without
        // touching the order.
        outcome.refusal = QStringLiteral("این تغییر برای سفارش پشتیبانی نمی‌شود.");
    }
    return outcome;
}

} // namespace qiro::testkit

namespace qiro::testkit {

// True only for the first claim of a name, which it records at the same time, so the caller has to
// write its samples once it gets true. Without a running store it answers false.
bool claimStandInOrderSeed(StandInCloud &cloud, const QString &name) {
    auto it = storesByCloud().find(&cloud);
    const auto store = it == storesByCloud().end() ? nullptr : it->second.lock();
    return store && store->seeds.insert(s(name)).second;
}

// Adds sample hall orders for a branch, going round the given tables and four open statuses: with
// 2 tables, the third order is at the first table again. Nothing is added without a running store
// or without tables.
void addStandInDineInOrders(StandInCloud &cloud, const QString &branchId, const QStringList &tableIds, int count) {
    auto it = storesByCloud().find(&cloud);
    const auto store = it == storesByCloud().end() ? nullptr : it->second.lock();
    if (!store || tableIds.isEmpty()) return;
    const QDateTime now = cloud.now();
    const QStringList statuses = {"pending", "confirmed", "preparing", "ready"};
    // The tables' numbers, as the cloud names an order's table.
    QHash<QString, QString> tableNumbers;
    if (const auto tables = standInTablesOnBranches(cloud, {branchId}, branchId))
        for (const Json &t : *tables)
            tableNumbers.insert(lenient::idOr(t, "id"), lenient::idOr(t, "table_number"));
    for (int i = 0; i < count; ++i) {
        const QString table = tableIds[i % tableIds.size()];
        // Placed oldest first, so that a later order has a higher number, as
        // the cloud numbers them: from 54 minutes ago up to 5 minutes ago.
        const int minutesAgo = 5 + (count > 1 ? (count - 1 - i) * 49 / (count - 1) : 0);
        // For a count of 3 the orders lie 54, 29 and 5 minutes back and hold 1, 2 and 3 portions.
        // A single order lies 5 minutes back, and the check on count keeps that case from dividing
        // by zero.
        Json o = sampleOrder(*store, statuses[i % statuses.size()], QStringLiteral("چلوکباب"), 180000, 1 + i % 3,
                             sampleTime(now, minutesAgo));
        // sampleOrder fills in the centre branch, so the branch is replaced here. The number has
        // to be taken again after that, because each branch counts its own orders.
        o["branch_id"] = s(branchId);
        o["branch_name"] = s(standin::branchName(branchId));
        o["order_number"] = store->numberFor(s(branchId), o.value("business_date", std::string()), 0);
        o["table_id"] = s(table);
        // A table the branch's list does not know leaves the order with its table id and no name.
        if (const QString number = tableNumbers.value(table); !number.isEmpty()) o["table_name"] = s(number);
        // Stored inside the loop so that the next round's number counts this order too.
        store->orders.push_back(o);
    }
}

} // namespace qiro::testkit

namespace qiro::testkit {

// A copy of all orders in the order they were added, whatever their vendor; an empty list when no
// store is running.
std::vector<Json> standInOrders(StandInCloud &cloud) {
    auto it = storesByCloud().find(&cloud);
    const auto store = it == storesByCloud().end() ? nullptr : it->second.lock();
    return store ? store->orders : std::vector<Json>{};
}

} // namespace qiro::testkit
