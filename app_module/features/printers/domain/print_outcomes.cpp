/*
 * Keeps in memory one note per order and the last problem text per printer. The orchestrator's
 * answer and the agent's job reports take separate entries, but both end in setNote, which stamps
 * the time and emits orderChanged. Job reports are first stored by printer and merged, so the note
 * covers the order's whole print. A successful new answer erases those stored jobs, so it has to
 * be recorded before the reports of its own jobs.
 */
#include "features/printers/domain/print_outcomes.h"

#include <QStringList>

namespace qiro::app::printers {

std::optional<OrderPrintNote> PrintOutcomeBook::forOrder(const QString &orderId) const {
    const auto it = orders_.find(orderId);
    if (it == orders_.end()) return std::nullopt;
    return it->second;
}

std::optional<QString> PrintOutcomeBook::problemOf(const QString &printerKey) const {
    const auto it = printerProblems_.find(printerKey);
    if (it == printerProblems_.end()) return std::nullopt;
    return it->second;
}

// An empty order id stores nothing and emits nothing. The time the caller set is replaced, and the
// signal goes out after the map holds the note, so a slot that calls forOrder reads the new one.
void PrintOutcomeBook::setNote(const QString &orderId, OrderPrintNote note) {
    if (orderId.isEmpty()) return;
    note.at = QDateTime::currentDateTime();
    orders_[orderId] = std::move(note);
    emit orderChanged(orderId);
}

namespace {

// The note of an order's print over its printers: one line for those that
// printed ("فیش روی «A» و «B» چاپ شد."), then each other printer's own words.
OrderPrintNote combinedNote(const std::map<QString, OrderPrintNote> &jobs) {
    // The worst kind wins for the whole order: with A printed (0) and B failing (3) the merged
    // note is failing, and isProblem() is true although one ticket came out.
    static const auto severity = [](OrderPrintNote::Kind k) {
        switch (k) {
        case OrderPrintNote::Kind::failed: return 5;
        case OrderPrintNote::Kind::uncertain: return 4;
        case OrderPrintNote::Kind::failing: return 3;
        case OrderPrintNote::Kind::sent: return 2;
        case OrderPrintNote::Kind::notPrinted: return 1;
        case OrderPrintNote::Kind::printed: return 0;
        }
        return 0;
    };
    OrderPrintNote combined;
    combined.kind = OrderPrintNote::Kind::printed;
    QStringList printed, others;
    // The map is ordered by key, so the lines keep their order whichever printer reports first.
    for (const auto &[key, note] : jobs) {
        if (severity(note.kind) > severity(combined.kind)) combined.kind = note.kind;
        // A printed note without a printer name cannot join the shared line, so its own text is
        // shown instead.
        if (note.kind == OrderPrintNote::Kind::printed && !note.printer.isEmpty())
            printed << note.printer;
        else
            others << note.text;
    }
    QStringList lines;
    // With A, B and C printed, mid(0, 2) gives A and B for %1 and C goes to %2. The two-argument
    // arg() fills both places in one pass, so a printer name that contains "%2" stays as it is.
    if (printed.size() == 1)
        lines << QStringLiteral("فیش روی %1 چاپ شد.").arg(printed.first());
    else if (printed.size() > 1)
        lines << QStringLiteral("فیش روی %1 و %2 چاپ شد.")
                     .arg(printed.mid(0, printed.size() - 1).join(QStringLiteral("، ")), printed.last());
    lines << others;
    combined.text = lines.join(u'\n');
    return combined;
}

} // namespace

void PrintOutcomeBook::recordResult(const QString &orderId, const PrintResult &result) {
    // A new print of the order: what its earlier jobs said no longer stands.
    if (result.success && result.deliveryMode != PrintDeliveryMode::alreadyPrinted) jobs_.erase(orderId);
    OrderPrintNote note;
    if (result.success && result.deliveryMode == PrintDeliveryMode::alreadyPrinted) {
        // A repeat the duplicate guard stopped: the earlier note still says what happened.
        if (orders_.count(orderId)) return;
        // The maps start empty with each run, so a repeat can arrive for an order that has no note
        // yet.
        note.kind = OrderPrintNote::Kind::sent;
        note.text = result.message.value_or(QStringLiteral("فیش این سفارش قبلاً ارسال شده است."));
    } else if (result.success && result.deliveryMode == PrintDeliveryMode::cloudFallback) {
        note.kind = OrderPrintNote::Kind::sent;
        note.text = QStringLiteral("سرویس چاپ محلی در دسترس نبود؛ دستور چاپ به سرور ابری سپرده شد.");
    } else if (result.success) {
        note.kind = OrderPrintNote::Kind::sent;
        QStringList to = result.acceptedDestinations;
        // One printer that takes the receipt and the kitchen ticket is named once.
        to.removeDuplicates();
        note.text = to.isEmpty() ? QStringLiteral("فیش به سرویس چاپ ارسال شد.")
                                 : QStringLiteral("فیش به سرویس چاپ ارسال شد (%1).").arg(to.join(QStringLiteral("، ")));
    } else if (!result.error && result.deliveryMode == PrintDeliveryMode::alreadyPrinted) {
        // alreadyPrinted is also the default mode of a PrintResult, so the absent error is what
        // tells the gate from a failure.
        note.kind = OrderPrintNote::Kind::notPrinted; // the status gate: nothing to say as a failure
        note.text = result.message.value_or(QString());
        if (note.text.isEmpty()) return;
    } else {
        note.kind = OrderPrintNote::Kind::failed;
        note.text = result.error.value_or(result.message.value_or(QStringLiteral("چاپ سفارش انجام نشد.")));
    }
    setNote(orderId, std::move(note));
}

void PrintOutcomeBook::recordJob(const QString &orderId, const QString &printerKey, OrderPrintNote note) {
    if (!printerKey.isEmpty()) {
        const auto it = printerProblems_.find(printerKey);
        const bool had = it != printerProblems_.end();
        // The same problem reported again emits nothing; only a new or changed text does. Sent and
        // uncertain reports neither set nor clear a printer's problem.
        if (note.isProblem() && (!had || it->second != note.text)) {
            printerProblems_[printerKey] = note.text;
            emit printersChanged();
        } else if (note.kind == OrderPrintNote::Kind::printed && had) {
            printerProblems_.erase(it);
            emit printersChanged();
        }
    }
    auto &jobs = jobs_[orderId];
    // Taken before the note is moved away. A later report for the same key replaces the earlier
    // one, so a printer that goes from failing to printed leaves one line.
    const QString key = printerKey.isEmpty() ? note.printer : printerKey;
    jobs[key] = std::move(note);
    setNote(orderId, combinedNote(jobs));
}

} // namespace qiro::app::printers
