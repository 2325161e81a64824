#pragma once

#include <QString>

#include <optional>

class QLineEdit;

namespace qiro::app::number_text {

// Reading a numeric field back: whatever digits the user typed, as ASCII.
QString asEnglishDigits(const QString &text);
QString asEnglishNumber(const QString &text);
std::optional<qint64> asIntOrNull(const QString &text);
qint64 asInt(const QString &text);
std::optional<double> asDoubleOrNull(const QString &text);
double asDouble(const QString &text);

QString asEnglishDigits(const QLineEdit &field);
QString asEnglishNumber(const QLineEdit &field);
std::optional<qint64> asIntOrNull(const QLineEdit &field);
qint64 asInt(const QLineEdit &field);
std::optional<double> asDoubleOrNull(const QLineEdit &field);
double asDouble(const QLineEdit &field);

} // namespace qiro::app::number_text
