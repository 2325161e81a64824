#pragma once

#include <QString>

namespace qiro::app {

// The app's package facts, fixed when the app is built.
struct PackageInfo {
    QString appName;
    QString version;
    QString buildNumber;

    static PackageInfo current();
};

} // namespace qiro::app
