#pragma once

// The support desk's cloud routes: the summary, the paged ticket list, one
// ticket with its conversation, and creating, answering and closing tickets.

#include "features/support/data/support_models.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::support {

struct TicketPage {
    QList<SupportTicket> items;
    int currentPage = 1;
    bool hasMore = false;
    int total = 0;
};

struct NewTicket {
    QString subject;
    QString categoryKey;
    QString message;
    std::optional<QString> branchId;
    QString priorityKey;
    QList<Json> attachments;
};

class SupportRepository {
public:
    static constexpr int kPerPage = 15;
    explicit SupportRepository(ApiClient &api) : api_(api) {}

    QCoro::Task<SupportSummary> getSummary();
    // Status "all" or empty sends no status; a blank search sends none.
    QCoro::Task<TicketPage> getTickets(int page, std::optional<QString> search, QString status);
    QCoro::Task<SupportTicket> closeTicket(QString ticketId);
    QCoro::Task<SupportTicket> createTicket(NewTicket ticket);
    // The reply's own id travels as its idempotency key: a retry of a reply
    // the cloud stored (its answer lost) is not stored twice.
    QCoro::Task<SupportMessage> replyTicket(QString ticketId, QString message, QList<Json> attachments,
                                            QString idempotencyKey);
    QCoro::Task<TicketDetail> getTicketDetail(QString ticketId);

    static Json createBody(const NewTicket &ticket);
    static Json ticketsQuery(int page, const std::optional<QString> &search, const QString &status);

private:
    ApiClient &api_;
};

} // namespace qiro::app::support
