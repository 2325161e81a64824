/*
 * Stacks a label, the given input, an error line and a help line, and shows at most one of the
 * last two. setError and setHelp store their text and then call refresh, which alone decides which
 * line is visible.
 */
#include "shared/components/forms/form_field_row.h"

#include <QVBoxLayout>

#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

FormFieldRow::FormFieldRow(const QString &label, QWidget *input, QWidget *parent) : QWidget(parent), input_(input) {
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::xs);
    label_ = new ThemedLabel(label, AppTypography::font(13, 600), roles::onSurfaceVariant, this);
    label_->setObjectName(QStringLiteral("form_field_label"));
    label_->setWordWrap(true);
    // A hidden widget takes no room in the layout, so a row without a label starts at its input.
    label_->setVisible(!label.isEmpty());
    v->addWidget(label_);
    input_->setParent(this);
    v->addWidget(input_);
    errorLabel_ = new ThemedLabel(QString(), AppTypography::font(12), roles::error, this);
    errorLabel_->setObjectName(QStringLiteral("form_field_error"));
    errorLabel_->setWordWrap(true);
    v->addWidget(errorLabel_);
    help_ = new ThemedLabel(QString(), AppTypography::font(12), roles::onSurfaceVariant, this);
    help_->setObjectName(QStringLiteral("form_field_help"));
    help_->setWordWrap(true);
    v->addWidget(help_);
    refresh();
}

void FormFieldRow::setError(const std::optional<QString> &error) {
    // An empty string counts as no error, so error() then returns none and the help text may show.
    error_ = error && !error->isEmpty() ? error : std::nullopt;
    errorLabel_->setText(error_.value_or(QString()));
    // A screen reader hears the error with the input.
    input_->setAccessibleDescription(error_.value_or(help_->text()));
    refresh();
}

void FormFieldRow::setHelp(const QString &help) {
    help_->setText(help);
    refresh();
}

void FormFieldRow::refresh() {
    errorLabel_->setVisible(error_.has_value());
    // The help text is only hidden during an error, not cleared, so it comes back once the error
    // goes.
    help_->setVisible(!error_ && !help_->text().isEmpty());
}

} // namespace qiro::app
