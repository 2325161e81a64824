/*
 * Turns typed price text into one plain spelling of the amount or a message; the checks run in
 * order and the first that applies decides.
 */
#include "features/catalog/domain/price_input.h"

#include "shared/utils/money_formatter.h"

#include <QRegularExpression>

namespace qiro::app::catalog {

PriceInput parsePriceInput(const QString &typed, bool allowDecimal) {
    const QString clean = MoneyFormatter::cleanPersianAndArabicToEnglish(typed);
    if (clean.isEmpty()) return {std::nullopt, priceTexts::kRequired};
    if (clean.startsWith(u'-')) return {std::nullopt, priceTexts::kNegative};
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^([0-9]+)\\.([0-9]+)$"));
    if (whole.match(clean).hasMatch()) {
        QString digits = clean;
        // The last digit always stays, so "007" gives "7" and "000" gives "0".
        while (digits.size() > 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);
        return {digits, std::nullopt};
    }
    if (const auto m = decimal.match(clean); m.hasMatch()) {
        if (!allowDecimal) return {std::nullopt, priceTexts::kNoDecimalInToman};
        QString integer = m.captured(1);
        while (integer.size() > 1 && integer.startsWith(u'0'))
            integer.remove(0, 1);
        QString fraction = m.captured(2);
        // "012.50" becomes "12.5". A fraction of zeros empties here and takes its mark with it, so
        // "12.00" becomes "12".
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        return {fraction.isEmpty() ? integer : integer + u'.' + fraction, std::nullopt};
    }
    return {std::nullopt, priceTexts::kInvalid};
}

} // namespace qiro::app::catalog
