#include "shared/utils/otp_input_formatter.h"

#include "shared/utils/money_formatter.h"
#include "shared/utils/sms_autofill_service.h"

namespace qiro::app {
namespace {

QString asciiDigits(const QString &text) {
    QString out;
    for (const QChar c : MoneyFormatter::convertPersianToEnglishNumbers(text)) {
        if (c >= u'0' && c <= u'9') out += c;
    }
    return out;
}

bool isSingleDigit(const QString &text) { return text.size() == 1 && asciiDigits(text).size() == 1; }

} // namespace

TextEditValue OtpInputFormatter::formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const {
    if (newValue.text.isEmpty()) return newValue;
    const int oldLength = static_cast<int>(oldValue.text.size());
    const int newLength = static_cast<int>(newValue.text.size());
    const int grown = newLength - oldLength;
    const bool pasted = grown > 1 || grown < -1 || (grown == 1 && !isSingleDigit(newValue.text));

    if (pasted) {
        const int start = std::clamp(std::min(oldValue.selectionStart, oldValue.selectionEnd), 0, oldLength);
        const int end = std::clamp(std::max(oldValue.selectionStart, oldValue.selectionEnd), 0, oldLength) + grown;
        const QString inserted =
            (end <= start || end > newLength) ? newValue.text : newValue.text.mid(start, end - start);
        const auto fits = [this](const std::optional<QString> &code) { return code && code->size() == codeLength_; };
        if (auto code = SmsAutofillService::extractOtpCode(inserted); fits(code)) {
            return TextEditValue::atEnd(*code);
        }
        if (auto code = SmsAutofillService::extractOtpCode(newValue.text); fits(code)) {
            return TextEditValue::atEnd(*code);
        }
        const QString digits = asciiDigits(MoneyFormatter::cleanPersianAndArabicToEnglish(inserted));
        if (digits.size() >= codeLength_) return TextEditValue::atEnd(digits.left(codeLength_));
    }
    return TextEditValue::atEnd(asciiDigits(newValue.text).left(codeLength_));
}

} // namespace qiro::app
