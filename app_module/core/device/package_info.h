#pragma once

#include <QString>

#include <optional>

namespace qiro::app {

// The app's package facts: those of the installed release when the program
// runs from an installed tree, else those fixed when the app was built.
struct PackageInfo {
    QString appName;
    QString version;
    QString buildNumber;

    static PackageInfo current();
    // The release named by an installed tree's "qiro-product.json".
    static std::optional<PackageInfo> fromProductFile(const QString &installDir);
};

} // namespace qiro::app
