// The stand-in's tables, sections, seatings and QR codes: two sections and a
// dozen tables in the centre branch (one table in the north branch), a QR code
// per table with its landing link, a few printed labels waiting to be claimed,
// and saved designs. Kept in the stand-in's SQLite file.

#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

// Prefix of the landing link: a code's public_url is this text with the code's own text straight
// after it, so the closing slash has to stay.
const QString kLanding = QStringLiteral("https://menu.qiro.ir/qr/");

const QString kTableNotFound = QStringLiteral("میز مورد نظر یافت نشد.");
const QString kSessionNotFound = QStringLiteral("یافت نشد.");

// A branch menu assigned with its table groups names them itself: the group's
// list of branch menus follows those assignments, so both sides tell the same.
void linkAssignedBranchMenus(StandInCloud &cloud, Json &group) {
    // Asks SQLite's own catalogue first, because preparing a select on a table that does not exist
    // fails. Without the table the group keeps the list it was stored with.
    auto exists =
        cloud.db().prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'branch_menu_links'");
    if (!exists.step() || exists.get<int>(0) == 0) return;
    const QString groupId = lenient::idOr(group, "id");
    Json menus =
        group.contains("branch_menus") && group["branch_menus"].is_array() ? group["branch_menus"] : Json::array();
    // Rowid order gives the menus added below a steady order from one read to the next.
    auto links = cloud.db().prepare("SELECT data FROM branch_menu_links WHERE branch_id = ? ORDER BY rowid");
    links.bind(1, lenient::idOr(group, "branch_id"));
    while (links.step()) {
        const Json link = common::json::parseStrict(links.get<QString>(0).toStdString());
        if (!link.is_object() || !link.contains("table_group_ids") || !link["table_group_ids"].is_array()) continue;
        const QString linkId = lenient::idOr(link, "id");
        bool listed = false;
        // idOr reads a value by its key, so a bare id from the array is wrapped in a small object
        // first. Ids then compare as text on both sides.
        for (const Json &id : link["table_group_ids"])
            if (lenient::idOr(Json::object({{"v", id}}), "v") == groupId) listed = true;
        // Takes this link's menu out of the list first, whether it is held as an object or as a
        // bare id, and adds it again below when the link names the group. This way a menu the
        // group already had is not listed twice, and one the link no longer gives to this group
        // drops out.
        Json kept = Json::array();
        for (const Json &m : menus)
            if (!(m.is_object() ? lenient::idOr(m, "id") == linkId
                                : lenient::idOr(Json::object({{"v", m}}), "v") == linkId))
                kept.push_back(m);
        if (listed) {
            // The link's own display name comes first, then the name of the menu it carries. With
            // neither, the name is answered as null.
            Json name = link.value("display_name", Json());
            if (!name.is_string() && link.contains("menu") && link["menu"].is_object())
                name = link["menu"].value("name", Json());
            kept.push_back(Json::object({{"id", s(linkId)}, {"name", name}, {"show_online", true}}));
        }
        menus = std::move(kept);
    }
    group["branch_menus"] = menus;
}

// A group saved with its branch menus: the branch menus that name their groups
// follow it, so the next read of either side tells the same.
void followGroupBranchMenus(StandInCloud &cloud, const Json &group) {
    auto exists =
        cloud.db().prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'branch_menu_links'");
    if (!exists.step() || exists.get<int>(0) == 0) return;
    const QString groupId = lenient::idOr(group, "id");
    // The ids of the branch menus the group was saved with, as a set. A group without the list, or
    // with an empty one, chooses none, so its id is taken out of each link that names its groups.
    QSet<QString> chosen;
    if (group.contains("branch_menus") && group["branch_menus"].is_array())
        for (const Json &m : group["branch_menus"])
            chosen.insert(m.is_object() ? lenient::idOr(m, "id") : lenient::idOr(Json::object({{"v", m}}), "v"));
    // Changed links are gathered here and written after the loop, so that no row is updated while
    // the select is still stepping through the same table.
    std::vector<std::pair<QString, Json>> changed;
    auto links = cloud.db().prepare("SELECT id, data FROM branch_menu_links WHERE branch_id = ? ORDER BY rowid");
    links.bind(1, lenient::idOr(group, "branch_id"));
    while (links.step()) {
        const QString linkId = links.get<QString>(0);
        Json link = common::json::parseStrict(links.get<QString>(1).toStdString());
        // A link that holds no array of groups is left alone, the same test as in
        // linkAssignedBranchMenus, so both directions treat the same links as naming their groups.
        if (!link.is_object() || !link.contains("table_group_ids") || !link["table_group_ids"].is_array()) continue;
        // Rebuilds the link's list in its old order. With groups [A, B] and group A saved without
        // this menu, the result is [B]. With [B] and A saved with the menu, A goes to the end: [B,
        // A]. If A was already there and is still chosen, the list comes out equal and nothing is
        // written.
        Json ids = Json::array();
        bool had = false;
        for (const Json &id : link["table_group_ids"]) {
            if (lenient::idOr(Json::object({{"v", id}}), "v") == groupId) {
                had = true;
                if (!chosen.contains(linkId)) continue;
            }
            ids.push_back(id);
        }
        if (!had && chosen.contains(linkId)) ids.push_back(s(groupId));
        if (ids == link["table_group_ids"]) continue;
        link["table_group_ids"] = std::move(ids);
        changed.emplace_back(linkId, std::move(link));
    }
    for (const auto &[linkId, link] : changed) {
        auto u = cloud.db().prepare("UPDATE branch_menu_links SET data = ? WHERE id = ?");
        u.bind(1, QString::fromStdString(link.dump()));
        u.bind(2, linkId);
        u.step();
    }
}

// What a seating change came to: the answer's data, or the cloud's refusal
// (a 422 names its field).
struct SeatingOutcome {
    int status = 200;
    QString field;
    QString message;
    Json data;

    // Fills no field name, so it suits the refusals that are not a 422; extendTime builds its 422
    // by hand to name the field.
    static SeatingOutcome refused(int status, const QString &message) { return {status, {}, message, {}}; }
    bool ok() const { return status < 300; }
    HttpResponse answer() const {
        if (ok()) return StandInCloud::ok(data);
        // The byte array made by toLatin1 lives until the end of this whole statement, so the
        // pointer holds for the length of the call. It must not be kept in a variable of its own.
        if (status == 422) return invalid(field.toLatin1().constData(), message);
        return StandInCloud::error(status, message);
    }
};

// Everything the routes serve, held in memory as JSON arrays in the shape in which it is answered.
// A seating has no list of its own: it sits inside its table under "active_session", so removing a
// table removes its seating too. The names of branches and sections are not stored in a table but
// added on the way out by tableOut, so a renamed section shows at once.
struct TablesStore {
    Json groups = Json::array();
    Json tables = Json::array();
    Json codes = Json::array();
    Json presets = Json::array();
    Json labels = Json::array(); // printed codes not yet claimed
    int counter = 100;

    // One counter serves each prefix, so a number is handed out once: the first ids are 101, 102
    // and so on. This matters for codes, because addCodeFor builds a code's id from its table's
    // number. Table tbl-101 takes qrc-101, and a later nextId("qrc-") cannot come to the same id.
    QString nextId(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++counter); }

    void seed() {
        const auto group = [&](const char *id, const char *name, int order, Json menus) {
            groups.push_back(Json::object({{"id", id},
                                           {"vendor_id", s(standin::kVendorId)},
                                           {"venue_id", s(standin::kVenueId)},
                                           {"branch_id", s(standin::kBranchCenterId)},
                                           {"name", name},
                                           {"description", nullptr},
                                           {"sort_order", order},
                                           {"is_active", true},
                                           {"branch_menus", menus},
                                           {"printers", Json::array()}}));
        };
        group("tgr-0001", "سالن اصلی", 1,
              Json::array({Json::object({{"id", "bmn-0001"}, {"name", "منوی اصلی"}, {"show_online", true}})}));
        group("tgr-0002", "تراس", 2, Json::array());
        seedPresets();
        // Tables 1 and 2 get tbl-0001 and tbl-0002, and the rest go on from tbl-0103 to tbl-0112,
        // which leaves tbl-0003 for the north branch's table below. Seats follow the number: a
        // multiple of three has 6, another even number 2, the others 4. So table 3 has 6, table 4
        // has 2 and table 5 has 4.
        for (int i = 1; i <= 12; ++i) {
            const QString id =
                i <= 2 ? QStringLiteral("tbl-000%1").arg(i) : QStringLiteral("tbl-01%1").arg(i, 2, 10, QChar(u'0'));
            addTable(id, standin::kBranchCenterId, QString::number(i), i <= 8 ? "tgr-0001" : "tgr-0002",
                     i % 3 == 0 ? 6 : (i % 2 == 0 ? 2 : 4));
        }
        // The number 1 is used a second time here; numbers have to differ only within one branch,
        // as checkTable has it.
        addTable(QStringLiteral("tbl-0003"), standin::kBranchNorthId, QStringLiteral("1"), nullptr, 6);
        // One table is seated, to show the seats and the timer.
        Json &seated = tables[2];
        // Index 2 is the centre's table 3, tbl-0103, with six seats. Seated 40 minutes ago for 90,
        // it has about 50 minutes left at the time of seeding. The reference is taken after the
        // last addTable, since adding to the array may move its elements.
        seated["active_session"] =
            Json::object({{"id", "ses-0001"},
                          {"table_id", seated["id"]},
                          {"status", "occupied"},
                          {"occupied_seats", 3},
                          {"session_duration_minutes", 90},
                          {"seated_at", s(QDateTime::currentDateTime().addSecs(-40 * 60).toString(Qt::ISODateWithMs))},
                          {"is_active", true}});
        // Written in capitals because the claim route turns what was typed into capitals before it
        // looks here.
        for (const char *label : {"QRO-8KM72P", "QRO-4TX19Q", "QRO-7WB55L", "QRO-5VN84C"})
            labels.push_back(label);
    }

    // Adds the table together with its QR code. A null group means a table without a section,
    // stored as a JSON null so that the key is there for addCodeFor to copy.
    void addTable(const QString &id, const QString &branch, const QString &number, const char *group, int capacity) {
        Json t = Json::object({{"id", s(id)},
                               {"table_number", s(number)},
                               {"name", nullptr},
                               {"branch_id", s(branch)},
                               {"venue_id", s(standin::kVenueId)},
                               {"table_group_id", group ? Json(group) : Json(nullptr)},
                               {"capacity", capacity},
                               {"seating_duration_minutes", 90},
                               {"is_active", true},
                               {"is_joined_child", false},
                               {"active_orders_count", 0},
                               {"active_orders_total", 0}});
        tables.push_back(t);
        addCodeFor(t);
    }

    // The service's built-in designs; the vendor's own are added after them.
    void seedPresets() {
        // Each design is stored in two parts, "design" for the code's own look and "card_frame"
        // for the card around it. The arguments fill the parts that differ; the white background,
        // the eye ball and the card's texts are shared.
        const auto preset = [&](const char *id, const char *key, const char *name, const char *dots, const char *frame,
                                const char *fg, const char *accent, const char *tmpl, int order) {
            Json design = Json::object({{"dot_style", dots},
                                        {"eye_frame_style", frame},
                                        {"eye_ball_style", "circle"},
                                        {"fg_color", fg},
                                        {"bg_color", "#FFFFFF"},
                                        {"error_correction_level", "M"}});
            Json card = Json::object({{"template", tmpl},
                                      {"header_text", "منوی دیجیتال"},
                                      {"subheader_text", "برای مشاهده منو و ثبت سفارش اسکن کنید"},
                                      {"accent_color", accent}});
            presets.push_back(Json::object({{"id", id},
                                            {"key", key},
                                            {"name", name},
                                            {"description", nullptr},
                                            {"is_system", true},
                                            {"is_default", false},
                                            {"sort_order", order},
                                            {"config", Json::object({{"design", design}, {"card_frame", card}})}}));
        };
        preset("qrp-0001", "classic", "کلاسیک تیره", "rounded", "rounded", "#1E293B", "#2563EB", "classic_card", 1);
        preset("qrp-0002", "table_tent", "استند میز سبز", "dots", "circle", "#059669", "#059669", "table_tent", 2);
        preset("qrp-0003", "badge", "بج بنفش", "classy", "leaf", "#7C3AED", "#DB2777", "modern_badge", 3);
    }

    // The table must already have its id, branch_id and table_group_id: it is read here as a const
    // object, and reading an absent key that way is undefined in the JSON library. The section may
    // be null.
    void addCodeFor(const Json &t) {
        // mid(4) cuts off "tbl-": table tbl-0103 gets the code text QRT-0103 and, below, the id
        // qrc-0103.
        const QString code = QStringLiteral("QRT-%1").arg(lenient::idOr(t, "id").mid(4));
        codes.push_back(Json::object({{"id", s(QStringLiteral("qrc-") + lenient::idOr(t, "id").mid(4))},
                                      {"name", s(QStringLiteral("میز ") + lenient::idOr(t, "table_number"))},
                                      {"type", "table"},
                                      {"venue_id", s(standin::kVenueId)},
                                      {"branch_id", t["branch_id"]},
                                      {"table_group_id", t["table_group_id"]},
                                      {"table_id", t["id"]},
                                      {"status", "active"},
                                      {"code", s(code)},
                                      {"public_url", s(kLanding + code)}}));
    }

    // The pointer leads into the list itself, so a change through it changes the store. Adding to
    // or erasing from that list may move its elements, so the pointer must not be used after that.
    // Null when no item has the id.
    Json *find(Json &list, const QString &id) {
        for (Json &item : list)
            if (lenient::idOr(item, "id") == id) return &item;
        return nullptr;
    }
    // The head's joined tables point to it, with their numbers and the
    // cluster's seats; a table no longer listed is its own again.
    void relinkCluster(Json &head) {
        const QString headId = lenient::idOr(head, "id");
        Json &session = head["active_session"];
        QStringList ids;
        for (const Json &id : session.value("joined_table_ids", Json::array()))
            if (id.is_string()) ids << QString::fromStdString(id.get<std::string>());
        Json info = Json::array();
        // The sum starts with the head's own seats, and a table with no whole number for its
        // capacity counts as 4. Table 3 with 6 seats joined by table 4 with 2 gives a
        // total_capacity of 8.
        int capacity = head["capacity"].is_number_integer() ? head["capacity"].get<int>() : 4;
        QStringList numbers{lenient::idOr(head, "table_number")};
        // Goes through the stored tables and not the id list, so the joined numbers come in the
        // store's order after the head's, and an id that matches no table adds neither seats nor a
        // number.
        for (Json &t : tables) {
            const QString id = lenient::idOr(t, "id");
            if (ids.contains(id)) {
                t["is_joined_child"] = true;
                t["joined_parent_table_id"] = s(headId);
                t["joined_parent_table_number"] = head["table_number"];
                info.push_back(Json::object({{"id", t["id"]},
                                             {"table_number", t["table_number"]},
                                             {"name", t.value("name", Json())},
                                             {"capacity", t.value("capacity", Json())}}));
                capacity += t["capacity"].is_number_integer() ? t["capacity"].get<int>() : 4;
                numbers << lenient::idOr(t, "table_number");
            } else if (lenient::idOr(t, "joined_parent_table_id") == headId) {
                t["is_joined_child"] = false;
                t.erase("joined_parent_table_id");
                t.erase("joined_parent_table_number");
            }
        }
        session["joined_tables"] = info;
        session["total_capacity"] = capacity;
        session["all_table_numbers"] = s(numbers.join(QStringLiteral("، ")));
    }

    // Goes by the seating's id, not the table's. Free tables, where active_session is absent or
    // not an object, are passed over.
    Json *tableOfSession(const QString &sessionId) {
        for (Json &t : tables)
            if (t.contains("active_session") && t["active_session"].is_object() &&
                lenient::idOr(t["active_session"], "id") == sessionId)
                return &t;
        return nullptr;
    }

    // ---- seating changes: the routes and the offline sync apply the same code ----

    Json *seatedTable(const QString &sessionId) { return sessionId.isEmpty() ? nullptr : tableOfSession(sessionId); }

    // Seats guests at a free table. What the body leaves out gets a default: occupied, one seat,
    // 90 minutes, counted from now. The guest's name, phone and the notes are copied only when
    // sent, so the seating has no empty keys for them.
    SeatingOutcome startSession(const QString &tableId, const Json &body) {
        Json *t = find(tables, tableId);
        if (!t) return SeatingOutcome::refused(404, kTableNotFound);
        // Only an object counts as a seating, so a table whose active_session is null can be
        // seated. A second start is refused and leaves the seating in place, as the id is drawn
        // after this test.
        if (t->contains("active_session") && (*t)["active_session"].is_object())
            return SeatingOutcome::refused(409, QStringLiteral("این میز هم‌اکنون مهمان دارد"));
        Json session = Json::object({{"id", s(nextId("ses-"))},
                                     {"table_id", (*t)["id"]},
                                     {"status", body.value("status", std::string("occupied"))},
                                     {"occupied_seats", body.value("occupied_seats", 1)},
                                     {"session_duration_minutes", body.value("session_duration_minutes", 90)},
                                     {"seated_at", s(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))},
                                     {"is_active", true}});
        for (const char *k : {"customer_name", "customer_phone", "table_notes"})
            if (body.contains(k)) session[k] = body[k];
        (*t)["active_session"] = session;
        return {200, {}, {}, session};
    }

    // Frees the table and answers it as it then stands. Releasing a table that is already free
    // succeeds too, so a repeated release does no harm.
    SeatingOutcome release(const QString &tableId) {
        Json *t = find(tables, tableId);
        if (!t) return SeatingOutcome::refused(404, kTableNotFound);
        if (t->contains("active_session") && (*t)["active_session"].is_object()) {
            // The cluster's tables are freed with it.
            (*t)["active_session"]["joined_table_ids"] = Json::array();
            relinkCluster(*t);
        }
        t->erase("active_session");
        (*t)["is_joined_child"] = false;
        return {200, {}, {}, tableOut(*t)};
    }

    // Makes the table the head of a cluster, or changes the cluster it heads. A free head is given
    // a new seating; a seated one keeps its id and its seated_at, so its timer runs on.
    SeatingOutcome join(const QString &tableId, const Json &body) {
        Json *t = find(tables, tableId);
        if (!t) return SeatingOutcome::refused(404, kTableNotFound);
        const Json ids = body.value("secondary_table_ids", Json::array());
        // The list is the cluster's whole list: a table left out is detached.
        Json session = t->contains("active_session") && (*t)["active_session"].is_object()
                           ? (*t)["active_session"]
                           : Json::object({{"id", s(nextId("ses-"))},
                                           {"table_id", (*t)["id"]},
                                           {"session_duration_minutes", 90},
                                           {"seated_at", s(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))},
                                           {"is_active", true}});
        // Status and guests are set on each join, also for a seating that was there before:
        // without guest_count in the body the seat count becomes 1.
        session["status"] = body.value("status", std::string("occupied"));
        session["occupied_seats"] = body.value("guest_count", 1);
        // With [4, 5] joined before and [5] sent now, relinkCluster lets table 4 go. An empty list
        // lets the whole cluster go, while the head stays seated and is_joined_cluster turns
        // false.
        session["joined_table_ids"] = ids;
        session["is_joined_cluster"] = !ids.empty();
        (*t)["active_session"] = session;
        // Has to come after the seating is put back in the table, because relinkCluster reads and
        // fills the one stored there. The answer is read from the table again for the same reason:
        // the local copy has no joined_tables or totals.
        relinkCluster(*t);
        return {200, {}, {}, (*t)["active_session"]};
    }

    // The table in tableId is the head; the one to let go is named in the body. The head's seating
    // goes on, even when its last joined table leaves.
    SeatingOutcome unjoin(const QString &tableId, const Json &body) {
        Json *t = find(tables, tableId);
        if (!t || !t->contains("active_session")) return SeatingOutcome::refused(404, kTableNotFound);
        const QString child = lenient::idOr(body, "table_id");
        Json kept = Json::array();
        // Keeps the ids that differ from the one named: [tbl-0104, tbl-0105] without tbl-0104
        // leaves [tbl-0105]. When the body names no table, nothing is kept and the whole cluster
        // is let go.
        for (const Json &id : (*t)["active_session"].value("joined_table_ids", Json::array()))
            if (!child.isEmpty() && id.is_string() && QString::fromStdString(id.get<std::string>()) != child)
                kept.push_back(id);
        (*t)["active_session"]["joined_table_ids"] = kept;
        (*t)["active_session"]["is_joined_cluster"] = !kept.empty();
        relinkCluster(*t);
        return {200, {}, {}, (*t)["active_session"]};
    }

    // Sets the full length of the seating and does not add to it: a seating of 90 minutes sent 120
    // lasts 120, counted from its unchanged seated_at.
    SeatingOutcome extendTime(const QString &sessionId, const Json &body) {
        Json *t = seatedTable(sessionId);
        if (!t) return SeatingOutcome::refused(404, kSessionNotFound);
        // The presence of the key is tested first, since the body is const and an absent key may
        // not be read from it. Zero, negative and non-integer lengths are refused, and the old
        // length stays.
        if (!body.contains("session_duration_minutes") || !body["session_duration_minutes"].is_number_integer() ||
            body["session_duration_minutes"].get<int>() <= 0)
            return {422, QStringLiteral("session_duration_minutes"), QStringLiteral("مدت نشستن نامعتبر است."), {}};
        (*t)["active_session"]["session_duration_minutes"] = body["session_duration_minutes"];
        return {200, {}, {}, (*t)["active_session"]};
    }

    // Merges the body into the seating key by key: a key that was sent replaces the old value or
    // is added, and the others stay. Whatever the body holds ends up in the seating, which is why
    // applyStandInTableSync strips its own keys before it calls this.
    SeatingOutcome updateSession(const QString &sessionId, const Json &body) {
        Json *t = seatedTable(sessionId);
        if (!t) return SeatingOutcome::refused(404, kSessionNotFound);
        for (const auto &[k, v] : body.items())
            (*t)["active_session"][k] = v;
        return {200, {}, {}, (*t)["active_session"]};
    }

    // Counts the section's tables at each answer instead of storing the number, so adding, moving
    // or deleting a table needs no upkeep here.
    Json groupOut(const Json &g) {
        Json out = g;
        int count = 0;
        for (const Json &t : tables)
            if (lenient::idOr(t, "table_group_id") == lenient::idOr(g, "id")) ++count;
        out["tables_count"] = count;
        out["branch_name"] = s(standin::branchName(lenient::idOr(g, "branch_id")));
        return out;
    }
    Json tableOut(const Json &t) {
        Json out = t;
        out["branch_name"] = s(standin::branchName(lenient::idOr(t, "branch_id")));
        // A table without a section, or whose section is not in the list, is answered without the
        // table_group_name key.
        if (Json *g = find(groups, lenient::idOr(t, "table_group_id"))) out["table_group_name"] = (*g)["name"];
        return out;
    }
    // The stored code holds only ids; the names of the branch, section and table are looked up for
    // each answer. A code that belongs to no listed section or table is answered without that key.
    Json codeOut(const Json &c) {
        Json out = c;
        out["branch"] = Json::object({{"name", s(standin::branchName(lenient::idOr(c, "branch_id")))}});
        if (Json *g = find(groups, lenient::idOr(c, "table_group_id")))
            out["table_group"] = Json::object({{"name", (*g)["name"]}});
        if (Json *t = find(tables, lenient::idOr(c, "table_id")))
            out["table"] = Json::object({{"table_number", (*t)["table_number"]}, {"name", (*t)["name"]}});
        return out;
    }

    // The store's whole state, the id counter included: were the counter left out, a restored
    // store would hand out numbers its items already use. A member added to the store must be
    // added here and in restore.
    Json snapshot() const {
        return Json::object({{"groups", groups},
                             {"tables", tables},
                             {"codes", codes},
                             {"presets", presets},
                             {"labels", labels},
                             {"counter", counter}});
    }
    // A key that the saved state does not have leaves the current value, so a state saved with
    // fewer lists still loads and the seeded ones fill the gap.
    void restore(const Json &saved) {
        groups = saved.value("groups", groups);
        tables = saved.value("tables", tables);
        codes = saved.value("codes", codes);
        presets = saved.value("presets", presets);
        labels = saved.value("labels", labels);
        counter = saved.value("counter", counter);
    }
};

// One page of a list with the cloud's meta; 10 a page unless asked.
HttpResponse tblPaged(const std::vector<Json> &items, const HttpRequest &r) {
    // Text that is no number turns into 0, and so page 1 here and 10 a page below.
    const int page = std::max(1, r.queryValue(u"page", QStringLiteral("1")).toInt());
    int per = r.queryValue(u"per_page", QStringLiteral("10")).toInt();
    if (per <= 0) per = 10;
    const int total = static_cast<int>(items.size());
    // Rounds up: the 13 seeded tables at 10 a page give (13 + 9) / 10 = 2 pages. An empty list
    // still has one page.
    const int last = std::max(1, (total + per - 1) / per);
    Json data = Json::array();
    // Page 2 of 13 items runs from index 10 to 12. Past the last page the loop does not run, and
    // the answer is an empty list with status 200.
    for (int i = (page - 1) * per; i < std::min(total, page * per); ++i)
        data.push_back(items[size_t(i)]);
    const Json body = Json::object(
        {{"data", data},
         {"meta", Json::object({{"current_page", page}, {"per_page", per}, {"total", total}, {"last_page", last}})}});
    return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// One key that contains the text is enough, in capitals or not: "1" finds tables 1, 10, 11 and 12.
// An empty search lets each item through.
bool tblMatches(const Json &item, const QString &search, std::initializer_list<const char *> keys) {
    if (search.isEmpty()) return true;
    for (const char *k : keys)
        if (lenient::idOr(item, k).toLower().contains(search.toLower())) return true;
    return false;
}

} // namespace

// The handlers below capture by value, so each holds its share of the store, and they all change
// the same one. Each asks for the signed-in user before it does anything else.
void installTablesRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<TablesStore>();
    // Seeded before the saved state is dealt with, because restore falls back on what the store
    // already holds.
    st->seed();
    keepStateInDatabase(
        cloud, QStringLiteral("tables_routes"), [st] { return st->snapshot(); },
        [&st](const Json &saved) { st->restore(saved); });
    cloud.keepAlive(st);
    StandInCloud *const standIn = &cloud;
    // Leaves a plain pointer on the cloud for growStandInFloor, standInTablesOnBranches and
    // applyStandInTableSync, which have no other way to the store. It owns nothing and has lost
    // its type, so those three must cast it back to TablesStore. Before this line has run they
    // read null and say so in their own way.
    cloud.setProperty("qiroStandInTables", QVariant::fromValue(static_cast<void *>(st.get())));
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto authed = [c](const HttpRequest &r) { return c->authenticatedUser(r).has_value(); };
    auto tableNotFound = [] { return StandInCloud::error(404, kTableNotFound); };

    // ---- tables ----
    f.answerWith("GET", "/v1/vendor/tables", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString branch = r.queryValue(u"branch_id");
        const QString search = r.queryValue(u"search").trimmed();
        std::vector<Json> items;
        for (const Json &t : st->tables) {
            if (!branch.isEmpty() && lenient::idOr(t, "branch_id") != branch) continue;
            if (!tblMatches(t, search, {"table_number", "name"})) continue;
            items.push_back(st->tableOut(t));
        }
        // Sorted before it is cut into pages, so that the order runs on from one page to the next.
        // By value, 2 comes before 10, where text order would put 10 first.
        std::stable_sort(items.begin(), items.end(), [](const Json &a, const Json &b) {
            // Numbers by value, then other names ("VIP-1") as text.
            bool aNumber = false, bNumber = false;
            const QString x = lenient::idOr(a, "table_number"), y = lenient::idOr(b, "table_number");
            const int m = x.toInt(&aNumber), n = y.toInt(&bNumber);
            if (aNumber && bNumber) return m < n;
            // With one number and one name, the number comes first: the result is true just when a
            // is the number. This keeps the two kinds apart, which the sort needs for a consistent
            // order.
            if (aNumber != bNumber) return aNumber;
            return x < y;
        });
        return tblPaged(items, r);
    });
    f.answerWith("GET", "/v1/vendor/tables/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *t = st->find(st->tables, r.param(QStringLiteral("id")));
        return t ? StandInCloud::ok(st->tableOut(*t)) : tableNotFound();
    });
    // Checks a table before it is created or changed; an empty result means it may be saved.
    // Number and branch are required in both cases, so a PUT that sends just the capacity is
    // refused. selfId is the table being changed, left out of the comparison so that it can keep
    // its own number; a new table passes an empty one.
    const auto checkTable = [st](const Json &body, const QString &selfId) -> std::optional<HttpResponse> {
        const QString number = lenient::idOr(body, "table_number").trimmed();
        if (number.isEmpty()) return invalid("table_number", QStringLiteral("شماره میز الزامی است."));
        const QString branch = lenient::idOr(body, "branch_id");
        if (branch.isEmpty()) return invalid("branch_id", QStringLiteral("شعبه الزامی است."));
        for (const Json &t : st->tables)
            if (lenient::idOr(t, "id") != selfId && lenient::idOr(t, "branch_id") == branch &&
                lenient::idOr(t, "table_number") == number)
                return invalid("table_number", QStringLiteral("این شماره میز در این شعبه وجود دارد."));
        return std::nullopt;
    };
    const auto applyTable = [](Json &t, const Json &body) {
        for (const char *k : {"table_number", "name", "branch_id", "venue_id", "table_group_id", "capacity",
                              "seating_duration_minutes", "is_active"})
            if (body.contains(k)) t[k] = body[k];
        // Unlike the other keys, which keep their value when not sent, a body without a section
        // takes the table out of its section. For a new table this also makes sure the key exists,
        // which addCodeFor relies on.
        if (!body.contains("table_group_id")) t["table_group_id"] = nullptr;
    };
    // A new table gets its QR code along with it, as the seeded ones do: tbl-101 comes with the
    // code QRT-101. The number is drawn after the check, so a refused request uses none up.
    f.answerWith("POST", "/v1/vendor/tables", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json body = bodyOf(r);
        if (auto refused = checkTable(body, {})) return *refused;
        Json t = Json::object({{"id", s(st->nextId("tbl-"))},
                               {"name", nullptr},
                               {"capacity", nullptr},
                               {"is_joined_child", false},
                               {"active_orders_count", 0},
                               {"active_orders_total", 0}});
        applyTable(t, body);
        st->tables.push_back(t);
        st->addCodeFor(t);
        return StandInCloud::ok(st->tableOut(t), QStringLiteral("میز ایجاد شد"));
    });
    f.answerWith("PUT", "/v1/vendor/tables/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *t = st->find(st->tables, r.param(QStringLiteral("id")));
        if (!t) return tableNotFound();
        const Json body = bodyOf(r);
        // Checked before anything is applied, so a refused change leaves the stored table as it
        // was.
        if (auto refused = checkTable(body, lenient::idOr(*t, "id"))) return *refused;
        applyTable(*t, body);
        return StandInCloud::ok(st->tableOut(*t));
    });
    f.answerWith("DELETE", "/v1/vendor/tables/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        auto &list = st->tables;
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const Json &t) { return lenient::idOr(t, "id") == id; });
        if (it == list.end()) return tableNotFound();
        list.erase(it);
        return StandInCloud::ok(nullptr, QStringLiteral("میز حذف شد"));
    });

    // ---- seatings ----
    f.answerWith("POST", "/v1/vendor/tables/{id}/sessions", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return st->startSession(r.param(QStringLiteral("id")), bodyOf(r)).answer();
    });
    f.answerWith("POST", "/v1/vendor/tables/{id}/release", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return st->release(r.param(QStringLiteral("id"))).answer();
    });
    f.answerWith("POST", "/v1/vendor/tables/{id}/join", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return st->join(r.param(QStringLiteral("id")), bodyOf(r)).answer();
    });
    f.answerWith("POST", "/v1/vendor/tables/{id}/unjoin", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return st->unjoin(r.param(QStringLiteral("id")), bodyOf(r)).answer();
    });
    f.answerWith("POST", "/v1/vendor/table-sessions/{id}/extend-time", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return st->extendTime(r.param(QStringLiteral("id")), bodyOf(r)).answer();
    });
    f.answerWith("PATCH", "/v1/vendor/table-sessions/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return st->updateSession(r.param(QStringLiteral("id")), bodyOf(r)).answer();
    });
    // Answers an empty list for whatever id is asked, without looking the seating up.
    f.answerWith("GET", "/v1/vendor/table-sessions/{id}/actions", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return StandInCloud::ok(Json::array());
    });

    // ---- sections ----
    f.answerWith("GET", "/v1/vendor/table-groups", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString branch = r.queryValue(u"branch_id");
        const QString search = r.queryValue(u"search").trimmed();
        Json list = Json::array();
        std::vector<Json> items;
        for (const Json &g : st->groups) {
            if (!branch.isEmpty() && lenient::idOr(g, "branch_id") != branch) continue;
            if (!tblMatches(g, search, {"name"})) continue;
            items.push_back(st->groupOut(g));
            linkAssignedBranchMenus(*standIn, items.back());
        }
        std::stable_sort(items.begin(), items.end(), [](const Json &a, const Json &b) {
            return a.value("sort_order", 0) < b.value("sort_order", 0);
        });
        for (const Json &g : items)
            list.push_back(g);
        return StandInCloud::ok(list);
    });
    f.answerWith("GET", "/v1/vendor/table-groups/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *g = st->find(st->groups, r.param(QStringLiteral("id")));
        if (!g) return StandInCloud::error(404, QStringLiteral("بخش یافت نشد."));
        Json out = st->groupOut(*g);
        linkAssignedBranchMenus(*standIn, out);
        return StandInCloud::ok(out);
    });
    // Copies the keys that were sent and leaves the rest, so a section can be changed one key at a
    // time, unlike a table with applyTable.
    const auto applyGroup = [](Json &g, const Json &body) {
        for (const char *k :
             {"branch_id", "venue_id", "name", "description", "sort_order", "branch_menus", "printers", "is_active"})
            if (body.contains(k)) g[k] = body[k];
    };
    f.answerWith("POST", "/v1/vendor/table-groups", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json body = bodyOf(r);
        if (lenient::idOr(body, "name").trimmed().isEmpty())
            return invalid("name", QStringLiteral("نام بخش الزامی است."));
        if (lenient::idOr(body, "branch_id").isEmpty()) return invalid("branch_id", QStringLiteral("شعبه الزامی است."));
        Json g = Json::object({{"id", s(st->nextId("tgr-"))},
                               {"vendor_id", s(standin::kVendorId)},
                               {"branch_menus", Json::array()},
                               {"printers", Json::array()}});
        applyGroup(g, body);
        st->groups.push_back(g);
        // The section must have its id and branch by now, because the links are searched by branch
        // and store the id.
        if (body.contains("branch_menus")) followGroupBranchMenus(*standIn, g);
        return StandInCloud::ok(st->groupOut(g), QStringLiteral("بخش ایجاد شد"));
    });
    f.answerWith("PUT", "/v1/vendor/table-groups/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *g = st->find(st->groups, r.param(QStringLiteral("id")));
        if (!g) return StandInCloud::error(404, QStringLiteral("بخش یافت نشد."));
        const Json body = bodyOf(r);
        // The name may be left out of a change, but not sent empty.
        if (body.contains("name") && lenient::idOr(body, "name").trimmed().isEmpty())
            return invalid("name", QStringLiteral("نام بخش الزامی است."));
        applyGroup(*g, body);
        // Only when the menus were sent. The stored list may be older than the links, since reads
        // correct just a copy, so following it after a mere rename would undo assignments made on
        // the branch menus' side.
        if (body.contains("branch_menus")) followGroupBranchMenus(*standIn, *g);
        return StandInCloud::ok(st->groupOut(*g));
    });
    f.answerWith("DELETE", "/v1/vendor/table-groups/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        auto &list = st->groups;
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const Json &g) { return lenient::idOr(g, "id") == id; });
        if (it == list.end()) return StandInCloud::error(404, QStringLiteral("بخش یافت نشد."));
        list.erase(it);
        // Its tables stay, without a section.
        for (Json &t : st->tables)
            if (lenient::idOr(t, "table_group_id") == id) t["table_group_id"] = nullptr;
        return StandInCloud::ok(nullptr);
    });

    // ---- QR codes ----
    f.answerWith("GET", "/v1/vendor/qr-codes", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString branch = r.queryValue(u"branch_id");
        std::vector<Json> items;
        for (const Json &code : st->codes) {
            if (!branch.isEmpty() && lenient::idOr(code, "branch_id") != branch) continue;
            items.push_back(st->codeOut(code));
        }
        return tblPaged(items, r);
    });
    f.answerWith("GET", "/v1/vendor/qr-codes/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *code = st->find(st->codes, r.param(QStringLiteral("id")));
        return code ? StandInCloud::ok(st->codeOut(*code)) : StandInCloud::error(404, QStringLiteral("کد یافت نشد."));
    });
    // The code's text and its public_url are not among these keys, so an edit can move a code to
    // another table or rename it, but the link it leads to stays the same.
    const auto applyCode = [](Json &code, const Json &body) {
        for (const char *k : {"name", "type", "venue_id", "branch_id", "table_group_id", "table_id", "qr_preset_id",
                              "custom_config", "status"})
            if (body.contains(k)) code[k] = body[k];
    };
    f.answerWith("POST", "/v1/vendor/qr-codes", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json body = bodyOf(r);
        if (lenient::idOr(body, "name").trimmed().isEmpty())
            return invalid("name", QStringLiteral("نام کد الزامی است."));
        const QString id = st->nextId("qrc-");
        // Codes made by hand begin with QRN-, those made with a table with QRT-. The id qrc-105
        // gives QRN-105, and the number makes the text as distinct as the id.
        const QString codeText = QStringLiteral("QRN-%1").arg(id.mid(4));
        Json code = Json::object(
            {{"id", s(id)}, {"code", s(codeText)}, {"public_url", s(kLanding + codeText)}, {"status", "active"}});
        // Applied after the defaults, so a status in the body replaces "active".
        applyCode(code, body);
        st->codes.push_back(code);
        return StandInCloud::ok(st->codeOut(code));
    });
    f.answerWith("PUT", "/v1/vendor/qr-codes/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *code = st->find(st->codes, r.param(QStringLiteral("id")));
        if (!code) return StandInCloud::error(404, QStringLiteral("کد یافت نشد."));
        applyCode(*code, bodyOf(r));
        return StandInCloud::ok(st->codeOut(*code));
    });
    f.answerWith("DELETE", "/v1/vendor/qr-codes/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        auto &list = st->codes;
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const Json &x) { return lenient::idOr(x, "id") == id; });
        if (it == list.end()) return StandInCloud::error(404, QStringLiteral("کد یافت نشد."));
        list.erase(it);
        return StandInCloud::ok(nullptr);
    });
    // Turns a printed label into a code. The label is the code's text, so the landing link is
    // built from it and not from a new number.
    f.answerWith("POST", "/v1/vendor/qr-codes/claim", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json body = bodyOf(r);
        // Spaces around it and small letters are forgiven: " qro-8km72p " becomes QRO-8KM72P, the
        // form in which the labels are stored.
        const QString label = lenient::idOr(body, "code").trimmed().toUpper();
        if (label.isEmpty()) return invalid("code", QStringLiteral("کد برچسب الزامی است."));
        // This test comes before the look into the labels, because a claimed label has left that
        // list. The other way round, a second claim would be told that the label is not valid
        // instead of that it is used.
        for (const Json &existing : st->codes)
            if (lenient::idOr(existing, "code") == label)
                return StandInCloud::error(409, QStringLiteral("این کد قبلاً استفاده شده است."));
        auto &labels = st->labels;
        const auto it = std::find(labels.begin(), labels.end(), Json(s(label)));
        if (it == labels.end()) return invalid("code", QStringLiteral("کد برچسب معتبر نیست."));
        const QString type = lenient::idOr(body, "type");
        if ((type == QLatin1String("table")) && lenient::idOr(body, "table_id").isEmpty())
            return invalid("table_id", QStringLiteral("میز را انتخاب کنید."));
        // Taken off the list only once the last check has passed, so a refused claim leaves the
        // label to be claimed again.
        labels.erase(it);
        // A code claimed without a name is named after its table, or after the label itself when
        // no table is found.
        QString name = lenient::idOr(body, "name");
        if (name.isEmpty()) {
            if (Json *t = st->find(st->tables, lenient::idOr(body, "table_id")))
                name = QStringLiteral("میز ") + lenient::idOr(*t, "table_number");
            else
                name = label;
        }
        Json code = Json::object({{"id", s(st->nextId("qrc-"))},
                                  {"code", s(label)},
                                  {"public_url", s(kLanding + label)},
                                  {"status", "active"},
                                  {"venue_id", s(standin::kVenueId)}});
        applyCode(code, body);
        // Set after applyCode, which copies the body's name even when it is empty and would
        // otherwise undo the name chosen above.
        code["name"] = s(name);
        st->codes.push_back(code);
        return StandInCloud::ok(st->codeOut(code));
    });
    f.answerWith("GET", "/v1/vendor/qr-presets", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return StandInCloud::ok(st->presets);
    });
    f.answerWith("POST", "/v1/vendor/qr-presets", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json body = bodyOf(r);
        if (lenient::idOr(body, "name").trimmed().isEmpty())
            return invalid("name", QStringLiteral("نام قالب الزامی است."));
        // The body is kept whole, so the design's settings are stored as sent. The id and
        // is_system are written over it afterwards, so a request cannot choose its own id or pass
        // for a built-in design.
        Json p = body;
        p["id"] = s(st->nextId("qrp-"));
        p["is_system"] = false;
        if (!p.contains("description")) p["description"] = nullptr;
        // Only a JSON true makes it the default; the text "true" or an absent key gives false.
        p["is_default"] = body.value("is_default", Json(false)) == Json(true);
        // One default at a time.
        if (p["is_default"] == Json(true))
            for (Json &other : st->presets)
                other["is_default"] = false;
        // The size is read before the new design is added: after the three built-in ones, the
        // first of the vendor's own gets 4.
        p["sort_order"] = int(st->presets.size()) + 1;
        st->presets.push_back(p);
        return StandInCloud::ok(p);
    });
}

// Fills the centre branch up to tableCount tables and returns the ids of its tables, those already
// there first. Two more sections are added if they are not there yet, whatever the count. Tables
// are only added, so a count at or below the present one changes none. It needs
// installTablesRoutes to have run, and otherwise returns an empty list.
QStringList growStandInFloor(StandInCloud &cloud, int tableCount) {
    auto *st = static_cast<TablesStore *>(cloud.property("qiroStandInTables").value<void *>());
    if (!st) return {};
    const auto hasGroup = [st](const char *id) { return st->find(st->groups, QString::fromLatin1(id)) != nullptr; };
    const std::pair<const char *, const char *> extra[] = {{"tgr-0003", "حیاط"}, {"tgr-0004", "سالن VIP"}};
    int order = 3;
    for (const auto &[id, name] : extra) {
        if (!hasGroup(id))
            st->groups.push_back(Json::object({{"id", id},
                                               {"vendor_id", s(standin::kVendorId)},
                                               {"venue_id", s(standin::kVenueId)},
                                               {"branch_id", s(standin::kBranchCenterId)},
                                               {"name", name},
                                               {"description", nullptr},
                                               {"sort_order", order},
                                               {"is_active", true},
                                               {"branch_menus", Json::array()},
                                               {"printers", Json::array()}}));
        // Counts on even when the section was already there, so the second one has place 4 in
        // either case.
        ++order;
    }
    const char *sections[] = {"tgr-0001", "tgr-0002", "tgr-0003", "tgr-0004"};
    QStringList ids;
    int count = 0;
    for (const Json &t : st->tables)
        if (lenient::idOr(t, "branch_id") == standin::kBranchCenterId) {
            ++count;
            ids << lenient::idOr(t, "id");
        }
    // From the seeded 12 to 20 tables, n runs from 13 to 20 and gives tbl-2013 to tbl-2020. Table
    // 13 goes to tgr-0002, as 13 % 4 is 1, with 4 seats; table 15 has 8 seats and table 16 has 2.
    // These are added straight to the list, without the QR code that addTable would make.
    for (int n = count + 1; n <= tableCount; ++n) {
        const QString id = QStringLiteral("tbl-2%1").arg(n, 3, 10, QChar(u'0'));
        // Once tables have been deleted, the count no longer matches the highest number, and n may
        // meet an id that is in use. That number is passed over, so no id is there twice.
        if (st->find(st->tables, id)) continue;
        Json t = Json::object({{"id", s(id)},
                               {"table_number", s(QString::number(n))},
                               {"name", nullptr},
                               {"branch_id", s(standin::kBranchCenterId)},
                               {"venue_id", s(standin::kVenueId)},
                               {"table_group_id", sections[n % 4]},
                               {"capacity", n % 5 == 0 ? 8 : (n % 2 == 0 ? 2 : 4)},
                               {"seating_duration_minutes", 90},
                               {"is_active", true},
                               {"is_joined_child", false},
                               {"active_orders_count", 0},
                               {"active_orders_total", 0}});
        st->tables.push_back(t);
        ids << id;
    }
    return ids;
}

// The tables on the given branches in a short form. No result at all means the routes are not
// installed, while an empty list means that no table fits. An empty branchId takes all of
// branchIds; one that is not among them gives an empty list.
std::optional<Json> standInTablesOnBranches(StandInCloud &cloud, const QStringList &branchIds,
                                            const QString &branchId) {
    auto *st = static_cast<TablesStore *>(cloud.property("qiroStandInTables").value<void *>());
    if (!st) return std::nullopt;
    Json list = Json::array();
    for (const Json &t : st->tables) {
        const QString branch = lenient::idOr(t, "branch_id");
        if (!branchIds.contains(branch) || (!branchId.isEmpty() && branch != branchId)) continue;
        // A joined table is left out, since its guests sit under the head's seating. The head is
        // listed with its own seats, not the cluster's total.
        if (lenient::flagOr(t, "is_joined_child", false)) continue;
        list.push_back(Json::object({{"id", t.value("id", Json())},
                                     {"table_number", t.value("table_number", Json())},
                                     {"capacity", t.value("capacity", Json())},
                                     {"is_active", lenient::flagOr(t, "is_active", true)},
                                     {"branch_id", s(branch)}}));
    }
    return list;
}

// Applies one queued change through the same methods the routes use. Success gives an object with
// just "server_id"; a refusal gives "code", "error_message" and "retryable", where a true
// retryable says the same change may pass later.
Json applyStandInTableSync(StandInCloud &cloud, const QString &action, const Json &data) {
    auto *st = static_cast<TablesStore *>(cloud.property("qiroStandInTables").value<void *>());
    const auto refusal = [](const char *code, const QString &message, bool retryable) {
        return Json::object({{"code", code}, {"error_message", s(message)}, {"retryable", retryable}});
    };
    // Retryable, because the change itself is not at fault: the store is not there yet.
    if (!st) return refusal("DEPENDENCY_MISSING", QStringLiteral("میزها هنوز آماده نیستند."), true);
    // The queue's own keys are not the seating's.
    Json body = Json::object();
    // rfind with start 0 matches only at the beginning of the key, so it drops "actor_id" but
    // would keep "my_actor_id". Without this filter updateSession would write these keys into the
    // seating.
    for (const auto &[k, v] : data.items())
        if (k != "_sync_meta" && k != "session_id" && k != "table_id" && k != "primary_table_id" &&
            k.rfind("actor_", 0) != 0 && k != "initiator_role")
            body[k] = v;
    // The hub sends its seating whole under "session": its seats, waiter and
    // guest are read from there (a key given beside it wins; its id is the hub's own).
    if (const auto nested = body.find("session"); nested != body.end() && nested->is_object()) {
        // A copy, because the iterator points into body and the next line erases what it points
        // to. With occupied_seats 4 beside the session and 2 inside it, 4 stays.
        const Json session = *nested;
        body.erase("session");
        for (const auto &[k, v] : session.items())
            if (k != "id" && k != "table_id" && !body.contains(k)) body[k] = v;
    }
    // Read from data and not from body, where the filter above has removed them.
    const QString table = lenient::idOr(data, "table_id");
    const QString primary = lenient::idOr(data, "primary_table_id");
    const QString session = lenient::idOr(data, "session_id");
    SeatingOutcome outcome;
    if (action == u"start_session") {
        outcome = st->startSession(table, body);
    } else if (action == u"release_table" || action == u"release") {
        // "release" is the hub's own name for the same change.
        outcome = st->release(table);
    } else if (action == u"close_session") {
        // The hub's close of a seating frees its table.
        const Json *seated = st->seatedTable(session);
        if (!seated) return refusal("VALIDATION_FAILED", QStringLiteral("نشست میز یافت نشد."), false);
        outcome = st->release(lenient::idOr(*seated, "id"));
    } else if (action == u"join_tables") {
        outcome = st->join(primary, body);
    } else if (action == u"unjoin_table") {
        // Here table_id is the table to let go and primary_table_id the head. The id was filtered
        // out of body, so it is handed over in an object of its own.
        outcome = st->unjoin(primary, Json::object({{"table_id", s(table)}}));
    } else if (action == u"extend_time") {
        outcome = st->extendTime(session, body);
    } else if (action == u"update_session") {
        outcome = st->updateSession(session, body);
    } else {
        return refusal("VALIDATION_FAILED", QStringLiteral("این تغییر میز شناخته نیست."), false);
    }
    // Only when the change names a seating. A table not found without one is no matter of waiting,
    // and falls through to the final refusal below.
    if (outcome.status == 404 && !session.isEmpty())
        // A seating not here (yet): its start may still be on its way.
        return refusal("DEPENDENCY_MISSING", QStringLiteral("رکورد مورد نظر هنوز در ابر ثبت نشده است."), true);
    if (!outcome.ok()) return refusal(outcome.status == 409 ? "CONFLICT" : "VALIDATION_FAILED", outcome.message, false);
    // The id each action answers with. Release answers the table. Closing answers the seating's id
    // as it was sent, because the outcome's data is then the freed table and its id would be the
    // wrong one. For the other actions the data is the seating itself, so a start gives the new
    // id, such as ses-101.
    Json done = Json::object();
    if (action == u"release_table" || action == u"release")
        done["server_id"] = s(table);
    else if (action == u"close_session")
        done["server_id"] = s(session);
    else
        done["server_id"] = outcome.data.value("id", Json());
    return done;
}

} // namespace qiro::testkit
