#include "shared/utils/persian_number_input_formatter.h"

#include "shared/utils/money_formatter.h"

namespace qiro::app {
namespace {

const QChar kGroupSep(u'\u066C');
const QChar kDecimalSep(u'\u066B');

QString digitsOnly(const QString &text) {
    QString out;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') out += c;
    }
    return out;
}

// ASCII digits grouped by three with "٬"; nullopt when too long for 64 bits.
std::optional<QString> grouped(const QString &digits) {
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    const QString plain = QString::number(value);
    QString out;
    const auto n = plain.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += kGroupSep;
        out += plain.at(i);
    }
    return out;
}

bool isAnyDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'\u06F0' && u <= u'\u06F9') || (u >= u'\u0660' && u <= u'\u0669');
}

} // namespace

PersianNumberInputFormatter::PersianNumberInputFormatter(bool allowDecimal, bool allowNegative, bool useGrouping)
    : allowDecimal_(allowDecimal), allowNegative_(allowNegative), useGrouping_(useGrouping) {}

const PersianNumberInputFormatter &PersianNumberInputFormatter::amount() {
    static const PersianNumberInputFormatter instance(false, false, true);
    return instance;
}

QString PersianNumberInputFormatter::format(const QString &text) const {
    if (text.isEmpty()) return QString();
    QString t = MoneyFormatter::convertPersianToEnglishNumbers(text);
    const bool negative = allowNegative_ && t.contains(u'-');
    t.remove(kGroupSep);
    t.remove(u',');
    t.replace(kDecimalSep, u'.');
    t.replace(u'/', u'.');

    QString result;
    const auto dot = t.indexOf(u'.');
    if (allowDecimal_ && dot >= 0) {
        QString intPart = digitsOnly(t.left(dot));
        const QString fraction = digitsOnly(t.mid(dot + 1));
        if (useGrouping_ && !intPart.isEmpty()) {
            if (auto g = grouped(intPart)) intPart = *g;
        }
        if (intPart.isEmpty()) intPart = QStringLiteral("0");
        result = MoneyFormatter::convertEnglishToPersianNumbers(intPart) + kDecimalSep +
                 MoneyFormatter::convertEnglishToPersianNumbers(fraction);
    } else {
        QString digits = digitsOnly(t);
        if (digits.isEmpty()) return negative ? QStringLiteral("-") : QString();
        if (useGrouping_) {
            if (auto g = grouped(digits)) digits = *g;
        }
        result = MoneyFormatter::convertEnglishToPersianNumbers(digits);
    }
    return negative ? u'-' + result : result;
}

TextEditValue PersianNumberInputFormatter::formatEditUpdate(const TextEditValue &oldValue,
                                                            const TextEditValue &newValue) const {
    if (newValue.text.isEmpty()) return newValue;

    QString edited = newValue.text;
    int caret = std::clamp(newValue.caret(), 0, static_cast<int>(edited.size()));

    // Backspace right after a separator takes the digit before it as well.
    const int oldCaret = oldValue.caret();
    if (oldValue.text.size() == newValue.text.size() + 1 && oldCaret >= 2 && oldCaret <= oldValue.text.size()) {
        const QChar before = oldValue.text.at(oldCaret - 1);
        if (before == kGroupSep || before == u',') {
            edited = oldValue.text;
            edited.remove(oldCaret - 2, 2);
            caret = oldCaret - 2;
        }
    }

    const QString converted = MoneyFormatter::convertPersianToEnglishNumbers(edited);
    int wanted = 0;
    for (int i = 0; i < caret && i < converted.size(); ++i) {
        const QChar c = converted.at(i);
        if ((c >= u'0' && c <= u'9') || (allowNegative_ && c == u'-') ||
            (allowDecimal_ && (c == u'.' || c == kDecimalSep || c == u'/'))) {
            ++wanted;
        }
    }

    // A "0" put in front of a bare decimal mark (".5") is one more digit before the
    // caret; without it the caret would land before the mark and the next digit
    // would go to the integer side.
    if (allowDecimal_) {
        QString head = converted;
        head.replace(kDecimalSep, u'.');
        head.replace(u'/', u'.');
        const auto point = head.indexOf(u'.');
        if (point >= 0 && caret > point && digitsOnly(head.left(point)).isEmpty()) ++wanted;
    }

    const QString formatted = format(edited);
    if (formatted.isEmpty()) return TextEditValue::collapsed(QString(), 0);

    int position = static_cast<int>(formatted.size());
    if (wanted == 0) {
        position = 0;
    } else {
        int seen = 0;
        for (int i = 0; i < formatted.size(); ++i) {
            const QChar c = formatted.at(i);
            if (isAnyDigit(c) || c == u'-' || c == kDecimalSep) ++seen;
            if (seen == wanted) {
                position = i + 1;
                break;
            }
        }
    }
    return TextEditValue::collapsed(formatted, position);
}

} // namespace qiro::app
