/*
 * Answers the lookup requests that fill selection lists: branches, tables, menus, delivery zones
 * and receipt templates, plus a few fixed replies. The lookup handlers first resolve the request's
 * vendor and answer unauthenticated without one. Most then query the cloud's database and build a
 * JSON array from the rows, while receipt templates are made up on the spot. Tables can come from
 * two sources, and delivery zones merge a branch's own with the vendor's, so those two hold most
 * of the logic.
 */
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QHash>

#include <algorithm>

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// The vendor of the request's user, or nothing.

} // namespace

// Each handler keeps only the cloud's pointer and queries afresh on every request, so changes in
// the database show up in the next answer.
void installLookupRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;

    // These three send constant bodies: nothing here stores the posted interactions or error logs.
    f.answerJson("GET", "/v1/ping", 200, R"({"data":{"ok":true}})");
    f.answerJson("POST", "/v1/vendor/interactions", 200, R"({"data":null})");
    f.answerJson("POST", "/v1/error-logs", 200, R"({"data":null})");

    f.answerWith("GET", "/v1/vendor/lookups/branches", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        // The vendor is a column of venues, not reached from branches directly, so the join both
        // limits the list and supplies the venue's name.
        auto st = c->db().prepare("SELECT b.id, b.name, v.id, v.name, b.is_active, b.latitude, b.longitude "
                                  "FROM branches b JOIN venues v ON v.id = b.venue_id WHERE v.vendor_id = ? "
                                  "ORDER BY b.id");
        st.bind(1, *vendor);
        Json list = Json::array();
        while (st.step()) {
            Json b = Json::object();
            b["id"] = s(st.get<QString>(0));
            b["name"] = s(st.get<QString>(1));
            b["venue_id"] = s(st.get<QString>(2));
            b["venue_name"] = s(st.get<QString>(3));
            b["is_active"] = st.get<std::int64_t>(4) != 0;
            // A branch set up without a map position has none.
            const auto lat = st.get<std::optional<double>>(5);
            const auto lng = st.get<std::optional<double>>(6);
            // Both keys are present in every row; a missing coordinate is sent as null, which
            // keeps it apart from a real 0.
            b["latitude"] = lat ? Json(*lat) : Json();
            b["longitude"] = lng ? Json(*lng) : Json();
            list.push_back(b);
        }
        return StandInCloud::ok(list);
    });

    f.answerWith("GET", "/v1/vendor/lookups/tables", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const QString branch = r.queryValue(u"branch_id");
        // The tables the tables page keeps, so the order form offers the same tables.
        {
            // Collects the vendor's branches first: the ids limit which tables may be offered, and
            // the names are needed because the branch name is filled in afterwards.
            auto own = c->db().prepare("SELECT b.id, b.name FROM branches b JOIN venues v ON v.id = b.venue_id "
                                       "WHERE v.vendor_id = ?");
            own.bind(1, *vendor);
            QStringList ids;
            QHash<QString, QString> names;
            while (own.step()) {
                ids << own.get<QString>(0);
                names.insert(ids.last(), own.get<QString>(1));
            }
            // Any result, even one with an empty list, ends the request here. Only when there is
            // no result at all does the dining_tables query below answer.
            if (auto tables = standInTablesOnBranches(*c, ids, branch)) {
                // The name is looked up by the table's branch_id; an id outside the vendor's
                // branches gets an empty name.
                for (Json &t : *tables)
                    t["branch_name"] = s(names.value(QString::fromStdString(t.value("branch_id", std::string()))));
                return StandInCloud::ok(*tables);
            }
        }
        // The numbered parameters let the branch be bound once and used twice. An empty ?2
        // switches the branch filter off, so the tables of all the vendor's branches are listed.
        auto st = c->db().prepare("SELECT t.id, t.table_number, b.name, t.capacity FROM dining_tables t "
                                  "JOIN branches b ON b.id = t.branch_id JOIN venues v ON v.id = b.venue_id "
                                  "WHERE v.vendor_id = ?1 AND (?2 = '' OR t.branch_id = ?2) ORDER BY t.id");
        st.bind(1, *vendor).bind(2, branch);
        Json list = Json::array();
        while (st.step()) {
            Json t = Json::object();
            t["id"] = s(st.get<QString>(0));
            t["table_number"] = s(st.get<QString>(1));
            t["branch_name"] = s(st.get<QString>(2));
            t["capacity"] = st.get<std::int64_t>(3);
            // This query reads no active flag, so these rows are all reported as active.
            t["is_active"] = true;
            list.push_back(t);
        }
        return StandInCloud::ok(list);
    });

    f.answerWith("GET", "/v1/vendor/branches/{id}/lookups/menus", [c](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        auto st = c->db().prepare("SELECT id, name FROM branch_menus WHERE branch_id = ? ORDER BY id");
        st.bind(1, r.param(QStringLiteral("id")));
        Json list = Json::array();
        while (st.step()) {
            Json m = Json::object();
            m["id"] = s(st.get<QString>(0));
            m["name"] = s(st.get<QString>(1));
            m["is_active"] = true;
            list.push_back(m);
        }
        return StandInCloud::ok(list);
    });

    // The branch's own zones, then the vendor's zones it serves, at the branch's fee.
    f.answerWith("GET", "/v1/vendor/branches/{id}/lookups/delivery-zones", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const QString branch = r.param(QStringLiteral("id"));
        // "branch_id IS NULL" is 0 for the branch's own zones and 1 for vendor-wide ones, so
        // sorting by it puts the branch's own first, each group ordered by id.
        auto st = c->db().prepare("SELECT branch_id, data, id FROM delivery_zones WHERE vendor_id = ?1 AND "
                                  "(branch_id = ?2 OR branch_id IS NULL) ORDER BY branch_id IS NULL, id");
        st.bind(1, *vendor).bind(2, branch);
        Json list = Json::array();
        while (st.step()) {
            const Json z = common::json::parseStrict(st.get<QString>(1).toStdString());
            Json item = Json::object();
            item["id"] = s(st.get<QString>(2));
            item["name"] = z.value("name", Json());
            // The zone's own fee, which stands only for a zone that belongs to the branch; the
            // vendor-wide case below overwrites it.
            item["delivery_fee"] = z.value("delivery_fee", Json(0));
            bool active = z.value("is_active", true);
            // A vendor-wide zone counts only where its branch_assignments name this branch.
            // Without such a link the zone is left out entirely, whereas an inactive one is still
            // listed with its flag false.
            if (st.isNull(0)) {
                const Json links = z.value("branch_assignments", Json::array());
                const auto link = std::find_if(links.begin(), links.end(), [&](const Json &a) {
                    // The is_object test must come first, because value() throws on anything that
                    // is not an object.
                    return a.is_object() && a.value("branch_id", std::string()) == branch.toStdString();
                });
                if (link == links.end()) continue;
                // The link's fee replaces the zone's: a zone at 30000 with a link at 20000 is sent
                // as 20000. A link without a fee gives 0, not the zone's 30000.
                item["delivery_fee"] = link->value("delivery_fee", Json(0));
                // Both switches must be on. A link cannot revive a zone that is off, and a missing
                // flag on either side counts as on.
                active = active && link->value("is_active", true);
            }
            item["is_active"] = active;
            list.push_back(item);
        }
        return StandInCloud::ok(list);
    });

    // One constant template, the same for every vendor and marked as the default.
    f.answerWith("GET", "/v1/vendor/lookups/receipt-templates", [c](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        Json t = Json::object();
        t["id"] = "rt-0001";
        t["name"] = "رسید مشتری";
        t["kind"] = "receipt";
        t["is_default"] = true;
        // Json::array is spelled out so that the braces surely make a list of one object, since a
        // plain braced Json value can be read in more than one way.
        return StandInCloud::ok(Json::array({t}));
    });
}

} // namespace qiro::testkit
