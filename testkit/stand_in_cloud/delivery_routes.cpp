// Couriers and the vendor zones' branch links, with sample zones around the
// sample branches. Couriers live in memory and are kept in the SQLite file;
// zones share the venue routes' table.

#include "testkit/stand_in_cloud/delivery_routes.h"

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDateTime>

#include <memory>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

// The current time in UTC as ISO text ending in "Z", the same form as the fixed times of the
// sample records.
QString dlvNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// The couriers with the number for the next id and the mark that the sample was put in. The
// handlers share one instance, and snapshot and restore must use the same keys or a field is lost
// between runs.
struct CourierStore {
    Json couriers = Json::array();
    int next = 1;
    // Kept apart from the list itself, because an empty list may also mean that the couriers were
    // all deleted.
    bool seeded = false;

    Json snapshot() const { return Json{{"couriers", couriers}, {"next", next}, {"seeded", seeded}}; }
    void restore(const Json &saved) {
        // A key missing from the saved state falls back to the value a new store starts with.
        couriers = saved.value("couriers", Json::array());
        next = saved.value("next", 1);
        seeded = saved.value("seeded", false);
    }
    // The pointer leads into the array, so it holds only until a courier is added or the array is
    // replaced. Null means no courier has the id.
    Json *find(const QString &id) {
        for (Json &c : couriers)
            if (lenient::textOr(c, "id") == id) return &c;
        return nullptr;
    }
};

// A branch's id, venue and name, or none for a branch of another vendor.
std::optional<Json> dlvBranch(StandInCloud &cloud, const QString &vendor, const QString &branchId) {
    // The vendor is part of the condition, so a caller can't tell an unknown branch from one of
    // another vendor; both give none.
    auto st = cloud.db().prepare("SELECT b.id, b.venue_id, b.name FROM branches b JOIN venues v ON v.id = b.venue_id "
                                 "WHERE b.id = ? AND v.vendor_id = ?");
    st.bind(1, branchId).bind(2, vendor);
    if (!st.step()) return std::nullopt;
    return Json{{"id", s(st.get<QString>(0))}, {"venue_id", s(st.get<QString>(1))}, {"name", s(st.get<QString>(2))}};
}

// Writes a courier body over a courier record; an error text when refused.
std::optional<Json> dlvApplyCourier(StandInCloud &cloud, const QString &vendor, Json &c, const Json &b, bool creating) {
    // Errors are gathered by field, each as an array of texts, and the record is written only once
    // there are none. A refused body thus leaves the record as it was. With creating set, the
    // names and the phone number must be there; otherwise a missing one is left alone, but one
    // sent blank is refused. So {"notes": "x"} passes as a change and fails as a new courier.
    Json errors = Json::object();
    for (const char *key : {"first_name", "last_name", "phone_number"})
        if ((creating || b.contains(key)) && lenient::textOr(b, key).trimmed().isEmpty())
            errors[key] = Json::array(
                {key == std::string("phone_number") ? "شماره تلفن الزامی است." : "نام و نام خانوادگی الزامی است."});
    static const QStringList vehicles{"motorcycle", "car", "bicycle", "walking"};
    static const QStringList statuses{"available", "busy", "offline"};
    if (b.contains("vehicle_type") && !vehicles.contains(lenient::textOr(b, "vehicle_type")))
        errors["vehicle_type"] = Json::array({"نوع وسیله نقلیه معتبر نیست."});
    if (b.contains("status") && !statuses.contains(lenient::textOr(b, "status")))
        errors["status"] = Json::array({"وضعیت معتبر نیست."});
    Json branches = Json::array();
    if (b.contains("branch_ids")) {
        if (!b["branch_ids"].is_array())
            errors["branch_ids"] = Json::array({"شعب معتبر نیستند."});
        else
            for (const Json &id : b["branch_ids"]) {
                // An id that isn't text is treated like an unknown branch, since get would throw
                // on it.
                const auto branch = id.is_string()
                                        ? dlvBranch(cloud, vendor, QString::fromStdString(id.get<std::string>()))
                                        : std::nullopt;
                if (!branch) {
                    errors["branch_ids"] = Json::array({"شعبه انتخاب‌شده معتبر نیست."});
                    // One bad id refuses the whole list, so the rest needn't be looked up.
                    break;
                }
                branches.push_back(*branch);
            }
    }
    if (!errors.empty()) return errors;
    // Only these keys are taken from the body, so a request can't change the id, the employee id,
    // the vendor or the current order through it. Values go in as sent.
    for (const char *key :
         {"first_name", "last_name", "phone_number", "vehicle_type", "vehicle_plate", "status", "notes", "is_active"})
        if (b.contains(key)) c[key] = b[key];
    if (!b.contains("vehicle_plate") && creating) c["vehicle_plate"] = nullptr;
    // A body without "branch_ids" keeps the links, while an empty array removes them all.
    if (b.contains("branch_ids")) c["assigned_branches"] = branches;
    // Built from the record after the copy, not from the body, so a change of one part keeps the
    // other: stored "A" and "B" with a sent last name "C" gives "A C". The trim drops the space
    // when a part is empty.
    c["name"] = s((lenient::textOr(c, "first_name") + u' ' + lenient::textOr(c, "last_name")).trimmed());
    c["updated_at"] = s(dlvNow());
    return std::nullopt;
}

// Builds a complete courier record with every key in place. It serves the sample couriers and is
// the blank that a new courier is written over. Only the plate may be a null pointer, which
// becomes a JSON null; the other texts are needed.
Json dlvCourier(const char *id, const char *first, const char *last, const char *phone, const char *vehicle,
                const char *plate, const char *status, const Json &branches) {
    Json c = Json::object();
    c["id"] = id;
    c["employee_id"] = std::string("emp-") + id;
    c["vendor_id"] = s(standin::kVendorId);
    c["first_name"] = first;
    c["last_name"] = last;
    c["name"] = std::string(first) + " " + last;
    c["phone_number"] = phone;
    c["vehicle_type"] = vehicle;
    c["vehicle_plate"] = plate ? Json(plate) : Json();
    c["status"] = status;
    c["current_order_id"] = nullptr;
    c["notes"] = nullptr;
    c["is_active"] = true;
    c["assigned_branches"] = branches;
    c["created_at"] = "2026-03-01T08:00:00Z";
    c["updated_at"] = "2026-03-01T08:00:00Z";
    return c;
}

// The zone's record, its branch (empty for a vendor zone) and its vendor as the
// table keeps them: a zone made through the routes carries no "vendor_id" of its own.
Json dlvZoneData(StandInCloud &cloud, const QString &zoneId, QString *branchOut = nullptr, bool *found = nullptr,
                 QString *vendorOut = nullptr) {
    // The out parameters are optional. When the zone is missing only found is set and the others
    // keep their old values, so a caller must test found before using them; the empty object alone
    // doesn't tell a missing zone from an empty record.
    auto st = cloud.db().prepare("SELECT data, branch_id, vendor_id FROM delivery_zones WHERE id = ?");
    st.bind(1, zoneId);
    if (!st.step()) {
        if (found) *found = false;
        return Json::object();
    }
    if (found) *found = true;
    // A null branch column marks a vendor zone and comes out as an empty string, which the callers
    // test for.
    if (branchOut) *branchOut = st.isNull(1) ? QString() : st.get<QString>(1);
    if (vendorOut) *vendorOut = st.isNull(2) ? QString() : st.get<QString>(2);
    return common::json::parseStrict(st.get<QString>(0).toStdString());
}

// Replaces only the record text. The vendor and branch columns stay as they are, and an id without
// a row changes nothing.
void dlvStoreZone(StandInCloud &cloud, const QString &zoneId, const Json &zone) {
    auto st = cloud.db().prepare("UPDATE delivery_zones SET data = ? WHERE id = ?");
    st.bind(1, QString::fromStdString(zone.dump())).bind(2, zoneId);
    st.step();
}

// Three vendor zones around the sample branches: the centre one linked to
// both branches (free at the north branch), one linked to the centre only,
// one not linked yet.
void seedVendorZones(StandInCloud &cloud) {
    // Builds one branch link. A link carries its own fee and minimum beside the zone's, and no
    // minimum is written as null, not as 0.
    const auto link = [](const QString &branch, const char *name, double fee, std::optional<double> min) {
        return Json{{"branch_id", s(branch)},
                    {"branch_name", name},
                    {"delivery_fee", fee},
                    {"min_order_amount", min ? Json(*min) : Json()},
                    {"is_active", true}};
    };
    const auto zone = [](const char *id, const char *name, double fee, std::optional<double> min, bool active,
                         std::initializer_list<std::pair<double, double>> corners, Json links) {
        Json z = Json::object();
        z["id"] = id;
        z["vendor_id"] = s(standin::kVendorId);
        z["name"] = name;
        z["province"] = "تهران";
        z["city"] = "تهران";
        z["delivery_fee"] = fee;
        z["min_order_amount"] = min ? Json(*min) : Json();
        z["is_active"] = active;
        Json polygon = Json::array();
        for (const auto &[lat, lng] : corners)
            polygon.push_back(Json{{"lat", lat}, {"lng", lng}});
        z["polygon"] = polygon;
        // The count must be read before the next line moves the links away.
        z["assigned_branches_count"] = links.size();
        z["branch_assignments"] = std::move(links);
        z["created_at"] = "2026-03-01T08:00:00Z";
        z["updated_at"] = "2026-03-01T08:00:00Z";
        return z;
    };
    const Json zones[] = {
        zone("vdz-0001", "مرکز شهر", 30000, 120000, true,
             {{35.7060, 51.3920}, {35.7080, 51.4070}, {35.6950, 51.4090}, {35.6930, 51.3940}},
             Json::array({link(standin::kBranchCenterId, "شعبه مرکزی", 30000, 120000),
                          link(standin::kBranchNorthId, "شعبه شمال", 0, std::nullopt)})),
        zone("vdz-0002", "یوسف‌آباد", 45000, std::nullopt, true,
             {{35.7180, 51.4000}, {35.7230, 51.4120}, {35.7110, 51.4150}},
             Json::array({link(standin::kBranchCenterId, "شعبه مرکزی", 45000, std::nullopt)})),
        zone("vdz-0003", "تجریش", 60000, 200000, false,
             {{35.8040, 51.4250}, {35.8090, 51.4380}, {35.7980, 51.4440}, {35.7950, 51.4300}}, Json::array()),
    };
    for (const Json &z : zones) {
        // The NULL in the branch column makes these vendor zones. A row that already holds one of
        // the ids is kept, so seeding doesn't overwrite it.
        auto st = cloud.db().prepare("INSERT OR IGNORE INTO delivery_zones VALUES (?, ?, NULL, ?)");
        st.bind(1, QString::fromStdString(z["id"].get<std::string>()))
            .bind(2, standin::kVendorId)
            .bind(3, QString::fromStdString(z.dump()));
        st.step();
    }
}

} // namespace

// Gives what a branch charges for delivery to a zone, or none when the branch doesn't serve it. A
// zone owned by a branch counts for that branch alone, at the zone's fee. A vendor zone needs an
// active link to the branch, whose fee goes before the zone's. In the sample, the first zone costs
// 30000 from the centre and 0 from the north branch, and the second has no charge for the north
// branch.
std::optional<StandInZoneCharge> standInZoneCharge(StandInCloud &cloud, const QString &branchId,
                                                   const QString &zoneId) {
    QString owner;
    bool found = false;
    const Json z = dlvZoneData(cloud, zoneId, &owner, &found);
    if (!found) return std::nullopt;
    const QString name = lenient::textOr(z, "name");
    if (!owner.isEmpty()) {
        if (owner != branchId) return std::nullopt;
        return StandInZoneCharge{lenient::number(z, "delivery_fee").value_or(0), name};
    }
    for (const Json &a : z.value("branch_assignments", Json::array()))
        if (lenient::textOr(a, "branch_id") == branchId && a.value("is_active", true))
            return StandInZoneCharge{
                // Only a link without a usable number falls back to the zone's fee. A fee of 0 is
                // a number, so free delivery stays free.
                lenient::number(a, "delivery_fee").value_or(lenient::number(z, "delivery_fee").value_or(0)), name};
    return std::nullopt;
}

// Sets up the courier store, puts in the sample and registers the routes. The saved state is
// hooked up before the sample is considered, because it decides through the seeded mark whether
// the sample is still due.
void installDeliveryRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<CourierStore>();
    keepStateInDatabase(
        cloud, QStringLiteral("delivery_routes"), [st] { return st->snapshot(); },
        [&st](const Json &saved) { st->restore(saved); });
    cloud.keepAlive(st);
    StandInCloud *c = &cloud;
    // Sample data goes in once: what is deleted later stays deleted.
    if (!st->seeded && c->db().prepare("SELECT 1 FROM vendors WHERE id = 'ven-0001'").step()) {
        const Json center{
            {"id", s(standin::kBranchCenterId)}, {"venue_id", s(standin::kVenueId)}, {"name", "شعبه مرکزی"}};
        const Json north{{"id", s(standin::kBranchNorthId)}, {"venue_id", s(standin::kVenueId)}, {"name", "شعبه شمال"}};
        st->couriers = Json::array({
            dlvCourier("cur-0001", "رضا", "کریمی", "09121110001", "motorcycle", "ایران ۱۱ - ۱۲۳ ج ۴۵", "available",
                       Json::array({center})),
            dlvCourier("cur-0002", "مریم", "حسینی", "09121110002", "car", nullptr, "busy",
                       Json::array({center, north})),
            dlvCourier("cur-0003", "امید", "نوری", "09121110003", "bicycle", nullptr, "offline", Json::array({north})),
        });
        // The sample uses the numbers 1 to 3, so the first courier added gets "cur-0004".
        st->next = 4;
        seedVendorZones(cloud);
        // Set only here, so while the sample vendor is absent the mark stays false and a later
        // start can still put the sample in.
        st->seeded = true;
    }
    FakeCloud &f = cloud.fake();

    f.answerWith("GET", "/v1/vendor/couriers", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const QString branch = r.queryValue(u"branch_id");
        const QString status = r.queryValue(u"status");
        const QString search = r.queryValue(u"search").trimmed().toLower();
        // The filters add up: a courier must pass each one that was given, and an empty one lets
        // everybody through.
        Json out = Json::array();
        for (const Json &courier : st->couriers) {
            if (!status.isEmpty() && lenient::textOr(courier, "status") != status) continue;
            if (!branch.isEmpty()) {
                // One matching link is enough, so a courier of both branches is listed under
                // either.
                bool serves = false;
                for (const Json &b : courier.value("assigned_branches", Json::array()))
                    serves = serves || lenient::textOr(b, "id") == branch;
                if (!serves) continue;
            }
            // The search text is already in lower case, so the name is lowered too. Matching
            // either the name or the phone number, even in part, is enough.
            if (!search.isEmpty() && !lenient::textOr(courier, "name").toLower().contains(search) &&
                !lenient::textOr(courier, "phone_number").contains(search))
                continue;
            out.push_back(courier);
        }
        return StandInCloud::ok(out);
    });
    f.answerWith("POST", "/v1/vendor/couriers", [c, st](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        // The number is padded to four digits and only read here. It moves on after the body is
        // accepted, so a refused request uses up no id.
        const QString id = QStringLiteral("cur-%1").arg(st->next, 4, 10, QLatin1Char('0'));
        // Starting from a full blank gives the answer every key, even those the body leaves out:
        // without a vehicle or status the courier is on a motorcycle and available.
        Json courier = dlvCourier("", "", "", "", "motorcycle", nullptr, "available", Json::array());
        courier["id"] = s(id);
        courier["employee_id"] = s(QStringLiteral("emp-") + id);
        courier["phone_number"] = nullptr;
        courier["created_at"] = s(dlvNow());
        if (const auto errors = dlvApplyCourier(*c, *vendor, courier, bodyOf(r), true)) {
            // The errors are never empty at this point and each value is an array with one text,
            // so the first can be taken as the message while the whole set goes along as details.
            const std::string first = errors->begin().value()[0].get<std::string>();
            return StandInCloud::error(422, QString::fromStdString(first), *errors);
        }
        ++st->next;
        st->couriers.push_back(courier);
        return StandInCloud::ok(courier);
    });
    f.answerWith("PUT", "/v1/vendor/couriers/{id}", [c, st](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        Json *courier = st->find(r.param(QStringLiteral("id")));
        if (!courier) return notFound();
        // The change is made on a copy and put back only when accepted.
        Json next = *courier;
        if (const auto errors = dlvApplyCourier(*c, *vendor, next, bodyOf(r), false)) {
            const std::string first = errors->begin().value()[0].get<std::string>();
            return StandInCloud::error(422, QString::fromStdString(first), *errors);
        }
        *courier = next;
        return StandInCloud::ok(next);
    });
    f.answerWith("DELETE", "/v1/vendor/couriers/{id}", [c, st](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        if (!st->find(id)) return notFound();
        // The list is rebuilt without the courier. The next number isn't lowered, so the id of a
        // deleted courier isn't given out again.
        Json kept = Json::array();
        for (const Json &courier : st->couriers)
            if (lenient::textOr(courier, "id") != id) kept.push_back(courier);
        st->couriers = kept;
        return StandInCloud::ok(nullptr, QStringLiteral("سفیر حذف شد."));
    });

    // The zone's links become the list; a link left out ends when
    // "replace_missing" is true. A link without a fee keeps its own, and a
    // new one takes the zone's.
    f.answerWith("POST", "/v1/vendor/delivery-zones/{zone}/sync-branches", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const QString zoneId = r.param(QStringLiteral("zone"));
        QString owner, zoneVendor;
        bool found = false;
        Json zone = dlvZoneData(*c, zoneId, &owner, &found, &zoneVendor);
        // A zone that is missing, owned by a branch or of another vendor gets the same answer. The
        // vendor comes from the table column, as the record itself may not name one.
        if (!found || !owner.isEmpty() || zoneVendor != *vendor) return notFound();
        const Json b = bodyOf(r);
        if (!b.contains("assignments") || !b["assignments"].is_array())
            return invalid("assignments", QStringLiteral("فهرست شعب معتبر نیست."));
        const bool replace = b.value("replace_missing", false);
        Json previous = zone.value("branch_assignments", Json::array());
        // Without "replace_missing" the work starts from the present links, so branches not named
        // keep theirs. With it the list starts empty and only the named ones come back.
        Json links = replace ? Json::array() : previous;
        for (const Json &a : b["assignments"]) {
            const QString branch = lenient::textOr(a, "branch_id");
            const auto row = dlvBranch(*c, *vendor, branch);
            if (!row)
                return invalid("assignments", QStringLiteral("شعبه انتخاب‌شده معتبر نیست."));
            // A fee of 0 is allowed. A null isn't a number and is refused, so to keep the present
            // fee the key must be left out.
            if (a.contains("delivery_fee") && (!a["delivery_fee"].is_number() || a["delivery_fee"].get<double>() < 0))
                return invalid("delivery_fee", QStringLiteral("هزینه ارسال باید عددی مثبت باشد."));
            Json link = Json{{"branch_id", s(branch)},
                             {"branch_name", (*row)["name"]},
                             {"delivery_fee", zone.value("delivery_fee", Json(0))},
                             {"min_order_amount", zone.value("min_order_amount", Json())},
                             {"is_active", a.value("is_active", true)}};
            // Values are settled in three steps, each over the last: the zone's, the branch's
            // earlier link, the request. With a zone fee of 45000 and an earlier link at 30000, a
            // request without a fee gives 30000, one with 0 gives 0, and a branch not linked
            // before gets 45000. The earlier link is looked up in the stored list, so it is found
            // even when the list is being replaced.
            for (const Json &old : previous)
                if (lenient::textOr(old, "branch_id") == branch) {
                    link["delivery_fee"] = old.value("delivery_fee", Json(0));
                    link["min_order_amount"] = old.value("min_order_amount", Json());
                }
            if (a.contains("delivery_fee")) link["delivery_fee"] = a["delivery_fee"];
            if (a.contains("min_order_amount")) link["min_order_amount"] = a["min_order_amount"];
            // Dropping the branch's entry before adding the new one keeps one link per branch. If
            // a request names a branch twice, the later entry wins, and a renewed link moves to
            // the end.
            Json next = Json::array();
            for (const Json &l : links)
                if (lenient::textOr(l, "branch_id") != branch) next.push_back(l);
            next.push_back(link);
            links = next;
        }
        // The table is written only after the whole list has passed, so a refusal at a later entry
        // leaves the stored zone as it was. The count is set along with the links to keep the two
        // in step.
        zone["branch_assignments"] = links;
        zone["assigned_branches_count"] = links.size();
        zone["updated_at"] = s(dlvNow());
        dlvStoreZone(*c, zoneId, zone);
        return StandInCloud::ok(zone);
    });
}

} // namespace qiro::testkit
