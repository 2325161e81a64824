#include "shared/utils/text_input_formatter.h"

#include <QLineEdit>

namespace qiro::app {

LineEditFormatterBinding *LineEditFormatterBinding::attach(QLineEdit *edit,
                                                           std::shared_ptr<const TextInputFormatter> formatter) {
    return new LineEditFormatterBinding(edit, std::move(formatter));
}

LineEditFormatterBinding::LineEditFormatterBinding(QLineEdit *edit, std::shared_ptr<const TextInputFormatter> formatter)
    : QObject(edit), edit_(edit), formatter_(std::move(formatter)) {
    remember();
    connect(edit, &QLineEdit::textEdited, this, &LineEditFormatterBinding::onEdited);
    // The value before the next edit: text, caret and selection as they stand.
    // Caret moves count only while the text is unchanged, since the line edit may
    // report the caret of an edit before it reports the edit itself.
    const auto caretMoved = [this] {
        if (!applying_ && edit_->text() == last_.text) remember();
    };
    connect(edit, &QLineEdit::cursorPositionChanged, this, caretMoved);
    connect(edit, &QLineEdit::selectionChanged, this, caretMoved);
    // A setText() from code: take the new text once the change has settled. After
    // a user edit onEdited has already remembered it and this does nothing.
    connect(edit, &QLineEdit::textChanged, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (edit_->text() != last_.text) remember();
            },
            Qt::QueuedConnection);
    });
}

void LineEditFormatterBinding::remember() {
    TextEditValue v;
    v.text = edit_->text();
    if (edit_->hasSelectedText()) {
        v.selectionStart = edit_->selectionStart();
        v.selectionEnd = edit_->selectionEnd();
    } else {
        v.selectionStart = v.selectionEnd = edit_->cursorPosition();
    }
    last_ = v;
}

void LineEditFormatterBinding::onEdited(const QString &text) {
    const TextEditValue oldValue = last_;
    const TextEditValue newValue = TextEditValue::collapsed(text, edit_->cursorPosition());
    const TextEditValue shown = formatter_->formatEditUpdate(oldValue, newValue);
    if (shown.text != text || shown.caret() != newValue.caret()) {
        applying_ = true;
        edit_->setText(shown.text);
        edit_->setCursorPosition(shown.caret());
        applying_ = false;
    }
    remember();
}

} // namespace qiro::app
