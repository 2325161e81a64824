#pragma once

// One order in a list: number, table or service mode, source and status,
// a summary of its lines, customer, note marker, age and total. Its lines
// unfold in place; a tap elsewhere goes to the caller.

#include "features/orders/data/orders_models.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"

#include <QDateTime>
#include <QLabel>

class QVariantAnimation;
class QGraphicsOpacityEffect;
class QLabel;
class QHBoxLayout;

namespace qiro::app {
class FlowLayout;
}

namespace qiro::app::orders {

QString aggregatedItemsLabel(const Order &order);
// A line's amount: its total, else unit price times quantity.
double lineAmount(const OrderItem &item);
// How far the unfolded lines show at `value` (0 folded, 1 unfolded) of the
// unfold, opening or closing.
qreal unfoldOpacity(qreal value, bool opening);

// The order's total in words, drawn as runs: the numbers bold in the primary
// colour, the unit words smaller. Its text is the plain words.
class OrderTotalLabel : public QLabel {
public:
    static constexpr qreal kNumberSize = 14;
    static constexpr qreal kUnitSize = 11;
    explicit OrderTotalLabel(double total, QWidget *parent = nullptr);
    const QList<StyledRun> &runs() const { return runs_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    QList<StyledRun> runs_;
};

class OrderCard : public AppCard {
    Q_OBJECT
public:
    OrderCard(Order order, std::function<void()> onTap, bool selected, const QDateTime &now, QWidget *parent = nullptr);
    const Order &order() const { return order_; }
    bool isExpanded() const;
    bool isAnimating() const;
    // The unfolded lines' opacity now (they fade in after the height starts to grow).
    qreal itemsOpacity() const;
    void toggleExpanded();
    // Unfolded at once, without the animation (a card made again for a changed order).
    void showExpanded();
    QWidget *toggleChip() const { return toggle_; }
    // Refused by the cloud: the message shown on the card.
    void setRefusedMessage(const QString &message);
    // Changed on this PC and not yet sent: the card says it waits.
    void setWaitingForSync();
    // A waiter's (or the cloud's) order that waits for this station's confirm.
    void setAwaitsConfirm();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Order order_;
    bool selected_;
    QWidget *items_ = nullptr;
    QHBoxLayout *summary_ = nullptr;
    FlowLayout *flow_ = nullptr;
    QWidget *toggle_ = nullptr;
    QLabel *toggleLabel_ = nullptr;
    QVariantAnimation *anim_ = nullptr;
    QGraphicsOpacityEffect *fade_ = nullptr;
    QWidget *chevron_ = nullptr;
    qreal value_ = 0;
};

} // namespace qiro::app::orders
