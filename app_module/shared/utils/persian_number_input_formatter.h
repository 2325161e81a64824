#pragma once

#include "shared/utils/text_input_formatter.h"

namespace qiro::app {

// Numeric fields: Persian digits, "٬" between groups of three, "٫" as decimal
// mark, an ASCII "-" in front. The caret stays behind the same digit while
// separators come and go.
class PersianNumberInputFormatter : public TextInputFormatter {
public:
    explicit PersianNumberInputFormatter(bool allowDecimal = false, bool allowNegative = false,
                                         bool useGrouping = true);

    // The plain amount field: grouping on, no decimals, no sign.
    static const PersianNumberInputFormatter &amount();

    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const override;
    QString format(const QString &text) const;

    bool allowDecimal() const { return allowDecimal_; }
    bool allowNegative() const { return allowNegative_; }
    bool useGrouping() const { return useGrouping_; }

private:
    bool allowDecimal_;
    bool allowNegative_;
    bool useGrouping_;
};

} // namespace qiro::app
