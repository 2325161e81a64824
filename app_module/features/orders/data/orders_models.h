#pragma once

// The app's order and its parts as read from the cloud, the LAN hub and the
// local database. Amounts are toman as reals; times are local.

#include "common/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace qiro::app::orders {

using Json = common::json::Json;
using OptText = std::optional<QString>;
using OptTime = std::optional<QDateTime>;

struct OrderItemModifier {
    QString id;
    OptText orderItemId;
    OptText modifierGroupId;
    QString modifierGroupName;
    OptText modifierItemId;
    QString name;
    double priceAdjustment = 0;
    int quantity = 1;
    OptText parentOrderItemModifierId;
    int selectionDepth = 0;
    std::vector<OrderItemModifier> children;

    static OrderItemModifier fromJson(const Json &json);
    Json toJson() const;
};

struct OrderItem {
    QString id;
    OptText orderId;
    OptText foodId;
    OptText bundleId;
    OptText bundleName;
    OptText parentOrderItemId;
    QString name;
    int quantity = 1;
    double unitPrice = 0;
    double subtotal = 0;
    double modifiersTotal = 0;
    double discountAmount = 0;
    double total = 0;
    std::vector<OrderItemModifier> modifiers;
    OptText notes;

    static OrderItem fromJson(const Json &json);
    Json toJson() const;
};

struct OrderPaymentTransaction {
    QString id;
    QString action;
    QString status;
    OptText gatewayTrackId;
    OptText gatewayRefNumber;
    OptTime createdAt;

    static OrderPaymentTransaction fromJson(const Json &json);
    Json toJson() const;
};

struct OrderPayment {
    QString id;
    QString orderId;
    QString paymentMethod = QStringLiteral("cash");
    QString status = QStringLiteral("pending");
    double amount = 0;
    double tip = 0;
    OptText paymentGateway;
    OptText trackId;
    OptText referenceNumber;
    // Only ever the masked last four digits; see maskCardPan.
    OptText cardPan;
    OptText errorCode;
    OptText errorMessage;
    OptTime paidAt;
    OptText cashierId;
    OptTime createdAt;
    std::vector<OrderPaymentTransaction> transactions;

    bool isSuccessful() const;
    static OrderPayment fromJson(const Json &json);
    Json toJson() const;
};

struct OrderStatusHistory {
    QString id;
    OptText fromStatus;
    QString toStatus;
    OptText reason;
    QDateTime createdAt;

    static OrderStatusHistory fromJson(const Json &json);
    Json toJson() const;
};

struct OrderCourier {
    QString id;
    QString name;
    OptText phone;
    QString vehicleType = QStringLiteral("motorcycle");
    OptText vehiclePlate;
    OptText status;

    static OrderCourier fromJson(const Json &json);
    Json toJson() const;
};

struct JoinedTableInfo {
    QString id;
    QString tableNumber;
    OptText name;
    std::optional<int> capacity;

    static JoinedTableInfo fromJson(const Json &json);
    Json toJson() const;
};

struct OrderChanges;

struct Order {
    QString id;
    OptText clientOrderId;
    std::optional<qint64> orderNumber;
    OptText businessDate;
    OptText vendorId;
    OptText venueId;
    OptText venueName;
    QString branchId;
    OptText branchName;
    QString status = QStringLiteral("pending");
    QString fulfillmentType = QStringLiteral("dine_in");
    QString orderSource = QStringLiteral("pos_app");
    double total = 0;
    QDateTime createdAt;
    OptText customerName;
    OptText customerPhone;
    OptText tableId;
    OptText tableName;
    std::vector<QString> printJobIds;
    OptText printAttemptId;
    double subtotal = 0;
    double discountAmount = 0;
    double taxAmount = 0;
    double deliveryFee = 0;
    double tip = 0;
    OptText deliveryAddress;
    OptText deliveryInstructions;
    OptText customerNotes;
    OptTime acceptedAt;
    OptTime completedAt;
    OptTime cancelledAt;
    OptText cancellationReason;
    std::vector<OrderItem> items;
    std::vector<OrderStatusHistory> statusHistories;
    std::vector<OrderPayment> payments;
    bool isPaid = false;
    double paidAmount = 0;
    OptText paymentStatus;
    OptText paymentMethod;
    OptText trackId;
    OptText referenceNumber;
    // Only ever the masked last four digits; see maskCardPan.
    OptText cardPan;
    OptTime paidAt;
    std::optional<qint64> estimatedPrepMinutes;
    std::optional<qint64> estimatedDeliveryMinutes;
    std::optional<qint64> vendorAdjustedPrepMinutes;
    OptTime estimatedReadyAt;
    OptTime estimatedDeliveredAt;
    OptTime departedAt;
    std::optional<qint64> remainingMinutes;
    std::optional<OrderCourier> courier;
    OptText deliveryZoneId;
    OptText deliveryZoneName;

    // `now` is injectable so the future-time clamp is testable.
    static Order fromJson(const Json &json, const QDateTime &now = QDateTime::currentDateTime());
    Json toJson() const;

    Order copyWith(const OrderChanges &changes) const;

    QString shortId() const;
    QString displayNumber() const;
    QString effectiveBusinessDate() const;
    QString paymentMethodLabel() const;
    QString paymentStatusLabel() const;

    // Same order in the same state, whatever its payments, items or times.
    bool operator==(const Order &other) const;
};

// Values a copy replaces; an unset value keeps the old one.
struct OrderChanges {
    OptTime acceptedAt;
    OptText cancellationReason;
    OptTime cancelledAt;
    OptText cardPan;
    OptTime completedAt;
    OptText id;
    std::optional<bool> isPaid;
    std::optional<qint64> orderNumber;
    std::optional<double> paidAmount;
    OptTime paidAt;
    OptText paymentMethod;
    OptText paymentStatus;
    std::optional<std::vector<OrderPayment>> payments;
    OptText printAttemptId;
    OptText referenceNumber;
    OptText status;
    std::optional<std::vector<OrderStatusHistory>> statusHistories;
    OptText trackId;
    std::optional<qint64> vendorAdjustedPrepMinutes;
};

// Business day of a moment: the local date, the day starting at 04:00.
QString calculateBusinessDate(const QDateTime &time);

// A delivered or cancelled order moves to no other status; the refusal's text.
bool isClosedOrderStatus(const QString &status);
QString closedOrderRefusal();

// The status an order takes with a payment: "confirmed" when asked or when
// the payment settles a pending or waiting order, else the asked status.
// A payment never moves an order back: a ready order paid offline stays ready.
QString statusAfterPayment(const QString &current, bool paid, const QString &requested);

// A card number reduced to "•••• " and its last four digits (ASCII or
// Persian digits read); a full number must never be kept or shown.
QString maskCardPan(const QString &pan);
// The masked number with Persian digits, for screens.
QString cardPanDisplay(const QString &maskedPan);

// Wire time forms: UTC with milliseconds and "Z"; local without a zone.
QString toUtcIso(const QDateTime &time);
QString toLocalIso(const QDateTime &time);

// A food of the branch menu tree (the place-order page, its modifier picker
// and the waiter's order sheet show the same one): the first of "price",
// "effective_price", "base_price", "unit_price" that is present and not null,
// a number or its text; 0 when that one does not read, without trying the next.
double menuFoodPrice(const Json &food);
// A modifier item's price adjustment: "price_adjustment", else "price", read
// the same way (negative for a discount).
double modifierItemPrice(const Json &item);

} // namespace qiro::app::orders
