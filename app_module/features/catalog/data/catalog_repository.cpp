#include "features/catalog/data/catalog_repository.h"

#include "common/json/lenient.h"

#include "common/async/abandoned.h"

#include "common/async/clock.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/networking/network_service.h"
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

template <class T, class Db>
std::vector<T> fromDbRecords(const std::shared_ptr<const std::vector<Db>> &items) {
    std::vector<T> out;
    if (!items) return out;
    for (const auto &i : *items)
        out.push_back(T::fromJson(i.json));
    return out;
}

FoodsCompanion foodRow(const Food &f) {
    FoodsCompanion c;
    c.id = f.id;
    c.vendorId = f.vendorId;
    c.name = f.name;
    c.slug = f.slug;
    c.description = f.description;
    c.basePrice = f.basePrice;
    c.sortOrder = std::int64_t(f.sortOrder);
    c.isActive = f.isActive;
    c.dietaryTags =
        std::optional<std::vector<qiro::app::DietaryTag>>(toDbRecords<qiro::app::DietaryTag>(f.dietaryTags));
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
    c.createdAt = f.createdAt;
    c.updatedAt = f.updatedAt;
    return c;
}

Food foodOf(const FoodEntity &row) {
    Food f;
    f.id = row.id;
    f.vendorId = row.vendorId;
    f.name = row.name;
    f.slug = row.slug;
    f.description = row.description;
    f.basePrice = row.basePrice;
    f.sortOrder = static_cast<int>(row.sortOrder);
    f.isActive = row.isActive;
    f.availabilityStatus = QStringLiteral("active");
    f.dietaryTags = fromDbRecords<DietaryTag>(row.dietaryTags);
    if (row.modifierGroups)
        for (const auto &g : *row.modifierGroups)
            f.modifierGroups.push_back(g.json);
    f.categories = fromDbRecords<Category>(row.categories);
    if (row.media) f.media = *row.media;
    f.thumbnailUrl = row.thumbnailUrl;
    f.imageUrl = row.imageUrl;
    f.createdAt = row.createdAt;
    f.updatedAt = row.updatedAt;
    return f;
}

MenusCompanion menuRow(const Menu &m) {
    MenusCompanion c;
    c.id = m.id;
    c.vendorId = m.vendorId;
    c.name = m.name;
    c.slug = m.slug;
    c.description = m.description;
    c.isActive = m.isActive;
    c.createdAt = m.createdAt;
    c.updatedAt = m.updatedAt;
    return c;
}

Menu menuOf(const MenuEntity &row) {
    Menu m;
    m.id = row.id;
    m.vendorId = row.vendorId;
    m.name = row.name;
    m.slug = row.slug;
    m.description = row.description;
    m.isActive = row.isActive;
    m.createdAt = row.createdAt;
    m.updatedAt = row.updatedAt;
    return m;
}

CategoriesCompanion categoryRow(const Category &cat) {
    CategoriesCompanion c;
    c.id = cat.id;
    c.vendorId = cat.vendorId;
    c.name = cat.name;
    c.slug = cat.slug;
    c.description = cat.description;
    c.sortOrder = std::int64_t(cat.sortOrder);
    c.isActive = cat.isActive;
    c.menus = std::optional<std::vector<qiro::app::Menu>>(toDbRecords<qiro::app::Menu>(cat.menus));
    c.createdAt = cat.createdAt;
    c.updatedAt = cat.updatedAt;
    return c;
}

Category categoryOf(const CategoryEntity &row) {
    Category c;
    c.id = row.id;
    c.vendorId = row.vendorId;
    c.name = row.name;
    c.slug = row.slug;
    c.description = row.description;
    c.sortOrder = static_cast<int>(row.sortOrder);
    c.isActive = row.isActive;
    c.menus = fromDbRecords<Menu>(row.menus);
    c.createdAt = row.createdAt;
    c.updatedAt = row.updatedAt;
    return c;
}

DietaryTagsCompanion tagRow(const DietaryTag &t) {
    DietaryTagsCompanion c;
    c.id = t.id;
    c.vendorId = t.vendorId;
    c.name = t.name;
    c.slug = t.slug;
    c.description = t.description;
    c.color = t.color;
    c.isActive = t.isActive;
    c.createdAt = t.createdAt;
    c.updatedAt = t.updatedAt;
    return c;
}

DietaryTag tagOf(const DietaryTagEntity &row) {
    DietaryTag t;
    t.id = row.id;
    t.vendorId = row.vendorId;
    t.name = row.name;
    t.slug = row.slug;
    t.description = row.description;
    t.color = row.color;
    t.isActive = row.isActive;
    t.createdAt = row.createdAt;
    t.updatedAt = row.updatedAt;
    return t;
}

// Rows of the vendor, and rows made on this device while offline (they carry
// no vendor until the sync renames them), so an offline creation stays listed.
const QString kOwnRows = QStringLiteral("(vendor_id = ? OR vendor_id = '')");

Json totalMeta(std::size_t n) { return Json::object({{"total", n}}); }

// Whether a first page holds the whole list, so rows missing from it are gone.
template <class T>
bool holdsWholeList(const std::vector<T> &page, const Json &meta) {
    if (page.empty()) return true;
    if (!meta.is_object()) return false;
    const auto last = meta.find("last_page");
    if (last != meta.end() && last->is_number_integer() && common::json::checkedNumber<std::int64_t>(*last) == 1)
        return true;
    const auto total = meta.find("total");
    if (total != meta.end() && !total->is_null()) {
        if (!total->is_number_integer()) throw JsonError("\"total\" is not an integer");
        const auto whole = common::json::checkedNumber<std::int64_t>(*total);
        if (!whole) throw JsonError("\"total\" is out of range");
        return static_cast<std::int64_t>(page.size()) >= *whole;
    }
    return false;
}

template <class T>
void prune(AppDatabase &db, const TableDef &table, const std::vector<T> &page, const std::optional<QString> &vendor) {
    QString where;
    std::vector<SqlValue> binds;
    const bool byVendor = vendor && !vendor->isEmpty();
    if (byVendor) {
        where = QStringLiteral("vendor_id = ?");
        binds.push_back(*vendor);
    }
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

} // namespace

CatalogRepository::CatalogRepository(Deps deps)
    : api_(deps.api),
      db_(deps.database),
      sync_(deps.syncEngine),
      network_(deps.network),
      preferences_(deps.preferences),
      vendorId_(std::move(deps.vendorId)),
      clock_(deps.clock) {}

bool CatalogRepository::isCloudReachable() const { return !network_ || network_->cloudAvailable(); }

std::optional<QString> CatalogRepository::currentVendorId() const {
    if (!vendorId_) return std::nullopt;
    return vendorId_();
}

QString CatalogRepository::temporaryId() const {
    const QDateTime now = clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();
    return QStringLiteral("temp_") + QString::number(now.toMSecsSinceEpoch());
}

QString CatalogRepository::nowLocalIso() const {
    const QDateTime now = clock_ ? clock_->now() : QDateTime::currentDateTimeUtc();
    return now.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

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
    try {
        db_.transaction([&] {
            const auto vendor = currentVendorId();
            if (isFirstPage && holdsWholeList(foods, meta)) prune(db_, AppDatabase::foods(), foods, vendor);
            for (const auto &f : foods)
                db_.insert(foodRow(f), InsertMode::InsertOrReplace);
        });
    } catch (const std::exception &e) {
        qWarning().noquote() << "[CatalogRepository] local copy of foods failed:" << e.what();
    }
}

void CatalogRepository::cacheMenusLocally(const std::vector<Menu> &menus, bool isFirstPage, const Json &meta) {
    try {
        db_.transaction([&] {
            const auto vendor = currentVendorId();
            if (isFirstPage && holdsWholeList(menus, meta)) prune(db_, AppDatabase::menus(), menus, vendor);
            for (const auto &m : menus)
                db_.insert(menuRow(m), InsertMode::InsertOrReplace);
        });
    } catch (const std::exception &e) {
        qWarning().noquote() << "[CatalogRepository] local copy of menus failed:" << e.what();
    }
}

void CatalogRepository::cacheCategoriesLocally(const Categories &categories, bool isFirstPage, const Json &meta) {
    try {
        db_.transaction([&] {
            const auto vendor = currentVendorId();
            if (isFirstPage && holdsWholeList(categories, meta))
                prune(db_, AppDatabase::categories(), categories, vendor);
            for (const auto &c : categories)
                db_.insert(categoryRow(c), InsertMode::InsertOrReplace);
        });
    } catch (const std::exception &e) {
        qWarning().noquote() << "[CatalogRepository] local copy of categories failed:" << e.what();
    }
}

CatalogRepository::Foods CatalogRepository::localFoods(const std::optional<QString> &categoryId) {
    const auto vendor = currentVendorId();
    std::vector<FoodEntity> rows;
    if (vendor && !vendor->isEmpty())
        rows = db_.select<FoodEntity>(AppDatabase::foods(), kOwnRows, {*vendor});
    else
        rows = db_.select<FoodEntity>(AppDatabase::foods());
    Foods out;
    for (const auto &r : rows) {
        Food f = foodOf(r);
        if (categoryId && std::none_of(f.categories.begin(), f.categories.end(),
                                       [&](const Category &c) { return c.id == *categoryId; }))
            continue;
        out.push_back(std::move(f));
    }
    std::stable_sort(out.begin(), out.end(), [](const Food &a, const Food &b) { return a.sortOrder < b.sortOrder; });
    return out;
}

std::vector<Menu> CatalogRepository::localMenus() {
    const auto vendor = currentVendorId();
    std::vector<MenuEntity> rows;
    if (vendor && !vendor->isEmpty())
        rows = db_.select<MenuEntity>(AppDatabase::menus(), kOwnRows, {*vendor});
    else
        rows = db_.select<MenuEntity>(AppDatabase::menus());
    std::vector<Menu> out;
    for (const auto &r : rows)
        out.push_back(menuOf(r));
    return out;
}

CatalogRepository::Categories CatalogRepository::localCategories() {
    const auto vendor = currentVendorId();
    std::vector<CategoryEntity> rows;
    if (vendor && !vendor->isEmpty())
        rows = db_.select<CategoryEntity>(AppDatabase::categories(), kOwnRows, {*vendor});
    else
        rows = db_.select<CategoryEntity>(AppDatabase::categories());
    Categories out;
    for (const auto &r : rows)
        out.push_back(categoryOf(r));
    std::stable_sort(out.begin(), out.end(),
                     [](const Category &a, const Category &b) { return a.sortOrder < b.sortOrder; });
    return out;
}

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
    std::exception_ptr failure;
    try {
        CatalogApi::Fresh<Foods> wrapper = [this, page, onFresh](const ApiResponse<Foods> &fresh) {
            cacheFoodsLocally(fresh.data, page == 1, fresh.meta);
            if (onFresh) onFresh(fresh);
        };
        auto answer = co_await api_.getFoods(page, cachePolicy, wrapper);
        cacheFoodsLocally(answer.data, page == 1, answer.meta);
        co_return answer;
    } catch (const common::WaitAbandoned &) {
        throw; // shutting down: no fallback against a departed owner
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isNetworkFailure(failure)) std::rethrow_exception(failure);
    auto local = localFoods();
    const auto n = local.size();
    co_return ApiResponse<Foods>{std::move(local), std::nullopt, totalMeta(n), true};
}

QCoro::Task<ApiResponse<CatalogRepository::Foods>>
CatalogRepository::getCategoryFoods(QString categoryId, std::optional<CachePolicy> cachePolicy,
                                    CatalogApi::Fresh<Foods> onFresh, int page) {
    std::exception_ptr failure;
    try {
        CatalogApi::Fresh<Foods> wrapper = [this, onFresh](const ApiResponse<Foods> &fresh) {
            cacheFoodsLocally(fresh.data, false, fresh.meta);
            if (onFresh) onFresh(fresh);
        };
        auto answer = co_await api_.getCategoryFoods(categoryId, cachePolicy, wrapper, page);
        cacheFoodsLocally(answer.data, false, answer.meta);
        co_return answer;
    } catch (const common::WaitAbandoned &) {
        throw; // shutting down: no fallback against a departed owner
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isNetworkFailure(failure)) std::rethrow_exception(failure);
    auto local = localFoods(categoryId);
    const auto n = local.size();
    co_return ApiResponse<Foods>{std::move(local), std::nullopt, totalMeta(n), true};
}

QCoro::Task<ApiResponse<Food>> CatalogRepository::getFood(QString foodId, std::optional<CachePolicy> cachePolicy,
                                                          CatalogApi::Fresh<Food> onFresh) {
    std::exception_ptr failure;
    try {
        if (!isCloudReachable())
            if (auto local = localFood(foodId)) co_return ApiResponse<Food>{*local, std::nullopt, nullptr, false};
        co_return co_await api_.getFood(foodId, cachePolicy, onFresh);
    } catch (const common::WaitAbandoned &) {
        throw; // shutting down: no fallback against a departed owner
    } catch (...) {
        failure = std::current_exception();
    }
    if (auto local = localFood(foodId)) co_return ApiResponse<Food>{*local, std::nullopt, nullptr, false};
    std::rethrow_exception(failure);
}

QCoro::Task<ApiResponse<CatalogRepository::Categories>>
CatalogRepository::getCategories(int page, std::optional<CachePolicy> cachePolicy,
                                 CatalogApi::Fresh<Categories> onFresh) {
    try {
        CatalogApi::Fresh<Categories> wrapper = [this, page, onFresh](const ApiResponse<Categories> &fresh) {
            cacheCategoriesLocally(fresh.data, page == 1, fresh.meta);
            if (onFresh) onFresh(fresh);
        };
        auto answer = co_await api_.getCategories(page, cachePolicy, wrapper);
        cacheCategoriesLocally(answer.data, page == 1, answer.meta);
        co_return answer;
    } catch (const common::WaitAbandoned &) {
        throw; // shutting down: no fallback against a departed owner
    } catch (...) {
    }
    auto local = localCategories();
    const auto n = local.size();
    co_return ApiResponse<Categories>{std::move(local), std::nullopt, totalMeta(n), true};
}

QCoro::Task<ApiResponse<std::vector<Menu>>> CatalogRepository::getMenus(int page) {
    try {
        auto answer = co_await api_.getMenus(page);
        cacheMenusLocally(answer.data, page == 1, answer.meta);
        co_return answer;
    } catch (const common::WaitAbandoned &) {
        throw; // shutting down: no fallback against a departed owner
    } catch (...) {
    }
    auto local = localMenus();
    const auto n = local.size();
    co_return ApiResponse<std::vector<Menu>>{std::move(local), std::nullopt, totalMeta(n), true};
}

QCoro::Task<ApiResponse<std::vector<DietaryTag>>> CatalogRepository::getDietaryTags(int page) {
    try {
        auto answer = co_await api_.getDietaryTags(page);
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
    for (const auto &r : db_.select<DietaryTagEntity>(AppDatabase::dietaryTags()))
        local.push_back(tagOf(r));
    co_return ApiResponse<std::vector<DietaryTag>>{std::move(local), std::nullopt, nullptr, false};
}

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
} // namespace

SyncMutationEnvelope CatalogRepository::offlineChange(const QString &entity, const QString &action,
                                                      const QString &localId, const Json &payload) const {
    return SyncMutationEnvelope::create(action, entity, localId, payload, SyncStrategy::cloudFirst,
                                        SyncTargetDestination::cloud, clock_);
}

KeptChange<Json> CatalogRepository::keepDeletion(const TableDef &table, const QString &entity, const QString &id) {
    db_.deleteRows(table, QStringLiteral("id = ?"), {id});
    return {nullptr, offlineChange(entity, QStringLiteral("delete"), id, Json::object())};
}

KeptChange<Food> CatalogRepository::keepNewFood(const Json &payload) {
    Food f;
    f.id = temporaryId();
    f.name = lenient::requiredText(payload, "name");
    f.slug = lenient::text(payload, "slug", kRefuse).value_or(QString());
    f.description = lenient::text(payload, "description", kRefuse);
    f.basePrice = lenient::textFormOr(payload, "base_price", QStringLiteral("0"));
    f.sortOrder = lenient::integer<int>(payload, "sort_order", kRefuse).value_or(0);
    f.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    f.createdAt = nowLocalIso();
    FoodsCompanion row;
    row.id = f.id;
    row.vendorId = QString();
    row.name = f.name;
    row.slug = f.slug;
    row.description = f.description;
    row.basePrice = f.basePrice;
    row.sortOrder = std::int64_t(f.sortOrder);
    row.isActive = f.isActive;
    row.createdAt = f.createdAt;
    db_.insert(row, InsertMode::Insert);
    auto change = offlineChange(kFoodEntity, QStringLiteral("create"), f.id, payload);
    return {std::move(f), std::move(change)};
}

KeptChange<Food> CatalogRepository::keepFoodUpdate(const QString &id, const Json &payload) {
    FoodsCompanion row;
    if (payload.contains("name")) row.name = lenient::requiredText(payload, "name");
    if (payload.contains("description")) row.description = lenient::text(payload, "description", kRefuse);
    if (payload.contains("base_price")) row.basePrice = lenient::textFormOr(payload, "base_price", QStringLiteral("0"));
    if (payload.contains("is_active")) row.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    row.updatedAt = std::optional<QString>(nowLocalIso());
    db_.update(row, QStringLiteral("id = ?"), {id});
    auto local = localFood(id);
    if (!local) throw std::runtime_error("no local food " + id.toStdString());
    return {std::move(*local), offlineChange(kFoodEntity, QStringLiteral("update"), id, payload)};
}

KeptChange<Menu> CatalogRepository::keepNewMenu(const Json &payload) {
    Menu m;
    m.id = temporaryId();
    m.name = lenient::requiredText(payload, "name");
    m.slug = lenient::text(payload, "slug", kRefuse).value_or(QString());
    m.description = lenient::text(payload, "description", kRefuse);
    m.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    m.venueId = lenient::text(payload, "venue_id", kRefuse);
    m.createdAt = nowLocalIso();
    db_.insert(menuRow(m), InsertMode::Insert);
    auto change = offlineChange(kMenuEntity, QStringLiteral("create"), m.id, payload);
    return {std::move(m), std::move(change)};
}

KeptChange<Menu> CatalogRepository::keepMenuUpdate(const QString &id, const Json &payload) {
    MenusCompanion row;
    if (payload.contains("name")) row.name = lenient::requiredText(payload, "name");
    if (payload.contains("description")) row.description = lenient::text(payload, "description", kRefuse);
    if (payload.contains("is_active")) row.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    row.updatedAt = std::optional<QString>(nowLocalIso());
    db_.update(row, QStringLiteral("id = ?"), {id});
    const auto rows = db_.select<MenuEntity>(AppDatabase::menus(), QStringLiteral("id = ?"), {id});
    if (rows.empty()) throw std::runtime_error("no local menu " + id.toStdString());
    return {menuOf(rows.front()), offlineChange(kMenuEntity, QStringLiteral("update"), id, payload)};
}

KeptChange<Category> CatalogRepository::keepNewCategory(const Json &payload) {
    Category c;
    c.id = temporaryId();
    c.name = lenient::requiredText(payload, "name");
    c.slug = lenient::text(payload, "slug", kRefuse).value_or(QString());
    c.description = lenient::text(payload, "description", kRefuse);
    c.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    c.sortOrder = lenient::integer<int>(payload, "sort_order", kRefuse).value_or(0);
    c.venueId = lenient::text(payload, "venue_id", kRefuse);
    c.createdAt = nowLocalIso();
    db_.insert(categoryRow(c), InsertMode::Insert);
    auto change = offlineChange(kCategoryEntity, QStringLiteral("create"), c.id, payload);
    return {std::move(c), std::move(change)};
}

KeptChange<Category> CatalogRepository::keepCategoryUpdate(const QString &id, const Json &payload) {
    CategoriesCompanion row;
    if (payload.contains("name")) row.name = lenient::requiredText(payload, "name");
    if (payload.contains("description")) row.description = lenient::text(payload, "description", kRefuse);
    if (payload.contains("is_active")) row.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    if (payload.contains("sort_order"))
        row.sortOrder = std::int64_t(lenient::integer<int>(payload, "sort_order", kRefuse).value_or(0));
    row.updatedAt = std::optional<QString>(nowLocalIso());
    db_.update(row, QStringLiteral("id = ?"), {id});
    const auto rows = db_.select<CategoryEntity>(AppDatabase::categories(), QStringLiteral("id = ?"), {id});
    if (rows.empty()) throw std::runtime_error("no local category " + id.toStdString());
    return {categoryOf(rows.front()), offlineChange(kCategoryEntity, QStringLiteral("update"), id, payload)};
}

QCoro::Task<ApiResponse<Food>> CatalogRepository::createFood(Json payload) {
    OfflineFirstWrite<Food> write{
        .cloud = [&] { return api_.createFood(payload); },
        .keepLocally = [&] { return keepNewFood(payload); },
        .sync = sync_,
    };
    auto answer = co_await write.run();
    if (answer.isOffline) {
        for (const auto &g : {groups::kFoods, groups::kCategories, groups::kMenus})
            api_.invalidateCacheGroup(g);
        co_return answer;
    }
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
    };
    auto answer = co_await write.run();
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
    };
    auto answer = co_await write.run();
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
    };
    auto answer = co_await write.run();
    if (!answer.isOffline) db_.insert(menuRow(answer.data), InsertMode::InsertOrReplace);
    api_.invalidateCacheGroup(groups::kMenus);
    co_return answer;
}

QCoro::Task<ApiResponse<Menu>> CatalogRepository::updateMenu(QString id, Json payload) {
    OfflineFirstWrite<Menu> write{
        .cloud = [&] { return api_.updateMenu(id, payload); },
        .keepLocally = [&] { return keepMenuUpdate(id, payload); },
        .sync = sync_,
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
    };
    auto answer = co_await write.run();
    if (!answer.isOffline) db_.deleteRows(AppDatabase::menus(), QStringLiteral("id = ?"), {id});
    api_.invalidateCacheGroup(groups::kMenus);
    co_return answer;
}

QCoro::Task<ApiResponse<Category>> CatalogRepository::createCategory(Json payload) {
    OfflineFirstWrite<Category> write{
        .cloud = [&] { return api_.createCategory(payload); },
        .keepLocally = [&] { return keepNewCategory(payload); },
        .sync = sync_,
    };
    auto answer = co_await write.run();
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
    };
    auto answer = co_await write.run();
    if (!answer.isOffline) db_.insert(categoryRow(answer.data), InsertMode::InsertOrReplace);
    api_.invalidateCacheGroup(groups::kCategories);
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteCategory(QString id) {
    OfflineFirstWrite<Json> write{
        .cloud = [&] { return api_.deleteCategory(id); },
        .keepLocally = [&] { return keepDeletion(AppDatabase::categories(), kCategoryEntity, id); },
        .sync = sync_,
    };
    auto answer = co_await write.run();
    if (!answer.isOffline) db_.deleteRows(AppDatabase::categories(), QStringLiteral("id = ?"), {id});
    api_.invalidateCacheGroup(groups::kCategories);
    co_return answer;
}

// ---- writes without a fallback ----

namespace {

// The local order first (a failure only leaves the cache behind), then the
// body without records the cloud does not know yet.
Json reorderBodyForCloud(AppDatabase &db, const Json &body, const char *idKey, const TableDef &table) {
    const auto it = body.find("items");
    if (it == body.end() || it->is_null()) return body;
    if (!it->is_array()) throw JsonError("\"items\" is not a list");
    try {
        db.transaction([&] {
            for (const auto &item : *it) {
                if (!item.is_object()) continue;
                const auto id = lenient::text(item, idKey, kRefuse);
                const auto order = lenient::integer<int>(item, "sort_order", kRefuse);
                if (!id || !order) continue;
                RowValues row;
                row.columns.emplace_back(QStringLiteral("sort_order"), SqlValue(std::int64_t(*order)));
                db.updateRows(table, row, QStringLiteral("id = ?"), {*id});
            }
        });
    } catch (const std::exception &e) {
        qWarning().noquote() << "[CatalogRepository] local order not written:" << e.what();
    }
    Json out = body;
    Json items = Json::array();
    for (const auto &item : *it) {
        if (!item.is_object()) continue;
        const auto id = item.find(idKey);
        if (id == item.end()) continue;
        if (lenient::textFormValue(*id).value_or(QString()).startsWith(QLatin1String("temp_"))) continue;
        items.push_back(item);
    }
    out["items"] = items;
    return out;
}

} // namespace

QCoro::Task<ApiResponse<Json>> CatalogRepository::reorderCategoryFoods(QString categoryId, Json body) {
    Json cloudBody = reorderBodyForCloud(db_, body, "food_id", AppDatabase::foods());
    co_return co_await api_.reorderCategoryFoods(categoryId, cloudBody);
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::reorderAllFoods(Json body) {
    Json cloudBody = reorderBodyForCloud(db_, body, "food_id", AppDatabase::foods());
    co_return co_await api_.reorderAllFoods(cloudBody);
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::reorderCategories(Json body) {
    Json cloudBody = reorderBodyForCloud(db_, body, "category_id", AppDatabase::categories());
    co_return co_await api_.reorderCategories(cloudBody);
}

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
QCoro::Task<ApiResponse<DietaryTag>> CatalogRepository::createDietaryTag(Json payload) {
    co_return co_await api_.createDietaryTag(payload);
}
QCoro::Task<ApiResponse<DietaryTag>> CatalogRepository::updateDietaryTag(QString id, Json payload) {
    co_return co_await api_.updateDietaryTag(id, payload);
}
QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteDietaryTag(QString id) {
    co_return co_await api_.deleteDietaryTag(id);
}

QCoro::Task<Json> CatalogRepository::createBulkCatalog(BulkCatalogRequest request) {
    const auto answer = co_await api_.createBulkCatalog(request);
    co_return answer.data;
}

} // namespace qiro::app::catalog
