#include "core/device/package_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#ifndef QIRO_APP_NAME
#define QIRO_APP_NAME "QiroVendor"
#endif
#ifndef QIRO_APP_VERSION
#define QIRO_APP_VERSION ""
#endif
#ifndef QIRO_BUILD_NUMBER
#define QIRO_BUILD_NUMBER ""
#endif

namespace qiro::app {

std::optional<PackageInfo> PackageInfo::fromProductFile(const QString &installDir) {
    QFile file(QDir(installDir).filePath(QStringLiteral("qiro-product.json")));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject product = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    const QString version = product.value(QStringLiteral("version")).toString();
    const int build = product.value(QStringLiteral("build")).toInt();
    if (version.isEmpty() || build < 1) return std::nullopt;
    return PackageInfo{QStringLiteral(QIRO_APP_NAME), version, QString::number(build)};
}

PackageInfo PackageInfo::current() {
    // An installed tree (the folder above bin/) says in its product file which
    // release it is: the one the update helper verified and put in place.
    if (QCoreApplication::instance()) {
        QDir tree(QCoreApplication::applicationDirPath());
        if (tree.cdUp()) {
            if (auto installed = fromProductFile(tree.absolutePath())) return *installed;
        }
    }
    return PackageInfo{QStringLiteral(QIRO_APP_NAME), QStringLiteral(QIRO_APP_VERSION),
                       QStringLiteral(QIRO_BUILD_NUMBER)};
}

} // namespace qiro::app
