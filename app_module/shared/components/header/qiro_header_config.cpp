/*
 * Decides which header a page shows by looking up its route path in a constant table, with a
 * default for paths that have no row. The registry's lookups first reduce a location to its path,
 * then match it exactly. QiroHeaderCoordinator keeps the config of the current route:
 * setRoutePath() stores the path and config first and then emits changed(), so listeners can read
 * both at once.
 */
#include "shared/components/header/qiro_header_config.h"

#include <QUrl>

#include <map>

namespace qiro::app {

namespace {

using L = QiroHeaderLeadingType;

// Titles are decoded as UTF-8 because they hold Persian text. A null area leaves sectionKey unset,
// which is not equal to an empty key, and the toolbar height and tab alignment keep the struct's
// defaults.
QiroHeaderConfig row(const char *title, L leading, bool theme, bool settings, double height, const char *area) {
    QiroHeaderConfig c;
    c.title = QString::fromUtf8(title);
    c.leadingType = leading;
    c.showThemeToggle = theme;
    c.showSettingsAction = settings;
    c.expandedHeight = height;
    if (area) c.sectionKey = QString::fromLatin1(area);
    return c;
}

// One shared constant per page, so a page gets the same config every time.
const std::map<QString, QiroHeaderConfig> &table() {
    // Built on the first call and never changed afterwards, so the returned reference stays valid
    // and needs no lock.
    static const std::map<QString, QiroHeaderConfig> t = [] {
        std::map<QString, QiroHeaderConfig> m;
        // Keys must be bare paths, since lookups strip query and fragment. emplace keeps the first
        // entry, so a path added twice silently retains its earlier config.
        const auto add = [&m](std::initializer_list<const char *> paths, QiroHeaderConfig c) {
            for (const char *p : paths)
                m.emplace(QString::fromLatin1(p), c);
        };
        // The four hub pages have no leading control. Their paths are also listed in isHubPath(),
        // so a change to one list has to be made in the other.
        add({"/dashboard"}, row("داشبورد", L::none, false, true, 72, "dashboard"));
        add({"/catalog"}, row("کاتالوگ و منو", L::none, false, true, 72, "catalog"));
        add({"/locations"}, row("مکان‌ها", L::none, false, true, 72, "venues"));
        add({"/orders"}, row("عملیات", L::none, false, true, 72, "orders"));
        add({"/orders/list"}, row("سفارش‌ها", L::menu, false, true, 120, "orders"));
        add({"/delivery-management"}, row("مدیریت پیک و ارسال", L::back, false, true, 220, "delivery"));
        add({"/foods"}, row("کاتالوگ", L::menu, false, true, 200, "catalog"));
        add({"/categories"}, row("دسته‌بندی‌ها", L::menu, false, true, 200, "catalog"));
        add({"/menus"}, row("منوها", L::menu, false, true, 120, "catalog"));
        add({"/venues"}, row("مجموعه‌ها", L::menu, false, true, 90, "venues"));
        add({"/branches"}, row("شعبه‌ها", L::menu, false, true, 172, "venues"));
        add({"/displays"}, row("مدیریت نمایشگرها", L::menu, false, true, 172, "venues"));
        add({"/qr-codes"}, row("مدیریت کدهای QR", L::menu, false, true, 120, "venues"));
        // Two paths share one config, so moving between them leaves the header the same.
        add({"/tables", "/table-groups"},
            row("مدیریت میزها و بخش‌ها", L::menu, false, true, 120, "venues"));
        add({"/dietary-tags"}, row("برچسب‌های غذایی", L::menu, false, true, 120, "catalog"));
        add({"/modifier-groups", "/modifier-items"},
            row("گزینه‌های انتخابی", L::menu, false, true, 120, "catalog"));
        add({"/bundles"}, row("پکیج‌ها", L::menu, false, true, 120, "catalog"));
        add({"/promotions"}, row("پروموشن‌ها و تخفیف‌ها", L::menu, false, true, 120, "catalog"));
        add({"/ingredients"}, row("مواد اولیه", L::menu, false, true, 120, "catalog"));
        add({"/inventory"}, row("انبار و موجودی", L::menu, false, true, 220, "orders"));
        add({"/inventory/analytics"}, row("تحلیل موجودی انبار", L::menu, false, true, 168, "orders"));
        add({"/orders/analytics"}, row("درآمد و سفارش‌ها", L::menu, false, true, 168, "orders"));
        add({"/inventory/transactions"}, row("گردش انبار", L::back, false, true, 168, "orders"));
        add({"/printers"}, row("سرویس چاپ", L::menu, false, true, 124, "orders"));
        // The one row with the theme toggle. From here down the settings action is off, on the
        // settings page itself as well as on the rest.
        add({"/settings"}, row("تنظیمات", L::back, true, false, 72, nullptr));
        add({"/profile"}, row("پروفایل من", L::back, false, false, 72, nullptr));
        add({"/settings/business-profile"},
            row("پروفایل کسب‌وکار", L::back, false, false, 72, nullptr));
        add({"/settings/notifications"}, row("اعلان‌ها", L::back, false, false, 72, nullptr));
        add({"/settings/sessions"}, row("نشست‌های فعال", L::back, false, false, 72, nullptr));
        add({"/settings/lan-devices"}, row("شبکه محلی", L::back, false, false, 72, nullptr));
        // The section key is plain data and is not derived from the path: this page belongs to
        // "settings" although its route lies outside "/settings".
        add({"/employees"}, row("کارمندان و نقش‌ها", L::back, false, false, 120, "settings"));
        add({"/activity-logs"}, row("تاریخچه فعالیت‌ها", L::back, false, false, 120, "settings"));
        add({"/support"}, row("مرکز پشتیبانی و راهنمایی", L::back, false, false, 172, "support"));
        return m;
    }();
    return t;
}

} // namespace

// Covers every field that the defaulted operator== compares, so equal configs hash equally; a new
// field belongs here too. Hashing has_value() separately tells an unset height from a height of 0.
size_t qHash(const QiroHeaderConfig &c, size_t seed) {
    return qHashMulti(seed, c.title, int(c.leadingType), c.showThemeToggle, c.showSettingsAction, c.toolbarHeight,
                      int(c.tabAlignment), c.expandedHeight.has_value(), c.expandedHeight.value_or(0),
                      c.sectionKey.has_value(), c.sectionKey.value_or(QString()));
}

// For example "/orders/list?tab=2" becomes "/orders/list". A trailing slash is kept, so "/orders/"
// does not match the "/orders" row.
QString QiroHeaderRegistry::pathOf(const QString &location) { return QUrl(location).path(); }

// Expects a bare path: "/orders?tab=2" is not recognised unless it goes through pathOf() first,
// and "/orders/list" is no hub either.
bool QiroHeaderRegistry::isHubPath(const QString &path) {
    return path == QLatin1String("/orders") || path == QLatin1String("/catalog") ||
           path == QLatin1String("/dashboard") || path == QLatin1String("/locations");
}

// "/foods?page=2" gives 200, and a path without a row gives 72.
double QiroHeaderRegistry::getHeightForPath(const QString &location) {
    // The height table equals the header table's heights; every other path is 72.
    const auto it = table().find(pathOf(location));
    return it == table().end() ? 72 : it->second.expandedHeight.value_or(72);
}

QiroHeaderConfig QiroHeaderRegistry::getDefaultConfigForPath(const QString &location) {
    const QString path = pathOf(location);
    const auto it = table().find(path);
    if (it != table().end()) return it->second;
    // A path without a row gets an empty title and no section key, while the settings action stays
    // on through the struct's default.
    QiroHeaderConfig c;
    c.leadingType = isHubPath(path) ? QiroHeaderLeadingType::none : QiroHeaderLeadingType::back;
    c.expandedHeight = getHeightForPath(path);
    return c;
}

// Starting from initialConfig() makes value() usable before the first route arrives;
// currentRoutePath() is still empty then.
QiroHeaderCoordinator::QiroHeaderCoordinator(QObject *parent) : StateBase(parent), state_(initialConfig()) {}

QiroHeaderConfig QiroHeaderCoordinator::initialConfig() {
    QiroHeaderConfig c;
    c.expandedHeight = 72;
    return c;
}

void QiroHeaderCoordinator::setRoutePath(const QString &location) {
    const QString path = QiroHeaderRegistry::pathOf(location);
    path_ = path;
    const auto it = overrides_.constFind(path);
    // An override replaces the default config as a whole; the two are not merged field by field.
    state_ = it != overrides_.constEnd() ? *it : QiroHeaderRegistry::getDefaultConfigForPath(path);
    // Counted before the signal, so a listener that reads publishCount() already sees this
    // publish.
    ++publishes_;
    emit changed();
}

} // namespace qiro::app
