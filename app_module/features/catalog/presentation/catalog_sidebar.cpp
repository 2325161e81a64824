#include "features/catalog/presentation/catalog_sidebar.h"

#include "shared/components/navigation/nav_icons.h"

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
        {NavGlyph::layers, "مدیریت افزودنی‌ها", "/modifier-groups"},
        {NavGlyph::restaurant, "تگ‌های رژیمی", "/dietary-tags"},
        {NavGlyph::localOffer, "پروموشن‌ها و تخفیف‌ها", "/promotions"},
        {NavGlyph::label, "بسته‌های آیکون", "/catalog/icon-packs"},
        {NavGlyph::warehouse, "مواد اولیه", "/ingredients"},
    };
    QList<SidebarItem> out;
    for (const Row &r : rows) {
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
    auto items = catalogSidebarItems(currentRoute, std::move(go));
    co_await showAppFloatingSidebar(context, std::move(items), QStringLiteral("کاتالوگ"));
}

} // namespace qiro::app::catalog
