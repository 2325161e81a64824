#pragma once

// The orders of the current branch for the list's filter: search, status
// chips, the date scope, the count and the orders. Narrower than 1024 px an
// order opens in a full-screen sheet; wider, beside the list. Orders kept on
// this PC that the cloud refused are shown apart, to fix or discard.

#include "features/orders/data/orders_repository.h"
#include "features/orders/presentation/orders_page_deps.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace qiro::app {
class AppSelectableChip;
class AppButton;
} // namespace qiro::app

namespace qiro::app::orders {

class OrderCard;

// The route's stand-in while the venue and branch load: the page's title over
// six order card skeletons, in a 440 px column from 1024 px wide.
class OrdersLoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit OrdersLoadingPage(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void place();
    QWidget *list_ = nullptr;
    QLayout *column_ = nullptr;
};

class OrdersListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWidth = 1024;
    // Cards made at once; more follow as the list scrolls.
    static constexpr int kPageSize = 16;

    explicit OrdersListPage(OrdersPageDeps deps, QWidget *parent = nullptr);

    bool isWide() const { return wide_; }
    // The orders shown after the search text and price range.
    std::vector<Order> shownOrders() const;
    int shownCount() const { return int(shown_.size()); }
    int renderedCards() const { return rendered_; }
    const std::optional<QString> &selectedId() const { return selected_; }
    QString dateNoticeText() const;
    void openOrder(const Order &order);
    void openFilterSheet();
    // Re-applies the filter's search and price to the loaded orders and paints.
    void refilter();

signals:
    void rendered();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void buildFrame();
    void rebuildHeader();
    void render();
    // Adds the next cards (at least `atLeast` in all).
    void renderMore(int atLeast = 0);
    // The loaded orders only grew after the shown cards: adds to them in
    // place; false when the list must be drawn again.
    bool extendInPlace();
    // At the end of the loaded orders: asks for the next page, if any.
    void loadMoreAtEnd();
    QString countText() const;
    OrderCard *makeCard(const Order &order, bool waiting, const QDateTime &now);
    void renderDetailPane();
    // Gives the list the filter's query; false when it already had it.
    bool applyQuery();
    QWidget *refusedSection(const std::vector<PendingOrderCreate> &refused);

    OrdersPageDeps deps_;
    bool wide_ = false;
    bool built_ = false;
    std::optional<QString> selected_;
    // Into the list notifier's orders; made again on each of its changes.
    std::vector<const Order *> shown_;
    std::vector<PendingOrderCreate> refused_;
    int rendered_ = 0;
    // The orders behind the cards made, as they were, and whether each was marked waiting.
    std::vector<std::pair<Order, bool>> renderedOrders_;
    std::vector<QPointer<OrderCard>> cards_;
    QLineEdit *search_ = nullptr;
    QVBoxLayout *outer_ = nullptr;
    QWidget *headerHost_ = nullptr;
    QWidget *body_ = nullptr;
    QLabel *count_ = nullptr;
    AppButton *dateButton_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *list_ = nullptr;
    QVBoxLayout *listLayout_ = nullptr;
    QWidget *pane_ = nullptr;
    QVBoxLayout *paneLayout_ = nullptr;
    QList<QPair<QString, AppSelectableChip *>> statusChips_;
};

} // namespace qiro::app::orders
