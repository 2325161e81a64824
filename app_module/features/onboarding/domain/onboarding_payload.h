#pragma once

#include "common/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

// What the onboarding sends in one request; every text is trimmed by the page.
struct OnboardingPayload {
    QString firstName;
    QString lastName;
    QString venueName;
    QStringList venueTypes; // codes, in the order they were chosen
    QString branchName;
    QString address;
    QString province;
    QString city;
    std::optional<double> latitude;
    std::optional<double> longitude;
    QString description;
    QString phoneNumber;

    // {"profile", "venue", "branch"}; empty optional members are left out.
    common::json::Json toJson() const;
};

} // namespace qiro::app
