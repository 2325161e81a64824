#pragma once

// A function that refers to itself (a redraw that schedules the next one, a
// load that its retry button runs again) is held by a shared pointer that its
// own captures keep alive: it is let go when its owner goes, or it would
// outlive the page with everything it captured.

#include <QObject>

#include <functional>
#include <memory>

namespace qiro::app {

template <class Signature = void()>
std::shared_ptr<std::function<Signature>> selfReferring(QObject *owner) {
    auto f = std::make_shared<std::function<Signature>>();
    QObject::connect(owner, &QObject::destroyed, [f] { *f = nullptr; });
    return f;
}

} // namespace qiro::app
