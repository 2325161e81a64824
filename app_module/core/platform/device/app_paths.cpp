#include "core/platform/device/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace qiro::app {

namespace {

std::optional<QString> nonEmpty(const QString &path) {
    if (path.isEmpty()) return std::nullopt;
    return QDir::cleanPath(path);
}

} // namespace

std::optional<QString> SystemAppPaths::appSupportDirectory() const {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return std::nullopt;
    return nonEmpty(base + QStringLiteral("/qiro/vendor"));
}

std::optional<QString> SystemAppPaths::documentsDirectory() const {
    return nonEmpty(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

std::optional<QString> SystemAppPaths::keyDirectory() const {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) return std::nullopt;
    return nonEmpty(base + QStringLiteral("/qiro/keys"));
}

FixedAppPaths::FixedAppPaths(const QString &root)
    : appSupport_(root + QStringLiteral("/support")),
      documents_(root + QStringLiteral("/documents")),
      keys_(root + QStringLiteral("/keys")) {}

std::optional<QString> FixedAppPaths::appSupportDirectory() const { return nonEmpty(appSupport_); }
std::optional<QString> FixedAppPaths::documentsDirectory() const { return nonEmpty(documents_); }
std::optional<QString> FixedAppPaths::keyDirectory() const { return nonEmpty(keys_); }

} // namespace qiro::app
