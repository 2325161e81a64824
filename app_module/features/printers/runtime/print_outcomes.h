#pragma once

// Following the jobs an agent took for an order: the agent is asked how each
// goes until it is printed or given up, and the order's print note and the
// printer's problem follow what it says.

#include "features/printers/domain/print_outcomes.h"
#include "features/printers/runtime/agent_client.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::common {
class Clock;
class Notifier;
} // namespace qiro::common

namespace qiro::app::printers {

// One job an agent took for an order, to be followed.
struct AcceptedPrintJob {
    QString orderId;
    QString jobId;
    QString address;
    std::optional<QString> key;
    QString printerKey; // the rule's printer id (the registry's record id)
    QString label;      // the printer's name as the user knows it
};

// A job the cloud queued for an order (the cloud's print request, when no
// local agent took the order): the branch's agent fetches it and knows it by
// this id, so the same agent is asked how it goes once it can be reached.
struct QueuedCloudJob {
    QString orderId;
    QString jobId;
    QString branchId;
    QString printerKey; // the rule's printer id, as for a local job
    QString label;
};

// Where the branch's agent answers, and the key it takes.
struct AgentAt {
    QString address;
    std::optional<QString> key;
};

// Persian for an agent's job state and error, naming the printer.
OrderPrintNote printNoteForJob(const QString &label, const AgentJobStatus &status);

class PrintJobFollower {
public:
    static constexpr std::chrono::milliseconds kPollEvery{500};
    static constexpr int kMaxPolls = 360; // three minutes

    PrintJobFollower(QiroPrintAgentClient client, common::Clock &clock, PrintOutcomeBook &book);
    // Ends every follow at its next wait.
    ~PrintJobFollower();
    PrintJobFollower(const PrintJobFollower &) = delete;
    PrintJobFollower &operator=(const PrintJobFollower &) = delete;

    void follow(AcceptedPrintJob job);

    // Finds the branch's agent for a cloud job (none while it cannot be reached).
    using Locate = std::function<QCoro::Task<std::optional<AgentAt>>(QString branchId)>;
    void setLocate(Locate locate) { locate_ = std::move(locate); }
    // A job the cloud queued: followed through the branch's agent, found
    // again while it cannot be reached, until printed or given up.
    void followCloud(QueuedCloudJob job);
    // Between two searches for an unreachable agent.
    static constexpr int kPollsPerLocate = 10;

private:
    QiroPrintAgentClient client_;
    QPointer<PrintOutcomeBook> book_;
    std::shared_ptr<common::Notifier> stop_;
    std::shared_ptr<bool> stopped_;
    Locate locate_;
};

} // namespace qiro::app::printers
