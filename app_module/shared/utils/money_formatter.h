#pragma once

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QVariant>

#include <optional>

namespace qiro::app {

// One piece of a rich-text line with its own character format.
struct StyledRun {
    QString text;
    QTextCharFormat format;
};

// Amounts (toman), quantities and digit conversion for a Persian, right-to-left UI.
// Amount values are QVariants: a number, a text holding an ASCII decimal number,
// or null (an invalid or null QVariant). Anything else counts as 0.
class MoneyFormatter {
public:
    MoneyFormatter() = delete;

    static QString convertEnglishToPersianNumbers(const QString &text);
    static QString convertPersianToEnglishNumbers(const QString &text);
    // Digits to ASCII, separators and spaces removed, "٫" and "/" to ".", trimmed.
    static QString cleanPersianAndArabicToEnglish(const QString &text);

    static QString formatPrice(const QVariant &amount);
    static QString formatPriceWithCurrency(const QVariant &amount);
    // A unit price with up to four decimals kept ("۰٫۴" toman a gram): rounding
    // it to a whole toman would show a price per gram as 0.
    static QString formatUnitPrice(double value);
    static QString formatUnitPriceWithCurrency(double value);
    static QString formatHumanizedPrice(const QVariant &amount);
    static QList<StyledRun> formatHumanizedPriceSpans(const QVariant &amount, const QTextCharFormat &numberStyle,
                                                      const QTextCharFormat &unitStyle);
    static QString formatCompact(double value);
    static QString formatQuantity(std::optional<double> value);
    static QString formatSignedQuantity(std::optional<double> value, bool isIncrease, const QString &unit = QString());

    // The shared Persian decimal format: grouped integer in Persian digits,
    // negative numbers led by U+200E U+2212.
    static QString formatGroupedInteger(qint64 value);
};

} // namespace qiro::app
