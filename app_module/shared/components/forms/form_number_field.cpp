/*
 * Line edits that show Persian digits and read them back as numbers. Typed text passes through the
 * formatter attached by showTypedDigitsPersian and text set by code through formNumberShown; both
 * get it from formatterFor, so the two look alike.
 */
#include "shared/components/forms/form_number_field.h"

#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "common/text/persian_digits.h"
#include "shared/utils/number_text.h"
#include "shared/utils/persian_number_input_formatter.h"
#include "shared/utils/text_input_formatter.h"

namespace qiro::app {

namespace {

// Digits become Persian; every other character (letters, "-", "+") stays, and
// so does the caret, since each digit keeps its place.
class PersianDigitsFormatter : public TextInputFormatter {
public:
    TextEditValue formatEditUpdate(const TextEditValue &, const TextEditValue &newValue) const override {
        TextEditValue out = newValue;
        out.text = common::toPersianDigits(common::toAsciiDigits(newValue.text));
        return out;
    }
};

// The flags differ by kind: the first is set only for decimal, the third only for money. Money
// leaves the switch for the last return, which also gives the function a result on every path.
std::shared_ptr<const TextInputFormatter> formatterFor(FormNumberKind kind) {
    switch (kind) {
    case FormNumberKind::digits: return std::make_shared<PersianDigitsFormatter>();
    case FormNumberKind::integer: return std::make_shared<PersianNumberInputFormatter>(false, false, false);
    case FormNumberKind::decimal: return std::make_shared<PersianNumberInputFormatter>(true, false, false);
    case FormNumberKind::money: break;
    }
    return std::make_shared<PersianNumberInputFormatter>(false, false, true);
}

} // namespace

// Formats the whole text as a single edit of an empty field with the caret at the end; only the
// text is kept.
QString formNumberShown(const QString &text, FormNumberKind kind) {
    const auto formatter = formatterFor(kind);
    return formatter->formatEditUpdate(TextEditValue{}, TextEditValue::atEnd(text)).text;
}

void showTypedDigitsPersian(QLineEdit *edit, FormNumberKind kind) {
    LineEditFormatterBinding::attach(edit, formatterFor(kind));
}

FormNumberField::FormNumberField(FormNumberKind kind, QWidget *parent) : QLineEdit(parent), kind_(kind) {
    // The digits kind may hold letters, as in a table number, so it does not ask the input method
    // for a numeric keyboard.
    if (kind != FormNumberKind::digits) setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    showTypedDigitsPersian(this, kind);
}

std::optional<double> FormNumberField::value() const { return number_text::asDoubleOrNull(text()); }

std::optional<int> FormNumberField::intValue() const { return number_text::asSmallIntOrNull(text()); }

QString FormNumberField::plainText() const { return common::toAsciiDigits(text()).trimmed(); }

void FormNumberField::setShownText(const QString &text) { setText(formNumberShown(text, kind_)); }

// None, NaN and infinity all empty the field.
void FormNumberField::setValue(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) {
        clear();
        return;
    }
    // Fifteen significant digits drop binary noise: 0.1 + 0.2 shows as 0.3. The other kinds round
    // to a whole number, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    setShownText(kind_ == FormNumberKind::decimal ? QString::number(*value, 'g', 15)
                                                  : QString::number(qint64(std::llround(*value))));
}

void FormNumberField::wheelEvent(QWheelEvent *event) {
    // The wheel belongs to the form around the field.
    event->ignore();
}

} // namespace qiro::app
