/*
 * Turns what the sender received into flat lists a test can compare. Each read flushes the tracker
 * first, so interactions still queued in it are included.
 */
#pragma once

#include <QStringList>

#include "common/async/wait_for.h"
#include "core/analytics/interaction_tracker.h"
#include "tests/analytics/fake_usage_sender.h"

namespace qiro::app::test {

// A real tracker over a fake sender, read back as "action:entity_id" lines.
struct UsageLog {
    FakeUsageSender sender;
    InteractionTracker tracker;

    // The comma expression signs the sender in before the tracker is built on it; this relies on
    // sender being declared above tracker.
    explicit UsageLog(common::Clock &clock) : tracker((sender.signIn("tester"), sender), clock) {}

    QList<common::json::Json> events() {
        common::waitFor(tracker.flush());
        QList<common::json::Json> out;
        // Nothing here empties bodies, so a second call returns the earlier events again.
        for (const auto &body : sender.bodies) {
            for (const auto &e : body["interactions"])
                out.append(e);
        }
        return out;
    }
    QStringList actions() {
        QStringList out;
        for (const auto &e : events()) {
            // A null entity_id leaves the colon at the end: action "open" gives "open:".
            out << QString::fromStdString(e["metadata"]["action_name"].get<std::string>()) + u':' +
                       (e["entity_id"].is_null() ? QString()
                                                 : QString::fromStdString(e["entity_id"].get<std::string>()));
        }
        return out;
    }
};

} // namespace qiro::app::test
