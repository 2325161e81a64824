#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include "common/json/json.h"

#include <QHash>

namespace qiro::testkit {

namespace {

using common::json::Json;

// The print requests the cloud queued, one per idempotency key.
struct CloudPrintStore {
    QHash<QString, Json> answers;
};

} // namespace

// The order print request: the cloud queues the order's print jobs for the
// branch's agents. A repeated attempt (same "X-Idempotency-Key") answers the
// first answer again and queues nothing more.
void installCloudPrintRoutes(StandInCloud &cloud) {
    StandInCloud *c = &cloud;
    auto store = std::make_shared<CloudPrintStore>();
    cloud.keepAlive(store);
    cloud.fake().answerWith("POST", "/v1/vendor/orders/{id}/print", [c, store](const HttpRequest &r) {
        if (!c->authenticatedUser(r)) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        Json body = Json::object();
        try {
            if (!r.body.isEmpty()) body = common::json::parseStrict(r.body);
        } catch (const std::exception &) {
            return StandInCloud::error(422, QStringLiteral("The given data was invalid."));
        }
        const QString key = QString::fromUtf8(r.header("X-Idempotency-Key"));
        if (!key.isEmpty() && store->answers.contains(key)) return StandInCloud::ok(store->answers.value(key));
        Json answer = Json::object();
        answer["order_id"] = r.param(QStringLiteral("id")).toStdString();
        const auto printers = body.find("eligible_printer_ids");
        const qint64 count = printers != body.end() && printers->is_array() && !printers->empty()
                                 ? static_cast<qint64>(printers->size())
                                 : 1;
        answer["queued_jobs_count"] = count;
        answer["attempt_id"] = body.value("attempt_id", key.toStdString());
        if (!key.isEmpty()) store->answers.insert(key, answer);
        c->say(QStringLiteral("print request for order %1 queued (%2 jobs)")
                   .arg(r.param(QStringLiteral("id")))
                   .arg(count));
        return StandInCloud::ok(answer);
    });
}

} // namespace qiro::testkit
