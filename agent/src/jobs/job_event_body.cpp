#include "jobs/job_event_body.h"

#include "common/time/rfc3339.h"

#include <QUuid>

#include <algorithm>
#include <string>
#include <vector>

namespace qiro::agent {

using common::json::Json;

Json sortedKeys(const Json &value) {
    if (value.is_object()) {
        std::vector<std::string> keys;
        for (auto it = value.begin(); it != value.end(); ++it)
            keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        Json out = Json::object();
        for (const auto &k : keys)
            out[k] = sortedKeys(value.at(k));
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto &v : value)
            out.push_back(sortedKeys(v));
        return out;
    }
    return value;
}

Json makeJobEventBody(JobState state, const Json &details, const std::optional<QString> &deviceId,
                      const QDateTime &occurredAt) {
    Json body = Json::object();
    body["details"] = sortedKeys(details);
    body["device_id"] = deviceId ? deviceId->toStdString() : std::string();
    body["event_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    body["occurred_at"] = common::time::formatRfc3339(occurredAt.toUTC()).toStdString();
    body["state"] = jobStateLowerText(state).toStdString();
    return body;
}

Json errorDetails(const QString &code, const QString &message) {
    Json d = Json::object();
    d["error_code"] = code.toStdString();
    d["error_message"] = message.toStdString();
    return d;
}

} // namespace qiro::agent
