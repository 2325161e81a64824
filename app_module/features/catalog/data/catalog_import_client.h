#pragma once

// The cloud's import of a photographed or written menu: one file is parsed
// in an import session, and the reviewed result is committed once per
// operation id.

#include "common/json/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace qiro::app {
class CachedApiClient;
}

namespace qiro::app::catalog {

class CatalogImportClient {
public:
    using Json = common::json::Json;
    explicit CatalogImportClient(CachedApiClient &client) : client_(client) {}

    // The running or finished session of the venue; none when there is none.
    QCoro::Task<std::optional<Json>> getActiveImportSession(std::optional<QString> venueId);
    QCoro::Task<Json> parseMenuImport(QByteArray bytes, QString fileName, std::optional<QString> venueId);
    // The body carries its "operation_id": a retried commit is applied once.
    QCoro::Task<Json> commitMenuImport(Json body);
    QCoro::Task<void> cancelImportSession(QString sessionId);
    // The AI's description and dietary tags for a food by its name; the answer's data map.
    QCoro::Task<Json> draftFoodAssist(Json body);

private:
    CachedApiClient &client_;
};

} // namespace qiro::app::catalog
