/*
 * Turns a branch's menu JSON into foods that can be listed, collects the picked ones as priced
 * lines and makes the order request from them. Menu data runs from fetchBranchMenuTree through
 * flattenMenuTree to visibleFoods, whose MenuFood entries addFood copies into draft lines. Sums
 * are worked out from the lines on each call and not stored, so a changed line needs no
 * recalculation. Ask problem before toRequest, which checks nothing itself and sends whatever the
 * draft holds.
 */
#include "place_order_draft.h"

#include <algorithm>

#include "common/json/lenient.h"
#include "features/orders/data/orders_models.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace {
// Text that is empty or only spaces becomes an unset value, so the request can tell "not given"
// from given; other text is passed on trimmed.
OptText optText(const QString &t) {
    const QString v = t.trimmed();
    return v.isEmpty() ? OptText() : OptText(v);
}
} // namespace

// A modifier's quantity counts per unit of the line, so the line's quantity multiplies the sum
// once more. Two at 5000 and one at 3000 make 13000 per unit, and 39000 for a line of three.
double DraftOrderItem::modifiersTotal() const {
    double perUnit = 0;
    for (const auto &m : modifiers)
        perUnit += m.priceAdjustment * m.quantity;
    return perUnit * quantity;
}

// With a unit price of 100000, three units and 39000 of modifiers, the line comes to 339000.
double DraftOrderItem::total() const { return unitPrice * quantity + modifiersTotal(); }

// Cheese twice and sauce once on a burger read "Burger (+ Cheese (×2)، Sauce)". The counts are
// those of one unit; the line's own quantity is left out.
QString DraftOrderItem::describe() const {
    if (modifiers.empty()) return name;
    QStringList parts;
    for (const auto &m : modifiers)
        parts << (m.quantity >= 2 ? m.name + QStringLiteral(" (×") + QString::number(m.quantity) + u')' : m.name);
    return name + QStringLiteral(" (+ ") + parts.join(QStringLiteral("، ")) + u')';
}

// An answer of neither shape, null included, gives an empty list. What comes out are objects only,
// in the order of the answer, copied so that they outlive the tree.
std::vector<Json> flattenMenuTree(const Json &tree) {
    std::vector<Json> out;
    auto takeCategories = [&](const Json &list) {
        if (!list.is_array()) return;
        for (const Json &c : list)
            if (c.is_object()) out.push_back(c);
    };
    if (tree.is_array()) {
        takeCategories(tree);
    } else if (tree.is_object()) {
        // A "menus" array takes precedence, and "categories" beside it is then not read. The key
        // is tested before each lookup because operator[] on a const JSON object has no defined
        // result for a missing key.
        if (tree.contains("menus") && tree["menus"].is_array()) {
            for (const Json &m : tree["menus"])
                if (m.is_object() && m.contains("categories")) takeCategories(m["categories"]);
        } else if (tree.contains("categories")) {
            takeCategories(tree["categories"]);
        }
    }
    return out;
}

// Filters by category first and by search second, then works out for each food left whether it can
// be ordered and which badge says why not. There is no merging: a food listed in two categories
// comes out twice under "all".
std::vector<MenuFood> visibleFoods(const std::vector<Json> &categories, const QString &categoryId,
                                   const QString &search) {
    std::vector<MenuFood> out;
    const QString query = search.trimmed().toLower();
    for (const Json &c : categories) {
        const QString cid = lenient::textFormOr(c, "id");
        const QString cname = lenient::textFormOr(c, "name");
        if (categoryId != u"all" && categoryId != cid) continue;
        if (!c.contains("foods") || !c["foods"].is_array()) continue;
        for (const Json &f : c["foods"]) {
            if (!f.is_object()) continue;
            MenuFood food;
            food.raw = f;
            food.id = lenient::textFormOr(f, "id");
            food.name = lenient::textFormOr(f, "name");
            // The placeholder name is set before the search test, so a nameless food can be found
            // by it.
            if (food.name.isEmpty()) food.name = QStringLiteral("بدون نام");
            food.description = lenient::textFormOr(f, "description");
            food.categoryName = cname;
            // One match in the name, the description or the category's name is enough. Searching
            // for a category's name therefore lists all its foods.
            if (!query.isEmpty() && !food.name.toLower().contains(query) &&
                !food.description.toLower().contains(query) && !cname.toLower().contains(query))
                continue;
            food.price = menuFoodPrice(f);
            const QString status = lenient::textFormOr(f, "availability_status");
            const bool inHours = lenient::flagOr(f, "is_within_serve_hours", true);
            QString badge = lenient::textFormOr(f, "unavailability_badge_label");
            if (badge.isEmpty()) badge = lenient::textFormOr(f, "badge_label");
            // The badge text also decides: a label containing this word makes the food out of
            // stock whatever its status says.
            const bool outOfStock = status == u"out_of_stock" || badge.contains(QStringLiteral("ناموجود"));
            const bool inactive =
                status == u"unavailable" || status == u"inactive" || !lenient::flagOr(f, "is_available", true);
            const bool available = !outOfStock && !inactive;
            // Without an "is_orderable" flag the answer follows availability, and the flag cannot
            // make an unavailable food orderable. An active food outside its serving hours stays
            // closed even with the flag set to true.
            food.orderable = available && lenient::flagOr(f, "is_orderable", available) && inHours;
            // The first reason that holds picks the default wording, and a label from the menu
            // data replaces that wording. An orderable food gets no badge even if the data carries
            // a label; one that is not orderable always leaves here with one.
            if (outOfStock)
                food.badge = badge.isEmpty() ? QStringLiteral("ناموجود") : badge;
            else if (inactive)
                food.badge = badge.isEmpty() ? QStringLiteral("غیرفعال") : badge;
            else if (!inHours)
                food.badge = badge.isEmpty() ? QStringLiteral("خارج از تایم سرو") : badge;
            else if (!food.orderable)
                food.badge = badge.isEmpty() ? QStringLiteral("ناموجود") : badge;
            food.outOfStock = outOfStock;
            QString reason = lenient::textOr(f, "unavailability_reason");
            if (reason.isEmpty()) reason = lenient::textOr(f, "reason");
            if (!reason.trimmed().isEmpty()) food.reason = reason.trimmed();
            if (const QString t = lenient::textOr(f, "thumbnail_url"); !t.isEmpty()) food.thumbnailUrl = t;
            if (const QString i = lenient::textOr(f, "image_url"); !i.isEmpty()) food.imageUrl = i;
            food.hasModifierGroups =
                f.contains("modifier_groups") && f["modifier_groups"].is_array() && !f["modifier_groups"].empty();
            out.push_back(std::move(food));
        }
    }
    return out;
}

double PlaceOrderDraft::subtotal() const {
    double sum = 0;
    for (const auto &i : items)
        sum += i.total();
    return sum;
}

// A fee typed for a delivery stops counting once another type is chosen, though its text stays.
// Text that gives no number, and a negative number, count as 0, so the fee can never lower the
// total.
double PlaceOrderDraft::deliveryFee() const {
    if (fulfillmentType != u"delivery") return 0;
    const double v = number_text::asDoubleOrNull(deliveryFeeText).value_or(0);
    return v > 0 ? v : 0;
}

int PlaceOrderDraft::itemCount() const {
    int n = 0;
    for (const auto &i : items)
        n += i.quantity;
    return n;
}

int PlaceOrderDraft::quantityOf(const QString &foodId) const {
    int n = 0;
    for (const auto &i : items)
        if (i.foodId == foodId) n += i.quantity;
    return n;
}

// Either raises the quantity of a matching line or appends a new one with quantity 1. A food
// without an id is ignored. A matching line keeps the unit price it was first added with.
void PlaceOrderDraft::addFood(const MenuFood &food, std::vector<DraftModifierSelection> modifiers, OptText notes) {
    if (food.id.isEmpty()) return;
    // The same pick again (same note, same choices in the same quantities)
    // is one more of that line, not a second line the kitchen reads twice.
    const auto samePick = [&](const DraftOrderItem &line) {
        // The sizes must be compared as well, since all_of is true for an empty list: without that
        // a plain pick would join a line that has cheese on it. The order in which the choices
        // were made does not matter.
        if (line.foodId != food.id || line.notes != notes || line.modifiers.size() != modifiers.size()) return false;
        return std::all_of(modifiers.begin(), modifiers.end(), [&line](const DraftModifierSelection &m) {
            return std::any_of(line.modifiers.begin(), line.modifiers.end(), [&m](const DraftModifierSelection &had) {
                return had.modifierItemId == m.modifierItemId && had.quantity == m.quantity;
            });
        });
    };
    for (auto &i : items)
        if (samePick(i)) {
            ++i.quantity;
            return;
        }
    DraftOrderItem line;
    line.foodId = food.id;
    line.name = food.name;
    line.unitPrice = food.price;
    // The type is tested first because value() throws when the key holds something other than a
    // string, such as null.
    const QString thumb = QString::fromStdString(food.raw.value("thumbnail_url", Json("")).is_string()
                                                     ? food.raw.value("thumbnail_url", std::string())
                                                     : std::string());
    if (!thumb.isEmpty()) line.thumbnailUrl = thumb;
    line.imageUrl = food.imageUrl;
    // Moved only here, after the search, because samePick reads modifiers and notes by reference.
    line.modifiers = std::move(modifiers);
    line.notes = std::move(notes);
    items.push_back(std::move(line));
}

// Walks from the end, so with lines A, B, A it lowers the third. It returns right after
// changeLine, which may have erased the line.
void PlaceOrderDraft::decrementFood(const QString &foodId) {
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (items[std::size_t(i)].foodId == foodId) {
            changeLine(i, -1);
            return;
        }
}

// An index out of range is ignored. A line of one lowered by one reaches 0 and is removed, so no
// line is left here with a quantity below 1; the indexes of later lines then shift down, and the
// reference must not be used after the erase.
void PlaceOrderDraft::changeLine(int index, int delta) {
    if (index < 0 || index >= int(items.size())) return;
    auto &line = items[std::size_t(index)];
    line.quantity += delta;
    if (line.quantity <= 0) items.erase(items.begin() + index);
}

// Reports only the first problem, in the order branch, cart, address. An address of spaces counts
// as missing, and matters for delivery alone.
std::optional<std::pair<QString, QString>> PlaceOrderDraft::problem(const std::optional<DraftBranch> &branch) const {
    if (!branch || branch->id.isEmpty())
        return std::make_pair(QStringLiteral("شعبه نامشخص"), QStringLiteral("لطفاً ابتدا یک شعبه معتبر انتخاب کنید."));
    if (items.empty())
        return std::make_pair(QStringLiteral("سبد سفارش خالی است"),
                              QStringLiteral("حداقل یک غذا یا نوشیدنی به سبد اضافه کنید."));
    if (fulfillmentType == u"delivery" && deliveryAddress.trimmed().isEmpty())
        return std::make_pair(
            QStringLiteral("آدرس الزامی است"),
            QStringLiteral(
                "برای سفارش‌های تحویل ارسالی، وارد کردن آدرس الزامی است."));
    return std::nullopt;
}

PlaceOrderRequest PlaceOrderDraft::toRequest(const DraftBranch &branch) const {
    PlaceOrderRequest r;
    r.branchId = branch.id;
    r.branchName = optText(branch.name);
    r.venueId = branch.venueId;
    r.venueName = branch.venueName;
    // Falls back to the branch name when the venue has none; both may be unset.
    r.storeName = branch.venueName ? branch.venueName : r.branchName;
    r.fulfillmentType = fulfillmentType;
    r.status = orderStatus;
    r.orderSource = QStringLiteral("pos_app");
    r.customerName = optText(customerName);
    r.customerPhone = optText(MoneyFormatter::convertPersianToEnglishNumbers(customerPhone));
    r.deliveryAddress = optText(deliveryAddress);
    r.deliveryInstructions = optText(deliveryInstructions);
    // The draft's fields are independent of the chosen type, so the zone goes out only for
    // delivery and the table only for dine-in.
    if (fulfillmentType == u"delivery") r.deliveryZoneId = deliveryZoneId;
    r.customerNotes = optText(notes);
    if (fulfillmentType == u"dine_in") {
        r.tableId = tableId;
        r.tableName = tableName;
    }
    r.subtotal = subtotal();
    // A fee of 0 is left unset rather than sent as 0. The total is the same either way, as
    // grandTotal uses the same deliveryFee.
    if (deliveryFee() > 0) r.deliveryFee = deliveryFee();
    r.total = grandTotal();
    for (const auto &line : items) {
        PlaceOrderItemRequest i;
        i.foodId = line.foodId;
        i.quantity = line.quantity;
        i.foodName = line.name;
        i.unitPrice = line.unitPrice;
        // The line's subtotal leaves the modifiers out while totalPrice has them in: 300000
        // against 339000 in a line of three at 100000 with 13000 of modifiers each.
        i.subtotal = line.unitPrice * line.quantity;
        i.totalPrice = line.total();
        i.notes = line.notes;
        for (const auto &m : line.modifiers) {
            PlaceOrderItemModifierRequest mr;
            mr.modifierItemId = m.modifierItemId;
            mr.quantity = m.quantity;
            mr.modifierName = m.name;
            mr.modifierGroupName = m.groupName;
            mr.priceAdjustment = m.priceAdjustment;
            i.modifiers.push_back(mr);
        }
        r.items.push_back(std::move(i));
    }
    // The payment follows from the order status. Only a confirmed order counts as paid and carries
    // a method and an amount; the default "pending" ends in the last branch as "unpaid", without
    // the chosen method.
    if (orderStatus == u"confirmed") {
        r.paymentStatus = QStringLiteral("paid");
        r.paymentMethod = paymentMethod;
        r.paymentAmount = grandTotal();
    } else if (orderStatus == u"waiting_payment") {
        r.paymentStatus = QStringLiteral("pending");
    } else {
        r.paymentStatus = QStringLiteral("unpaid");
    }
    return r;
}

} // namespace qiro::app::orders

#include "core/networking/api_client.h"

namespace qiro::app::orders {

// A blank id or "default_branch" gives an empty menu without a request. The id is taken by value
// so that it lives in the coroutine across the wait; the client is a reference and has to outlive
// the call.
QCoro::Task<std::vector<Json>> fetchBranchMenuTree(ApiClient &client, QString branchId) {
    if (branchId.trimmed().isEmpty() || branchId == u"default_branch") co_return std::vector<Json>{};
    const QString path = QStringLiteral("/v1/vendor/branches/") + branchId + QStringLiteral("/menu-tree");
    ApiResponse<> answer = co_await client.get(path);
    co_return flattenMenuTree(answer.data);
}

} // namespace qiro::app::orders
