#pragma once

// The orders of the current branch for the list's filter: search, status
// chips, the date scope, the count and the orders, on the shared list page. Narrower than 1024 px an
// order opens in a full-screen sheet; wider, beside the list. Orders kept on
// this PC that the cloud refused are shown apart, to fix or discard.

#include "features/orders/data/orders_repository.h"
#include "features/orders/presentation/orders_page_deps.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class QHBoxLayout;

namespace qiro::app {
class AppSelectableChip;
class AppButton;
class PagedListPage;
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

    explicit OrdersListPage(OrdersPageDeps deps, QWidget *parent = nullptr);

    bool isWide() const { return wide_; }
    // The orders shown after the search text and price range.
    std::vector<Order> shownOrders() const;
    int shownCount() const { return int(shown_.size()); }
    // Cards built for the shown orders.
    int renderedCards() const;
    const std::optional<QString> &selectedId() const { return selected_; }
    QString dateNoticeText() const;
    void openOrder(const Order &order);
    void openFilterSheet();

signals:
    // After every change the list showed.
    void rendered();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    // What a card was built with beside its order: a change rebuilds it.
    struct CardLook {
        bool waiting = false;
        bool selected = false;
        qsizetype payments = 0;
        bool awaitsConfirm = false; // a waiter's order this station has not confirmed
    };

    void buildFrame();
    void rebuildHeader();
    // The orders the list shows from its loaded items: the search and price
    // narrow them here, and refused orders are shown apart.
    QList<Order> listedFrom(const QList<Order> &items);
    void afterSync();
    void refreshRefused();
    void refreshEmpty();
    QString countText() const;
    OrderCard *makeCard(const Order &order);
    CardLook lookOf(const Order &order) const;
    void renderDetailPane();
    // Gives the list the filter's query; false when it already had it.
    bool applyQuery();
    QWidget *refusedSection(const std::vector<PendingOrderCreate> &refused);

    OrdersPageDeps deps_;
    bool wide_ = false;
    bool built_ = false;
    std::optional<QString> selected_;
    // The listed orders, as last given to the list page.
    QList<Order> shown_;
    std::vector<PendingOrderCreate> refused_;
    QString refusedShown_;
    std::shared_ptr<QHash<QString, CardLook>> looks_ = std::make_shared<QHash<QString, CardLook>>();
    QLineEdit *search_ = nullptr;
    QVBoxLayout *outer_ = nullptr;
    QWidget *headerHost_ = nullptr;
    // What the header was built for (status, filter count, date scope): the
    // search text alone does not build it again.
    QString headerKey_;
    QWidget *body_ = nullptr;
    QLabel *count_ = nullptr;
    AppButton *dateButton_ = nullptr;
    PagedListPage *list_ = nullptr;
    QWidget *refusedHost_ = nullptr;
    QWidget *emptyToday_ = nullptr;
    QWidget *emptyOther_ = nullptr;
    QWidget *pane_ = nullptr;
    QVBoxLayout *paneLayout_ = nullptr;
    QList<QPair<QString, AppSelectableChip *>> statusChips_;
};

} // namespace qiro::app::orders
