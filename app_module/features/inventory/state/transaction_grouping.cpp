/*
 * Folds a flat list of inventory transactions into groups that each stand for one event, and gives
 * a group its title and cost totals. groupKeyOf decides which transactions belong together.
 * fromTransactions gathers them by that key, then takes the header fields from the first member
 * and works out the type, for cancellations from all members. The title and the cancellation
 * checks read what fromTransactions filled in.
 */
#include "features/inventory/state/transaction_grouping.h"

#include "shared/utils/money_formatter.h"

#include <QHash>
#include <QRegularExpression>

#include <map>

namespace qiro::app::inventory {

namespace {

QString groupKeyOf(const InventoryTransaction &t) {
    const QString ref = t.referenceType.value_or(QStringLiteral("standalone"));
    const bool hasId = t.referenceId && !t.referenceId->isEmpty();
    // With no reference id there is nothing to join on, so the transaction's own id keeps it apart
    // from the others.
    if (!hasId) return QStringLiteral("tx_") + t.id;
    const QString id = *t.referenceId;
    // Reversal and waste share a key, so an order partly returned and partly thrown away shows as
    // one cancellation. For order id 7 both go to order_cancellation_7, and its other types go to
    // order_consumption_7.
    if (ref == QLatin1String("order"))
        return (t.type == QLatin1String("reversal") || t.type == QLatin1String("waste")
                    ? QStringLiteral("order_cancellation_")
                    : QStringLiteral("order_consumption_")) +
               id;
    // The type is part of the key, so the outgoing and incoming sides of one transfer form
    // separate groups.
    if (ref == QLatin1String("transfer")) return QStringLiteral("transfer_") + t.type + u'_' + id;
    // A transaction with a reference id but no reference type ends up here too: waste with id 5
    // gives waste_standalone_5.
    return t.type + u'_' + ref + u'_' + id;
}

bool anyOfType(const std::vector<InventoryTransaction> &list, const char *type) {
    for (const InventoryTransaction &t : list)
        if (t.type == QLatin1String(type)) return true;
    return false;
}

} // namespace

std::vector<InventoryTransactionGroup>
InventoryTransactionGroup::fromTransactionsList(const std::vector<InventoryTransaction> &list) {
    return fromTransactions(list.data(), list.size());
}

std::vector<InventoryTransactionGroup> InventoryTransactionGroup::fromTransactions(const InventoryTransaction *items,
                                                                                   std::size_t count) {
    // One pass: each key's group is made at its first member, in that order.
    std::vector<InventoryTransactionGroup> out;
    // Holds positions in out and not pointers, because out may reallocate as it grows.
    QHash<QString, std::size_t> index;
    index.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const InventoryTransaction &t = items[i];
        QString key = groupKeyOf(t);
        const auto it = index.constFind(key);
        if (it == index.constEnd()) {
            // The size is read before the push_back below, so it is the position the new group
            // will take. The key is inserted as a copy first and can then be moved into the group.
            index.insert(key, out.size());
            InventoryTransactionGroup g;
            g.groupKey = std::move(key);
            g.transactions.push_back(t);
            out.push_back(std::move(g));
        } else {
            out[*it].transactions.push_back(t);
        }
    }
    // Waits until every member is gathered, since the type of a cancellation depends on the whole
    // group. front() is valid because a group is created together with its first member.
    for (InventoryTransactionGroup &g : out) {
        const InventoryTransaction &first = g.transactions.front();
        // Input order matters here: the notes and time shown for the group are those of the member
        // listed first.
        g.referenceType = first.referenceType;
        g.notes = first.notes;
        g.createdAt = first.createdAt;
        const bool reversal = anyOfType(g.transactions, "reversal"), waste = anyOfType(g.transactions, "waste");
        // An order transaction without a reference id has a tx_ key, so the prefix alone would not
        // recognise it; the second test looks at the reference type and the members.
        const bool cancellation = g.groupKey.startsWith(QLatin1String("order_cancellation_")) ||
                                  (first.referenceType == QLatin1String("order") && (reversal || waste));
        // Reversal and waste together give order_cancellation, while waste alone gives waste and
        // reversal alone gives reversal.
        if (cancellation)
            g.type = reversal && waste ? QStringLiteral("order_cancellation")
                     : waste           ? QStringLiteral("waste")
                                       : QStringLiteral("reversal");
        else
            g.type = first.type;
    }
    return out;
}

// Judges by the members and not by the group's type. A missing reference type compares unequal to
// "order", so such a group does not count.
bool InventoryTransactionGroup::isOrderCancellation() const {
    return referenceType == QLatin1String("order") &&
           (anyOfType(transactions, "reversal") || anyOfType(transactions, "waste"));
}

bool InventoryTransactionGroup::hasMixedCancellationDispositions() const {
    return isOrderCancellation() && anyOfType(transactions, "reversal") && anyOfType(transactions, "waste");
}

double InventoryTransactionGroup::totalEnteredCost() const {
    double total = 0.0;
    for (const InventoryTransaction &t : transactions)
        total += t.enteredCost();
    return total;
}

double InventoryTransactionGroup::totalExitedCost() const {
    double total = 0.0;
    for (const InventoryTransaction &t : transactions)
        total += t.exitedCost();
    return total;
}

// Checks run from the reference type down to the plain type, and the first match wins. Notes that
// are not empty replace the fixed title, except for orders, where they are only searched for the
// order number.
QString InventoryTransactionGroup::displayTitle() const {
    const std::optional<QString> shownNotes = notes && !notes->isEmpty() ? notes : std::nullopt;
    auto notesOr = [&](const char *fallback) { return shownNotes.value_or(QString::fromUtf8(fallback)); };
    if (referenceType == QLatin1String("initial_setup") || type == QLatin1String("price_setup"))
        return notesOr("ثبت قیمت اولیه ماده اولیه");
    if (referenceType == QLatin1String("price_update")) return notesOr("ویرایش قیمت واحد ماده اولیه");
    if (referenceType == QLatin1String("order")) {
        std::optional<QString> number;
        if (notes) {
            // Static, so the pattern is built once. It accepts ASCII and Persian digits: "Order
            // #12" captures 12, which is then shown in Persian digits.
            static const QRegularExpression pattern(
                QStringLiteral("(?:Order #?|سفارش #?|سفارش شماره\\s*)([0-9\\x{06F0}-\\x{06F9}]+)"));
            const QRegularExpressionMatch m = pattern.match(*notes);
            if (m.hasMatch()) number = MoneyFormatter::convertEnglishToPersianNumbers(m.captured(1));
        }
        // When the notes hold no number, the fallback is a complete title of its own, so no prefix
        // is left hanging without one.
        auto title = [&](const char *prefix, const char *fallback) {
            return number ? QString::fromUtf8(prefix) + *number : QString::fromUtf8(fallback);
        };
        bool allWaste = true;
        for (const InventoryTransaction &t : transactions)
            allWaste = allWaste && t.type == QLatin1String("waste");
        // The mixed case must come first: it is also a cancellation that is not all waste, so the
        // next line would title it as a plain return.
        if (isOrderCancellation() && hasMixedCancellationDispositions()) return title("لغو سفارش شماره ", "لغو سفارش");
        if (isOrderCancellation() && !allWaste) return title("برگشت سفارش شماره ", "برگشت سفارش");
        if (isOrderCancellation()) return title("ضایعات سفارش شماره ", "ضایعات سفارش");
        if (type == QLatin1String("consumption")) return title("مصرف سفارش شماره ", "مصرف سفارش");
        if (type == QLatin1String("waste")) return title("ضایعات سفارش شماره ", "ضایعات سفارش");
        if (type == QLatin1String("reversal")) return title("برگشت سفارش شماره ", "برگشت سفارش");
        return title("سفارش شماره ", "تراکنش سفارش");
    }
    if (referenceType == QLatin1String("transfer")) {
        if (type == QLatin1String("transfer_in")) return notesOr("حواله ورود به انبار");
        if (type == QLatin1String("transfer_out")) return notesOr("حواله خروج از انبار");
        return notesOr("حواله انتقال");
    }
    // Reached by transactions with another reference type or none, so transfer_in and transfer_out
    // are worded differently here than under a transfer reference.
    if (type == QLatin1String("shipment")) return notesOr("ورود بار به انبار");
    if (type == QLatin1String("waste")) return notesOr("ثبت ضایعات انبار");
    if (type == QLatin1String("transfer_out")) return notesOr("خروج کالا از انبار");
    if (type == QLatin1String("transfer_in")) return notesOr("ورود کالا به انبار");
    // Any type not matched above is titled as a stock adjustment.
    return notesOr("تعدیل موجودی انبار");
}

} // namespace qiro::app::inventory
