#pragma once

// The frame every staff sheet is built on, and what the sheets are given.

#include "shared/widgets/app_icons.h"
#include "shared/widgets/sheet_layer.h"

#include <QIcon>
#include <QWidget>

class QVBoxLayout;

namespace qiro::app {
struct ThemeData;
}

namespace qiro::app {
class AppServices;
class EntityMetricSource;
} // namespace qiro::app

namespace qiro::app::staff {

class StaffLists;

// A chip's mark drawn in the chip's text colour, off and when chosen (the page's tab chips use it too).
QIcon staffTabIcon(AppIcon icon, const ThemeData &theme);

struct StaffSheetDeps {
    StaffLists &lists;
    AppServices &app;
    EntityMetricSource *metrics = nullptr; // the figures tab; none shows a note
};

// A venue with its branches, as the scope lists show them.
struct StaffVenue {
    QString id;
    QString name;
    QList<QPair<QString, QString>> branches; // id, name
};

// A sheet's frame: title, subtitle, a body and a footer. `finished` closes it
// (true after a save); `isDirty` makes closing ask first.
class StaffSheet : public compact::LayerSheet {
    Q_OBJECT
public:
    StaffSheet(StaffSheetDeps deps, const QString &name, QWidget *parent);

signals:
    // The signed-in user's rights changed: the controls follow.
    void accessChanged();

protected:
    void setTitle(const QString &title, const QString &subtitle) { setHeaderTexts(title, subtitle); }
    bool canManage() const;
    QList<StaffVenue> venues() const;
    bool venuesLoaded() const;
    bool venuesFailed() const;

    StaffSheetDeps d_;
    QVBoxLayout *body_ = nullptr;
    QVBoxLayout *foot_ = nullptr;
};

} // namespace qiro::app::staff
