// The catalog's routes of the stand-in: menus, categories, foods, dietary
// tags, icon packs and the bulk creation, over two tables of its SQLite file,
// with a sample menu for the café and a few pictures it draws itself.

#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// One table holds the records of several kinds as JSON text, with sort_order copied out beside it
// so SQL can sort by it; another holds the ordered parent and child pairs. IF NOT EXISTS lets the
// same file be opened again with its content. The code below also reads and writes sync_records
// and branch_menu_links, which this text does not create: seeding already runs an UPDATE on
// sync_records through put(), so that table has to exist before a store is built on an empty
// database.
const char *kCatalogSchema = R"(
CREATE TABLE IF NOT EXISTS catalog_records (kind TEXT NOT NULL, id TEXT NOT NULL, vendor_id TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0, data TEXT NOT NULL, PRIMARY KEY (kind, id));
CREATE TABLE IF NOT EXISTS catalog_links (kind TEXT NOT NULL, parent TEXT NOT NULL, child TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (kind, parent, child));
CREATE TABLE IF NOT EXISTS catalog_bulk_keys (vendor_id TEXT NOT NULL, idempotency_key TEXT NOT NULL,
  result TEXT NOT NULL, PRIMARY KEY (vendor_id, idempotency_key));
CREATE TABLE IF NOT EXISTS media_files (id TEXT PRIMARY KEY, data BLOB NOT NULL);
)";

// Keeps catalog records as JSON in SQLite and turns them into the shapes the routes answer with. A
// route first asks vendorOf(), which also takes in what a sync push changed, then reads with get()
// or all(), edits the Json copy in memory and writes it back with put(); nothing is saved until
// that put(). Relations live in catalog_links and not in the records, so the "...Out" methods work
// out counts, menus and categories at the time of each answer. The new... methods only build a
// record; storing it is the caller's step.
class CatalogStore {
public:
    // The schema has to run before the count, which reads one of its tables. The sample menu is
    // written only when catalog_records holds no row of any kind or vendor, so a file opened a
    // second time keeps its edits and deletions, and a file whose records are all gone gets the
    // samples again.
    explicit CatalogStore(StandInCloud &cloud) : c_(cloud) {
        c_.db().exec(kCatalogSchema);
        auto st = c_.db().prepare("SELECT COUNT(*) FROM catalog_records");
        st.step();
        if (st.get<std::int64_t>(0) == 0) seed();
    }

    // Besides naming the vendor of the request, this brings the catalog up to date with
    // sync_records, so a route that starts here reads records as the last push left them. An
    // unknown vendor gives nullopt, and nothing is absorbed then.
    std::optional<QString> vendorOf(const HttpRequest &r) {
        const std::optional<QString> vendor = routes::vendorOf(c_, r);
        if (vendor) absorbSyncedChanges(*vendor);
        return vendor;
    }

    // The prefix is followed by the first 12 of the 32 hex digits of a random UUID, giving ids of
    // the form "cat-3f9a0c12b7de". The seeded records use four-digit numbers after the same
    // prefixes, so the two forms cannot meet.
    QString newId(const char *prefix) {
        return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }

    // The vendor is part of the query, so an id held by another vendor gives nullopt just as a
    // missing one does, and the routes answer both with the same 404.
    std::optional<Json> get(const char *kind, const QString &id, const QString &vendor) {
        auto st = c_.db().prepare("SELECT data FROM catalog_records WHERE kind = ? AND id = ? AND vendor_id = ?");
        st.bind(1, QString::fromLatin1(kind)).bind(2, id).bind(3, vendor);
        if (!st.step()) return std::nullopt;
        return common::json::parseStrict(st.get<QString>(0).toUtf8());
    }

    std::vector<Json> all(const char *kind, const QString &vendor) {
        // The rowid settles ties in sort_order. Since put() replaces the row and SQLite then hands
        // out a new rowid, the record written last comes last among those with an equal order.
        // Kinds without a sort_order, such as import sessions, are stored with 0 and so come out
        // in the order they were last written.
        auto st = c_.db().prepare(
            "SELECT data FROM catalog_records WHERE kind = ? AND vendor_id = ? ORDER BY sort_order, rowid");
        st.bind(1, QString::fromLatin1(kind)).bind(2, vendor);
        std::vector<Json> out;
        while (st.step())
            out.push_back(common::json::parseStrict(st.get<QString>(0).toUtf8()));
        return out;
    }

    // Stores the record under its own "id", which must be present and a string. A record already
    // there with the same kind and id is replaced whole, so callers pass the complete record and
    // not just the changed fields.
    void put(const char *kind, const Json &record, const QString &vendor) {
        const QString id = QString::fromStdString(record["id"].get<std::string>());
        // The column is only a copy for ORDER BY; the JSON stays the source. A missing, null,
        // fractional or textual sort_order counts as 0.
        const auto order = record.contains("sort_order") && record["sort_order"].is_number_integer()
                               ? record["sort_order"].get<std::int64_t>()
                               : std::int64_t(0);
        auto st = c_.db().prepare("INSERT OR REPLACE INTO catalog_records VALUES (?, ?, ?, ?, ?)");
        st.bind(1, QString::fromLatin1(kind)).bind(2, id).bind(3, vendor).bind(4, order);
        st.bind(5, QString::fromStdString(record.dump()));
        st.step();
        // Without this step the sync row would keep the old fields, and the next vendorOf() would
        // copy them back over the edit just made.
        if (syncEntity(kind)) refreshMirror(kind, id, record);
    }

    // The offline sync route knows records by their rows in sync_records: each
    // catalog record has one there, and what a sync push changed there is
    // taken back before the catalog answers.
    static const char *syncEntity(const char *kind) {
        // Gives back its own argument for the three kinds the sync route shares, and null for the
        // rest, such as "dietary_tag" or "import_session", which put() then leaves without a
        // mirror.
        const QByteArray k(kind);
        if (k == "menu" || k == "category" || k == "food") return kind; // the sync route keeps entities in lower case
        return nullptr;
    }

    // Before a sync push is answered: the catalog records it names get their
    // row in sync_records, so the push can change them.
    void mirrorForPush(const QByteArray &body) {
        // Works on the raw request body, ahead of the route that answers it. A body that does not
        // parse, or one without a "mutations" array, is left for that route to judge; here it just
        // means there is nothing to mirror.
        Json push;
        try {
            push = common::json::parseStrict(body);
        } catch (const std::exception &) {
            return;
        }
        if (!push.is_object() || !push.contains("mutations") || !push["mutations"].is_array()) return;
        for (const auto &m : push["mutations"]) {
            if (!m.is_object()) continue;
            // The entity is lowered because the catalog's kinds are lower case: "Category" in a
            // push finds the kind "category". Entities the catalog does not keep are passed over.
            const QString entity = QString::fromStdString(m.value("entity", std::string())).toLower();
            if (entity != u"menu" && entity != u"category" && entity != u"food") continue;
            // The id inside "data" wins over "local_id". A mutation with local_id "tmp-7" and
            // data.id "cat-0002" looks up cat-0002; with no data.id the lookup is for tmp-7, which
            // normally finds nothing, and the mutation is skipped as a record the catalog does not
            // have yet.
            QString ref = QString::fromStdString(m.value("local_id", std::string()));
            if (m.contains("data") && m["data"].is_object() && m["data"].contains("id") && m["data"]["id"].is_string())
                ref = QString::fromStdString(m["data"]["id"].get<std::string>());
            auto st = c_.db().prepare("SELECT vendor_id, data FROM catalog_records WHERE kind = ? AND id = ?");
            st.bind(1, entity).bind(2, ref);
            if (!st.step()) continue;
            // The vendor and data come from the catalog's own row, so the mirror starts out equal
            // to the record. OR IGNORE keeps a row that is already there, along with its status
            // and deleted flag.
            auto ins =
                c_.db().prepare("INSERT OR IGNORE INTO sync_records (id, vendor_id, entity, data, status, deleted) "
                                "VALUES (?, ?, ?, ?, NULL, 0)");
            ins.bind(1, ref).bind(2, st.get<QString>(0)).bind(3, entity).bind(4, st.get<QString>(1));
            ins.step();
        }
    }

    // An UPDATE and not an insert: a record that never took part in a sync has no row and stays
    // that way until mirrorForPush() makes one. The deleted flag is left as it is.
    void refreshMirror(const char *kind, const QString &id, const Json &record) {
        auto st = c_.db().prepare("UPDATE sync_records SET data = ? WHERE id = ? AND entity = ?");
        st.bind(1, QString::fromStdString(record.dump())).bind(2, id).bind(3, QString::fromLatin1(kind));
        st.step();
    }

    // Runs on each vendorOf() call and so has to be repeatable: a second run with no new push
    // finds merged equal to current and writes nothing. Deleted rows remove their record, other
    // rows update it or create it. Menus are handled first, then categories, then foods.
    void absorbSyncedChanges(const QString &vendor) {
        for (const char *kind : {"menu", "category", "food"}) {
            auto st = c_.db().prepare("SELECT id, data, deleted FROM sync_records WHERE vendor_id = ? AND entity = ?");
            st.bind(1, vendor).bind(2, QString::fromLatin1(syncEntity(kind)));
            // The rows are read out completely before the loop below starts, because that loop
            // writes: remove() updates sync_records, the very table this SELECT is stepping
            // through.
            std::vector<std::tuple<QString, Json, bool>> rows;
            while (st.step())
                rows.emplace_back(st.get<QString>(0), common::json::parseStrict(st.get<QString>(1).toUtf8()),
                                  st.get<std::int64_t>(2) != 0);
            for (auto &[id, data, deleted] : rows) {
                auto current = get(kind, id, vendor);
                // A deleted row stays in sync_records as a marker. Once its record is gone, later
                // runs come here, find no current record and move on, instead of building it anew
                // from the row's data.
                if (deleted) {
                    if (current) remove(kind, id);
                    continue;
                }
                // A record the catalog has is the base for the merge, so fields the sync row does
                // not carry, such as pictures or dietary tags, survive. For an unknown id a
                // complete record is built with the same defaults a create route would use.
                Json merged = current ? *current
                                      : (QByteArray(kind) == "menu"       ? newMenu(vendor, data)
                                         : QByteArray(kind) == "category" ? newCategory(vendor, data)
                                                                          : newFood(vendor, data));
                // The new... methods invent an id of their own. It has to be replaced by the sync
                // row's id, or the next run would not find the record and would create another
                // one.
                merged["id"] = s(id);
                // Only these fields travel from a sync row into the catalog. One that is missing
                // or null in the row leaves the catalog's value alone, so a push cannot blank a
                // description by sending null.
                for (const char *k : {"name", "slug", "description", "is_active", "sort_order", "base_price"})
                    if (data.contains(k) && !data[k].is_null()) merged[k] = data[k];
                // The comparison saves more than a write: replacing an unchanged row would give it
                // a new rowid and move it behind others with the same sort_order. A record made
                // just now is compared with null, so it is always stored.
                if (merged != current.value_or(Json())) putQuiet(kind, merged, vendor);
                // Links come from the sync row only when the record is first created. On later
                // runs current is set, so menus chosen since then through the catalog's own routes
                // are not overwritten by the old "menu_ids".
                if (!current && data.contains("menu_ids") && data["menu_ids"].is_array())
                    for (const auto &m : data["menu_ids"])
                        if (m.is_string()) link("menu_category", QString::fromStdString(m.get<std::string>()), id, 0);
            }
        }
    }

    // Writes as put() does but leaves sync_records alone. absorbSyncedChanges() uses it because
    // the data has just come from there; the sync row keeps what the push stored, including fields
    // the catalog does not take over.
    void putQuiet(const char *kind, const Json &record, const QString &vendor) {
        const QString id = QString::fromStdString(record["id"].get<std::string>());
        const auto order = record.contains("sort_order") && record["sort_order"].is_number_integer()
                               ? record["sort_order"].get<std::int64_t>()
                               : std::int64_t(0);
        auto st = c_.db().prepare("INSERT OR REPLACE INTO catalog_records VALUES (?, ?, ?, ?, ?)");
        st.bind(1, QString::fromLatin1(kind)).bind(2, id).bind(3, vendor).bind(4, order);
        st.bind(5, QString::fromStdString(record.dump()));
        st.step();
    }

    // Takes away the record and its links in both directions, but not what it was linked to:
    // deleting a category leaves its foods in the catalog, just no longer listed under it. The
    // statements go by id and not by vendor, so callers look the record up with get() for their
    // vendor first.
    void remove(const char *kind, const QString &id) {
        auto st = c_.db().prepare("DELETE FROM catalog_records WHERE kind = ? AND id = ?");
        st.bind(1, QString::fromLatin1(kind)).bind(2, id);
        st.step();
        auto links = c_.db().prepare("DELETE FROM catalog_links WHERE parent = ? OR child = ?");
        links.bind(1, id).bind(2, id);
        links.step();
        // Marks the mirror as deleted, if there is one. Were it left unmarked, the next
        // absorbSyncedChanges() would see a live row without a record and create the record again.
        auto synced = c_.db().prepare("UPDATE sync_records SET deleted = 1 WHERE id = ?");
        synced.bind(1, id);
        synced.step();
    }

    // A pair is unique within its kind, so linking it again does not double it but gives it the
    // new order. Neither id is checked here: a link to an unknown record can exist, and readers
    // that look the ids up with get() skip it.
    void link(const char *kind, const QString &parent, const QString &child, std::int64_t order) {
        auto st = c_.db().prepare("INSERT OR REPLACE INTO catalog_links VALUES (?, ?, ?, ?)");
        st.bind(1, QString::fromLatin1(kind)).bind(2, parent).bind(3, child).bind(4, order);
        st.step();
    }

    // Children come in the order set for this parent, ties in the order they were linked. The
    // order belongs to the link, so one category can stand first in one menu and last in another,
    // whatever its own sort_order says.
    QStringList children(const char *kind, const QString &parent) {
        auto st =
            c_.db().prepare("SELECT child FROM catalog_links WHERE kind = ? AND parent = ? ORDER BY sort_order, rowid");
        st.bind(1, QString::fromLatin1(kind)).bind(2, parent);
        QStringList out;
        while (st.step())
            out << st.get<QString>(0);
        return out;
    }

    // sort_order is a child's place under its parent and says nothing about the order of parents,
    // so this list follows the order in which the links were written.
    QStringList parents(const char *kind, const QString &child) {
        auto st = c_.db().prepare("SELECT parent FROM catalog_links WHERE kind = ? AND child = ? ORDER BY rowid");
        st.bind(1, QString::fromLatin1(kind)).bind(2, child);
        QStringList out;
        while (st.step())
            out << st.get<QString>(0);
        return out;
    }

    void unlink(const char *kind, const QString &parent, const QString &child) {
        auto st = c_.db().prepare("DELETE FROM catalog_links WHERE kind = ? AND parent = ? AND child = ?");
        st.bind(1, QString::fromLatin1(kind)).bind(2, parent).bind(3, child);
        st.step();
    }

    // Links `child` under exactly `wanted`: links it keeps stay where they
    // were, new ones go to the end.
    void setParents(const char *kind, const QString &child, const QStringList &wanted) {
        // This snapshot decides what is kept, dropped and added. If a food is in A and B and the
        // wanted list is B, C, then A is unlinked, B is not touched and so keeps its place, and C
        // is new. An empty wanted list removes all links of this kind.
        const QStringList had = parents(kind, child);
        for (const QString &parent : had)
            if (!wanted.contains(parent)) unlink(kind, parent, child);
        for (const QString &parent : wanted) {
            if (had.contains(parent)) continue;
            // MAX over no rows is NULL, and NULL + 1 is NULL again, so COALESCE gives the first
            // child of an empty parent the order 0. With children at 4, 5 and 6 the new one gets
            // 7.
            auto last = c_.db().prepare("SELECT COALESCE(MAX(sort_order) + 1, 0) FROM catalog_links "
                                        "WHERE kind = ? AND parent = ?");
            last.bind(1, QString::fromLatin1(kind)).bind(2, parent);
            link(kind, parent, child, last.step() ? last.get<std::int64_t>(0) : 0);
        }
    }

    // Drops the links together with the orders they carried. Where the places should survive an
    // edit, setParents() is the one to use.
    void clearParents(const char *kind, const QString &child) {
        auto st = c_.db().prepare("DELETE FROM catalog_links WHERE kind = ? AND child = ?");
        st.bind(1, QString::fromLatin1(kind)).bind(2, child);
        st.step();
    }

    // The menu's branches as its form chose them ("branch_ids"): a branch
    // menu link for each, those of branches no longer chosen removed.
    void assignBranches(const Json &menu, const Json &branchIds) {
        // Anything but an array means no choice was made and changes nothing. An empty array is a
        // choice: it removes the menu from all its branches.
        if (!branchIds.is_array()) return;
        const std::string menuId = menu.value("id", std::string());
        QStringList wanted;
        for (const Json &b : branchIds)
            if (b.is_string()) wanted << QString::fromStdString(b.get<std::string>());
        try {
            QStringList have, drop;
            // The menu's id is kept inside the JSON and not in a column, so each link is read and
            // compared here. Unwanted ones are noted by link id and deleted after the loop, which
            // keeps this SELECT from running over rows that are being removed.
            auto st = c_.db().prepare("SELECT id, branch_id, data FROM branch_menu_links");
            while (st.step()) {
                if (common::json::parseStrict(st.get<QString>(2).toStdString()).value("menu_id", std::string()) !=
                    menuId)
                    continue;
                // A branch that stays chosen keeps its link row untouched, with the display name
                // and serving hours it may have by now.
                if (wanted.contains(st.get<QString>(1)))
                    have << st.get<QString>(1);
                else
                    drop << st.get<QString>(0);
            }
            for (const QString &id : drop) {
                auto del = c_.db().prepare("DELETE FROM branch_menu_links WHERE id = ?");
                del.bind(1, id);
                del.step();
            }
            for (const QString &branch : wanted) {
                if (have.contains(branch)) continue;
                // Adding the branch here makes a repeated id in "branch_ids" harmless: the second
                // time it counts as present and gets no second link.
                have << branch;
                const QString id = newId("bmn-");
                // The row carries a small copy of the menu's id and name under "menu", for readers
                // who start from the branch. menuOut() strips it again, since there the menu is
                // already the outer object.
                Json row{{"id", s(id)},
                         {"branch_id", s(branch)},
                         {"menu_id", menuId},
                         {"slug", menu.value("slug", std::string())},
                         {"display_name", nullptr},
                         {"sort_order", 0},
                         {"out_of_hours_behavior", "hide"},
                         {"is_active", true},
                         {"table_group_ids", Json::array()},
                         {"menu", Json{{"id", menuId}, {"name", menu.value("name", std::string())}}},
                         {"serve_hours", Json::array()}};
                auto ins = c_.db().prepare("INSERT INTO branch_menu_links VALUES (?, ?, ?)");
                ins.bind(1, id).bind(2, branch).bind(3, QString::fromStdString(row.dump()));
                ins.step();
            }
        } catch (const std::exception &) {
            // Without the venue routes there are no branch menus to keep.
        }
    }

    // ---- shapes the app reads ----
    Json menuOut(Json m, const QString &) {
        // Counts and branches are worked out from the link tables at each call and added to the
        // copy passed in; they are not part of the stored record, so a caller must not put() the
        // result back.
        const QString id = QString::fromStdString(m["id"].get<std::string>());
        const auto cats = children("menu_category", id);
        // Adds up the links of each category, so a food that stands in two categories of this menu
        // counts twice: categories with 3 and 2 foods give 5, even if one food is shared.
        int foods = 0;
        for (const auto &c : cats)
            foods += children("category_food", c).size();
        m["categories_count"] = cats.size();
        m["foods_count"] = foods;
        Json recorded = Json::array();
        // A menu's branches are the venue routes' branch menu links.
        try {
            // The table belongs to the venue routes. If it cannot be read, the catch leaves the
            // list as it is, and a menu on no branch, or with no such table, answers with an empty
            // array.
            auto links = c_.db().prepare("SELECT data FROM branch_menu_links ORDER BY rowid");
            while (links.step()) {
                Json bm = common::json::parseStrict(links.get<QString>(0).toStdString());
                if (bm.value("menu_id", std::string()) != s(id)) continue;
                bm.erase("menu");
                recorded.push_back(bm);
            }
        } catch (const std::exception &) {
        }
        // A menu on no branch says so; it never claims one it is not on.
        m["branch_menus"] = recorded;
        return m;
    }

    Json categoryOut(Json c, const QString &vendor) {
        const QString id = QString::fromStdString(c["id"].get<std::string>());
        // The menus go in as plain stored records and not through menuOut(), so they bring no
        // counts and no branch menus with them. Links to a menu that get() does not find for this
        // vendor are left out.
        Json menus = Json::array();
        for (const auto &menuId : parents("menu_category", id))
            if (auto m = get("menu", menuId, vendor)) menus.push_back(*m);
        c["menus"] = menus;
        c["foods_count"] = children("category_food", id).size();
        // The chosen icon travels as the icon itself.
        if (c.contains("icon_id") && c["icon_id"].is_string())
            c["icon"] = standInIcon(c_, QString::fromStdString(c["icon_id"].get<std::string>())).value_or(Json());
        return c;
    }

    Json foodOut(Json f, const QString &vendor) {
        const QString id = QString::fromStdString(f["id"].get<std::string>());
        // Each category is shaped by categoryOut(), so a food's answer also tells which menus it
        // appears on, by way of its categories.
        Json cats = Json::array();
        for (const auto &catId : parents("category_food", id))
            if (auto c = get("category", catId, vendor)) cats.push_back(categoryOut(*c, vendor));
        f["categories"] = cats;
        // A counter of list reads that the foods list keeps in the stored record; it is
        // bookkeeping and not part of the answer.
        f.erase("ai_reads");
        return f;
    }

    // Cuts one page out of the full list. With 120 items and 50 a page, page 3 holds items 100 to
    // 119, and the last page is (120 + 49) / 50 = 3. A page past the end has empty data but the
    // same meta, and an empty list still reports one page. Pages count from 1, which pageOf() sees
    // to.
    static Json paged(const std::vector<Json> &items, int page, int perPage = 50) {
        Json list = Json::array();
        const int total = static_cast<int>(items.size());
        for (int i = (page - 1) * perPage; i < total && i < page * perPage; ++i)
            list.push_back(items[i]);
        const int last = std::max(1, (total + perPage - 1) / perPage);
        Json body = Json::object();
        body["data"] = list;
        body["meta"] = Json::object({{"current_page", page}, {"last_page", last}, {"total", total}});
        return body;
    }

    QString baseUrl() const { return c_.baseUrl().toString(QUrl::StripTrailingSlash); }

    // Builds a menu in memory from the fields of p, with defaults for the missing ones: active,
    // and at the sample venue. Any "id" in p is ignored; seed() and absorbSyncedChanges(), which
    // need a certain id, set it on the result before storing.
    Json newMenu(const QString &vendor, const Json &p) {
        Json m = Json::object();
        m["id"] = s(newId("mnu-"));
        m["vendor_id"] = s(vendor);
        m["venue_id"] = p.value("venue_id", s(standin::kVenueId));
        m["name"] = p.value("name", std::string());
        m["slug"] = p.value("slug", std::string());
        m["description"] = p.contains("description") ? p["description"] : Json();
        m["is_active"] = p.value("is_active", true);
        m["created_at"] = s(c_.now().toString(Qt::ISODate));
        m["updated_at"] = m["created_at"];
        return m;
    }

    Json newCategory(const QString &vendor, const Json &p) {
        Json c = Json::object();
        c["id"] = s(newId("cat-"));
        c["vendor_id"] = s(vendor);
        c["venue_id"] = p.value("venue_id", s(standin::kVenueId));
        c["name"] = p.value("name", std::string());
        c["slug"] = p.value("slug", std::string());
        c["description"] = p.contains("description") ? p["description"] : Json();
        // Without a sort_order the category goes to the end: the default is the number of
        // categories the vendor has, so after the five sample ones, at 0 to 4, a new one gets 5.
        c["sort_order"] = p.value("sort_order", static_cast<int>(all("category", vendor).size()));
        c["is_active"] = p.value("is_active", true);
        // The icon chosen in the form: a new category keeps it as an edit does.
        if (p.contains("icon_id") && p["icon_id"].is_string()) c["icon_id"] = p["icon_id"];
        c["created_at"] = s(c_.now().toString(Qt::ISODate));
        c["updated_at"] = c["created_at"];
        return c;
    }

    Json newFood(const QString &vendor, const Json &p) {
        Json f = Json::object();
        f["id"] = s(newId("fd-"));
        f["vendor_id"] = s(vendor);
        f["venue_id"] = p.value("venue_id", s(standin::kVenueId));
        f["name"] = p.value("name", std::string());
        f["slug"] = p.value("slug", std::string());
        f["description"] = p.contains("description") ? p["description"] : Json();
        // Prices are kept as text, so the default is the string "0" and not a number. The value is
        // taken over as it comes; routes that accept a price from a form run checkPrice() on the
        // body first.
        f["base_price"] = p.contains("base_price") ? p["base_price"] : Json("0");
        f["sort_order"] = p.value("sort_order", static_cast<int>(all("food", vendor).size()));
        // The two fields state the same thing for a new food. A create request that names an
        // availability_status has it put over this value afterwards by its route.
        f["availability_status"] = p.value("is_active", true) ? "active" : "unavailable";
        f["is_active"] = p.value("is_active", true);
        // Foods made by hand have nothing to wait for. The import commit changes this to "pending"
        // before storing, which starts the counting in the foods list.
        f["ai_category_status"] = "completed";
        f["dietary_tags"] = Json::array();
        f["created_at"] = s(c_.now().toString(Qt::ISODate));
        f["updated_at"] = f["created_at"];
        return f;
    }

    // A food save's pictures: uploads it names (staged through the media
    // routes) join the food's media, removed ones leave it, and the main
    // picture gives the food its image_url.
    void applyMedia(Json &food, const Json &p) {
        // Works on the food in memory; the caller stores it. The list starts from the food's
        // present media, or empty if it has none, and removals are done before additions. "media"
        // is always rebuilt as a whole below.
        Json media = food.contains("media") && food["media"].is_object() ? food["media"].value("all", Json::array())
                                                                         : Json::array();
        if (p.contains("deleted_media_ids") && p["deleted_media_ids"].is_array()) {
            Json kept = Json::array();
            for (const Json &m : media) {
                bool gone = false;
                for (const Json &d : p["deleted_media_ids"])
                    gone = gone || d == m["id"];
                if (!gone) kept.push_back(m);
            }
            media = kept;
        }
        const std::string mainStaged = p.value("main_staged_upload_id", std::string());
        if (p.contains("staged_upload_ids") && p["staged_upload_ids"].is_array())
            for (const Json &id : p["staged_upload_ids"]) {
                if (!id.is_string()) continue;
                const QString upload = QString::fromStdString(id.get<std::string>());
                // Only uploads with a row in media_files are attached. An id that is not there is
                // passed over without an error, so a food does not end up with a picture that
                // cannot be served.
                auto q = c_.db().prepare("SELECT 1 FROM media_files WHERE id = ?");
                q.bind(1, upload);
                if (!q.step()) continue;
                media.push_back(Json::object({{"id", s(upload)}, {"file_url", "/stand-in-media/" + s(upload)}}));
                // The staged main picture counts only if its id is also in "staged_upload_ids" and
                // was found there; it then becomes the main_media_id.
                if (id.get<std::string>() == mainStaged) food["main_media_id"] = s(upload);
            }
        // Comes after the staged uploads on purpose of precedence: when a request names both a
        // main staged upload and a main_media_id, the latter stands.
        if (p.contains("main_media_id")) food["main_media_id"] = p["main_media_id"];
        if (media.empty() && !food.contains("media")) return; // nothing named: the drawn sample pictures stay
        food["media"] = Json::object({{"all", media}});
        // Picks the picture whose id matches main_media_id. When there is no match, for example
        // because the main picture was just removed, the first one in the list takes its place;
        // when the list is empty, image_url becomes null. The thumbnail is the same address.
        std::string mainUrl;
        for (const Json &m : media)
            if (food.contains("main_media_id") && m["id"] == food["main_media_id"]) mainUrl = m["file_url"];
        if (mainUrl.empty() && !media.empty()) mainUrl = media[0]["file_url"];
        food["image_url"] = mainUrl.empty() ? Json() : Json(mainUrl);
        food["thumbnail_url"] = food["image_url"];
    }

    // Copies the listed keys that are present in the request. A key sent as null is copied as
    // null, a key left out keeps its value, and keys not on the list are ignored, which is how
    // "id" and "vendor_id" stay fixed. updated_at moves even if no field was sent.
    void applyFields(Json &record, const Json &p, std::initializer_list<const char *> keys) {
        for (const char *k : keys)
            if (p.contains(k)) record[k] = p[k];
        record["updated_at"] = s(c_.now().toString(Qt::ISODate));
    }

    StandInCloud &c_;

private:
    void seed();
};

// Fills an empty database with two menus, five categories, thirteen foods and three dietary tags.
// The ids the new... methods make up are overwritten with numbered ones, so the samples have the
// same ids in each fresh database. Each record is stored with put() after its id is set, since
// put() files it under that id.
void CatalogStore::seed() {
    const QString v = standin::kVendorId;
    struct Seed {
        const char *category;
        const char *menu;
        std::vector<std::pair<const char *, int>> foods;
    };
    Json mainMenu = newMenu(v, Json::object({{"name", "منوی اصلی"}, {"slug", "main"}}));
    mainMenu["id"] = "mnu-0001";
    mainMenu["description"] = "غذاها و نوشیدنی‌های همیشگی کافه";
    put("menu", mainMenu, v);
    Json breakfast = newMenu(v, Json::object({{"name", "منوی صبحانه"}, {"slug", "breakfast"}}));
    breakfast["id"] = "mnu-0002";
    breakfast["description"] = "از ساعت ۸ تا ۱۱";
    put("menu", breakfast, v);
    const std::vector<Seed> seeds = {
        {"نوشیدنی گرم", "mnu-0001", {{"اسپرسو", 65000}, {"کاپوچینو", 95000}, {"چای زعفرانی", 70000}}},
        {"نوشیدنی سرد", "mnu-0001", {{"لیموناد نعنا", 85000}, {"آیس لاته", 110000}}},
        {"غذای اصلی", "mnu-0001", {{"کباب کوبیده", 320000}, {"جوجه کباب", 290000}, {"قورمه سبزی", 240000}}},
        {"پیش‌غذا", "mnu-0001", {{"کشک بادمجان", 145000}, {"میرزا قاسمی", 135000}}},
        {"صبحانه ایرانی", "mnu-0002", {{"املت", 120000}, {"نیمرو", 90000}, {"حلیم", 110000}}},
    };
    int catOrder = 0, foodOrder = 0, n = 0;
    for (const auto &sd : seeds) {
        Json c = newCategory(v, Json::object({{"name", sd.category}, {"sort_order", catOrder}}));
        // The category is built with the order before the increment, and its id and menu link use
        // the one after: the first has sort_order 0, id "cat-0001" and link order 1. Foods below
        // follow the same pattern, with one running number across all categories.
        c["id"] = s(QStringLiteral("cat-%1").arg(++catOrder, 4, 10, QLatin1Char('0')));
        put("category", c, v);
        const QString cid = QString::fromStdString(c["id"].get<std::string>());
        link("menu_category", QString::fromLatin1(sd.menu), cid, catOrder);
        for (const auto &[name, price] : sd.foods) {
            Json f = newFood(
                v, Json::object({{"name", name}, {"base_price", std::to_string(price)}, {"sort_order", foodOrder}}));
            f["id"] = s(QStringLiteral("fd-%1").arg(++foodOrder, 4, 10, QLatin1Char('0')));
            // Each third food gets a picture, beginning with the first. As n has already moved on
            // when the name is made, the foods at positions 0, 3, 6, 9 and 12 get food-1, food-0,
            // food-3, food-2 and food-1; the others have no image_url.
            if (n++ % 3 == 0) {
                const std::string url = "/media/catalog/food-" + std::to_string(n % 4) + ".png";
                f["image_url"] = url;
                f["thumbnail_url"] = url;
            }
            put("food", f, v);
            link("category_food", cid, QString::fromStdString(f["id"].get<std::string>()), foodOrder);
        }
    }
    const std::vector<std::tuple<const char *, const char *, const char *>> tags = {
        {"گیاهی", "vegetarian", "#4CAF50"}, {"تند", "spicy", "#F44336"}, {"بدون گلوتن", "gluten-free", "#FF9800"}};
    int t = 0;
    for (const auto &[name, slug, color] : tags) {
        Json tag = Json::object({{"id", s(QStringLiteral("tag-%1").arg(++t, 4, 10, QLatin1Char('0')))},
                                 {"vendor_id", s(v)},
                                 {"name", name},
                                 {"slug", slug},
                                 {"color", color},
                                 {"is_active", true}});
        put("dietary_tag", tag, v);
    }
}

// A picture the stand-in draws: a soft two-colour gradient with a plate.
QByteArray samplePicture(int seed) {
    static const QColor colours[][2] = {{QColor(0xF4, 0xA2, 0x61), QColor(0xE7, 0x6F, 0x51)},
                                        {QColor(0x2A, 0x9D, 0x8F), QColor(0x26, 0x46, 0x53)},
                                        {QColor(0xE9, 0xC4, 0x6A), QColor(0xF4, 0xA2, 0x61)},
                                        {QColor(0x8A, 0xB1, 0x7D), QColor(0x2A, 0x9D, 0x8F)}};
    const auto &pair = colours[std::abs(seed) % 4];
    QImage img(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Runs from 0 in the top left corner to 1 in the bottom right, where x + y is 255 +
            // 255 = 510, and blends the two colours along that diagonal.
            const double t = (x + y) / 510.0;
            const double dx = x - 128, dy = y - 128;
            const double r = std::sqrt(dx * dx + dy * dy);
            QColor c = QColor::fromRgbF(pair[0].redF() * (1 - t) + pair[1].redF() * t,
                                        pair[0].greenF() * (1 - t) + pair[1].greenF() * t,
                                        pair[0].blueF() * (1 - t) + pair[1].blueF() * t);
            // The plate: a pale rim between 80 and 90 pixels from the centre, and inside it the
            // gradient made lighter. Outside the rim the plain gradient stays.
            if (r < 90 && r > 80)
                c = QColor(250, 250, 245);
            else if (r <= 80)
                c = c.lighter(130);
            img.setPixel(x, y, c.rgb());
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}

Json catalogBody(const HttpRequest &r) {
    // An empty or unreadable body counts as an object without fields and not as an error of its
    // own. A create route then refuses it for the missing name, and an edit route changes nothing
    // but updated_at.
    if (r.body.isEmpty()) return Json::object();
    try {
        return common::json::parseStrict(r.body);
    } catch (const std::exception &) {
        return Json::object();
    }
}

int pageOf(const HttpRequest &r) {
    // A page that is missing, not a number, zero or negative means the first page, so paged() is
    // never handed one below 1.
    bool ok = false;
    const int p = r.queryValue(u"page").toInt(&ok);
    return ok && p > 0 ? p : 1;
}

HttpResponse catalogNotFound() { return StandInCloud::error(404, QStringLiteral("Not found.")); }

// The cloud keeps prices as decimal text; a whole number sent is stored as
// its text, anything else (negative, fractional, not a number) is refused.
std::optional<HttpResponse> checkPrice(Json &p) {
    // Gives nullopt when the price is fine and the answer to send when it is not. It may rewrite
    // p, so a route has to call it before the price is copied into a food. A request without a
    // base_price passes.
    if (!p.contains("base_price")) return std::nullopt;
    Json &price = p["base_price"];
    const auto refuse = [] {
        return invalid("base_price", QStringLiteral("قیمت پایه باید عدد صحیح و نامنفی (تومان) باشد."));
    };
    // A number is turned into text in place: 65000 becomes "65000", and -1 is refused. Text is
    // tested as a number but kept as it was written, and null goes through unchanged.
    if (price.is_number_integer()) {
        if (price.get<std::int64_t>() < 0) return refuse();
        price = std::to_string(price.get<std::int64_t>());
    } else if (price.is_string()) {
        bool ok = false;
        const double value = QString::fromStdString(price.get<std::string>()).toDouble(&ok);
        if (!ok || value < 0) return refuse();
    } else if (!price.is_null()) {
        return refuse();
    }
    return std::nullopt;
}

// Names are at most 60 characters, and an empty one is refused on edits too.
std::optional<HttpResponse> checkCategoryName(const Json &p) {
    // No name at all is fine, as an edit may leave it out; the create route asks for it
    // separately. A name that is not a string is treated as an empty one.
    if (!p.contains("name")) return std::nullopt;
    const QString name = p["name"].is_string() ? QString::fromStdString(p["name"].get<std::string>()) : QString();
    if (name.trimmed().isEmpty())
        return invalid("name", QStringLiteral("نام دسته‌بندی الزامی است."));
    // The length is taken from the name as sent, blanks at the ends included, and QString counts
    // UTF-16 units, so a character outside the basic plane, such as most emoji, counts as two.
    if (name.size() > 60)
        return invalid(
            "name", QStringLiteral("نام دسته‌بندی نباید بیشتر از ۶۰ نویسه باشد."));
    return std::nullopt;
}

QSet<const StandInCloud *> &lostImportAnswers() {
    static QSet<const StandInCloud *> set;
    return set;
}

// Sends the body as it stands, for pages from paged(), which bring their own "data" and "meta".
HttpResponse okBody(const Json &body) { return HttpResponse::json(200, QByteArray::fromStdString(body.dump())); }

// The catalog store of each running stand-in, for other installers' routes.
std::map<const StandInCloud *, std::weak_ptr<CatalogStore>> &catalogStores() {
    static std::map<const StandInCloud *, std::weak_ptr<CatalogStore>> stores;
    return stores;
}

} // namespace

// A food made as the create route makes it (the assistant's create action).
std::optional<Json> standInCreateFood(StandInCloud &cloud, const QString &vendor, const Json &body) {
    const auto found = catalogStores().find(&cloud);
    if (found == catalogStores().end()) return std::nullopt;
    const auto st = found->second.lock();
    if (!st) return std::nullopt;
    Json food = st->newFood(vendor, body);
    st->put("food", food, vendor);
    return st->foodOut(food, vendor);
}

// The drawn sample picture served at "/media/catalog/<name>.png".
QByteArray standInCatalogPicture(const QString &name) { return samplePicture(static_cast<int>(qHash(name))); }

namespace {} // namespace

// The ranking report's rows of the vendor's categories (the analytics route
// answers with them): sample figures that grow with the category's foods.
Json standInCategoryRankings(StandInCloud &cloud, const QString &vendor) {
    // Reads the tables directly through the cloud's database, so it needs no CatalogStore at hand,
    // but they must exist. The subquery counts the foods linked to each category, and equal sort
    // orders are settled by id.
    auto st = cloud.db().prepare(
        "SELECT r.id, r.data, (SELECT COUNT(*) FROM catalog_links l WHERE l.kind = 'category_food' AND l.parent = r.id) "
        "FROM catalog_records r WHERE r.kind = 'category' AND r.vendor_id = ? ORDER BY r.sort_order, r.id");
    st.bind(1, vendor);
    Json items = Json::array();
    int rank = 0;
    while (st.step()) {
        const Json data = common::json::parseStrict(st.get<QString>(1).toStdString());
        const int foods = static_cast<int>(st.get<std::int64_t>(2));
        // Each place down the list weighs less: 1, then 1/1.5, then 1/2. The third category with 3
        // foods therefore gets (900 + 360) * 0.5 = 630 views, (240 + 90) * 0.5 = 165 clicks, (64 +
        // 36) * 0.5 = 50 orders and a score of 41.25.
        const double scale = 1.0 / (1 + 0.5 * rank++);
        items.push_back(Json{{"id", s(st.get<QString>(0))},
                             {"name", data.value("name", std::string())},
                             {"utility_score", 82.5 * scale},
                             {"views_count", int((900 + 120 * foods) * scale)},
                             {"clicks_count", int((240 + 30 * foods) * scale)},
                             {"orders_count", int((64 + 12 * foods) * scale)},
                             {"total_revenue", 12500000.0 * scale}});
    }
    return items;
}

// The ranking report's rows of the vendor's foods, from the stored orders: the
// orders holding the food and what its lines came to, as the orders pages count
// them (cancelled ones left out). A line names its food by id, or, in the sample
// orders whose ids are no catalog food's, by name. Views and clicks, which no
// store keeps, follow the orders; a food never ordered has no row.
Json standInFoodRankings(StandInCloud &cloud, const QString &vendor) {
    auto st = cloud.db().prepare(
        "SELECT id, data FROM catalog_records WHERE kind = 'food' AND vendor_id = ? ORDER BY sort_order, id");
    st.bind(1, vendor);
    // Kept as a list in catalog order for the rows at the end and for the search by name, with the
    // ids in a set beside it for the quick test of a line's food_id.
    std::vector<std::pair<std::string, std::string>> foods; // id, name
    std::set<std::string> ids;
    while (st.step()) {
        const Json data = common::json::parseStrict(st.get<QString>(1).toStdString());
        foods.emplace_back(s(st.get<QString>(0)), data.value("name", std::string()));
        ids.insert(foods.back().first);
    }
    std::map<std::string, std::pair<std::int64_t, double>> totals; // food id -> orders, revenue
    for (const Json &o : standInOrders(cloud)) {
        if (o.value("status", std::string()) == "cancelled" || !o.contains("items") || !o["items"].is_array()) continue;
        // Foods already counted in this order. An order with the same food on two lines adds one
        // to its orders but the totals of both lines to its revenue.
        std::set<std::string> counted;
        for (const Json &line : o["items"]) {
            if (!line.is_object()) continue;
            const std::string byId = line.value("food_id", std::string());
            std::string food;
            // The id is tried first, and the name only if the id is no food of this vendor. The
            // search by name does not stop at the first hit, so of two foods with the same name
            // the later one in catalog order takes the line. An empty name matches nothing.
            if (ids.count(byId)) {
                food = byId;
            } else {
                const std::string name = line.value("food_name", std::string());
                for (const auto &[id, foodName] : foods)
                    if (!name.empty() && foodName == name) food = id;
            }
            if (food.empty()) continue;
            auto &t = totals[food];
            if (counted.insert(food).second) ++t.first;
            const auto total = line.find("total_price");
            // A line whose total is missing or not a number still counts as an order of the food,
            // only without money.
            if (total != line.end() && total->is_number()) t.second += total->get<double>();
        }
    }
    std::int64_t most = 0;
    for (const auto &[id, t] : totals)
        most = std::max(most, t.first);
    Json items = Json::array();
    for (const auto &[id, name] : foods) {
        const auto found = totals.find(id);
        if (found == totals.end()) continue;
        const auto [orders, revenue] = found->second;
        items.push_back(Json{{"id", id},
                             {"name", name},
                             {"utility_score", 35.0 + 60.0 * double(orders) / double(most)},
                             {"views_count", orders * 12},
                             {"clicks_count", orders * 4},
                             {"orders_count", orders},
                             {"total_revenue", revenue}});
    }
    return items;
}

// Builds the store, registers it for standInCreateFood() and hangs the catalog's routes on the
// fake cloud. Most handlers follow one path: find the vendor, check the record and the body,
// change a copy, store it, then set the links, and shape the answer last so that it shows those
// links.
void installCatalogRoutes(StandInCloud &cloud) {
    auto store = std::make_shared<CatalogStore>(cloud);
    cloud.keepAlive(store);
    catalogStores()[&cloud] = store;
    FakeCloud &f = cloud.fake();
    CatalogStore *st = store.get();
    // The signal carries just the path, so the body is taken from the last recorded request. The
    // mirror rows have to be there before the push is worked on, or a change to a record known
    // only to the catalog would find no row.
    QObject::connect(&f, &FakeCloud::requestRecorded, &f, [st, &f](const QString &path) {
        if (path != u"/v1/vendor/sync/push") return;
        const auto requests = f.requests();
        if (!requests.isEmpty()) st->mirrorForPush(requests.last().body);
    });

// Opens a handler that needs a vendor: it answers unauthenticated if there is none and otherwise
// leaves "vendor" in scope. It expects the names st and r in the handler. Since it goes through
// CatalogStore::vendorOf(), synced changes are in the catalog before the next line runs.
#define QIRO_VENDOR                                                                                                    \
    const auto vendorOpt = st->vendorOf(r);                                                                            \
    if (!vendorOpt) return unauthenticated();                                                                          \
    const QString vendor = *vendorOpt;

    // ---- pictures ----
    f.answerWith("GET", "/media/catalog/{name}.png", [](const HttpRequest &r) {
        const QString name = r.param(QStringLiteral("name"));
        return HttpResponse::bytes(200, samplePicture(static_cast<int>(qHash(name))), "image/png");
    });
    f.answerWith("POST", "/v1/vendor/uploads", [st](const HttpRequest &r) {
        // The macro ends in a complete statement, so "(void) vendor" is a statement of its own
        // that keeps the compiler quiet about the unused name. The posted picture is not kept: the
        // address returned leads to a drawn one, made from the new id.
        QIRO_VENDOR(void) vendor;
        const QString id = st->newId("upl-");
        return StandInCloud::ok(Json::object(
            {{"id", s(id)}, {"staged_upload_id", s(id)}, {"file_url", "/media/catalog/" + s(id) + ".png"}}));
    });

    // ---- menus ----
    f.answerWith("GET", "/v1/vendor/menus", [st](const HttpRequest &r) {
        QIRO_VENDOR
        std::vector<Json> items;
        // The whole list is shaped before paged() cuts it, since the total in the answer needs all
        // of it.
        for (auto &m : st->all("menu", vendor))
            items.push_back(st->menuOut(m, vendor));
        return okBody(CatalogStore::paged(items, pageOf(r)));
    });
    f.answerWith("GET", "/v1/vendor/menus/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        auto m = st->get("menu", r.param(QStringLiteral("id")), vendor);
        return m ? StandInCloud::ok(st->menuOut(*m, vendor)) : catalogNotFound();
    });
    f.answerWith("POST", "/v1/vendor/menus", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        if (!p.contains("name") || !p["name"].is_string() || p["name"].get<std::string>().empty())
            return invalid("name", QStringLiteral("نام منو الزامی است."));
        Json m = st->newMenu(vendor, p);
        st->put("menu", m, vendor);
        // Has to come before menuOut(), which reads the branch links back; the other way round the
        // answer would show the new menu on no branch.
        if (p.contains("branch_ids")) st->assignBranches(m, p["branch_ids"]);
        return StandInCloud::ok(st->menuOut(m, vendor));
    });
    f.answerWith("PUT", "/v1/vendor/menus/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        auto m = st->get("menu", r.param(QStringLiteral("id")), vendor);
        if (!m) return catalogNotFound();
        const Json p = catalogBody(r);
        st->applyFields(*m, p, {"name", "slug", "description", "is_active", "venue_id"});
        st->put("menu", *m, vendor);
        // Leaving out "branch_ids" keeps the branches as they are, while an empty list takes the
        // menu off all of them. The menu passed in already has its edited name and slug, so new
        // links carry those.
        if (p.contains("branch_ids")) st->assignBranches(*m, p["branch_ids"]);
        return StandInCloud::ok(st->menuOut(*m, vendor));
    });
    f.answerWith("DELETE", "/v1/vendor/menus/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        if (!st->get("menu", r.param(QStringLiteral("id")), vendor)) return catalogNotFound();
        // The menu's links go with it, but its categories remain and can still be linked to
        // another menu.
        st->remove("menu", r.param(QStringLiteral("id")));
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("GET", "/v1/vendor/menus/{id}/categories", [st](const HttpRequest &r) {
        QIRO_VENDOR
        Json list = Json::array();
        // The menu itself is not looked up, so an unknown id answers with an empty list and not
        // with a 404.
        for (const auto &cid : st->children("menu_category", r.param(QStringLiteral("id"))))
            if (auto c = st->get("category", cid, vendor)) {
                Json out = st->categoryOut(*c, vendor);
                // Taken from the length of the list before the category is added, so the numbers
                // run 0, 1, 2 without gaps, even where stored link orders are equal or a link was
                // skipped. It replaces the category's own sort_order in this answer only.
                out["sort_order"] = static_cast<int>(list.size()); // the place in this menu
                list.push_back(out);
            }
        return StandInCloud::ok(list);
    });
    f.answerWith("POST", "/v1/vendor/menus/{id}/categories", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        const QString menuId = r.param(QStringLiteral("id"));
        const QString cid = QString::fromStdString(p.value("category_id", std::string()));
        // Both ends must be records of this vendor before they are linked. Posting a pair that is
        // already linked just moves the category to the order given, 0 if there is none.
        if (!st->get("menu", menuId, vendor) || !st->get("category", cid, vendor)) return catalogNotFound();
        st->link("menu_category", menuId, cid, p.value("sort_order", 0));
        return StandInCloud::ok(nullptr);
    });

    // ---- categories ----
    f.answerWith("GET", "/v1/vendor/categories", [st](const HttpRequest &r) {
        QIRO_VENDOR
        std::vector<Json> items;
        for (auto &c : st->all("category", vendor))
            items.push_back(st->categoryOut(c, vendor));
        return okBody(CatalogStore::paged(items, pageOf(r)));
    });
    f.answerWith("GET", "/v1/vendor/categories/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        auto c = st->get("category", r.param(QStringLiteral("id")), vendor);
        return c ? StandInCloud::ok(st->categoryOut(*c, vendor)) : catalogNotFound();
    });
    f.answerWith("POST", "/v1/vendor/categories", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        if (!p.contains("name") || !p["name"].is_string() || p["name"].get<std::string>().empty())
            return invalid("name", QStringLiteral("نام دسته‌بندی الزامی است."));
        // The test above insists on a name being there; this one adds the rules shared with edits:
        // no name of blanks only, and the length limit.
        if (auto refused = checkCategoryName(p)) return *refused;
        Json c = st->newCategory(vendor, p);
        st->put("category", c, vendor);
        const QString cid = QString::fromStdString(c["id"].get<std::string>());
        if (p.contains("menu_ids") && p["menu_ids"].is_array())
            for (const auto &m : p["menu_ids"])
                if (m.is_string()) st->link("menu_category", QString::fromStdString(m.get<std::string>()), cid, 0);
        return StandInCloud::ok(st->categoryOut(c, vendor));
    });
    f.answerWith("PUT", "/v1/vendor/categories/reorder", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        // With a menu the order is that menu's own; without one, the vendor's.
        const QString menuId = QString::fromStdString(p.value("menu_id", std::string()));
        // Only the links of this menu are rewritten. The sort_order in the category records, which
        // the vendor's own list goes by, is not touched, and other menus keep their order.
        if (!menuId.isEmpty() && p.contains("items") && p["items"].is_array()) {
            for (const auto &item : p["items"])
                st->link("menu_category", menuId, QString::fromStdString(item.value("category_id", std::string())),
                         item.value("sort_order", 0));
            return StandInCloud::ok(nullptr);
        }
        if (p.contains("items") && p["items"].is_array())
            for (const auto &item : p["items"]) {
                // Here the order is part of the category, so the record is changed and stored
                // again; put() also carries it to the sync row, from which sort_order would
                // otherwise be read back. Ids the vendor does not have are skipped, and the rest
                // still applies.
                auto c = st->get("category", QString::fromStdString(item.value("category_id", std::string())), vendor);
                if (!c) continue;
                (*c)["sort_order"] = item.value("sort_order", 0);
                st->put("category", *c, vendor);
            }
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("PUT", "/v1/vendor/categories/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const QString id = r.param(QStringLiteral("id"));
        auto c = st->get("category", id, vendor);
        if (!c) return catalogNotFound();
        const Json p = catalogBody(r);
        if (auto refused = checkCategoryName(p)) return *refused;
        st->applyFields(*c, p, {"name", "slug", "description", "is_active", "sort_order", "venue_id", "icon_id"});
        st->put("category", *c, vendor);
        if (p.contains("menu_ids") && p["menu_ids"].is_array()) {
            // The menus sent replace the former ones entirely, each link starting at order 0. As
            // the links are written anew in the order sent, parents() and so the answer list the
            // menus in that order. Without "menu_ids" the links stay as they are.
            st->clearParents("menu_category", id);
            for (const auto &m : p["menu_ids"])
                if (m.is_string()) st->link("menu_category", QString::fromStdString(m.get<std::string>()), id, 0);
        }
        return StandInCloud::ok(st->categoryOut(*c, vendor));
    });
    f.answerWith("DELETE", "/v1/vendor/categories/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        if (!st->get("category", r.param(QStringLiteral("id")), vendor)) return catalogNotFound();
        // The foods of the category are kept; they only lose this category from their list.
        st->remove("category", r.param(QStringLiteral("id")));
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("GET", "/v1/vendor/categories/{id}/foods", [st](const HttpRequest &r) {
        QIRO_VENDOR
        std::vector<Json> items;
        // Foods come in the order of the category's links, not by their own sort_order. Links
        // whose food is not found for this vendor are left out and do not count in the total.
        for (const auto &fid : st->children("category_food", r.param(QStringLiteral("id"))))
            if (auto food = st->get("food", fid, vendor)) items.push_back(st->foodOut(*food, vendor));
        return okBody(CatalogStore::paged(items, pageOf(r)));
    });
    f.answerWith("POST", "/v1/vendor/categories/{id}/foods", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        const QString cid = r.param(QStringLiteral("id"));
        const QString fid = QString::fromStdString(p.value("food_id", std::string()));
        // Checks both ends for this vendor, as the menu's route for adding a category does, before
        // the link is made or moved.
        if (!st->get("category", cid, vendor) || !st->get("food", fid, vendor)) return catalogNotFound();
        st->link("category_food", cid, fid, p.value("sort_order", 0));
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("PUT", "/v1/vendor/categories/{id}/foods/reorder", [st](const HttpRequest &r) {
        QIRO_VENDOR(void) vendor;
        const Json p = catalogBody(r);
        const QString cid = r.param(QStringLiteral("id"));
        if (p.contains("items") && p["items"].is_array())
            for (const auto &item : p["items"])
                st->link("category_food", cid, QString::fromStdString(item.value("food_id", std::string())),
                         item.value("sort_order", 0));
        return StandInCloud::ok(nullptr);
    });

    // ---- foods ----
    f.answerWith("GET", "/v1/vendor/foods", [st](const HttpRequest &r) {
        QIRO_VENDOR
        std::vector<Json> items;
        for (auto &food : st->all("food", vendor)) {
            // Imported foods wait for the AI's categories: done at the second read of the list.
            if (food.value("ai_category_status", std::string()) == "pending") {
                // The first read stores 1 and still answers "pending"; the second reaches 2, marks
                // the food completed and drops the counter. The whole list is worked through
                // before it is cut into pages, so fetching page 1 and then page 2 counts as two
                // reads. Reading a single food does not count.
                const int reads = food.value("ai_reads", 0) + 1;
                food["ai_reads"] = reads;
                if (reads >= 2) {
                    food["ai_category_status"] = "completed";
                    food.erase("ai_reads");
                }
                st->put("food", food, vendor);
            }
            items.push_back(st->foodOut(food, vendor));
        }
        return okBody(CatalogStore::paged(items, pageOf(r)));
    });
    f.answerWith("GET", "/v1/vendor/foods/count", [st](const HttpRequest &r) {
        QIRO_VENDOR
        return StandInCloud::ok(Json::object({{"count", st->all("food", vendor).size()}}));
    });
    f.answerWith("GET", "/v1/vendor/foods/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        auto food = st->get("food", r.param(QStringLiteral("id")), vendor);
        return food ? StandInCloud::ok(st->foodOut(*food, vendor)) : catalogNotFound();
    });
    f.answerWith("POST", "/v1/vendor/foods", [st](const HttpRequest &r) {
        QIRO_VENDOR
        Json p = catalogBody(r);
        if (!p.contains("name") || !p["name"].is_string() || p["name"].get<std::string>().empty())
            return invalid("name", QStringLiteral("نام غذا الزامی است."));
        // Must run before newFood(), because it turns a numeric price in p into the text that the
        // record is to hold.
        if (auto refused = checkPrice(p)) return *refused;
        Json food = st->newFood(vendor, p);
        if (p.contains("prep_time_minutes")) food["prep_time_minutes"] = p["prep_time_minutes"];
        if (p.contains("availability_status") && p["availability_status"].is_string())
            food["availability_status"] = p["availability_status"];
        // Changes the food in memory only, so it has to stand before put(); the links below need
        // the food's id but not its row.
        st->applyMedia(food, p);
        st->put("food", food, vendor);
        const QString fid = QString::fromStdString(food["id"].get<std::string>());
        // New foods are linked with a high order, which places them behind links with a lower one.
        // Those with the same order are kept in the order they were linked, so foods created one
        // after the other stay in that order.
        if (p.contains("category_ids") && p["category_ids"].is_array())
            for (const auto &c : p["category_ids"])
                if (c.is_string()) st->link("category_food", QString::fromStdString(c.get<std::string>()), fid, 999);
        return StandInCloud::ok(st->foodOut(food, vendor));
    });
    f.answerWith("PUT", "/v1/vendor/foods/reorder", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        if (p.contains("items") && p["items"].is_array())
            for (const auto &item : p["items"]) {
                // This is the order of the vendor's whole list; the order within a category is in
                // its links. Ids that are not found are skipped without failing the request.
                auto food = st->get("food", QString::fromStdString(item.value("food_id", std::string())), vendor);
                if (!food) continue;
                (*food)["sort_order"] = item.value("sort_order", 0);
                st->put("food", *food, vendor);
            }
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("PUT", "/v1/vendor/foods/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const QString id = r.param(QStringLiteral("id"));
        auto food = st->get("food", id, vendor);
        if (!food) return catalogNotFound();
        Json p = catalogBody(r);
        if (auto refused = checkPrice(p)) return *refused;
        // Both steps work on the copy in memory. They share no field, as the list below names
        // neither "media" nor the image addresses, so those change only by way of applyMedia().
        st->applyMedia(*food, p);
        st->applyFields(*food, p,
                        {"name", "slug", "description", "base_price", "sort_order", "prep_time_minutes", "venue_id",
                         "availability_status"});
        // Kept out of the list above because it also moves the status: false alone gives
        // "unavailable" and true gives "active", while false sent with "out_of_stock" keeps
        // "out_of_stock". A value that is not a boolean is ignored.
        if (p.contains("is_active") && p["is_active"].is_boolean()) {
            (*food)["is_active"] = p["is_active"];
            // A named status wins: "out_of_stock" is inactive too, but not "unavailable".
            if (!p.contains("availability_status"))
                (*food)["availability_status"] = p["is_active"].get<bool>() ? "active" : "unavailable";
        }
        st->put("food", *food, vendor);
        if (p.contains("category_ids") && p["category_ids"].is_array()) {
            QStringList wanted;
            for (const auto &c : p["category_ids"])
                if (c.is_string()) wanted << QString::fromStdString(c.get<std::string>());
            // Through setParents(), so that saving a food does not lose its place in the
            // categories it stays in. An empty list takes it out of all of them; leaving the field
            // out changes none.
            st->setParents("category_food", id, wanted);
        }
        return StandInCloud::ok(st->foodOut(*food, vendor));
    });
    f.answerWith("DELETE", "/v1/vendor/foods/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        if (!st->get("food", r.param(QStringLiteral("id")), vendor)) return catalogNotFound();
        st->remove("food", r.param(QStringLiteral("id")));
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("PUT", "/v1/vendor/foods/{id}/dietary-tags", [st](const HttpRequest &r) {
        QIRO_VENDOR
        auto food = st->get("food", r.param(QStringLiteral("id")), vendor);
        if (!food) return catalogNotFound();
        // The list replaces the food's former tags, so a request without ids clears them. Whole
        // tags are stored in the food, as they are at this moment, and ids that are no tag of this
        // vendor are dropped.
        Json tags = Json::array();
        const Json p = catalogBody(r);
        if (p.contains("dietary_tag_ids") && p["dietary_tag_ids"].is_array())
            for (const auto &t : p["dietary_tag_ids"])
                if (t.is_string())
                    if (auto tag = st->get("dietary_tag", QString::fromStdString(t.get<std::string>()), vendor))
                        tags.push_back(*tag);
        (*food)["dietary_tags"] = tags;
        st->put("food", *food, vendor);
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("PUT", "/v1/vendor/foods/{id}/modifier-groups", [st, c = &cloud](const HttpRequest &r) {
        QIRO_VENDOR
        auto food = st->get("food", r.param(QStringLiteral("id")), vendor);
        if (!food) return catalogNotFound();
        // Non-string ids are dropped here, and the groups for the rest come from
        // standInModifierGroupsFor(). What it returns is stored inside the food and replaces what
        // was there, an empty list included.
        std::vector<std::string> ids;
        const Json p = catalogBody(r);
        if (p.contains("modifier_group_ids") && p["modifier_group_ids"].is_array())
            for (const auto &id : p["modifier_group_ids"])
                if (id.is_string()) ids.push_back(id.get<std::string>());
        (*food)["modifier_groups"] = standInModifierGroupsFor(*c, ids);
        st->put("food", *food, vendor);
        return StandInCloud::ok(nullptr);
    });

    // ---- dietary tags and icon packs ----
    f.answerWith("GET", "/v1/vendor/dietary-tags", [st](const HttpRequest &r) {
        QIRO_VENDOR
        return okBody(CatalogStore::paged(st->all("dietary_tag", vendor), pageOf(r)));
    });
    f.answerWith("GET", "/v1/vendor/dietary-tags/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        auto t = st->get("dietary_tag", r.param(QStringLiteral("id")), vendor);
        return t ? StandInCloud::ok(*t) : catalogNotFound();
    });
    f.answerWith("POST", "/v1/vendor/dietary-tags", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        if (!p.contains("name") || !p["name"].is_string() || p["name"].get<std::string>().empty())
            return invalid("name", QStringLiteral("نام برچسب الزامی است."));
        // Built by hand, as there is no new... method for tags. The name is known to be a string
        // by now, so it can stand in as the slug when none is sent; color, description and
        // venue_id are null when left out.
        Json t = Json::object({{"id", s(st->newId("tag-"))}, {"vendor_id", s(vendor)}});
        t["name"] = p["name"];
        t["slug"] = p.value("slug", p["name"].get<std::string>());
        t["description"] = p.contains("description") ? p["description"] : Json();
        t["color"] = p.contains("color") ? p["color"] : Json();
        t["is_active"] = p.value("is_active", true);
        t["venue_id"] = p.contains("venue_id") ? p["venue_id"] : Json();
        st->put("dietary_tag", t, vendor);
        return StandInCloud::ok(t);
    });
    f.answerWith("PUT", "/v1/vendor/dietary-tags/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        auto t = st->get("dietary_tag", r.param(QStringLiteral("id")), vendor);
        if (!t) return catalogNotFound();
        // The answer is the stored record itself: a tag has no counts or links to add, so there is
        // no "Out" step for it.
        st->applyFields(*t, catalogBody(r), {"name", "slug", "description", "color", "is_active", "venue_id"});
        st->put("dietary_tag", *t, vendor);
        return StandInCloud::ok(*t);
    });
    f.answerWith("DELETE", "/v1/vendor/dietary-tags/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        if (!st->get("dietary_tag", r.param(QStringLiteral("id")), vendor)) return catalogNotFound();
        // Only the tag's own record goes; foods hold their own copies of it.
        st->remove("dietary_tag", r.param(QStringLiteral("id")));
        return StandInCloud::ok(nullptr);
    });
    // Icon packs are installed by installIconRoutes.

    // ---- bulk creation: once per idempotency key ----
    f.answerWith("POST", "/v1/vendor/catalog/bulk", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        const QString key = QString::fromStdString(p.value("idempotency_key", std::string()));
        // A key seen before answers with the stored result and creates nothing, so a client can
        // send the request again after a lost answer. Without a key each request is carried out.
        if (!key.isEmpty()) {
            auto seen =
                st->c_.db().prepare("SELECT result FROM catalog_bulk_keys WHERE vendor_id = ? AND idempotency_key = ?");
            seen.bind(1, vendor).bind(2, key);
            if (seen.step()) return StandInCloud::ok(common::json::parseStrict(seen.get<QString>(0).toUtf8()));
        }
        Json createdCategories = Json::array();
        int foods = 0;
        // The target menu is the one named by "menu_id", unless the request brings a "menu" to
        // create, whose new id then takes its place. With neither, the categories are made without
        // a menu, and menu_id in the result is null.
        QString menuId = QString::fromStdString(p.value("menu_id", std::string()));
        if (p.contains("menu") && p["menu"].is_object()) {
            Json m = st->newMenu(vendor, p["menu"]);
            st->put("menu", m, vendor);
            menuId = QString::fromStdString(m["id"].get<std::string>());
        }
        if (p.contains("categories") && p["categories"].is_array())
            for (const auto &cd : p["categories"]) {
                if (!cd.is_object()) continue;
                // A category whose id the vendor has is used as it is: its other fields in the
                // request are not applied, only its foods are added. An id that is not found leads
                // to a new category with an id of its own.
                std::optional<Json> existing;
                if (cd.contains("id") && cd["id"].is_string())
                    existing = st->get("category", QString::fromStdString(cd["id"].get<std::string>()), vendor);
                Json c = existing ? *existing : st->newCategory(vendor, cd);
                if (!existing) st->put("category", c, vendor);
                const QString cid = QString::fromStdString(c["id"].get<std::string>());
                if (!menuId.isEmpty()) st->link("menu_category", menuId, cid, 0);
                if (cd.contains("foods") && cd["foods"].is_array())
                    for (const auto &fd : cd["foods"]) {
                        if (!fd.is_object()) continue;
                        Json food = st->newFood(vendor, fd);
                        st->put("food", food, vendor);
                        // The running number counts across the whole request: with 3 foods in the
                        // first category and 2 in the second, the orders are 0, 1, 2 and 3, 4,
                        // which keeps the sequence within each category as sent.
                        st->link("category_food", cid, QString::fromStdString(food["id"].get<std::string>()), foods);
                        ++foods;
                    }
                // Reused categories are listed too, so the ids in the answer follow the categories
                // sent, objects only.
                createdCategories.push_back(c["id"]);
            }
        Json result = Json::object({{"menu_id", menuId.isEmpty() ? Json() : Json(s(menuId))},
                                    {"category_ids", createdCategories},
                                    {"foods_created", foods}});
        // Written last, once the counts are known, so that a repeated request gets exactly this
        // result. The key is stored per vendor, and two vendors can use the same one.
        if (!key.isEmpty()) {
            auto log = st->c_.db().prepare("INSERT INTO catalog_bulk_keys VALUES (?, ?, ?)");
            log.bind(1, vendor).bind(2, key).bind(3, QString::fromStdString(result.dump()));
            log.step();
        }
        return StandInCloud::ok(result);
    });

    // ---- a category's branch settings (a branch's menus and serving hours are venue routes) ----
    f.answerWith("PUT", "/v1/vendor/branches/{branch}/category-overrides/{category}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const QString category = r.param(QStringLiteral("category"));
        if (!st->get("category", category, vendor)) return catalogNotFound();
        // The request body is the record; the three ids are set over it afterwards, so they come
        // from the path even if the body names others.
        Json o = catalogBody(r);
        // Branch and category together make the id, for example "b1:cat-0002", so there is one
        // record per pair, and a further PUT replaces the former settings as a whole.
        o["id"] = s(r.param(QStringLiteral("branch")) + QLatin1Char(':') + category);
        o["branch_id"] = s(r.param(QStringLiteral("branch")));
        o["category_id"] = s(category);
        st->put("category_override", o, vendor);
        return StandInCloud::ok(o);
    });
    f.answerWith("PUT", "/v1/vendor/branches/{branch}/categories/reorder", [st](const HttpRequest &r) {
        QIRO_VENDOR
        Json o = catalogBody(r);
        // The branch's id serves as the record's id, so a branch has one stored order, replaced by
        // each PUT.
        o["id"] = s(r.param(QStringLiteral("branch")));
        st->put("branch_category_order", o, vendor);
        return StandInCloud::ok(nullptr);
    });

    // ---- the AI's description of a food ----
    // A fixed sentence around the name, and the dietary tags its words suggest.
    f.answerWith("POST", "/v1/vendor/ai/catalog/food-draft", [](const HttpRequest &r) {
        // Needs no vendor and stores nothing: the draft depends on the name alone, so the same
        // name gives the same answer.
        const Json p = catalogBody(r);
        const QString name = QString::fromStdString(p.value("name", std::string())).trimmed();
        if (name.isEmpty()) return invalid("name", QStringLiteral("نام غذا الزامی است."));
        Json tags = Json::array();
        // Tags are found by words contained in the name, and each tag is added at most once
        // however many of its words match. A name can get both tags or none.
        if (name.contains(QStringLiteral("سبزی")) || name.contains(QStringLiteral("سالاد")) ||
            name.contains(QStringLiteral("بادمجان")))
            tags.push_back("گیاهی");
        if (name.contains(QStringLiteral("تند")) || name.contains(QStringLiteral("فلفل"))) tags.push_back("تند");
        const QString text =
            name +
            QStringLiteral(
                "، تهیه‌شده با مواد تازه و دستور همیشگی آشپزخانه؛ ") +
            QStringLiteral("گرم و خوش‌عطر سرو می‌شود.");
        return StandInCloud::ok(Json::object({{"description", s(text)}, {"suggested_dietary_tags", tags}}));
    });

    // ---- the import of a menu's picture or file ----
    // The stand-in reads a text file: "# name" starts a category, "name | price" is a food.
    // Anything else gives a fixed sample, as a parser would that saw a small café menu.
    f.answerWith("POST", "/v1/vendor/ai/catalog/import/parse", [st](const HttpRequest &r) {
        QIRO_VENDOR
        const auto parts = multipartFormParts(r);
        const auto file = parts.find(QStringLiteral("file"));
        if (file == parts.end() || file->second.isEmpty())
            return invalid("file", QStringLiteral("فایل منو الزامی است."));
        Json categories = Json::array();
        const QString textBody = QString::fromUtf8(file->second);
        // Decoding turns invalid UTF-8 into U+FFFD, and the bytes of a picture practically always
        // contain some. A file counts as text only if it has no such character and at least one
        // "|", so a plain text without prices gets the sample as well.
        const bool written = !textBody.contains(QChar(0xFFFD)) && textBody.contains(QLatin1Char('|'));
        if (written) {
            for (const QString &raw : textBody.split(QLatin1Char('\n'))) {
                const QString line = raw.trimmed();
                // "# Drinks" followed by "Tea | 70000" gives the category Drinks with the item Tea
                // at "70000". A food line before the first category has nowhere to go and is
                // dropped, as are lines without a bar. Cells after the second are ignored.
                if (line.startsWith(QLatin1Char('#'))) {
                    categories.push_back(Json::object({{"name", s(line.mid(1).trimmed())}, {"items", Json::array()}}));
                } else if (line.contains(QLatin1Char('|')) && !categories.empty()) {
                    const auto cells = line.split(QLatin1Char('|'));
                    categories.back()["items"].push_back(
                        Json::object({{"name", s(cells.value(0).trimmed())}, {"price", s(cells.value(1).trimmed())}}));
                }
            }
        } else {
            categories.push_back(
                Json::object({{"name", "نوشیدنی"},
                              {"items", Json::array({Json::object({{"name", "قهوه ترک"}, {"price", 80000}}),
                                                     Json::object({{"name", "دمنوش"}, {"price", 60000}})})}}));
        }
        // The session keeps the parsed categories under "result_data", so they can be read again
        // from the active session after this answer.
        Json session = Json::object({{"id", s(st->newId("ais-"))},
                                     {"status", "completed"},
                                     {"file_name", "menu"},
                                     {"result_data", Json::object({{"categories", categories}})}});
        if (!written) {
            // A picture is read in the background: the session completes after a few polls.
            session["status"] = "processing";
            // Counted down by the active session route: the first poll lowers it to 1 and still
            // says "processing", the second reaches 0 and says "completed". This answer has no
            // categories, so the client has to poll for them.
            session["polls_left"] = 2;
            st->put("import_session", session, vendor);
            return StandInCloud::ok(Json::object({{"session_id", session["id"]}, {"status", "processing"}}));
        }
        st->put("import_session", session, vendor);
        Json answer =
            Json::object({{"session_id", session["id"]}, {"status", "completed"}, {"categories", categories}});
        return StandInCloud::ok(answer);
    });
    f.answerWith("GET", "/v1/vendor/ai/sessions/active", [st](const HttpRequest &r) {
        QIRO_VENDOR
        Json active;
        // Each match overwrites the one before, so the last in all()'s order is taken, which is
        // the open session written most recently. Completed sessions stay active until they are
        // committed or cancelled. If none is open the answer is null.
        for (const auto &session : st->all("import_session", vendor))
            if (session.value("status", std::string()) != "committed" &&
                session.value("status", std::string()) != "cancelled")
                active = session;
        if (active.is_object() && active.value("status", std::string()) == "processing") {
            const int left = active.value("polls_left", 0) - 1;
            active["polls_left"] = left;
            if (left <= 0) active["status"] = "completed";
            // Stored before polls_left is taken out for the answer. In the opposite order the
            // count would be lost, and the next poll would start from the default 0 and complete
            // at once.
            st->put("import_session", active, vendor);
        }
        if (active.is_object()) active.erase("polls_left");
        return StandInCloud::ok(active);
    });
    f.answerWith("DELETE", "/v1/vendor/ai/sessions/{id}", [st](const HttpRequest &r) {
        QIRO_VENDOR
        auto session = st->get("import_session", r.param(QStringLiteral("id")), vendor);
        if (!session) return catalogNotFound();
        (*session)["status"] = "cancelled";
        st->put("import_session", *session, vendor);
        return StandInCloud::ok(nullptr);
    });
    // Applied once per "operation_id": a repeated commit answers the first result.
    f.answerWith("POST", "/v1/vendor/ai/catalog/import/commit", [st, cloudPtr = &cloud](const HttpRequest &r) {
        QIRO_VENDOR
        const Json p = catalogBody(r);
        // The prefix keeps operation ids apart from the bulk route's keys, which share the table:
        // the same text used in both places does not bring back the other route's result.
        const QString key = QStringLiteral("import:") + QString::fromStdString(p.value("operation_id", std::string()));
        auto seen =
            st->c_.db().prepare("SELECT result FROM catalog_bulk_keys WHERE vendor_id = ? AND idempotency_key = ?");
        seen.bind(1, vendor).bind(2, key);
        if (seen.step()) return StandInCloud::ok(common::json::parseStrict(seen.get<QString>(0).toUtf8()));
        int categoriesCreated = 0, foodsCreated = 0;
        if (p.contains("categories") && p["categories"].is_array())
            for (const auto &cd : p["categories"]) {
                if (!cd.is_object()) continue;
                // Only the name and the venue are passed on, so the category gets its defaults for
                // the rest, among them a place at the end of the vendor's list.
                Json fields = Json::object({{"name", cd.value("name", std::string())}});
                if (p.contains("venue_id") && p["venue_id"].is_string()) fields["venue_id"] = p["venue_id"];
                Json c = st->newCategory(vendor, fields);
                st->put("category", c, vendor);
                ++categoriesCreated;
                const QString cid = QString::fromStdString(c["id"].get<std::string>());
                // Takes "foods" if present and otherwise "items", the name the parse route uses,
                // so its categories can be sent back as they came.
                const Json foods = cd.contains("foods") ? cd["foods"] : cd.value("items", Json::array());
                for (const auto &fd : foods) {
                    if (!fd.is_object()) continue;
                    Json in = Json::object({{"name", fd.value("name", std::string())}});
                    if (fd.contains("description")) in["description"] = fd["description"];
                    if (p.contains("venue_id") && p["venue_id"].is_string()) in["venue_id"] = p["venue_id"];
                    // The price may come as "base_price" or, as the parse route names it, "price".
                    // The number 80000 becomes "80000" and text is taken as it is; a missing, null
                    // or fractional price becomes "0".
                    const Json &price = fd.contains("base_price") ? fd["base_price"] : fd.value("price", Json(0));
                    in["base_price"] = price.is_number_integer() ? std::to_string(price.get<std::int64_t>())
                                                                 : (price.is_string() ? price.get<std::string>() : "0");
                    Json food = st->newFood(vendor, in);
                    // Set over newFood()'s "completed" before the food is stored, so the food
                    // shows as waiting until the foods list has been read twice.
                    food["ai_category_status"] = "pending";
                    st->put("food", food, vendor);
                    st->link("category_food", cid, QString::fromStdString(food["id"].get<std::string>()), foodsCreated);
                    ++foodsCreated;
                }
            }
        // Marks the session as done so that it is no longer offered as the active one. A commit
        // without a session, or with one that is not found, still creates its categories and
        // foods.
        if (p.contains("session_id") && p["session_id"].is_string())
            if (auto session =
                    st->get("import_session", QString::fromStdString(p["session_id"].get<std::string>()), vendor)) {
                (*session)["status"] = "committed";
                st->put("import_session", *session, vendor);
            }
        const Json result = Json::object({{"categories_created", categoriesCreated}, {"foods_created", foodsCreated}});
        // The result has to be stored before the answer can be lost below: the client that gets
        // the 504 sends the same operation_id again and receives these counts, with nothing
        // created twice.
        auto log = st->c_.db().prepare("INSERT INTO catalog_bulk_keys VALUES (?, ?, ?)");
        log.bind(1, vendor).bind(2, key).bind(3, QString::fromStdString(result.dump()));
        log.step();
        if (lostImportAnswers().remove(cloudPtr)) return StandInCloud::error(504, QStringLiteral("Gateway Timeout"));
        return StandInCloud::ok(result);
    });
#undef QIRO_VENDOR
}

void loseNextImportCommitAnswer(StandInCloud &cloud) { lostImportAnswers().insert(&cloud); }

} // namespace qiro::testkit
