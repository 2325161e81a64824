#pragma once

// Following the jobs an agent took for an order: the agent is asked how each
// goes until it is printed or given up, and the order's print note and the
// printer's problem follow what it says.

#include "features/printers/domain/print_outcomes.h"
#include "features/printers/runtime/agent_client.h"

#include <QPointer>

#include <chrono>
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

private:
    QiroPrintAgentClient client_;
    QPointer<PrintOutcomeBook> book_;
    std::shared_ptr<common::Notifier> stop_;
    std::shared_ptr<bool> stopped_;
};

} // namespace qiro::app::printers
