#include "server/client/jobs_payload.h"

#include "db/agent_error.h"

#include <QLoggingCategory>

namespace qiro::agent {

Q_DECLARE_LOGGING_CATEGORY(lcServerClient)

std::vector<ServerPrintJob> parseJobsPayload(const Json &document) {
    try {
        return ServerPrintJob::listFromJson(document);
    } catch (const std::exception &e) {
        qCDebug(lcServerClient).noquote() << QStringLiteral("Could not parse direct job array: ") + QString::fromUtf8(e.what());
    }
    if (document.is_object()) {
        const Json *list = common::json::findMember(document, "jobs");
        if (!list)
            list = common::json::findMember(document, "data");
        if (list) {
            try {
                return ServerPrintJob::listFromJson(*list);
            } catch (const std::exception &e) {
                qCWarning(lcServerClient).noquote()
                    << QStringLiteral("Could not parse jobs from data/jobs property: ") + QString::fromUtf8(e.what());
            }
        }
    }
    const QString message = QStringLiteral("Failed to parse jobs payload from server: ")
        + QString::fromStdString(common::json::dumpOrdered(document));
    qCCritical(lcServerClient).noquote() << message;
    throw AgentError::internal(message);
}

} // namespace qiro::agent
