/*
 * Pads hour and minute to two digits without checking their range: "25:7" becomes "25:07", and
 * later parts are dropped.
 */
#include "features/venues/domain/json_readers.h"

namespace qiro::app::venue_json {

QString formatTimeString(const QString &text) {
    const QString trimmed = text.trimmed();
    const QStringList parts = trimmed.split(u':');
    if (parts.size() < 2) return trimmed;
    return parts[0].rightJustified(2, u'0') + u':' + parts[1].rightJustified(2, u'0');
}

} // namespace qiro::app::venue_json
