#pragma once

// Recording a payment (method, amount, reference, card) and the print button
// with the order's print readiness.

#include "features/orders/presentation/orders_page_deps.h"
#include "features/printers/domain/print_readiness.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QVariantAnimation;

namespace qiro::app::orders {

struct PaymentEntry {
    double amount = 0;
    QString method = QStringLiteral("pos_terminal");
    QString reference;
    QString card;
    bool confirm = false;
};

// The request sent for a payment. The card field keeps only the last four
// digits, masked, whatever was typed.
Json paymentRequest(const PaymentEntry &entry);
// What the card field shows once typed: "•••• " and the last four digits.
// The print button's pulse while it checks: 0.35 to 1 and back, 750 ms each way, for ever.
QVariantAnimation *makePrintPulse(QObject *parent);
QString maskedCardFieldText(const QString &typed);

// The record-payment sheet; none when it was closed without recording.
QCoro::Task<std::optional<PaymentEntry>> showRecordPaymentSheet(QWidget *context, Order order);

// The print icon button: its look follows the order's print readiness.
class OrderPrintButton : public QWidget {
    Q_OBJECT
public:
    enum class State { checking, ready, notReady, failed, unavailable };
    OrderPrintButton(const OrdersPageDeps &deps, Order order, std::function<void()> onPrint,
                     std::function<void()> onSetupRoutes, QWidget *parent = nullptr);
    State state() const { return state_; }
    QString tooltipText() const { return toolTip(); }
    void press();
    QSize sizeHint() const override { return {36, 36}; }

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QCoro::Task<void> evaluate();
    void setState(State s, const QString &message = {});
    OrdersPageDeps deps_;
    Order order_;
    std::function<void()> onPrint_, onSetupRoutes_;
    State state_ = State::checking;
    QVariantAnimation *pulse_ = nullptr;
    qreal pulseValue_ = 1;
    bool pressWhenDone_ = false;
};

// Shown when this device has no printing set up yet.
inline const QString kPrintingUnavailable = QStringLiteral(
    "چاپ روی این دستگاه هنوز راه‌اندازی نشده است. ابتدا چاپگر و مسیر چاپ را تنظیم کنید.");

} // namespace qiro::app::orders
