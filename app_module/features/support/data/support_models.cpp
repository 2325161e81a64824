#include "features/support/data/support_models.h"

namespace qiro::app::support {

namespace {

// Text or null; anything else fails the read.
std::optional<QString> supText(const Json &j, const char *key) {
    if (!j.contains(key) || j[key].is_null()) return std::nullopt;
    if (!j[key].is_string()) throw SupportReadError(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return QString::fromStdString(j[key].get<std::string>());
}

int supCount(const Json &j, const char *key) {
    if (!j.contains(key) || j[key].is_null()) return 0;
    if (!j[key].is_number()) throw SupportReadError(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    return static_cast<int>(j[key].get<double>());
}

std::optional<QDateTime> supTime(const Json &j, const char *key) {
    const std::optional<QString> text = supText(j, key);
    if (!text) return std::nullopt;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(*text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t;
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

QColor statusColour(TicketStatus s) {
    switch (s) {
    case TicketStatus::inProgress: return QColor(0xF59E0B);
    case TicketStatus::waitingVendor: return QColor(0x7C3AED);
    case TicketStatus::resolved: return QColor(0x2E9C8C);
    case TicketStatus::closed: return QColor(0x94A3B8);
    case TicketStatus::open: break;
    }
    return QColor(0x5EBB9D);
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
    s.openTicketsCount = supCount(j, "open_tickets_count");
    s.unreadMessagesCount = supCount(j, "unread_messages_count");
    const Json channels = j.contains("channels") && j["channels"].is_object() ? j["channels"] : Json::object();
    if (auto v = supText(channels, "hotline_phone")) s.hotlinePhone = *v;
    if (auto v = supText(channels, "whatsapp_url")) s.whatsappUrl = *v;
    if (auto v = supText(channels, "telegram_url")) s.telegramUrl = *v;
    if (auto v = supText(channels, "working_hours")) s.workingHours = *v;
    return s;
}

AssignedAdmin AssignedAdmin::fromJson(const Json &j) {
    AssignedAdmin a;
    a.id = supText(j, "id").value_or(QString());
    if (auto n = supText(j, "name")) a.name = *n;
    a.avatarUrl = supText(j, "avatar_url");
    return a;
}

SupportTicket SupportTicket::fromJson(const Json &j) {
    SupportTicket t;
    t.id = supText(j, "id").value_or(QString());
    t.ticketNumber = supText(j, "ticket_number").value_or(QString());
    t.vendorId = supText(j, "vendor_id").value_or(QString());
    t.branchName = supText(j, "branch_name");
    if (j.contains("assigned_admin") && j["assigned_admin"].is_object())
        t.assignedAdmin = AssignedAdmin::fromJson(j["assigned_admin"]);
    t.category = categoryFromApiKey(supText(j, "category").value_or(QString()));
    t.priority = priorityFromWire(supText(j, "priority").value_or(QString()));
    t.status = statusFromWire(supText(j, "status").value_or(QString()));
    t.subject = supText(j, "subject").value_or(QString());
    t.vendorUnreadCount = supCount(j, "vendor_unread_count");
    t.lastMessageAt = supTime(j, "last_message_at");
    t.createdAt = supTime(j, "created_at").value_or(QDateTime::currentDateTime());
    t.updatedAt = supTime(j, "updated_at");
    // Carried but unused: only their kinds are checked.
    (void)supText(j, "branch_id");
    (void)supText(j, "user_id");
    (void)supText(j, "creator_name");
    (void)supTime(j, "resolved_at");
    (void)supTime(j, "closed_at");
    if (j.contains("latest_message_preview") && !j["latest_message_preview"].is_null())
        t.latestMessagePreview = supText(j, "latest_message_preview");
    else if (j.contains("latest_message") && j["latest_message"].is_object())
        t.latestMessagePreview = supText(j["latest_message"], "message");
    return t;
}

SupportMessage SupportMessage::fromJson(const Json &j) {
    SupportMessage m;
    m.id = supText(j, "id").value_or(QString());
    m.ticketId = supText(j, "ticket_id").value_or(QString());
    if (auto v = supText(j, "sender_type")) m.senderType = *v;
    m.senderName = supText(j, "sender_name").value_or(QString());
    m.userId = supText(j, "user_id");
    m.adminId = supText(j, "admin_id");
    m.message = supText(j, "message").value_or(QString());
    if (j.contains("attachments") && j["attachments"].is_array())
        for (const Json &a : j["attachments"])
            if (a.is_object()) m.attachments << a;
    m.readAt = supTime(j, "read_at");
    m.createdAt = supTime(j, "created_at").value_or(QDateTime::currentDateTime());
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
