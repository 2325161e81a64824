#pragma once

#include <QColor>

#include <functional>

#include "core/ui_presentation/navigator_route.h"

namespace qiro::app {

class ModalHost;

// How a sheet, dialog or overlay behaves.
struct ModalOptions {
    QString name;
    // A tap on the barrier and the back action (Escape) close with no result.
    bool dismissible = true;
    bool barrier = true;
    QColor barrierColor = QColor(0, 0, 0, 128);
    // Asked before the user's back or barrier close; the route closes only when
    // it answers true. Closing from code does not ask.
    std::function<QCoro::Task<bool>()> popGuard;
    // Sheets: fill the window height.
    bool fullScreen = false;
};

// A sheet, dialog or overlay shown by the modal host.
class ModalRoute : public NavigatorRoute {
    Q_OBJECT
public:
    ModalRoute(ModalHost &host, Kind kind, ModalOptions options, QObject *parent = nullptr);

    const ModalOptions &options() const { return options_; }
    void setDismissible(bool dismissible) { options_.dismissible = dismissible; }
    bool isDismissible() const { return options_.dismissible; }
    void setPopGuard(std::function<QCoro::Task<bool>()> guard) { options_.popGuard = std::move(guard); }

    // Closes at once with the result (a button of the sheet).
    void close(const QVariant &result = QVariant());
    // The user's back or barrier action: asks the guard, if any, else closes
    // when dismissible. A request while the guard is asked is ignored.
    QCoro::Task<void> requestPop(QVariant result = QVariant());
    bool isAskingGuard() const { return askingGuard_; }

    // The route of the sheet or dialog that shows `widget`.
    static ModalRoute *of(const QWidget *widget);

private:
    friend class ModalHost;
    ModalHost &host_;
    ModalOptions options_;
    bool askingGuard_ = false;
};

} // namespace qiro::app
