// The cloud's order routes with a few sample orders of today for the sample
// café's centre branch. Orders live in memory for the cloud's lifetime; a
// repeated client order id answers the first result; status moves are
// broadcast on the branch channel as the cloud does.

#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QUuid>

#include <map>

namespace qiro::testkit {

using common::json::Json;

namespace {

std::string s(const QString &t) { return t.toStdString(); }

struct OrderStore {
    std::vector<Json> orders; // newest last
    std::map<std::string, std::string> byClientId;
    int nextNumber = 1;

    Json *find(const std::string &id) {
        for (Json &o : orders)
            if (o.value("id", std::string()) == id) return &o;
        return nullptr;
    }
};

std::optional<QString> vendorOf(StandInCloud &cloud, const HttpRequest &r) {
    const auto user = cloud.authenticatedUser(r);
    if (!user) return std::nullopt;
    auto st = cloud.db().prepare("SELECT vendor_id FROM users WHERE id = ?");
    st.bind(1, *user);
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

QString isoNow(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z'; }

// Business day of a moment (the day starts at 04:00 local).
QString businessDay(const QDateTime &t) {
    QDateTime local = t.toLocalTime();
    if (local.time() < QTime(4, 0)) local = local.addDays(-1);
    return local.date().toString(QStringLiteral("yyyy-MM-dd"));
}

Json sampleOrder(OrderStore &store, const QString &status, const QString &food, double price, int qty,
                 const QDateTime &placed) {
    Json item = Json::object();
    item["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
    item["food_id"] = "food-" + std::to_string(store.nextNumber);
    item["food_name"] = s(food);
    item["quantity"] = qty;
    item["unit_price"] = price;
    item["total_price"] = price * qty;
    Json o = Json::object();
    o["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
    o["vendor_id"] = s(standin::kVendorId);
    o["venue_id"] = s(standin::kVenueId);
    o["branch_id"] = s(standin::kBranchCenterId);
    o["status"] = s(status);
    o["fulfillment_type"] = "dine_in";
    o["order_source"] = "pos_app";
    o["subtotal"] = price * qty;
    o["total"] = price * qty;
    o["placed_at"] = s(isoNow(placed));
    o["order_number"] = store.nextNumber++;
    o["business_date"] = s(businessDay(placed));
    o["items"] = Json::array({item});
    return o;
}

void publishOrderEvent(StandInCloud &cloud, const char *event, const Json &order) {
    Json data = Json::object();
    data["order"] = order;
    data["order_id"] = order.value("id", std::string());
    data["status"] = order.value("status", std::string());
    const QString branch = QString::fromStdString(order.value("branch_id", std::string()));
    publishRealtimeEvent(cloud,
                         QStringLiteral("private-vendor.") + standin::kVendorId + QStringLiteral(".branch.") + branch,
                         QString::fromLatin1(event), data);
}

const QStringList kStatuses = {"waiting_payment", "pending",   "confirmed", "preparing",
                               "ready",           "delivered", "cancelled"};

} // namespace

void installOrderRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto store = std::make_shared<OrderStore>();
    cloud.keepAlive(store);

    const QDateTime now = QDateTime::currentDateTime();
    store->orders.push_back(sampleOrder(*store, "pending", QStringLiteral("لاته"), 95000, 2, now.addSecs(-20 * 60)));
    store->orders.push_back(
        sampleOrder(*store, "preparing", QStringLiteral("اسپرسو"), 70000, 1, now.addSecs(-45 * 60)));
    store->orders.push_back(
        sampleOrder(*store, "delivered", QStringLiteral("کیک شکلاتی"), 120000, 1, now.addSecs(-90 * 60)));

    f.answerWith("GET", "/v1/vendor/orders", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const QString branch = r.queryValue(u"branch_id");
        const QString status = r.queryValue(u"status");
        const QString mode = r.queryValue(u"fulfillment_type");
        const QString source = r.queryValue(u"order_source");
        const QString from = r.queryValue(u"date_from");
        const QString to = r.queryValue(u"date_to");
        Json list = Json::array();
        for (auto it = store->orders.rbegin(); it != store->orders.rend(); ++it) {
            if (!branch.isEmpty() && it->value("branch_id", std::string()) != s(branch)) continue;
            if (!status.isEmpty() && it->value("status", std::string()) != s(status)) continue;
            if (!mode.isEmpty() && it->value("fulfillment_type", std::string("dine_in")) != s(mode)) continue;
            if (!source.isEmpty() && it->value("order_source", std::string("pos_app")) != s(source)) continue;
            const std::string day = it->value("business_date", std::string());
            if (!from.isEmpty() && !day.empty() && day < s(from)) continue;
            if (!to.isEmpty() && !day.empty() && day > s(to)) continue;
            list.push_back(*it);
        }
        Json meta = Json::object();
        meta["current_page"] = 1;
        meta["last_page"] = 1;
        meta["per_page"] = 50;
        meta["total"] = list.size();
        HttpResponse response = StandInCloud::ok(list);
        Json body = common::json::parseStrict(response.body);
        body["meta"] = meta;
        response.body = QByteArray::fromStdString(common::json::dumpOrdered(body));
        return response;
    });

    f.answerWith("GET", "/v1/vendor/orders/{id}", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const Json *o = store->find(s(r.param(QStringLiteral("id"))));
        if (!o) return StandInCloud::error(404, QStringLiteral("سفارش پیدا نشد."));
        return StandInCloud::ok(*o);
    });

    f.answerWith("POST", "/v1/vendor/orders", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        Json body;
        try {
            body = common::json::parseStrict(r.body);
        } catch (const std::exception &) {
            return StandInCloud::error(400, QStringLiteral("Malformed body."));
        }
        const std::string clientId = body.value("client_order_id", std::string());
        if (!clientId.empty()) {
            if (auto it = store->byClientId.find(clientId); it != store->byClientId.end())
                if (const Json *first = store->find(it->second)) return StandInCloud::ok(*first);
        }
        const std::string branch = body.value("branch_id", std::string());
        if (branch != s(standin::kBranchCenterId) && branch != s(standin::kBranchNorthId))
            return StandInCloud::error(
                422, QStringLiteral("شعبه انتخاب‌شده معتبر نیست."),
                Json::object({{"branch_id", Json::array({"شعبه انتخاب‌شده معتبر نیست."})}}));
        if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return StandInCloud::error(
                422, QStringLiteral("سفارش باید دست‌کم یک قلم داشته باشد."),
                Json::object(
                    {{"items", Json::array({"سفارش باید دست‌کم یک قلم داشته باشد."})}}));
        Json o = body;
        o["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
        o["vendor_id"] = s(standin::kVendorId);
        if (!o.contains("status")) o["status"] = "pending";
        o["order_number"] = store->nextNumber++;
        QDateTime placed =
            QDateTime::fromString(QString::fromStdString(body.value("placed_at", std::string())), Qt::ISODateWithMs);
        if (!placed.isValid()) placed = c->now();
        o["business_date"] = s(businessDay(placed));
        store->orders.push_back(o);
        if (!clientId.empty()) store->byClientId[clientId] = o["id"].get<std::string>();
        publishOrderEvent(*c, "new_order", o);
        return StandInCloud::ok(o);
    });

    auto move = [c, store](const HttpRequest &r, const QString &status, const Json &extra) {
        if (!vendorOf(*c, r)) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        Json *o = store->find(s(r.param(QStringLiteral("id"))));
        if (!o) return StandInCloud::error(404, QStringLiteral("سفارش پیدا نشد."));
        if (!kStatuses.contains(status)) return StandInCloud::error(422, QStringLiteral("وضعیت نامعتبر است."));
        const std::string from = o->value("status", std::string());
        if (from == "cancelled" || from == "delivered")
            return StandInCloud::error(
                422, QStringLiteral("وضعیت این سفارش دیگر تغییر نمی‌کند."));
        (*o)["status"] = s(status);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            (*o)[it.key()] = it.value();
        Json history = Json::object();
        history["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
        history["from_status"] = from;
        history["to_status"] = s(status);
        history["created_at"] = s(isoNow(c->now()));
        if (!o->contains("status_histories") || !(*o)["status_histories"].is_array())
            (*o)["status_histories"] = Json::array();
        (*o)["status_histories"].push_back(history);
        publishOrderEvent(*c, status == u"cancelled" ? "order_cancelled" : "order_status_changed", *o);
        return StandInCloud::ok(*o);
    };

    f.answerWith("PATCH", "/v1/vendor/orders/{id}/status", [move](const HttpRequest &r) {
        Json body = Json::object();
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

    // A payment: the paid amount, flag and status; a confirming payment moves
    // a pending or waiting order to confirmed. A repeated operation id
    // records nothing twice. The card number is kept as sent (the app sends
    // only its last four digits).
    f.answerWith("POST", "/v1/vendor/orders/{id}/payments", [c, store, move](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        Json *o = store->find(s(r.param(QStringLiteral("id"))));
        if (!o) return StandInCloud::error(404, QStringLiteral("سفارش پیدا نشد."));
        Json body = Json::object();
        try {
            body = common::json::parseStrict(r.body);
        } catch (const std::exception &) {
            return StandInCloud::error(400, QStringLiteral("Malformed body."));
        }
        const double amount = body.contains("amount") && body["amount"].is_number() ? body["amount"].get<double>() : 0;
        if (amount <= 0)
            return StandInCloud::error(422, QStringLiteral("مبلغ پرداخت معتبر نیست."),
                                       Json::object({{"amount", Json::array({"مبلغ پرداخت معتبر نیست."})}}));
        if (!o->contains("payments") || !(*o)["payments"].is_array()) (*o)["payments"] = Json::array();
        const std::string op = body.value("operation_id", std::string());
        for (const Json &p : (*o)["payments"])
            if (!op.empty() && p.value("id", std::string()) == op) return StandInCloud::ok(*o);
        Json payment = Json::object();
        payment["id"] = op.empty() ? s(QUuid::createUuid().toString(QUuid::WithoutBraces)) : op;
        payment["order_id"] = o->value("id", std::string());
        payment["payment_method"] = body.value("payment_method", std::string("cash"));
        payment["status"] = "success";
        payment["amount"] = amount;
        if (body.contains("reference_number")) payment["reference_number"] = body["reference_number"];
        if (body.contains("card_pan")) payment["card_pan"] = body["card_pan"];
        payment["paid_at"] = s(c->now().toString(Qt::ISODate));
        (*o)["payments"].push_back(payment);
        const double paid =
            (o->contains("paid_amount") && (*o)["paid_amount"].is_number() ? (*o)["paid_amount"].get<double>() : 0.0) +
            amount;
        const double total = o->contains("total") && (*o)["total"].is_number() ? (*o)["total"].get<double>() : 0;
        (*o)["paid_amount"] = paid;
        (*o)["is_paid"] = total > 0 && paid >= total;
        (*o)["payment_status"] = total > 0 && paid >= total ? "paid" : "partially_paid";
        (*o)["payment_method"] = payment["payment_method"];
        (*o)["paid_at"] = payment["paid_at"];
        if (body.contains("reference_number")) (*o)["reference_number"] = body["reference_number"];
        if (body.contains("card_pan")) (*o)["card_pan"] = body["card_pan"];
        const std::string status = o->value("status", std::string());
        if (body.value("advance_to_status", std::string()) == "confirmed" &&
            (status == "pending" || status == "waiting_payment"))
            return move(r, QStringLiteral("confirmed"), Json::object({{"accepted_at", s(isoNow(c->now()))}}));
        return StandInCloud::ok(*o);
    });
}

} // namespace qiro::testkit
