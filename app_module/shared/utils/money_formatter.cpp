/*
 * Turns toman amounts, unit prices and quantities into Persian display text. QVariant amounts are
 * first read by amountOf and then rounded to whole tomans, while the formatters taking a double
 * work on it directly. Pieces come partly from the Persian locale and partly from QString::number
 * with ASCII digits, so the builders finish with a digit conversion that evens them out.
 */
#include "shared/utils/money_formatter.h"

#include "common/json/json.h"
#include "common/text/persian_digits.h"

#include <QLocale>

#include <cmath>

namespace qiro::app {
namespace {

constexpr char16_t kPersianZero = u'\u06F0';

const QString kToman = QStringLiteral("تومان");
// The scale words carry their own leading space and kJoin has one on both sides, so they are
// appended straight to a number.
const QString kMillion = QStringLiteral(" میلیون");
const QString kThousand = QStringLiteral(" هزار");
const QString kJoin = QStringLiteral(" و ");

const QLocale &persianLocale() {
    static const QLocale locale(QLocale::Persian, QLocale::Iran);
    return locale;
}

// An amount shown as whole tomans must round into a qint64; one that does not
// (or NaN, infinity) is shown as 0, like text that is no number.
bool wholeAmountFits(double d) {
    return common::json::checkedNumber<qint64>(d, common::json::Fraction::round).has_value();
}

// Whole numbers print without a fraction; one beyond qint64 in fixed notation.
QString wholeText(double whole) {
    if (const auto n = common::json::checkedNumber<qint64>(whole)) return QString::number(*n);
    return QString::number(whole, 'f', 0);
}

// Reads an amount the way the cloud and the forms hand it over.
std::optional<double> amountOf(const QVariant &value) {
    // Only an invalid or null value gives nullopt; unreadable input gives 0.0, which lets callers
    // tell the two apart.
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return wholeAmountFits(d) ? d : 0.0;
    }
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok && wholeAmountFits(d) ? d : 0.0;
    }
    default: return 0.0;
    }
}

qint64 roundHalfAway(double v) {
    // The fallback is not reached by the callers here: amountOf has already made the same range
    // check, and formatCompact passes only magnitudes below 1000.
    return common::json::checkedNumber<qint64>(v, common::json::Fraction::round).value_or(0);
}

} // namespace

QString MoneyFormatter::convertEnglishToPersianNumbers(const QString &text) { return common::toPersianDigits(text); }

QString MoneyFormatter::convertPersianToEnglishNumbers(const QString &text) { return common::toAsciiDigits(text); }

QString MoneyFormatter::cleanPersianAndArabicToEnglish(const QString &text) {
    // Grouping marks are dropped and decimal marks become a point, so "۱۲٬۵۰۰/۵" ends as
    // "12500.5". A text with two slashes keeps two points and is then no number.
    QString out = convertPersianToEnglishNumbers(text);
    out.remove(QChar(u'\u066C'));
    out.remove(QChar(u'\u060C'));
    out.remove(QChar(u','));
    out.remove(QChar(u' '));
    out.replace(QChar(u'\u066B'), QChar(u'.'));
    out.replace(QChar(u'/'), QChar(u'.'));
    return out.trimmed();
}

QString MoneyFormatter::formatGroupedInteger(qint64 value) { return persianLocale().toString(value); }

QString MoneyFormatter::formatPrice(const QVariant &amount) {
    const auto value = amountOf(amount);
    if (!value) return QStringLiteral("0");
    return convertEnglishToPersianNumbers(formatGroupedInteger(roundHalfAway(*value)));
}

QString MoneyFormatter::formatPriceWithCurrency(const QVariant &amount) { return formatPrice(amount) + u' ' + kToman; }

QString MoneyFormatter::formatUnitPrice(double value) {
    if (!std::isfinite(value)) return convertEnglishToPersianNumbers(QStringLiteral("0"));
    // Rounding comes before the split into whole and fraction: 0.99999 becomes 1 with no decimals,
    // instead of a fraction that rounds up to 1.0000 on its own.
    const double rounded = std::round(value * 10000) / 10000;
    const qint64 whole = static_cast<qint64>(std::trunc(rounded));
    QString text = formatGroupedInteger(whole);
    // For 0.4 this prints "0.4000", mid(2) drops the "0." and the loop below trims "4000" to "4".
    QString decimals = QString::number(std::fabs(rounded - static_cast<double>(whole)), 'f', 4).mid(2);
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    if (!decimals.isEmpty()) text += QChar(u'\u066B') + decimals;
    // A value such as -0.4 has a whole part of 0, which prints without a sign, and the decimals
    // come from fabs, so the minus is put back here.
    if (rounded < 0 && whole == 0) text.prepend(QChar(u'-'));
    return convertEnglishToPersianNumbers(text);
}

QString MoneyFormatter::formatUnitPriceWithCurrency(double value) { return formatUnitPrice(value) + u' ' + kToman; }

namespace {

struct HumanParts {
    qint64 millions = 0;
    qint64 thousands = 0;
    qint64 units = 0;
};

// 2345678 splits into 2 millions, 345 thousands and 678 units. Both callers pass only amounts of
// 1000 or more.
HumanParts splitAmount(qint64 n) {
    HumanParts p;
    p.millions = n / 1000000;
    const qint64 rest = n - p.millions * 1000000;
    p.thousands = rest / 1000;
    p.units = rest - p.thousands * 1000;
    return p;
}

} // namespace

QString MoneyFormatter::formatHumanizedPrice(const QVariant &amount) {
    const double value = amountOf(amount).value_or(0.0);
    if (value == 0.0) return QStringLiteral("۰ ") + kToman;
    const qint64 n = roundHalfAway(value);
    QString text;
    // Parts that are zero are left out, so 2000500 reads "۲ میلیون و ۵۰۰ تومان". Negative amounts
    // take the other branch and print as one grouped integer.
    if (n >= 1000) {
        const HumanParts p = splitAmount(n);
        QStringList pieces;
        if (p.millions > 0) pieces << QString::number(p.millions) + kMillion;
        if (p.thousands > 0) pieces << QString::number(p.thousands) + kThousand;
        if (p.units > 0) pieces << formatGroupedInteger(p.units);
        text = pieces.join(kJoin);
    } else {
        text = formatGroupedInteger(n);
    }
    return convertEnglishToPersianNumbers(text + u' ' + kToman);
}

// The runs joined together give the same text as formatHumanizedPrice, so a change to the wording
// or the thresholds has to be made in both.
QList<StyledRun> MoneyFormatter::formatHumanizedPriceSpans(const QVariant &amount, const QTextCharFormat &numberStyle,
                                                           const QTextCharFormat &unitStyle) {
    const QString unit = u' ' + kToman;
    const double value = amountOf(amount).value_or(0.0);
    if (value == 0.0) return {{QStringLiteral("۰"), numberStyle}, {unit, unitStyle}};
    const qint64 n = roundHalfAway(value);
    if (n < 1000) {
        return {{convertEnglishToPersianNumbers(formatGroupedInteger(n)), numberStyle}, {unit, unitStyle}};
    }
    const HumanParts p = splitAmount(n);
    QList<StyledRun> runs;
    if (p.millions > 0) {
        runs.append({convertEnglishToPersianNumbers(QString::number(p.millions)), numberStyle});
        runs.append({kMillion, unitStyle});
    }
    if (p.thousands > 0) {
        // The joining word is added only after an earlier part, so the line never starts with it.
        if (!runs.isEmpty()) runs.append({kJoin, unitStyle});
        runs.append({convertEnglishToPersianNumbers(QString::number(p.thousands)), numberStyle});
        runs.append({kThousand, unitStyle});
    }
    if (p.units > 0) {
        if (!runs.isEmpty()) runs.append({kJoin, unitStyle});
        runs.append({convertEnglishToPersianNumbers(formatGroupedInteger(p.units)), numberStyle});
    }
    runs.append({unit, unitStyle});
    return runs;
}

QString MoneyFormatter::formatCompact(double value) {
    if (value == 0.0 || !std::isfinite(value)) return QStringLiteral("۰");
    const auto scaled = [](double q, QChar suffix) {
        // Whole quotients lose the fraction: 2000000 gives "2" and 1500000 gives "1.5" before the
        // suffix. The thresholds use the magnitude, so negative values are shortened too.
        const QString number = q == std::trunc(q) ? wholeText(q) : QString::number(q, 'f', 1);
        return number + suffix;
    };
    QString text;
    if (std::fabs(value) >= 1000000.0) {
        text = scaled(value / 1000000.0, QChar(u'م'));
    } else if (std::fabs(value) >= 1000.0) {
        text = scaled(value / 1000.0, QChar(u'ه'));
    } else {
        text = QString::number(roundHalfAway(value));
    }
    return convertEnglishToPersianNumbers(text);
}

QString MoneyFormatter::formatQuantity(std::optional<double> value) {
    if (!value) return QStringLiteral("0");
    // NaN and infinity are shown as zero.
    const double x = std::isfinite(*value) ? *value : 0.0;
    if (x == std::trunc(x)) {
        if (const auto n = common::json::checkedNumber<qint64>(x))
            return convertEnglishToPersianNumbers(formatGroupedInteger(*n));
        return convertEnglishToPersianNumbers(wholeText(x));
    }
    // "#,##0.##": at most two decimals, trailing zeros dropped.
    QString text = persianLocale().toString(x, 'f', 2);
    const QChar zero(kPersianZero);
    const QChar point(u'\u066B');
    // Zeros are trimmed only behind a decimal point, or 100 would lose its own. 2.50 becomes 2.5,
    // and 0.001 goes from "۰٫۰۰" to "۰٫" and then "۰".
    if (text.contains(point)) {
        while (text.endsWith(zero))
            text.chop(1);
        if (text.endsWith(point)) text.chop(1);
    }
    return convertEnglishToPersianNumbers(text);
}

QString MoneyFormatter::formatSignedQuantity(std::optional<double> value, bool isIncrease, const QString &unit) {
    if (!value) return QStringLiteral("0");
    // The sign comes from isIncrease alone: -3 with isIncrease set shows a plus.
    const QString magnitude = formatQuantity(std::fabs(*value));
    const QChar lrm(u'\u200E');
    // The left-to-right marks on both sides keep the sign to the left of its digits inside
    // right-to-left text; the unit stays outside them.
    QString text = QString(lrm) + (isIncrease ? QChar(u'+') : QChar(u'-')) + magnitude + lrm;
    if (!unit.isEmpty()) text += u' ' + unit;
    return text;
}

} // namespace qiro::app
