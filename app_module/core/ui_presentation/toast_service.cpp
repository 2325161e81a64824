/*
 * Builds plain toast widgets and hands them to the ModalHost found for the context widget; without
 * a host nothing is shown, and the undo variant returns null. For the undo toast, the way its
 * handle closes picks one of three callbacks: the button closes it as Programmatic and then runs
 * onUndo, while Timeout and UserDismissed reach theirs through the closed signal. Error and
 * minimal toasts have no callbacks, so their handles are not kept.
 */
#include "core/ui_presentation/toast_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui_presentation/modal_host.h"

namespace qiro::app {

QPointer<ToastHandle> HostToastService::showUndo(QWidget *context, const QString &message, UndoActions actions) {
    ModalHost *host = ModalHost::of(context);
    if (!host) return nullptr;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("qiroUndoToast"));
    view->setLayoutDirection(Qt::RightToLeft);
    view->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(view);
    auto *label = new QLabel(message, view);
    label->setObjectName(QStringLiteral("qiroUndoToastMessage"));
    auto *undo = new QPushButton(QStringLiteral("بازگردانی"), view);
    undo->setObjectName(QStringLiteral("qiroUndoToastButton"));
    undo->setAccessibleName(QStringLiteral("بازگردانی"));
    row->addWidget(label, 1);
    row->addWidget(undo);
    ToastOptions options;
    options.duration = kUndoDuration;
    options.placement = ToastPlacement::bottomStart;
    ToastHandle *toast = host->showToast(view, options);
    QPointer<ToastHandle> handle(toast);
    // The toast is the connection's context, so clicks stop with it. The view lives on until its
    // deferred deletion, and the isOpen() check keeps a second click in that gap from undoing
    // twice.
    QObject::connect(undo, &QPushButton::clicked, toast, [handle, onUndo = actions.onUndo] {
        if (!handle || !handle->isOpen()) return;
        // Dismissed before the callback runs: Programmatic matches neither branch of the closed
        // handler below, so an undo does not also run onTimeout or onDismissed.
        handle->dismiss();
        if (onUndo) onUndo();
    });
    QObject::connect(toast, &ToastHandle::closed, toast, [actions](ToastHandle::CloseReason reason) {
        if (reason == ToastHandle::CloseReason::Timeout && actions.onTimeout) actions.onTimeout();
        if (reason == ToastHandle::CloseReason::UserDismissed && actions.onDismissed) actions.onDismissed();
    });
    return handle;
}

void HostToastService::showError(QWidget *context, const QString &title, const QString &message) {
    ModalHost *host = ModalHost::of(context);
    if (!host) return;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("qiroErrorToast"));
    view->setLayoutDirection(Qt::RightToLeft);
    view->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(view);
    auto *titleLabel = new QLabel(title, view);
    titleLabel->setObjectName(QStringLiteral("qiroErrorToastTitle"));
    auto *messageLabel = new QLabel(message, view);
    messageLabel->setObjectName(QStringLiteral("qiroErrorToastMessage"));
    messageLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addWidget(messageLabel);
    ToastOptions options;
    options.duration = kErrorDuration;
    // Placement stays at the ToastOptions default; of the toasts here only undo sets its own.
    host->showToast(view, options);
}

void HostToastService::showMinimal(QWidget *context, const QString &message) {
    ModalHost *host = ModalHost::of(context);
    if (!host) return;
    auto *view = new QLabel(message);
    view->setObjectName(QStringLiteral("qiroMinimalToast"));
    view->setAutoFillBackground(true);
    ToastOptions options;
    options.duration = kMinimalDuration;
    host->showToast(view, options);
}

} // namespace qiro::app
