#include "features/support/data/support_models.h"

#include "core/theme/app_theme.h"

#include "common/json/lenient.h"
#include "common/json/lenient_time.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::support {

namespace {

// A member of the wrong kind fails the read.
[[noreturn]] void unreadable(std::string_view key, std::string_view problem) {
    throw SupportReadError(QStringLiteral("\"%1\" %2")
                               .arg(QLatin1String(key.data(), qsizetype(key.size())),
                                    QLatin1String(problem.data(), qsizetype(problem.size()))));
}

} // namespace

TicketStatus statusFromWire(const QString &wire) {
    if (wire == QLatin1String("in_progress")) return TicketStatus::inProgress;
    if (wire == QLatin1String("waiting_vendor")) return TicketStatus::waitingVendor;
    if (wire == QLatin1String("resolved")) return TicketStatus::resolved;
    if (wire == QLatin1String("closed")) return TicketStatus::closed;
    return TicketStatus::open;
}

QString statusWire(TicketStatus s) {
    switch (s) {
    case TicketStatus::inProgress: return QStringLiteral("in_progress");
    case TicketStatus::waitingVendor: return QStringLiteral("waiting_vendor");
    case TicketStatus::resolved: return QStringLiteral("resolved");
    case TicketStatus::closed: return QStringLiteral("closed");
    case TicketStatus::open: break;
    }
    return QStringLiteral("open");
}

QString statusLabel(TicketStatus s) {
    switch (s) {
    case TicketStatus::inProgress: return QStringLiteral("در حال بررسی");
    case TicketStatus::waitingVendor: return QStringLiteral("منتظر پاسخ شما");
    case TicketStatus::resolved: return QStringLiteral("حل شده");
    case TicketStatus::closed: return QStringLiteral("بسته شده");
    case TicketStatus::open: break;
    }
    return QStringLiteral("باز");
}

QColor statusColour(TicketStatus s, const ThemeData &theme) {
    switch (s) {
    case TicketStatus::inProgress: return theme.status.warning;
    case TicketStatus::waitingVendor: return theme.accent.solid;
    case TicketStatus::resolved: return theme.status.active;
    case TicketStatus::closed: return theme.colors.outline;
    case TicketStatus::open: break;
    }
    return theme.colors.primary;
}

TicketPriority priorityFromWire(const QString &wire) {
    if (wire == QLatin1String("low")) return TicketPriority::low;
    if (wire == QLatin1String("high")) return TicketPriority::high;
    if (wire == QLatin1String("urgent")) return TicketPriority::urgent;
    return TicketPriority::normal;
}

QString priorityWire(TicketPriority p) {
    switch (p) {
    case TicketPriority::low: return QStringLiteral("low");
    case TicketPriority::high: return QStringLiteral("high");
    case TicketPriority::urgent: return QStringLiteral("urgent");
    case TicketPriority::normal: break;
    }
    return QStringLiteral("normal");
}

QString priorityLabel(TicketPriority p) {
    switch (p) {
    case TicketPriority::low: return QStringLiteral("کم");
    case TicketPriority::high: return QStringLiteral("مهم");
    case TicketPriority::urgent: return QStringLiteral("خیلی فوری");
    case TicketPriority::normal: break;
    }
    return QStringLiteral("معمولی");
}

namespace {
struct SupCategoryRow {
    TicketCategory value;
    const char *key;
    const char *label;
    const char *description;
};
const SupCategoryRow kSupCategories[] = {
    {TicketCategory::technical, "technical", "مشکل فنی و سیستم",
     "بررسی خطاهای سیستمی، کندی سامانه و باگ‌های نرم‌افزاری"},
    {TicketCategory::hardwarePrinters, "hardware_printers", "چاپگر و سخت‌افزار",
     "مشکلات پرینتر صندوق، چاپگرهای آشپزخانه و بارکدخوان"},
    {TicketCategory::billing, "billing", "مالی و اشتراک",
     "تمدید اشتراک، فاکتورها، تراکنش‌های مالی و کیف پول"},
    {TicketCategory::menuCatalog, "menu_catalog", "منو و قیمت‌ها",
     "ویرایش آیتم‌ها، دسته‌بندی‌ها، قیمت‌ها و موجودی منو"},
    {TicketCategory::ordersPos, "orders_pos", "سفارشات و صندوق",
     "سفارش‌های مشتریان، اتصال پوز بانکی و تسویه‌حساب"},
    {TicketCategory::account, "account", "حساب و دسترسی", "دسترسی کارکنان، تغییر شماره، رمز عبور و مجوزها"},
    {TicketCategory::featureRequest, "feature_request", "پیشنهاد و انتقاد",
     "ثبت نظرات، پیشنهادات و قابلیت‌های درخواستی جدید"},
    {TicketCategory::general, "general", "عمومی و سایر", "سایر سوالات عمومی و راهنمایی کار با سامانه"},
};
const SupCategoryRow &supCategoryRow(TicketCategory c) {
    for (const SupCategoryRow &r : kSupCategories)
        if (r.value == c) return r;
    return kSupCategories[7];
}
} // namespace

TicketCategory categoryFromApiKey(const QString &key) {
    for (const SupCategoryRow &r : kSupCategories)
        if (key == QLatin1String(r.key)) return r.value;
    return TicketCategory::general;
}
QString categoryKey(TicketCategory c) { return QString::fromLatin1(supCategoryRow(c).key); }
QString categoryLabel(TicketCategory c) { return QString::fromUtf8(supCategoryRow(c).label); }
QString categoryDescription(TicketCategory c) { return QString::fromUtf8(supCategoryRow(c).description); }
QList<TicketCategory> allCategories() {
    QList<TicketCategory> out;
    for (const SupCategoryRow &r : kSupCategories)
        out << r.value;
    return out;
}

SupportSummary SupportSummary::fromJson(const Json &j) {
    SupportSummary s;
    s.openTicketsCount = lenient::truncatedOr<int>(j, "open_tickets_count", 0, unreadable);
    s.unreadMessagesCount = lenient::truncatedOr<int>(j, "unread_messages_count", 0, unreadable);
    const Json channels = j.contains("channels") && j["channels"].is_object() ? j["channels"] : Json::object();
    if (auto v = lenient::text(channels, "hotline_phone", unreadable)) s.hotlinePhone = *v;
    if (auto v = lenient::text(channels, "whatsapp_url", unreadable)) s.whatsappUrl = *v;
    if (auto v = lenient::text(channels, "telegram_url", unreadable)) s.telegramUrl = *v;
    if (auto v = lenient::text(channels, "working_hours", unreadable)) s.workingHours = *v;
    return s;
}

AssignedAdmin AssignedAdmin::fromJson(const Json &j) {
    AssignedAdmin a;
    a.id = lenient::text(j, "id", unreadable).value_or(QString());
    if (auto n = lenient::text(j, "name", unreadable)) a.name = *n;
    a.avatarUrl = lenient::text(j, "avatar_url", unreadable);
    return a;
}

SupportTicket SupportTicket::fromJson(const Json &j) {
    SupportTicket t;
    t.id = lenient::text(j, "id", unreadable).value_or(QString());
    t.ticketNumber = lenient::text(j, "ticket_number", unreadable).value_or(QString());
    t.vendorId = lenient::text(j, "vendor_id", unreadable).value_or(QString());
    t.branchName = lenient::text(j, "branch_name", unreadable);
    if (j.contains("assigned_admin") && j["assigned_admin"].is_object())
        t.assignedAdmin = AssignedAdmin::fromJson(j["assigned_admin"]);
    t.category = categoryFromApiKey(lenient::text(j, "category", unreadable).value_or(QString()));
    t.priority = priorityFromWire(lenient::text(j, "priority", unreadable).value_or(QString()));
    t.status = statusFromWire(lenient::text(j, "status", unreadable).value_or(QString()));
    t.subject = lenient::text(j, "subject", unreadable).value_or(QString());
    t.vendorUnreadCount = lenient::truncatedOr<int>(j, "vendor_unread_count", 0, unreadable);
    t.lastMessageAt = lenient::dateTime(j, "last_message_at", unreadable);
    t.createdAt = lenient::dateTime(j, "created_at", unreadable).value_or(QDateTime::currentDateTime());
    t.updatedAt = lenient::dateTime(j, "updated_at", unreadable);
    // Carried but unused: only their kinds are checked.
    (void)lenient::text(j, "branch_id", unreadable);
    (void)lenient::text(j, "user_id", unreadable);
    (void)lenient::text(j, "creator_name", unreadable);
    (void)lenient::dateTime(j, "resolved_at", unreadable);
    (void)lenient::dateTime(j, "closed_at", unreadable);
    if (j.contains("latest_message_preview") && !j["latest_message_preview"].is_null())
        t.latestMessagePreview = lenient::text(j, "latest_message_preview", unreadable);
    else if (j.contains("latest_message") && j["latest_message"].is_object())
        t.latestMessagePreview = lenient::text(j["latest_message"], "message", unreadable);
    return t;
}

SupportMessage SupportMessage::fromJson(const Json &j) {
    SupportMessage m;
    m.id = lenient::text(j, "id", unreadable).value_or(QString());
    m.ticketId = lenient::text(j, "ticket_id", unreadable).value_or(QString());
    if (auto v = lenient::text(j, "sender_type", unreadable)) m.senderType = *v;
    m.senderName = lenient::text(j, "sender_name", unreadable).value_or(QString());
    m.userId = lenient::text(j, "user_id", unreadable);
    m.adminId = lenient::text(j, "admin_id", unreadable);
    m.message = lenient::text(j, "message", unreadable).value_or(QString());
    if (j.contains("attachments") && j["attachments"].is_array())
        for (const Json &a : j["attachments"])
            if (a.is_object()) m.attachments << a;
    m.readAt = lenient::dateTime(j, "read_at", unreadable);
    m.createdAt = lenient::dateTime(j, "created_at", unreadable).value_or(QDateTime::currentDateTime());
    return m;
}

Json attachmentPayload(const Json &pending) {
    Json out = Json::object();
    if (pending.contains("staged_upload_id") && !pending["staged_upload_id"].is_null())
        out["staged_upload_id"] = pending["staged_upload_id"];
    if (pending.contains("url") && pending["url"].is_string() &&
        QString::fromStdString(pending["url"].get<std::string>()).startsWith(QLatin1String("http")))
        out["url"] = pending["url"];
    out["name"] = pending.contains("name") && pending["name"].is_string() ? pending["name"] : Json("attachment.jpg");
    if (pending.contains("size")) out["size"] = pending["size"];
    if (pending.contains("mime_type")) out["mime_type"] = pending["mime_type"];
    return out;
}

} // namespace qiro::app::support
