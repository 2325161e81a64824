#include "features/dashboard/presentation/dashboard_card_paint.h"
#include "features/dashboard/presentation/dashboard_cards.h"

#include "core/theme/app_spacing.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace qiro::app::dashboard {

DashboardAnalyticsSkeleton::DashboardAnalyticsSkeleton(bool wide, QWidget *parent) : AppSkeletonGroup(parent) {
    setObjectName(QStringLiteral("dashboardAnalyticsSkeleton"));
    const auto block = [this](qreal h, qreal w = -1, qreal radius = kRadius) {
        auto *b = new AppSkeleton(w, h, SkeletonShape::roundedRectangle, CornerRadii::all(radius), 0, this);
        b->setFixedHeight(int(h));
        if (w > 0) b->setFixedWidth(int(w));
        return b;
    };
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const auto pair = [&](qreal h, int spacing, qreal radius) {
        auto *row = new QHBoxLayout;
        row->setSpacing(spacing);
        row->addWidget(block(h, -1, radius), 1);
        row->addWidget(block(h, -1, radius), 1);
        return row;
    };
    if (wide) {
        col->addWidget(block(80));
        col->addSpacing(12);
        col->addWidget(block(140));
        col->addSpacing(12);
        col->addLayout(pair(240, 12, kRadius));
        return;
    }
    col->addWidget(block(90));
    col->addSpacing(12);
    auto *bars = new QHBoxLayout;
    bars->addWidget(block(18, 120, 6));
    bars->addStretch(1);
    bars->addWidget(block(18, 60, 6));
    col->addLayout(bars);
    col->addSpacing(4);
    for (int r = 0; r < 2; ++r) {
        if (r > 0) col->addSpacing(4);
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::xs);
        for (int c = 0; c < 3; ++c)
            row->addWidget(block(60, -1, 10), 1);
        col->addLayout(row);
    }
    col->addSpacing(12);
    col->addWidget(block(240));
    col->addSpacing(12);
    col->addWidget(block(120));
}

} // namespace qiro::app::dashboard
