#pragma once

// The activity log's words for its machine names: category labels, action
// icons and colours, platforms, field labels, shown values, the before/after
// rows of a change and the day groups of the list.

#include "core/theme/app_theme.h"
#include "features/activity_log/data/activity_log_models.h"
#include "shared/widgets/app_icons.h"

#include <QColor>

namespace qiro::app::activity {

QString categoryCardLabel(const QString &category);
// The card's mark of a category (a generic one for any other).
AppIcon categoryCardIcon(const QString &category);
QString categorySheetLabel(const QString &category);
// Icon names: "login", "logout", "add", "delete", "edit", "history".
QString cardActionIcon(const QString &action);
QString sheetActionIcon(const QString &action);
QColor actionColour(const QString &action, const ThemeData &theme);
QString platformLabel(const QString &platform);
QString fieldLabel(const QString &key);
QString formatLogValue(const QString &key, const Json &value);

struct ChangeRow {
    QString key;
    QString label;
    QString before;
    QString after;
};
// The keys of "old" then the new keys of "new"; empty when neither names any.
QList<ChangeRow> changeRows(const Json &properties);
bool hasChanges(const Json &properties);

struct DateGroup {
    QString title;
    QList<ActivityLogModel> entries;
};
QList<DateGroup> groupByDate(const QList<ActivityLogModel> &entries, const QDateTime &now);

} // namespace qiro::app::activity
