#pragma once

// What the sign-in routes share with the other account routes (password
// reset, onboarding) of the stand-in cloud.

#include "common/json/json.h"
#include "testkit/cloud/fake_cloud.h"

#include <QString>

#include <optional>

namespace qiro::testkit {

class StandInCloud;

namespace authroutes {

// Digits of any script to ASCII, separators dropped.
QString normalizePhone(QString phone);
// The request's JSON object (an empty object when it is not one).
common::json::Json body(const HttpRequest &request);
// The account part of a session answer: user, vendor, roles, onboarding and settings.
common::json::Json accountJson(StandInCloud &cloud, const QString &userId);
// A session answer with fresh tokens.
common::json::Json sessionJson(StandInCloud &cloud, const QString &userId);
std::optional<QString> userByPhone(StandInCloud &cloud, const QString &phone);
// The 422 answer for a missing or unknown phone number, or nothing when a user has it.
std::optional<HttpResponse> refusePhone(StandInCloud &cloud, const QString &phone);
// {"<field>": ["<message>"]}
common::json::Json fieldErrors(const char *fieldName, const QString &message);

} // namespace authroutes
} // namespace qiro::testkit
