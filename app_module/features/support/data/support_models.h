#pragma once

// The support desk's records as the cloud sends them, with the wire values,
// labels and colours every support screen shares. Member types are strict: a
// member of the wrong kind fails the read (SupportReadError), and with it the
// call that read it.

#include "common/json/json.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qiro::app {
struct ThemeData;
}

namespace qiro::app::support {

using Json = common::json::Json;

class SupportReadError : public std::runtime_error {
public:
    explicit SupportReadError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

enum class TicketStatus { open, inProgress, waitingVendor, resolved, closed };
enum class TicketPriority { low, normal, high, urgent };
enum class TicketCategory {
    technical,
    hardwarePrinters,
    billing,
    menuCatalog,
    ordersPos,
    account,
    featureRequest,
    general
};
enum class DeliveryStatus { sending, sent, failed };

TicketStatus statusFromWire(const QString &wire);
QString statusWire(TicketStatus s);
QString statusLabel(TicketStatus s);
QColor statusColour(TicketStatus s, const ThemeData &theme);
TicketPriority priorityFromWire(const QString &wire);
QString priorityWire(TicketPriority p);
QString priorityLabel(TicketPriority p);
TicketCategory categoryFromApiKey(const QString &key);
QString categoryKey(TicketCategory c);
QString categoryLabel(TicketCategory c);
QString categoryDescription(TicketCategory c);
QList<TicketCategory> allCategories();

// Built-in contact channels, used when the cloud names none.
inline constexpr const char *kDefaultHotline = "021-91001234";
inline constexpr const char *kDefaultWhatsapp = "https://wa.me/982191001234";
inline constexpr const char *kDefaultTelegram = "https://t.me/qiro_support";

struct SupportSummary {
    int openTicketsCount = 0;
    int unreadMessagesCount = 0;
    QString hotlinePhone = QString::fromLatin1(kDefaultHotline);
    QString whatsappUrl = QString::fromLatin1(kDefaultWhatsapp);
    QString telegramUrl = QString::fromLatin1(kDefaultTelegram);
    QString workingHours = QStringLiteral("همه‌روزه از ۹ صبح تا ۱۲ شب");
    static SupportSummary fromJson(const Json &j);
    friend bool operator==(const SupportSummary &, const SupportSummary &) = default;
};

struct AssignedAdmin {
    QString id;
    QString name = QStringLiteral("کارشناس پشتیبانی");
    std::optional<QString> avatarUrl;
    static AssignedAdmin fromJson(const Json &j);
    friend bool operator==(const AssignedAdmin &, const AssignedAdmin &) = default;
};

struct SupportTicket {
    QString id;
    QString ticketNumber;
    QString vendorId;
    std::optional<QString> branchName;
    std::optional<AssignedAdmin> assignedAdmin;
    TicketCategory category = TicketCategory::general;
    TicketPriority priority = TicketPriority::normal;
    TicketStatus status = TicketStatus::open;
    QString subject;
    int vendorUnreadCount = 0;
    std::optional<QDateTime> lastMessageAt;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> latestMessagePreview;
    static SupportTicket fromJson(const Json &j);
    friend bool operator==(const SupportTicket &, const SupportTicket &) = default;
};

struct SupportMessage {
    QString id;
    QString ticketId;
    QString senderType = QStringLiteral("vendor");
    QString senderName;
    std::optional<QString> userId;
    std::optional<QString> adminId;
    QString message;
    QList<Json> attachments;
    std::optional<QDateTime> readAt;
    QDateTime createdAt;
    DeliveryStatus delivery = DeliveryStatus::sent;

    bool isVendor() const { return senderType == QLatin1String("vendor"); }
    bool isSystem() const { return senderType == QLatin1String("system"); }
    SupportMessage withDelivery(DeliveryStatus d) const {
        SupportMessage m = *this;
        m.delivery = d;
        return m;
    }
    static SupportMessage fromJson(const Json &j);
};

struct TicketDetail {
    SupportTicket ticket;
    QList<SupportMessage> messages;
};

// What is sent for one picked image: the upload's id and its description;
// the bytes stay on the device.
Json attachmentPayload(const Json &pending);

} // namespace qiro::app::support
