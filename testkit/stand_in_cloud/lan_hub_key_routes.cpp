// The branch stations' public keys, as the cloud vouches for them: a station
// that runs its branch's LAN hub registers its key when it signs in, and a
// worker reads the branch's keys before it sends a hub its token. Only the
// vendor's owner, or staff who manage the branch's orders, may register one;
// any signed-in person of the vendor may read them.

#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QByteArray>

namespace qiro::testkit {

using common::json::Json;
using routes::s;

// Named, not anonymous: the stand-in is built in unity batches.
namespace lan_hub_keys {

// The key is vendor plus installation, so an installation that registers again, even for another
// branch, replaces its row and is listed under one branch at a time.
const char *kHubKeySchema = R"SQL(
CREATE TABLE IF NOT EXISTS lan_hub_keys (vendor_id TEXT NOT NULL, installation_id TEXT NOT NULL,
  branch_id TEXT NOT NULL, device_id TEXT NOT NULL, public_key TEXT NOT NULL, host_name TEXT,
  registered_at TEXT NOT NULL, PRIMARY KEY (vendor_id, installation_id));
)SQL";

// The defaults grant nothing. For an owner the two lists stay empty, so owner has to be tested
// before them.
struct Person {
    bool owner = false;
    Json branches = Json::array();
    Json permissions = Json::array();
};

// A user without a staff row counts as the owner. For staff, both columns hold JSON arrays as
// text, and a text that does not parse throws out of here.
Person personOf(StandInCloud &cloud, const QString &userId) {
    Person p;
    auto st = cloud.db().prepare("SELECT branch_ids, permissions FROM staff WHERE user_id = ?");
    st.bind(1, userId);
    if (!st.step()) {
        p.owner = true;
        return p;
    }
    p.branches = Json::parse(st.get<QString>(0).toStdString());
    p.permissions = Json::parse(st.get<QString>(1).toStdString());
    return p;
}

// Compares whole strings exactly and skips entries that are not strings, so a number in the list
// never matches.
bool holds(const Json &list, const std::string &value) {
    for (const Json &v : list)
        if (v.is_string() && v.get<std::string>() == value) return true;
    return false;
}

// Branches reach their vendor only through their venue, hence the join. An unknown branch and
// another vendor's branch both give false, and the caller answers them alike.
bool branchOfVendor(StandInCloud &cloud, const QString &vendor, const QString &branch) {
    auto st = cloud.db().prepare(
        "SELECT 1 FROM branches b JOIN venues v ON v.id = b.venue_id WHERE b.id = ? AND v.vendor_id = ?");
    st.bind(1, branch).bind(2, vendor);
    return st.step();
}

// Reads columns by position, so both SELECTs that feed it must list the same six columns in this
// order, and the statement must already stand on a row. A missing host name is sent as JSON null.
Json keyRow(common::sqlite::Statement &st) {
    return Json::object(
        {{"installation_id", s(st.get<QString>(0))},
         {"branch_id", s(st.get<QString>(1))},
         {"device_id", s(st.get<QString>(2))},
         {"public_key", s(st.get<QString>(3))},
         {"host_name", st.get<std::optional<QString>>(4) ? Json(s(*st.get<std::optional<QString>>(4))) : Json(nullptr)},
         {"registered_at", s(st.get<QString>(5))}});
}

} // namespace lan_hub_keys

// The handlers run long after this function returns, so they capture the cloud's pointer by value;
// the cloud must outlive its routes.
void installLanHubKeyRoutes(StandInCloud &cloud) {
    using namespace lan_hub_keys;
    cloud.db().exec(kHubKeySchema);
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    f.answerWith("POST", "/api/lan/hub-keys", [c](const HttpRequest &r) {
        const auto user = c->authenticatedUser(r);
        const auto vendor = routes::vendorOf(*c, r);
        if (!user || !vendor) return routes::unauthenticated();
        const Json body = routes::bodyOf(r);
        // A field that is absent or not a string comes back as a null QString, so the isEmpty
        // checks below cover a missing, a wrongly typed and an empty field at once.
        const auto text = [&body](const char *key) {
            return body.contains(key) && body[key].is_string() ? QString::fromStdString(body[key].get<std::string>())
                                                               : QString();
        };
        const QString branch = text("branch_id"), device = text("device_id"), installation = text("installation_id");
        const QString key = text("public_key");
        if (branch.isEmpty() || !branchOfVendor(*c, *vendor, branch))
            return routes::invalid("branch_id", QStringLiteral("شعبه معتبر نیست."));
        // With the abort option a stray character makes the result false instead of being skipped.
        // The length is checked after decoding: 44 base64 characters ending in one "=" give 33 - 1
        // = 32 bytes and pass. The key is stored as the text that was sent.
        const auto raw = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!raw || raw.decoded.size() != 32) return routes::invalid("public_key", QStringLiteral("کلید معتبر نیست."));
        if (device.isEmpty() || installation.isEmpty())
            return routes::invalid("installation_id", QStringLiteral("شناسه دستگاه لازم است."));
        const Person who = personOf(*c, *user);
        // Staff need both conditions. Someone with orders.manage who is listed only for branch A
        // gets the 403 when registering for branch B.
        const bool mayRunHub = who.owner || (holds(who.branches, s(branch)) && holds(who.permissions, "orders.manage"));
        if (!mayRunHub)
            return StandInCloud::error(
                403,
                QStringLiteral("شما اجازه راه‌اندازی هاب این شعبه را ندارید."));
        const QString at = c->now().toString(Qt::ISODate);
        // No column names are given, so the seven bound values must follow the column order of
        // kHubKeySchema; a column added there has to be added here too.
        auto up = c->db().prepare("INSERT OR REPLACE INTO lan_hub_keys VALUES (?, ?, ?, ?, ?, ?, ?)");
        up.bindAll(*vendor, installation, branch, device, key, text("host_name"), at);
        up.step();
        c->say(QStringLiteral("[StandInCloud] LAN hub key registered for %1 by %2").arg(branch, installation));
        // Reads the stored row back so that the reply has the same shape as an entry of the GET
        // list. The step lands on the row just written under this primary key.
        auto st = c->db().prepare("SELECT installation_id, branch_id, device_id, public_key, host_name, registered_at "
                                  "FROM lan_hub_keys WHERE vendor_id = ? AND installation_id = ?");
        st.bind(1, *vendor).bind(2, installation);
        st.step();
        return StandInCloud::ok(keyRow(st));
    });
    // Needs a vendor but no particular permission. The query filters by vendor as well as branch,
    // so another vendor's branch yields an empty list, not an error.
    f.answerWith("GET", "/api/lan/hub-keys", [c](const HttpRequest &r) {
        const auto vendor = routes::vendorOf(*c, r);
        if (!vendor) return routes::unauthenticated();
        const QString branch = r.queryValue(u"branch_id");
        if (branch.isEmpty()) return routes::invalid("branch_id", QStringLiteral("شعبه لازم است."));
        Json rows = Json::array();
        // Sorted by the time text, earliest first. Registering again stores a new time, which
        // moves that installation towards the end.
        auto st = c->db().prepare("SELECT installation_id, branch_id, device_id, public_key, host_name, registered_at "
                                  "FROM lan_hub_keys WHERE vendor_id = ? AND branch_id = ? ORDER BY registered_at");
        st.bind(1, *vendor).bind(2, branch);
        while (st.step())
            rows.push_back(keyRow(st));
        return StandInCloud::ok(rows);
    });
}

} // namespace qiro::testkit
