/*
 * Answers the navigation components and the page guards from the app's controllers, and passes the
 * controllers' change signals on as its own. Both classes keep a copy of ShellServices and test
 * the members they use for null: a missing vendor context allows each module, a missing session or
 * list gives an empty answer. The guard source also notes the account scope each list last settled
 * for, so that a value held during a reload is reported with the scope it was read for.
 */
#include "features/shell/presentation/shell_services.h"

#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"

namespace qiro::app {

// The signals are chained, so listeners get the same `changed` for new rights and for a new
// pending count and have to read the values again.
ShellNavigationContext::ShellNavigationContext(const ShellServices &services, QObject *parent)
    : NavigationContext(parent), s_(services) {
    if (s_.vendorContext) connect(s_.vendorContext, &StateBase::changed, this, &NavigationContext::changed);
    if (s_.pendingOrders)
        connect(s_.pendingOrders.data(), &PendingOrdersSource::changed, this, &NavigationContext::changed);
}

bool ShellNavigationContext::canView(const QString &moduleCode) const {
    return !s_.vendorContext || s_.vendorContext->state().canView(moduleCode);
}

bool ShellNavigationContext::canManage(const QString &moduleCode) const {
    return !s_.vendorContext || s_.vendorContext->state().canManage(moduleCode);
}

QString ShellNavigationContext::currentPath() const {
    if (!s_.router) return QString();
    return s_.router->currentPath().value_or(QString());
}

// The value comes percent-decoded: `a%20b` in the location gives "a b". A missing key and a
// missing match both give an empty string.
QString ShellNavigationContext::currentQueryValue(const QString &key) const {
    if (!s_.router) return QString();
    const auto match = s_.router->currentMatch();
    return match ? match->query.queryItemValue(key, QUrl::FullyDecoded) : QString();
}

void ShellNavigationContext::go(const QString &location) {
    if (s_.router) s_.router->go(location);
}

ShellRequiredContextSource::ShellRequiredContextSource(const ShellServices &services, QObject *parent)
    : RequiredContextSource(parent), s_(services) {
    if (s_.auth) connect(s_.auth, &StateBase::changed, this, &RequiredContextSource::changed);
    if (s_.branches) {
        connect(s_.branches, &StateBase::changed, this, [this] {
            // Noted before the signal goes out, since a listener may ask for the list straight
            // from it.
            noteSettledScopes();
            emit changed();
        });
        s_.branches->ensureLoaded();
    }
    if (s_.venueList && s_.venueList->state) {
        connect(s_.venueList->state, &StateBase::changed, this, [this] {
            noteSettledScopes();
            emit changed();
        });
        if (s_.venueList->ensureLoaded) s_.venueList->ensureLoaded();
    }
    // A list that had settled before the connections above may not signal again, so its scope is
    // taken here.
    noteSettledScopes();
}

void ShellRequiredContextSource::noteSettledScopes() {
    // A list keeps the scope its value was read for while it reloads, so a
    // reload of the same account keeps the page shown over its items. The
    // lists reload whenever the account changes, so a value that settles now
    // is the current scope's.
    if (s_.branches && s_.branches->valueOrNull() && !s_.branches->isLoading() && !s_.branches->state().isLoading())
        branchesScope_ = requestScope();
    // hasItems() gives an optional, and only its presence is tested: a list known to be empty has
    // settled too.
    if (s_.venueList && s_.venueList->hasItems && s_.venueList->hasItems() &&
        !(s_.venueList->isLoading && s_.venueList->isLoading()))
        venuesScope_ = requestScope();
}

bool ShellRequiredContextSource::authLoading() const { return s_.auth && s_.auth->isLoading(); }

bool ShellRequiredContextSource::hasSession() const { return s_.auth && s_.auth->session().has_value(); }

bool ShellRequiredContextSource::sessionComplete() const {
    if (!s_.auth || !s_.auth->session()) return false;
    const auto &s = *s_.auth->session();
    return s.accessToken && !s.accessToken->isEmpty() && s.vendorId() && !s.vendorId()->isEmpty();
}

// Names the account the lists belong to, such as "user:7|vendor:3". A missing id leaves its place
// blank ("user:|vendor:3"); no session gives no scope.
std::optional<QString> ShellRequiredContextSource::requestScope() const {
    if (!s_.auth || !s_.auth->session()) return std::nullopt;
    const auto &s = *s_.auth->session();
    return QStringLiteral("user:%1|vendor:%2").arg(s.userId().value_or(QString()), s.vendorId().value_or(QString()));
}

RequiredContextList ShellRequiredContextSource::list(bool venues) const {
    RequiredContextList out;
    if (!s_.branches) return out;
    BranchesLookup &lookup = *s_.branches;
    const auto &state = lookup.state();
    out.isLoading = lookup.isLoading() || state.isLoading();
    out.hasError = state.hasError();
    if (const auto *items = lookup.valueOrNull()) {
        if (venues) {
            out.hasItems = std::any_of(items->begin(), items->end(),
                                       [](const BranchLookupItem &b) { return b.venueId && !b.venueId->isEmpty(); });
        } else {
            out.hasItems = !items->empty();
        }
        // After a switch from vendor 3 to vendor 4 the reloading list still reports vendor 3's
        // scope; once settled it reports vendor 4's.
        out.loadedScope = out.isLoading ? branchesScope_ : requestScope();
    }
    return out;
}

RequiredContextList ShellRequiredContextSource::venues() const {
    if (!s_.venueList) return list(true);
    // A venue without a branch yet is a venue: the venue list, not the branches, says so.
    const GuardVenueList &v = *s_.venueList;
    RequiredContextList out;
    out.isLoading = v.isLoading && v.isLoading();
    out.hasError = v.hasError && v.hasError();
    // No answer yet leaves both fields untouched, while a known "no items" still gets a scope.
    if (const std::optional<bool> has = v.hasItems ? v.hasItems() : std::nullopt) {
        out.hasItems = *has;
        out.loadedScope = out.isLoading ? venuesScope_ : requestScope();
    }
    return out;
}

RequiredContextList ShellRequiredContextSource::branches() const { return list(false); }

// Without a venue list that can reload, a venue retry goes to the branches, which venues() then
// reads from.
void ShellRequiredContextSource::invalidate(RequiredContextType type) {
    // A retry reloads the list that failed, and only that one.
    if (type == RequiredContextType::venue && s_.venueList && s_.venueList->invalidate) {
        s_.venueList->invalidate();
        return;
    }
    if (s_.branches) s_.branches->invalidate();
}

void ShellRequiredContextSource::go(const QString &location) {
    if (s_.router) s_.router->go(location);
}

} // namespace qiro::app
