#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "common/async/spawn.h"

// Starts a task and keeps its result for later checks, so a test can drive
// the UI while the task waits.
template <class T>
struct Pending {
    std::optional<T> value;
    bool done = false;
};

template <class T>
QCoro::Task<void> storeResult(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out) {
    out->value = co_await task;
    out->done = true;
}

template <class T>
std::shared_ptr<Pending<T>> startTask(QCoro::Task<T> task) {
    auto p = std::make_shared<Pending<T>>();
    qiro::common::spawn(storeResult<T>(std::move(task), p), QStringLiteral("test"));
    return p;
}
