#pragma once

// "درآمد و سفارش‌ها": the order analytics of one branch over 7, 30 or 90 days,
// in the shared analytics frame (branch and period chips, pull to refresh).

#include "common/async/spawn.h"
#include "features/orders/data/orders_analytics_models.h"
#include "shared/components/analytics_page_scaffold.h"
#include "shared/components/navigation/app_floating_sidebar.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class InteractionTracker;
}

namespace qiro::app::orders {

// The figures of one branch and period: loading, data or error; the
// previous answer is kept while it reloads.
class OrdersAnalyticsState : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<OrdersAnalytics>(QString branchId, QString from, QString to)>;
    explicit OrdersAnalyticsState(Loader loader, QObject *parent = nullptr);

    struct Entry {
        bool loading = true;
        std::optional<OrdersAnalytics> data;
        std::optional<QString> error;
    };
    const Entry &watch(const AnalyticsFilterSelection &selection);
    void invalidate(const AnalyticsFilterSelection &selection);

signals:
    void changed();

private:
    void load(const QString &key, AnalyticsFilterSelection selection);
    Loader loader_;
    std::map<QString, Entry> entries_;
};

class OrdersAnalyticsPage : public QWidget {
    Q_OBJECT
public:
    // The page owns the context and its figures' state.
    OrdersAnalyticsPage(std::optional<QString> branchId, OrdersAnalyticsState::Loader loader,
                        AnalyticsPageContext *context, InteractionTracker &tracker, common::Clock &clock,
                        QWidget *parent = nullptr);

    AnalyticsPageScaffold *scaffold() const { return scaffold_; }
    OrdersAnalyticsState &state() const { return *state_; }
    QCoro::Task<void> refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildBody(const AnalyticsFilterSelection &selection, QWidget *header);
    // Below 900 px the page's end clears the bottom bar and the floating button.
    int bottomSpace() const;

    OrdersAnalyticsState *state_ = nullptr;
    AnalyticsPageContext *context_ = nullptr;
    AnalyticsPageScaffold *scaffold_ = nullptr;
};

} // namespace qiro::app::orders
