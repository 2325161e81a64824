#pragma once

// What the place-order screens compose before anything is sent: the draft
// lines with their modifiers, the service details, and the request they make.

#include "features/orders/data/place_order_request.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace qiro::app::orders {

struct DraftModifierSelection {
    QString modifierItemId;
    QString name;
    QString groupName;
    double priceAdjustment = 0; // toman, for one unit of the modifier
    int quantity = 1;
    int selectionDepth = 0;
};

struct DraftOrderItem {
    QString foodId;
    QString name;
    double unitPrice = 0;
    OptText thumbnailUrl;
    OptText imageUrl;
    int quantity = 1;
    std::vector<DraftModifierSelection> modifiers;
    OptText notes;

    double modifiersTotal() const;
    double total() const;
    // The invoice form: the name, then " (+ " and the modifiers, "×n" from 2 on.
    QString describe() const;
};

struct DraftBranch {
    QString id;
    QString name;
    OptText venueId;
    OptText venueName;
};

struct DraftTable {
    QString id;
    QString label;
    std::optional<int> capacity;
};

using DraftDeliveryZone = DeliveryZoneChoice;

// One food of the branch menu as the menu list reads it.
struct MenuFood {
    Json raw;
    QString id;
    QString name;
    QString description;
    QString categoryName;
    double price = 0;
    bool orderable = true;
    OptText badge;           // why it cannot be ordered
    bool outOfStock = false; // the badge warns rather than informs
    OptText reason;          // the kitchen's words on why, shown under the price
    OptText thumbnailUrl;
    OptText imageUrl;
    bool hasModifierGroups = false;
};

// Flattens a branch menu tree answer (menus with categories, or categories)
// into its categories, each {"id", "name", "foods"}.
std::vector<Json> flattenMenuTree(const Json &tree);
// The foods shown for a category ("all": every one) and a search text.
std::vector<MenuFood> visibleFoods(const std::vector<Json> &categories, const QString &categoryId,
                                   const QString &search);

class PlaceOrderDraft {
public:
    std::vector<DraftOrderItem> items;
    QString fulfillmentType = QStringLiteral("dine_in");
    QString orderStatus = QStringLiteral("pending");
    QString paymentMethod = QStringLiteral("cash");
    OptText tableId;
    OptText tableName;
    QString customerName;
    QString customerPhone;
    QString deliveryAddress;
    QString deliveryInstructions;
    QString deliveryFeeText;
    OptText deliveryZoneId; // the zone a delivery goes to; its fee fills the fee field
    QString notes;

    double subtotal() const;
    double deliveryFee() const; // only for delivery; the fee field read as a number
    double grandTotal() const { return subtotal() + deliveryFee(); }
    int itemCount() const;
    int quantityOf(const QString &foodId) const;

    // A food without modifiers joins its line; one with modifiers gets a line of its own.
    void addFood(const MenuFood &food, std::vector<DraftModifierSelection> modifiers = {}, OptText notes = {});
    // Lowers the most recently added line of the food.
    void decrementFood(const QString &foodId);
    void changeLine(int index, int delta);

    // Empty when it may be sent; else the error's title and message.
    std::optional<std::pair<QString, QString>> problem(const std::optional<DraftBranch> &branch) const;
    PlaceOrderRequest toRequest(const DraftBranch &branch) const;
};

} // namespace qiro::app::orders

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::orders {
// The branch's menu tree from the cloud, flattened into its categories.
QCoro::Task<std::vector<Json>> fetchBranchMenuTree(ApiClient &client, QString branchId);
} // namespace qiro::app::orders
