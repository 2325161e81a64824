#pragma once

#include <QString>
#include <QVariant>

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace qiro::app {

// Calls between the app's top-level windows (the main window, id 0, and its
// secondary windows such as the tray pop-up). Each window registers one
// handler; a call names the target by id, a method and an argument value,
// and gets the handler's result. Arguments cross as copies.
class InterWindowHub {
public:
    static constexpr qint64 kMainWindowId = 0;
    using Handler = std::function<QVariant(const QString &method, const QVariant &arguments, qint64 fromWindowId)>;

    void setHandler(qint64 windowId, Handler handler);
    void removeHandler(qint64 windowId);
    bool hasWindow(qint64 windowId) const { return handlers_.count(windowId) != 0; }
    // Runs the target's handler now; throws std::runtime_error when no such window listens.
    QVariant invoke(qint64 target, const QString &method, const QVariant &arguments, qint64 from);
    // Runs it once the event loop is free; a failure is logged with `logPrefix`.
    void post(qint64 target, const QString &method, const QVariant &arguments, qint64 from, QString logPrefix);
    // A fresh id for a new secondary window.
    qint64 nextWindowId() { return ++lastId_; }

private:
    std::map<qint64, Handler> handlers_;
    qint64 lastId_ = 0;
    // Posted calls die with the hub.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace qiro::app
