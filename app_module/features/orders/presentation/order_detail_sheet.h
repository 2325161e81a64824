#pragma once

// One order in full: badges, cancellation reason, customer and delivery,
// timing and courier, notes, lines with modifiers, the bill, the payment and
// the status history, with the actions that move it on. The modal form sits
// in a full-screen sheet; the embedded form is the list page's detail pane.

#include "features/orders/presentation/orders_page_deps.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QVBoxLayout;

namespace qiro::app {
class AppButton;
}

namespace qiro::app::orders {

class OrderPrintButton;

// The status an order moves on to, and the label of the button that does it.
OptText nextOrderStatus(const QString &status);
QString nextStatusLabel(const QString &next);
// Which of the known orders to show: the one furthest along, lent the
// longest status history.
Order resolveEffectiveOrder(const std::vector<Order> &candidates);

class OrderDetailSheet : public QWidget {
    Q_OBJECT
public:
    OrderDetailSheet(OrdersPageDeps deps, QString orderId, std::optional<Order> initialOrder, bool embedded,
                     std::function<void()> onClose = {}, QWidget *parent = nullptr);
    ~OrderDetailSheet() override;

    // Opens the modal form for an order; does not wait for it.
    static void open(QWidget *context, OrdersPageDeps deps, Order order);
    // The embedded form: a bordered panel with its own header and close button.
    static QWidget *embeddedPanel(OrdersPageDeps deps, QString orderId, std::optional<Order> initialOrder,
                                  std::function<void()> onClose);

    const QString &orderId() const { return orderId_; }
    std::optional<Order> shownOrder() const;
    bool isUpdating() const { return updating_; }
    // The footer with the cancel and advance buttons; null when there is none to show.
    QWidget *footer() const { return footer_; }

    // The handlers behind the buttons (also reached by tests).
    QCoro::Task<void> advanceStatus();
    QCoro::Task<void> cancelOrder();
    QCoro::Task<void> markWaitingPayment();
    QCoro::Task<void> recordPayment();
    QCoro::Task<void> printByHand();

    // The order's own load: loading, failed (with its text) or loaded.
    enum class DetailState { loading, failed, loaded };
    DetailState detailState() const { return detailState_; }
    // Loads the order again (the failure view's retry).
    void reloadDetail();

signals:
    void rebuilt();

private:
    QCoro::Task<void> loadDetail();
    void rebuild();
    void rebuildFooter(const Order &order);
    void setUpdating(bool updating);
    QWidget *paymentCard(const Order &order);

    OrdersPageDeps deps_;
    QString orderId_;
    std::optional<Order> initial_;
    std::optional<Order> detail_;
    DetailState detailState_ = DetailState::loading;
    QString detailError_;
    bool embedded_;
    std::function<void()> onClose_;
    bool updating_ = false;
    QVBoxLayout *layout_ = nullptr;
    // Handed to the sheet or pane that shows it; the sheet frees it while
    // nobody took it.
    QPointer<QWidget> footer_;
    QList<QPointer<AppButton>> footerButtons_;
};

} // namespace qiro::app::orders
