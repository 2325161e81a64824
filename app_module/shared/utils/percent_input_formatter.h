#pragma once

#include "shared/utils/text_input_formatter.h"

namespace qiro::app {

// Percentage fields: refuses text that is no number and caps the value.
class PercentInputFormatter : public TextInputFormatter {
public:
    explicit PercentInputFormatter(double maxValue = 100.0) : maxValue_(maxValue) {}
    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const override;

private:
    double maxValue_;
};

} // namespace qiro::app
