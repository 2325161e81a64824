#include "core/database/json_converters.h"

namespace qiro::app {

QString MediaMapConverter::toSql(const Type &map) {
    common::json::Json object = common::json::Json::object();
    for (const auto &[key, list] : map) {
        common::json::Json array = common::json::Json::array();
        for (const AppMedia &media : list)
            array.push_back(media.toJson());
        object[key.toStdString()] = std::move(array);
    }
    return QString::fromStdString(common::json::dumpOrdered(object));
}

MediaMapConverter::Type MediaMapConverter::fromSql(const QString &text) {
    if (text.isEmpty()) return {};
    try {
        const common::json::Json object = common::json::parseStrict(text.toUtf8());
        if (!object.is_object()) return {};
        Type map;
        for (const auto &[key, value] : object.items()) {
            if (!value.is_array()) return {};
            std::vector<AppMedia> list;
            for (const auto &element : value) {
                if (!element.is_object()) return {};
                list.push_back(AppMedia::fromJson(element));
            }
            map.emplace_back(QString::fromStdString(key), std::move(list));
        }
        return map;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace qiro::app
