/*
 * Shows a save button that is off while a save runs or a reason blocks it. The setters change
 * these two independent states and call refresh, which brings button, tooltip and reason line in
 * step with canSave. The bar only emits saveRequested; its owner does the saving and switches the
 * busy state.
 */
#include "shared/components/forms/form_save_bar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

FormSaveBar::FormSaveBar(const QString &label, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("form_save_bar"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::xs);
    button_ = new AppButton(label, AppButtonType::primary, AppIcon::none, this);
    button_->setObjectName(QStringLiteral("form_save_button"));
    button_->setFullWidth(true);
    v->addWidget(button_);
    reasonLabel_ = new ThemedLabel(QString(), AppTypography::font(12), roles::onSurfaceVariant, this);
    reasonLabel_->setObjectName(QStringLiteral("form_save_reason"));
    reasonLabel_->setWordWrap(true);
    reasonLabel_->setAlignment(Qt::AlignHCenter);
    v->addWidget(reasonLabel_);
    // Checks canSave again, so a click signal that arrives while saving is off is not passed on.
    connect(button_, &AppButton::clicked, this, [this] {
        if (canSave()) emit saveRequested();
    });
    refresh();
}

// The footer is made without a parent, so the caller has to place or delete it. Bar and cancel
// button are its children, and the returned pointers last only as long as it does.
FormSaveBar::WithCancel FormSaveBar::withCancel(const QString &name, std::function<void()> onCancel,
                                                const QString &label) {
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::sm);
    auto *bar = new FormSaveBar(label, footer);
    // Replaces the name "form_save_button", so a search for that name does not find this button.
    bar->button()->setObjectName(name + QStringLiteral("_save"));
    bar->button()->setHeight(36);
    auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, footer);
    cancel->setObjectName(name + QStringLiteral("_cancel"));
    cancel->setHeight(36);
    cancel->setCursor(Qt::PointingHandCursor);
    row->addWidget(bar, 1);
    // Aligned to the top to stay level with the save button when the reason line makes the bar
    // taller.
    row->addWidget(cancel, 0, Qt::AlignTop);
    connect(cancel, &QAbstractButton::clicked, cancel, [onCancel = std::move(onCancel)] {
        if (onCancel) onCancel();
    });
    return {footer, bar, cancel};
}

void FormSaveBar::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    refresh();
}

void FormSaveBar::setDisabledReason(const std::optional<QString> &reason) {
    // An empty reason counts as none and does not block saving.
    reason_ = reason && !reason->isEmpty() ? reason : std::nullopt;
    refresh();
}

void FormSaveBar::saved(QWidget *context, const QString &message, const QString &title) {
    QiroToast::showSuccess(context, message, title);
}

void FormSaveBar::refresh() {
    button_->setLoading(busy_);
    button_->setEnabled(canSave());
    button_->setToolTip(reason_.value_or(QString()));
    reasonLabel_->setText(reason_.value_or(QString()));
    // While busy the reason is hidden but kept, so it shows again afterwards if it still applies.
    reasonLabel_->setVisible(reason_.has_value() && !busy_);
}

} // namespace qiro::app
