#include "features/foods/state/toman_amount.h"

#include "shared/utils/money_formatter.h"

namespace qiro::app {

const QString TomanAmount::kDecimalRefused =
    QStringLiteral("قیمت به تومان و بدون ممیز وارد شود (مثلاً ۱۲۵۰۰)؛ عدد اعشاری پذیرفته نیست.");
const QString TomanAmount::kTooLarge = QStringLiteral("مبلغ واردشده بیش از حد مجاز است.");

namespace {

bool isDecimalSeparator(QChar c) {
    // Latin point, Arabic decimal separator, and the slash Persian keyboards use for it.
    return c == u'.' || c == QChar(u'\u066B') || c == u'/';
}

} // namespace

TomanAmount TomanAmount::parse(const QString &text) {
    const QString ascii = MoneyFormatter::convertPersianToEnglishNumbers(text);
    QString digits;
    for (const QChar c : ascii) {
        if (isDecimalSeparator(c)) return {std::nullopt, kDecimalRefused};
        if (c >= u'0' && c <= u'9') digits += c;
    }
    if (digits.isEmpty()) return {0, {}};
    // Nine digits of toman is far beyond any menu price; more would overflow on the way.
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (digits.size() > 12) return {std::nullopt, kTooLarge};
    return {digits.toLongLong(), {}};
}

QString TomanAmount::formatForField(const QString &text) {
    if (text.isEmpty()) return text;
    const TomanAmount amount = parse(text);
    if (!amount.ok()) return text;
    const QString ascii = MoneyFormatter::convertPersianToEnglishNumbers(text);
    bool anyDigit = false;
    for (const QChar c : ascii)
        anyDigit = anyDigit || (c >= u'0' && c <= u'9');
    if (!anyDigit) return QString();
    return MoneyFormatter::formatPrice(QVariant::fromValue(*amount.value));
}

} // namespace qiro::app
