#pragma once

// Cancels an order and decides, line by line, whether its stock goes back to
// the inventory or is written off as waste.

#include "features/orders/presentation/orders_page_deps.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace qiro::app::orders {

// Packaged goods (drinks, snacks) whose stock can go back to the inventory.
bool isLikelyRetailItem(const QString &name);
// Every line's starting disposition by its id.
std::map<QString, QString> defaultDispositions(const Order &order);
// One {"order_item_id", "action"} per line, in the order of the lines.
Json dispositionEntries(const Order &order, const std::map<QString, QString> &dispositions);

// One of a line's two stock choices. The chosen one is drawn in its own colour
// (green to return, red for waste) with a border and bold text; the change
// of look eases over 150 ms.
class DispositionToggle : public QWidget {
    Q_OBJECT
public:
    enum class Kind { returnToInventory, waste };
    explicit DispositionToggle(Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return kind_; }
    QString label() const;
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // 0 plain .. 1 chosen, as now drawn.
    qreal highlight() const { return highlight_; }
    void setOnPressed(std::function<void()> onPressed) { onPressed_ = std::move(onPressed); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    QFont labelFont(bool bold) const;
    Kind kind_;
    bool selected_ = false;
    bool pressed_ = false;
    qreal highlight_ = 0;
    QVariantAnimation *ease_ = nullptr;
    std::function<void()> onPressed_;
};

// Opens the sheet; true after a cancellation went through, none otherwise.
QCoro::Task<std::optional<bool>> showOrderCancelSheet(QWidget *context, OrdersPageDeps deps, Order order);

} // namespace qiro::app::orders
