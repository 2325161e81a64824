#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/ui_presentation/navigator_route.h"

class QStackedWidget;
class QWidget;

namespace qiro::app {

class StateBase;

// Where navigation landed: the location, its path without query, the pattern
// that matched and the values of its ":name" segments.
struct RouteMatch {
    QString location;
    QString path;
    QString pattern;
    QMap<QString, QString> params;
    QUrlQuery query;
};

// A redirect sees the asked location (and the matched route, when one
// matched) and answers another location, or nothing to stay.
using RouteRedirect = std::function<std::optional<QString>(const RouteMatch &)>;

// A lasting frame (side navigation, bottom bar) around the pages of its routes.
class ShellView {
public:
    virtual ~ShellView() = default;
    virtual QWidget *widget() = 0;
    // Shows `page` in the shell; the shell owns it from now on.
    virtual void showPage(QWidget *page, const RouteMatch &match) = 0;
};

struct RouteDefinition {
    // Absolute at the top and inside shells ("/foods/:id"); relative below a
    // route with a path ("edit" under "/foods/:id").
    QString path;
    std::function<QWidget *(const RouteMatch &)> builder;
    RouteRedirect redirect;
    QList<RouteDefinition> routes;
    // Makes this a shell route: no page of its own, its routes show inside one
    // shell view that lasts while the user moves between them.
    std::function<ShellView *(const RouteMatch &)> shellBuilder;
};

// A page of the router's stack.
class PageRoute : public NavigatorRoute {
    Q_OBJECT
public:
    PageRoute(RouteMatch match, QObject *parent = nullptr);
    const RouteMatch &match() const { return match_; }
    void complete(const QVariant &result) { finish(result); }

private:
    RouteMatch match_;
};

// Our router: a route table, global and per-route redirects (at most 5 in a
// row), shell routes, a page stack and a refresh trigger. Navigation never
// blocks: push() returns a task that completes with the page's result.
class Router : public QObject {
    Q_OBJECT
public:
    static constexpr int kRedirectLimit = 5;
    using ErrorBuilder = std::function<QWidget *(const QString &location, const QString &error)>;

    Router(QList<RouteDefinition> routes, QString initialLocation, RouteRedirect globalRedirect = {},
           QObject *parent = nullptr);
    ~Router() override;

    // The navigator view; place it in the root view.
    QWidget *view() const;

    void start();
    // Shows the location alone (the stack is replaced), unless a shown page
    // holds the move (LeaveGuard).
    void go(const QString &location);
    // go() for a callback kept by a page or sheet: it does nothing once this
    // router is gone.
    std::function<void(const QString &location)> goThrough();
    // Puts the location's page on top; completes with the result given to pop().
    QCoro::Task<QVariant> push(const QString &location);
    bool pop(const QVariant &result = QVariant());
    bool canPop() const { return entries_.size() > 1; }

    QString location() const;
    std::optional<QString> currentPath() const;
    std::optional<RouteMatch> currentMatch() const;
    int depth() const { return static_cast<int>(entries_.size()); }
    PageRoute *topRoute() const;

    // Runs the redirects again for the present location (sign-in changed...).
    void refresh();
    // Every changed() of the state runs refresh().
    void setRefreshListenable(const StateBase &state);
    void setErrorBuilder(ErrorBuilder builder) { errorBuilder_ = std::move(builder); }

    void addObserver(NavigatorObserver *observer);
    void removeObserver(NavigatorObserver *observer);

    // Resolution without navigating: the final location after redirects, or
    // the error that stops it.
    struct Resolution {
        std::optional<RouteMatch> match;
        QString location;
        QString error;
        int leaf = -1;
    };
    Resolution resolve(const QString &location) const;

signals:
    void locationChanged(const QString &location);

private:
    struct Leaf {
        QString pattern;
        const RouteDefinition *definition = nullptr;
        std::vector<const RouteDefinition *> chain; // outermost first, for redirects
        const RouteDefinition *shell = nullptr;
    };
    struct Entry {
        QPointer<PageRoute> route;
        QPointer<QWidget> widget; // the page, or the shell's widget
        std::shared_ptr<ShellView> shell;
        const RouteDefinition *shellDefinition = nullptr;
    };

    void replaceWith(const QString &location);
    void collect(const QList<RouteDefinition> &routes, const QString &prefix,
                 std::vector<const RouteDefinition *> chain, const RouteDefinition *shell);
    std::optional<RouteMatch> matchLeaf(const Leaf &leaf, const QString &location) const;
    Entry buildEntry(const Resolution &resolved, const Entry *reuseShell);
    void removeEntry(Entry &entry);

    QList<RouteDefinition> routes_;
    std::vector<Leaf> leaves_;
    QString initialLocation_;
    RouteRedirect globalRedirect_;
    ErrorBuilder errorBuilder_;
    QStackedWidget *stack_;
    std::vector<Entry> entries_;
    QList<NavigatorObserver *> observers_;
};

} // namespace qiro::app
