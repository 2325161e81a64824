#pragma once

#include "common/json/json.h"

#include <QtGlobal>

#include <optional>

namespace qiro::app {

using Json = common::json::Json;

// The page position of a list answer.
struct PaginationMeta {
    std::optional<qint64> currentPage;
    std::optional<qint64> perPage;
    std::optional<qint64> total;
    std::optional<qint64> lastPage;

    // Reads "current_page", "per_page", "total", "last_page". An integer is
    // taken; a text spelling a whole number is parsed; anything else is none.
    static PaginationMeta fromJson(const Json &value);
    // Page 1 of 1 for an unpaged list of `count` items.
    static PaginationMeta fromCount(qint64 count);

    friend bool operator==(const PaginationMeta &, const PaginationMeta &) = default;
};

} // namespace qiro::app
