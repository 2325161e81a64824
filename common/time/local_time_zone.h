#pragma once

// glibc's local-time conversions (localtime_r, and so QDateTime's local
// time) call tzset, which stats /etc/localtime on every call while TZ is
// unset. Naming that same file in TZ once at start keeps the zone (Qt reads
// ":/etc/localtime" as the system zone too) and ends the per-call check;
// the price is that a change of the system's zone shows after a restart.

#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

namespace qiro::common {

inline void pinLocalTimeZoneFile() {
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime"))) return;
    qputenv("TZ", ":/etc/localtime");
    ::tzset();
}

} // namespace qiro::common
