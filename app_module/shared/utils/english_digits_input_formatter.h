#pragma once

#include "shared/utils/text_input_formatter.h"

namespace qiro::app {

// Fields that must hold ASCII digits (phone numbers, codes): Persian and
// Arabic-Indic digits become ASCII as they are typed.
class EnglishDigitsInputFormatter : public TextInputFormatter {
public:
    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const override;
};

} // namespace qiro::app
