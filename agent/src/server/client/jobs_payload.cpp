#include "server/client/jobs_payload.h"

#include "db/agent_error.h"

#include <QLoggingCategory>

namespace qiro::agent {

Q_DECLARE_LOGGING_CATEGORY(lcServerClient)

namespace {

// Each job is read on its own: one malformed job is logged and skipped, and
// the others of the same list still reach the intake.
std::vector<ServerPrintJob> readJobList(const Json &array) {
    std::vector<ServerPrintJob> jobs;
    jobs.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            jobs.push_back(ServerPrintJob::fromJson(array[i]));
        } catch (const std::exception &e) {
            const Json *id = array[i].is_object() ? common::json::findMember(array[i], "id") : nullptr;
            qCWarning(lcServerClient).noquote()
                << QStringLiteral("Skipping malformed job %1 (id %2) in the server's job list: %3")
                       .arg(i)
                       .arg(id ? QString::fromStdString(common::json::dumpOrdered(*id)) : QStringLiteral("missing"),
                            QString::fromUtf8(e.what()));
        }
    }
    return jobs;
}

} // namespace

std::vector<ServerPrintJob> parseJobsPayload(const Json &document) {
    if (document.is_array()) return readJobList(document);
    qCDebug(lcServerClient).noquote() << QStringLiteral("Could not parse direct job array: not a list");
    if (document.is_object()) {
        const Json *list = common::json::findMember(document, "jobs");
        if (!list) list = common::json::findMember(document, "data");
        if (list && list->is_array()) return readJobList(*list);
        if (list)
            qCWarning(lcServerClient).noquote()
                << QStringLiteral("Could not parse jobs from data/jobs property: not a list");
    }
    const QString message = QStringLiteral("Failed to parse jobs payload from server: ") +
                            QString::fromStdString(common::json::dumpOrdered(document));
    qCCritical(lcServerClient).noquote() << message;
    throw AgentError::internal(message);
}

} // namespace qiro::agent
