/*
 * Answers which entry of the side navigation is lit for a path and which entry has a given key,
 * from one tree of pages and groups built on first use. The small builders fill the tree, and
 * callers get references or pointers into it, not copies. A page is lit by comparing paths, with a
 * few exceptions tested before the general rule; a group is lit through its children. The modules
 * named here are only stored; no right is checked in this code.
 */
#include "features/shell/domain/sidebar_navigation_item.h"

namespace qiro::app {

namespace {

// The type of the picture argument picks the overload: a NavGlyph leaves the icon at none, while
// an AppIcon leaves the glyph empty, so a page carries one picture and not both.
SidebarNavigationItem page(const char *key, const char *label, NavGlyph glyph, const char *path,
                           std::optional<QString> module) {
    return {QString::fromUtf8(key),  QString::fromUtf8(label), glyph, AppIcon::none,
            QString::fromUtf8(path), std::move(module),        {}};
}

SidebarNavigationItem page(const char *key, const char *label, AppIcon icon, const char *path,
                           std::optional<QString> module) {
    return {QString::fromUtf8(key),
            QString::fromUtf8(label),
            std::nullopt,
            icon,
            QString::fromUtf8(path),
            std::move(module),
            {}};
}

// A group gets neither a path nor a module: it can't match a path by itself and names no right of
// its own.
SidebarNavigationItem group(const char *key, const char *label, std::optional<NavGlyph> glyph, AppIcon icon,
                            QList<SidebarNavigationItem> children) {
    return {QString::fromUtf8(key), QString::fromUtf8(label), glyph, icon, std::nullopt,
            std::nullopt,           std::move(children)};
}

QString m(const char *code) { return QString::fromLatin1(code); }

} // namespace

bool SidebarNavigationItem::pathMatches(const QString &currentPath, const QString &entryPath) {
    // The entry points at the list, and "/orders" does not lie below "/orders/list", so the
    // general rule would miss it. The test is exact: "/orders/analytics" does not light this
    // entry.
    if (entryPath == QLatin1String("/orders/list") && currentPath == QLatin1String("/orders")) return true;
    if (entryPath == QLatin1String("/tables") && currentPath == QLatin1String("/table-groups")) return true;
    // Items are reached from their groups but have a path of their own, so "/modifier-items/3/7"
    // lights "/modifier-groups".
    if (entryPath == QLatin1String("/modifier-groups") && currentPath.startsWith(QLatin1String("/modifier-items")))
        return true;
    // Both sub-pages have their own entry in the tree. Without this exclusion
    // "/inventory/analytics" would light two entries, since it also starts with "/inventory/".
    if (entryPath == QLatin1String("/inventory")) {
        for (const char *own : {"/inventory/analytics", "/inventory/transactions"}) {
            const QString p = QString::fromLatin1(own);
            if (currentPath == p || currentPath.startsWith(p + u'/')) return false;
        }
    }
    // The slash keeps the match to whole segments: "/menus/5/edit" lights "/menus", but a path
    // such as "/menus-old" would not.
    return currentPath == entryPath || currentPath.startsWith(entryPath + u'/');
}

// Depth-first and true at the first match, so a group is active exactly when something below it
// is.
bool SidebarNavigationItem::isActiveFor(const QString &currentPath) const {
    if (path && pathMatches(currentPath, *path)) return true;
    for (const auto &child : children) {
        if (child.isActiveFor(currentPath)) return true;
    }
    return false;
}

// The static local is built on the first call and lives until the program ends, so a reference or
// pointer into the tree stays valid. The order here is the order in which find() searches.
const QList<SidebarNavigationItem> &SidebarNavigationItem::tree() {
    static const QList<SidebarNavigationItem> items{
        page("dashboard", "داشبورد", NavGlyph::dashboard, "/dashboard", std::nullopt),
        group("operations", "عملیات", NavGlyph::receiptLong, AppIcon::none,
              {
                  page("orders", "سفارش‌ها", NavGlyph::receiptLong, "/orders/list", m("orders")),
                  page("inventory", "انبار و موجودی", NavGlyph::warehouse, "/inventory", m("inventory")),
                  page("inventory_analytics", "تحلیل موجودی انبار", NavGlyph::analytics, "/inventory/analytics",
                       m("analytics")),
                  page("orders_analytics", "درآمد و سفارش‌ها", NavGlyph::monetization,
                       "/orders/analytics", m("analytics")),
                  page("inventory_transactions", "تراکنش‌های انبار", NavGlyph::history,
                       "/inventory/transactions", m("inventory")),
                  page("printers", "سرویس چاپ", NavGlyph::print, "/printers", std::nullopt),
              }),
        group("locations", "مکان‌ها", NavGlyph::storefront, AppIcon::none,
              {
                  page("venues", "مجموعه‌ها", NavGlyph::storefront, "/venues", m("venues")),
                  page("branches", "شعبه‌ها", NavGlyph::locationOn, "/branches", m("branches")),
                  page("tables", "میزها و بخش‌ها", NavGlyph::tableRestaurant, "/tables", m("tables")),
                  page("qr-codes", "QR Code", NavGlyph::qrCode, "/qr-codes", m("qr_codes")),
                  page("displays", "نمایشگرها (TV)", NavGlyph::tv, "/displays", m("displays")),
              }),
        group("catalog", "کاتالوگ", NavGlyph::restaurantMenu, AppIcon::none,
              {
                  page("foods", "غذاها", NavGlyph::fastfood, "/foods", m("menus")),
                  page("categories", "دسته‌بندی‌ها", NavGlyph::category, "/categories", m("menus")),
                  page("menus", "منوها", NavGlyph::menuBook, "/menus", m("menus")),
                  page("bundles", "پکیج‌ها", NavGlyph::inventory, "/bundles", m("menus")),
                  page("ingredients", "مواد اولیه", NavGlyph::grain, "/ingredients", m("inventory")),
                  page("dietary-tags", "برچسب‌های غذایی", NavGlyph::label, "/dietary-tags", m("menus")),
                  page("modifier-groups", "گزینه‌های انتخابی", NavGlyph::layers, "/modifier-groups",
                       m("menus")),
                  page("promotions", "پروموشن‌ها", NavGlyph::localOffer, "/promotions", m("menus")),
              }),
        group("team", "تیم", std::nullopt, AppIcon::badge,
              {
                  page("employees", "کارمندان", AppIcon::badge, "/employees", m("employees")),
                  page("activity_logs", "تاریخچه فعالیت‌ها", NavGlyph::history, "/activity-logs",
                       m("employees")),
              }),
        group("account", "حساب", std::nullopt, AppIcon::personOutline,
              {
                  page("profile", "پروفایل من", AppIcon::personOutline, "/profile", std::nullopt),
                  page("settings", "تنظیمات", AppIcon::settings, "/settings", std::nullopt),
              }),
    };
    return items;
}

// Looks at two levels, each top-level entry before its own children, and returns the first exact
// key match, or null when there is none. A group nested inside a group would need a deeper search.
// The pointer belongs to the tree and must not be deleted.
const SidebarNavigationItem *SidebarNavigationItem::find(const QString &key) {
    for (const auto &item : tree()) {
        if (item.key == key) return &item;
        for (const auto &child : item.children) {
            if (child.key == key) return &child;
        }
    }
    return nullptr;
}

} // namespace qiro::app
