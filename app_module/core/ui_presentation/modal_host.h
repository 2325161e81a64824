#pragma once

#include "core/ui_presentation/modal_area.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

#include "common/async/clock.h"
#include "core/ui_presentation/modal_route.h"
#include "core/ui_presentation/toast_handle.h"

class QWidget;

namespace qiro::app {

// A yes-or-no question. Dismissing it (barrier, back) answers no.
struct ConfirmRequest {
    QString title;
    QString message;
    QString confirmLabel = QStringLiteral("تایید");
    QString cancelLabel = QStringLiteral("انصراف");
    bool isDanger = false;
};

struct ToastOptions {
    std::chrono::milliseconds duration{4000};
    ToastPlacement placement = ToastPlacement::topCentre;
};

// Shows sheets, dialogs, overlays and toasts inside the app's window, above
// the current page, without nested event loops: showing a sheet returns a
// task that completes with the sheet's result when it closes. One host per
// window; find it from any widget with ModalHost::of().
class ModalHost : public QObject {
    Q_OBJECT
public:
    using ConfirmPresenter = std::function<QCoro::Task<bool>(ModalHost &, ConfirmRequest)>;

    ModalHost(QWidget *window, common::Clock &clock, QObject *parent = nullptr);
    ~ModalHost() override;

    static ModalHost *of(const QWidget *widget);

    QWidget *window() const { return window_; }
    common::Clock &clock() const { return clock_; }

    // Shows `content` (the host takes it) and returns its route at once.
    ModalRoute *present(NavigatorRoute::Kind kind, QWidget *content, ModalOptions options = {});

    QCoro::Task<QVariant> showSheet(QWidget *content, ModalOptions options = {});
    QCoro::Task<QVariant> showDialog(QWidget *content, ModalOptions options = {});
    QCoro::Task<QVariant> showOverlay(QWidget *content, ModalOptions options = {});

    // The app's yes-or-no dialog; true only when the user confirmed.
    QCoro::Task<bool> confirm(ConfirmRequest request);
    // The styled confirm dialog of the shared components replaces the plain one.
    void setConfirmPresenter(ConfirmPresenter presenter) { confirmPresenter_ = std::move(presenter); }
    QCoro::Task<bool> plainConfirm(ConfirmRequest request);

    ToastHandle *showToast(QWidget *content, ToastOptions options = {});
    QList<ToastHandle *> toasts() const;
    // The room bottom toasts leave below them (the bottom bar, a floating
    // button), read each time toasts are laid out; 24 when unset.
    void setToastBottomClearance(std::function<int()> clearance);
    // Whether the desktop side bar is shown, which bottom toasts keep clear of.
    void setToastSidebarShown(std::function<bool()> shown);
    // A toast's margins in this window now (the rule of `toastMargins`).
    QMargins toastMarginsFor(ToastPlacement placement) const;
    void relayoutToasts() { layoutToasts(); }

    QList<ModalRoute *> routes() const;
    ModalRoute *topRoute() const;
    bool hasOpenRoute() const { return !routes_.isEmpty(); }
    // Closes every route from the top, each with no result.
    void closeAll();

    void addObserver(NavigatorObserver *observer);
    void removeObserver(NavigatorObserver *observer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ModalRoute;
    void closeRoute(ModalRoute *route, const QVariant &result);
    void layoutRoute(ModalRoute *route);
    void layoutToasts();

    QPointer<QWidget> window_;
    common::Clock &clock_;
    QList<QPointer<ModalRoute>> routes_;
    // What had the keyboard before the first route opened, given it back when the last closes.
    QPointer<QWidget> focusBefore_;
    QList<QPointer<ToastHandle>> toasts_;
    QList<NavigatorObserver *> observers_;
    ConfirmPresenter confirmPresenter_;
    std::function<int()> toastBottomClearance_;
    std::function<bool()> toastSidebarShown_;
};

} // namespace qiro::app
