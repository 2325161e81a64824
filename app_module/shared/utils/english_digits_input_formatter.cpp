/*
 * Replaces typed text with its ASCII-digit form by way of MoneyFormatter.
 */
#include "shared/utils/english_digits_input_formatter.h"

#include "shared/utils/money_formatter.h"

namespace qiro::app {

TextEditValue EnglishDigitsInputFormatter::formatEditUpdate(const TextEditValue & /*oldValue*/,
                                                            const TextEditValue &newValue) const {
    if (newValue.text.isEmpty()) return newValue;
    const QString converted = MoneyFormatter::convertPersianToEnglishNumbers(newValue.text);
    // Text that needs no conversion is returned as the same value, keeping whatever else newValue
    // carries.
    if (converted == newValue.text) return newValue;
    return TextEditValue::atEnd(converted);
}

} // namespace qiro::app
