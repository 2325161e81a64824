#pragma once

// Today's latest orders of the selected branch (at most five), as the
// operations hub shows them: a skeleton while they load, the failure with
// its text, an empty card, or the cards, each opening its order's detail.

#include "features/orders/presentation/orders_page_deps.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QVBoxLayout;

namespace qiro::app::orders {

class OrdersRepository;

class RecentOrdersView : public QWidget {
    Q_OBJECT
public:
    RecentOrdersView(OrdersPageDeps deps, OrdersRepository &repository, QWidget *parent = nullptr);

    enum class State { loading, failed, empty, listed };
    State state() const { return state_; }
    const std::vector<Order> &orders() const { return orders_; }
    // Loads again (once more after a load in flight); the hub's pull to
    // refresh reaches it by name.
    Q_INVOKABLE void reload();

signals:
    void rendered();

private:
    QCoro::Task<void> load();
    void render();

    OrdersPageDeps deps_;
    OrdersRepository &repository_;
    QVBoxLayout *layout_ = nullptr;
    State state_ = State::loading;
    QString error_;
    std::vector<Order> orders_;
    bool loading_ = false;
    bool again_ = false;
};

} // namespace qiro::app::orders
