#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <coroutine>
#include <vector>

#include <QWidget>

namespace qiro::app {

// One route of a navigator: a page of the router, or a sheet, dialog or
// overlay of the modal host. Closing it hands a result to everyone awaiting
// result(); a route closed without a value gives a null QVariant.
class NavigatorRoute : public QObject {
    Q_OBJECT
public:
    enum class Kind { Page, Sheet, Dialog, Overlay };

    NavigatorRoute(Kind kind, QString name, QObject *parent = nullptr);
    ~NavigatorRoute() override;

    Kind kind() const { return kind_; }
    const QString &name() const { return name_; }
    // Sheets, dialogs, menus and other pop-ups.
    bool isPopup() const { return kind_ != Kind::Page; }
    // Whether a barrier covers what lies under the route.
    bool hasBarrier() const { return hasBarrier_; }
    void setHasBarrier(bool on) { hasBarrier_ = on; }
    // The route's navigator had no other route when it was pushed.
    bool isFirst() const { return isFirst_; }
    void setIsFirst(bool first) { isFirst_ = first; }

    bool isOpen() const { return !closed_; }
    const QVariant &resultValue() const { return result_; }

    // Completes with the result once the route is closed (at once if it is).
    QCoro::Task<QVariant> result();

    QWidget *widget() const { return widget_; }
    void setWidget(QWidget *widget);
    // The open route that shows `widget` (or one of its ancestors), if any.
    static NavigatorRoute *of(const QWidget *widget);

signals:
    void closed(const QVariant &result);

protected:
    // Marks the route closed and wakes the awaiters; returns false when it
    // already was closed.
    bool finish(const QVariant &result);

private:
    struct Awaiter {
        NavigatorRoute *route;
        bool await_ready() const noexcept { return route->closed_; }
        void await_suspend(std::coroutine_handle<> h) { route->waiters_.push_back(h); }
        QVariant await_resume() const { return route->result_; }
    };

    Kind kind_;
    QString name_;
    bool hasBarrier_ = false;
    bool isFirst_ = false;
    bool closed_ = false;
    QVariant result_;
    QPointer<QWidget> widget_;
    std::vector<std::coroutine_handle<>> waiters_;
};

// Told about every route a navigator shows and closes.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(NavigatorRoute *route) = 0;
    virtual void didPop(NavigatorRoute *route) = 0;
    virtual void didRemove(NavigatorRoute *route) = 0;
    virtual void didReplace(NavigatorRoute *newRoute, NavigatorRoute *oldRoute) = 0;
};

} // namespace qiro::app
