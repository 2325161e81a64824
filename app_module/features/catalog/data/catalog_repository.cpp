/*
 * Serves the catalog from the cloud while keeping a copy in local tables, and lets foods, menus
 * and categories be read and changed without a connection. List reads hand a cloud call, a way to
 * keep its answer and a local answer to OfflineFirstRead; creates, updates and deletes hand a
 * cloud call and a local change with its sync envelope to OfflineFirstWrite. Records made offline
 * get a "temp_" id, which the reorder calls hold back from the cloud. Row functions such as
 * foodRow and foodOf translate between cloud records and table rows, and successful writes also
 * drop the cached groups they touch.
 */
#include "features/catalog/data/catalog_repository.h"

#include "common/json/lenient.h"

#include "common/async/abandoned.h"

#include "common/async/clock.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/networking/network_service.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/offline_first_read.h"
#include "core/sync/sync_mutation_envelope.h"

#include <QDebug>

#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::catalog {

using common::json::JsonError;
using namespace jsonread;

namespace {
// A member of the wrong kind fails the record.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;

// Converts through JSON, since the record and its stored form are separate types that share only
// that shape. The result can be shorter than the input: of three tags with one unreadable, two are
// stored.
template <class Db, class T>
std::vector<Db> toDbRecords(const std::vector<T> &items) {
    std::vector<Db> out;
    for (const auto &i : items) {
        try {
            out.push_back(Db::fromJson(i.toJson()));
        } catch (const std::exception &) {
            // A record the cache cannot key (no id or name) is left out of the copy.
        }
    }
    return out;
}

// The way back from toDbRecords, built from the JSON kept in each stored record and not from its
// typed members. A column that was never set arrives as a null pointer and gives an empty list.
// Unlike toDbRecords it skips nothing: a record that cannot be read throws to the caller.
template <class T, class Db>
std::vector<T> fromDbRecords(const std::shared_ptr<const std::vector<Db>> &items) {
    std::vector<T> out;
    if (!items) return out;
    for (const auto &i : *items)
        out.push_back(T::fromJson(i.json));
    return out;
}

// The members every catalog record and its row share, copied either way.
template <class To, class From>
void copyShared(To &to, const From &from) {
    // A member not listed here is lost between record and row unless the row functions below copy
    // it themselves, as they do for prices, sort orders and nested lists. Each type passed in must
    // have all eight members.
    to.id = from.id;
    to.vendorId = from.vendorId;
    to.name = from.name;
    to.slug = from.slug;
    to.description = from.description;
    to.isActive = from.isActive;
    to.createdAt = from.createdAt;
    to.updatedAt = from.updatedAt;
}

// Nested lists travel inside the food's own row, so one select gives back a food with its tags,
// modifier groups and categories, without joins. Must stay in step with foodOf: a member added to
// one side needs the other.
FoodsCompanion foodRow(const Food &f) {
    FoodsCompanion c;
    copyShared(c, f);
    c.basePrice = f.basePrice;
    c.sortOrder = std::int64_t(f.sortOrder);
    c.dietaryTags =
        std::optional<std::vector<qiro::app::DietaryTag>>(toDbRecords<qiro::app::DietaryTag>(f.dietaryTags));
    // A Food holds its modifier groups as plain JSON, while the column takes typed groups. A group
    // that does not parse is skipped, so one bad group does not keep the whole food out of the
    // copy.
    std::vector<ModifierGroup> groups;
    for (const auto &g : f.modifierGroups) {
        try {
            groups.push_back(ModifierGroup::fromJson(g));
        } catch (const std::exception &) {
        }
    }
    c.modifierGroups = std::optional<std::vector<ModifierGroup>>(groups);
    c.categories = std::optional<std::vector<qiro::app::Category>>(toDbRecords<qiro::app::Category>(f.categories));
    c.media = std::optional<MediaMap>(f.media);
    c.thumbnailUrl = f.thumbnailUrl;
    c.imageUrl = f.imageUrl;
    return c;
}

Food foodOf(const FoodEntity &row) {
    Food f;
    copyShared(f, row);
    f.basePrice = row.basePrice;
    // The column is 64 bits wide and the record's member is an int; values written by foodRow came
    // from an int, so they fit on the way back.
    f.sortOrder = static_cast<int>(row.sortOrder);
    // The row stores no availability, so a food read locally reports "active" whatever the cloud
    // last said.
    f.availabilityStatus = QStringLiteral("active");
    f.dietaryTags = fromDbRecords<DietaryTag>(row.dietaryTags);
    // Hands back the JSON each group was parsed from, the form Food expects. The pointer is null
    // for a food made offline, whose list columns are unset, and the food then has no groups.
    if (row.modifierGroups)
        for (const auto &g : *row.modifierGroups)
            f.modifierGroups.push_back(g.json);
    f.categories = fromDbRecords<Category>(row.categories);
    if (row.media) f.media = *row.media;
    f.thumbnailUrl = row.thumbnailUrl;
    f.imageUrl = row.imageUrl;
    return f;
}

// A menu row holds the shared members and nothing else, so a menu read back through menuOf has its
// other members at their defaults.
MenusCompanion menuRow(const Menu &m) {
    MenusCompanion c;
    copyShared(c, m);
    return c;
}

Menu menuOf(const MenuEntity &row) {
    Menu m;
    copyShared(m, row);
    return m;
}

// Keeps the menus a category belongs to within its row, as foodRow does with categories. The venue
// of a category is not written.
CategoriesCompanion categoryRow(const Category &cat) {
    CategoriesCompanion c;
    copyShared(c, cat);
    c.sortOrder = std::int64_t(cat.sortOrder);
    c.menus = std::optional<std::vector<qiro::app::Menu>>(toDbRecords<qiro::app::Menu>(cat.menus));
    return c;
}

Category categoryOf(const CategoryEntity &row) {
    Category c;
    copyShared(c, row);
    c.sortOrder = static_cast<int>(row.sortOrder);
    c.menus = fromDbRecords<Menu>(row.menus);
    return c;
}

// Tags also have rows of their own, besides the copies nested in each food. getDietaryTags fills
// and reads these; foodOf uses the nested ones.
DietaryTagsCompanion tagRow(const DietaryTag &t) {
    DietaryTagsCompanion c;
    copyShared(c, t);
    c.color = t.color;
    return c;
}

DietaryTag tagOf(const DietaryTagEntity &row) {
    DietaryTag t;
    copyShared(t, row);
    t.color = row.color;
    return t;
}

// Rows of the vendor, and rows made on this device while offline (they carry
// no vendor until the sync renames them), so an offline creation stays listed.
const QString kOwnRows = QStringLiteral("(vendor_id = ? OR vendor_id = '')");

// The meta of a list answered locally: 12 rows give {"total": 12}, so the total always equals the
// number of records delivered with it.
Json totalMeta(std::size_t n) { return Json::object({{"total", n}}); }

// Whether a first page holds the whole list, so rows missing from it are gone.
template <class T>
bool holdsWholeList(const std::vector<T> &page, const Json &meta) {
    // An empty first page means the cloud has no records at all, which makes each local row of the
    // vendor stale. This holds even without any meta.
    if (page.empty()) return true;
    if (!meta.is_object()) return false;
    const auto last = meta.find("last_page");
    // One page in total settles it without counting. Any other value, or one that is not an
    // integer, falls through to the total below.
    if (last != meta.end() && last->is_number_integer() && common::json::checkedNumber<std::int64_t>(*last) == 1)
        return true;
    const auto total = meta.find("total");
    if (total != meta.end() && !total->is_null()) {
        // Throws instead of guessing, because a wrong yes would delete rows. cacheRows catches it,
        // and since this runs before its first write, a malformed total leaves the local copy
        // unchanged.
        if (!total->is_number_integer()) throw JsonError("\"total\" is not an integer");
        const auto whole = common::json::checkedNumber<std::int64_t>(*total);
        if (!whole) throw JsonError("\"total\" is out of range");
        // With 25 records on the page, a total of 25 is the whole list and a total of 40 is not,
        // so in the second case nothing is pruned.
        return static_cast<std::int64_t>(page.size()) >= *whole;
    }
    return false;
}

// Deletes the rows the page does not name. For vendor "v1" and a page with ids a and b the
// condition is "vendor_id = ? AND id NOT IN (?,?)", bound to v1, a, b. Call it only with a
// complete list, since each row missing from the page goes.
template <class T>
void prune(AppDatabase &db, const TableDef &table, const std::vector<T> &page, const std::optional<QString> &vendor) {
    QString where;
    std::vector<SqlValue> binds;
    const bool byVendor = vendor && !vendor->isEmpty();
    // Matches the vendor exactly, without the empty vendor id that kOwnRows also accepts, so that
    // records made offline and not yet synced survive the pruning.
    if (byVendor) {
        where = QStringLiteral("vendor_id = ?");
        // The vendor has to be bound before the ids, because binds are matched to the question
        // marks by position.
        binds.push_back(*vendor);
    }
    // "NOT IN ()" needs at least one id, so an empty page leaves the condition at the vendor alone
    // and clears that vendor's rows.
    if (!page.empty()) {
        QStringList marks;
        for (const auto &item : page) {
            marks << QStringLiteral("?");
            binds.push_back(item.id);
        }
        const QString notIn = QStringLiteral("id NOT IN (%1)").arg(marks.join(u','));
        where = where.isEmpty() ? notIn : where + QStringLiteral(" AND ") + notIn;
    }
    db.deleteRows(table, where, binds);
}

// A page of cloud records written over the local copy; a first page that holds
// the whole list also drops the rows it no longer has. A failure only leaves
// the copy behind.
template <class T, class RowOf>
void cacheRows(AppDatabase &db, const TableDef &table, const std::vector<T> &items, RowOf rowOf, bool isFirstPage,
               const Json &meta, const std::optional<QString> &vendor, const char *what) {
    try {
        db.transaction([&] {
            // The page check comes first and short-circuits: for later pages and single records
            // the meta is never looked at, which is why callers may pass a null meta along with
            // false.
            if (isFirstPage && holdsWholeList(items, meta)) prune(db, table, items, vendor);
            for (const auto &item : items)
                db.insert(rowOf(item), InsertMode::InsertOrReplace);
        });
    } catch (const std::exception &e) {
        // Logged and swallowed, so that a cloud answer still reaches the caller when the local
        // database refuses it.
        qWarning().noquote() << "[CatalogRepository] local copy of" << what << "failed:" << e.what();
    }
}

// The local rows of the vendor (kOwnRows), or every row when no vendor is known.
template <class Entity>
std::vector<Entity> ownRows(AppDatabase &db, const TableDef &table, const std::optional<QString> &vendor) {
    // An empty vendor id is treated as unknown; binding it would list only the rows made offline.
    if (vendor && !vendor->isEmpty()) return db.select<Entity>(table, kOwnRows, {*vendor});
    return db.select<Entity>(table);
}

// Stable, so records with the same order keep the sequence the database gave them: orders 2, 0, 2
// come out as 0 and then the two 2s in their former sequence.
template <class T>
void sortByOrder(std::vector<T> &items) {
    std::stable_sort(items.begin(), items.end(), [](const T &a, const T &b) { return a.sortOrder < b.sortOrder; });
}

// The local rows as the answer of a read the cloud failed.
template <class T>
std::optional<ApiResponse<std::vector<T>>> offlineList(std::vector<T> rows) {
    // Taken before the rows are moved into the response, since a moved-from vector no longer tells
    // its size.
    const auto n = rows.size();
    return ApiResponse<std::vector<T>>{std::move(rows), std::nullopt, totalMeta(n), true};
}

} // namespace

// The sync engine, network service, clock and vendor callback may be missing, and the methods
// below test for that or have a substitute. The API and the database are used without a check.
CatalogRepository::CatalogRepository(Deps deps)
    : api_(deps.api),
      db_(deps.database),
      sync_(deps.syncEngine),
      network_(deps.network),
      preferences_(deps.preferences),
      vendorId_(std::move(deps.vendorId)),
      clock_(deps.clock) {}

// Without a network service the cloud counts as reachable, so the call is attempted and its own
// failure decides.
bool CatalogRepository::isCloudReachable() const { return !network_ || network_->cloudAvailable(); }

// Asks the callback each time and stores nothing, so a change of vendor takes effect with the next
// read or write.
std::optional<QString> CatalogRepository::currentVendorId() const {
    if (!vendorId_) return std::nullopt;
    return vendorId_();
}

// Milliseconds since the epoch behind a fixed prefix: a clock at 1500 ms gives "temp_1500".
// reorderBodyForCloud recognises unsynced records by this prefix, so the two must change together.
QString CatalogRepository::temporaryId() const {
    const QDateTime now = clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();
    return QStringLiteral("temp_") + QString::number(now.toMSecsSinceEpoch());
}

// Local time with milliseconds and without a zone suffix, so the text alone does not say which
// offset it was written in.
QString CatalogRepository::nowLocalIso() const {
    const QDateTime now = clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();
    return now.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Decides whether a failed food list read may be answered locally. An AppError counts only with
// the code networkError, so a refusal by the cloud reaches the caller; an exception of any other
// type counts as a network failure. The pointer must hold an exception, as rethrowing a null one
// is undefined.
bool CatalogRepository::isNetworkFailure(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.code() == AppErrorCode::networkError;
    } catch (...) {
        return true;
    }
}

// ---- local copies ----

void CatalogRepository::cacheFoodsLocally(const Foods &foods, bool isFirstPage, const Json &meta) {
    // The vendor is looked up when the rows are written, not when the request went out, and it
    // limits which rows a complete first page may prune.
    cacheRows(db_, AppDatabase::foods(), foods, foodRow, isFirstPage, meta, currentVendorId(), "foods");
}

void CatalogRepository::cacheMenusLocally(const std::vector<Menu> &menus, bool isFirstPage, const Json &meta) {
    cacheRows(db_, AppDatabase::menus(), menus, menuRow, isFirstPage, meta, currentVendorId(), "menus");
}

void CatalogRepository::cacheCategoriesLocally(const Categories &categories, bool isFirstPage, const Json &meta) {
    cacheRows(db_, AppDatabase::categories(), categories, categoryRow, isFirstPage, meta, currentVendorId(),
              "categories");
}

CatalogRepository::Foods CatalogRepository::localFoods(const std::optional<QString> &categoryId) {
    Foods out;
    for (const auto &r : ownRows<FoodEntity>(db_, AppDatabase::foods(), currentVendorId())) {
        Food f = foodOf(r);
        // Filtered in memory because the categories sit inside the food's row and not in a table
        // that could be joined. With a category given, a food without any categories never
        // matches.
        if (categoryId && std::none_of(f.categories.begin(), f.categories.end(),
                                       [&](const Category &c) { return c.id == *categoryId; }))
            continue;
        out.push_back(std::move(f));
    }
    // The select asks for no order, so the catalog order is restored here.
    sortByOrder(out);
    return out;
}

std::vector<Menu> CatalogRepository::localMenus() {
    std::vector<Menu> out;
    for (const auto &r : ownRows<MenuEntity>(db_, AppDatabase::menus(), currentVendorId()))
        out.push_back(menuOf(r));
    return out;
}

CatalogRepository::Categories CatalogRepository::localCategories() {
    Categories out;
    for (const auto &r : ownRows<CategoryEntity>(db_, AppDatabase::categories(), currentVendorId()))
        out.push_back(categoryOf(r));
    sortByOrder(out);
    return out;
}

// A failed read is logged and looks the same as a missing food. getFood relies on this: when it
// falls back, the cloud's error is the one thrown and not the database's.
std::optional<Food> CatalogRepository::localFood(const QString &id) {
    try {
        const auto rows = db_.select<FoodEntity>(AppDatabase::foods(), QStringLiteral("id = ?"), {id});
        if (rows.empty()) return std::nullopt;
        return foodOf(rows.front());
    } catch (const std::exception &e) {
        qWarning().noquote() << "[CatalogRepository] Error reading local food" << id << ":" << e.what();
        return std::nullopt;
    }
}

// ---- reads ----

QCoro::Task<ApiResponse<CatalogRepository::Foods>>
CatalogRepository::getFoods(int page, std::optional<CachePolicy> cachePolicy, CatalogApi::Fresh<Foods> onFresh) {
    // Keeps a refreshed answer before passing it on, so the local rows are already written when
    // the caller's callback runs. It captures by value because the API receives it as a callback,
    // which must not depend on this coroutine's locals.
    CatalogApi::Fresh<Foods> wrapper = [this, page, onFresh](const ApiResponse<Foods> &fresh) {
        cacheFoodsLocally(fresh.data, page == 1, fresh.meta);
        if (onFresh) onFresh(fresh);
    };
    // These lambdas may capture by reference: the read object lives in the same coroutine frame as
    // the parameters and is awaited here. The answer itself is stored through keep, a later
    // refresh through the wrapper above.
    OfflineFirstRead<Foods> read{
        .cloud = [&] { return api_.getFoods(page, cachePolicy, wrapper); },
        .keep = [&](const ApiResponse<Foods> &answer) { cacheFoodsLocally(answer.data, page == 1, answer.meta); },
        .local = [&] { return offlineList(localFoods()); },
        .fallsBackOn = isNetworkFailure,
    };
    co_return co_await read.run();
}

QCoro::Task<ApiResponse<CatalogRepository::Foods>>
CatalogRepository::getCategoryFoods(QString categoryId, std::optional<CachePolicy> cachePolicy,
                                    CatalogApi::Fresh<Foods> onFresh, int page) {
    CatalogApi::Fresh<Foods> wrapper = [this, onFresh](const ApiResponse<Foods> &fresh) {
        // Never treated as a first page, whatever the page number: the list holds one category's
        // foods, and pruning by it would delete the vendor's foods of all other categories.
        cacheFoodsLocally(fresh.data, false, fresh.meta);
        if (onFresh) onFresh(fresh);
    };
    OfflineFirstRead<Foods> read{
        .cloud = [&] { return api_.getCategoryFoods(categoryId, cachePolicy, wrapper, page); },
        .keep = [&](const ApiResponse<Foods> &answer) { cacheFoodsLocally(answer.data, false, answer.meta); },
        .local = [&] { return offlineList(localFoods(categoryId)); },
        .fallsBackOn = isNetworkFailure,
    };
    co_return co_await read.run();
}

QCoro::Task<ApiResponse<Food>> CatalogRepository::getFood(QString foodId, std::optional<CachePolicy> cachePolicy,
                                                          CatalogApi::Fresh<Food> onFresh) {
    std::exception_ptr failure;
    try {
        // With the cloud known to be away, a local copy answers at once instead of waiting for a
        // call to fail. Without a local copy the call is made anyway, so the caller gets a real
        // error.
        if (!isCloudReachable())
            if (auto local = localFood(foodId)) co_return ApiResponse<Food>{*local, std::nullopt, nullptr, false};
        co_return co_await api_.getFood(foodId, cachePolicy, onFresh);
    } catch (const common::WaitAbandoned &) {
        throw; // shutting down: no fallback against a departed owner
    } catch (...) {
        // Kept so that the original error can be thrown once the local lookup has come back empty.
        // Unlike the food lists, this falls back on any failure except an abandoned wait.
        failure = std::current_exception();
    }
    if (auto local = localFood(foodId)) co_return ApiResponse<Food>{*local, std::nullopt, nullptr, false};
    std::rethrow_exception(failure);
}

QCoro::Task<ApiResponse<CatalogRepository::Categories>>
CatalogRepository::getCategories(int page, std::optional<CachePolicy> cachePolicy,
                                 CatalogApi::Fresh<Categories> onFresh) {
    CatalogApi::Fresh<Categories> wrapper = [this, page, onFresh](const ApiResponse<Categories> &fresh) {
        cacheCategoriesLocally(fresh.data, page == 1, fresh.meta);
        if (onFresh) onFresh(fresh);
    };
    // No fallsBackOn is set here, unlike in getFoods, so OfflineFirstRead's own default decides
    // which failures lead to the local categories.
    OfflineFirstRead<Categories> read{
        .cloud = [&] { return api_.getCategories(page, cachePolicy, wrapper); },
        .keep =
            [&](const ApiResponse<Categories> &answer) { cacheCategoriesLocally(answer.data, page == 1, answer.meta); },
        .local = [&] { return offlineList(localCategories()); },
    };
    co_return co_await read.run();
}

QCoro::Task<ApiResponse<std::vector<Menu>>> CatalogRepository::getMenus(int page) {
    // Takes no refresh callback, so the local copy is written only through keep.
    OfflineFirstRead<std::vector<Menu>> read{
        .cloud = [&] { return api_.getMenus(page); },
        .keep =
            [&](const ApiResponse<std::vector<Menu>> &answer) {
                cacheMenusLocally(answer.data, page == 1, answer.meta);
            },
        .local = [&] { return offlineList(localMenus()); },
    };
    co_return co_await read.run();
}

QCoro::Task<ApiResponse<std::vector<DietaryTag>>> CatalogRepository::getDietaryTags(int page) {
    try {
        auto answer = co_await api_.getDietaryTags(page);
        // Adds and replaces but does not prune, so a tag the cloud has dropped keeps its local row
        // after this read.
        db_.transaction([&] {
            for (const auto &t : answer.data)
                db_.insert(tagRow(t), InsertMode::InsertOrReplace);
        });
        co_return answer;
    } catch (const common::WaitAbandoned &) {
        throw; // shutting down: no fallback against a departed owner
    } catch (...) {
    }
    std::vector<DietaryTag> local;
    // Read without a vendor condition, unlike foods, menus and categories: every stored tag is
    // returned. An error here is not caught and reaches the caller.
    for (const auto &r : db_.select<DietaryTagEntity>(AppDatabase::dietaryTags()))
        local.push_back(tagOf(r));
    co_return ApiResponse<std::vector<DietaryTag>>{std::move(local), std::nullopt, nullptr, false};
}

// This and the reads that follow go straight to the API. They neither write nor consult the local
// tables, so a failed call ends in an exception for the caller.
QCoro::Task<ApiResponse<int>> CatalogRepository::getFoodsCount() { co_return co_await api_.getFoodsCount(); }
QCoro::Task<ApiResponse<Menu>> CatalogRepository::getMenu(QString id) { co_return co_await api_.getMenu(id); }
QCoro::Task<ApiResponse<Category>> CatalogRepository::getCategory(QString id) {
    co_return co_await api_.getCategory(id);
}
QCoro::Task<ApiResponse<DietaryTag>> CatalogRepository::getDietaryTag(QString id) {
    co_return co_await api_.getDietaryTag(id);
}
QCoro::Task<ApiResponse<std::vector<MenuCategoryDto>>> CatalogRepository::getMenuCategories(QString menuId) {
    co_return co_await api_.getMenuCategories(menuId);
}
QCoro::Task<ApiResponse<std::vector<IconPack>>> CatalogRepository::getIconPacks() {
    co_return co_await api_.getIconPacks();
}
QCoro::Task<ApiResponse<std::vector<FoodUnavailability>>> CatalogRepository::getFoodUnavailabilities(QString foodId) {
    co_return co_await api_.getFoodUnavailabilities(foodId);
}

// ---- writes with an offline fallback ----
// Without the cloud, the change goes to the local tables and the sync queue
// (OfflineFirstWrite); the answer is then the local record, isOffline set.

namespace {
const QString kFoodEntity = QStringLiteral("Food");
const QString kMenuEntity = QStringLiteral("Menu");
const QString kCategoryEntity = QStringLiteral("Category");

// The members a new food, menu or category reads from its payload alike.
template <class T>
void readNewRecord(T &record, const Json &payload) {
    // Read first, so a payload without a usable name is refused before any row is written or any
    // change queued.
    record.name = lenient::requiredText(payload, "name");
    record.slug = lenient::text(payload, "slug", kRefuse).value_or(QString());
    record.description = lenient::text(payload, "description", kRefuse);
    // A new record is active unless the payload says otherwise.
    record.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
}

// The members an update of any of them may change alike: those the payload names.
template <class Row>
void readSharedUpdate(Row &row, const Json &payload) {
    // Members the payload does not name stay unset in the row, and an update leaves the columns of
    // unset members as they are. This makes partial updates possible.
    if (payload.contains("name")) row.name = lenient::requiredText(payload, "name");
    if (payload.contains("description")) row.description = lenient::text(payload, "description", kRefuse);
    if (payload.contains("is_active")) row.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
}
} // namespace

// Builds the envelope without queueing it; that is left to OfflineFirstWrite. The factory takes
// the action before the entity, the reverse of this method's parameters, and as both are strings a
// swap would compile.
SyncMutationEnvelope CatalogRepository::offlineChange(const QString &entity, const QString &action,
                                                      const QString &localId, const Json &payload) const {
    return SyncMutationEnvelope::create(action, entity, localId, payload, SyncStrategy::cloudFirst,
                                        SyncTargetDestination::cloud, clock_);
}

std::function<void(const SyncMutationEnvelope &)> CatalogRepository::queueWithoutEngine() {
    // An empty function means that the sync engine takes the change. Only without an engine is the
    // envelope written to the queue directly, to be picked up from there later.
    if (sync_) return {};
    // The lambda holds the database pointer and not this, so it stays usable apart from the
    // repository, as long as the database lives.
    AppDatabase *db = &db_;
    return [db](const SyncMutationEnvelope &envelope) { LocalDbTransport(*db).queueMutation(envelope); };
}

KeptChange<Json> CatalogRepository::keepDeletion(const TableDef &table, const QString &entity, const QString &id) {
    // Removes the row at once, so the record disappears from local lists before the cloud has
    // heard of the deletion. The envelope needs no payload, as the id names the record.
    db_.deleteRows(table, QStringLiteral("id = ?"), {id});
    return {nullptr, offlineChange(entity, QStringLiteral("delete"), id, Json::object())};
}

KeptChange<Food> CatalogRepository::keepNewFood(const Json &payload) {
    Food f;
    // The same id goes into the row, the returned record and the envelope, which is what ties the
    // queued creation to its local row.
    f.id = temporaryId();
    readNewRecord(f, payload);
    f.basePrice = lenient::textFormOr(payload, "base_price", QStringLiteral("0"));
    f.sortOrder = lenient::integer<int>(payload, "sort_order", kRefuse).value_or(0);
    f.createdAt = nowLocalIso();
    // The list columns stay unset until the cloud's record replaces this one.
    FoodsCompanion row;
    // Filled by hand because foodRow would set the list columns, if only to empty lists.
    copyShared(row, f);
    // The empty vendor id marks the row as made on this device: kOwnRows lists it for whichever
    // vendor is current, and prune passes over it when a vendor is known.
    row.vendorId = QString();
    row.basePrice = f.basePrice;
    row.sortOrder = std::int64_t(f.sortOrder);
    db_.insert(row, InsertMode::Insert);
    // Built before the food is moved into the result; inside the return statement the move would
    // come first and the id could already be gone.
    auto change = offlineChange(kFoodEntity, QStringLiteral("create"), f.id, payload);
    return {std::move(f), std::move(change)};
}

// Writes the named members, then reads the row back, so the answer is the complete food and not
// just the changed part. The envelope carries the original payload, so the cloud receives the same
// partial change.
KeptChange<Food> CatalogRepository::keepFoodUpdate(const QString &id, const Json &payload) {
    FoodsCompanion row;
    readSharedUpdate(row, payload);
    if (payload.contains("base_price")) row.basePrice = lenient::textFormOr(payload, "base_price", QStringLiteral("0"));
    row.updatedAt = std::optional<QString>(nowLocalIso());
    db_.update(row, QStringLiteral("id = ?"), {id});
    auto local = localFood(id);
    // An update that matches no row is not an error by itself, so a food missing locally shows
    // only here. Throwing keeps a change without a local record from being queued.
    if (!local) throw std::runtime_error("no local food " + id.toStdString());
    return {std::move(*local), offlineChange(kFoodEntity, QStringLiteral("update"), id, payload)};
}

KeptChange<Menu> CatalogRepository::keepNewMenu(const Json &payload) {
    Menu m;
    m.id = temporaryId();
    readNewRecord(m, payload);
    // The venue reaches the caller in the returned menu and the cloud in the queued payload;
    // menuRow does not store it.
    m.venueId = lenient::text(payload, "venue_id", kRefuse);
    m.createdAt = nowLocalIso();
    db_.insert(menuRow(m), InsertMode::Insert);
    auto change = offlineChange(kMenuEntity, QStringLiteral("create"), m.id, payload);
    return {std::move(m), std::move(change)};
}

KeptChange<Menu> CatalogRepository::keepMenuUpdate(const QString &id, const Json &payload) {
    MenusCompanion row;
    readSharedUpdate(row, payload);
    row.updatedAt = std::optional<QString>(nowLocalIso());
    // Touches the named columns and the update time only. The select that follows finds out
    // whether the row exists at all.
    db_.update(row, QStringLiteral("id = ?"), {id});
    const auto rows = db_.select<MenuEntity>(AppDatabase::menus(), QStringLiteral("id = ?"), {id});
    if (rows.empty()) throw std::runtime_error("no local menu " + id.toStdString());
    return {menuOf(rows.front()), offlineChange(kMenuEntity, QStringLiteral("update"), id, payload)};
}

KeptChange<Category> CatalogRepository::keepNewCategory(const Json &payload) {
    Category c;
    c.id = temporaryId();
    readNewRecord(c, payload);
    c.sortOrder = lenient::integer<int>(payload, "sort_order", kRefuse).value_or(0);
    c.venueId = lenient::text(payload, "venue_id", kRefuse);
    c.createdAt = nowLocalIso();
    // Uses categoryRow, so in contrast to keepNewFood the list column is set too, from a category
    // that has no menus read from the payload.
    db_.insert(categoryRow(c), InsertMode::Insert);
    auto change = offlineChange(kCategoryEntity, QStringLiteral("create"), c.id, payload);
    return {std::move(c), std::move(change)};
}

KeptChange<Category> CatalogRepository::keepCategoryUpdate(const QString &id, const Json &payload) {
    CategoriesCompanion row;
    readSharedUpdate(row, payload);
    // The sort order is changed only when named; named without a value it becomes 0.
    if (payload.contains("sort_order"))
        row.sortOrder = std::int64_t(lenient::integer<int>(payload, "sort_order", kRefuse).value_or(0));
    row.updatedAt = std::optional<QString>(nowLocalIso());
    db_.update(row, QStringLiteral("id = ?"), {id});
    const auto rows = db_.select<CategoryEntity>(AppDatabase::categories(), QStringLiteral("id = ?"), {id});
    if (rows.empty()) throw std::runtime_error("no local category " + id.toStdString());
    return {categoryOf(rows.front()), offlineChange(kCategoryEntity, QStringLiteral("update"), id, payload)};
}

QCoro::Task<ApiResponse<Food>> CatalogRepository::createFood(Json payload) {
    // The payload is a by-value parameter and lives in the coroutine frame, so both lambdas can
    // refer to it across the await. One of them supplies the answer: the cloud's record, or the
    // local one with its temporary id.
    OfflineFirstWrite<Food> write{
        .cloud = [&] { return api_.createFood(payload); },
        .keepLocally = [&] { return keepNewFood(payload); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    // The row is already in the table through keepNewFood, so only the cached answers that lack
    // the new food have to go.
    if (answer.isOffline) {
        for (const auto &g : {groups::kFoods, groups::kCategories, groups::kMenus})
            api_.invalidateCacheGroup(g);
        co_return answer;
    }
    // A list of one record passed as not a first page: with true, an answer counted as complete
    // would prune every other food of the vendor.
    cacheFoodsLocally({answer.data}, false, nullptr);
    api_.invalidateCacheGroup(groups::kFoods);
    api_.invalidateCacheGroup(groups::kCategories);
    co_return answer;
}

QCoro::Task<ApiResponse<Food>> CatalogRepository::updateFood(QString id, Json payload) {
    OfflineFirstWrite<Food> write{
        .cloud = [&] { return api_.updateFood(id, payload); },
        .keepLocally = [&] { return keepFoodUpdate(id, payload); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    // Replaces the row with the cloud's version, which may differ from what was sent. Offline,
    // keepFoodUpdate has already changed it, and the answer came from that row.
    if (!answer.isOffline) cacheFoodsLocally({answer.data}, false, nullptr);
    api_.invalidateCacheGroup(groups::kFoods);
    api_.invalidateCacheGroup(groups::kCategories);
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteFood(QString id) {
    OfflineFirstWrite<Json> write{
        .cloud = [&] { return api_.deleteFood(id); },
        .keepLocally = [&] { return keepDeletion(AppDatabase::foods(), kFoodEntity, id); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    // The row goes only after the cloud has accepted the deletion; if the call throws, the food
    // stays listed. Offline, keepDeletion has removed it already.
    if (!answer.isOffline) db_.deleteRows(AppDatabase::foods(), QStringLiteral("id = ?"), {id});
    api_.invalidateCacheGroup(groups::kFoods);
    api_.invalidateCacheGroup(groups::kCategories);
    co_return answer;
}

QCoro::Task<ApiResponse<Menu>> CatalogRepository::createMenu(Json payload) {
    OfflineFirstWrite<Menu> write{
        .cloud = [&] { return api_.createMenu(payload); },
        .keepLocally = [&] { return keepNewMenu(payload); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    // Stores the record under the id the cloud gave it. In the offline case keepNewMenu has
    // inserted its own row, and writing again would add nothing.
    if (!answer.isOffline) db_.insert(menuRow(answer.data), InsertMode::InsertOrReplace);
    api_.invalidateCacheGroup(groups::kMenus);
    co_return answer;
}

QCoro::Task<ApiResponse<Menu>> CatalogRepository::updateMenu(QString id, Json payload) {
    // Follows the same path as updateFood, with keepMenuUpdate throwing when the menu has no local
    // row.
    OfflineFirstWrite<Menu> write{
        .cloud = [&] { return api_.updateMenu(id, payload); },
        .keepLocally = [&] { return keepMenuUpdate(id, payload); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    if (!answer.isOffline) db_.insert(menuRow(answer.data), InsertMode::InsertOrReplace);
    api_.invalidateCacheGroup(groups::kMenus);
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteMenu(QString id) {
    OfflineFirstWrite<Json> write{
        .cloud = [&] { return api_.deleteMenu(id); },
        .keepLocally = [&] { return keepDeletion(AppDatabase::menus(), kMenuEntity, id); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    if (!answer.isOffline) db_.deleteRows(AppDatabase::menus(), QStringLiteral("id = ?"), {id});
    // Done for both outcomes: a cached menu list would otherwise still show the menu, whether the
    // cloud or only the local table has dropped it.
    api_.invalidateCacheGroup(groups::kMenus);
    co_return answer;
}

QCoro::Task<ApiResponse<Category>> CatalogRepository::createCategory(Json payload) {
    OfflineFirstWrite<Category> write{
        .cloud = [&] { return api_.createCategory(payload); },
        .keepLocally = [&] { return keepNewCategory(payload); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    // The cloud's answer also brings the category's menus into the row, which localCategories
    // later returns with it.
    if (!answer.isOffline) db_.insert(categoryRow(answer.data), InsertMode::InsertOrReplace);
    api_.invalidateCacheGroup(groups::kCategories);
    api_.invalidateCacheGroup(groups::kMenus);
    co_return answer;
}

QCoro::Task<ApiResponse<Category>> CatalogRepository::updateCategory(QString id, Json payload) {
    OfflineFirstWrite<Category> write{
        .cloud = [&] { return api_.updateCategory(id, payload); },
        .keepLocally = [&] { return keepCategoryUpdate(id, payload); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    // Replaces the row from the full answer, so members the payload did not name are brought up to
    // the cloud's state as well.
    if (!answer.isOffline) db_.insert(categoryRow(answer.data), InsertMode::InsertOrReplace);
    api_.invalidateCacheGroup(groups::kCategories);
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteCategory(QString id) {
    OfflineFirstWrite<Json> write{
        .cloud = [&] { return api_.deleteCategory(id); },
        .keepLocally = [&] { return keepDeletion(AppDatabase::categories(), kCategoryEntity, id); },
        .sync = sync_,
        .queueWithoutEngine = queueWithoutEngine(),
    };
    auto answer = co_await write.run();
    // Removes the category's own row only. Foods keep the copy of the category nested in their
    // rows until they are written again.
    if (!answer.isOffline) db_.deleteRows(AppDatabase::categories(), QStringLiteral("id = ?"), {id});
    api_.invalidateCacheGroup(groups::kCategories);
    co_return answer;
}

// ---- writes without a fallback ----

namespace {

// The body without records the cloud does not know yet.
Json reorderBodyForCloud(const Json &body, const char *idKey) {
    const auto it = body.find("items");
    // Without items there is nothing to filter, and the body goes out as it came. Items of a wrong
    // kind throw instead, before any request is made.
    if (it == body.end() || it->is_null()) return body;
    if (!it->is_array()) throw JsonError("\"items\" is not a list");
    Json out = body;
    Json items = Json::array();
    for (const auto &item : *it) {
        if (!item.is_object()) continue;
        const auto id = item.find(idKey);
        if (id == item.end()) continue;
        // Entries keep their sort_order, so gaps may remain: with "7" at 0, "temp_1500" at 1 and
        // "9" at 2, the cloud gets "7" at 0 and "9" at 2. Entries that are no objects or lack the
        // id are dropped as well.
        if (lenient::textFormValue(*id).value_or(QString()).startsWith(QLatin1String("temp_"))) continue;
        items.push_back(item);
    }
    // Only the items are exchanged; other members of the body pass through unchanged.
    out["items"] = items;
    return out;
}

// The order the cloud took, kept here too; only after it took it, so a
// refused reorder leaves the kept copy as the cloud has it. A failure only
// leaves the copy behind until the next read.
void keepReorderLocally(AppDatabase &db, const Json &body, const char *idKey, const TableDef &table) {
    // Returns quietly on a body reorderBodyForCloud lets through without items, since there is no
    // order to keep.
    const auto it = body.find("items");
    if (it == body.end() || !it->is_array()) return;
    try {
        db.transaction([&] {
            for (const auto &item : *it) {
                if (!item.is_object()) continue;
                const auto id = lenient::text(item, idKey, kRefuse);
                const auto order = lenient::integer<int>(item, "sort_order", kRefuse);
                // An entry without an id or an order is skipped and the rest still apply. A member
                // of the wrong kind throws instead, which ends the loop and is logged below.
                if (!id || !order) continue;
                RowValues row;
                // Sets this single column, so names, prices and nested lists of the row stay
                // untouched. An id without a local row simply matches nothing.
                row.columns.emplace_back(QStringLiteral("sort_order"), SqlValue(std::int64_t(*order)));
                db.updateRows(table, row, QStringLiteral("id = ?"), {*id});
            }
        });
    } catch (const std::exception &e) {
        qWarning().noquote() << "[CatalogRepository] local order not written:" << e.what();
    }
}

} // namespace

QCoro::Task<ApiResponse<Json>> CatalogRepository::reorderCategoryFoods(QString categoryId, Json body) {
    // The filtered copy is for the cloud alone. The caller's body stays complete for the local
    // step, so that foods made offline take their new place too.
    Json cloudBody = reorderBodyForCloud(body, "food_id");
    ApiResponse<Json> answer = co_await api_.reorderCategoryFoods(categoryId, cloudBody);
    keepReorderLocally(db_, body, "food_id", AppDatabase::foods());
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::reorderAllFoods(Json body) {
    Json cloudBody = reorderBodyForCloud(body, "food_id");
    // If this throws, the local step below is never reached and the error goes to the caller; a
    // reorder is not queued for later.
    ApiResponse<Json> answer = co_await api_.reorderAllFoods(cloudBody);
    keepReorderLocally(db_, body, "food_id", AppDatabase::foods());
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::reorderCategories(Json body) {
    // Categories are named by "category_id" in the body. The same key must be given to both
    // helpers, or one of them would find no ids and skip each entry.
    Json cloudBody = reorderBodyForCloud(body, "category_id");
    ApiResponse<Json> answer = co_await api_.reorderCategories(cloudBody);
    keepReorderLocally(db_, body, "category_id", AppDatabase::categories());
    co_return answer;
}

// From here on the writes pass straight through to the API: they change no local rows, queue
// nothing and need the cloud. The local copy catches up when a later read brings the changed
// records.
QCoro::Task<ApiResponse<Json>> CatalogRepository::attachFoodToCategory(QString categoryId, Json body) {
    co_return co_await api_.attachFoodToCategory(categoryId, body);
}
QCoro::Task<ApiResponse<Json>> CatalogRepository::attachCategoryToMenu(QString menuId, Json body) {
    co_return co_await api_.attachCategoryToMenu(menuId, body);
}
QCoro::Task<ApiResponse<Json>> CatalogRepository::replaceDietaryTagsForFood(QString foodId, Json body) {
    co_return co_await api_.replaceDietaryTagsForFood(foodId, body);
}
QCoro::Task<ApiResponse<Json>> CatalogRepository::replaceModifierGroupsForFood(QString foodId, Json body) {
    co_return co_await api_.replaceModifierGroupsForFood(foodId, body);
}
QCoro::Task<ApiResponse<FoodUnavailability>> CatalogRepository::createFoodUnavailability(QString foodId, Json body) {
    co_return co_await api_.createFoodUnavailability(foodId, body);
}
QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteFoodUnavailability(QString foodId, QString unavailabilityId) {
    co_return co_await api_.deleteFoodUnavailability(foodId, unavailabilityId);
}
// Tag changes do not touch the local tag table; getDietaryTags stores created and changed tags
// with its next successful read.
QCoro::Task<ApiResponse<DietaryTag>> CatalogRepository::createDietaryTag(Json payload) {
    co_return co_await api_.createDietaryTag(payload);
}
QCoro::Task<ApiResponse<DietaryTag>> CatalogRepository::updateDietaryTag(QString id, Json payload) {
    co_return co_await api_.updateDietaryTag(id, payload);
}
QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteDietaryTag(QString id) {
    co_return co_await api_.deleteDietaryTag(id);
}

// Gives back only the data of the answer, without its meta. The new records are not written to the
// local tables here; they arrive there with the next list reads.
QCoro::Task<Json> CatalogRepository::createBulkCatalog(BulkCatalogRequest request) {
    const auto answer = co_await api_.createBulkCatalog(request);
    co_return answer.data;
}

} // namespace qiro::app::catalog
