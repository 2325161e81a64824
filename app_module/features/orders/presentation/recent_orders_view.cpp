#include "features/orders/presentation/recent_orders_view.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/presentation/order_card.h"
#include "features/orders/presentation/order_detail_sheet.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/themed_label.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::orders {

RecentOrdersView::RecentOrdersView(OrdersPageDeps deps, OrdersRepository &repository, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), repository_(repository) {
    setObjectName(QStringLiteral("operationsRecentOrdersView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::sm);
    connect(&repository_, &OrdersRepository::ordersChanged, this, [this] { reload(); });
    render();
    reload();
}

void RecentOrdersView::reload() {
    if (loading_) {
        again_ = true;
        return;
    }
    common::spawn(load(), QStringLiteral("recent orders"));
}

QCoro::Task<void> RecentOrdersView::load() {
    QPointer<RecentOrdersView> self(this);
    loading_ = true;
    const VendorContextState c = deps_.context.state();
    const QString day = calculateBusinessDate(deps_.currentTime());
    OrdersQuery query;
    query.branchId = c.selectedBranchId ? c.selectedBranchId : c.sessionBranchId;
    query.venueId = c.selectedVenueId;
    query.dateFrom = day;
    query.dateTo = day;
    query.page = 1;
    query.perPage = 5;
    query.compact = true;
    try {
        const ApiResponse<std::vector<Order>> answer = co_await repository_.getOrders(query);
        if (!self) co_return;
        orders_.clear();
        for (const Order &o : answer.data)
            if (o.effectiveBusinessDate() == day && orders_.size() < 5) orders_.push_back(o);
        state_ = orders_.empty() ? State::empty : State::listed;
    } catch (const std::exception &) {
        if (!self) co_return;
        error_ = userMessage(std::current_exception());
        state_ = State::failed;
    }
    loading_ = false;
    render();
    if (again_) {
        again_ = false;
        reload();
    }
}

namespace {

AppCard *centredNote(QWidget *parent, const QString &text, ThemedLabel::ColorRole role, const QFont &font) {
    auto *card = new AppCard(parent, {16, 20, 16, 20});
    card->setObjectName(QStringLiteral("operationsRecentOrders"));
    auto *label = new ThemedLabel(text, font, std::move(role), card);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    card->contentLayout()->addWidget(label, 0, Qt::AlignHCenter);
    return card;
}
} // namespace

void RecentOrdersView::render() {
    clearLayout(layout_);
    switch (state_) {
    case State::loading: {
        auto *group = new AppSkeletonGroup(this);
        group->setObjectName(QStringLiteral("operationsRecentSkeleton"));
        auto *col = new QVBoxLayout(group);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::sm);
        for (int i = 0; i < 3; ++i)
            col->addWidget(new AppSkeleton(-1, 88, SkeletonShape::roundedRectangle, std::nullopt, 0, group));
        layout_->addWidget(group);
        break;
    }
    case State::failed:
        layout_->addWidget(centredNote(this, QStringLiteral("خطا در دریافت سفارش‌ها: ") + error_,
                                       roles::error, AppTypography::font(14)));
        break;
    case State::empty:
        layout_->addWidget(centredNote(this, QStringLiteral("امروز هنوز سفارشی ثبت نشده است"), roles::onSurfaceVariant,
                                       AppTypography::font(14, 600)));
        break;
    case State::listed: {
        QPointer<RecentOrdersView> self(this);
        for (const Order &o : orders_) {
            auto *card = new OrderCard(
                o,
                [self, o] {
                    if (!self) return;
                    if (self->deps_.tracker) {
                        Json meta = Json::object();
                        meta["order_number"] = o.displayNumber().toStdString();
                        meta["status"] = o.status.toStdString();
                        meta["source"] = "operations_hub_recent_orders";
                        self->deps_.tracker->trackClick(o.id, QStringLiteral("order"), meta);
                    }
                    OrderDetailSheet::open(self, self->deps_, o);
                },
                false, deps_.currentTime(), this);
            layout_->addWidget(card);
        }
        break;
    }
    }
    emit rendered();
}

} // namespace qiro::app::orders
