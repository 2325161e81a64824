#pragma once

// Settings lookup: the environment ("QIRO_" and the key in upper case), else
// the settings table (key as is), else the compiled-in default.

#include "cloud_link/cloud_link_settings.h"
#include "db/db_pool.h"

#include <QString>

#include <chrono>
#include <optional>

namespace qiro::agent {

QString settingEnvironmentName(const QString &key);

// The text of a setting; a quoted settings value loses its quotes.
std::optional<QString> lookupSetting(const DbPool *pool, const QString &key);
QString settingText(const DbPool *pool, const QString &key, const QString &fallback);
// A duration in milliseconds; a value that is not a positive whole number
// falls back to the default (and is logged).
std::chrono::milliseconds settingMillis(const DbPool *pool, const QString &key, std::chrono::milliseconds fallback);

// Every schedule of the cloud link, looked up one by one.
CloudLinkSettings loadCloudLinkSettings(const DbPool *pool);

} // namespace qiro::agent
