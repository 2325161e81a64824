#pragma once

// A new order before any store accepted it; its sparse JSON is the body of
// the cloud's create call and the payload of the offline create mutation.

#include "features/orders/data/orders_models.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

namespace qiro::app::orders {

// A delivery zone a branch serves, at the branch's own fee: what the
// place-order sheet offers (the branch's zone lookup).
struct DeliveryZoneChoice {
    QString id;
    QString name;
    double fee = 0;
    std::optional<double> minOrder;
};
using DeliveryZoneSource = std::function<QCoro::Task<std::vector<DeliveryZoneChoice>>(QString branchId)>;

struct PlaceOrderItemModifierRequest {
    QString modifierItemId;
    int quantity = 1;
    int selectionDepth = 0;
    QString modifierName;
    QString modifierGroupName;
    double priceAdjustment = 0;

    Json toJson() const;
};

struct PlaceOrderItemRequest {
    QString foodId;
    int quantity = 1;
    QString foodName;
    double unitPrice = 0;
    double subtotal = 0;
    double totalPrice = 0;
    OptText notes;
    std::vector<PlaceOrderItemModifierRequest> modifiers;

    Json toJson() const;
};

struct PlaceOrderRequest {
    OptText clientOrderId;
    QString branchId;
    OptText branchName;
    OptText venueId;
    OptText venueName;
    OptText storeName;
    QString fulfillmentType = QStringLiteral("dine_in");
    QString status;
    QString orderSource = QStringLiteral("pos_app");
    OptText customerName;
    OptText customerPhone;
    OptText deliveryAddress;
    OptText deliveryInstructions;
    OptText customerNotes;
    OptText tableId;
    OptText tableName;
    OptText deliveryZoneId;
    double subtotal = 0;
    std::optional<double> deliveryFee;
    double total = 0;
    std::vector<PlaceOrderItemRequest> items;
    OptTime placedAt;
    OptText paymentMethod;
    OptText paymentStatus;
    std::optional<double> paymentAmount;

    struct Changes {
        OptText branchName;
        OptText clientOrderId;
        OptText orderSource;
        OptTime placedAt;
        OptText storeName;
        OptText venueId;
        OptText venueName;
    };
    PlaceOrderRequest copyWith(const Changes &changes) const;

    // `now` stands in for an unset placed time.
    Json toJson(const QDateTime &now = QDateTime::currentDateTime()) const;
};

} // namespace qiro::app::orders
