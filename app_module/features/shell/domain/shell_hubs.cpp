#include "features/shell/domain/shell_hubs.h"

namespace qiro::app {

namespace {

const QStringList kPrefixes[ShellHubs::kCount] = {
    // Delivery is an operations tile and steps back to "/orders" when narrow,
    // so the bar must not go on lighting the hub it was opened from.
    {QStringLiteral("/orders"), QStringLiteral("/inventory"), QStringLiteral("/printers"),
     QStringLiteral("/delivery-management")},
    {QStringLiteral("/catalog"), QStringLiteral("/foods"), QStringLiteral("/bundles"), QStringLiteral("/menus"),
     QStringLiteral("/categories"), QStringLiteral("/dietary-tags"), QStringLiteral("/modifier-groups"),
     QStringLiteral("/modifier-items"), QStringLiteral("/promotions"), QStringLiteral("/ingredients")},
    {QStringLiteral("/dashboard")},
    {QStringLiteral("/locations"), QStringLiteral("/venues"), QStringLiteral("/branches"), QStringLiteral("/displays"),
     QStringLiteral("/qr-codes"), QStringLiteral("/tables"), QStringLiteral("/table-groups")},
};

} // namespace

std::optional<int> ShellHubs::indexForPath(const QString &path) {
    for (int i = 0; i < kCount; ++i) {
        for (const QString &prefix : kPrefixes[i]) {
            if (path.startsWith(prefix)) return i;
        }
    }
    return std::nullopt;
}

QString ShellHubs::hubPath(int index) {
    switch (index) {
    case 0: return QStringLiteral("/orders");
    case 1: return QStringLiteral("/catalog");
    case 3: return QStringLiteral("/locations");
    default: return QStringLiteral("/dashboard");
    }
}

QString ShellHubs::label(int index) {
    switch (index) {
    case 0: return QStringLiteral("عملیات");
    case 1: return QStringLiteral("منو");
    case 3: return QStringLiteral("مکان‌ها");
    default: return QStringLiteral("داشبورد");
    }
}

const QStringList &ShellHubs::prefixes(int index) {
    static const QStringList none;
    return index >= 0 && index < kCount ? kPrefixes[index] : none;
}

} // namespace qiro::app
