#pragma once

#include <QLineEdit>

#include <optional>

namespace qiro::app {

// What a number field holds; each shows Persian digits as they are typed.
enum class FormNumberKind {
    digits,  // a text whose digits are digits (a table number "VIP-۱۲", a phone): nothing else changes
    integer, // a whole number, no group marks
    decimal, // a number with "٫" as its decimal mark
    money,   // a whole amount in groups of three
};

// A one-line number input. Its text is read back with the app's one number
// reader, and it never takes the wheel: a form scrolled over it keeps the value.
class FormNumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit FormNumberField(FormNumberKind kind = FormNumberKind::integer, QWidget *parent = nullptr);

    FormNumberKind kind() const { return kind_; }
    // None for an empty, unreadable or non-finite text.
    std::optional<double> value() const;
    std::optional<int> intValue() const;
    // The text with ASCII digits (a phone or table number as it is stored).
    QString plainText() const;
    // Shows `text` as a typed one would show (Persian digits, groups for money).
    void setShownText(const QString &text);
    void setValue(std::optional<double> value);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    FormNumberKind kind_;
};

// Gives a plain line edit the number field's display: typed digits show as
// Persian ones, the caret stays behind the same character.
void showTypedDigitsPersian(QLineEdit *edit, FormNumberKind kind = FormNumberKind::digits);
// `text` as a field of `kind` shows it.
QString formNumberShown(const QString &text, FormNumberKind kind);

} // namespace qiro::app
