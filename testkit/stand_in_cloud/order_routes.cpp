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

// What a create holds that the cloud refuses; nothing when it is acceptable.
std::optional<QString> refusalOf(const Json &body) {
    const std::string branch = body.value("branch_id", std::string());
    if (branch != s(standin::kBranchCenterId) && branch != s(standin::kBranchNorthId))
        return QStringLiteral("شعبه انتخاب‌شده معتبر نیست.");
    if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
        return QStringLiteral("سفارش باید دست‌کم یک قلم داشته باشد.");
    return std::nullopt;
}

// Stores a new order from an acceptable create body (or answers the first
// one of its client order id).
Json &placeInStore(OrderStore &store, StandInCloud &cloud, const Json &body) {
    const std::string clientId = body.value("client_order_id", std::string());
    if (!clientId.empty())
        if (auto it = store.byClientId.find(clientId); it != store.byClientId.end())
            if (Json *first = store.find(it->second)) return *first;
    Json o = body;
    o.erase("_sync_meta");
    o["id"] = s(QUuid::createUuid().toString(QUuid::WithoutBraces));
    o["vendor_id"] = s(standin::kVendorId);
    if (!o.contains("status")) o["status"] = "pending";
    o["order_number"] = store.nextNumber++;
    QDateTime placed =
        QDateTime::fromString(QString::fromStdString(body.value("placed_at", std::string())), Qt::ISODateWithMs);
    if (!placed.isValid()) placed = cloud.now();
    o["business_date"] = s(businessDay(placed));
    store.orders.push_back(o);
    if (!clientId.empty()) store.byClientId[clientId] = o["id"].get<std::string>();
    return store.orders.back();
}

// The store of each running stand-in, for the sync push.
std::map<StandInCloud *, std::weak_ptr<OrderStore>> &storesByCloud() {
    static std::map<StandInCloud *, std::weak_ptr<OrderStore>> stores;
    return stores;
}

// Modifier groups of a few sample foods, as the order screens read them.
Json sampleModifierGroups(const std::string &foodId) {
    auto item = [](const char *id, const char *name, double price) {
        return Json::object({{"id", id}, {"name", name}, {"price_adjustment", price}, {"is_available", true}});
    };
    auto group = [](const char *id, const char *name, int min, int max, Json items) {
        return Json::object({{"id", id},
                             {"name", name},
                             {"min_selections", min},
                             {"max_selections", max},
                             {"is_required", min > 0},
                             {"items", std::move(items)}});
    };
    if (foodId == "fd-0002") // cappuccino
        return Json::array(
            {group("mg-milk", "نوع شیر", 1, 1,
                   Json::array({item("mi-milk-regular", "شیر معمولی", 0), item("mi-milk-oat", "شیر جو دوسر", 25000),
                                item("mi-milk-almond", "شیر بادام", 30000)})),
             group("mg-extra", "افزودنی", 0, 2,
                   Json::array({item("mi-shot", "شات اضافه", 20000), item("mi-syrup", "سیروپ کارامل", 15000)}))});
    if (foodId == "fd-0006") // kebab
        return Json::array(
            {group("mg-side", "همراه", 0, 2,
                   Json::array({item("mi-rice", "برنج اضافه", 60000), item("mi-tomato", "گوجه کبابی", 20000)}))});
    return Json::array();
}

// The branch's menus with their categories and foods, from the catalog's records.
Json branchMenuTree(StandInCloud &cloud, const QString &vendor, const QString &branchId) {
    auto records = [&](const char *kind) {
        std::map<std::string, Json> out;
        auto st = cloud.db().prepare("SELECT id, data FROM catalog_records WHERE kind = ? AND vendor_id = ?");
        st.bindAll(QString::fromLatin1(kind), vendor);
        while (st.step())
            out[st.get<QString>(0).toStdString()] = common::json::parseStrict(st.get<QString>(1).toStdString());
        return out;
    };
    auto children = [&](const char *kind, const std::string &parent) {
        std::vector<std::string> out;
        auto st = cloud.db().prepare(
            "SELECT child FROM catalog_links WHERE kind = ? AND parent = ? ORDER BY sort_order, rowid");
        st.bindAll(QString::fromLatin1(kind), QString::fromStdString(parent));
        while (st.step())
            out.push_back(st.get<QString>(0).toStdString());
        return out;
    };
    const auto menus = records("menu");
    const auto categories = records("category");
    const auto foods = records("food");
    Json menuList = Json::array();
    for (const auto &[menuId, menu] : menus) {
        Json cats = Json::array();
        for (const std::string &cid : children("menu_category", menuId)) {
            auto c = categories.find(cid);
            if (c == categories.end()) continue;
            Json list = Json::array();
            for (const std::string &fid : children("category_food", cid)) {
                auto f = foods.find(fid);
                if (f == foods.end()) continue;
                Json food = f->second;
                food["price"] = food.value("base_price", Json(0));
                food["is_available"] = food.value("is_available", Json(true));
                food["modifier_groups"] = sampleModifierGroups(fid);
                list.push_back(food);
            }
            cats.push_back(Json::object({{"id", cid}, {"name", c->second.value("name", Json(""))}, {"foods", list}}));
        }
        menuList.push_back(
            Json::object({{"id", menuId}, {"name", menu.value("name", Json(""))}, {"categories", cats}}));
    }
    return Json::object({{"branch_id", s(branchId)}, {"menus", menuList}});
}

const QStringList kStatuses = {"waiting_payment", "pending",   "confirmed", "preparing",
                               "ready",           "delivered", "cancelled"};

} // namespace

void installOrderRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto store = std::make_shared<OrderStore>();
    cloud.keepAlive(store);
    storesByCloud()[&cloud] = store;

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
        Json list = Json::array();
        for (auto it = store->orders.rbegin(); it != store->orders.rend(); ++it) {
            if (!branch.isEmpty() && it->value("branch_id", std::string()) != s(branch)) continue;
            if (!status.isEmpty() && it->value("status", std::string()) != s(status)) continue;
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

    f.answerWith("GET", "/v1/vendor/branches/{id}/menu-tree", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const QString branch = r.param(QStringLiteral("id"));
        if (branch != standin::kBranchCenterId && branch != standin::kBranchNorthId)
            return StandInCloud::error(404, QStringLiteral("شعبه پیدا نشد."));
        return StandInCloud::ok(branchMenuTree(*c, *vendor, branch));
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
        if (const auto refusal = refusalOf(body)) {
            const char *field = body.value("branch_id", std::string()) == s(standin::kBranchCenterId) ||
                                        body.value("branch_id", std::string()) == s(standin::kBranchNorthId)
                                    ? "items"
                                    : "branch_id";
            return StandInCloud::error(422, *refusal, Json::object({{field, Json::array({refusal->toStdString()})}}));
        }
        const Json o = placeInStore(*store, *c, body);
        publishOrderEvent(*c, "order.created", o);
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
        publishOrderEvent(*c, "order.status_changed", *o);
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
        return move(r, QStringLiteral("cancelled"), extra);
    });
    f.answerWith("POST", "/v1/vendor/orders/{id}/mark-waiting-payment",
                 [move](const HttpRequest &r) { return move(r, QStringLiteral("waiting_payment"), Json::object()); });
}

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
    if (!body.contains("client_order_id") || !body["client_order_id"].is_string()) body["client_order_id"] = s(localId);
    const Json &placed = placeInStore(*store, cloud, body);
    outcome.id = QString::fromStdString(placed.value("id", std::string()));
    outcome.orderNumber = placed.value("order_number", std::int64_t(0));
    return outcome;
}

} // namespace qiro::testkit
