#pragma once

#include "common/json/json.h"

#include <QString>

#include <optional>

namespace qiro::app {

class AppDatabase;

// A branch menu tree, in the cloud's shape, from the cached catalog: one menu
// holding every category of the vendor with its foods, and the foods of no
// category under a last "uncategorized" one. Nothing when the cache holds no
// menu, category or food of the vendor (every vendor when none is given).
std::optional<common::json::Json> buildLocalMenuTreeFromDatabase(AppDatabase &database,
                                                                 const std::optional<QString> &vendorId = std::nullopt);

} // namespace qiro::app
