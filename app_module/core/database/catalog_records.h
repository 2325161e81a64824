#pragma once

// The catalog records that the local cache stores in its JSON columns. They
// keep the whole JSON object they were read from, so a round trip through the
// cache hands the catalog's readers exactly what its writers gave.

#include "common/json/json.h"

#include <QString>

#include <optional>

namespace qiro::app {

// Shared shape: an id and a name, read strictly, plus the object as given.
struct CatalogJsonRecord {
    QString id;
    QString name;
    std::optional<QString> slug;
    common::json::Json json = common::json::Json::object();

    // Throws common::json::JsonError when the value is not an object or has
    // no usable "id" (text or whole number) or "name" (text).
    static CatalogJsonRecord read(const common::json::Json &json);
    common::json::Json toJson() const;
};

struct Menu : CatalogJsonRecord {
    static Menu fromJson(const common::json::Json &json) { return Menu{read(json)}; }
    friend bool operator==(const Menu &a, const Menu &b) { return a.json == b.json; }
};

struct Category : CatalogJsonRecord {
    static Category fromJson(const common::json::Json &json) { return Category{read(json)}; }
    friend bool operator==(const Category &a, const Category &b) { return a.json == b.json; }
};

struct DietaryTag : CatalogJsonRecord {
    static DietaryTag fromJson(const common::json::Json &json) { return DietaryTag{read(json)}; }
    friend bool operator==(const DietaryTag &a, const DietaryTag &b) { return a.json == b.json; }
};

struct ModifierGroup : CatalogJsonRecord {
    static ModifierGroup fromJson(const common::json::Json &json) { return ModifierGroup{read(json)}; }
    friend bool operator==(const ModifierGroup &a, const ModifierGroup &b) { return a.json == b.json; }
};

} // namespace qiro::app
