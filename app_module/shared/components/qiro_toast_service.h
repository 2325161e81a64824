#pragma once

#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/toast_service.h"

namespace qiro::app {

// The styled toasts behind the foundation's ToastService (the undo-delete
// manager uses it).
class QiroToastService : public ToastService {
public:
    QPointer<ToastHandle> showUndo(QWidget *context, const QString &message, UndoActions actions) override;
    void showError(QWidget *context, const QString &title, const QString &message) override;
    void showMinimal(QWidget *context, const QString &message) override;
    void showWarning(QWidget *context, const QString &title, const QString &message) override;
};

// Makes ModalHost::confirm show the app's styled AppConfirmDialog.
void installQiroConfirmPresenter(ModalHost &host);

} // namespace qiro::app
