#include "shared/utils/number_text.h"

#include <QLineEdit>

#include <cmath>
#include <limits>

#include "shared/utils/money_formatter.h"

namespace qiro::app::number_text {

QString asEnglishDigits(const QString &text) { return MoneyFormatter::convertPersianToEnglishNumbers(text).trimmed(); }

QString asEnglishNumber(const QString &text) {
    QString out = MoneyFormatter::cleanPersianAndArabicToEnglish(text);
    // Pasted numbers bring no-break spaces and direction marks with them.
    for (const char16_t mark : {u'\u00A0', u'\u202F', u'\u2009', u'\u200C', u'\u200E', u'\u200F', u'\u061C'})
        out.remove(QChar(mark));
    return out;
}

std::optional<double> asDoubleOrNull(const QString &text) {
    const QString cleaned = asEnglishNumber(text);
    if (cleaned.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qint64> asIntOrNull(const QString &text) {
    const QString cleaned = asEnglishNumber(text);
    if (cleaned.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 value = cleaned.toLongLong(&ok);
    if (ok) return value;
    const auto real = asDoubleOrNull(cleaned);
    if (real && std::fabs(*real) < 9.2e18) return static_cast<qint64>(std::trunc(*real));
    return std::nullopt;
}

qint64 asInt(const QString &text) { return asIntOrNull(text).value_or(0); }

std::optional<int> asSmallIntOrNull(const QString &text) {
    const auto value = asIntOrNull(text);
    if (!value || *value > std::numeric_limits<int>::max() || *value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(*value);
}

double asDouble(const QString &text) { return asDoubleOrNull(text).value_or(0.0); }

QString asEnglishDigits(const QLineEdit &field) { return asEnglishDigits(field.text()); }
QString asEnglishNumber(const QLineEdit &field) { return asEnglishNumber(field.text()); }
std::optional<qint64> asIntOrNull(const QLineEdit &field) { return asIntOrNull(field.text()); }
qint64 asInt(const QLineEdit &field) { return asInt(field.text()); }
std::optional<double> asDoubleOrNull(const QLineEdit &field) { return asDoubleOrNull(field.text()); }
double asDouble(const QLineEdit &field) { return asDouble(field.text()); }

} // namespace qiro::app::number_text
