#pragma once

#include "core/state/async_state.h"
#include "features/venues/data/venue_appearance.h"

#include <QHash>
#include <QObject>

namespace qiro::app {

class CacheInvalidationRegistry;
class UrlLauncher;
class VenuesRepository;

// The venues' appearances, one loaded value per venue id (kept for the whole
// session once asked for), and the two app-wide busy flags of the appearance
// views: while the theme studio or a preview is being opened, every view's
// buttons wait.
class VenueAppearanceState : public QObject {
    Q_OBJECT
public:
    VenueAppearanceState(VenuesRepository &repository, CacheInvalidationRegistry &registry, UrlLauncher &launcher,
                         QObject *parent = nullptr);
    ~VenueAppearanceState() override;

    AsyncState<VenueAppearance> &appearance(const QString &venueId);
    VenuesRepository &repository() { return repository_; }
    UrlLauncher &launcher() { return launcher_; }

    bool isThemeStudioLaunching() const { return launching_; }
    bool isMenuPreviewing() const { return previewing_; }
    bool isBusy() const { return launching_ || previewing_; }
    void setThemeStudioLaunching(bool on);
    void setMenuPreviewing(bool on);

signals:
    void busyChanged();

private:
    VenuesRepository &repository_;
    CacheInvalidationRegistry &registry_;
    UrlLauncher &launcher_;
    QHash<QString, AsyncState<VenueAppearance> *> appearances_;
    bool launching_ = false;
    bool previewing_ = false;
};

} // namespace qiro::app
