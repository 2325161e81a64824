#pragma once

#include <QObject>

#include <functional>

namespace qiro::app {

// All app state is a QObject that emits changed() after its value
// changed. Views connect to it and redraw; nothing polls.
class StateBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Calls `onChange` now (unless callNow is false) and after every change,
    // for as long as `context` lives.
    QMetaObject::Connection watch(QObject *context, std::function<void()> onChange, bool callNow = true) const {
        if (callNow) onChange();
        return connect(this, &StateBase::changed, context, std::move(onChange));
    }

signals:
    void changed();
};

// Non-template part of the async states: a signal for every finished load,
// and the account switch every loaded state follows.
class AsyncStateBase : public StateBase {
    Q_OBJECT
public:
    explicit AsyncStateBase(QObject *parent = nullptr);
    ~AsyncStateBase() override;

    // The account's data on this PC was reset: every state of this thread
    // that was loaded drops its value at once and voids a load still running,
    // so no screen shows the previous account's data. A reload meanwhile has
    // no session to ask with, so invalidate() waits: the next watch loads.
    static void forgetAllLoaded();
    // Once the next session is there: the forgotten states a view or another
    // state still watches load again; the rest load at their next watch.
    static void reloadForgottenWatched();

signals:
    // A load ended (data or error) and was published.
    void loadSettled();

protected:
    virtual void forgetLoaded() = 0;
    virtual void reloadIfForgotten() = 0;
    bool isWatched() const;
};

} // namespace qiro::app
