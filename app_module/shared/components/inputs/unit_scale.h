#pragma once

#include <QString>

#include <memory>

#include "common/json/json.h"

namespace qiro::app {

// One unit of a unit category (pieces, packs, kilograms, grams). Records
// have no equality of their own: pickers compare them as the same record.
struct UnitScale {
    QString id;
    QString unitCategoryId;
    QString name;
    QString symbol;
    double multiplier = 1; // base units in one unit of this scale
    bool isBase = false;
    bool isVariable = false; // a packaging whose factor comes with each delivery note

    // Tolerant: "multiplier" is 1 when absent or unreadable, the flags false.
    static UnitScale fromJson(const common::json::Json &json);
};

using UnitScaleRef = std::shared_ptr<const UnitScale>;

} // namespace qiro::app
