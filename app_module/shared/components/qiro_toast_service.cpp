#include "shared/components/qiro_toast_service.h"

#include <QWidget>

#include <memory>

#include "shared/components/app_confirm_dialog.h"
#include "shared/components/qiro_toast.h"

namespace qiro::app {

QPointer<ToastHandle> QiroToastService::showUndo(QWidget *context, const QString &message, UndoActions actions) {
    auto handle = std::make_shared<QPointer<ToastHandle>>();
    QiroToastItem *item = QiroToast::showUndo(
        context, message,
        [handle, a = actions] {
            if (a.onDismissed) a.onDismissed();
            if (*handle) (*handle)->close(ToastHandle::CloseReason::UserDismissed);
        },
        [handle, a = actions] {
            if (a.onTimeout) a.onTimeout();
            if (*handle) (*handle)->close(ToastHandle::CloseReason::Timeout);
        },
        [handle, a = actions] {
            if (a.onUndo) a.onUndo();
            if (*handle) (*handle)->close(ToastHandle::CloseReason::Programmatic);
        });
    if (!item) return nullptr;
    // The toast keeps its own time and its own exit animation; the handle only
    // mirrors its end and lets the caller dismiss it (duration 0: no second
    // timer). It holds a hidden stand-in, so closing the handle never cuts the
    // bar's way out short.
    auto *standIn = new QWidget(item);
    standIn->hide();
    *handle = new ToastHandle(standIn, QiroToast::clock(), std::chrono::milliseconds(0));
    QPointer<QiroToastItem> toast(item);
    QObject::connect(*handle, &ToastHandle::closed, item, [toast](ToastHandle::CloseReason reason) {
        if (toast && reason == ToastHandle::CloseReason::Programmatic) toast->dismiss();
    });
    return *handle;
}

void QiroToastService::showError(QWidget *context, const QString &title, const QString &message) {
    QiroToast::showError(title, context, message);
}

void QiroToastService::showMinimal(QWidget *context, const QString &message) {
    QiroToast::showMinimal(message, context);
}

void QiroToastService::showWarning(QWidget *context, const QString &title, const QString &message) {
    QiroToast::showWarning(message, title, context);
}

void installQiroConfirmPresenter(ModalHost &host) {
    host.setConfirmPresenter([](ModalHost &h, ConfirmRequest r) -> QCoro::Task<bool> {
        return AppConfirmDialog::show(h.window(), r.confirmLabel, r.message, r.title, r.cancelLabel, r.isDanger);
    });
}

} // namespace qiro::app
