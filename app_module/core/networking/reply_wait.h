#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace qiro::common {
class Clock;
}

namespace qiro::app {

enum class ReplyStage {
    Head,     // the status line and headers have arrived (or the reply ended)
    Data,     // body bytes are waiting to be read (or the reply ended)
    Finished, // the reply ended
};

// Waits for a reply to reach a stage. False when `timeout` (on the clock)
// ran out first. The reply is never deleted here.
QCoro::Task<bool> waitForReply(QNetworkReply *reply, ReplyStage stage, common::Clock &clock,
                               std::optional<std::chrono::milliseconds> timeout);

} // namespace qiro::app
