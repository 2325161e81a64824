#include "features/venues/domain/json_readers.h"

#include <QRegularExpression>

#include <cmath>

namespace qiro::app::venue_json {

double realOrZero(const Json &value) { return parseDoubleOrNull(value).value_or(0.0); }

std::optional<qint64> parseIntOrNull(const Json &value) {
    if (value.is_number()) return common::json::checkedNumber<qint64>(value, common::json::Fraction::truncate);
    if (value.is_string()) {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = q(value).trimmed();
        if (!integer.match(text).hasMatch()) return std::nullopt;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<double> parseDoubleOrNull(const Json &value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double d = q(value).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

QString formatTimeString(const QString &text) {
    const QString trimmed = text.trimmed();
    const QStringList parts = trimmed.split(u':');
    if (parts.size() < 2) return trimmed;
    return parts[0].rightJustified(2, u'0') + u':' + parts[1].rightJustified(2, u'0');
}

} // namespace qiro::app::venue_json
