// The stand-in's staff actions of a seating (what the waiter's history tab
// lists), and the large sample floor of the centre branch: 130 tables over
// four sections with open dine-in orders past the first page of a list
// (the floor shows the first hundred tables).

#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDateTime>

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

struct SessionActionsStore {
    Json bySession = Json::object(); // session id -> list of actions
    int counter = 0;

    Json add(const QString &sessionId, const Json &body, const QDateTime &now) {
        Json action = Json::object({{"id", s(QStringLiteral("act-%1").arg(++counter))},
                                    {"table_session_id", s(sessionId)},
                                    {"table_id", body.value("table_id", Json())},
                                    {"action_type", body.value("action_type", std::string("note"))},
                                    {"action_label", body.value("action_label", std::string("یادداشت"))},
                                    {"employee_name", body.value("employee_name", std::string("مالک"))},
                                    {"notes", body.value("notes", Json())},
                                    {"created_at", s(now.toString(Qt::ISODateWithMs))}});
        const std::string key = sessionId.toStdString();
        if (!bySession.contains(key)) bySession[key] = Json::array();
        bySession[key].push_back(action);
        return action;
    }
};

} // namespace

void installWaiterRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<SessionActionsStore>();
    const QDateTime now = QDateTime::currentDateTime();
    st->add(QStringLiteral("ses-0001"),
            Json::object({{"table_id", "tbl-0103"}, {"action_type", "seated"}, {"action_label", "پذیرش مهمان"}}),
            now.addSecs(-40 * 60));
    keepStateInDatabase(
        cloud, QStringLiteral("waiter_routes"),
        [st] {
            return Json::object({{"sessions", st->bySession}, {"counter", st->counter}});
        },
        [&st](const Json &saved) {
            st->bySession = saved.value("sessions", st->bySession);
            st->counter = saved.value("counter", st->counter);
        });
    cloud.keepAlive(st);
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto authed = [c](const HttpRequest &r) { return c->authenticatedUser(r).has_value(); };

    f.answerWith("GET", "/v1/vendor/table-sessions/{id}/actions", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string key = r.param(QStringLiteral("id")).toStdString();
        return StandInCloud::ok(st->bySession.contains(key) ? st->bySession[key] : Json::array());
    });
    f.answerWith("POST", "/v1/vendor/table-sessions/{id}/actions", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json body = bodyOf(r);
        if (!body.contains("action_type") || !body["action_type"].is_string())
            return invalid("action_type", QStringLiteral("نوع فعالیت الزامی است."));
        return StandInCloud::ok(st->add(r.param(QStringLiteral("id")), body, c->now()));
    });
}

void seedStandInWaiterFloor(StandInCloud &cloud) {
    const QStringList tables = growStandInFloor(cloud, 130);
    // Open orders on thirty tables the floor shows (its first hundred), more
    // than one page of a hundred orders, once per data folder.
    if (claimStandInOrderSeed(cloud, QStringLiteral("waiter_floor")))
        addStandInDineInOrders(cloud, standin::kBranchCenterId, tables.mid(60, 30), 110);
}

} // namespace qiro::testkit
