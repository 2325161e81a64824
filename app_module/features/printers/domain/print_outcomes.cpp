#include "features/printers/domain/print_outcomes.h"

namespace qiro::app::printers {

std::optional<OrderPrintNote> PrintOutcomeBook::forOrder(const QString &orderId) const {
    const auto it = orders_.find(orderId);
    if (it == orders_.end()) return std::nullopt;
    return it->second;
}

std::optional<QString> PrintOutcomeBook::problemOf(const QString &printerKey) const {
    const auto it = printerProblems_.find(printerKey);
    if (it == printerProblems_.end()) return std::nullopt;
    return it->second;
}

void PrintOutcomeBook::setNote(const QString &orderId, OrderPrintNote note) {
    if (orderId.isEmpty()) return;
    note.at = QDateTime::currentDateTime();
    orders_[orderId] = std::move(note);
    emit orderChanged(orderId);
}

void PrintOutcomeBook::recordResult(const QString &orderId, const PrintResult &result) {
    OrderPrintNote note;
    if (result.success && result.deliveryMode == PrintDeliveryMode::alreadyPrinted) {
        // A repeat the duplicate guard stopped: the earlier note still says what happened.
        if (orders_.count(orderId)) return;
        note.kind = OrderPrintNote::Kind::sent;
        note.text = result.message.value_or(QStringLiteral("فیش این سفارش قبلاً ارسال شده است."));
    } else if (result.success && result.deliveryMode == PrintDeliveryMode::cloudFallback) {
        note.kind = OrderPrintNote::Kind::sent;
        note.text = QStringLiteral("سرویس چاپ محلی در دسترس نبود؛ دستور چاپ به سرور ابری سپرده شد.");
    } else if (result.success) {
        note.kind = OrderPrintNote::Kind::sent;
        const QStringList to = result.acceptedDestinations;
        note.text = to.isEmpty() ? QStringLiteral("فیش به سرویس چاپ ارسال شد.")
                                 : QStringLiteral("فیش به سرویس چاپ ارسال شد (%1).").arg(to.join(QStringLiteral("، ")));
    } else if (!result.error && result.deliveryMode == PrintDeliveryMode::alreadyPrinted) {
        note.kind = OrderPrintNote::Kind::notPrinted; // the status gate: nothing to say as a failure
        note.text = result.message.value_or(QString());
        if (note.text.isEmpty()) return;
    } else {
        note.kind = OrderPrintNote::Kind::failed;
        note.text = result.error.value_or(result.message.value_or(QStringLiteral("چاپ سفارش انجام نشد.")));
    }
    setNote(orderId, std::move(note));
}

void PrintOutcomeBook::recordJob(const QString &orderId, const QString &printerKey, OrderPrintNote note) {
    if (!printerKey.isEmpty()) {
        const auto it = printerProblems_.find(printerKey);
        const bool had = it != printerProblems_.end();
        if (note.isProblem() && (!had || it->second != note.text)) {
            printerProblems_[printerKey] = note.text;
            emit printersChanged();
        } else if (note.kind == OrderPrintNote::Kind::printed && had) {
            printerProblems_.erase(it);
            emit printersChanged();
        }
    }
    setNote(orderId, std::move(note));
}

} // namespace qiro::app::printers
