#include "features/activity_log/presentation/activity_log_texts.h"

#include "shared/utils/app_date_formatter.h"
#include "shared/utils/money_formatter.h"

namespace qiro::app::activity {

namespace {

bool anyOf(const QString &text, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (text.contains(QLatin1String(w))) return true;
    return false;
}

struct LogCategoryRow {
    const char *key;
    const char *card;
    const char *sheet;
};
const LogCategoryRow kLogCategories[] = {
    {"auth", "ورود/خروج", "ورود و احراز هویت"},
    {"employees", "کارمندان", "کارمندان و دسترسی‌ها"},
    {"catalog", "منو و اقلام", "منو و محصولات"},
    {"orders", "سفارش‌ها", "سفارش‌ها"},
    {"inventory", "انبار", "انبارداری"},
    {"settings", "تنظیمات", "تنظیمات"},
    {"venues", "شعب و سالن‌ها", "سالن‌ها و شعب"},
    {"printers", "چاپگرها", "چاپگرها"},
};

const QPair<const char *, const char *> kLogFields[] = {
    {"name", "نام / عنوان"},
    {"title", "عنوان"},
    {"price", "قیمت پایه"},
    {"base_price", "قیمت پایه"},
    {"price_adjustment", "تغییر قیمت"},
    {"description", "توضیحات"},
    {"notes", "یادداشت‌ها و توضیحات"},
    {"availability_status", "وضعیت دسترسی"},
    {"is_active", "وضعیت فعال بودن"},
    {"is_required", "الزامی بودن انتخاب"},
    {"phone_number", "شماره تماس"},
    {"expires_at", "تاریخ انقضا"},
    {"category_ids", "دسته‌بندی‌ها"},
    {"role_ids", "نقش‌ها و دسترسی‌ها"},
    // A role's own permissions, which the cloud logs under their ids.
    {"permission_ids", "دسترسی‌های نقش"},
    {"branch_ids", "شعب منتسب"},
    {"formula_type", "نوع رسپی"},
    {"quantity", "مقدار / وزن"},
    {"scale_quantity", "مقدار / وزن"},
    {"unit", "واحد سنجش"},
    {"scale_name", "واحد سنجش"},
    {"unit_cost", "بهای واحد"},
    {"unit_price", "بهای واحد"},
    {"quantity_on_hand", "موجودی انبار"},
    {"موجودی", "موجودی انبار"},
    {"موجودی فعلی", "موجودی انبار"},
    {"reason", "علت تغییر موجودی"},
    {"علت تعدیل", "علت تغییر موجودی"},
    {"destination", "مقصد"},
    {"branch", "شعبه"},
    {"type", "نوع عملیات"},
};

QString plainValue(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_object()) {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + plainValue(it.value());
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    if (value.is_array()) {
        QStringList parts;
        for (const Json &v : value)
            parts << plainValue(v);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    if (value.is_null()) return QStringLiteral("null");
    // A count or a measure in the product's digits: Persian, grouped, no ".0" of a whole number.
    if (value.is_number()) return MoneyFormatter::formatQuantity(value.get<double>());
    return QString::fromStdString(value.dump());
}

} // namespace

QString categoryCardLabel(const QString &category) {
    for (const LogCategoryRow &row : kLogCategories)
        if (category == QLatin1String(row.key)) return QString::fromUtf8(row.card);
    return QStringLiteral("عمومی");
}

AppIcon categoryCardIcon(const QString &category) {
    if (category == QLatin1String("auth")) return AppIcon::lock;
    if (category == QLatin1String("employees")) return AppIcon::people;
    if (category == QLatin1String("catalog")) return AppIcon::menuBook;
    if (category == QLatin1String("orders")) return AppIcon::receiptLong;
    if (category == QLatin1String("inventory")) return AppIcon::inventory;
    if (category == QLatin1String("settings")) return AppIcon::settings;
    if (category == QLatin1String("venues")) return AppIcon::storefront;
    if (category == QLatin1String("printers")) return AppIcon::print;
    return AppIcon::category;
}

QString categorySheetLabel(const QString &category) {
    for (const LogCategoryRow &row : kLogCategories)
        if (category == QLatin1String(row.key)) return QString::fromUtf8(row.sheet);
    return QStringLiteral("عمومی");
}

QString cardActionIcon(const QString &action) {
    const QString a = action.toLower();
    if (anyOf(a, {"signin", "auth"})) return QStringLiteral("login");
    if (a.contains(QLatin1String("signout"))) return QStringLiteral("logout");
    if (anyOf(a, {"create", "add", "store"})) return QStringLiteral("add");
    if (anyOf(a, {"delete", "destroy", "remove"})) return QStringLiteral("delete");
    if (anyOf(a, {"update", "edit", "patch"})) return QStringLiteral("edit");
    return QStringLiteral("history");
}

QString sheetActionIcon(const QString &action) {
    const QString a = action.toLower();
    if (anyOf(a, {"signin", "auth"})) return QStringLiteral("login");
    if (a.contains(QLatin1String("signout"))) return QStringLiteral("logout");
    if (anyOf(a, {"create", "add"})) return QStringLiteral("add");
    if (anyOf(a, {"delete", "destroy"})) return QStringLiteral("delete");
    if (anyOf(a, {"update", "edit"})) return QStringLiteral("edit");
    return QStringLiteral("history");
}

QColor actionColour(const QString &action, const ThemeData &t) {
    const QString a = action.toLower();
    if (anyOf(a, {"create", "add", "store"})) return t.status.success;
    if (anyOf(a, {"delete", "destroy", "remove"})) return t.colors.error;
    if (anyOf(a, {"update", "edit", "patch"})) return t.status.warning;
    if (a.contains(QLatin1String("ai"))) return t.colors.tertiary;
    return t.colors.primary; // a sign-in and anything else
}

QString platformLabel(const QString &platform) {
    const QString p = platform.toLower();
    if (p == QLatin1String("android")) return QStringLiteral("Android");
    if (p == QLatin1String("ios")) return QStringLiteral("iOS");
    if (p == QLatin1String("web")) return QStringLiteral("Web");
    if (p == QLatin1String("windows")) return QStringLiteral("Windows");
    if (p == QLatin1String("macos")) return QStringLiteral("macOS");
    if (p == QLatin1String("linux")) return QStringLiteral("Linux");
    return platform;
}

QString fieldLabel(const QString &key) {
    for (const auto &[k, label] : kLogFields)
        if (key == QString::fromUtf8(k)) return QString::fromUtf8(label);
    return key;
}

QString formatLogValue(const QString &key, const Json &value) {
    if (value.is_null()) return QStringLiteral("ثبت نشده");
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("فعال / بله") : QStringLiteral("غیرفعال / خیر");
    if (key.contains(QLatin1String("price"))) {
        if (value.is_number()) return MoneyFormatter::formatPriceWithCurrency(value.get<double>());
        if (value.is_string()) {
            bool ok = false;
            const double n = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
            if (ok) return MoneyFormatter::formatPriceWithCurrency(n);
        }
    }
    if (value.is_string() && value.get<std::string>().empty()) return QStringLiteral("خالی");
    return plainValue(value);
}

bool hasChanges(const Json &properties) {
    return properties.is_object() && (properties.contains("old") || properties.contains("new"));
}

QList<ChangeRow> changeRows(const Json &properties) {
    QList<ChangeRow> rows;
    if (!properties.is_object()) return rows;
    const Json before =
        properties.contains("old") && properties["old"].is_object() ? properties["old"] : Json::object();
    const Json after = properties.contains("new") && properties["new"].is_object() ? properties["new"] : Json::object();
    QStringList keys;
    for (auto it = before.begin(); it != before.end(); ++it)
        keys << QString::fromStdString(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!keys.contains(QString::fromStdString(it.key()))) keys << QString::fromStdString(it.key());
    for (const QString &key : keys) {
        const std::string k = key.toStdString();
        rows.push_back(ChangeRow{key, fieldLabel(key),
                                 before.contains(k) ? formatLogValue(key, before[k]) : QStringLiteral("ثبت نشده"),
                                 after.contains(k) ? formatLogValue(key, after[k]) : QStringLiteral("ثبت نشده")});
    }
    return rows;
}

QList<DateGroup> groupByDate(const QList<ActivityLogModel> &entries, const QDateTime &now) {
    const QDateTime local = now.toLocalTime();
    const QString today = AppDateFormatter::formatDate(local);
    const QString yesterday = AppDateFormatter::formatDate(local.addSecs(-86400));
    QList<DateGroup> groups;
    QStringList keys;
    for (const ActivityLogModel &e : entries) {
        const QString key = AppDateFormatter::formatDate(e.createdAt);
        int at = static_cast<int>(keys.indexOf(key));
        if (at < 0) {
            keys << key;
            QString title;
            if (key == today)
                title = QStringLiteral("امروز (") + AppDateFormatter::formatFullDate(local) + u')';
            else if (key == yesterday)
                title = QStringLiteral("دیروز");
            else
                title = AppDateFormatter::formatFullDate(e.createdAt);
            groups.push_back(DateGroup{title, {}});
            at = static_cast<int>(groups.size()) - 1;
        }
        groups[at].entries.push_back(e);
    }
    return groups;
}

} // namespace qiro::app::activity
