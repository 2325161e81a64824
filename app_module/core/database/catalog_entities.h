#pragma once

// Rows and partial rows of the cached catalog: menus, categories, foods and dietary tags.

#include "common/json/json.h"
#include "core/database/json_converters.h"
#include "core/database/sql_value.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::common::sqlite {
class Statement;
}

namespace qiro::app {

struct TableDef;

struct MenusCompanion;

// One row of `menus`.
struct MenuEntity {
    QString id;
    QString vendorId;
    QString name;
    QString slug;
    std::optional<QString> description;
    bool isActive = true;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static MenuEntity fromRow(const common::sqlite::Statement &row);
    MenusCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const MenuEntity &, const MenuEntity &) = default;
};

size_t qHash(const MenuEntity &row, size_t seed = 0);

// A partial row of `menus`: each column absent or given.
struct MenusCompanion {
    Value<QString> id;
    Value<QString> vendorId;
    Value<QString> name;
    Value<QString> slug;
    Value<std::optional<QString>> description;
    Value<bool> isActive;
    Value<std::optional<QString>> createdAt;
    Value<std::optional<QString>> updatedAt;
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

struct CategoriesCompanion;

// One row of `categories`.
struct CategoryEntity {
    QString id;
    QString vendorId;
    QString name;
    QString slug;
    std::optional<QString> description;
    std::int64_t sortOrder = 0;
    bool isActive = true;
    std::shared_ptr<const std::vector<Menu>> menus;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static CategoryEntity fromRow(const common::sqlite::Statement &row);
    CategoriesCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const CategoryEntity &, const CategoryEntity &) = default;
};

size_t qHash(const CategoryEntity &row, size_t seed = 0);

// A partial row of `categories`: each column absent or given.
struct CategoriesCompanion {
    Value<QString> id;
    Value<QString> vendorId;
    Value<QString> name;
    Value<QString> slug;
    Value<std::optional<QString>> description;
    Value<std::int64_t> sortOrder;
    Value<bool> isActive;
    Value<std::optional<std::vector<Menu>>> menus;
    Value<std::optional<QString>> createdAt;
    Value<std::optional<QString>> updatedAt;
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

struct FoodsCompanion;

// One row of `foods`.
struct FoodEntity {
    QString id;
    QString vendorId;
    QString name;
    QString slug;
    std::optional<QString> description;
    QString basePrice;
    std::int64_t sortOrder = 0;
    bool isActive = true;
    std::shared_ptr<const std::vector<DietaryTag>> dietaryTags;
    std::shared_ptr<const std::vector<ModifierGroup>> modifierGroups;
    std::shared_ptr<const std::vector<Category>> categories;
    std::shared_ptr<const MediaMap> media;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> imageUrl;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static FoodEntity fromRow(const common::sqlite::Statement &row);
    FoodsCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const FoodEntity &, const FoodEntity &) = default;
};

size_t qHash(const FoodEntity &row, size_t seed = 0);

// A partial row of `foods`: each column absent or given.
struct FoodsCompanion {
    Value<QString> id;
    Value<QString> vendorId;
    Value<QString> name;
    Value<QString> slug;
    Value<std::optional<QString>> description;
    Value<QString> basePrice;
    Value<std::int64_t> sortOrder;
    Value<bool> isActive;
    Value<std::optional<std::vector<DietaryTag>>> dietaryTags;
    Value<std::optional<std::vector<ModifierGroup>>> modifierGroups;
    Value<std::optional<std::vector<Category>>> categories;
    Value<std::optional<MediaMap>> media;
    Value<std::optional<QString>> thumbnailUrl;
    Value<std::optional<QString>> imageUrl;
    Value<std::optional<QString>> createdAt;
    Value<std::optional<QString>> updatedAt;
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

struct DietaryTagsCompanion;

// One row of `dietary_tags`.
struct DietaryTagEntity {
    QString id;
    QString vendorId;
    QString name;
    QString slug;
    std::optional<QString> description;
    std::optional<QString> color;
    bool isActive = true;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static DietaryTagEntity fromRow(const common::sqlite::Statement &row);
    DietaryTagsCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const DietaryTagEntity &, const DietaryTagEntity &) = default;
};

size_t qHash(const DietaryTagEntity &row, size_t seed = 0);

// A partial row of `dietary_tags`: each column absent or given.
struct DietaryTagsCompanion {
    Value<QString> id;
    Value<QString> vendorId;
    Value<QString> name;
    Value<QString> slug;
    Value<std::optional<QString>> description;
    Value<std::optional<QString>> color;
    Value<bool> isActive;
    Value<std::optional<QString>> createdAt;
    Value<std::optional<QString>> updatedAt;
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

} // namespace qiro::app
