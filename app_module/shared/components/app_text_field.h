#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "shared/utils/text_input_formatter.h"
#include "shared/widgets/app_icons.h"

class QLineEdit;
class QPlainTextEdit;
class QLabel;

namespace qiro::app {

class QiroThemeTransitionScope;

// The text of one input, owned by the form; the field edits it and follows it.
class AppTextController : public QObject {
    Q_OBJECT
public:
    explicit AppTextController(const QString &text = {}, QObject *parent = nullptr);

    QString text() const { return value_.text; }
    // Puts the caret at the end.
    void setText(const QString &text);
    void clear();

    // Text and selection together.
    TextEditValue value() const { return value_; }
    void setValue(const TextEditValue &value);

signals:
    void textChanged(const QString &text);
    // Any change of text or selection.
    void valueChanged();

private:
    TextEditValue value_;
};

// numberDecimal/numberSigned/numberSignedDecimal are the number keyboard with
// its decimal and sign options.
enum class AppKeyboardType {
    text,
    number,
    phone,
    email,
    multiline,
    numberDecimal,
    numberSigned,
    numberSignedDecimal,
    url,
};

// What the keyboard's action key does; on the desktop Enter submits, and
// `next` also moves the focus on.
enum class AppTextInputAction { none, next, done, send, search, go };

class AppTextField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString &)>;

    // nullptr: the field owns a controller of its own.
    explicit AppTextField(AppTextController *controller = nullptr, QWidget *parent = nullptr);
    ~AppTextField() override;

    AppTextController *controller() const { return controller_; }
    // Follows another controller (the old one is left alone, never deleted).
    void setController(AppTextController *controller);
    QString text() const;

    void setLabel(const QString &label);
    QString label() const { return label_; }
    void setHint(const QString &hint);
    void setHelperText(const QString &helper);
    // The form's error, shown under the field (a validator's message wins).
    void setErrorText(const std::optional<QString> &error);
    void setValidator(Validator validator);
    // Runs the validator, shows and returns its message.
    std::optional<QString> validate();
    // Clears the validator's message.
    void resetValidation();
    // The error under the field now, if any.
    std::optional<QString> shownError() const;
    bool isShowingHelper() const;
    // Validates every field below `root`; true when none has an error.
    static bool validateAll(QWidget *root);

    void setKeyboardType(AppKeyboardType type);
    AppKeyboardType keyboardType() const { return keyboardType_; }
    void setTextInputAction(AppTextInputAction action);
    void setObscureText(bool obscure);
    void setMaxLines(int lines); // more than 1 (or 0: no limit) gives a multi-line editor
    void setMinLines(int lines);
    void setContentPadding(const QMargins &padding);
    QMargins contentPadding() const { return contentPadding_; }
    void setReadOnly(bool readOnly); // enabled via QWidget::setEnabled
    void setTextDirection(Qt::LayoutDirection direction);
    void setInputFont(const QFont &font);
    void setInputColor(const QColor &color);
    void setAutofocus(bool autofocus);
    // Starting text; a Persian-number field shows it formatted.
    void setInitialValue(const QString &text);
    // Run before the field's own digit formatter.
    void setInputFormatters(QList<std::shared_ptr<const TextInputFormatter>> formatters);
    void setFillColor(const std::optional<QColor> &color);
    void setScrollPadding(const QMargins &padding) { scrollPadding_ = padding; }
    void setFormatAsPersianNumber(std::optional<bool> on);
    void setConvertDigitsToEnglish(std::optional<bool> on);
    void setUseGrouping(bool grouping);
    void setAutofillHints(const QStringList &hints) { autofillHints_ = hints; }
    QStringList autofillHints() const { return autofillHints_; }

    // Icons inside the border at the line start / end, in the muted icon colour.
    void setPrefixIcon(AppIcon icon);
    void setSuffixIcon(AppIcon icon);
    // Any widget there instead (a visibility toggle, a unit); the field takes it.
    void setPrefixWidget(QWidget *widget);
    void setSuffixWidget(QWidget *widget);

    // The digit rules this configuration gives.
    bool shouldFormatAsPersianNumber() const;
    bool shouldConvertDigitsToEnglish() const;

    // The inner editor (a QLineEdit, or a QPlainTextEdit for several lines).
    QWidget *editor() const;
    QLineEdit *lineEdit() const;
    QPlainTextEdit *plainTextEdit() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(const QString &text);
    void submitted(const QString &text);

protected:
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    class Box;
    friend class Box;

    std::shared_ptr<const TextInputFormatter> digitFormatter() const;
    TextEditValue formatForController(const TextEditValue &value) const;
    void formatControllerTextIfNeeded();
    void onControllerChanged();
    void onUserEdit();
    void pushControllerToEditor();
    TextEditValue editorValue() const;
    void setEditorValue(const TextEditValue &v);
    void rebuildEditor();
    void refreshStyles();
    void refreshBelow();
    void layoutAffixes();
    bool multiLine() const;
    void attachController(AppTextController *c);
    void followThemeScope(); // the theme switch waits for decorated inputs to settle

    AppTextController *controller_ = nullptr;
    AppTextController *own_ = nullptr;
    QMetaObject::Connection controllerConn_;

    QString label_;
    QString hint_;
    QString helper_;
    std::optional<QString> errorText_;
    std::optional<QString> validatorMessage_;
    Validator validator_;
    AppKeyboardType keyboardType_ = AppKeyboardType::text;
    AppTextInputAction action_ = AppTextInputAction::none;
    bool obscure_ = false;
    int maxLines_ = 1;
    int minLines_ = 0;
    QMargins contentPadding_{12, 12, 12, 12};
    QMargins scrollPadding_{20, 20, 20, 20};
    bool readOnly_ = false;
    std::optional<Qt::LayoutDirection> textDirection_;
    std::optional<QFont> inputFont_;
    std::optional<QColor> inputColor_;
    std::optional<QColor> fillColor_;
    std::optional<bool> formatAsPersianNumber_;
    std::optional<bool> convertDigitsToEnglish_;
    bool useGrouping_ = true;
    bool autofocus_ = false;
    QStringList autofillHints_;
    QList<std::shared_ptr<const TextInputFormatter>> formatters_;

    QLabel *labelView_ = nullptr;
    Box *box_ = nullptr;
    QLabel *belowView_ = nullptr;
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *plain_ = nullptr;
    QPointer<QWidget> prefix_;
    QPointer<QWidget> suffix_;
    TextEditValue last_; // the editor's value before the next user edit
    bool syncing_ = false;
    bool restyling_ = false;
    QPointer<QiroThemeTransitionScope> themeScope_;
};

} // namespace qiro::app
