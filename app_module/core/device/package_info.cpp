#include "core/device/package_info.h"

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

PackageInfo PackageInfo::current() {
    return PackageInfo{QStringLiteral(QIRO_APP_NAME), QStringLiteral(QIRO_APP_VERSION),
                       QStringLiteral(QIRO_BUILD_NUMBER)};
}

} // namespace qiro::app
