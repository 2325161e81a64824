#pragma once

#include "shared/utils/text_input_formatter.h"

namespace qiro::app {

// The one-time-code field: keeps at most five ASCII digits and picks the code
// out of a pasted SMS text.
class OtpInputFormatter : public TextInputFormatter {
public:
    explicit OtpInputFormatter(int codeLength = 5) : codeLength_(codeLength) {}
    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const override;

private:
    int codeLength_;
};

} // namespace qiro::app
