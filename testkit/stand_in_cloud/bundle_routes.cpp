// The stand-in's bundles: sets of the sample café's foods sold at one price,
// kept in its SQLite file. The price figures are computed here as the form's
// preview computes them, in reals without rounding, so what an owner saw in the
// form is what the card shows.

#include "common/json/lenient.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

// The data column holds the whole bundle as JSON. The other columns repeat its id, vendor and
// order so that SQL can filter and sort without reading the JSON. IF NOT EXISTS keeps the bundles
// of a file that is opened again.
const char *kBundleSchema = R"(
CREATE TABLE IF NOT EXISTS bundle_records (id TEXT PRIMARY KEY, vendor_id TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0, data TEXT NOT NULL);
)";

// Keeps bundles as they were saved and works out the rest on each read. Prices, resolved status
// and joined foods exist only in what out() returns, so a changed food price shows at the next
// read with no bundle rewritten. Pass put() the stored form and not the result of out(), or those
// computed values would be saved as well. The lookups of bundles and catalog records take the
// vendor id, so one vendor's records do not appear for another.
class BundleStore {
public:
    explicit BundleStore(StandInCloud &cloud) : c_(cloud) {
        c_.db().exec(kBundleSchema);
        // The count covers the bundles of all vendors, so the samples are added only when the
        // table holds no row at all.
        auto st = c_.db().prepare("SELECT COUNT(*) FROM bundle_records");
        st.step();
        if (st.get<std::int64_t>(0) == 0) seed();
    }

    // The kinds asked for here are "food", "menu" and "dietary_tag". Nothing comes back when the
    // record is gone or belongs to another vendor, and out() has to cope with that.
    std::optional<Json> catalogRecord(const char *kind, const QString &id, const QString &vendor) {
        auto st = c_.db().prepare("SELECT data FROM catalog_records WHERE kind = ? AND id = ? AND vendor_id = ?");
        st.bind(1, QString::fromLatin1(kind)).bind(2, id).bind(3, vendor);
        if (!st.step()) return std::nullopt;
        return common::json::parseStrict(st.get<QString>(0).toUtf8());
    }

    // An unknown venue gives an empty name rather than an error.
    QString venueName(const QString &id) {
        auto st = c_.db().prepare("SELECT name FROM venues WHERE id = ?");
        st.bind(1, id);
        return st.step() ? st.get<QString>(0) : QString();
    }

    std::vector<Json> all(const QString &vendor) {
        // Bundles with equal sort_order fall back to rowid, which keeps the list in a fixed order
        // between reads.
        auto st = c_.db().prepare("SELECT data FROM bundle_records WHERE vendor_id = ? ORDER BY sort_order, rowid");
        st.bind(1, vendor);
        std::vector<Json> out;
        while (st.step())
            out.push_back(common::json::parseStrict(st.get<QString>(0).toUtf8()));
        return out;
    }

    std::optional<Json> get(const QString &id, const QString &vendor) {
        auto st = c_.db().prepare("SELECT data FROM bundle_records WHERE id = ? AND vendor_id = ?");
        st.bind(1, id).bind(2, vendor);
        if (!st.step()) return std::nullopt;
        return common::json::parseStrict(st.get<QString>(0).toUtf8());
    }

    void put(const Json &b, const QString &vendor) {
        // The values are given by position, so they must follow the column order of kBundleSchema.
        // REPLACE deletes the row with the same id and inserts a new one, which can move the
        // bundle behind others of equal sort_order.
        auto st = c_.db().prepare("INSERT OR REPLACE INTO bundle_records VALUES (?, ?, ?, ?)");
        // The column is copied from the record's own sort_order. To move a bundle, change the
        // record and put it again, as the reorder route does.
        st.bind(1, lenient::textOr(b, "id")).bind(2, vendor).bind(3, std::int64_t(b.value("sort_order", 0)));
        st.bind(4, QString::fromStdString(b.dump()));
        st.step();
    }

    // Deleting an id that is not there does nothing and reports nothing, so the delete route looks
    // the bundle up first.
    void remove(const QString &id, const QString &vendor) {
        auto st = c_.db().prepare("DELETE FROM bundle_records WHERE id = ? AND vendor_id = ?");
        st.bind(1, id).bind(2, vendor);
        st.step();
    }

    // The stored bundle as the cloud answers it: foods, menus, tags and venue
    // joined in, the status resolved and the price figures computed.
    Json out(Json b, const QString &vendor) {
        // baseline sums the foods at full price, itemsTotal with each line's own pricing. Two
        // pieces at 100 with 10 percent off the line give 200 and 180.
        double baseline = 0, itemsTotal = 0;
        Json items = Json::array();
        // Each line is taken by copy because its food is added to it below; the stored record
        // stays without it.
        for (Json item : b.value("items", Json::array())) {
            // A food that no longer exists counts with a price of 0 and is answered as null, so
            // the bundle can still be shown.
            const auto food = catalogRecord("food", lenient::textOr(item, "food_id"), vendor);
            const double base = food ? lenient::numberOr(*food, "base_price", 0, lenient::NumericText::accepted) : 0;
            // A quantity counts as at least 1: a missing one, 0 or a negative number all become 1.
            const int quantity =
                std::max(1, int(lenient::numberOr(item, "quantity", 1, lenient::NumericText::accepted)));
            baseline += base * quantity;
            itemsTotal += unitPrice(item, base) * quantity;
            item["food"] = food ? *food : Json(nullptr);
            items.push_back(item);
        }
        b["items"] = items;
        // Starts from the full price, so a strategy that none of the branches below knows leaves
        // the bundle undiscounted.
        double final = baseline;
        if (items.empty()) {
            // A bundle without items costs nothing, even when it has a fixed price.
            final = 0;
        } else if (lenient::textOr(b, "discount_target") == u"item_level") {
            // Pricing by line sets the bundle's own pricing_strategy and price aside.
            final = itemsTotal;
        } else {
            // With a baseline of 200000, 15 percent gives 170000, and the clamp to 0 to 100 keeps
            // the result between zero and the baseline. An amount larger than the baseline stops
            // at 0. A fixed price that is missing or negative is passed over, and the baseline
            // stands.
            const QString strategy = lenient::textOr(b, "pricing_strategy");
            if (strategy == u"relative_percentage")
                final = baseline *
                        (1 - std::clamp(lenient::numberOr(b, "discount_percentage", 0, lenient::NumericText::accepted),
                                        0.0, 100.0) /
                                 100);
            else if (strategy == u"relative_amount")
                final = std::max(0.0,
                                 baseline - lenient::numberOr(b, "discount_amount", 0, lenient::NumericText::accepted));
            else if (strategy == u"fixed_price" && lenient::number(b, "price").has_value() &&
                     b["price"].get<double>() >= 0)
                final = b["price"].get<double>();
        }
        // A fixed price above the baseline shows no saving instead of a negative one: 100 against
        // 120 gives 0.
        const double savings = std::max(0.0, baseline - final);
        b["baseline_sum"] = baseline;
        b["final_price"] = final;
        b["savings_amount"] = savings;
        // Rounded to two decimals by scaling: 50 saved of 150 is 3333.33 before rounding, 3333
        // after, and so 33.33. The test for a baseline above 0 avoids a division by zero.
        b["savings_percentage"] = baseline > 0 ? std::round(savings / baseline * 10000) / 100 : 0.0;
        QString status = lenient::textOr(b, "availability_status");
        // A record without a status counts as active. The three flags below come from this one
        // text, so at most one of them is true.
        if (status.isEmpty()) status = QStringLiteral("active");
        b["resolved_status"] = s(status);
        b["is_active"] = status == u"active";
        b["is_out_of_stock"] = status == u"out_of_stock";
        b["is_unavailable"] = status == u"unavailable";
        Json menus = Json::array();
        // Ids that are not text or whose record is gone are skipped, so the menus may be fewer
        // than menu_ids. The tags below are joined in the same way.
        for (const Json &id : b.value("menu_ids", Json::array()))
            if (id.is_string())
                if (auto m = catalogRecord("menu", QString::fromStdString(id.get<std::string>()), vendor))
                    menus.push_back(*m);
        b["menus"] = menus;
        Json tags = Json::array();
        for (const Json &id : b.value("dietary_tag_ids", Json::array()))
            if (id.is_string())
                if (auto t = catalogRecord("dietary_tag", QString::fromStdString(id.get<std::string>()), vendor))
                    tags.push_back(*t);
        b["dietary_tags"] = tags;
        const QString venue = lenient::textOr(b, "venue_id");
        // No venue_id gives null, while an id that matches no venue gives an empty name.
        b["venue_name"] = venue.isEmpty() ? Json(nullptr) : Json(s(venueName(venue)));
        return b;
    }

    // Prices one piece of a line; out() multiplies by the quantity. With a base of 90000,
    // "relative_percentage" at 10 gives 81000.
    static double unitPrice(const Json &item, double base) {
        const QString type = lenient::textOr(item, "pricing_type");
        if (type == u"free") return 0;
        if (type == u"relative_percentage")
            return base *
                   (1 - std::clamp(lenient::numberOr(item, "discount_percentage", 0, lenient::NumericText::accepted),
                                   0.0, 100.0) /
                            100);
        if (type == u"relative_amount")
            return std::max(0.0, base - lenient::numberOr(item, "discount_amount", 0, lenient::NumericText::accepted));
        if (type == u"fixed_price" && lenient::number(item, "fixed_price").has_value() &&
            item["fixed_price"].get<double>() >= 0)
            return item["fixed_price"].get<double>();
        // Reached by "standard", by an unknown type and by a fixed price that is missing or
        // negative: the food keeps its own price.
        return base;
    }

    // A create or update body applied to a record (the record's own keys stay where the body says nothing).
    static void apply(Json &b, const Json &body) {
        // Only these keys can be set from a body, so a request cannot change id, vendor_id,
        // sort_order or created_at. A key sent as null does count as present and overwrites the
        // stored value.
        for (const char *k :
             {"venue_id", "name", "badge_text", "description", "availability_status", "auto_resolve_stock",
              "is_featured", "is_customizable", "discount_target", "pricing_strategy", "discount_percentage",
              "discount_amount", "price", "main_media_id", "dietary_tag_ids", "menu_ids", "valid_from", "valid_until"})
            if (body.contains(k)) b[k] = body[k];
        // The list is replaced as a whole and not merged line by line. A body without an items
        // array leaves the old lines alone.
        if (body.contains("items") && body["items"].is_array()) {
            Json items = Json::array();
            int order = 0;
            for (Json i : body["items"]) {
                // Skipped entries take no order number, so the kept lines stay numbered from 0
                // without gaps.
                if (!i.is_object()) continue;
                // A line that already has an id keeps it through an edit. A new one gets "bit-"
                // and ten hex digits; the Id128 format has no braces or dashes that could end up
                // in the cut.
                if (!i.contains("id") || !i["id"].is_string() || i["id"].get<std::string>().empty())
                    i["id"] = "bit-" + QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
                // The position in the list decides the order and overwrites any sort_order the
                // body sent.
                i["sort_order"] = order++;
                items.push_back(i);
            }
            b["items"] = items;
        }
        // Rebuilt on each save from the stored name, so renaming a bundle changes its slug.
        // simplified() first folds runs of spaces into one: "Tea  for two" becomes "Tea-for-two".
        b["slug"] = s(lenient::textOr(b, "name").simplified().replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // A save's pictures: uploads it names (staged through the media routes)
    // join the bundle's gallery, removed ones leave it, and the main picture
    // gives the bundle its image_url.
    void applyMedia(Json &b, const Json &body) {
        // Call this after apply(), because the main_media_id read below may have just been set
        // there. A bundle that never had pictures starts with an empty gallery.
        Json gallery =
            b.contains("media") && b["media"].is_object() ? b["media"].value("gallery", Json::array()) : Json::array();
        if (body.contains("deleted_media_ids") && body["deleted_media_ids"].is_array()) {
            Json kept = Json::array();
            for (const Json &m : gallery) {
                bool gone = false;
                for (const Json &d : body["deleted_media_ids"])
                    gone = gone || d == m["id"];
                if (!gone) kept.push_back(m);
            }
            gallery = kept;
        }
        const std::string mainStaged = body.value("main_staged_upload_id", std::string());
        if (body.contains("staged_upload_ids") && body["staged_upload_ids"].is_array())
            for (const Json &id : body["staged_upload_ids"]) {
                if (!id.is_string()) continue;
                const QString upload = QString::fromStdString(id.get<std::string>());
                // An upload id without a media_files row is skipped, so the gallery gets no entry
                // for a file that was never staged.
                auto q = c_.db().prepare("SELECT 1 FROM media_files WHERE id = ?");
                q.bind(1, upload);
                if (!q.step()) continue;
                const std::string url = "/stand-in-media/" + s(upload);
                // The gallery entry takes the upload's id, which lets later saves name it in
                // main_media_id or deleted_media_ids. The thumbnail variant points at the same
                // file as the full picture.
                gallery.push_back(Json::object(
                    {{"id", s(upload)},
                     {"file_url", url},
                     {"variants",
                      Json::array({Json::object(
                          {{"id", s(upload) + "-thumbnail"}, {"variant", "thumbnail"}, {"file_url", url}})})}}));
                // Runs only for an upload that was accepted above, and wins over a main_media_id
                // taken from the body by apply().
                if (id.get<std::string>() == mainStaged) b["main_media_id"] = s(upload);
            }
        // Returns early only for a bundle that has never had pictures. One whose last picture was
        // just removed goes on, so that its image_url is cleared.
        if (gallery.empty() && !b.contains("media")) return;
        b["media"] = Json::object({{"gallery", gallery}});
        std::string mainUrl;
        for (const Json &m : gallery)
            if (b.contains("main_media_id") && m["id"] == b["main_media_id"]) mainUrl = m["file_url"];
        // With no main picture chosen, or when the chosen one is not in the gallery, the first
        // picture stands in.
        if (mainUrl.empty() && !gallery.empty()) mainUrl = gallery[0]["file_url"];
        b["image_url"] = mainUrl.empty() ? Json() : Json(mainUrl);
        b["thumbnail_url"] = b["image_url"];
    }

    // Fills in defaults, lays the body over them, saves, and returns the stored form; callers pass
    // that through out() before answering.
    Json create(const QString &vendor, const Json &body) {
        Json b = Json::object();
        b["id"] = "bnd-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
        b["vendor_id"] = s(vendor);
        b["venue_id"] = s(standin::kVenueId);
        b["availability_status"] = "active";
        b["auto_resolve_stock"] = true;
        b["discount_target"] = "bundle_level";
        b["pricing_strategy"] = "relative_percentage";
        b["is_featured"] = false;
        b["is_customizable"] = false;
        b["dietary_tag_ids"] = Json::array();
        b["menu_ids"] = Json::array();
        b["items"] = Json::array();
        // Starting at -1 gives the first bundle position 0. With positions 0, 1 and 4 in use the
        // next one is 5, so a new bundle goes to the end.
        int last = -1;
        for (const Json &o : all(vendor))
            last = std::max(last, o.value("sort_order", 0));
        b["sort_order"] = last + 1;
        b["created_at"] = s(c_.now().toString(Qt::ISODate));
        // Must follow the defaults, since whatever the body names replaces them.
        apply(b, body);
        applyMedia(b, body);
        // Copied rather than read from the clock again, so a new bundle has two identical times.
        b["updated_at"] = b["created_at"];
        put(b, vendor);
        return b;
    }

    void seed();

private:
    StandInCloud &c_;
};

// "standard" matches no branch in unitPrice(), so a seeded line costs the food's full price unless
// another type is given.
Json seedLine(const char *food, int quantity, const char *type = "standard") {
    return Json::object({{"food_id", food}, {"quantity", quantity}, {"pricing_type", type}, {"allow_modifiers", true}});
}

void BundleStore::seed() {
    const QString v = standin::kVendorId;
    // Names no strategy, so the 15 percent works through the relative_percentage default set by
    // create().
    Json breakfast = Json::object(
        {{"name", "صبحانه دونفره"},
         {"badge_text", "پیشنهاد آخر هفته"},
         {"description", "املت، نیمرو و دو کاپوچینو"},
         {"discount_percentage", 15},
         {"menu_ids", Json::array({"mnu-0002"})},
         {"dietary_tag_ids", Json::array({"tag-0001"})},
         {"is_featured", true},
         {"items", Json::array({seedLine("fd-0011", 1), seedLine("fd-0012", 1), seedLine("fd-0002", 2)})}});
    // A bundle-level fixed price: the final price is 990000 whatever the foods add up to.
    Json kebab = Json::object(
        {{"name", "پکیج کباب خانواده"},
         {"description", "دو کوبیده، یک جوجه و کشک بادمجان"},
         {"pricing_strategy", "fixed_price"},
         {"price", 990000},
         {"menu_ids", Json::array({"mnu-0001"})},
         {"items", Json::array({seedLine("fd-0006", 2), seedLine("fd-0007", 1), seedLine("fd-0009", 1)})}});
    // Priced by line: two pieces at 10 percent off and one free. It starts as unavailable, so the
    // samples also cover a bundle that is not active.
    Json coffee = Json::object({{"name", "قهوه و شیرینی عصر"},
                                {"discount_target", "item_level"},
                                {"availability_status", "unavailable"},
                                {"menu_ids", Json::array({"mnu-0001"})},
                                {"items", Json::array({Json::object({{"food_id", "fd-0001"},
                                                                     {"quantity", 2},
                                                                     {"pricing_type", "relative_percentage"},
                                                                     {"discount_percentage", 10},
                                                                     {"allow_modifiers", true}}),
                                                       seedLine("fd-0004", 1, "free")})}});
    int n = 0;
    for (const Json *b : {&breakfast, &kebab, &coffee}) {
        // Going through create() gives the samples the same defaults, line ids and slugs as
        // bundles made by a request.
        Json made = create(v, *b);
        // put() replaces by id, so the row with the random id has to go first or the sample would
        // be stored twice.
        remove(lenient::textOr(made, "id"), v);
        // Pads the counter to four digits, which gives the fixed ids bnd-0001 to bnd-0003. The
        // sort_order from create() is kept, so the samples stand at 0, 1 and 2.
        made["id"] = s(QStringLiteral("bnd-%1").arg(++n, 4, 10, QLatin1Char('0')));
        put(made, v);
    }
}

} // namespace

// The ranking report's rows of the vendor's bundles (the analytics route
// answers with them): sample figures, the first bundle ahead.
Json standInBundleRankings(StandInCloud &cloud, const QString &vendor) {
    // Reads the table directly, so it must already exist; the BundleStore constructor creates it.
    auto st = cloud.db().prepare("SELECT id, data FROM bundle_records WHERE vendor_id = ? ORDER BY sort_order, rowid");
    st.bind(1, vendor);
    Json items = Json::array();
    int rank = 0;
    while (st.step()) {
        const Json data = common::json::parseStrict(st.get<QString>(1).toStdString());
        // The scale falls with the rank: 1, then 1 / 1.5, then 1 / 2. The views are therefore 640,
        // 426 and 320, with the fraction cut off by int().
        const double scale = 1.0 / (1 + 0.5 * rank++);
        items.push_back(Json{{"id", s(st.get<QString>(0))},
                             {"name", data.value("name", std::string())},
                             {"utility_score", 74.0 * scale},
                             {"views_count", int(640 * scale)},
                             {"clicks_count", int(180 * scale)},
                             {"orders_count", int(42 * scale)},
                             {"total_revenue", 18900000.0 * scale}});
    }
    return items;
}

void installBundleRoutes(StandInCloud &cloud) {
    // Making the store creates its table and adds the samples if needed, before any route can be
    // called.
    auto store = std::make_shared<BundleStore>(cloud);
    // The handlers hold only a raw pointer to the store, so its shared owner is handed to the
    // cloud; with the local pointer alone, the store would be gone when this function returns.
    cloud.keepAlive(store);
    FakeCloud &f = cloud.fake();
    BundleStore *st = store.get();
    StandInCloud *c = &cloud;

// A macro because it has to return from the handler itself when no vendor is signed in, which a
// helper function could not do. It expects c and r in scope and leaves vendor declared for the
// rest of the handler.
#define QIRO_BUNDLE_VENDOR                                                                                             \
    const auto vendorOpt = vendorOf(*c, r);                                                                            \
    if (!vendorOpt) return unauthenticated();                                                                          \
    const QString vendor = *vendorOpt;

    f.answerWith("GET", "/v1/vendor/bundles", [st, c](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        const QString venue = r.queryValue(u"venue_id"), status = r.queryValue(u"status");
        const QString search = r.queryValue(u"search").trimmed().toLower();
        std::vector<Json> shown;
        // The filters look at the result of out(), since resolved_status does not exist in the
        // stored record.
        for (const Json &b : st->all(vendor)) {
            Json o = st->out(b, vendor);
            if (!venue.isEmpty() && lenient::textOr(o, "venue_id") != venue) continue;
            // Either status may match, so a bundle stored without one is still found under
            // "active".
            if (!status.isEmpty() && lenient::textOr(o, "resolved_status") != status &&
                lenient::textOr(o, "availability_status") != status)
                continue;
            // The search text was lowercased above, so each field is lowercased too before
            // comparing; a match in one of the three is enough.
            if (!search.isEmpty() && !lenient::textOr(o, "name").toLower().contains(search) &&
                !lenient::textOr(o, "description").toLower().contains(search) &&
                !lenient::textOr(o, "badge_text").toLower().contains(search))
                continue;
            shown.push_back(o);
        }
        // toInt gives 0 for text that is not a number, which the limits turn into 1; a per_page of
        // 500 becomes 100.
        const int perPage = std::clamp(r.queryValue(u"per_page", QStringLiteral("15")).toInt(), 1, 100);
        const int page = std::max(1, r.queryValue(u"page", QStringLiteral("1")).toInt());
        const int total = int(shown.size());
        Json list = Json::array();
        // With 15 per page, page 3 starts at index 30. A page past the end gives an empty list and
        // no error.
        for (int i = (page - 1) * perPage; i < total && i < page * perPage; ++i)
            list.push_back(shown[i]);
        Json body = Json::object();
        body["data"] = list;
        // The last page is rounded up: 31 bundles at 15 per page give (31 + 14) / 15 = 3. An empty
        // list still reports one page.
        body["meta"] = Json::object({{"current_page", page},
                                     {"last_page", std::max(1, (total + perPage - 1) / perPage)},
                                     {"per_page", perPage},
                                     {"total", total}});
        return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
    });
    f.answerWith("GET", "/v1/vendor/bundles/{id}", [st, c](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        const auto b = st->get(r.param(QStringLiteral("id")), vendor);
        return b ? StandInCloud::ok(st->out(*b, vendor)) : notFound();
    });
    // Create and update share this check, so an update must also send a name and at least one
    // item, even when it changes neither.
    const auto refusal = [](const Json &body) -> std::optional<HttpResponse> {
        if (lenient::textOr(body, "name").trimmed().isEmpty())
            return invalid("name", QStringLiteral("نام پکیج الزامی است."));
        if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
            return invalid("items", QStringLiteral("حداقل یک غذا به پکیج اضافه کنید."));
        return std::nullopt;
    };
    f.answerWith("POST", "/v1/vendor/bundles", [st, c, refusal](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        const Json body = bodyOf(r);
        if (auto no = refusal(body)) return *no;
        // create() has already saved the bundle; out() adds the computed figures to the answer
        // only.
        return StandInCloud::ok(st->out(st->create(vendor, body), vendor), QStringLiteral("پکیج ایجاد شد"));
    });
    f.answerWith("PUT", "/v1/vendor/bundles/{id}", [st, c, refusal](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        auto b = st->get(r.param(QStringLiteral("id")), vendor);
        // A bundle of another vendor looks the same as one that does not exist.
        if (!b) return notFound();
        const Json body = bodyOf(r);
        if (auto no = refusal(body)) return *no;
        BundleStore::apply(*b, body);
        st->applyMedia(*b, body);
        (*b)["updated_at"] = s(c->now().toString(Qt::ISODate));
        // Saved once, after both apply steps have worked on the copy, so the database never holds
        // a half-applied update.
        st->put(*b, vendor);
        return StandInCloud::ok(st->out(*b, vendor), QStringLiteral("پکیج به‌روزرسانی شد"));
    });
    f.answerWith("DELETE", "/v1/vendor/bundles/{id}", [st, c](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        const QString id = r.param(QStringLiteral("id"));
        if (!st->get(id, vendor)) return notFound();
        st->remove(id, vendor);
        return StandInCloud::ok(nullptr, QStringLiteral("پکیج حذف شد"));
    });
    f.answerWith("PATCH", "/v1/vendor/bundles/{id}/feature", [st, c](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        auto b = st->get(r.param(QStringLiteral("id")), vendor);
        if (!b) return notFound();
        const Json body = bodyOf(r);
        // Needs a real boolean; text such as "true" is refused. The value sent is stored as it is,
        // so repeating the request does not flip it back.
        if (!body.contains("is_featured") || !body["is_featured"].is_boolean())
            return invalid("is_featured", QStringLiteral("مقدار ویژه نامعتبر است."));
        (*b)["is_featured"] = body["is_featured"];
        st->put(*b, vendor);
        return StandInCloud::ok(st->out(*b, vendor));
    });
    f.answerWith("PATCH", "/v1/vendor/bundles/{id}/status", [st, c](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        auto b = st->get(r.param(QStringLiteral("id")), vendor);
        if (!b) return notFound();
        const QString status = lenient::textOr(bodyOf(r), "status");
        // These are the three values that out() turns into flags, so a new status has to be added
        // in both places.
        if (status != u"active" && status != u"out_of_stock" && status != u"unavailable")
            return invalid("status", QStringLiteral("وضعیت نامعتبر است."));
        (*b)["availability_status"] = s(status);
        st->put(*b, vendor);
        return StandInCloud::ok(st->out(*b, vendor));
    });
    f.answerWith("POST", "/v1/vendor/bundles/{id}/duplicate", [st, c](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        const auto b = st->get(r.param(QStringLiteral("id")), vendor);
        if (!b) return notFound();
        // The whole stored record serves as the body. apply() copies only the keys it lists, so
        // the copy gets its own id, times and a place at the end of the list.
        Json body = *b;
        body["name"] = s(lenient::textOr(*b, "name") + QStringLiteral(" (کپی)"));
        // The copy starts switched off and does not count as active until its status is changed.
        body["availability_status"] = "unavailable";
        Json items = Json::array();
        for (Json i : b->value("items", Json::array())) {
            // Without an id of its own, apply() gives the line a new one, so the copy and the
            // original share no line ids.
            i.erase("id");
            items.push_back(i);
        }
        body["items"] = items;
        return StandInCloud::ok(st->out(st->create(vendor, body), vendor));
    });
    f.answerWith("POST", "/v1/vendor/bundles/reorder", [st, c](const HttpRequest &r) {
        QIRO_BUNDLE_VENDOR
        const Json body = bodyOf(r);
        if (!body.contains("bundle_ids") || !body["bundle_ids"].is_array())
            return invalid("bundle_ids", QStringLiteral("ترتیب پکیج‌ها نامعتبر است."));
        // The named bundles take the first places in their order; the others follow in theirs.
        std::vector<Json> bundles = st->all(vendor), ordered;
        // The request's ids form the outer loop, so the result follows their order and unknown ids
        // drop out. With A, B and C stored, a request for C, A leads to C, A, B.
        for (const Json &id : body["bundle_ids"])
            for (const Json &b : bundles)
                if (id.is_string() && b["id"] == id) ordered.push_back(b);
        for (const Json &b : bundles)
            if (std::find_if(ordered.begin(), ordered.end(), [&](const Json &o) { return o["id"] == b["id"]; }) ==
                ordered.end())
                ordered.push_back(b);
        int order = 0;
        // The bundles are renumbered from 0, including those the request did not name, so no old
        // position can clash with a new one.
        for (Json &b : ordered) {
            b["sort_order"] = order++;
            st->put(b, vendor);
        }
        return StandInCloud::ok(nullptr, QStringLiteral("ترتیب ذخیره شد"));
    });
#undef QIRO_BUNDLE_VENDOR
}

} // namespace qiro::testkit
