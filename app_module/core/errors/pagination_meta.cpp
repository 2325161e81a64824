#include "core/errors/pagination_meta.h"
#include "common/json/lenient.h"

#include <QString>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

PaginationMeta PaginationMeta::fromJson(const Json &value) {
    if (!value.is_object()) return {};
    return PaginationMeta{lenient::integer(value, "current_page", lenient::NumericText::accepted),
                          lenient::integer(value, "per_page", lenient::NumericText::accepted),
                          lenient::integer(value, "total", lenient::NumericText::accepted),
                          lenient::integer(value, "last_page", lenient::NumericText::accepted)};
}

PaginationMeta PaginationMeta::fromCount(qint64 count) { return PaginationMeta{1, count, count, 1}; }

} // namespace qiro::app
