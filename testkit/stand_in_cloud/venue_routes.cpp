/*
 * Answers requests for venues, branches, hours, branch menus, domains, gateways, delivery zones,
 * rankings and map tiles out of the cloud's SQLite database. installVenueRoutes is the entry
 * point: it prepares the schema first and then registers the groups of handlers. A typical write
 * checks that the vendor owns the record, validates the body, stores it and answers with the
 * resulting record. applyVenueSyncChange runs synced changes through the same validators and
 * branch writer as the routes. Tables kept by other stores may be absent, and reads of those fall
 * back to zero, null or an empty list.
 */
#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

// The category rows of the ranking report (catalog_routes.cpp).
common::json::Json standInCategoryRankings(StandInCloud &cloud, const QString &vendor);
common::json::Json standInFoodRankings(StandInCloud &cloud, const QString &vendor);
common::json::Json standInBundleRankings(StandInCloud &cloud, const QString &vendor);
common::json::Json standInEmployeeRankings(StandInCloud &cloud, const QString &vendor);

using common::json::Json;

namespace {

// Adds the columns the venue routes keep, to a database of an older stand-in too.
void addColumns(common::sqlite::Database &db, const char *table, std::initializer_list<const char *> columns) {
    QSet<QString> have;
    auto st = db.prepare(std::string("PRAGMA table_info(") + table + ")");
    while (st.step())
        have.insert(st.get<QString>(1));
    for (const char *c : columns) {
        const QString def = QString::fromLatin1(c);
        // The first word of a definition is its name: "slug TEXT" is looked up as "slug". SQLite
        // adds a NOT NULL column to an existing table only with a non-null default, which is why
        // those definitions carry one.
        if (!have.contains(def.section(u' ', 0, 0))) db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + c);
    }
}

// The columns have to exist before the sample UPDATEs below name them. Those updates apply only
// while the slug is still NULL, so they fill a fresh sample once and leave a later edit alone.
void prepareSchema(StandInCloud &cloud) {
    auto &db = cloud.db();
    addColumns(db, "venues",
               {"slug TEXT", "description TEXT", "types TEXT", "is_active INTEGER NOT NULL DEFAULT 1",
                "deletion_scheduled_at TEXT", "out_of_stock_display TEXT", "logo_url TEXT", "cover_url TEXT",
                "created_at TEXT", "updated_at TEXT", "food_fallback_url TEXT"});
    // "extra" holds a JSON object for the branch fields that have no column of their own;
    // writeBranch fills it and branchJson merges it back into the answer.
    addColumns(db, "branches",
               {"slug TEXT", "address TEXT", "province TEXT", "city TEXT", "phone_number TEXT",
                "is_ordering_enabled INTEGER NOT NULL DEFAULT 0", "has_delivery INTEGER NOT NULL DEFAULT 0",
                "has_takeaway INTEGER NOT NULL DEFAULT 0", "has_dine_in INTEGER NOT NULL DEFAULT 0", "extra TEXT",
                "created_at TEXT", "updated_at TEXT"});
    // The third sample window runs from 18:00 to 02:00, which gives the overnight flag of the
    // hours route something to show.
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS branch_hours (branch_id TEXT PRIMARY KEY, hours TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS venue_delete_codes (venue_id TEXT PRIMARY KEY, code TEXT NOT NULL);
UPDATE venues SET slug = 'naranj', types = '["cafe","restaurant"]', out_of_stock_display = 'show_with_price',
  description = 'قهوه تخصصی، صبحانه و غذای سبک در قلب شهر', created_at = '2026-01-10T09:00:00Z'
  WHERE id = 'vnu-0001' AND slug IS NULL;
UPDATE branches SET slug = 'naranj-center', province = 'تهران', city = 'تهران',
  address = 'خیابان ولیعصر، نرسیده به میدان ونک، پلاک ۱۲', phone_number = '02188001234',
  has_delivery = 1, has_takeaway = 1, has_dine_in = 1, created_at = '2026-01-10T09:00:00Z'
  WHERE id = 'brn-0001' AND slug IS NULL;
UPDATE branches SET slug = 'naranj-north', province = 'تهران', city = 'تهران',
  address = 'تجریش، خیابان دربند، پلاک ۴', phone_number = '02122705678',
  has_takeaway = 1, has_dine_in = 1, created_at = '2026-01-12T09:00:00Z'
  WHERE id = 'brn-0002' AND slug IS NULL;
INSERT OR IGNORE INTO branch_hours VALUES ('brn-0001',
  '[{"id":"oh-0001","day_of_week":6,"starts_at":"08:00","ends_at":"23:00","is_active":true},
    {"id":"oh-0002","day_of_week":0,"starts_at":"08:00","ends_at":"23:00","is_active":true},
    {"id":"oh-0003","day_of_week":4,"starts_at":"18:00","ends_at":"02:00","is_active":true}]');
)SQL");
}

// Staged uploads named by a venue save become its pictures; an upload that
// never arrived is refused.
std::optional<Json> attachVenuePictures(StandInCloud &c, const QString &venueId, const Json &b) {
    // Works in two passes, first checking each named upload and then writing, so one missing
    // upload leaves all the pictures as they were. The result is empty on success; otherwise it is
    // an error object keyed by the field at fault, ready for invalidErrors.
    const std::pair<const char *, const char *> pictureColumns[] = {
        {"logo_staged_upload_id", "logo_url"},
        {"cover_staged_upload_id", "cover_url"},
        {"food_fallback_staged_upload_id", "food_fallback_url"}};
    for (const auto &[key, column] : pictureColumns) {
        const auto id = lenient::textForm(b, key);
        if (!id) continue;
        auto known = c.db().prepare("SELECT 1 FROM media_files WHERE id = ?");
        known.bind(1, *id);
        if (!known.step()) return Json{{key, Json::array({"فایل بارگذاری شده یافت نشد."})}};
    }
    // A new venue has no row yet when its body is checked. The create route therefore calls this
    // once with an empty id, just for the check, and again with the real id after the insert.
    if (venueId.isEmpty()) return std::nullopt; // only checked
    for (const auto &[key, column] : pictureColumns) {
        const auto id = lenient::textForm(b, key);
        if (!id) continue;
        // A column name cannot be bound as a parameter, so it is joined into the SQL. It comes
        // from the fixed table above and not from the request.
        auto st = c.db().prepare(std::string("UPDATE venues SET ") + column + " = ? WHERE id = ?");
        st.bind(1, QStringLiteral("/stand-in-media/") + *id).bind(2, venueId);
        st.step();
    }
    // Runs after the uploads are written, so the removal wins when a body both names a new
    // fallback picture and asks to remove it.
    if (lenient::flag(b, "remove_food_fallback").value_or(false)) {
        auto st = c.db().prepare("UPDATE venues SET food_fallback_url = NULL WHERE id = ?");
        st.bind(1, venueId);
        st.step();
    }
    return std::nullopt;
}

// The upper bound of bounded() is exclusive, so the number lies between 100000 and 999998, as in
// "brn-482913". Despite the name, it also makes ids for branches, zones, menus and hours.
QString newVenueId(const char *prefix) {
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
}

// The statement must stand on a row of kBranchSelect, because venue_name comes from its join and
// not from the branches table.
Json branchJson(common::sqlite::Statement &st) {
    Json b = Json::object();
    b["id"] = s(st.get<QString>("id"));
    b["venue_id"] = s(st.get<QString>("venue_id"));
    b["venue_name"] = s(st.get<QString>("venue_name"));
    b["name"] = s(st.get<QString>("name"));
    b["slug"] = s(st.get<std::optional<QString>>("slug").value_or(QString()));
    for (const char *k : {"address", "province", "city", "phone_number", "created_at", "updated_at"}) {
        const auto v = st.get<std::optional<QString>>(k);
        // A NULL column becomes a JSON null, so the key is present in the answer either way.
        b[k] = v ? Json(s(*v)) : Json();
    }
    for (const char *k : {"latitude", "longitude"}) {
        const auto v = st.get<std::optional<double>>(k);
        b[k] = v ? Json(*v) : Json();
    }
    for (const char *k : {"is_ordering_enabled", "has_delivery", "has_takeaway", "has_dine_in", "is_active"})
        b[k] = st.get<std::int64_t>(k) != 0;
    const auto extra = st.get<std::optional<QString>>("extra");
    // Merged after the columns, so a key stored here would replace a column of the same name;
    // writeBranch keeps to names that have no column. Text that does not parse is passed over and
    // the branch is still answered.
    if (extra) {
        try {
            const Json e = common::json::parseStrict(extra->toStdString());
            for (auto it = e.begin(); it != e.end(); ++it)
                b[it.key()] = it.value();
        } catch (const std::exception &) {
        }
    }
    return b;
}

// Counts of what other stores hold; a store not installed counts nothing.
int countRows(StandInCloud &c, const char *sql, const QString &key) {
    try {
        auto st = c.db().prepare(sql);
        st.bind(1, key);
        return st.step() ? static_cast<int>(st.get<std::int64_t>(0)) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

// The vendor's foods of one venue (a food without a venue belongs to the
// sample venue), as the foods list holds them.
int venueFoodsCount(StandInCloud &c, const QString &vendor, const QString &venueId) {
    // The venue id is inside the record's JSON and not in a column, so SQL narrows by kind and
    // vendor and the venue is compared here.
    int count = 0;
    try {
        auto st = c.db().prepare("SELECT data FROM catalog_records WHERE kind = 'food' AND vendor_id = ?");
        st.bind(1, vendor);
        while (st.step()) {
            const Json food = common::json::parseStrict(st.get<QString>(0).toStdString());
            const auto it = food.find("venue_id");
            // A missing venue_id and one that is not a string, such as null, both count for the
            // sample venue.
            const QString venue = it != food.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                      : standin::kVenueId;
            if (venue == venueId) ++count;
        }
    } catch (const std::exception &) {
    }
    return count;
}

// A venue takes online orders with an approved domain, a completed seal and
// a live gateway: the same records the domain and gateway routes answer.
Json venueEligibility(StandInCloud &c, const QString &venueId) {
    // Gives null when the row is absent and also when the table is, so the checks below need only
    // one case for "nothing stored".
    const auto stored = [&c, &venueId](const char *table) -> Json {
        try {
            auto st = c.db().prepare(std::string("SELECT data FROM ") + table + " WHERE venue_id = ?");
            st.bind(1, venueId);
            if (st.step()) return common::json::parseStrict(st.get<QString>(0).toStdString());
        } catch (const std::exception &) {
        }
        return nullptr;
    };
    const Json domain = stored("venue_domains");
    const Json gateway = stored("venue_gateways");
    const auto text = [](const Json &j, const char *k) {
        // Gives an empty string for a null record, a missing key or a value that is not text,
        // which makes each comparison below fail instead of throwing.
        return j.is_object() && j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
    };
    // The three conditions are judged separately so that each can give its own reason. An approved
    // domain with its seal "not_started" and no gateway gives has_active_domain true, two reasons
    // and is_eligible false. A newly requested domain is stored as "pending" and does not count
    // yet.
    const bool hasDomain = text(domain, "status") == "approved" && !text(domain, "domain").empty();
    const bool hasEnamad = text(domain, "enamad_status") == "completed";
    const bool hasGateway =
        gateway.is_object() && gateway.value("is_active", false) && !text(gateway, "merchant_id").empty();
    Json reasons = Json::array();
    if (!hasDomain) reasons.push_back("دامنه اختصاصی فعال و تأیید شده برای این مجموعه ثبت نشده است.");
    if (!hasEnamad) reasons.push_back("اینماد معتبر و فعال برای این مجموعه ثبت نشده است.");
    if (!hasGateway) reasons.push_back("درگاه پرداخت آنلاین معتبر و فعال برای این مجموعه ثبت نشده است.");
    Json e = Json::object();
    e["is_eligible"] = hasDomain && hasEnamad && hasGateway;
    e["has_active_domain"] = hasDomain;
    e["has_active_enamad"] = hasEnamad;
    e["has_active_payment_gateway"] = hasGateway;
    e["reasons"] = reasons;
    return e;
}

// Both tables have a name column, so the venue's is given the alias venue_name to keep it apart
// from the branch's own.
const char *kBranchSelect = "SELECT b.*, v.name AS venue_name FROM branches b JOIN venues v ON v.id = b.venue_id ";

// An empty venue or branch id switches that filter off, so one query serves the full list, a
// venue's list and a single branch. Branches of a venue that is scheduled for deletion are left
// out, which makes branchById find nothing for them either.
Json branchesWhere(StandInCloud &c, const QString &vendor, const QString &venueId, const QString &branchId) {
    auto st = c.db().prepare(std::string(kBranchSelect) +
                             "WHERE v.vendor_id = ?1 AND (?2 = '' OR b.venue_id = ?2) AND (?3 = '' OR b.id = ?3) "
                             "AND v.deletion_scheduled_at IS NULL ORDER BY b.created_at, b.id");
    st.bind(1, vendor).bind(2, venueId).bind(3, branchId);
    Json list = Json::array();
    while (st.step())
        list.push_back(branchJson(st));
    // The added fields need queries of their own, so they are filled in after the branch rows have
    // been read to the end.
    for (Json &b : list) {
        b["menus_count"] = countRows(c, "SELECT COUNT(*) FROM branch_menu_links WHERE branch_id = ?",
                                     QString::fromStdString(b["id"].get<std::string>()));
        b["online_ordering_eligibility"] =
            venueEligibility(c, QString::fromStdString(b["venue_id"].get<std::string>()));
    }
    return list;
}

// The statement must stand on a row that holds all the venue columns, as SELECT * gives. One call
// runs further queries for branches, foods and eligibility, so the cost of a list grows with the
// number of venues.
Json venueJson(StandInCloud &c, common::sqlite::Statement &st, const QString &vendor) {
    Json v = Json::object();
    const QString id = st.get<QString>("id");
    v["id"] = s(id);
    v["vendor_id"] = s(st.get<QString>("vendor_id"));
    v["name"] = s(st.get<QString>("name"));
    v["slug"] = s(st.get<std::optional<QString>>("slug").value_or(QString()));
    // A venue without types, or with text that does not parse, is answered with an empty list.
    try {
        v["types"] = common::json::parseStrict(st.get<std::optional<QString>>("types").value_or("[]").toStdString());
    } catch (const std::exception &) {
        v["types"] = Json::array();
    }
    const auto description = st.get<std::optional<QString>>("description");
    v["description"] = description ? Json(s(*description)) : Json();
    v["is_active"] = st.get<std::int64_t>("is_active") != 0;
    const auto deletion = st.get<std::optional<QString>>("deletion_scheduled_at");
    v["deletion_scheduled_at"] = deletion ? Json(s(*deletion)) : Json();
    Json config = Json::object();
    config["venue_id"] = s(id);
    // A venue that never chose a display gets "show_with_price", the same value the create route
    // stores by default.
    config["out_of_stock_display"] =
        s(st.get<std::optional<QString>>("out_of_stock_display").value_or(QStringLiteral("show_with_price")));
    v["config"] = config;
    for (const char *k : {"logo_url", "cover_url", "created_at", "updated_at"}) {
        const auto t = st.get<std::optional<QString>>(k);
        v[k] = t ? Json(s(*t)) : Json();
    }
    const auto fallback = st.get<std::optional<QString>>("food_fallback_url");
    v["food_fallback_image_url"] = fallback ? Json(s(*fallback)) : Json();
    // For a venue scheduled for deletion this list is empty, because branchesWhere leaves such
    // venues out.
    v["branches"] = branchesWhere(c, vendor, id, {});
    v["foods_count"] = venueFoodsCount(c, vendor, id);
    // The host name begins with the slug, or with the id for a venue that has none.
    v["public_url"] = "https://" + s(st.get<std::optional<QString>>("slug").value_or(id)) + ".menu.localhost";
    v["online_ordering_eligibility"] = venueEligibility(c, id);
    return v;
}

// Doubles as the ownership check of the venue routes: an unknown id and another vendor's venue
// both give nothing and lead to 404. Venues scheduled for deletion are still found, which the
// cancel route depends on.
std::optional<Json> venueById(StandInCloud &c, const QString &vendor, const QString &id) {
    auto st = c.db().prepare("SELECT * FROM venues WHERE id = ? AND vendor_id = ?");
    st.bind(1, id).bind(2, vendor);
    if (!st.step()) return std::nullopt;
    return venueJson(c, st, vendor);
}

// last_page is fixed at 1, which suits a list sent whole; the route that really cuts pages
// overwrites it afterwards.
Json pageMeta(int page, int total) {
    Json meta = Json::object();
    meta["current_page"] = page;
    meta["last_page"] = 1;
    meta["per_page"] = 15;
    meta["total"] = total;
    return meta;
}

// Sends the full list whatever page is asked for. The page number is only repeated in the meta
// block, and the total is the size of the list.
HttpResponse okPaged(const Json &list, int page) {
    Json body = Json::object();
    body["data"] = list;
    body["meta"] = pageMeta(page, static_cast<int>(list.size()));
    return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// The first error in the object's order becomes the overall message, and the whole object goes
// along for the single fields. Each value has to be an array with at least one string, which is
// how the validators here build them.
HttpResponse invalidErrors(const Json &errors) {
    QString first;
    for (auto it = errors.begin(); it != errors.end(); ++it) {
        first = QString::fromStdString(it.value()[0].get<std::string>());
        break;
    }
    return StandInCloud::error(422, first, errors);
}

// Slugs are compared across all vendors, not just the caller's. The excepted id lets a record keep
// its own slug when it is saved again.
bool slugTaken(StandInCloud &c, const char *table, const QString &slug, const QString &exceptId) {
    auto st = c.db().prepare(std::string("SELECT 1 FROM ") + table + " WHERE slug = ? AND id <> ?");
    st.bind(1, slug).bind(2, exceptId);
    return st.step();
}

// Keeps a to z and digits, turns a run of spaces or dashes into one dash and drops the rest. "Cafe
// Roma!" gives "cafe-roma": the second space is skipped because a dash is already there, and the
// "!" falls away. A name that leaves nothing returns the fallback.
QString slugify(const QString &name, const QString &fallback) {
    QString out;
    for (const QChar ch : name.toLower())
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
            out += ch;
        else if ((ch == u' ' || ch == u'-') && !out.isEmpty() && !out.endsWith(u'-'))
            out += u'-';
    // A name in Persian letters only leaves no slug of its own ("کافه باغ" gave "-").
    while (out.endsWith(u'-'))
        out.chop(1);
    return out.isEmpty() ? fallback : out;
}

// The venue body as the form sends it; the errors the cloud answers.
Json venueErrors(StandInCloud &c, const Json &b, const QString &id, bool creating) {
    // Collects all the errors instead of stopping at the first. An empty object means the body is
    // valid.
    Json errors = Json::object();
    const QString name = lenient::textFormOr(b, "name").trimmed();
    // A new venue must have a name, while an update is checked only if it sends one. The trimmed
    // name counts, so spaces alone are empty, and exactly 120 characters still pass.
    if ((creating || b.contains("name")) && name.isEmpty())
        errors["name"] = Json::array({"وارد کردن نام مجموعه الزامی است."});
    else if (name.size() > 120)
        errors["name"] = Json::array({"نام مجموعه نباید بیشتر از ۱۲۰ کاراکتر باشد."});
    // Types may be missing even on creation, where the route puts in "restaurant". If they are
    // sent, they must be a list that is not empty.
    if (b.contains("types") && (!b["types"].is_array() || b["types"].empty()))
        errors["types"] = Json::array({"حداقل یک نوع فعالیت انتخاب کنید."});
    if (lenient::textFormOr(b, "description").size() > 1000)
        errors["description"] = Json::array({"توضیحات نباید بیشتر از ۱۰۰۰ کاراکتر باشد."});
    const auto display = lenient::textForm(b, "out_of_stock_display");
    if (display && !QStringList{"show_with_price", "show_without_price", "hide"}.contains(*display))
        errors["out_of_stock_display"] = Json::array({"نحوه نمایش انتخاب شده معتبر نیست."});
    Q_UNUSED(c);
    Q_UNUSED(id);
    return errors;
}

// Pass an empty id for a branch that does not exist yet. The id serves two purposes: a branch may
// resend its own slug, and its current ordering state can be looked up.
Json branchErrors(StandInCloud &c, const Json &b, const QString &id, bool creating) {
    Json errors = Json::object();
    const QString name = lenient::textFormOr(b, "name").trimmed();
    if ((creating || b.contains("name")) && name.isEmpty())
        errors["name"] = Json::array({"وارد کردن نام شعبه الزامی است."});
    const auto slug = lenient::textForm(b, "slug");
    // An empty slug passes, as the create route replaces it with the branch's id.
    if (slug && !slug->isEmpty()) {
        // Dashes may only stand between letters or digits: "naranj-2" passes, while "-naranj" and
        // "a--b" do not. Whether the slug is taken is asked only when its shape is right.
        static const QRegularExpression shape(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
        if (!shape.match(*slug).hasMatch())
            errors["slug"] = Json::array(
                {"نامک فقط می‌تواند شامل حروف کوچک انگلیسی، عدد و خط تیره باشد."});
        else if (slugTaken(c, "branches", *slug, id))
            errors["slug"] = Json::array({"این نامک قبلاً استفاده شده است."});
    }
    const auto phone = lenient::textForm(b, "phone_number");
    if (phone && !phone->isEmpty()) {
        // Eleven digits with a leading zero, as in "02188001234". An empty number passes, so a
        // phone can be cleared.
        static const QRegularExpression digits(QStringLiteral("^0[0-9]{10}$"));
        if (!digits.match(*phone).hasMatch())
            errors["phone_number"] = Json::array({"شماره تماس باید ۱۱ رقم و با ۰ شروع شود."});
    }
    const auto lat = lenient::number(b, "latitude", lenient::NumericText::accepted);
    const auto lng = lenient::number(b, "longitude", lenient::NumericText::accepted);
    // The limits themselves are valid, so a latitude of 90 or -90 passes. A missing coordinate is
    // not an error.
    if (lat && (*lat < -90 || *lat > 90)) errors["latitude"] = Json::array({"عرض جغرافیایی معتبر نیست."});
    if (lng && (*lng < -180 || *lng > 180)) errors["longitude"] = Json::array({"طول جغرافیایی معتبر نیست."});
    // Switching online ordering on needs the venue's domain, seal and gateway, which
    // no sample venue has; a branch that already takes orders may keep doing so.
    bool ordering = false;
    // For a new branch there is no row to ask, so ordering counts as off and a body that turns it
    // on is refused.
    if (!id.isEmpty()) {
        auto st = c.db().prepare("SELECT is_ordering_enabled FROM branches WHERE id = ?");
        st.bind(1, id);
        if (st.step()) ordering = st.get<std::int64_t>(0) != 0;
    }
    if (!ordering && lenient::flag(b, "is_ordering_enabled").value_or(false))
        errors["is_ordering_enabled"] = Json::array(
            {"برای فعال‌سازی سفارش آنلاین، دامنه، اینماد و درگاه پرداخت مجموعه لازم است."});
    return errors;
}

// Writes the branch columns present in the body (a partial body changes only those).
void writeBranch(StandInCloud &c, const QString &id, const Json &b) {
    // Expects a body that branchErrors has accepted and a row that already exists, since each step
    // is an UPDATE. The column names joined into the SQL come from the fixed lists here.
    auto &db = c.db();
    for (const char *k : {"name", "slug", "address", "province", "city", "phone_number"}) {
        if (!b.contains(k)) continue;
        auto st = db.prepare(std::string("UPDATE branches SET ") + k + " = ? WHERE id = ?");
        st.bind(1, lenient::textForm(b, k)).bind(2, id);
        st.step();
    }
    for (const char *k : {"latitude", "longitude"}) {
        if (!b.contains(k)) continue;
        auto st = db.prepare(std::string("UPDATE branches SET ") + k + " = ? WHERE id = ?");
        st.bind(1, lenient::number(b, k, lenient::NumericText::accepted)).bind(2, id);
        st.step();
    }
    for (const char *k : {"is_ordering_enabled", "has_delivery", "has_takeaway", "has_dine_in", "is_active"}) {
        // A flag that is absent gives no value and its column stays as it was, which is different
        // from sending false.
        const auto v = lenient::flag(b, k);
        if (!v) continue;
        auto st = db.prepare(std::string("UPDATE branches SET ") + k + " = ? WHERE id = ?");
        st.bind(1, *v).bind(2, id);
        st.step();
    }
    // Other keys of the form (table groups, hours...) are kept as sent.
    Json extra = Json::object();
    {
        // The stored object is read first, so a body that sends only one of these keys keeps the
        // others. The inner block ends the SELECT before the UPDATE below writes the same row.
        auto st = db.prepare("SELECT extra FROM branches WHERE id = ?");
        st.bind(1, id);
        if (st.step()) {
            if (const auto e = st.get<std::optional<QString>>(0)) {
                try {
                    extra = common::json::parseStrict(e->toStdString());
                } catch (const std::exception &) {
                }
            }
        }
    }
    for (const char *k : {"table_group_ids", "delivery_radius_km"})
        if (b.contains(k)) extra[k] = b[k];
    // A staged cover becomes the branch's picture.
    if (const auto cover = lenient::textForm(b, "cover_staged_upload_id")) {
        extra["cover_image_url"] = "/stand-in-media/" + s(*cover);
        extra["cover_medium_url"] = "/stand-in-media/" + s(*cover);
    }
    // Runs for each call, so updated_at moves even when the body holds no key that is stored here.
    // The time comes from the cloud's own clock and not straight from the system.
    auto st = db.prepare("UPDATE branches SET extra = ?, updated_at = ? WHERE id = ?");
    st.bind(1, QString::fromStdString(extra.dump())).bind(2, c.now().toString(Qt::ISODate)).bind(3, id);
    st.step();
}

// The venue has to match as well, so a branch asked for under another venue's path is not found.
std::optional<Json> branchById(StandInCloud &c, const QString &vendor, const QString &venue, const QString &id) {
    const Json list = branchesWhere(c, vendor, venue, id);
    if (list.empty()) return std::nullopt;
    return list[0];
}

// Looks only at the owner and not at a scheduled deletion. The hours, menu and zone routes that
// use it therefore still work for a branch whose venue is waiting to be deleted, where branchById
// would find nothing.
bool ownsBranch(StandInCloud &c, const QString &vendor, const QString &branch) {
    auto st = c.db().prepare("SELECT 1 FROM branches b JOIN venues v ON v.id = b.venue_id WHERE b.id = ? AND "
                             "v.vendor_id = ?");
    st.bind(1, branch).bind(2, vendor);
    return st.step();
}

// A generated map tile: land, a street grid that lines up across tiles, and
// a park here and there, so a map works without the internet.
QByteArray tilePng(int z, int x, int y) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The seed depends on the coordinates alone, so a tile looks the same each time it is asked
    // for. The products may pass 32 bits; unsigned arithmetic wraps, so that is well defined.
    const quint32 seed = quint32(z) * 73856093u ^ quint32(x) * 19349663u ^ quint32(y) * 83492791u;
    if (seed % 5 == 0) p.fillRect(QRect(40, 60, 120, 90), QColor(0xC8, 0xE6, 0xC9));
    // Closer zooms get more streets. At zoom 15 the lines fall at 0, 64, 128, 192 and 256; since 0
    // and 256 lie on the edges, they meet the lines of the neighbouring tiles.
    const int streets = z >= 14 ? 4 : z >= 11 ? 2 : 1;
    for (int i = 0; i <= streets; ++i) {
        const int at = i * 256 / streets;
        // Even lines are drawn wide and odd ones narrow. All the street counts are 1, 2 or 4.
        p.setPen(QPen(QColor(255, 255, 255), i % 2 == 0 ? 6 : 3));
        p.drawLine(at, 0, at, 256);
        p.drawLine(0, at, 256, at);
    }
    p.setPen(QPen(QColor(0xF9, 0xD9, 0x8C), 5));
    // A main road crosses from the lower left to the upper right corner when x + y divides by
    // three; tile 4, 5 has one and tile 4, 6 does not.
    if ((x + y) % 3 == 0) p.drawLine(0, 256, 256, 0);
    // The painter has to finish before the image is saved, as it may still hold drawing work until
    // then.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Ranking rows of the vendor's branches or venues, from the stored orders: the
// orders and their money as the orders pages count them (cancelled ones
// left out); views and clicks, which no store keeps, follow the orders.
Json placeRankings(StandInCloud &c, const QString &vendor, bool venues) {
    // One query serves both reports: it walks the vendor's branches, and `venues` decides whether
    // a row is ranked under the branch's id or its venue's.
    auto st = c.db().prepare("SELECT b.id, b.name, v.id, v.name FROM branches b JOIN venues v ON v.id = b.venue_id "
                             "WHERE v.vendor_id = ? ORDER BY b.id");
    st.bind(1, vendor);
    std::map<std::string, std::string> ownerOf;            // branch -> ranked id
    std::vector<std::pair<std::string, std::string>> rows; // ranked id, name
    while (st.step()) {
        const std::string branch = s(st.get<QString>(0));
        const std::string id = venues ? s(st.get<QString>(2)) : branch;
        const std::string name = venues ? s(st.get<QString>(3)) : s(st.get<QString>(1));
        ownerOf[branch] = id;
        // A venue with several branches comes up once for each of them, so it is added only the
        // first time. The rows keep the order of the branch ids and are not sorted by score.
        if (std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.first == id; }) == rows.end())
            rows.emplace_back(id, name);
    }
    std::map<std::string, std::pair<std::int64_t, double>> totals;
    for (const Json &o : standInOrders(c)) {
        const auto branch = o.find("branch_id");
        if (branch == o.end() || !branch->is_string()) continue;
        const auto owner = ownerOf.find(branch->get<std::string>());
        // An order of a branch that is not in the map belongs to another vendor or to a branch
        // that is gone, and is left out.
        if (owner == ownerOf.end() || o.value("status", std::string()) == "cancelled") continue;
        auto &t = totals[owner->second];
        // The order is counted before its total is looked at, so one without a numeric total still
        // adds to the count but not to the revenue.
        ++t.first;
        const auto total = o.find("total");
        if (total != o.end() && total->is_number()) t.second += total->get<double>();
    }
    // The busiest row sets the scale of the scores and ends up at 95.
    std::int64_t most = 0;
    for (const auto &[id, t] : totals)
        most = std::max(most, t.first);
    Json items = Json::array();
    for (const auto &[id, name] : rows) {
        const auto [orders, revenue] = totals.count(id) ? totals[id] : std::pair<std::int64_t, double>{0, 0.0};
        if (orders == 0) continue; // no analytics yet
        // With 8 orders for the busiest row and 4 for this one, the score is 35 + 60 * 4 / 8 = 65,
        // with 48 views and 16 clicks. Rows without orders were skipped above, so the division has
        // a positive divisor here.
        items.push_back(Json{{"id", id},
                             {"name", name},
                             {"utility_score", most ? 35.0 + 60.0 * double(orders) / double(most) : 0.0},
                             {"views_count", orders * 12},
                             {"clicks_count", orders * 4},
                             {"orders_count", orders},
                             {"total_revenue", revenue}});
    }
    return items;
}

// ---- branch menus: a catalog menu put on a branch, with its serving windows ----
// The centre branch serves the main and the breakfast menu, the north branch the main one.
void prepareBranchMenus(StandInCloud &cloud) {
    // Each row repeats its id and branch id inside the JSON, and the two copies have to agree
    // because storeBranchMenu takes the columns from the JSON. The last insert goes into
    // branch_menus, which is not created here and must exist by then.
    cloud.db().exec(R"SQL(
CREATE TABLE IF NOT EXISTS branch_menu_links (id TEXT PRIMARY KEY, branch_id TEXT NOT NULL, data TEXT NOT NULL);
INSERT OR IGNORE INTO branch_menu_links VALUES ('bmn-0001', 'brn-0001',
  '{"id":"bmn-0001","branch_id":"brn-0001","menu_id":"mnu-0001","slug":"main","display_name":null,"sort_order":0,
    "out_of_hours_behavior":"hide","is_active":true,"menu":{"id":"mnu-0001","name":"منوی اصلی"},
    "serve_hours":[]}');
INSERT OR IGNORE INTO branch_menu_links VALUES ('bmn-0002', 'brn-0002',
  '{"id":"bmn-0002","branch_id":"brn-0002","menu_id":"mnu-0001","slug":"main","display_name":null,"sort_order":0,
    "out_of_hours_behavior":"hide","is_active":true,"menu":{"id":"mnu-0001","name":"منوی اصلی"},
    "serve_hours":[]}');
INSERT OR IGNORE INTO branch_menu_links VALUES ('bmn-0003', 'brn-0001',
  '{"id":"bmn-0003","branch_id":"brn-0001","menu_id":"mnu-0002","slug":"breakfast","display_name":null,"sort_order":1,
    "out_of_hours_behavior":"hide","is_active":true,"menu":{"id":"mnu-0002","name":"منوی صبحانه"},
    "serve_hours":[]}');
INSERT OR IGNORE INTO branch_menus (id, branch_id, name) VALUES ('bmn-0003', 'brn-0001', 'منوی صبحانه');
)SQL");
}

// Both the branch and the id must match, so an assignment cannot be reached through another
// branch's path.
std::optional<Json> branchMenuRow(StandInCloud &c, const QString &branch, const QString &id) {
    auto st = c.db().prepare("SELECT data FROM branch_menu_links WHERE branch_id = ? AND id = ?");
    st.bind(1, branch).bind(2, id);
    if (!st.step()) return std::nullopt;
    return common::json::parseStrict(st.get<QString>(0).toStdString());
}

// Writes an assignment into two tables, the link itself and the name in branch_menus, so changes
// to a link should go through here. The row needs string values for "id" and "branch_id" and a
// "menu" entry.
void storeBranchMenu(StandInCloud &c, const Json &row) {
    const QString id = QString::fromStdString(row["id"].get<std::string>());
    const QString branch = QString::fromStdString(row["branch_id"].get<std::string>());
    // An update keeps the row in its place in the branch's list.
    auto st = c.db().prepare("INSERT INTO branch_menu_links VALUES (?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
                             "branch_id = excluded.branch_id, data = excluded.data");
    // The lists are ordered by rowid. ON CONFLICT DO UPDATE keeps the rowid, whereas INSERT OR
    // REPLACE would delete the row and add it at the end.
    st.bind(1, id).bind(2, branch).bind(3, QString::fromStdString(row.dump()));
    st.step();
    // The branch's menu lookup follows the assignments.
    const Json &menu = row["menu"];
    // The display name comes first, then the menu's own name, then this general word. A display
    // name of null falls through to the menu's name.
    QString name = QStringLiteral("منو");
    if (row.contains("display_name") && row["display_name"].is_string())
        name = QString::fromStdString(row["display_name"].get<std::string>());
    else if (menu.is_object() && menu.contains("name") && menu["name"].is_string())
        name = QString::fromStdString(menu["name"].get<std::string>());
    auto lk = c.db().prepare("INSERT OR REPLACE INTO branch_menus VALUES (?, ?, ?)");
    lk.bind(1, id).bind(2, branch).bind(3, name);
    lk.step();
}

// The catalog's menu record, when the catalog routes know it.
Json catalogMenu(StandInCloud &c, const QString &vendor, const QString &menuId) {
    // The answer holds at least the id, even when the menu or the catalog's table is not there, so
    // callers read the name and slug with a default.
    Json menu = Json::object({{"id", s(menuId)}});
    try {
        auto st = c.db().prepare("SELECT data FROM catalog_records WHERE kind = 'menu' AND id = ? AND vendor_id = ?");
        st.bind(1, menuId).bind(2, vendor);
        if (st.step()) {
            const Json m = common::json::parseStrict(st.get<QString>(0).toStdString());
            menu["name"] = m.value("name", std::string());
            menu["slug"] = m.value("slug", std::string());
        }
    } catch (const std::exception &) {
    }
    return menu;
}

const QRegularExpression &clockTime() {
    // Two digits are required on both sides: "08:00" and "23:59" pass, "8:00" and "24:00" do not.
    static const QRegularExpression time(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    return time;
}

// The records linked under a parent in the catalog's own tables, in order.
std::vector<Json> linkedRecords(StandInCloud &c, const char *link, const char *kind, const QString &parent) {
    // Follows one kind of link from a parent to its children, such as from a menu to its
    // categories. Without the catalog's tables the list is empty.
    std::vector<Json> out;
    try {
        auto st =
            c.db().prepare("SELECT r.id, r.data FROM catalog_links l JOIN catalog_records r ON r.id = l.child AND "
                           "r.kind = ? WHERE l.kind = ? AND l.parent = ? ORDER BY l.sort_order, l.rowid");
        // The kind of the record is bound first and the kind of the link second, the reverse of
        // the function's parameters.
        st.bind(1, QString::fromLatin1(kind)).bind(2, QString::fromLatin1(link)).bind(3, parent);
        while (st.step()) {
            Json record = common::json::parseStrict(st.get<QString>(1).toStdString());
            // The id column fills in for a record whose JSON has none, since callers use "id" to
            // go one level deeper.
            if (!record.contains("id")) record["id"] = s(st.get<QString>(0));
            out.push_back(record);
        }
    } catch (const std::exception &) {
    }
    return out;
}

// The venue's custom domain and payment gateway, reviewed by the service.
void installDomainGatewayRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    const VendorRoutes signedIn{f, cloud};
    c->db().exec(R"SQL(
CREATE TABLE IF NOT EXISTS venue_domains (venue_id TEXT PRIMARY KEY, data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS venue_gateways (venue_id TEXT PRIMARY KEY, data TEXT NOT NULL);
)SQL");
    // Gives null when the venue has no record, and the GET routes pass that on as their data.
    const auto stored = [c](const char *table, const QString &venue) -> Json {
        auto st = c->db().prepare(std::string("SELECT data FROM ") + table + " WHERE venue_id = ?");
        st.bind(1, venue);
        if (!st.step()) return nullptr;
        return common::json::parseStrict(st.get<QString>(0).toStdString());
    };
    const auto store = [c](const char *table, const QString &venue, const Json &data) {
        auto st = c->db().prepare(std::string("INSERT OR REPLACE INTO ") + table + " VALUES (?, ?)");
        st.bind(1, venue).bind(2, QString::fromStdString(data.dump()));
        st.step();
    };
    f.answerWith("GET", "/v1/vendor/lookups/payment-gateways", [c](const HttpRequest &r) {
        // This list is the same for everyone, so it only needs to know that a vendor is signed in
        // and not which one.
        if (!vendorOf(*c, r)) return unauthenticated();
        Json zibal = Json::object();
        zibal["id"] = "pgw-zibal";
        zibal["name"] = "زیبال";
        zibal["description"] = "درگاه پرداخت زیبال";
        zibal["sort_order"] = 1;
        return StandInCloud::ok(Json::array({zibal}));
    });
    signedIn.answer("GET", "/v1/vendor/venues/{id}/custom-domain",
                    [c, stored](const HttpRequest &r, const QString &vendor) {
                        const QString id = r.param(QStringLiteral("id"));
                        if (!venueById(*c, vendor, id)) return notFound();
                        return StandInCloud::ok(stored("venue_domains", id));
                    });
    signedIn.answer("POST", "/v1/vendor/venues/{id}/custom-domain",
                    [c, store](const HttpRequest &r, const QString &vendor) {
                        const QString id = r.param(QStringLiteral("id"));
                        if (!venueById(*c, vendor, id)) return notFound();
                        const Json b = bodyOf(r);
                        // Normalised before the check, so capitals and spaces around the name do
                        // not matter to the lower-case pattern below.
                        const QString domain = lenient::textFormOr(b, "domain").trimmed().toLower();
                        const bool assistance = lenient::flag(b, "needs_domain_assistance").value_or(false);
                        // Needs at least one dot and an ending of two or more letters:
                        // "menu.example" passes, "menu" and "menu.1" do not.
                        static const QRegularExpression shape(QStringLiteral("^([a-z0-9-]+\\.)+[a-z]{2,}$"));
                        // Asking for help makes the domain optional, and it is then stored as
                        // null. A domain that is sent along with the request for help still has to
                        // have the right form.
                        if (!assistance && domain.isEmpty())
                            return invalidErrors(Json{{"domain", Json::array({"نام دامنه الزامی است."})}});
                        if (!domain.isEmpty() && !shape.match(domain).hasMatch())
                            return invalidErrors(Json{{"domain", Json::array({"فرمت دامنه معتبر نیست."})}});
                        // Builds the record anew instead of merging it. A repeated request
                        // therefore puts the status back to "pending" and the seal to
                        // "not_started", and the venue loses its eligibility until both are done
                        // again.
                        Json d = Json::object();
                        d["id"] = s(QStringLiteral("dom-") + id);
                        d["vendor_id"] = s(vendor);
                        d["domain"] = domain.isEmpty() ? Json() : Json(s(domain));
                        d["status"] = "pending";
                        d["status_label"] = "در انتظار بررسی";
                        d["needs_domain_assistance"] = assistance;
                        d["needs_enamad_assistance"] = lenient::flag(b, "needs_enamad_assistance").value_or(false);
                        d["enamad_status"] = "not_started";
                        const auto phone = lenient::textForm(b, "contact_phone");
                        d["contact_phone"] = phone ? Json(s(*phone)) : Json();
                        d["admin_notes"] = nullptr;
                        // A fixed sample figure; it is not counted from the catalog.
                        d["catalog_readiness"] = Json{{"active_foods_count", 12}};
                        store("venue_domains", id, d);
                        c->say(QStringLiteral("custom domain requested for ") + id);
                        return StandInCloud::ok(d);
                    });
    signedIn.answer("DELETE", "/v1/vendor/venues/{id}/custom-domain", [c](const HttpRequest &r, const QString &vendor) {
        const QString id = r.param(QStringLiteral("id"));
        if (!venueById(*c, vendor, id)) return notFound();
        // Deleting when no domain is stored succeeds as well. The gateway's record stays, but
        // without the domain the venue is no longer eligible.
        auto st = c->db().prepare("DELETE FROM venue_domains WHERE venue_id = ?");
        st.bind(1, id);
        st.step();
        return StandInCloud::ok(nullptr, QStringLiteral("دامنه حذف شد."));
    });
    signedIn.answer("GET", "/v1/vendor/venues/{id}/payment-gateway",
                    [c, stored](const HttpRequest &r, const QString &vendor) {
                        const QString id = r.param(QStringLiteral("id"));
                        if (!venueById(*c, vendor, id)) return notFound();
                        return StandInCloud::ok(stored("venue_gateways", id));
                    });
    signedIn.answer(
        "PUT", "/v1/vendor/venues/{id}/payment-gateway",
        [c, stored, store](const HttpRequest &r, const QString &vendor) {
            const QString id = r.param(QStringLiteral("id"));
            const auto venue = venueById(*c, vendor, id);
            if (!venue) return notFound();
            const Json domain = stored("venue_domains", id);
            // The gateway comes after the domain: a venue with none, or with one that is still
            // "pending", is refused whatever the body says.
            if (!domain.is_object() || domain.value("status", std::string()) != "approved")
                return invalidErrors(Json{{"domain", Json::array({"ابتدا دامنه اختصاصی مجموعه باید تأیید شود."})}});
            const Json b = bodyOf(r);
            const auto merchant = lenient::textForm(b, "merchant_id");
            static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9-]{4,64}$"));
            // The merchant code may be left out, for a vendor who asks for help with the gateway.
            // If it is sent, it must be 4 to 64 letters, digits or dashes.
            if (merchant && !code.match(*merchant).hasMatch())
                return invalidErrors(Json{{"merchant_id", Json::array({"کد مرچنت معتبر نیست."})}});
            const auto supported = lenient::textForm(b, "supported_payment_gateway_id");
            // Built from the body alone, so a field that is left out becomes null or false and
            // does not keep its earlier value. Sending only a merchant id turns an active gateway
            // off.
            Json g = Json::object();
            g["id"] = s(QStringLiteral("pg-") + id);
            g["supported_payment_gateway_id"] = supported ? Json(s(*supported)) : Json();
            g["merchant_id"] = merchant ? Json(s(*merchant)) : Json();
            g["needs_gateway_assistance"] = lenient::flag(b, "needs_gateway_assistance").value_or(false);
            g["is_active"] = lenient::flag(b, "is_active").value_or(false);
            g["callback_url"] = "https://" + (*venue)["slug"].get<std::string>() + ".menu.localhost/payment/callback";
            store("venue_gateways", id, g);
            return StandInCloud::ok(g);
        });
}

// Two sample zones around the central branch, so the zone list has something to show.
void seedDeliveryZones(StandInCloud &cloud) {
    // Without the sample vendor in the database nothing is added, so a differently filled database
    // gets no stray zones.
    auto vendor = cloud.db().prepare("SELECT 1 FROM vendors WHERE id = ?");
    vendor.bind(1, standin::kVendorId);
    if (!vendor.step()) return;
    // Builds a zone in the JSON form the routes store and answer. The corners are given as
    // latitude, longitude.
    const auto zone = [](const char *id, const char *name, double fee, std::optional<double> minOrder, bool active,
                         std::initializer_list<std::pair<double, double>> corners) {
        Json z = Json::object();
        z["id"] = id;
        z["name"] = name;
        z["delivery_fee"] = fee;
        z["min_order_amount"] = minOrder ? Json(*minOrder) : Json();
        z["is_active"] = active;
        Json polygon = Json::array();
        for (const auto &[lat, lng] : corners)
            polygon.push_back(Json{{"lat", lat}, {"lng", lng}});
        z["polygon"] = polygon;
        return z;
    };
    // The two differ on purpose in what they cover: the first is active with a minimum order, the
    // second is inactive with none, which shows as null.
    const Json zones[] = {
        zone("dz-0001", "محدوده مرکزی", 35000, 150000, true,
             {{35.7010, 51.3990}, {35.7060, 51.4120}, {35.6960, 51.4180}, {35.6910, 51.4040}}),
        zone("dz-0002", "محدوده شمال", 55000, std::nullopt, false,
             {{35.7150, 51.4050}, {35.7230, 51.4200}, {35.7120, 51.4260}}),
    };
    for (const Json &z : zones) {
        // An edited sample zone is kept on the next start, while one that was deleted comes back.
        // The values go in by position: id, vendor, branch, data.
        auto st = cloud.db().prepare("INSERT OR IGNORE INTO delivery_zones VALUES (?, ?, ?, ?)");
        st.bind(1, QString::fromStdString(z["id"].get<std::string>()))
            .bind(2, standin::kVendorId)
            .bind(3, standin::kBranchCenterId)
            .bind(4, QString::fromStdString(z.dump()));
        st.step();
    }
}

// Delivery zones of a branch and of the vendor, with the checks the cloud makes.
void installDeliveryZoneRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    const VendorRoutes signedIn{f, cloud};
    // A zone with a NULL branch_id belongs to the vendor as a whole. That one column separates the
    // two groups of routes below.
    c->db().exec("CREATE TABLE IF NOT EXISTS delivery_zones (id TEXT PRIMARY KEY, vendor_id TEXT NOT NULL, "
                 "branch_id TEXT, data TEXT NOT NULL)");
    // Only the name is required, and only on creation. The fee and the polygon are checked when
    // they are sent; `write` supplies a fee of 0 when there is none.
    const auto errorsOf = [](const Json &b, bool creating) {
        Json errors = Json::object();
        if ((creating || b.contains("name")) && lenient::textFormOr(b, "name").trimmed().isEmpty())
            errors["name"] = Json::array({"نام محدوده الزامی است."});
        // The order of the "or" matters: the second half reads the number, so it may only run once
        // the first half has found one. A fee of 0 passes.
        if (b.contains("delivery_fee") && (!lenient::number(b, "delivery_fee", lenient::NumericText::accepted) ||
                                           *lenient::number(b, "delivery_fee", lenient::NumericText::accepted) < 0))
            errors["delivery_fee"] = Json::array({"هزینه ارسال باید عددی مثبت باشد."});
        if (b.contains("polygon")) {
            const Json &p = b["polygon"];
            // Three points are the fewest that enclose an area. The closing point does not have to
            // be repeated.
            if (!p.is_array() || p.size() < 3) {
                errors["polygon"] = Json::array({"محدوده باید حداقل سه نقطه داشته باشد."});
            } else {
                for (const Json &pt : p) {
                    const auto lat = lenient::number(pt, "lat", lenient::NumericText::accepted);
                    const auto lng = lenient::number(pt, "lng", lenient::NumericText::accepted);
                    // One bad point refuses the whole polygon, and the loop stops there since more
                    // would only repeat the message.
                    if (!lat || !lng || *lat < -90 || *lat > 90 || *lng < -180 || *lng > 180) {
                        errors["polygon"] = Json::array({"نقاط محدوده معتبر نیستند."});
                        break;
                    }
                }
            }
        }
        return errors;
    };
    const auto write = [c](const QString &id, const QString &vendor, const std::optional<QString> &branch,
                           const Json &b) {
        Json z = Json::object();
        {
            // Starting from the stored record makes this serve both creation and a partial update:
            // keys that the body leaves out keep their values. The inner block ends the read
            // before the row is replaced.
            auto st = c->db().prepare("SELECT data FROM delivery_zones WHERE id = ?");
            st.bind(1, id);
            if (st.step()) z = common::json::parseStrict(st.get<QString>(0).toStdString());
        }
        z["id"] = s(id);
        for (auto it = b.begin(); it != b.end(); ++it)
            z[it.key()] = it.value();
        // These defaults apply when neither the stored record nor the body has the key, so an
        // update does not turn an inactive zone on again.
        if (!z.contains("is_active")) z["is_active"] = true;
        if (!z.contains("delivery_fee")) z["delivery_fee"] = 0;
        auto st = c->db().prepare("INSERT OR REPLACE INTO delivery_zones VALUES (?, ?, ?, ?)");
        st.bind(1, id).bind(2, vendor).bind(3, branch).bind(4, QString::fromStdString(z.dump()));
        st.step();
        return z;
    };
    const auto list = [c](const QString &vendor, const std::optional<QString> &branch) {
        // In SQL a comparison with NULL is never true, so "branch_id = ?2" alone would find none
        // of the vendor's own zones. The first half handles that case, and the numbered parameter
        // lets one value serve both.
        auto st = c->db().prepare("SELECT data FROM delivery_zones WHERE vendor_id = ?1 AND "
                                  "((?2 IS NULL AND branch_id IS NULL) OR branch_id = ?2) ORDER BY id");
        st.bind(1, vendor).bind(2, branch);
        Json out = Json::array();
        while (st.step())
            out.push_back(common::json::parseStrict(st.get<QString>(0).toStdString()));
        return out;
    };
    signedIn.answer("GET", "/v1/vendor/branches/{branch}/delivery-zones",
                    [c, list](const HttpRequest &r, const QString &vendor) {
                        const QString branch = r.param(QStringLiteral("branch"));
                        if (!ownsBranch(*c, vendor, branch)) return notFound();
                        return StandInCloud::ok(list(vendor, branch));
                    });
    signedIn.answer("POST", "/v1/vendor/branches/{branch}/delivery-zones",
                    [c, errorsOf, write](const HttpRequest &r, const QString &vendor) {
                        const QString branch = r.param(QStringLiteral("branch"));
                        if (!ownsBranch(*c, vendor, branch)) return notFound();
                        const Json b = bodyOf(r);
                        if (const Json errors = errorsOf(b, true); !errors.empty()) return invalidErrors(errors);
                        return StandInCloud::ok(write(newVenueId("dz-"), vendor, branch, b));
                    });
    signedIn.answer("PUT", "/v1/vendor/branches/{branch}/delivery-zones/{zone}",
                    [c, errorsOf, write](const HttpRequest &r, const QString &vendor) {
                        const QString branch = r.param(QStringLiteral("branch"));
                        const QString zone = r.param(QStringLiteral("zone"));
                        // Two links are checked together: the zone belongs to the branch in the
                        // path, and the branch belongs to the vendor. Either one missing gives the
                        // same 404.
                        auto st = c->db().prepare("SELECT 1 FROM delivery_zones WHERE id = ? AND branch_id = ?");
                        st.bind(1, zone).bind(2, branch);
                        if (!ownsBranch(*c, vendor, branch) || !st.step()) return notFound();
                        const Json b = bodyOf(r);
                        if (const Json errors = errorsOf(b, false); !errors.empty()) return invalidErrors(errors);
                        return StandInCloud::ok(write(zone, vendor, branch, b));
                    });
    signedIn.answer("GET", "/v1/vendor/delivery-zones", [list](const HttpRequest &r, const QString &vendor) {
        const Json all = list(vendor, std::nullopt);
        // The map editor asks for the zones around what it shows.
        bool bounded = true;
        double box[4] = {};
        // The order fixes what `box` means below: south is 0, west is 1, north is 2 and east is 3.
        const char16_t *keys[] = {u"sw_lat", u"sw_lng", u"ne_lat", u"ne_lng"};
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            box[i] = r.queryValue(keys[i]).toDouble(&ok);
            bounded = bounded && ok;
        }
        // All four corners must be readable numbers. If one is missing the filter is dropped and
        // the full list is sent.
        if (!bounded) return StandInCloud::ok(all);
        Json inside = Json::array();
        for (const Json &z : all) {
            if (!z.contains("polygon") || !z["polygon"].is_array() || z["polygon"].empty()) continue;
            // The limits start at the opposite ends, so the first point sets all four of them.
            double south = 90, west = 180, north = -90, east = -180;
            for (const Json &p : z["polygon"]) {
                const double lat = p.value("lat", 0.0), lng = p.value("lng", 0.0);
                south = std::min(south, lat), north = std::max(north, lat);
                west = std::min(west, lng), east = std::max(east, lng);
            }
            // Compares the zone's bounding box with the map's, so a zone counts as visible when
            // the boxes overlap or touch, even if its exact outline lies outside. A zone from
            // 35.7150 to 35.7230 shows on a map from 35.7200 to 35.7400, because 35.7230 >=
            // 35.7200 and 35.7150 <= 35.7400.
            if (north >= box[0] && south <= box[2] && east >= box[1] && west <= box[3]) inside.push_back(z);
        }
        return StandInCloud::ok(inside);
    });
    signedIn.answer("POST", "/v1/vendor/delivery-zones",
                    [errorsOf, write](const HttpRequest &r, const QString &vendor) {
                        const Json b = bodyOf(r);
                        if (const Json errors = errorsOf(b, true); !errors.empty()) return invalidErrors(errors);
                        return StandInCloud::ok(write(newVenueId("vdz-"), vendor, std::nullopt, b));
                    });
    // A zone of the vendor's own (no branch), found by id.
    const auto vendorZone = [c](const QString &vendor, const QString &zone) {
        // The NULL test keeps branch zones out of the vendor's routes; those are changed through
        // their branch's path.
        auto st = c->db().prepare("SELECT 1 FROM delivery_zones WHERE id = ? AND vendor_id = ? AND branch_id IS NULL");
        st.bind(1, zone).bind(2, vendor);
        return st.step();
    };
    // Deletes by id alone, so each caller has to check first that the zone belongs to the vendor.
    const auto remove = [c](const QString &zone) {
        auto st = c->db().prepare("DELETE FROM delivery_zones WHERE id = ?");
        st.bind(1, zone);
        st.step();
        c->say(QStringLiteral("delivery zone deleted: ") + zone);
    };
    signedIn.answer("DELETE", "/v1/vendor/branches/{branch}/delivery-zones/{zone}",
                    [c, remove](const HttpRequest &r, const QString &vendor) {
                        const QString branch = r.param(QStringLiteral("branch"));
                        const QString zone = r.param(QStringLiteral("zone"));
                        auto st = c->db().prepare("SELECT 1 FROM delivery_zones WHERE id = ? AND branch_id = ?");
                        st.bind(1, zone).bind(2, branch);
                        if (!ownsBranch(*c, vendor, branch) || !st.step()) return notFound();
                        remove(zone);
                        return StandInCloud::ok(nullptr, QStringLiteral("محدوده ارسال حذف شد."));
                    });
    signedIn.answer("PUT", "/v1/vendor/delivery-zones/{zone}",
                    [errorsOf, write, vendorZone](const HttpRequest &r, const QString &vendor) {
                        const QString zone = r.param(QStringLiteral("zone"));
                        if (!vendorZone(vendor, zone)) return notFound();
                        const Json b = bodyOf(r);
                        if (const Json errors = errorsOf(b, false); !errors.empty()) return invalidErrors(errors);
                        return StandInCloud::ok(write(zone, vendor, std::nullopt, b));
                    });
    signedIn.answer("DELETE", "/v1/vendor/delivery-zones/{zone}",
                    [remove, vendorZone](const HttpRequest &r, const QString &vendor) {
                        const QString zone = r.param(QStringLiteral("zone"));
                        if (!vendorZone(vendor, zone)) return notFound();
                        remove(zone);
                        return StandInCloud::ok(nullptr, QStringLiteral("محدوده ارسال حذف شد."));
                    });
    // Comes after the CREATE TABLE above, which the sample rows need.
    seedDeliveryZones(cloud);
}

} // namespace

static void installBranchMenuRoutes(StandInCloud &cloud) {
    // The link table has to exist before the handlers below can query it.
    prepareBranchMenus(cloud);
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    const VendorRoutes signedIn{f, cloud};
    signedIn.answer("GET", "/v1/vendor/branches/{branch}/menus", [c](const HttpRequest &r, const QString &vendor) {
        const QString branch = r.param(QStringLiteral("branch"));
        if (!ownsBranch(*c, vendor, branch)) return notFound();
        // rowid order is the order of assignment, which storeBranchMenu preserves across updates.
        // The sort_order field is sent along but does not sort this list.
        auto st = c->db().prepare("SELECT data FROM branch_menu_links WHERE branch_id = ? ORDER BY rowid");
        st.bind(1, branch);
        Json list = Json::array();
        while (st.step())
            list.push_back(common::json::parseStrict(st.get<QString>(0).toStdString()));
        return StandInCloud::ok(list);
    });
    signedIn.answer("POST", "/v1/vendor/branches/{branch}/menus", [c](const HttpRequest &r, const QString &vendor) {
        const QString branch = r.param(QStringLiteral("branch"));
        if (!ownsBranch(*c, vendor, branch)) return notFound();
        const Json b = bodyOf(r);
        const QString menuId = lenient::textFormOr(b, "menu_id");
        if (menuId.isEmpty()) return invalidErrors(Json{{"menu_id", Json::array({"انتخاب منو الزامی است."})}});
        // A menu may be assigned to a branch once. The menu id is only inside the JSON, so each of
        // the branch's rows is parsed and compared.
        auto dup = c->db().prepare("SELECT data FROM branch_menu_links WHERE branch_id = ?");
        dup.bind(1, branch);
        while (dup.step())
            if (common::json::parseStrict(dup.get<QString>(0).toStdString()).value("menu_id", std::string()) ==
                s(menuId))
                return invalidErrors(Json{{"menu_id", Json::array({"این منو قبلاً به شعبه اختصاص یافته است."})}});
        Json row = Json::object();
        row["id"] = s(newVenueId("bmn-"));
        row["branch_id"] = s(branch);
        row["menu_id"] = s(menuId);
        // The menu's id, name and slug are copied into the row as they are now. The menu tree asks
        // the catalog again for the name, while the list of assignments answers with this copy.
        const Json menu = catalogMenu(*c, vendor, menuId);
        row["slug"] = menu.value("slug", std::string());
        row["display_name"] = b.contains("display_name") ? b["display_name"] : Json();
        row["sort_order"] = b.value("sort_order", 0);
        row["out_of_hours_behavior"] = b.value("out_of_hours_behavior", std::string("hide"));
        row["is_active"] = b.value("is_active", true);
        row["table_group_ids"] = b.contains("table_group_ids") ? b["table_group_ids"] : Json::array();
        row["menu"] = menu;
        // A new assignment starts without serving windows; they are set through the serve-hours
        // route.
        row["serve_hours"] = Json::array();
        storeBranchMenu(*c, row);
        return StandInCloud::ok(row);
    });
    // One handler serves both PATCH and PUT, so a PUT is a partial change here too.
    const auto update = forVendor(*c, [c](const HttpRequest &r, const QString &vendor) {
        const QString branch = r.param(QStringLiteral("branch"));
        if (!ownsBranch(*c, vendor, branch)) return notFound();
        auto row = branchMenuRow(*c, branch, r.param(QStringLiteral("id")));
        if (!row) return notFound();
        const Json b = bodyOf(r);
        if (b.contains("display_name") && b["display_name"].is_string() &&
            b["display_name"].get<std::string>().size() > 120)
            return invalidErrors(Json{{"display_name", Json::array({"نام نمایشی بیش از حد طولانی است."})}});
        // Only these keys are taken over. The menu and the branch of an assignment are fixed; to
        // change them it has to be deleted and made again.
        for (const char *k : {"display_name", "sort_order", "out_of_hours_behavior", "is_active", "table_group_ids"})
            if (b.contains(k)) (*row)[k] = b[k];
        storeBranchMenu(*c, *row);
        return StandInCloud::ok(*row);
    });
    f.answerWith("PATCH", "/v1/vendor/branches/{branch}/menus/{id}", update);
    f.answerWith("PUT", "/v1/vendor/branches/{branch}/menus/{id}", update);
    signedIn.answer("DELETE", "/v1/vendor/branches/{branch}/menus/{id}",
                    [c](const HttpRequest &r, const QString &vendor) {
                        const QString branch = r.param(QStringLiteral("branch"));
                        const QString id = r.param(QStringLiteral("id"));
                        if (!ownsBranch(*c, vendor, branch) || !branchMenuRow(*c, branch, id)) return notFound();
                        // The two tables are written together in storeBranchMenu, so they are
                        // cleared together; otherwise the lookup would go on naming a menu that
                        // the branch no longer has.
                        for (const char *sql :
                             {"DELETE FROM branch_menu_links WHERE id = ?", "DELETE FROM branch_menus WHERE id = ?"}) {
                            auto st = c->db().prepare(sql);
                            st.bind(1, id);
                            st.step();
                        }
                        return StandInCloud::ok(Json());
                    });
    // The ranking report the statistics screens read: branches and venues
    // from the stored orders, the others from their own stores.
    signedIn.answer("GET", "/v1/vendor/analytics/rankings", [c](const HttpRequest &r, const QString &vendor) {
        // A resource that is not known here is answered with an empty list and not with an error.
        Json items = Json::array();
        const QString resource = r.queryValue(u"resource");
        if (resource == QLatin1String("branches") || resource == QLatin1String("venues")) {
            items = placeRankings(*c, vendor, resource == QLatin1String("venues"));
        } else if (r.queryValue(u"resource") == QLatin1String("categories")) {
            items = standInCategoryRankings(*c, vendor);
        } else if (resource == QLatin1String("foods")) {
            items = standInFoodRankings(*c, vendor);
        } else if (r.queryValue(u"resource") == QLatin1String("bundles")) {
            items = standInBundleRankings(*c, vendor);
        } else if (r.queryValue(u"resource") == QLatin1String("employees")) {
            items = standInEmployeeRankings(*c, vendor);
        }
        return StandInCloud::ok(Json{{"items", items}});
    });
    signedIn.answer("GET", "/v1/vendor/branches/{branch}/menu-tree", [c](const HttpRequest &r, const QString &vendor) {
        const QString branch = r.param(QStringLiteral("branch"));
        if (!ownsBranch(*c, vendor, branch)) return notFound();
        // The branch's active menus, each with its categories and their foods.
        auto st = c->db().prepare("SELECT data FROM branch_menu_links WHERE branch_id = ? ORDER BY rowid");
        st.bind(1, branch);
        Json menus = Json::array();
        while (st.step()) {
            const Json link = common::json::parseStrict(st.get<QString>(0).toStdString());
            // A link without the flag counts as active.
            if (!link.value("is_active", true)) continue;
            const QString menuId = QString::fromStdString(link.value("menu_id", std::string()));
            const Json menu = catalogMenu(*c, vendor, menuId);
            Json categories = Json::array();
            // Goes from the menu to its categories and from each category to its foods, in the
            // order the catalog keeps. A food linked to two categories appears in both.
            for (auto cat : linkedRecords(*c, "menu_category", "category", menuId)) {
                Json foods = Json::array();
                for (const auto &food : linkedRecords(*c, "category_food", "food",
                                                      QString::fromStdString(cat.value("id", std::string())))) {
                    // The price may be stored as a number or as text, and both end up as a number:
                    // "45000" gives 45000.0. A missing price, text that is no number and any other
                    // type give 0.
                    const Json &raw = food.contains("base_price") ? food["base_price"] : Json("0");
                    const double price = raw.is_number()   ? raw.get<double>()
                                         : raw.is_string() ? QString::fromStdString(raw.get<std::string>()).toDouble()
                                                           : 0.0;
                    // A copy of the catalog's record, so its other fields are passed on. The three
                    // price names carry the same value, and the two availability flags follow the
                    // food's is_active.
                    Json item = food;
                    item["price"] = price;
                    item["base_price"] = price;
                    item["unit_price"] = price;
                    item["is_available"] = food.value("is_active", true);
                    item["is_orderable"] = food.value("is_active", true);
                    // Groups the vendor attached come from the modifier library as it is now.
                    std::vector<std::string> attached;
                    // Only the ids are taken from the food's stored groups; entries without a text
                    // id are passed over. The content is fetched afresh below, so a change in the
                    // library shows without saving the food again.
                    if (food.contains("modifier_groups") && food["modifier_groups"].is_array())
                        for (const Json &g : food["modifier_groups"])
                            if (g.is_object() && g.contains("id") && g["id"].is_string())
                                attached.push_back(g["id"].get<std::string>());
                    // A food with no attached groups is looked up by its own id, one with attached
                    // groups by theirs. Both lookups get the branch as well.
                    item["modifier_groups"] =
                        attached.empty() ? standInModifierGroups(*c, food.value("id", std::string()),
                                                                 s(r.param(QStringLiteral("branch"))))
                                         : standInModifierGroupsFor(*c, attached, s(r.param(QStringLiteral("branch"))));
                    foods.push_back(item);
                }
                // Inactive categories are kept and marked by their flag, unlike inactive menu
                // links, which are dropped above.
                categories.push_back(Json{{"id", cat.value("id", std::string())},
                                          {"name", cat.value("name", std::string())},
                                          {"slug", cat.value("slug", std::string())},
                                          {"sort_order", cat.value("sort_order", 0)},
                                          {"is_active", cat.value("is_active", true)},
                                          {"foods", foods}});
            }
            menus.push_back(
                Json{{"id", s(menuId)}, {"name", menu.value("name", std::string())}, {"categories", categories}});
        }
        return StandInCloud::ok(Json{{"menus", menus}});
    });
    signedIn.answer("GET", "/v1/vendor/branches/{branch}/menus/{id}/serve-hours",
                    [c](const HttpRequest &r, const QString &vendor) {
                        const QString branch = r.param(QStringLiteral("branch"));
                        if (!ownsBranch(*c, vendor, branch)) return notFound();
                        const auto row = branchMenuRow(*c, branch, r.param(QStringLiteral("id")));
                        if (!row) return notFound();
                        // An assignment stored without windows answers with an empty list.
                        return StandInCloud::ok(row->value("serve_hours", Json::array()));
                    });
    signedIn.answer(
        "PUT", "/v1/vendor/branches/{branch}/menus/{id}/serve-hours", [c](const HttpRequest &r, const QString &vendor) {
            const QString branch = r.param(QStringLiteral("branch"));
            if (!ownsBranch(*c, vendor, branch)) return notFound();
            auto row = branchMenuRow(*c, branch, r.param(QStringLiteral("id")));
            if (!row) return notFound();
            const Json b = bodyOf(r);
            if (!b.contains("hours") || !b["hours"].is_array())
                return invalidErrors(Json{{"hours", Json::array({"ساعات سرو معتبر نیست."})}});
            // The list that is sent replaces the stored one, so an empty list clears the windows.
            // Storing happens after the loop, which means one bad entry leaves the old windows in
            // place.
            Json hours = Json::array();
            for (const auto &h : b["hours"]) {
                const QString start = lenient::textFormOr(h, "starts_at");
                const QString end = lenient::textFormOr(h, "ends_at");
                // A missing day becomes -1 and is refused by the range check below, which allows 0
                // to 6. The start and end are not compared, so a window may run past midnight.
                const int day = h.value("day_of_week", -1);
                if (!clockTime().match(start).hasMatch() || !clockTime().match(end).hasMatch() || day < 0 || day > 6)
                    return invalidErrors(Json{{"hours", Json::array({"ساعات سرو معتبر نیست."})}});
                Json slot = h;
                // A window that is sent back with its id keeps it; only a new one is given an id.
                if (!slot.contains("id")) slot["id"] = s(newVenueId("sh-"));
                slot["branch_menu_id"] = (*row)["id"];
                hours.push_back(slot);
            }
            (*row)["serve_hours"] = hours;
            storeBranchMenu(*c, *row);
            return StandInCloud::ok(hours);
        });
}

namespace {} // namespace

// Applies one synced change and reports back in the result: "server_id" on success, "code" and
// "error_message" on refusal. Ownership and field checks are those of the web routes. An entity
// other than "branch" is handled as an update of an existing venue, and the action is not read
// there.
Json applyVenueSyncChange(StandInCloud &cloud, const QString &vendor, const QString &entity, const QString &action,
                          const QString &id, const Json &data) {
    StandInCloud *c = &cloud;
    const auto refused = [](const char *code, const QString &message) {
        Json e = Json::object();
        e["code"] = code;
        e["error_message"] = s(message);
        return e;
    };
    // The result has room for a single message, so the first error stands for them all.
    const auto firstError = [](const Json &errors) {
        for (auto it = errors.begin(); it != errors.end(); ++it)
            return QString::fromStdString(it.value()[0].get<std::string>());
        return QString();
    };
    Json body = data;
    // The id to act on comes as a separate argument, so the one in the data is dropped from the
    // copy.
    body.erase("id");
    if (entity == u"branch") {
        if (action == u"create") {
            const QString venue = lenient::textFormOr(data, "venue_id");
            // The venue is checked first, because the branch would otherwise be added under a
            // venue of another vendor.
            if (!venueById(*c, vendor, venue)) return refused("NOT_FOUND", QStringLiteral("مجموعه یافت نشد."));
            body.erase("venue_id");
            const Json errors = branchErrors(*c, body, {}, true);
            if (!errors.empty()) return refused("VALIDATION", firstError(errors));
            const QString newBranch = newVenueId("brn-");
            auto st =
                c->db().prepare("INSERT INTO branches (id, venue_id, name, slug, created_at) VALUES (?, ?, ?, ?, ?)");
            // The new id serves as the slug until writeBranch puts in one from the body. Reading
            // the name without a test is possible because branchErrors has just required it.
            st.bindAll(newBranch, venue, lenient::textForm(body, "name")->trimmed(), newBranch,
                       c->now().toString(Qt::ISODate));
            st.step();
            writeBranch(*c, newBranch, body);
            c->say(QStringLiteral("branch created by sync: ") + newBranch);
            // On creation this is the id made here, not the one the caller passed in.
            return Json{{"server_id", s(newBranch)}};
        }
        // From here on the branch must exist and belong to the vendor, which covers both deletion
        // and update.
        if (!ownsBranch(*c, vendor, id)) return refused("NOT_FOUND", QStringLiteral("شعبه یافت نشد."));
        body.erase("venue_id");
        if (action == u"delete") {
            auto st = c->db().prepare("DELETE FROM branches WHERE id = ?");
            st.bind(1, id);
            st.step();
            return Json{{"server_id", s(id)}};
        }
        const Json errors = branchErrors(*c, body, id, false);
        if (!errors.empty()) return refused("VALIDATION", firstError(errors));
        writeBranch(*c, id, body);
        return Json{{"server_id", s(id)}};
    }
    if (!venueById(*c, vendor, id)) return refused("NOT_FOUND", QStringLiteral("مجموعه یافت نشد."));
    const Json errors = venueErrors(*c, body, id, false);
    if (!errors.empty()) return refused("VALIDATION", firstError(errors));
    // Only the columns named in the change are written. The names come from this fixed list, so
    // they can be joined into the SQL.
    for (const char *k : {"name", "description", "out_of_stock_display"}) {
        if (!body.contains(k)) continue;
        auto st = c->db().prepare(std::string("UPDATE venues SET ") + k + " = ? WHERE id = ?");
        st.bind(1, lenient::textForm(body, k)).bind(2, id);
        st.step();
    }
    // Stored as JSON text, the form that venueJson parses.
    if (body.contains("types")) {
        auto st = c->db().prepare("UPDATE venues SET types = ? WHERE id = ?");
        st.bind(1, QString::fromStdString(body["types"].dump())).bind(2, id);
        st.step();
    }
    return Json{{"server_id", s(id)}};
}

void installVenueRoutes(StandInCloud &cloud) {
    // Has to come first: the handlers and the sample data rely on the columns that are added here.
    prepareSchema(cloud);
    installDomainGatewayRoutes(cloud);
    installDeliveryZoneRoutes(cloud);
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    const VendorRoutes signedIn{f, cloud};

    // ---- venues ----
    signedIn.answer("GET", "/v1/vendor/venues/pending-deletion", [c](const HttpRequest &, const QString &vendor) {
        // Lists what the normal venue list leaves out; a venue is always in exactly one of the
        // two.
        auto st = c->db().prepare(
            "SELECT * FROM venues WHERE vendor_id = ? AND deletion_scheduled_at IS NOT NULL ORDER BY id");
        st.bind(1, vendor);
        Json list = Json::array();
        while (st.step())
            list.push_back(venueJson(*c, st, vendor));
        return okPaged(list, 1);
    });
    signedIn.answer("GET", "/v1/vendor/venues", [c](const HttpRequest &r, const QString &vendor) {
        auto st = c->db().prepare(
            "SELECT * FROM venues WHERE vendor_id = ? AND deletion_scheduled_at IS NULL ORDER BY created_at, id");
        st.bind(1, vendor);
        Json list = Json::array();
        while (st.step())
            list.push_back(venueJson(*c, st, vendor));
        // The page number is only echoed in the meta block, as the list is sent whole.
        return okPaged(list, r.queryValue(u"page", QStringLiteral("1")).toInt());
    });
    signedIn.answer("POST", "/v1/vendor/venues", [c](const HttpRequest &r, const QString &vendor) {
        const Json b = bodyOf(r);
        const Json errors = venueErrors(*c, b, {}, true);
        if (!errors.empty()) return invalidErrors(errors);
        // The empty id makes this a check only, so a missing upload is reported before a venue is
        // created.
        if (const auto refused = attachVenuePictures(*c, {}, b)) return invalidErrors(*refused);
        const QString id = newVenueId("vnu-");
        // The venue's id stands in both when the name leaves no slug and when another venue
        // already has it. A second "Cafe Roma" gets a slug like "vnu-482913" instead of
        // "cafe-roma".
        QString slug = slugify(lenient::textFormOr(b, "name"), id);
        if (slugTaken(*c, "venues", slug, id)) slug = id;
        // The name can be read without a test in this statement because venueErrors has required
        // it. Missing types become a list with "restaurant", and a missing display becomes
        // "show_with_price".
        auto st = c->db().prepare("INSERT INTO venues (id, vendor_id, name, slug, description, types, "
                                  "out_of_stock_display, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, id)
            .bind(2, vendor)
            .bind(3, lenient::textForm(b, "name")->trimmed())
            .bind(4, slug)
            .bind(5, lenient::textForm(b, "description"))
            .bind(6, QString::fromStdString(b.value("types", Json::array({"restaurant"})).dump()))
            .bind(7, lenient::textForm(b, "out_of_stock_display").value_or(QStringLiteral("show_with_price")))
            .bind(8, c->now().toString(Qt::ISODate));
        st.step();
        // Now that the row exists, the same call writes the picture columns.
        if (const auto refused = attachVenuePictures(*c, id, b)) return invalidErrors(*refused);
        c->say(QStringLiteral("venue created: ") + id);
        // Reads the venue back, so the answer has the same form as the GET, with its branches,
        // counts and eligibility.
        return StandInCloud::ok(*venueById(*c, vendor, id));
    });
    signedIn.answer("GET", "/v1/vendor/venues/{id}", [c](const HttpRequest &r, const QString &vendor) {
        const auto v = venueById(*c, vendor, r.param(QStringLiteral("id")));
        return v ? StandInCloud::ok(*v) : notFound();
    });
    signedIn.answer("PUT", "/v1/vendor/venues/{id}", [c](const HttpRequest &r, const QString &vendor) {
        const QString id = r.param(QStringLiteral("id"));
        if (!venueById(*c, vendor, id)) return notFound();
        const Json b = bodyOf(r);
        const Json errors = venueErrors(*c, b, id, false);
        if (!errors.empty()) return invalidErrors(errors);
        // Comes before the other columns are written, so an upload that is not found refuses the
        // save with the venue unchanged.
        if (const auto refused = attachVenuePictures(*c, id, b)) return invalidErrors(*refused);
        for (const char *k : {"name", "description", "out_of_stock_display"}) {
            if (!b.contains(k)) continue;
            auto st = c->db().prepare(std::string("UPDATE venues SET ") + k + " = ? WHERE id = ?");
            auto value = lenient::textForm(b, k);
            // The validator looks at the trimmed name, so the trimmed name is also what gets
            // stored, as on creation.
            if (value && std::string(k) == "name") value = value->trimmed();
            st.bind(1, value).bind(2, id);
            st.step();
        }
        // Types are a list and are stored as JSON text, so they cannot go through the loop for
        // plain text above.
        if (b.contains("types")) {
            auto st = c->db().prepare("UPDATE venues SET types = ? WHERE id = ?");
            st.bind(1, QString::fromStdString(b["types"].dump())).bind(2, id);
            st.step();
        }
        auto st = c->db().prepare("UPDATE venues SET updated_at = ? WHERE id = ?");
        st.bind(1, c->now().toString(Qt::ISODate)).bind(2, id);
        st.step();
        return StandInCloud::ok(*venueById(*c, vendor, id));
    });
    signedIn.answer("POST", "/v1/vendor/venues/{id}/delete/request-otp",
                    [c](const HttpRequest &r, const QString &vendor) {
                        const QString id = r.param(QStringLiteral("id"));
                        if (!venueById(*c, vendor, id)) return notFound();
                        // Always five digits, from 10000 to 99998. The venue id is the primary key
                        // of the table, so a new request replaces the earlier code.
                        const QString code = QString::number(QRandomGenerator::global()->bounded(10000, 99999));
                        auto st = c->db().prepare("INSERT OR REPLACE INTO venue_delete_codes VALUES (?, ?)");
                        st.bind(1, id).bind(2, code);
                        st.step();
                        // No message is sent to a phone here; the code goes to the cloud's say()
                        // so that it can be used in the next step.
                        c->say(QStringLiteral("venue deletion code for %1: %2").arg(id, code));
                        return StandInCloud::ok(Json{{"resend_in", 60}}, QStringLiteral("کد تایید ارسال شد."));
                    });
    signedIn.answer("DELETE", "/v1/vendor/venues/{id}", [c](const HttpRequest &r, const QString &vendor) {
        const QString id = r.param(QStringLiteral("id"));
        if (!venueById(*c, vendor, id)) return notFound();
        const QString given = lenient::textForm(bodyOf(r), "otp_code").value_or(QString());
        auto st = c->db().prepare("SELECT code FROM venue_delete_codes WHERE venue_id = ?");
        st.bind(1, id);
        // A venue for which no code was requested is refused in the same way as a wrong code. The
        // test for a row has to come first, since there is no value to read without one.
        if (!st.step() || st.get<QString>(0) != given)
            return invalidErrors(Json{{"otp_code", Json::array({"کد تایید نادرست است."})}});
        // A code is good for one deletion. A wrong attempt returns above and leaves it in place.
        auto del = c->db().prepare("DELETE FROM venue_delete_codes WHERE venue_id = ?");
        del.bind(1, id);
        del.step();
        // The venue is only marked: its row and its branches stay, it leaves the normal lists, and
        // clearing this column in the cancel route brings it back.
        auto up = c->db().prepare("UPDATE venues SET deletion_scheduled_at = ? WHERE id = ?");
        up.bind(1, c->now().toString(Qt::ISODate)).bind(2, id);
        up.step();
        return StandInCloud::ok(*venueById(*c, vendor, id));
    });
    signedIn.answer("POST", "/v1/vendor/venues/{id}/cancel-delete", [c](const HttpRequest &r, const QString &vendor) {
        const QString id = r.param(QStringLiteral("id"));
        if (!venueById(*c, vendor, id)) return notFound();
        // Clearing the mark also succeeds for a venue that was not scheduled. The used code is not
        // restored, so a new deletion needs a new request.
        auto up = c->db().prepare("UPDATE venues SET deletion_scheduled_at = NULL WHERE id = ?");
        up.bind(1, id);
        up.step();
        return StandInCloud::ok(*venueById(*c, vendor, id));
    });

    // ---- branches ----
    signedIn.answer("GET", "/v1/vendor/branches/all", [c](const HttpRequest &r, const QString &vendor) {
        // Fifteen a page, as the cloud pages it.
        const Json all = branchesWhere(*c, vendor, {}, {});
        // Text that is no number reads as 0 and is raised to 1, as are negative pages.
        const int page = std::max(1, r.queryValue(u"page", QStringLiteral("1")).toInt());
        const int total = static_cast<int>(all.size());
        Json slice = Json::array();
        // With 20 branches, page 1 takes indexes 0 to 14 and page 2 takes 15 to 19. Page 3 would
        // start at 30, past the end, and gives an empty list.
        for (int i = (page - 1) * 15; i < std::min(total, page * 15); ++i)
            slice.push_back(all[i]);
        Json body = Json::object();
        body["data"] = slice;
        body["meta"] = pageMeta(page, total);
        // Rounds up: (20 + 14) / 15 is 2 and (15 + 14) / 15 is 1. The lower limit of 1 covers a
        // vendor without branches.
        body["meta"]["last_page"] = std::max(1, (total + 14) / 15);
        return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
    });
    signedIn.answer("GET", "/v1/vendor/branches", [c](const HttpRequest &, const QString &vendor) {
        // Despite the path, the answer is a list of venues, each with its branches inside; the
        // flat list is the route above.
        auto st = c->db().prepare(
            "SELECT * FROM venues WHERE vendor_id = ? AND deletion_scheduled_at IS NULL ORDER BY created_at, id");
        st.bind(1, vendor);
        Json list = Json::array();
        while (st.step())
            list.push_back(venueJson(*c, st, vendor));
        return StandInCloud::ok(list);
    });
    signedIn.answer("GET", "/v1/vendor/venues/{venue}/branches", [c](const HttpRequest &r, const QString &vendor) {
        const QString venue = r.param(QStringLiteral("venue"));
        if (!venueById(*c, vendor, venue)) return notFound();
        // The venue filter is set and the branch filter is empty, so the list holds this venue's
        // branches only.
        return okPaged(branchesWhere(*c, vendor, venue, {}), r.queryValue(u"page", QStringLiteral("1")).toInt());
    });
    signedIn.answer(
        "GET", "/v1/vendor/venues/{venue}/branches/{branch}", [c](const HttpRequest &r, const QString &vendor) {
            const auto b = branchById(*c, vendor, r.param(QStringLiteral("venue")), r.param(QStringLiteral("branch")));
            return b ? StandInCloud::ok(*b) : notFound();
        });
    signedIn.answer("POST", "/v1/vendor/venues/{venue}/branches", [c](const HttpRequest &r, const QString &vendor) {
        const QString venue = r.param(QStringLiteral("venue"));
        if (!venueById(*c, vendor, venue)) return notFound();
        const Json b = bodyOf(r);
        const Json errors = branchErrors(*c, b, {}, true);
        if (!errors.empty()) return invalidErrors(errors);
        const QString id = newVenueId("brn-");
        // Inserts only what a row needs, because writeBranch works with updates and expects the
        // row to exist. It then fills in the rest of the body.
        auto st = c->db().prepare("INSERT INTO branches (id, venue_id, name, created_at) VALUES (?, ?, ?, ?)");
        st.bind(1, id)
            .bind(2, venue)
            .bind(3, lenient::textForm(b, "name")->trimmed())
            .bind(4, c->now().toString(Qt::ISODate));
        st.step();
        writeBranch(*c, id, b);
        // Runs after writeBranch, which may have written an empty slug from the body. The branch's
        // id takes its place; ids are unique, so it needs no further check.
        if (lenient::textFormOr(b, "slug").isEmpty()) {
            auto slug = c->db().prepare("UPDATE branches SET slug = ? WHERE id = ?");
            slug.bind(1, id).bind(2, id);
            slug.step();
        }
        c->say(QStringLiteral("branch created: ") + id);
        return StandInCloud::ok(*branchById(*c, vendor, venue, id));
    });
    signedIn.answer("PUT", "/v1/vendor/venues/{venue}/branches/{branch}",
                    [c](const HttpRequest &r, const QString &vendor) {
                        const QString venue = r.param(QStringLiteral("venue"));
                        const QString id = r.param(QStringLiteral("branch"));
                        // Finds the branch only under the venue in the path, which also settles
                        // that it belongs to the vendor.
                        if (!branchById(*c, vendor, venue, id)) return notFound();
                        const Json b = bodyOf(r);
                        const Json errors = branchErrors(*c, b, id, false);
                        if (!errors.empty()) return invalidErrors(errors);
                        // A partial save: fields that the body leaves out keep their values, as
                        // writeBranch touches only the keys that are present.
                        writeBranch(*c, id, b);
                        return StandInCloud::ok(*branchById(*c, vendor, venue, id));
                    });
    signedIn.answer("DELETE", "/v1/vendor/venues/{venue}/branches/{branch}",
                    [c](const HttpRequest &r, const QString &vendor) {
                        const QString venue = r.param(QStringLiteral("venue"));
                        const QString id = r.param(QStringLiteral("branch"));
                        if (!branchById(*c, vendor, venue, id)) return notFound();
                        auto st = c->db().prepare("DELETE FROM branches WHERE id = ?");
                        st.bind(1, id);
                        st.step();
                        return StandInCloud::ok(nullptr, QStringLiteral("شعبه حذف شد."));
                    });

    // ---- map tiles ----
    f.answerWith("GET", "/tiles/{z}/{x}/{y}", [](const HttpRequest &r) {
        bool ok1 = false, ok2 = false, ok3 = false;
        const int z = r.param(QStringLiteral("z")).toInt(&ok1);
        const int x = r.param(QStringLiteral("x")).toInt(&ok2);
        // The last part may carry a file ending, so only the text before the first dot is read:
        // "412.png" gives 412. These tiles are registered without the vendor check, so a map can
        // load them without signing in.
        const int y = r.param(QStringLiteral("y")).section(u'.', 0, 0).toInt(&ok3);
        if (!ok1 || !ok2 || !ok3 || z < 0 || z > 20) return StandInCloud::error(404, QStringLiteral("No such tile."));
        return HttpResponse::bytes(200, tilePng(z, x, y), "image/png");
    });

    // ---- opening hours ----
    signedIn.answer("GET", "/v1/vendor/branches/{branch}/operating-hours",
                    [c](const HttpRequest &r, const QString &vendor) {
                        const QString id = r.param(QStringLiteral("branch"));
                        if (!ownsBranch(*c, vendor, id)) return notFound();
                        auto st = c->db().prepare("SELECT hours FROM branch_hours WHERE branch_id = ?");
                        st.bind(1, id);
                        // A branch whose hours were never set is answered with an empty list.
                        Json hours = Json::array();
                        if (st.step()) hours = common::json::parseStrict(st.get<QString>(0).toStdString());
                        // The times are fixed-width "HH:MM", so comparing them as text gives their
                        // order in the day. "18:00" to "02:00" is overnight because "18:00" >
                        // "02:00"; "08:00" to "23:00" is not, and equal times are not either.
                        for (auto &h : hours)
                            h["is_overnight"] = h["starts_at"].get<std::string>() > h["ends_at"].get<std::string>();
                        return StandInCloud::ok(hours);
                    });
    signedIn.answer("PUT", "/v1/vendor/branches/{branch}/operating-hours",
                    [c](const HttpRequest &r, const QString &vendor) {
                        const QString id = r.param(QStringLiteral("branch"));
                        if (!ownsBranch(*c, vendor, id)) return notFound();
                        const Json b = bodyOf(r);
                        if (!b.contains("hours") || !b["hours"].is_array())
                            return invalidErrors(Json{{"hours", Json::array({"ساعات کاری معتبر نیست."})}});
                        Json hours = Json::array();
                        static const QRegularExpression time(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
                        // Each entry has to pass before anything is stored, so one bad time or day
                        // refuses the whole list. A missing day reads as -1 and fails. Extra keys
                        // of an entry are kept as sent.
                        for (const auto &h : b["hours"]) {
                            Json slot = h;
                            const QString start = lenient::textFormOr(h, "starts_at");
                            const QString end = lenient::textFormOr(h, "ends_at");
                            const int day = h.value("day_of_week", -1);
                            if (!time.match(start).hasMatch() || !time.match(end).hasMatch() || day < 0 || day > 6)
                                return invalidErrors(Json{{"hours", Json::array({"ساعات کاری معتبر نیست."})}});
                            if (!slot.contains("id")) slot["id"] = s(newVenueId("oh-"));
                            hours.push_back(slot);
                        }
                        // One row per branch holds the whole week, so this save replaces all the
                        // earlier hours, and an empty list clears them.
                        auto st = c->db().prepare("INSERT OR REPLACE INTO branch_hours VALUES (?, ?)");
                        st.bind(1, id).bind(2, QString::fromStdString(hours.dump()));
                        st.step();
                        // Worked out after the row is stored, in the same way as in the GET, so
                        // the answer does not depend on a flag the client may have sent.
                        for (auto &h : hours)
                            h["is_overnight"] = h["starts_at"].get<std::string>() > h["ends_at"].get<std::string>();
                        return StandInCloud::ok(hours);
                    });
    installBranchMenuRoutes(cloud);
}

} // namespace qiro::testkit
