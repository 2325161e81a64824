#pragma once

#include <QPointer>

#include <functional>

#include "features/feature_kit/app_route_table.h"
#include "shared/components/navigation/navigation_context.h"
#include "shared/components/scaffold/required_context_guard.h"

namespace qiro::app {

class AuthController;
class BranchVenueContext;
class BranchesLookup;
class FabVisibilityNotifier;
class InteractionTracker;
class QiroHeaderCoordinator;
class ReorderDragStateNotifier;
class Router;
class SpeedDialFlags;
class SpeedDialOptionsNotifier;
class TutorialKeyRegistry;
class SyncService;
class VendorContextController;

// What the signed-in frame uses of the app. The route table fills it from
// the composition root; optional members may be null in previews.
struct ShellServices {
    Router *router = nullptr;
    AuthController *auth = nullptr;
    VendorContextController *vendorContext = nullptr;
    BranchesLookup *branches = nullptr;
    InteractionTracker *tracker = nullptr;
    QiroHeaderCoordinator *header = nullptr;
    SpeedDialOptionsNotifier *speedDial = nullptr;
    SpeedDialFlags *speedDialFlags = nullptr;
    FabVisibilityNotifier *fabVisibility = nullptr;
    ReorderDragStateNotifier *reorderDrag = nullptr;
    TutorialKeyRegistry *tutorials = nullptr;
    // The offline sync, whose state the side bar shows; none in some tests.
    SyncService *sync = nullptr;
    // Asks the application to close (the exit question was confirmed).
    std::function<void()> closeApplication;
    // The venue and branch switch of the page headers; none in some tests.
    BranchVenueContext *branchSwitch = nullptr;
    // The vendor's venue list the page guards wait for; none: the venues the
    // branch lookup names stand for it.
    std::optional<GuardVenueList> venueList;
    // Today's pending orders of the selected branch; none until orders are installed.
    QPointer<PendingOrdersSource> pendingOrders;
    // The operations hub's block of today's latest orders; none until orders are installed.
    std::function<QWidget *(QWidget *parent)> recentOrders;
    // The assistant's floating button; none until the assistant is installed.
    std::function<QWidget *(QWidget *parent)> assistantButton;
    // The dashboard's page, for the hubs of a narrow window; none until the dashboard is installed.
    std::function<QWidget *()> dashboardPage;
    // Whether the vendor has no food yet while the role may see menus, and its
    // watch; none until the dashboard is installed.
    std::function<bool()> emptyCatalogMode;
    std::function<void(QObject *context, std::function<void()> onChange)> watchEmptyCatalog;
    // The bar that installs a downloaded update (`desktop`: the side bar's
    // variant); it hides itself until one is ready. None until the update is installed.
    std::function<QWidget *(QWidget *parent, bool desktop)> updateCta;
};

// The navigation components' view of the app: the role's rights from the
// vendor context, the router's location and the orders' pending count.
class ShellNavigationContext : public NavigationContext {
    Q_OBJECT
public:
    explicit ShellNavigationContext(const ShellServices &services, QObject *parent = nullptr);
    bool canView(const QString &moduleCode) const override;
    virtual bool canManage(const QString &moduleCode) const;
    int pendingOrdersCount() const override { return s_.pendingOrders ? s_.pendingOrders->count() : 0; }
    QString currentPath() const override;
    QString currentQueryValue(const QString &key) const;
    void go(const QString &location) override;

private:
    ShellServices s_;
};

// The venue and branch lists the page guards wait for: the vendor's venue
// list, and the branch lookup of the signed-in account.
class ShellRequiredContextSource : public RequiredContextSource {
    Q_OBJECT
public:
    explicit ShellRequiredContextSource(const ShellServices &services, QObject *parent = nullptr);
    bool authLoading() const override;
    bool hasSession() const override;
    bool sessionComplete() const override;
    std::optional<QString> requestScope() const override;
    RequiredContextList venues() const override;
    RequiredContextList branches() const override;
    void invalidate(RequiredContextType type) override;
    void go(const QString &location) override;

private:
    RequiredContextList list(bool venues) const;
    void noteSettledScopes();
    ShellServices s_;
    // The request scope each list's value was last read for.
    std::optional<QString> branchesScope_;
    std::optional<QString> venuesScope_;
};

} // namespace qiro::app
