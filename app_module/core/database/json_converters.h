#pragma once

// Converters of the JSON columns of the catalog cache. Writing gives compact
// JSON; reading never fails: text that is not the expected shape, or any one
// element its reader refuses, reads as an empty list (an empty map for media).

#include "common/json/json.h"
#include "core/database/catalog_records.h"
#include "shared/utils/app_media.h"

#include <QString>

#include <utility>
#include <vector>

namespace qiro::app {

// Keys in the order they were given.
using MediaMap = std::vector<std::pair<QString, std::vector<AppMedia>>>;

template <class Record>
struct JsonListConverter {
    using Type = std::vector<Record>;

    static QString toSql(const Type &list) {
        common::json::Json array = common::json::Json::array();
        for (const Record &item : list)
            array.push_back(item.toJson());
        return QString::fromStdString(common::json::dumpOrdered(array));
    }

    static Type fromSql(const QString &text) {
        if (text.isEmpty()) return {};
        try {
            const common::json::Json array = common::json::parseStrict(text.toUtf8());
            if (!array.is_array()) return {};
            Type list;
            list.reserve(array.size());
            for (const auto &element : array) {
                if (!element.is_object()) return {};
                list.push_back(Record::fromJson(element));
            }
            return list;
        } catch (const std::exception &) {
            return {};
        }
    }
};

using MenuListConverter = JsonListConverter<Menu>;
using CategoryListConverter = JsonListConverter<Category>;
using DietaryTagListConverter = JsonListConverter<DietaryTag>;
using ModifierGroupListConverter = JsonListConverter<ModifierGroup>;

struct MediaMapConverter {
    using Type = MediaMap;
    static QString toSql(const Type &map);
    static Type fromSql(const QString &text);
};

} // namespace qiro::app
