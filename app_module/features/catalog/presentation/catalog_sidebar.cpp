/*
 * Turns a fixed table of routes into sidebar entries and puts them behind a header button. Tapping
 * the button spawns showCatalogSidebar, which builds the entries afresh from currentRoute and
 * awaits the floating sidebar; a tapped entry then calls go with its route. The overload taking
 * AppPageHeaderServices only supplies a go that drives the router and otherwise follows the same
 * path.
 */
#include "features/catalog/presentation/catalog_sidebar.h"

#include "common/async/spawn.h"
#include "core/ui_presentation/router.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/nav_icons.h"

#include <QPointer>

namespace qiro::app::catalog {

QList<SidebarItem> catalogSidebarItems(const QString &currentRoute, std::function<void(const QString &)> go) {
    struct Row {
        NavGlyph icon;
        const char *label;
        const char *route;
    };
    static const Row rows[] = {
        {NavGlyph::restaurantMenu, "لیست غذاها", "/foods"},
        {NavGlyph::category, "مدیریت دسته‌بندی‌ها", "/categories"},
        {NavGlyph::menuBook, "مدیریت منوها", "/menus"},
        {NavGlyph::inventory, "پکیج‌ها", "/bundles"},
        {NavGlyph::tune, "مدیریت افزودنی‌ها", "/modifier-groups"},
        {NavGlyph::localDining, "تگ‌های رژیمی", "/dietary-tags"},
        {NavGlyph::localOffer, "پروموشن‌ها و تخفیف‌ها", "/promotions"},
        {NavGlyph::collectionsBookmark, "بسته‌های آیکون", "/catalog/icon-packs"},
        {NavGlyph::grain, "مواد اولیه", "/ingredients"},
    };
    QList<SidebarItem> out;
    for (const Row &r : rows) {
        // Routes are plain ASCII, so Latin-1 reads them unchanged; the Persian labels need
        // fromUtf8 or they would come out garbled.
        const QString route = QString::fromLatin1(r.route);
        out.append({r.icon, QString::fromUtf8(r.label),
                    [go, route, currentRoute] {
                        closeAppFloatingSidebar();
                        if (go && route != currentRoute) go(route);
                    },
                    route == currentRoute});
    }
    return out;
}

QCoro::Task<void> showCatalogSidebar(QWidget *context, const QString &currentRoute,
                                     std::function<void(const QString &)> go) {
    // currentRoute is a reference held by the caller, so it is read before the co_await and not
    // after it.
    auto items = catalogSidebarItems(currentRoute, std::move(go));
    co_await showAppFloatingSidebar(context, std::move(items), QStringLiteral("کاتالوگ"));
}

QWidget *catalogSidebarButton(const QString &currentRoute, std::function<void(const QString &)> go) {
    QWidget *button = floatingSidebarButton([currentRoute, go = std::move(go)](QWidget *at) {
        // go is copied, not moved, into the coroutine, since the same button can open the sidebar
        // again.
        common::spawn(showCatalogSidebar(at, currentRoute, go), QStringLiteral("catalog sidebar"));
    });
    button->setObjectName(QStringLiteral("catalogSidebarButton"));
    return button;
}

QWidget *catalogSidebarButton(const QString &currentRoute, const AppPageHeaderServices *services) {
    // A QPointer goes null when the router is destroyed, so a button that outlives it, or one
    // built with null services, navigates nowhere.
    QPointer<Router> router(services ? services->router : nullptr);
    return catalogSidebarButton(currentRoute, [router](const QString &route) {
        if (router) router->go(route);
    });
}

} // namespace qiro::app::catalog
