#pragma once

// What became of an order's prints, as the user is told it: the
// orchestrator's answer ("sent" only once an agent took the job), then what
// the agent reports of each job it took (printed, or failing because the
// printer is offline or took nothing). The printers page reads the last
// problem of each printer from here too.

#include "features/printers/domain/print_result.h"

#include <QDateTime>
#include <QObject>

#include <map>
#include <optional>

namespace qiro::app::printers {

struct OrderPrintNote {
    // uncertain: the agent stopped while it printed the job; the ticket may
    // be out, and only a look at the printer tells.
    enum class Kind { sent, printed, failing, failed, notPrinted, uncertain };
    Kind kind = Kind::sent;
    QString text; // Persian, for the order's detail
    QDateTime at;
    QString printer; // «name» of the printer a job's note speaks of; empty for the orchestrator's

    bool isProblem() const { return kind == Kind::failing || kind == Kind::failed; }
};

class PrintOutcomeBook : public QObject {
    Q_OBJECT
public:
    explicit PrintOutcomeBook(QObject *parent = nullptr) : QObject(parent) {}

    std::optional<OrderPrintNote> forOrder(const QString &orderId) const;
    // The last problem the agent reported on a printer, until it prints again.
    std::optional<QString> problemOf(const QString &printerKey) const;

    // The orchestrator's answer for an order.
    void recordResult(const QString &orderId, const PrintResult &result);
    // What the agent says of one job it took for the order, on that printer.
    // The order's note then speaks of every printer of its last print.
    void recordJob(const QString &orderId, const QString &printerKey, OrderPrintNote note);

signals:
    void orderChanged(const QString &orderId);
    void printersChanged();

private:
    void setNote(const QString &orderId, OrderPrintNote note);

    std::map<QString, OrderPrintNote> orders_;
    // The jobs of each order's last print, by printer.
    std::map<QString, std::map<QString, OrderPrintNote>> jobs_;
    std::map<QString, QString> printerProblems_;
};

} // namespace qiro::app::printers
