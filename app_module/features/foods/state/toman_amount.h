#pragma once

#include <QString>

#include <optional>

namespace qiro::app {

// A price typed in whole toman: Persian, Arabic-Indic or Latin digits, with
// any group separators. A decimal separator is refused rather than dropped,
// so "12.5" never turns into 125.
struct TomanAmount {
    std::optional<qint64> value; // none when refused
    QString error;               // the message shown under the field when refused

    bool ok() const { return value.has_value(); }

    static TomanAmount parse(const QString &text);
    // What the price field shows while typing: grouped Persian digits, or the
    // text as typed when it cannot be read as whole toman (validation says why).
    static QString formatForField(const QString &text);

    static const QString kDecimalRefused;
    static const QString kTooLarge;
};

} // namespace qiro::app
