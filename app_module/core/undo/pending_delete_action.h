#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "common/async/clock.h"

namespace qiro::app {

// One scheduled delete: open until it is committed or undone, never both.
struct PendingDeleteAction {
    QString id; // entity type, "_", entity id, "_", milliseconds since the epoch
    QString entityType;
    QString entityId;
    QString entityName;
    std::function<void()> onRestore;
    std::function<QCoro::Task<void>()> onCommit;
    std::unique_ptr<common::Timer> timer;
    bool isCommitted = false;
    bool isUndone = false;
    QPointer<QWidget> context;

    bool isOpen() const { return !isCommitted && !isUndone; }
};

} // namespace qiro::app
