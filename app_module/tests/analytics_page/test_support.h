#pragma once

#include <QCoreApplication>
#include <QStringList>

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "core/analytics/interaction_tracker.h"
#include "core/analytics/usage_sender.h"

// A real tracker over a sender that keeps every batch, read back as
// "type|entity_type|entity_id" lines.
struct UsageRecorder {
    struct Sender : qiro::app::UsageSender {
        QList<qiro::common::json::Json> bodies;
        std::optional<QString> accessToken() override { return QStringLiteral("token"); }
        QString accountKey() override { return QStringLiteral("tester"); }
        QCoro::Task<void> sendInteractions(qiro::common::json::Json body) override {
            bodies.append(body);
            co_return;
        }
    };

    Sender sender;
    qiro::app::InteractionTracker tracker;

    explicit UsageRecorder(qiro::common::Clock &clock) : tracker(sender, clock) {}

    QStringList events() {
        qiro::common::waitFor(tracker.flush());
        QStringList out;
        for (const auto &body : sender.bodies)
            for (const auto &e : body["interactions"])
                out << QString::fromStdString(e["type"].get<std::string>() + "|" + e["entity_type"].get<std::string>() +
                                              "|" + e["entity_id"].get<std::string>());
        return out;
    }
};

// Starts a void task and tells when it has ended.
inline QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}
inline std::shared_ptr<bool> startVoid(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    qiro::common::spawn(markDone(std::move(task), done), QStringLiteral("test"));
    return done;
}

// Runs pending events and deletes the widgets a rebuild left behind.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
