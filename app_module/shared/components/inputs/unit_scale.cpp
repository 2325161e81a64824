/*
 * Reads a UnitScale from JSON without rejecting anything: a value that is not an object yields the
 * defaults, and a multiplier may be a number or numeric text, so " 12.5 " gives 12.5 and "abc"
 * leaves 1.
 */
#include "shared/components/inputs/unit_scale.h"

#include "common/json/lenient.h"
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

UnitScale UnitScale::fromJson(const common::json::Json &json) {
    UnitScale s;
    if (!json.is_object()) return s;
    s.id = lenient::idOr(json, "id");
    s.unitCategoryId = lenient::idOr(json, "unit_category_id");
    s.name = lenient::idOr(json, "name");
    s.symbol = lenient::idOr(json, "symbol");
    if (const auto it = json.find("multiplier"); it != json.end()) {
        if (it->is_number()) {
            s.multiplier = it->get<double>();
        } else if (it->is_string()) {
            bool ok = false;
            const double v = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
            if (ok) s.multiplier = v;
        }
        // Text such as "inf" or "nan" parses successfully, so this check is what keeps the
        // multiplier finite.
        if (!std::isfinite(s.multiplier)) s.multiplier = 1;
    }
    s.isBase = lenient::isTrue(json, "is_base");
    s.isVariable = lenient::isTrue(json, "is_variable");
    return s;
}

} // namespace qiro::app
