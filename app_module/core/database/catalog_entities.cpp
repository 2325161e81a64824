#include "core/database/catalog_entities.h"

#include "common/sqlite/statement.h"
#include "core/database/row_text.h"
#include "core/database/table_schema.h"

namespace qiro::app {

MenuEntity MenuEntity::fromRow(const common::sqlite::Statement &row) {
    MenuEntity e;
    e.id = row.get<QString>("id");
    e.vendorId = row.get<QString>("vendor_id");
    e.name = row.get<QString>("name");
    e.slug = row.get<QString>("slug");
    e.description = row.get<std::optional<QString>>("description");
    e.isActive = row.get<bool>("is_active");
    e.createdAt = row.get<std::optional<QString>>("created_at");
    e.updatedAt = row.get<std::optional<QString>>("updated_at");
    return e;
}

size_t qHash(const MenuEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.vendorId, row.name, row.slug, row.description, row.isActive, row.createdAt,
                   row.updatedAt);
}

MenusCompanion MenuEntity::toCompanion() const {
    MenusCompanion c;
    c.id = id;
    c.vendorId = vendorId;
    c.name = name;
    c.slug = slug;
    c.description = description;
    c.isActive = isActive;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    return c;
}

QString MenuEntity::toString() const {
    return QStringLiteral("MenuEntity(") + QStringLiteral("id: ") + rowText(id) + QStringLiteral(", vendorId: ") +
           rowText(vendorId) + QStringLiteral(", name: ") + rowText(name) + QStringLiteral(", slug: ") + rowText(slug) +
           QStringLiteral(", description: ") + rowText(description) + QStringLiteral(", isActive: ") +
           rowText(isActive) + QStringLiteral(", createdAt: ") + rowText(createdAt) + QStringLiteral(", updatedAt: ") +
           rowText(updatedAt) + QStringLiteral(")");
}

common::json::Json MenuEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["vendorId"] = rowJson(vendorId);
    j["name"] = rowJson(name);
    j["slug"] = rowJson(slug);
    j["description"] = rowJson(description);
    j["isActive"] = rowJson(isActive);
    j["createdAt"] = rowJson(createdAt);
    j["updatedAt"] = rowJson(updatedAt);
    return j;
}

const TableDef &MenusCompanion::table() { return schema::menus(); }

RowValues MenusCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("vendor_id", vendorId);
    row.add("name", name);
    row.add("slug", slug);
    row.add("description", description);
    row.add("is_active", isActive);
    row.add("created_at", createdAt);
    row.add("updated_at", updatedAt);
    row.rowid = rowid;
    return row;
}

QString MenusCompanion::toString() const {
    return QStringLiteral("MenusCompanion(") + QStringLiteral("id: ") + valueText(id) + QStringLiteral(", vendorId: ") +
           valueText(vendorId) + QStringLiteral(", name: ") + valueText(name) + QStringLiteral(", slug: ") +
           valueText(slug) + QStringLiteral(", description: ") + valueText(description) +
           QStringLiteral(", isActive: ") + valueText(isActive) + QStringLiteral(", createdAt: ") +
           valueText(createdAt) + QStringLiteral(", updatedAt: ") + valueText(updatedAt) + QStringLiteral(", rowid: ") +
           valueText(rowid) + QStringLiteral(")");
}

CategoryEntity CategoryEntity::fromRow(const common::sqlite::Statement &row) {
    CategoryEntity e;
    e.id = row.get<QString>("id");
    e.vendorId = row.get<QString>("vendor_id");
    e.name = row.get<QString>("name");
    e.slug = row.get<QString>("slug");
    e.description = row.get<std::optional<QString>>("description");
    e.sortOrder = row.get<std::int64_t>("sort_order");
    e.isActive = row.get<bool>("is_active");
    e.menus = readJsonColumn<MenuListConverter>(row, "menus");
    e.createdAt = row.get<std::optional<QString>>("created_at");
    e.updatedAt = row.get<std::optional<QString>>("updated_at");
    return e;
}

size_t qHash(const CategoryEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.vendorId, row.name, row.slug, row.description, row.sortOrder, row.isActive,
                   row.menus, row.createdAt, row.updatedAt);
}

CategoriesCompanion CategoryEntity::toCompanion() const {
    CategoriesCompanion c;
    c.id = id;
    c.vendorId = vendorId;
    c.name = name;
    c.slug = slug;
    c.description = description;
    c.sortOrder = sortOrder;
    c.isActive = isActive;
    c.menus = menus ? std::optional<std::vector<Menu>>(*menus) : std::nullopt;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    return c;
}

QString CategoryEntity::toString() const {
    return QStringLiteral("CategoryEntity(") + QStringLiteral("id: ") + rowText(id) + QStringLiteral(", vendorId: ") +
           rowText(vendorId) + QStringLiteral(", name: ") + rowText(name) + QStringLiteral(", slug: ") + rowText(slug) +
           QStringLiteral(", description: ") + rowText(description) + QStringLiteral(", sortOrder: ") +
           rowText(sortOrder) + QStringLiteral(", isActive: ") + rowText(isActive) + QStringLiteral(", menus: ") +
           jsonColumnText<MenuListConverter>(menus) + QStringLiteral(", createdAt: ") + rowText(createdAt) +
           QStringLiteral(", updatedAt: ") + rowText(updatedAt) + QStringLiteral(")");
}

common::json::Json CategoryEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["vendorId"] = rowJson(vendorId);
    j["name"] = rowJson(name);
    j["slug"] = rowJson(slug);
    j["description"] = rowJson(description);
    j["sortOrder"] = rowJson(sortOrder);
    j["isActive"] = rowJson(isActive);
    j["menus"] = jsonColumnValue<MenuListConverter>(menus);
    j["createdAt"] = rowJson(createdAt);
    j["updatedAt"] = rowJson(updatedAt);
    return j;
}

const TableDef &CategoriesCompanion::table() { return schema::categories(); }

RowValues CategoriesCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("vendor_id", vendorId);
    row.add("name", name);
    row.add("slug", slug);
    row.add("description", description);
    row.add("sort_order", sortOrder);
    row.add("is_active", isActive);
    addJsonColumn<MenuListConverter>(row, "menus", menus);
    row.add("created_at", createdAt);
    row.add("updated_at", updatedAt);
    row.rowid = rowid;
    return row;
}

QString CategoriesCompanion::toString() const {
    return QStringLiteral("CategoriesCompanion(") + QStringLiteral("id: ") + valueText(id) +
           QStringLiteral(", vendorId: ") + valueText(vendorId) + QStringLiteral(", name: ") + valueText(name) +
           QStringLiteral(", slug: ") + valueText(slug) + QStringLiteral(", description: ") + valueText(description) +
           QStringLiteral(", sortOrder: ") + valueText(sortOrder) + QStringLiteral(", isActive: ") +
           valueText(isActive) + QStringLiteral(", menus: ") + jsonValueText<MenuListConverter>(menus) +
           QStringLiteral(", createdAt: ") + valueText(createdAt) + QStringLiteral(", updatedAt: ") +
           valueText(updatedAt) + QStringLiteral(", rowid: ") + valueText(rowid) + QStringLiteral(")");
}

FoodEntity FoodEntity::fromRow(const common::sqlite::Statement &row) {
    FoodEntity e;
    e.id = row.get<QString>("id");
    e.vendorId = row.get<QString>("vendor_id");
    e.name = row.get<QString>("name");
    e.slug = row.get<QString>("slug");
    e.description = row.get<std::optional<QString>>("description");
    e.basePrice = row.get<QString>("base_price");
    e.sortOrder = row.get<std::int64_t>("sort_order");
    e.isActive = row.get<bool>("is_active");
    e.dietaryTags = readJsonColumn<DietaryTagListConverter>(row, "dietary_tags");
    e.modifierGroups = readJsonColumn<ModifierGroupListConverter>(row, "modifier_groups");
    e.categories = readJsonColumn<CategoryListConverter>(row, "categories");
    e.media = readJsonColumn<MediaMapConverter>(row, "media");
    e.thumbnailUrl = row.get<std::optional<QString>>("thumbnail_url");
    e.imageUrl = row.get<std::optional<QString>>("image_url");
    e.createdAt = row.get<std::optional<QString>>("created_at");
    e.updatedAt = row.get<std::optional<QString>>("updated_at");
    return e;
}

size_t qHash(const FoodEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.vendorId, row.name, row.slug, row.description, row.basePrice, row.sortOrder,
                   row.isActive, row.dietaryTags, row.modifierGroups, row.categories, row.media, row.thumbnailUrl,
                   row.imageUrl, row.createdAt, row.updatedAt);
}

FoodsCompanion FoodEntity::toCompanion() const {
    FoodsCompanion c;
    c.id = id;
    c.vendorId = vendorId;
    c.name = name;
    c.slug = slug;
    c.description = description;
    c.basePrice = basePrice;
    c.sortOrder = sortOrder;
    c.isActive = isActive;
    c.dietaryTags = dietaryTags ? std::optional<std::vector<DietaryTag>>(*dietaryTags) : std::nullopt;
    c.modifierGroups = modifierGroups ? std::optional<std::vector<ModifierGroup>>(*modifierGroups) : std::nullopt;
    c.categories = categories ? std::optional<std::vector<Category>>(*categories) : std::nullopt;
    c.media = media ? std::optional<MediaMap>(*media) : std::nullopt;
    c.thumbnailUrl = thumbnailUrl;
    c.imageUrl = imageUrl;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    return c;
}

QString FoodEntity::toString() const {
    return QStringLiteral("FoodEntity(") + QStringLiteral("id: ") + rowText(id) + QStringLiteral(", vendorId: ") +
           rowText(vendorId) + QStringLiteral(", name: ") + rowText(name) + QStringLiteral(", slug: ") + rowText(slug) +
           QStringLiteral(", description: ") + rowText(description) + QStringLiteral(", basePrice: ") +
           rowText(basePrice) + QStringLiteral(", sortOrder: ") + rowText(sortOrder) + QStringLiteral(", isActive: ") +
           rowText(isActive) + QStringLiteral(", dietaryTags: ") +
           jsonColumnText<DietaryTagListConverter>(dietaryTags) + QStringLiteral(", modifierGroups: ") +
           jsonColumnText<ModifierGroupListConverter>(modifierGroups) + QStringLiteral(", categories: ") +
           jsonColumnText<CategoryListConverter>(categories) + QStringLiteral(", media: ") +
           jsonColumnText<MediaMapConverter>(media) + QStringLiteral(", thumbnailUrl: ") + rowText(thumbnailUrl) +
           QStringLiteral(", imageUrl: ") + rowText(imageUrl) + QStringLiteral(", createdAt: ") + rowText(createdAt) +
           QStringLiteral(", updatedAt: ") + rowText(updatedAt) + QStringLiteral(")");
}

common::json::Json FoodEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["vendorId"] = rowJson(vendorId);
    j["name"] = rowJson(name);
    j["slug"] = rowJson(slug);
    j["description"] = rowJson(description);
    j["basePrice"] = rowJson(basePrice);
    j["sortOrder"] = rowJson(sortOrder);
    j["isActive"] = rowJson(isActive);
    j["dietaryTags"] = jsonColumnValue<DietaryTagListConverter>(dietaryTags);
    j["modifierGroups"] = jsonColumnValue<ModifierGroupListConverter>(modifierGroups);
    j["categories"] = jsonColumnValue<CategoryListConverter>(categories);
    j["media"] = jsonColumnValue<MediaMapConverter>(media);
    j["thumbnailUrl"] = rowJson(thumbnailUrl);
    j["imageUrl"] = rowJson(imageUrl);
    j["createdAt"] = rowJson(createdAt);
    j["updatedAt"] = rowJson(updatedAt);
    return j;
}

const TableDef &FoodsCompanion::table() { return schema::foods(); }

RowValues FoodsCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("vendor_id", vendorId);
    row.add("name", name);
    row.add("slug", slug);
    row.add("description", description);
    row.add("base_price", basePrice);
    row.add("sort_order", sortOrder);
    row.add("is_active", isActive);
    addJsonColumn<DietaryTagListConverter>(row, "dietary_tags", dietaryTags);
    addJsonColumn<ModifierGroupListConverter>(row, "modifier_groups", modifierGroups);
    addJsonColumn<CategoryListConverter>(row, "categories", categories);
    addJsonColumn<MediaMapConverter>(row, "media", media);
    row.add("thumbnail_url", thumbnailUrl);
    row.add("image_url", imageUrl);
    row.add("created_at", createdAt);
    row.add("updated_at", updatedAt);
    row.rowid = rowid;
    return row;
}

QString FoodsCompanion::toString() const {
    return QStringLiteral("FoodsCompanion(") + QStringLiteral("id: ") + valueText(id) + QStringLiteral(", vendorId: ") +
           valueText(vendorId) + QStringLiteral(", name: ") + valueText(name) + QStringLiteral(", slug: ") +
           valueText(slug) + QStringLiteral(", description: ") + valueText(description) +
           QStringLiteral(", basePrice: ") + valueText(basePrice) + QStringLiteral(", sortOrder: ") +
           valueText(sortOrder) + QStringLiteral(", isActive: ") + valueText(isActive) +
           QStringLiteral(", dietaryTags: ") + jsonValueText<DietaryTagListConverter>(dietaryTags) +
           QStringLiteral(", modifierGroups: ") + jsonValueText<ModifierGroupListConverter>(modifierGroups) +
           QStringLiteral(", categories: ") + jsonValueText<CategoryListConverter>(categories) +
           QStringLiteral(", media: ") + jsonValueText<MediaMapConverter>(media) + QStringLiteral(", thumbnailUrl: ") +
           valueText(thumbnailUrl) + QStringLiteral(", imageUrl: ") + valueText(imageUrl) +
           QStringLiteral(", createdAt: ") + valueText(createdAt) + QStringLiteral(", updatedAt: ") +
           valueText(updatedAt) + QStringLiteral(", rowid: ") + valueText(rowid) + QStringLiteral(")");
}

DietaryTagEntity DietaryTagEntity::fromRow(const common::sqlite::Statement &row) {
    DietaryTagEntity e;
    e.id = row.get<QString>("id");
    e.vendorId = row.get<QString>("vendor_id");
    e.name = row.get<QString>("name");
    e.slug = row.get<QString>("slug");
    e.description = row.get<std::optional<QString>>("description");
    e.color = row.get<std::optional<QString>>("color");
    e.isActive = row.get<bool>("is_active");
    e.createdAt = row.get<std::optional<QString>>("created_at");
    e.updatedAt = row.get<std::optional<QString>>("updated_at");
    return e;
}

size_t qHash(const DietaryTagEntity &row, size_t seed) {
    return rowHash(seed, row.id, row.vendorId, row.name, row.slug, row.description, row.color, row.isActive,
                   row.createdAt, row.updatedAt);
}

DietaryTagsCompanion DietaryTagEntity::toCompanion() const {
    DietaryTagsCompanion c;
    c.id = id;
    c.vendorId = vendorId;
    c.name = name;
    c.slug = slug;
    c.description = description;
    c.color = color;
    c.isActive = isActive;
    c.createdAt = createdAt;
    c.updatedAt = updatedAt;
    return c;
}

QString DietaryTagEntity::toString() const {
    return QStringLiteral("DietaryTagEntity(") + QStringLiteral("id: ") + rowText(id) + QStringLiteral(", vendorId: ") +
           rowText(vendorId) + QStringLiteral(", name: ") + rowText(name) + QStringLiteral(", slug: ") + rowText(slug) +
           QStringLiteral(", description: ") + rowText(description) + QStringLiteral(", color: ") + rowText(color) +
           QStringLiteral(", isActive: ") + rowText(isActive) + QStringLiteral(", createdAt: ") + rowText(createdAt) +
           QStringLiteral(", updatedAt: ") + rowText(updatedAt) + QStringLiteral(")");
}

common::json::Json DietaryTagEntity::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["id"] = rowJson(id);
    j["vendorId"] = rowJson(vendorId);
    j["name"] = rowJson(name);
    j["slug"] = rowJson(slug);
    j["description"] = rowJson(description);
    j["color"] = rowJson(color);
    j["isActive"] = rowJson(isActive);
    j["createdAt"] = rowJson(createdAt);
    j["updatedAt"] = rowJson(updatedAt);
    return j;
}

const TableDef &DietaryTagsCompanion::table() { return schema::dietaryTags(); }

RowValues DietaryTagsCompanion::toRow() const {
    RowValues row;
    row.add("id", id);
    row.add("vendor_id", vendorId);
    row.add("name", name);
    row.add("slug", slug);
    row.add("description", description);
    row.add("color", color);
    row.add("is_active", isActive);
    row.add("created_at", createdAt);
    row.add("updated_at", updatedAt);
    row.rowid = rowid;
    return row;
}

QString DietaryTagsCompanion::toString() const {
    return QStringLiteral("DietaryTagsCompanion(") + QStringLiteral("id: ") + valueText(id) +
           QStringLiteral(", vendorId: ") + valueText(vendorId) + QStringLiteral(", name: ") + valueText(name) +
           QStringLiteral(", slug: ") + valueText(slug) + QStringLiteral(", description: ") + valueText(description) +
           QStringLiteral(", color: ") + valueText(color) + QStringLiteral(", isActive: ") + valueText(isActive) +
           QStringLiteral(", createdAt: ") + valueText(createdAt) + QStringLiteral(", updatedAt: ") +
           valueText(updatedAt) + QStringLiteral(", rowid: ") + valueText(rowid) + QStringLiteral(")");
}

} // namespace qiro::app
