#pragma once

// One order in a list: number, table or service mode, source and status,
// a summary of its lines, customer, note marker, age and total. Its lines
// unfold in place; a tap elsewhere goes to the caller.

#include "features/orders/data/orders_models.h"
#include "shared/widgets/app_card.h"

#include <QDateTime>

class QVariantAnimation;
class QLabel;
class QHBoxLayout;

namespace qiro::app::orders {

QString aggregatedItemsLabel(const Order &order);
// A line's amount: its total, else unit price times quantity.
double lineAmount(const OrderItem &item);

class OrderCard : public AppCard {
    Q_OBJECT
public:
    OrderCard(Order order, std::function<void()> onTap, bool selected, const QDateTime &now, QWidget *parent = nullptr);
    const Order &order() const { return order_; }
    bool isExpanded() const;
    bool isAnimating() const;
    void toggleExpanded();
    // Unfolded at once, without the animation (a card made again for a changed order).
    void showExpanded();
    QWidget *toggleChip() const { return toggle_; }
    // Refused by the cloud: the message shown on the card.
    void setRefusedMessage(const QString &message);
    // Changed on this PC and not yet sent: the card says it waits.
    void setWaitingForSync();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Order order_;
    bool selected_;
    QWidget *items_ = nullptr;
    QHBoxLayout *summary_ = nullptr;
    QWidget *toggle_ = nullptr;
    QLabel *toggleLabel_ = nullptr;
    QVariantAnimation *anim_ = nullptr;
    qreal value_ = 0;
};

} // namespace qiro::app::orders
