#include "features/support/data/support_repository.h"

#include "core/errors/api_response.h"
#include "core/networking/api_client.h"
#include "core/networking/api_path.h"

namespace qiro::app::support {

Json SupportRepository::ticketsQuery(int page, const std::optional<QString> &search, const QString &status) {
    Json q = Json::object({{"page", page}, {"per_page", kPerPage}});
    if (!status.isEmpty() && status != QLatin1String("all")) q["status"] = status.toStdString();
    if (search) {
        const QString trimmed = search->trimmed();
        if (!trimmed.isEmpty()) q["search"] = trimmed.toStdString();
    }
    return q;
}

Json SupportRepository::createBody(const NewTicket &t) {
    Json body = Json::object();
    body["subject"] = t.subject.toStdString();
    body["category"] = t.categoryKey.toStdString();
    body["message"] = t.message.toStdString();
    if (t.branchId && !t.branchId->isEmpty()) body["branch_id"] = t.branchId->toStdString();
    if (!t.priorityKey.isEmpty()) body["priority"] = t.priorityKey.toStdString();
    if (!t.attachments.isEmpty()) {
        Json list = Json::array();
        for (const Json &a : t.attachments)
            list.push_back(a);
        body["attachments"] = list;
    }
    return body;
}

QCoro::Task<SupportSummary> SupportRepository::getSummary() {
    const QString path = QStringLiteral("/v1/vendor/support/summary");
    const ApiResponse<> answer = co_await api_.get(path);
    if (!answer.data.is_object()) co_return SupportSummary{};
    co_return SupportSummary::fromJson(answer.data);
}

QCoro::Task<TicketPage> SupportRepository::getTickets(int page, std::optional<QString> search, QString status) {
    const QString path = QStringLiteral("/v1/vendor/support/tickets");
    const Json query = ticketsQuery(page, search, status);
    const ApiResponse<> answer = co_await api_.get(path, query);
    TicketPage out;
    if (answer.data.is_array())
        for (const Json &t : answer.data)
            if (t.is_object()) out.items << SupportTicket::fromJson(t);
    out.currentPage = page;
    out.total = static_cast<int>(out.items.size());
    if (answer.meta.is_object()) {
        const Json &m = answer.meta;
        const auto num = [&m](const char *k, int fallback) {
            return m.contains(k) && m[k].is_number() ? static_cast<int>(m[k].get<double>()) : fallback;
        };
        out.currentPage = num("current_page", page);
        const int last = num("last_page", page);
        out.total = num("total", out.total);
        out.hasMore = out.currentPage < last;
    }
    co_return out;
}

QCoro::Task<SupportTicket> SupportRepository::closeTicket(QString ticketId) {
    const QString path =
        QStringLiteral("/v1/vendor/support/tickets/") + apiPathSegment(ticketId) + QStringLiteral("/close");
    const ApiResponse<> answer = co_await api_.patch(path);
    if (!answer.data.is_object()) throw SupportReadError(QStringLiteral("Failed to close support ticket"));
    co_return SupportTicket::fromJson(answer.data);
}

QCoro::Task<SupportTicket> SupportRepository::createTicket(NewTicket ticket) {
    const QString path = QStringLiteral("/v1/vendor/support/tickets");
    const Json body = createBody(ticket);
    const ApiResponse<> answer = co_await api_.post(path, body);
    if (!answer.data.is_object()) throw SupportReadError(QStringLiteral("Failed to create support ticket"));
    co_return SupportTicket::fromJson(answer.data);
}

QCoro::Task<SupportMessage> SupportRepository::replyTicket(QString ticketId, QString message, QList<Json> attachments,
                                                           QString idempotencyKey) {
    const QString path =
        QStringLiteral("/v1/vendor/support/tickets/") + apiPathSegment(ticketId) + QStringLiteral("/reply");
    Json body = Json::object({{"message", message.toStdString()}});
    if (!attachments.isEmpty()) {
        Json list = Json::array();
        for (const Json &a : attachments)
            list.push_back(a);
        body["attachments"] = list;
    }
    ApiClient::Headers headers;
    headers.insert(QStringLiteral("Idempotency-Key"), idempotencyKey);
    const ApiResponse<> answer = co_await api_.postWithHeaders(path, body, headers);
    if (!answer.data.is_object()) throw SupportReadError(QStringLiteral("Failed to send reply to support ticket"));
    co_return SupportMessage::fromJson(answer.data);
}

QCoro::Task<TicketDetail> SupportRepository::getTicketDetail(QString ticketId) {
    const QString path = QStringLiteral("/v1/vendor/support/tickets/") + apiPathSegment(ticketId);
    const ApiResponse<> answer = co_await api_.get(path);
    if (!answer.data.is_object()) throw SupportReadError(QStringLiteral("Failed to load support ticket details"));
    TicketDetail d;
    d.ticket = SupportTicket::fromJson(answer.data);
    if (answer.data.contains("messages") && answer.data["messages"].is_array())
        for (const Json &m : answer.data["messages"])
            if (m.is_object()) d.messages << SupportMessage::fromJson(m);
    co_return d;
}

} // namespace qiro::app::support
