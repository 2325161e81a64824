/*
 * Keeps one AsyncState per venue id, created on first request and reused afterwards, whose loader
 * reads the appearance from the repository. The invalidation registry reaches these states through
 * two callbacks, one for all venues and one for a single id. Two separate busy flags share the
 * busyChanged signal.
 */
#include "features/venues/state/venue_appearance_state.h"

#include "core/networking/cache_invalidation_hub.h"
#include "features/venues/data/venues_repository.h"

namespace qiro::app {

namespace {
const char *kProvider = "venueAppearanceProvider";
} // namespace

VenueAppearanceState::VenueAppearanceState(VenuesRepository &repository, CacheInvalidationRegistry &registry,
                                           UrlLauncher &launcher, QObject *parent)
    : QObject(parent), repository_(repository), registry_(registry), launcher_(launcher) {
    registry_.registerProvider(QString::fromLatin1(kProvider), {[this] {
                                                                    for (auto *a : std::as_const(appearances_))
                                                                        a->invalidate();
                                                                },
                                                                [this](const QString &venueId) {
                                                                    // value() gives null for a venue that was never
                                                                    // requested and adds no entry, so such an id is
                                                                    // skipped.
                                                                    if (auto *a = appearances_.value(venueId))
                                                                        a->invalidate();
                                                                }});
}

// The registered callbacks capture this, so they must be gone before the object is.
VenueAppearanceState::~VenueAppearanceState() { registry_.unregisterProvider(QString::fromLatin1(kProvider)); }

AsyncState<VenueAppearance> &VenueAppearanceState::appearance(const QString &venueId) {
    // A reference to the map's own slot: a new id starts as null, and the assignment below stores
    // the state in the map.
    auto *&a = appearances_[venueId];
    if (!a) {
        a = new AsyncState<VenueAppearance>(
            [this, venueId]() -> QCoro::Task<VenueAppearance> {
                const auto r = co_await repository_.getVenueAppearance(venueId);
                co_return r.data;
            },
            this);
    }
    return *a;
}

void VenueAppearanceState::setThemeStudioLaunching(bool on) {
    // Setting the same value again emits nothing: true twice in a row signals once.
    if (launching_ == on) return;
    launching_ = on;
    emit busyChanged();
}

void VenueAppearanceState::setMenuPreviewing(bool on) {
    if (previewing_ == on) return;
    previewing_ = on;
    emit busyChanged();
}

} // namespace qiro::app
