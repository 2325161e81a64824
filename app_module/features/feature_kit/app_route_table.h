#pragma once

#include "core/ui_presentation/router.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace qiro::app {

class AsyncStateBase;
class BranchVenueContext;
class PendingOrdersSource;
class RequiredContextSource;
struct AppPageHeaderServices;

// The vendor's venue list as the page guards read it: its state (loading,
// error, settled), whether its value has venues, and its first load.
struct GuardVenueList {
    AsyncStateBase *state = nullptr;
    std::function<bool()> isLoading;
    std::function<bool()> hasError;
    std::function<std::optional<bool>()> hasItems; // none until it has a value
    std::function<void()> ensureLoaded;
    std::function<void()> invalidate;
};

// What the signed-in shell and the features' pages lend each other. Each
// entry is set by the module named beside it and read when a page is built,
// so the order in which modules install does not matter for it.
struct ShellHooks {
    // Shell: what page headers inside the shell use (the router, the shell's back step).
    std::function<const AppPageHeaderServices *()> headerServices;
    // Shell: a new source of the venue and branch lists a page's guard waits
    // for; the caller parents it to the guard.
    std::function<RequiredContextSource *()> requiredContext;
    // Venues: the page headers' venue and branch switch, its lists loading.
    std::function<BranchVenueContext *()> branchSwitch;
    // Venues: the venue list the page guards wait for (none: they count the
    // venues the branch lookup names).
    std::function<GuardVenueList()> venueList;
    // Orders: the place-order screen as a sheet over `context` (the hubs' and the side bar's buttons).
    std::function<void(QWidget *context)> placeOrder;
    // Orders: today's pending orders of the selected branch, for the side
    // bar's and bottom navigation's dot and the operations hub.
    std::function<PendingOrdersSource *()> pendingOrders;
    // Orders: the operations hub's block of today's latest orders.
    std::function<QWidget *(QWidget *parent)> recentOrders;
    // Waiter mode: the dashboard's launch card into the floor.
    std::function<QWidget *(QWidget *parent)> waiterLaunchCard;
    // Waiter mode: the tables page's compact card into the floor.
    std::function<QWidget *(QWidget *parent)> waiterCompactCard;
    // Assistant: its floating button over the shell's pages (it hides itself
    // while the user may not use the assistant).
    std::function<QWidget *(QWidget *parent)> assistantButton;
    // Dashboard: its page, for the hubs of a narrow window.
    std::function<QWidget *()> dashboardHubPage;
    // Dashboard: whether the role may see menus and the vendor has no food yet
    // (the side bar's place-order button is disabled then), and a watch that
    // calls back, while `context` lives, whenever the answer may have changed.
    std::function<bool()> emptyCatalogMode;
    std::function<void(QObject *context, std::function<void()> onChange)> watchEmptyCatalog;
    // App update: the bar that installs a downloaded update, for the side
    // bar's foot (`desktop`) or under the bottom bar; it hides itself until one is ready.
    std::function<QWidget *(QWidget *parent, bool desktop)> updateCta;
};

// The app's route table as the feature modules fill it. Routes outside the
// shell keep the order they were added in (the first pattern that matches
// wins). Pages inside the signed-in shell are given by path; the shell's
// module lays them out in its own table's order, with a placeholder for every
// path no feature gives yet.
class AppRouteTable {
public:
    using PageBuilder = std::function<QWidget *(const RouteMatch &)>;

    AppRouteTable() : hooks_(std::make_shared<ShellHooks>()) {}

    void addRoute(RouteDefinition route) { routes_.append(std::move(route)); }
    void addPage(QString path, PageBuilder builder);
    // Whether a page outside the shell was added for exactly this path.
    bool hasPage(const QString &path) const;

    // A page of the signed-in shell; a path given again takes the new builder.
    void setShellPage(const QString &path, PageBuilder builder);
    PageBuilder shellPage(const QString &path) const;
    // The paths features gave, in the order first given.
    QStringList shellPaths() const;

    // Shared with the pages' builders: they keep it while the router lives.
    const std::shared_ptr<ShellHooks> &shell() const { return hooks_; }

    void setErrorBuilder(Router::ErrorBuilder builder) { errorBuilder_ = std::move(builder); }
    const Router::ErrorBuilder &errorBuilder() const { return errorBuilder_; }
    const QList<RouteDefinition> &routes() const { return routes_; }

private:
    QList<RouteDefinition> routes_;
    QList<std::pair<QString, PageBuilder>> shellPages_;
    std::shared_ptr<ShellHooks> hooks_;
    Router::ErrorBuilder errorBuilder_;
};

// A route of one page: its path, builder and own redirect.
RouteDefinition routePage(QString path, AppRouteTable::PageBuilder builder, RouteRedirect redirect = {});

// Runs `f` on the event loop once `page` is first shown: a form a route opens
// over its list waits while the route's guard shows its stand-in.
void runOnFirstShow(QWidget *page, std::function<void()> f);

} // namespace qiro::app
