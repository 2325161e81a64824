/*
 * Turns what a print agent reports about a job into a Persian note for the order, and polls the
 * agent so that the note keeps up with the job. printNoteForJob maps one status to one note.
 * follow and followCloud each spawn a coroutine that waits, asks the agent for the job's status
 * and hands a changed result to the outcome book. These coroutines can outlive the follower, so
 * they share its stop flag and notifier and check the flag before they touch the book.
 */
#include "features/printers/runtime/print_outcomes.h"

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"

namespace qiro::app::printers {

namespace {

QString outcomePrinterName(const QString &label) {
    return QStringLiteral("«") + (label.isEmpty() ? QStringLiteral("چاپگر") : label) + QStringLiteral("»");
}

} // namespace

// The order of the tests decides the note: printed wins over any error code, then comes the
// uncertain restart case, and after that the kind starts as failed for a final status and failing
// otherwise. The text branches below can still change that kind.
OrderPrintNote printNoteForJob(const QString &label, const AgentJobStatus &status) {
    OrderPrintNote note;
    const QString printer = outcomePrinterName(label);
    note.printer = printer;
    if (status.isPrinted()) {
        note.kind = OrderPrintNote::Kind::printed;
        note.text = QStringLiteral("فیش روی %1 چاپ شد.").arg(printer);
        return note;
    }
    const QString code = status.errorCode.value_or(QString());
    if (code == QLatin1String("RESTART_RECONCILIATION_REQUIRED")) {
        // The agent stopped while this job was printing: the ticket may be out
        // whole, and a blind reprint gives the kitchen two.
        note.kind = OrderPrintNote::Kind::uncertain;
        note.text =
            QStringLiteral(
                "ممکن است فیش روی %1 چاپ شده باشد: سرویس چاپ هنگام چاپ آن متوقف شد. پیش از چاپ دوباره، چاپگر را نگاه کنید.")
                .arg(printer);
        return note;
    }
    const bool gaveUp = status.isFinal();
    note.kind = gaveUp ? OrderPrintNote::Kind::failed : OrderPrintNote::Kind::failing;
    // The agent's own words for a printer it could not connect to.
    const QString message = status.errorMessage.value_or(QString());
    // Both fragments of the timeout message must be present, so a message that only mentions a
    // connection to the printer is not taken for an outage. The flag counts only together with
    // SUBMIT_FAILED.
    const bool noConnection = message.contains(QLatin1String("Failed to connect to printer at ")) ||
                              (message.contains(QLatin1String("Connection to printer at ")) &&
                               message.contains(QLatin1String(" timed out after ")));
    // Unreachable printers are tested before the general SUBMIT_FAILED branch. That code with
    // "Failed to connect to printer at " in the message gives the switched-off text; the same code
    // with another message gives the paper-and-cover text. The duplicate and queued branches
    // replace the whole note, kind included.
    if (code == QLatin1String("PRINTER_UNAVAILABLE") || code == QLatin1String("PROBE_ERROR") ||
        (code == QLatin1String("SUBMIT_FAILED") && noConnection))
        note.text = QStringLiteral("چاپگر %1 در دسترس نیست (خاموش یا قطع است).").arg(printer);
    else if (code == QLatin1String("SUBMIT_FAILED"))
        note.text = QStringLiteral("چاپگر %1 فیش را نگرفت؛ کاغذ، درِ چاپگر و اتصال آن را بررسی کنید.").arg(printer);
    else if (code == QLatin1String("PRINTER_NOT_FOUND"))
        note.text = QStringLiteral("چاپگر %1 در سرویس چاپ تعریف نشده است.").arg(printer);
    else if (status.state == QLatin1String("WAITING_FOR_PRINTER"))
        note.text = QStringLiteral("فیش منتظر چاپگر %1 است؛ کاغذ و درِ چاپگر را بررسی کنید.").arg(printer);
    else if (code == QLatin1String("DUPLICATE_PRINT_SUPPRESSED"))
        note = {OrderPrintNote::Kind::printed, QStringLiteral("این فیش قبلاً روی %1 چاپ شده بود.").arg(printer), {}};
    else if (!code.isEmpty() || gaveUp)
        note.text = QStringLiteral("چاپ روی %1 انجام نشد.").arg(printer);
    else
        note = {OrderPrintNote::Kind::sent, QStringLiteral("فیش در صف چاپگر %1 است.").arg(printer), {}};
    // A suppressed duplicate can be final too, but its kind is printed by now, so the kind test
    // keeps the sentence about giving up off that note.
    if (gaveUp && note.kind == OrderPrintNote::Kind::failed)
        note.text += QStringLiteral(" سرویس چاپ دیگر تلاش نمی‌کند.");
    // The agent keeps the ticket and tries again: no reprint is needed.
    const bool outage = code == QLatin1String("PRINTER_UNAVAILABLE") || code == QLatin1String("PROBE_ERROR") ||
                        (code == QLatin1String("SUBMIT_FAILED") && noConnection) ||
                        status.state == QLatin1String("WAITING_FOR_PRINTER");
    if (!gaveUp && note.kind == OrderPrintNote::Kind::failing && outage)
        note.text += QStringLiteral(
            " وقتی چاپگر دوباره آماده شود، فیش خودبه‌خود چاپ می‌شود.");
    return note;
}

PrintJobFollower::PrintJobFollower(QiroPrintAgentClient client, common::Clock &clock, PrintOutcomeBook &book)
    : client_(std::move(client)),
      book_(&book),
      stop_(std::make_shared<common::Notifier>(&clock)),
      stopped_(std::make_shared<bool>(false)) {}

// The flag is set before the notifier wakes the waiting coroutines, so each finds it set and
// returns instead of polling once more.
PrintJobFollower::~PrintJobFollower() {
    *stopped_ = true;
    stop_->notifyAll();
}

void PrintJobFollower::follow(AcceptedPrintJob job) {
    // The coroutine captures copies and shared pointers but not this, because it may still be
    // suspended when the follower is destroyed. The QPointer turns null if the book goes first.
    const QiroPrintAgentClient client = client_;
    QPointer<PrintOutcomeBook> book = book_;
    std::shared_ptr<common::Notifier> stop = stop_;
    std::shared_ptr<bool> stopped = stopped_;
    common::spawn(
        [client, book, stop, stopped, job]() -> QCoro::Task<void> {
            QString last;
            for (int poll = 0; poll < kMaxPolls; ++poll) {
                co_await stop->wait(kPollEvery);
                if (*stopped || !book) co_return;
                std::optional<AgentJobStatus> status;
                try {
                    status = co_await client.jobStatus(job.address, job.jobId, job.key);
                } catch (const std::exception &) {
                    co_return; // the agent no longer takes this key: nothing more to learn
                }
                if (*stopped || !book) co_return;
                if (!status) continue;
                // seen always holds a slash, so it never equals the empty last and the first
                // status is always recorded. Later ones are recorded when the state or the code
                // changes; a new message alone is not a change.
                const QString seen = status->state + QLatin1Char('/') + status->errorCode.value_or(QString());
                if (seen != last) {
                    last = seen;
                    book->recordJob(job.orderId, job.printerKey, printNoteForJob(job.label, *status));
                }
                if (status->isFinal()) co_return;
            }
        },
        QStringLiteral("follow print job"));
}

// Needs setLocate to have been called first: without a search function or a job id no coroutine
// starts.
void PrintJobFollower::followCloud(QueuedCloudJob job) {
    if (!locate_ || job.jobId.isEmpty()) return;
    const QiroPrintAgentClient client = client_;
    QPointer<PrintOutcomeBook> book = book_;
    std::shared_ptr<common::Notifier> stop = stop_;
    std::shared_ptr<bool> stopped = stopped_;
    const Locate locate = locate_;
    common::spawn(
        [client, book, stop, stopped, locate, job]() -> QCoro::Task<void> {
            QString last;
            std::optional<AgentAt> at;
            for (int poll = 0; poll < kMaxPolls; ++poll) {
                co_await stop->wait(kPollEvery);
                if (*stopped || !book) co_return;
                // The search runs on polls 0, 10, 20 and so on, about five seconds apart at 500 ms
                // a poll. An agent lost on poll 13 is searched for again on poll 20.
                if (!at) {
                    // The agent was out of reach when the cloud took the order: look
                    // again now and then, not on every poll.
                    if (poll % kPollsPerLocate != 0) continue;
                    try {
                        at = co_await locate(job.branchId);
                    } catch (const std::exception &) {
                        at.reset();
                    }
                    if (*stopped || !book) co_return;
                    if (!at) continue;
                }
                std::optional<AgentJobStatus> status;
                try {
                    status = co_await client.jobStatus(at->address, job.jobId, at->key);
                } catch (const std::exception &) {
                    at.reset(); // another key or another agent: found again
                    continue;
                }
                if (*stopped || !book) co_return;
                if (!status) continue; // not fetched from the cloud yet, or no answer
                // last survives a change of agent, so the same status from a newly found one is
                // not recorded twice.
                const QString seen = status->state + QLatin1Char('/') + status->errorCode.value_or(QString());
                if (seen != last) {
                    last = seen;
                    book->recordJob(job.orderId, job.printerKey, printNoteForJob(job.label, *status));
                }
                if (status->isFinal()) co_return;
            }
        },
        QStringLiteral("follow cloud print job"));
}

} // namespace qiro::app::printers
