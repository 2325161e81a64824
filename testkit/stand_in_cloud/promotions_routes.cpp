// The cloud's promotion routes: promotions with their rules and coupon codes,
// listed page by page with the cloud's search and filters. An order the order
// routes take gets the discount of every promotion that holds for it (the
// automatic ones, and a code's when the order carries "promo_code"), and each
// promotion's figures are counted from the orders it went to. Kept in the
// stand-in's file across restarts.

#include "common/json/lenient.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// Converts to UTC before the literal Z is appended, so a local time is shifted and not merely
// relabelled: 15:30 at UTC+03:30 becomes 12:00:00.000Z.
QString promoIso(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z'; }

// Tries the form with milliseconds first, then the plain ISO one. Missing, empty or unparsable
// text gives an invalid QDateTime, which callers must test with isValid(); for start and end dates
// that means an open side.
QDateTime promoTime(const Json &obj, const char *key) {
    const QString t = QString::fromStdString(lenient::textOr(obj, key).toStdString());
    if (t.isEmpty()) return {};
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

// The routes and the order hook share one instance of this. Pricing an order writes here too: it
// raises a code's uses_count inside promotions and adds to applied.
struct PromotionsStore {
    std::vector<Json> promotions; // in the order made
    // What each promotion gave: {"order_id", "discount"} per order.
    std::map<std::string, std::vector<Json>> applied;
    // One counter serves promotions, rules and codes, so numbers are unique across all three
    // prefixes. It only goes up and is saved with the rest, so an id freed by a delete is not
    // handed out again.
    int counter = 0;

    // Linear search by id; null when there is none. The pointer goes into the vector, so it must
    // not be used after a promotion is added or erased.
    Json *find(const std::string &id) {
        for (Json &p : promotions)
            if (lenient::textOr(p, "id").toStdString() == id) return &p;
        return nullptr;
    }

    // The keys written here are the ones restore() reads; change both together. The counter
    // belongs in it, or ids made after a restart would repeat saved ones.
    Json snapshot() const {
        Json given = Json::object();
        for (const auto &[id, list] : applied)
            given[id] = list;
        return Json{{"promotions", promotions}, {"applied", given}, {"counter", counter}};
    }

    // Saved data without a promotions array is ignored and the current content stays. An empty
    // array is accepted, so a vendor who deleted every promotion does not get the seeded ones
    // back. An applied entry that is not an array is dropped by itself.
    void restore(const Json &saved) {
        if (!saved.is_object() || !saved.contains("promotions") || !saved["promotions"].is_array()) return;
        promotions = saved["promotions"].get<std::vector<Json>>();
        applied.clear();
        const Json given = saved.value("applied", Json::object());
        for (const auto &[id, list] : given.items())
            if (list.is_array()) applied[id] = list.get<std::vector<Json>>();
        counter = saved.value("counter", 0);
    }

    // Increments before use: on a fresh store the first seeded promotion becomes prm-1, its rule
    // prr-2 and its two codes prc-3 and prc-4.
    std::string nextId(const char *prefix) { return std::string(prefix) + std::to_string(++counter); }
};

// The value is text for every rule type, even amounts and percentages; the pricing functions
// convert it when they read it. Without a cap, max_discount_amount is an explicit null, which
// promoDiscountFor takes as no upper limit.
Json promoRule(PromotionsStore &st, const char *type, const std::string &value, std::optional<double> cap = {}) {
    Json r = Json::object({{"id", st.nextId("prr-")}, {"rule_type", type}, {"rule_value", value}});
    r["max_discount_amount"] = cap ? Json(*cap) : Json(nullptr);
    return r;
}

// A limit left out is stored as null. For max_uses_total that means unlimited use, as
// promoUsableCode compares only against a number.
Json promoCode(PromotionsStore &st, const std::string &code, std::optional<int> total, std::optional<int> per) {
    return Json::object({{"id", st.nextId("prc-")},
                         {"code", code},
                         {"max_uses_total", total ? Json(*total) : Json(nullptr)},
                         {"max_uses_per_customer", per ? Json(*per) : Json(nullptr)},
                         {"uses_count", 0},
                         {"is_active", true}});
}

// Builds the full record with a default for each key, so a new promotion answers with the same
// shape whatever its request body held. Create relies on this: it makes a record with an empty
// name and lets promoApply write the body over it.
Json promoRecord(PromotionsStore &st, const QString &name, const char *type, bool active) {
    const QString now = promoIso(QDateTime::currentDateTimeUtc());
    return Json::object({{"id", st.nextId("prm-")},
                         {"vendor_id", s(standin::kVendorId)},
                         {"venue_id", nullptr},
                         {"branch_id", nullptr},
                         {"name", s(name)},
                         {"internal_note", nullptr},
                         {"display_message", nullptr},
                         {"activation_type", type},
                         {"is_public", true},
                         {"is_stackable", false},
                         {"starts_at", nullptr},
                         {"ends_at", nullptr},
                         {"show_timer", false},
                         {"is_displayable_before_start", false},
                         {"display_priority", 0},
                         {"is_active", active},
                         {"rules", Json::array()},
                         {"codes", Json::array()},
                         {"created_at", s(now)},
                         {"updated_at", s(now)}});
}

// Must run on a store that is still empty, since it appends. The samples differ in activation
// type, stackability, dates and active flag, which gives the list filters and the pricing
// something to tell apart.
void seedPromotions(PromotionsStore &st) {
    Json welcome = promoRecord(st, QStringLiteral("کد خوش‌آمد"), "code", true);
    welcome["display_message"] = "۱۰٪ تخفیف اولین سفارش";
    // Ten percent with a cap of 40000: an order of 300000 gets 30000, one of 500000 would get
    // 50000 and is held to 40000.
    welcome["rules"] = Json::array({promoRule(st, "discount_order_pct", "10", 40000)});
    welcome["codes"] = Json::array({promoCode(st, "WELCOME10", 500, 1), promoCode(st, "FIRST", std::nullopt, 1)});
    st.promotions.push_back(welcome);

    Json lunch = promoRecord(st, QStringLiteral("ناهار اقتصادی"), "automatic", true);
    lunch["display_message"] =
        "۲۵ هزار تومان تخفیف روی سفارش‌های بالای ۳۰۰ هزار تومان";
    // One discount rule next to two conditions. An order of exactly 300000 qualifies, as does one
    // placed at 12:00, but one placed at 15:00 does not.
    lunch["rules"] =
        Json::array({promoRule(st, "discount_order_fixed", "25000"), promoRule(st, "min_order_amount", "300000"),
                     promoRule(st, "time_window", "{\"from\":\"12:00\",\"to\":\"15:00\"}")});
    st.promotions.push_back(lunch);

    Json sale = promoRecord(st, QStringLiteral("حراج کیک‌ها"), "display", false);
    sale["is_stackable"] = true;
    sale["rules"] = Json::array({promoRule(st, "discount_item_pct", "15")});
    st.promotions.push_back(sale);

    Json autumn = promoRecord(st, QStringLiteral("جشنواره پاییزی"), "automatic", true);
    // The active flag alone does not make this one run: promoRunning also wants the current time
    // to be at or after the start and before the end.
    autumn["starts_at"] = "2025-09-23T00:00:00.000Z";
    autumn["ends_at"] = "2025-12-21T00:00:00.000Z";
    autumn["rules"] = Json::array({promoRule(st, "discount_delivery_pct", "50", 30000)});
    st.promotions.push_back(autumn);
}

// What a create or update body holds that the cloud refuses.
std::optional<HttpResponse> promoRefusal(const Json &body, bool creating) {
    // A name is required on create, but an update may leave it out. If an update does send one,
    // blank or whitespace-only text is refused just as on create.
    if ((creating || body.contains("name")) &&
        QString::fromStdString(lenient::textOr(body, "name").toStdString()).trimmed().isEmpty())
        return invalid("name", QStringLiteral("نام پروموشن الزامی است."));
    if (body.contains("activation_type")) {
        const std::string t = lenient::textOr(body, "activation_type").toStdString();
        if (t != "automatic" && t != "display" && t != "code")
            return invalid("activation_type", QStringLiteral("نوع فعال‌سازی معتبر نیست."));
    }
    if (body.contains("rules") && !body["rules"].is_array())
        return invalid("rules", QStringLiteral("قوانین باید فهرست باشند."));
    // Compares the dates only when the body brings both. An update that moves one of them passes
    // here and is checked again by the PUT route against the merged record.
    const QDateTime start = promoTime(body, "starts_at"), end = promoTime(body, "ends_at");
    if (start.isValid() && end.isValid() && end <= start)
        return invalid("ends_at", QStringLiteral("پایان کمپین باید بعد از شروع آن باشد."));
    return std::nullopt;
}

// Applies a body's keys to a record: null clears, rules are replaced whole.
void promoApply(PromotionsStore &st, Json &p, const Json &body) {
    // Only these keys are copied; others in the body, such as id, codes or created_at, cannot
    // change the record. A key that is absent leaves the old value, while a null is written as
    // null.
    for (const char *key : {"name", "activation_type", "is_public", "is_stackable", "is_active", "show_timer",
                            "display_message", "internal_note", "venue_id", "branch_id", "starts_at", "ends_at"})
        if (body.contains(key)) p[key] = body[key];
    // Rules get new ids on every replacement, even when unchanged, so a rule id must not be kept
    // as a lasting reference. Entries that are not objects are skipped, and an empty array removes
    // all rules.
    if (body.contains("rules")) {
        Json rules = Json::array();
        for (const Json &r : body["rules"]) {
            if (!r.is_object()) continue;
            // A string value is kept as it is and other JSON is turned into its text: the number
            // 10 becomes "10", and a time window sent as an object becomes the JSON text that
            // promoConditionsHold parses.
            Json rule = Json::object({{"id", st.nextId("prr-")},
                                      {"rule_type", r.value("rule_type", std::string())},
                                      {"rule_value", r.contains("rule_value") && r["rule_value"].is_string()
                                                         ? r["rule_value"]
                                                         : Json(r.value("rule_value", Json()).dump())}});
            rule["max_discount_amount"] = r.contains("max_discount_amount") ? r["max_discount_amount"] : Json(nullptr);
            rules.push_back(rule);
        }
        p["rules"] = rules;
    }
    p["updated_at"] = s(promoIso(QDateTime::currentDateTimeUtc()));
}

// A hit in any one of the three texts or in any code is enough. Matching is by substring and
// ignores case, so "come1" finds the promotion with the code WELCOME10.
bool promoMatches(const Json &p, const QString &search) {
    const auto has = [&](const char *key) {
        return QString::fromStdString(lenient::textOr(p, key).toStdString()).contains(search, Qt::CaseInsensitive);
    };
    if (has("name") || has("display_message") || has("internal_note")) return true;
    for (const Json &c : p.value("codes", Json::array()))
        if (QString::fromStdString(lenient::textOr(c, "code").toStdString()).contains(search, Qt::CaseInsensitive))
            return true;
    return false;
}

// ---- pricing an order ----

struct OrderFacts {
    double subtotal = 0;
    double deliveryFee = 0;
    // Counts pieces, not lines: two lines with quantities 2 and 1 make 3.
    int itemCount = 0;
    QDateTime placed; // local
};

// Gathers once what the conditions and discounts both need, so each promotion is measured against
// the same figures. Amounts are also accepted as numeric text.
OrderFacts promoFactsOf(const Json &order) {
    OrderFacts f;
    for (const Json &i : order.value("items", Json::array())) {
        if (!i.is_object()) continue;
        // A missing, zero or negative quantity counts as one piece.
        const double qty = std::max(1.0, lenient::numberOr(i, "quantity", 0, lenient::NumericText::accepted));
        f.itemCount += int(qty);
        // A line's own total_price wins over unit_price times quantity. Two pieces at 50000
        // without a total_price give 100000; with a total_price of 90000 the line counts as 90000.
        const double line = i.contains("total_price")
                                ? lenient::numberOr(i, "total_price", 0, lenient::NumericText::accepted)
                                : lenient::numberOr(i, "unit_price", 0, lenient::NumericText::accepted) * qty;
        f.subtotal += line;
    }
    // A positive subtotal on the order replaces the sum of the lines; zero or a missing one leaves
    // the sum in place.
    if (order.contains("subtotal") && lenient::numberOr(order, "subtotal", 0, lenient::NumericText::accepted) > 0)
        f.subtotal = lenient::numberOr(order, "subtotal", 0, lenient::NumericText::accepted);
    f.deliveryFee = lenient::numberOr(order, "delivery_fee", 0, lenient::NumericText::accepted);
    f.placed = promoTime(order, "placed_at");
    // An order without a readable placed_at is treated as placed now. The conversion to local time
    // matters because the weekday and time window conditions read the date and clock directly.
    if (!f.placed.isValid()) f.placed = QDateTime::currentDateTime();
    f.placed = f.placed.toLocalTime();
    return f;
}

// Whether every condition of the promotion holds for the order.
bool promoConditionsHold(const Json &p, const Json &order, const OrderFacts &f) {
    for (const Json &r : p.value("rules", Json::array())) {
        const std::string type = lenient::textOr(r, "rule_type").toStdString();
        const QString value = QString::fromStdString(lenient::textOr(r, "rule_value").toStdString());
        // Both amount limits are inclusive: with a minimum of 300000, a subtotal of 300000 passes
        // and 299999 fails.
        if (type == "min_order_amount" && f.subtotal < value.toDouble()) return false;
        if (type == "max_order_amount" && f.subtotal > value.toDouble()) return false;
        if (type == "min_item_count" && f.itemCount < value.toInt()) return false;
        if (type == "fulfillment_type" &&
            lenient::textOr(order, "fulfillment_type").toStdString() != value.toStdString())
            return false;
        if (type == "order_source" && lenient::textOr(order, "order_source").toStdString() != value.toStdString())
            return false;
        // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves Monday to
        // Saturday as 1 to 6, the numbering the rule value uses.
        if (type == "day_of_week" && f.placed.date().dayOfWeek() % 7 != value.toInt()) return false;
        if (type == "time_window") {
            // Parsing without exceptions yields a discarded value for bad text, which is not an
            // object, so an unreadable window places no restriction on the order.
            const Json w = Json::parse(value.toStdString(), nullptr, false);
            if (!w.is_object()) continue;
            const QTime from = QTime::fromString(QString::fromStdString(lenient::textOr(w, "from").toStdString()),
                                                 QStringLiteral("HH:mm"));
            const QTime to = QTime::fromString(QString::fromStdString(lenient::textOr(w, "to").toStdString()),
                                               QStringLiteral("HH:mm"));
            const QTime at = f.placed.time();
            // A window whose end comes first runs over midnight.
            const bool inside = from <= to ? (at >= from && at < to) : (at >= from || at < to);
            if (!inside) return false;
        }
        // One matching item is enough for a rule, but two such rules must both find theirs:
        // categories A and B need an item of each in the order.
        if (type == "category_id" || type == "food_id") {
            bool any = false;
            for (const Json &i : order.value("items", Json::array()))
                if (i.is_object() && lenient::textOr(i, type.c_str()).toStdString() == value.toStdString()) any = true;
            if (!any) return false;
        }
    }
    return true;
}

// The discount the promotion's discount rule gives the order.
double promoDiscountFor(const Json &p, const Json &order, const OrderFacts &f) {
    double total = 0;
    for (const Json &r : p.value("rules", Json::array())) {
        const std::string type = lenient::textOr(r, "rule_type").toStdString();
        const double v = lenient::numberOr(r, "rule_value", 0, lenient::NumericText::accepted);
        double d = 0;
        if (type == "discount_order_pct" || type == "discount_item_pct") d = f.subtotal * v / 100.0;
        if (type == "discount_order_fixed") d = v;
        if (type == "discount_item_fixed") d = v * f.itemCount;
        if (type == "discount_delivery_pct") d = f.deliveryFee * v / 100.0;
        if (type == "discount_delivery_fixed") d = v;
        // A delivery discount, percentage or fixed, cannot exceed the fee: a fixed 30000 on a fee
        // of 20000 gives 20000. The rule's own cap is applied afterwards and can lower it further.
        if (type.rfind("discount_delivery", 0) == 0) d = std::min(d, f.deliveryFee);
        if (r.contains("max_discount_amount") && r["max_discount_amount"].is_number())
            d = std::min(d, r["max_discount_amount"].get<double>());
        total += d;
    }
    (void)order;
    // Rounds down to a whole amount, so 1250.75 gives 1250, and never gives more than the goods
    // and delivery cost together.
    return std::min(std::floor(total), f.subtotal + f.deliveryFee);
}

// Whether the promotion runs now: active and inside its dates.
bool promoRunning(const Json &p, const QDateTime &at) {
    if (!p.value("is_active", true)) return false;
    const QDateTime start = promoTime(p, "starts_at"), end = promoTime(p, "ends_at");
    if (start.isValid() && at < start) return false;
    if (end.isValid() && at >= end) return false;
    return true;
}

// The usable code of the promotion the order names, or null.
Json *promoUsableCode(Json &p, const std::string &typed) {
    if (typed.empty() || !p.contains("codes") || !p["codes"].is_array()) return nullptr;
    for (Json &c : p["codes"]) {
        if (QString::fromStdString(lenient::textOr(c, "code").toStdString())
                .compare(QString::fromStdString(typed), Qt::CaseInsensitive))
            continue;
        if (!c.value("is_active", true)) return nullptr;
        const Json limit = c.value("max_uses_total", Json());
        if (limit.is_number() && c.value("uses_count", 0) >= limit.get<int>()) return nullptr;
        return &c;
    }
    return nullptr;
}

// Run this once per order: each call adds its discount to what the order already has, records it
// again in applied and uses up the code again. It works in three steps: collect what qualifies,
// choose what may combine, then hand out the discount within what is left to pay.
void promoPriceOrder(PromotionsStore &st, Json &order) {
    const OrderFacts f = promoFactsOf(order);
    // Start and end dates are tested against the present moment, while weekday and time window
    // rules use the time the order was placed.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::string typed = lenient::textOr(order, "promo_code").toStdString();
    struct Candidate {
        Json *promotion;
        Json *code;
        double discount;
    };
    // Candidates point into st.promotions, so nothing may add or erase promotions until this
    // function ends. Likewise, best and chosen point into found and are set only once it has
    // stopped growing.
    std::vector<Candidate> found;
    for (Json &p : st.promotions) {
        if (!promoRunning(p, now)) continue;
        Json *code = nullptr;
        if (lenient::textOr(p, "activation_type").toStdString() == "code") {
            code = promoUsableCode(p, typed);
            if (!code) continue;
        }
        if (!promoConditionsHold(p, order, f)) continue;
        const double d = promoDiscountFor(p, order, f);
        if (d > 0) found.push_back({&p, code, d});
    }
    // The best promotion that does not combine, and every one that does.
    const Candidate *best = nullptr;
    // Only a larger discount replaces the best, so the promotion made earlier wins a tie. With a
    // subtotal of 320000, WELCOME10 gives 32000 and beats the lunch promotion's 25000; neither is
    // stackable, so the order gets only the 32000.
    for (const Candidate &c : found)
        if (!c.promotion->value("is_stackable", false) && (!best || c.discount > best->discount)) best = &c;
    std::vector<const Candidate *> chosen;
    if (best) chosen.push_back(best);
    for (const Candidate &c : found)
        if (c.promotion->value("is_stackable", false)) chosen.push_back(&c);
    if (chosen.empty()) return;
    // What can still be taken off, after any discount the order already carries. If 120000 is
    // left, a first discount of 100000 leaves 20000, and a second of 30000 is cut to 20000.
    double room =
        f.subtotal + f.deliveryFee - lenient::numberOr(order, "discount_amount", 0, lenient::NumericText::accepted);
    double given = 0;
    Json applied = Json::array();
    const std::string orderId = lenient::textOr(order, "id").toStdString();
    for (const Candidate *c : chosen) {
        const double d = std::min(c->discount, std::max(0.0, room));
        // A promotion with no room left is skipped before the bookkeeping below, so it uses up no
        // code and does not show in the analytics.
        if (d <= 0) continue;
        room -= d;
        given += d;
        const std::string id = lenient::textOr(*c->promotion, "id").toStdString();
        Json entry =
            Json::object({{"promotion_id", id},
                          {"name", lenient::textOr(*c->promotion, "name").toStdString()},
                          {"discount_amount", d},
                          {"code", c->code ? Json(lenient::textOr(*c->code, "code").toStdString()) : Json(nullptr)}});
        applied.push_back(entry);
        if (c->code) (*c->code)["uses_count"] = c->code->value("uses_count", 0) + 1;
        st.applied[id].push_back(Json::object({{"order_id", orderId}, {"discount", d}}));
    }
    if (given <= 0) return;
    // Adds to an earlier discount instead of overwriting it. The order's own total is the base
    // where there is one, so other charges in it survive: 340000 less 25000 becomes 315000.
    order["discount_amount"] = lenient::numberOr(order, "discount_amount", 0, lenient::NumericText::accepted) + given;
    const double total = order.contains("total") ? lenient::numberOr(order, "total", 0, lenient::NumericText::accepted)
                                                 : f.subtotal + f.deliveryFee;
    order["total"] = std::max(0.0, total - given);
    order["applied_promotions"] = applied;
}

} // namespace

void installPromotionsRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<PromotionsStore>();
    // Seeding comes before the saved state is connected: restore() replaces the whole list,
    // whereas seeding afterwards would append the samples to the saved promotions.
    seedPromotions(*st);
    keepStateInDatabase(
        cloud, QStringLiteral("promotions_routes"), [st] { return st->snapshot(); },
        [&st](const Json &saved) { st->restore(saved); });
    cloud.keepAlive(st);
    // The hook holds the store weakly, so it does not itself keep the store alive, and it leaves
    // the order unchanged once the store is gone.
    std::weak_ptr<PromotionsStore> weak = st;
    addStandInOrderHook(cloud, [weak](Json &order) {
        if (const auto store = weak.lock()) promoPriceOrder(*store, order);
    });
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;

    f.answerWith("GET", "/v1/vendor/promotions", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const QString type = r.queryValue(u"activation_type");
        // An absent is_active lists both kinds. "true" and "1" select active promotions, and any
        // other text selects inactive ones.
        const QString active = r.queryValue(u"is_active");
        const QString search = r.queryValue(u"search").trimmed();
        Json list = Json::array();
        // Newest first, as the cloud lists them.
        for (auto it = st->promotions.rbegin(); it != st->promotions.rend(); ++it) {
            if (!type.isEmpty() && lenient::textOr(*it, "activation_type").toStdString() != s(type)) continue;
            if (!active.isEmpty() &&
                it->value("is_active", true) != (active == QLatin1String("true") || active == u'1'))
                continue;
            if (!search.isEmpty() && !promoMatches(*it, search)) continue;
            list.push_back(*it);
        }
        bool ok = false;
        int perPage = r.queryValue(u"per_page").toInt(&ok);
        // Missing, non-numeric, zero or negative paging values fall back to 20 per page and page
        // 1, which also keeps the division below from dividing by zero.
        if (!ok || perPage <= 0) perPage = 20;
        int page = r.queryValue(u"page").toInt(&ok);
        if (!ok || page <= 0) page = 1;
        const int total = int(list.size());
        // Rounds up: 45 entries at 20 per page make 3 pages, the last holding entries 40 to 44. An
        // empty list still reports one page, and a page past the end answers an empty slice.
        const int lastPage = std::max(1, (total + perPage - 1) / perPage);
        Json slice = Json::array();
        for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
            slice.push_back(list[size_t(i)]);
        HttpResponse response = StandInCloud::ok(slice);
        // The finished answer is parsed again so that meta can be placed beside the envelope's own
        // keys, then written back as the body.
        Json body = common::json::parseStrict(response.body);
        body["meta"] =
            Json::object({{"current_page", page}, {"last_page", lastPage}, {"per_page", perPage}, {"total", total}});
        response.body = QByteArray::fromStdString(common::json::dumpOrdered(body));
        return response;
    });
    f.answerWith("GET", "/v1/vendor/promotions/{id}", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const Json *p = st->find(s(r.param(QStringLiteral("id"))));
        return p ? StandInCloud::ok(*p) : notFound();
    });
    f.answerWith("POST", "/v1/vendor/promotions", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const Json body = bodyOf(r);
        if (const auto refusal = promoRefusal(body, true)) return *refusal;
        Json p = promoRecord(*st, QString(), "automatic", true);
        promoApply(*st, p, body);
        st->promotions.push_back(p);
        return StandInCloud::ok(p);
    });
    f.answerWith("PUT", "/v1/vendor/promotions/{id}", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        Json *p = st->find(s(r.param(QStringLiteral("id"))));
        if (!p) return notFound();
        const Json body = bodyOf(r);
        if (const auto refusal = promoRefusal(body, false)) return *refusal;
        // Works on a copy, so when the merged dates are refused the stored promotion stays as it
        // was. This catches an update that sends only ends_at and puts it before the stored start.
        Json next = *p;
        promoApply(*st, next, body);
        const QDateTime start = promoTime(next, "starts_at"), end = promoTime(next, "ends_at");
        if (start.isValid() && end.isValid() && end <= start)
            return invalid("ends_at", QStringLiteral("پایان کمپین باید بعد از شروع آن باشد."));
        *p = next;
        return StandInCloud::ok(*p);
    });
    f.answerWith("DELETE", "/v1/vendor/promotions/{id}", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        // The size comparison tells whether anything was erased. The promotion's entries in
        // applied stay, but analytics no longer answers for it because it looks the promotion up
        // first.
        const auto before = st->promotions.size();
        std::erase_if(st->promotions, [&](const Json &p) { return lenient::textOr(p, "id").toStdString() == id; });
        if (st->promotions.size() == before) return notFound();
        return StandInCloud::ok(nullptr, QStringLiteral("حذف شد"));
    });
    f.answerWith("POST", "/v1/vendor/promotions/{id}/codes", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        Json *p = st->find(s(r.param(QStringLiteral("id"))));
        if (!p) return notFound();
        const Json body = bodyOf(r);
        const QString code = QString::fromStdString(lenient::textOr(body, "code").toStdString()).trimmed();
        if (code.isEmpty()) return invalid("code", QStringLiteral("کد الزامی است."));
        // A code must be unique across all promotions, ignoring case, since an order names only
        // the code and not the promotion. Inactive codes and inactive promotions block a code too.
        for (const Json &other : st->promotions)
            for (const Json &existing : other.value("codes", Json::array()))
                if (QString::fromStdString(lenient::textOr(existing, "code").toStdString())
                        .compare(code, Qt::CaseInsensitive) == 0)
                    return invalid("code", QStringLiteral("این کد قبلاً ثبت شده است."));
        // Only a JSON number sets a limit; a missing key, null or text such as "5" leaves it
        // unset.
        const auto limit = [&](const char *key) -> std::optional<int> {
            if (!body.contains(key) || !body[key].is_number()) return std::nullopt;
            return body[key].get<int>();
        };
        const Json made = promoCode(*st, s(code), limit("max_uses_total"), limit("max_uses_per_customer"));
        (*p)["codes"].push_back(made);
        return StandInCloud::ok(made);
    });
    f.answerWith("DELETE", "/v1/vendor/promotions/{id}/codes/{code}", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        Json *p = st->find(s(r.param(QStringLiteral("id"))));
        if (!p || !(*p)["codes"].is_array()) return notFound();
        // The path's code part is the record's id, such as prc-3, not the text the customer types.
        const std::string id = s(r.param(QStringLiteral("code")));
        Json kept = Json::array();
        for (const Json &code : (*p)["codes"])
            if (lenient::textOr(code, "id").toStdString() != id) kept.push_back(code);
        // Equal sizes mean no code had that id, and the list is left as it was.
        if (kept.size() == (*p)["codes"].size()) return notFound();
        (*p)["codes"] = kept;
        return StandInCloud::ok(nullptr, QStringLiteral("حذف شد"));
    });
    f.answerWith("GET", "/v1/vendor/promotions/{id}/analytics", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        if (!st->find(id)) return notFound();
        double given = 0;
        // Indexing the map creates an empty list for a promotion no order has used yet, which
        // gives zero figures. The lookup above keeps unknown ids from adding entries that would
        // then be saved.
        const std::vector<Json> &orders = st->applied[id];
        for (const Json &a : orders)
            given += lenient::numberOr(a, "discount", 0, lenient::NumericText::accepted);
        return StandInCloud::ok(Json::object({{"promotion_id", id},
                                              {"total_orders", static_cast<int>(orders.size())},
                                              {"total_discount_given", given}}));
    });
}

} // namespace qiro::testkit
