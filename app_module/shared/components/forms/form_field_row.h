#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qiro::app {

class ThemedLabel;

// One row of a form: its label, the input, the error under it (shown only
// while there is one) and a help text. The row takes the input.
class FormFieldRow : public QWidget {
    Q_OBJECT
public:
    FormFieldRow(const QString &label, QWidget *input, QWidget *parent = nullptr);

    QWidget *input() const { return input_; }
    // The error replaces the help text while it shows.
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const { return error_; }
    void setHelp(const QString &help);
    ThemedLabel *labelWidget() const { return label_; }
    ThemedLabel *errorWidget() const { return errorLabel_; }
    ThemedLabel *helpWidget() const { return help_; }

private:
    void refresh();
    QWidget *input_;
    ThemedLabel *label_;
    ThemedLabel *errorLabel_;
    ThemedLabel *help_;
    std::optional<QString> error_;
};

} // namespace qiro::app
