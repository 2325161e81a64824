#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace qiro::app {

// What the navigation components read and do in the app: the role's view
// rights, the pending orders count, the current route and going elsewhere.
// The shell implements it over the vendor context, the orders feature and
// the router; emits changed() when a right or the count moves.
class NavigationContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // VendorContextState.canView for a module code ("orders", "menus", ...).
    virtual bool canView(const QString &moduleCode) const = 0;
    // Today's pending orders; 0 while loading, after a failure or without a context.
    virtual int pendingOrdersCount() const = 0;
    // The router's current path, or "" when it cannot be read.
    virtual QString currentPath() const = 0;
    // Replaces the current location (a go, not a push).
    virtual void go(const QString &location) = 0;
    // The access warning for a section the role may not open.
    virtual void showAccessWarning(QWidget *context, const QString &message);

    static QString accessWarningText(const QString &label);

signals:
    void changed();
};

// Set on a page whose place-order sheet leaves the user on that page once an
// order is placed (the operations hub); elsewhere the user lands on the list.
inline constexpr const char *kPlacedOrderStaysProperty = "qiroPlacedOrderStays";

// Today's pending orders as the orders feature counts them (0 while not
// known); changed() whenever the count may have moved.
class PendingOrdersSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual int count() const = 0;

signals:
    void changed();
};

// Settable values for previews and tests.
class StubNavigationContext : public NavigationContext {
    Q_OBJECT
public:
    using NavigationContext::NavigationContext;
    QStringList denied; // module codes the role may not view
    int pending = 0;
    QString path;
    QStringList navigations;
    QStringList warnings;

    bool canView(const QString &code) const override { return !denied.contains(code); }
    int pendingOrdersCount() const override { return pending; }
    QString currentPath() const override { return path; }
    void go(const QString &l) override { navigations << l; }
    void showAccessWarning(QWidget *, const QString &message) override { warnings << message; }
    void notify() { emit changed(); }
};

} // namespace qiro::app
