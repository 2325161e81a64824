/*
 * Nests the flat onboarding fields into the three JSON objects of the request body.
 */
#include "features/onboarding/domain/onboarding_payload.h"

namespace qiro::app {

using common::json::Json;

namespace {
// Converts to UTF-8, which keeps Persian text intact.
std::string s(const QString &t) { return t.toStdString(); }
} // namespace

Json OnboardingPayload::toJson() const {
    Json profile = Json::object();
    profile["first_name"] = s(firstName);
    profile["last_name"] = s(lastName);
    Json venue = Json::object();
    venue["name"] = s(venueName);
    // Stays an empty array, not a missing member, when no type was chosen.
    Json types = Json::array();
    for (const QString &t : venueTypes)
        types.push_back(s(t));
    venue["types"] = types;
    if (!description.isEmpty()) venue["description"] = s(description);
    Json branch = Json::object();
    branch["name"] = s(branchName);
    branch["address"] = s(address);
    branch["province"] = s(province);
    branch["city"] = s(city);
    // Tests for presence, not value, so a coordinate of 0.0 is still sent. Each coordinate is
    // tested by itself.
    if (latitude) branch["latitude"] = *latitude;
    if (longitude) branch["longitude"] = *longitude;
    if (!phoneNumber.isEmpty()) branch["phone_number"] = s(phoneNumber);
    Json body = Json::object();
    body["profile"] = profile;
    body["venue"] = venue;
    body["branch"] = branch;
    return body;
}

} // namespace qiro::app
