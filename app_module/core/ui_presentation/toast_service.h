#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include "core/ui_presentation/toast_handle.h"

class QWidget;

namespace qiro::app {

// The app's toasts as the foundation uses them. The shared components give the
// styled implementation; HostToastService is a plain one over the modal host.
class ToastService {
public:
    struct UndoActions {
        std::function<void()> onUndo;
        std::function<void()> onTimeout;
        std::function<void()> onDismissed; // closed by the user
    };

    static constexpr std::chrono::milliseconds kUndoDuration{5000};
    static constexpr std::chrono::milliseconds kErrorDuration{4000};
    static constexpr std::chrono::milliseconds kMinimalDuration{2000};

    virtual ~ToastService() = default;
    // The toast on screen, or null when none could be shown.
    virtual QPointer<ToastHandle> showUndo(QWidget *context, const QString &message, UndoActions actions) = 0;
    virtual void showError(QWidget *context, const QString &title, const QString &message) = 0;
    virtual void showMinimal(QWidget *context, const QString &message) = 0;
    // A caution rather than a failure; the plain services show it as an error.
    virtual void showWarning(QWidget *context, const QString &title, const QString &message) {
        showError(context, title, message);
    }
};

// Plain toasts in the window of `context`.
class HostToastService : public ToastService {
public:
    QPointer<ToastHandle> showUndo(QWidget *context, const QString &message, UndoActions actions) override;
    void showError(QWidget *context, const QString &title, const QString &message) override;
    void showMinimal(QWidget *context, const QString &message) override;
};

} // namespace qiro::app
