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

// Non-template part of the async states: a signal for every finished load.
class AsyncStateBase : public StateBase {
    Q_OBJECT
public:
    using StateBase::StateBase;

signals:
    // A load ended (data or error) and was published.
    void loadSettled();
};

} // namespace qiro::app
