#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>

class QLineEdit;

namespace qiro::app {

// The text of a field and its selection; a collapsed selection is the caret.
struct TextEditValue {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;

    static TextEditValue collapsed(QString text, int caret) { return {std::move(text), caret, caret}; }
    static TextEditValue atEnd(QString text) {
        const int end = static_cast<int>(text.size());
        return {std::move(text), end, end};
    }
    int caret() const { return selectionEnd; }
    friend bool operator==(const TextEditValue &, const TextEditValue &) = default;
};

// Rewrites every edit of a field: given the value before and after a keystroke
// (or paste), returns the value the field shows.
class TextInputFormatter {
public:
    virtual ~TextInputFormatter() = default;
    virtual TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const = 0;
};

// Runs a formatter on every user edit of a QLineEdit. The binding lives as a
// child of the line edit; programmatic setText() is not reformatted.
class LineEditFormatterBinding : public QObject {
    Q_OBJECT
public:
    static LineEditFormatterBinding *attach(QLineEdit *edit, std::shared_ptr<const TextInputFormatter> formatter);

private:
    LineEditFormatterBinding(QLineEdit *edit, std::shared_ptr<const TextInputFormatter> formatter);
    void remember();
    void onEdited(const QString &text);

    QLineEdit *edit_;
    std::shared_ptr<const TextInputFormatter> formatter_;
    TextEditValue last_;
    bool applying_ = false;
};

} // namespace qiro::app
