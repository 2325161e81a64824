#include "shared/utils/percent_input_formatter.h"

#include "shared/utils/money_formatter.h"

namespace qiro::app {

TextEditValue PercentInputFormatter::formatEditUpdate(const TextEditValue &oldValue,
                                                      const TextEditValue &newValue) const {
    if (newValue.text.isEmpty()) return newValue;
    bool ok = false;
    const double value = MoneyFormatter::cleanPersianAndArabicToEnglish(newValue.text).toDouble(&ok);
    if (!ok) return oldValue;
    if (value <= maxValue_) return newValue;
    QString capped = QString::number(maxValue_, 'g', 15);
    return TextEditValue::atEnd(MoneyFormatter::convertEnglishToPersianNumbers(capped));
}

} // namespace qiro::app
