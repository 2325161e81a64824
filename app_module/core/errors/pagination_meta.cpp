#include "core/errors/pagination_meta.h"

#include <QString>

namespace qiro::app {

namespace {

std::optional<qint64> integerOf(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (it->is_number_integer()) return common::json::checkedNumber<qint64>(*it);
    // Anything else goes through its text: "3" reads 3, 3.0 and "3.0" do not.
    const QString text =
        it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

PaginationMeta PaginationMeta::fromJson(const Json &value) {
    if (!value.is_object()) return {};
    return PaginationMeta{integerOf(value, "current_page"), integerOf(value, "per_page"), integerOf(value, "total"),
                          integerOf(value, "last_page")};
}

PaginationMeta PaginationMeta::fromCount(qint64 count) { return PaginationMeta{1, count, count, 1}; }

} // namespace qiro::app
