/*
 * Keeps venues and branches as JSON rows in one SQLite table, so they can be read back when the
 * cloud cannot be reached. Cloud answers come in through the store methods and offline edits
 * through the apply methods; both routes end in put, which lets a row marked pending win over
 * cloud data. Reads go through rows and rebuild the records with fromJson, a venue taking its
 * branches from the branch rows. settle clears the mark once a change is no longer waiting, and
 * the row then follows the cloud again.
 */
#include "features/venues/data/venues_local_cache.h"

#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "features/venues/domain/json_readers.h"

#include <QDebug>

namespace qiro::app {

using namespace venue_json;

namespace {

// One table holds both kinds, 'venue' and 'branch'. The vendor is part of the key, so two vendors
// can each keep a row with the same id. Branch lists are filtered on venue_id; a venue row carries
// its own id there.
const char *kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS venue_cache (kind TEXT NOT NULL, id TEXT NOT NULL, vendor_id TEXT NOT NULL,
  venue_id TEXT NOT NULL, data TEXT NOT NULL, pending INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL,
  PRIMARY KEY (kind, vendor_id, id))
)SQL";

// An absent value becomes JSON null in these three helpers, so its key still stands in the row.
Json text(const std::optional<QString> &t) { return t ? Json(s(*t)) : Json(); }
Json real(const std::optional<double> &d) { return d ? Json(*d) : Json(); }
Json integer(const std::optional<qint64> &n) { return n ? Json(*n) : Json(); }

// Both spellings mean no venue filter. Callers turn them into '' for the SQL, where the test
// against '' switches the filter off.
bool isAll(const QString &venueId) { return venueId.isEmpty() || venueId == u"all"; }

} // namespace

VenuesLocalCache::VenuesLocalCache(common::sqlite::Database &db, VendorId vendorId)
    : db_(db), vendorId_(std::move(vendorId)) {
    ensureTable();
}

void VenuesLocalCache::ensureTable() { db_.exec(kSchema); }

// Asked anew at each use, so a change of vendor takes effect with the next query. With no callback
// or no vendor the answer is an empty string, and rows are then kept and read under that empty id.
QString VenuesLocalCache::vendor() const {
    if (!vendorId_) return {};
    return vendorId_().value_or(QString());
}

// Rows written from this are read back with Branch::fromJson, and applyBranchChange edits the same
// keys by name, so a key renamed here has to change in those places too.
Json VenuesLocalCache::branchToJson(const Branch &b) {
    Json j = Json::object();
    j["id"] = s(b.id);
    j["venue_id"] = s(b.venueId);
    j["venue_name"] = text(b.venueName);
    j["name"] = s(b.name);
    j["slug"] = s(b.slug);
    j["address"] = text(b.address);
    j["province"] = text(b.province);
    j["city"] = text(b.city);
    j["latitude"] = real(b.latitude);
    j["longitude"] = real(b.longitude);
    j["phone_number"] = text(b.phoneNumber);
    j["is_ordering_enabled"] = b.isOrderingEnabled;
    // Left out when absent, where the other optional fields are written as null.
    if (b.onlineOrderingEligibility) j["online_ordering_eligibility"] = b.onlineOrderingEligibility->toJson();
    j["has_delivery"] = b.hasDelivery;
    j["has_takeaway"] = b.hasTakeaway;
    j["has_dine_in"] = b.hasDineIn;
    j["is_active"] = b.isActive;
    j["image_url"] = text(b.imageUrl);
    j["cover_image_url"] = text(b.coverImageUrl);
    j["cover_medium_url"] = text(b.coverMediumUrl);
    j["foods_count"] = integer(b.foodsCount);
    j["menus_count"] = integer(b.menusCount);
    j["created_at"] = text(b.createdAt);
    j["updated_at"] = text(b.updatedAt);
    return j;
}

Json VenuesLocalCache::venueToJson(const Venue &v) {
    Json j = Json::object();
    j["id"] = s(v.id);
    j["vendor_id"] = s(v.vendorId);
    j["name"] = s(v.name);
    Json types = Json::array();
    for (const QString &c : venue_type::toCodes(v.types))
        types.push_back(s(c));
    j["types"] = types;
    j["slug"] = s(v.slug);
    j["description"] = text(v.description);
    j["is_active"] = v.isActive;
    // ISO 8601 text with milliseconds, or null when no deletion is scheduled.
    j["deletion_scheduled_at"] =
        v.deletionScheduledAt ? Json(s(v.deletionScheduledAt->toString(Qt::ISODateWithMs))) : Json();
    // This nested list is a copy from the moment of writing; venues() puts the current branch rows
    // in its place.
    Json branches = Json::array();
    for (const Branch &b : v.branches)
        branches.push_back(branchToJson(b));
    j["branches"] = branches;
    if (v.config) j["config"] = v.config->toJson();
    if (v.onlineOrderingEligibility) j["online_ordering_eligibility"] = v.onlineOrderingEligibility->toJson();
    j["cover_image_url"] = text(v.coverImageUrl);
    j["cover_medium_url"] = text(v.coverMediumUrl);
    j["logo_url"] = text(v.logoUrl);
    j["food_fallback_image_url"] = text(v.foodFallbackImageUrl);
    j["food_fallback_thumbnail_url"] = text(v.foodFallbackThumbnailUrl);
    j["public_url"] = text(v.publicUrl);
    j["foods_count"] = integer(v.foodsCount);
    j["created_at"] = text(v.createdAt);
    j["updated_at"] = text(v.updatedAt);
    return j;
}

// Writes one row for the current vendor, new or existing. With pending false the call may do
// nothing, because a row that holds an offline edit stays as it is. With pending true it
// overwrites whatever is there and sets the mark.
void VenuesLocalCache::put(const QString &kind, const QString &id, const QString &venueId, const Json &data,
                           bool pending) {
    // A kept offline edit is not overwritten by an older cloud form.
    if (!pending) {
        auto held = db_.prepare("SELECT pending FROM venue_cache WHERE kind = ? AND vendor_id = ? AND id = ?");
        held.bindAll(kind, vendor(), id);
        if (held.step() && held.get<std::int64_t>(0) != 0) return;
    }
    // This position counts only for a new row, since the update on conflict leaves position out.
    // With 1, 2 and 3 taken, a new id gets 4, while storing the second row again leaves it at 2.
    auto pos = db_.prepare("SELECT COALESCE(MAX(position), 0) + 1 FROM venue_cache WHERE kind = ? AND vendor_id = ?");
    pos.bindAll(kind, vendor());
    pos.step();
    const std::int64_t next = pos.get<std::int64_t>(0);
    auto st = db_.prepare("INSERT INTO venue_cache (kind, id, vendor_id, venue_id, data, pending, position) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (kind, vendor_id, id) DO UPDATE SET "
                          "venue_id = excluded.venue_id, data = excluded.data, pending = excluded.pending");
    st.bindAll(kind, id, vendor(), venueId, QString::fromStdString(data.dump()), pending, next);
    st.step();
}

// Removes first, then writes. With wholeList, an empty list clears the vendor's venue rows that
// are not pending; without it nothing is removed, as one page of several says nothing about the
// rest.
void VenuesLocalCache::storeVenues(const QList<Venue> &venues, bool wholeList) {
    try {
        if (wholeList) {
            QStringList keep;
            for (const Venue &v : venues)
                keep << v.id;
            // Ids are gathered before deleting, so the table does not change while this select is
            // still stepping through it. With A, B and C kept, C pending, and a list naming only
            // A, the select gives A and B, and B goes.
            auto st = db_.prepare("SELECT id FROM venue_cache WHERE kind = 'venue' AND vendor_id = ? AND pending = 0");
            st.bindAll(vendor());
            QStringList gone;
            while (st.step())
                if (!keep.contains(st.get<QString>(0))) gone << st.get<QString>(0);
            for (const QString &id : gone) {
                auto del = db_.prepare("DELETE FROM venue_cache WHERE kind = 'venue' AND vendor_id = ? AND id = ?");
                del.bindAll(vendor(), id);
                del.step();
            }
        }
        // Branches nested in a venue also get rows of their own, filed under the venue's id when
        // they name none, so that the filter in rows finds them.
        for (const Venue &v : venues) {
            put(QStringLiteral("venue"), v.id, v.id, venueToJson(v), false);
            for (const Branch &b : v.branches)
                put(QStringLiteral("branch"), b.id, b.venueId.isEmpty() ? v.id : b.venueId, branchToJson(b), false);
        }
    } catch (const std::exception &e) {
        // A failure here costs only the offline copy: it is logged and not passed on, so the
        // caller can still use the cloud's answer.
        qWarning().noquote() << "[VenuesLocalCache] keeping venues failed:" << e.what();
    }
}

void VenuesLocalCache::storeBranches(const QList<Branch> &branches, const std::optional<QString> &venueId,
                                     bool wholeList) {
    try {
        if (wholeList) {
            QStringList keep;
            for (const Branch &b : branches)
                keep << b.id;
            const QString scope = venueId.value_or(QString());
            // The bare ? takes number 1, so ?2 is the second parameter in both places. A whole
            // list for venue A can only remove rows filed under A; with an empty scope it covers
            // all the vendor's branches.
            auto st = db_.prepare("SELECT id FROM venue_cache WHERE kind = 'branch' AND vendor_id = ? AND pending = 0 "
                                  "AND (?2 = '' OR venue_id = ?2)");
            st.bind(1, vendor()).bind(2, isAll(scope) ? QString() : scope);
            QStringList gone;
            while (st.step())
                if (!keep.contains(st.get<QString>(0))) gone << st.get<QString>(0);
            for (const QString &id : gone) {
                auto del = db_.prepare("DELETE FROM venue_cache WHERE kind = 'branch' AND vendor_id = ? AND id = ?");
                del.bindAll(vendor(), id);
                del.step();
            }
        }
        for (const Branch &b : branches)
            put(QStringLiteral("branch"), b.id, b.venueId, branchToJson(b), false);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[VenuesLocalCache] keeping branches failed:" << e.what();
    }
}

// A single record says nothing about the others, so wholeList is false and no row is removed.
void VenuesLocalCache::storeBranch(const Branch &branch) { storeBranches({branch}, std::nullopt, false); }

QList<Json> VenuesLocalCache::rows(const QString &kind, const QString &venueId) const {
    auto st = db_.prepare("SELECT data FROM venue_cache WHERE kind = ?1 AND vendor_id = ?2 AND "
                          "(?3 = '' OR venue_id = ?3) ORDER BY position");
    st.bind(1, kind).bind(2, vendor()).bind(3, isAll(venueId) ? QString() : venueId);
    QList<Json> out;
    while (st.step()) {
        try {
            // Text that does not parse is skipped, so one bad row does not hide the rest.
            out << common::json::parseStrict(st.get<QString>(0).toStdString());
        } catch (const std::exception &) {
        }
    }
    return out;
}

// Runs one query for the venue rows and one more per venue for its branches. A row that
// Venue::fromJson refuses is left out.
QList<Venue> VenuesLocalCache::venues() const {
    QList<Venue> out;
    for (const Json &j : rows(QStringLiteral("venue"), {})) {
        try {
            Venue v = Venue::fromJson(j);
            // Its branches as they are kept now, edits included.
            v.branches = branches(v.id);
            out << v;
        } catch (const std::exception &) {
        }
    }
    return out;
}

QList<Branch> VenuesLocalCache::branches(const QString &venueId) const {
    QList<Branch> out;
    for (const Json &j : rows(QStringLiteral("branch"), venueId)) {
        try {
            out << Branch::fromJson(j);
        } catch (const std::exception &) {
        }
    }
    return out;
}

// Looks through the vendor's branches of all venues, as only the branch id is given. Unreadable
// rows were skipped on the way, so nullopt can also mean a row that exists but cannot be read.
std::optional<Branch> VenuesLocalCache::branch(const QString &branchId) const {
    for (const Branch &b : branches({}))
        if (b.id == branchId) return b;
    return std::nullopt;
}

std::optional<Venue> VenuesLocalCache::venue(const QString &venueId) const {
    for (const Venue &v : venues())
        if (v.id == venueId) return v;
    return std::nullopt;
}

// Lays the body over the kept row and writes the result as pending. An id with no kept row starts
// from an empty object, which is how a new branch gets in. Unlike the store methods it lets
// exceptions out, so the caller learns that the edit was not kept.
Branch VenuesLocalCache::applyBranchChange(const QString &venueId, const QString &branchId, const Json &body) {
    Json row = Json::object();
    if (const auto kept = branch(branchId)) row = branchToJson(*kept);
    row["id"] = s(branchId);
    // A venue id already in the row wins; the argument only fills a missing or empty one.
    if (!row.contains("venue_id") || !row["venue_id"].is_string() || row["venue_id"].get<std::string>().empty())
        row["venue_id"] = s(venueId);
    // Mostly for a new row, which has no venue name yet. If the venue is not kept either, the name
    // stays unset.
    if (!row.contains("venue_name") || row["venue_name"].is_null())
        if (const auto v = venue(venueId)) row["venue_name"] = s(v->name);
    // The keys a branch row carries; others of the body (table groups...) only travel.
    for (const char *k : {"name", "slug", "address", "province", "city", "latitude", "longitude", "phone_number",
                          "is_ordering_enabled", "has_delivery", "has_takeaway", "has_dine_in", "is_active"})
        if (body.contains(k)) row[k] = body[k];
    // A key present in the body has replaced the kept value even when it is null, so {"city":
    // null} clears the city. Going through Branch and back gives the row its usual shape, and a
    // merged row that cannot be read fails before put.
    const Branch b = Branch::fromJson(row);
    put(QStringLiteral("branch"), branchId, b.venueId, branchToJson(b), true);
    return b;
}

// Needs a kept venue and throws without one, where the branch version would start a new row.
Venue VenuesLocalCache::applyVenueChange(const QString &venueId, const Json &body) {
    const auto kept = venue(venueId);
    if (!kept) throw std::runtime_error("no venue kept for " + venueId.toStdString());
    Json row = venueToJson(*kept);
    for (const char *k : {"name", "description", "types"})
        if (body.contains(k)) row[k] = body[k];
    if (body.contains("out_of_stock_display")) {
        // value gives a copy, or an empty object when there is no config. The other config
        // settings survive, and the result has to be put back into row.
        Json config = row.value("config", Json::object());
        config["out_of_stock_display"] = body["out_of_stock_display"];
        row["config"] = config;
    }
    const Venue v = Venue::fromJson(row);
    // Only the stored form loses its branches; the venue returned still carries them.
    Json stored = venueToJson(v);
    stored["branches"] = Json::array(); // the branch rows are kept on their own
    put(QStringLiteral("venue"), venueId, venueId, stored, true);
    return v;
}

// Matches by id alone, whatever the kind, and leaves the edited data in place. If a new branch
// kept as temp_5 is no longer waiting, its row becomes an ordinary one, and the next whole list
// that does not name temp_5 removes it.
void VenuesLocalCache::settle(const QSet<QString> &stillWaiting) {
    auto st = db_.prepare("SELECT kind, id FROM venue_cache WHERE vendor_id = ? AND pending <> 0");
    st.bindAll(vendor());
    QList<std::pair<QString, QString>> done;
    while (st.step())
        if (!stillWaiting.contains(st.get<QString>(1))) done.push_back({st.get<QString>(0), st.get<QString>(1)});
    for (const auto &[kind, id] : done) {
        auto up = db_.prepare("UPDATE venue_cache SET pending = 0 WHERE kind = ? AND vendor_id = ? AND id = ?");
        up.bindAll(kind, vendor(), id);
        up.step();
    }
}

// The delete has no vendor condition: rows of every vendor go, pending edits included.
void VenuesLocalCache::wipe() {
    try {
        db_.exec("DELETE FROM venue_cache");
    } catch (const std::exception &e) {
        qWarning().noquote() << "[VenuesLocalCache] wipe failed:" << e.what();
    }
}

} // namespace qiro::app
