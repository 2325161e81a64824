#pragma once

#include <QString>

#include <optional>

class QLineEdit;

namespace qiro::app::number_text {

// Reading a numeric field back: whatever digits the user typed, as ASCII.
QString asEnglishDigits(const QString &text);
// The plain number text: Persian and Arabic digits as ASCII, the Arabic
// decimal mark (and "/") as ".", group marks, spaces and direction marks gone.
QString asEnglishNumber(const QString &text);
// The one reader of a typed number: none for an empty, unreadable or
// non-finite text ("inf", "nan", "1e999"); the int forms cut a fraction off
// and refuse a number beyond their range.
std::optional<qint64> asIntOrNull(const QString &text);
qint64 asInt(const QString &text);
std::optional<int> asSmallIntOrNull(const QString &text);
std::optional<double> asDoubleOrNull(const QString &text);
double asDouble(const QString &text);

QString asEnglishDigits(const QLineEdit &field);
QString asEnglishNumber(const QLineEdit &field);
std::optional<qint64> asIntOrNull(const QLineEdit &field);
qint64 asInt(const QLineEdit &field);
std::optional<double> asDoubleOrNull(const QLineEdit &field);
double asDouble(const QLineEdit &field);

} // namespace qiro::app::number_text
