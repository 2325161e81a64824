#include "shared/components/inputs/unit_scale.h"

#include <cmath>

namespace qiro::app {
namespace {
QString text(const common::json::Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer()) return QString::fromStdString(it->dump()); // u64 too
    return {};
}
bool flag(const common::json::Json &json, const char *key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

UnitScale UnitScale::fromJson(const common::json::Json &json) {
    UnitScale s;
    if (!json.is_object()) return s;
    s.id = text(json, "id");
    s.unitCategoryId = text(json, "unit_category_id");
    s.name = text(json, "name");
    s.symbol = text(json, "symbol");
    if (const auto it = json.find("multiplier"); it != json.end()) {
        if (it->is_number()) {
            s.multiplier = it->get<double>();
        } else if (it->is_string()) {
            bool ok = false;
            const double v = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
            if (ok) s.multiplier = v;
        }
        if (!std::isfinite(s.multiplier)) s.multiplier = 1;
    }
    s.isBase = flag(json, "is_base");
    s.isVariable = flag(json, "is_variable");
    return s;
}

} // namespace qiro::app
