#include "core/database/catalog_entities.h"

#include "common/sqlite/statement.h"
#include "core/database/row_fields.h"
#include "core/database/table_schema.h"

namespace qiro::app {

namespace {

const auto &menuFields() {
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &MenuEntity::id, &MenusCompanion::id),
        rows::column("vendor_id", "vendorId", &MenuEntity::vendorId, &MenusCompanion::vendorId),
        rows::column("name", "name", &MenuEntity::name, &MenusCompanion::name),
        rows::column("slug", "slug", &MenuEntity::slug, &MenusCompanion::slug),
        rows::column("description", "description", &MenuEntity::description, &MenusCompanion::description),
        rows::column("is_active", "isActive", &MenuEntity::isActive, &MenusCompanion::isActive),
        rows::column("created_at", "createdAt", &MenuEntity::createdAt, &MenusCompanion::createdAt),
        rows::column("updated_at", "updatedAt", &MenuEntity::updatedAt, &MenusCompanion::updatedAt));
    return fields;
}

const auto &categoryFields() {
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &CategoryEntity::id, &CategoriesCompanion::id),
        rows::column("vendor_id", "vendorId", &CategoryEntity::vendorId, &CategoriesCompanion::vendorId),
        rows::column("name", "name", &CategoryEntity::name, &CategoriesCompanion::name),
        rows::column("slug", "slug", &CategoryEntity::slug, &CategoriesCompanion::slug),
        rows::column("description", "description", &CategoryEntity::description, &CategoriesCompanion::description),
        rows::column("sort_order", "sortOrder", &CategoryEntity::sortOrder, &CategoriesCompanion::sortOrder),
        rows::column("is_active", "isActive", &CategoryEntity::isActive, &CategoriesCompanion::isActive),
        rows::jsonColumn<MenuListConverter>("menus", "menus", &CategoryEntity::menus, &CategoriesCompanion::menus),
        rows::column("created_at", "createdAt", &CategoryEntity::createdAt, &CategoriesCompanion::createdAt),
        rows::column("updated_at", "updatedAt", &CategoryEntity::updatedAt, &CategoriesCompanion::updatedAt));
    return fields;
}

const auto &foodFields() {
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &FoodEntity::id, &FoodsCompanion::id),
        rows::column("vendor_id", "vendorId", &FoodEntity::vendorId, &FoodsCompanion::vendorId),
        rows::column("name", "name", &FoodEntity::name, &FoodsCompanion::name),
        rows::column("slug", "slug", &FoodEntity::slug, &FoodsCompanion::slug),
        rows::column("description", "description", &FoodEntity::description, &FoodsCompanion::description),
        rows::column("base_price", "basePrice", &FoodEntity::basePrice, &FoodsCompanion::basePrice),
        rows::column("sort_order", "sortOrder", &FoodEntity::sortOrder, &FoodsCompanion::sortOrder),
        rows::column("is_active", "isActive", &FoodEntity::isActive, &FoodsCompanion::isActive),
        rows::jsonColumn<DietaryTagListConverter>("dietary_tags", "dietaryTags", &FoodEntity::dietaryTags,
                                                  &FoodsCompanion::dietaryTags),
        rows::jsonColumn<ModifierGroupListConverter>("modifier_groups", "modifierGroups", &FoodEntity::modifierGroups,
                                                     &FoodsCompanion::modifierGroups),
        rows::jsonColumn<CategoryListConverter>("categories", "categories", &FoodEntity::categories,
                                                &FoodsCompanion::categories),
        rows::jsonColumn<MediaMapConverter>("media", "media", &FoodEntity::media, &FoodsCompanion::media),
        rows::column("thumbnail_url", "thumbnailUrl", &FoodEntity::thumbnailUrl, &FoodsCompanion::thumbnailUrl),
        rows::column("image_url", "imageUrl", &FoodEntity::imageUrl, &FoodsCompanion::imageUrl),
        rows::column("created_at", "createdAt", &FoodEntity::createdAt, &FoodsCompanion::createdAt),
        rows::column("updated_at", "updatedAt", &FoodEntity::updatedAt, &FoodsCompanion::updatedAt));
    return fields;
}

const auto &dietaryTagFields() {
    static const auto fields = std::make_tuple(
        rows::column("id", "id", &DietaryTagEntity::id, &DietaryTagsCompanion::id),
        rows::column("vendor_id", "vendorId", &DietaryTagEntity::vendorId, &DietaryTagsCompanion::vendorId),
        rows::column("name", "name", &DietaryTagEntity::name, &DietaryTagsCompanion::name),
        rows::column("slug", "slug", &DietaryTagEntity::slug, &DietaryTagsCompanion::slug),
        rows::column("description", "description", &DietaryTagEntity::description, &DietaryTagsCompanion::description),
        rows::column("color", "color", &DietaryTagEntity::color, &DietaryTagsCompanion::color),
        rows::column("is_active", "isActive", &DietaryTagEntity::isActive, &DietaryTagsCompanion::isActive),
        rows::column("created_at", "createdAt", &DietaryTagEntity::createdAt, &DietaryTagsCompanion::createdAt),
        rows::column("updated_at", "updatedAt", &DietaryTagEntity::updatedAt, &DietaryTagsCompanion::updatedAt));
    return fields;
}

} // namespace

MenuEntity MenuEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<MenuEntity>(row, menuFields());
}

size_t qHash(const MenuEntity &row, size_t seed) { return rows::hash(row, seed, menuFields()); }

MenusCompanion MenuEntity::toCompanion() const { return rows::companionOf<MenusCompanion>(*this, menuFields()); }

QString MenuEntity::toString() const { return rows::text("MenuEntity", *this, menuFields()); }

common::json::Json MenuEntity::toJson() const { return rows::json(*this, menuFields()); }

const TableDef &MenusCompanion::table() { return schema::menus(); }

RowValues MenusCompanion::toRow() const { return rows::row(*this, menuFields()); }

QString MenusCompanion::toString() const { return rows::text("MenusCompanion", *this, menuFields()); }

CategoryEntity CategoryEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<CategoryEntity>(row, categoryFields());
}

size_t qHash(const CategoryEntity &row, size_t seed) { return rows::hash(row, seed, categoryFields()); }

CategoriesCompanion CategoryEntity::toCompanion() const {
    return rows::companionOf<CategoriesCompanion>(*this, categoryFields());
}

QString CategoryEntity::toString() const { return rows::text("CategoryEntity", *this, categoryFields()); }

common::json::Json CategoryEntity::toJson() const { return rows::json(*this, categoryFields()); }

const TableDef &CategoriesCompanion::table() { return schema::categories(); }

RowValues CategoriesCompanion::toRow() const { return rows::row(*this, categoryFields()); }

QString CategoriesCompanion::toString() const { return rows::text("CategoriesCompanion", *this, categoryFields()); }

FoodEntity FoodEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<FoodEntity>(row, foodFields());
}

size_t qHash(const FoodEntity &row, size_t seed) { return rows::hash(row, seed, foodFields()); }

FoodsCompanion FoodEntity::toCompanion() const { return rows::companionOf<FoodsCompanion>(*this, foodFields()); }

QString FoodEntity::toString() const { return rows::text("FoodEntity", *this, foodFields()); }

common::json::Json FoodEntity::toJson() const { return rows::json(*this, foodFields()); }

const TableDef &FoodsCompanion::table() { return schema::foods(); }

RowValues FoodsCompanion::toRow() const { return rows::row(*this, foodFields()); }

QString FoodsCompanion::toString() const { return rows::text("FoodsCompanion", *this, foodFields()); }

DietaryTagEntity DietaryTagEntity::fromRow(const common::sqlite::Statement &row) {
    return rows::read<DietaryTagEntity>(row, dietaryTagFields());
}

size_t qHash(const DietaryTagEntity &row, size_t seed) { return rows::hash(row, seed, dietaryTagFields()); }

DietaryTagsCompanion DietaryTagEntity::toCompanion() const {
    return rows::companionOf<DietaryTagsCompanion>(*this, dietaryTagFields());
}

QString DietaryTagEntity::toString() const { return rows::text("DietaryTagEntity", *this, dietaryTagFields()); }

common::json::Json DietaryTagEntity::toJson() const { return rows::json(*this, dietaryTagFields()); }

const TableDef &DietaryTagsCompanion::table() { return schema::dietaryTags(); }

RowValues DietaryTagsCompanion::toRow() const { return rows::row(*this, dietaryTagFields()); }

QString DietaryTagsCompanion::toString() const { return rows::text("DietaryTagsCompanion", *this, dietaryTagFields()); }

} // namespace qiro::app
