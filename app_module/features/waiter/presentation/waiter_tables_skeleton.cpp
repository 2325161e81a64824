/*
 * Builds placeholder pages shown while waiter screens load: a title with either two branch rows or
 * a grid of eight shimmering tiles. The grid has no layout object; place() works out the columns
 * from the current width and positions the tiles by hand. The constructor and each resize run it,
 * and it ends by setting the minimum height that the rows need.
 */
#include "core/theme/app_spacing.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace qiro::app::waiter {

WaiterTablesSkeleton::WaiterTablesSkeleton(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waiter_tables_skeleton"));
    setMaximumWidth(1408);
    // One shared shimmer for the eight tiles.
    auto *group = new AppSkeletonGroup(this, 1500);
    // Mouse events pass through the placeholder group and its tiles to whatever lies behind them.
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int i = 0; i < 8; ++i) {
        auto *tile = new AppSkeleton(-1, 160, SkeletonShape::roundedRectangle, std::nullopt, 0, group);
        tiles_.push_back(tile);
    }
    // Runs after the loop because place() sizes the group and counts the rows from tiles_.
    place();
}

// Returns a page without a parent, so the caller has to take ownership.
QWidget *waiterRouteLoadingPage(bool branchChoice) {
    auto *page = new QWidget;
    page->setObjectName(branchChoice ? QStringLiteral("waiterBranchLoadingPage") : QStringLiteral("waiterLoadingPage"));
    // Child widgets inherit this direction, and place() reads it to fill each row from the right.
    page->setLayoutDirection(Qt::RightToLeft);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    v->setSpacing(AppSpacing::md);
    auto *title =
        new QLabel(branchChoice ? QStringLiteral("انتخاب شعبه") : QStringLiteral("سفارش‌گیری"), page);
    title->setObjectName(QStringLiteral("waiterLoadingTitle"));
    QFont f = title->font();
    f.setPixelSize(20);
    f.setBold(true);
    title->setFont(f);
    title->setMinimumHeight(48);
    v->addWidget(title);
    if (branchChoice) {
        auto *group = new AppSkeletonGroup(page, 1500);
        auto *rows = new QVBoxLayout(group);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(AppSpacing::m);
        for (int i = 0; i < 2; ++i)
            rows->addWidget(new AppSkeleton(-1, 60, SkeletonShape::roundedRectangle, std::nullopt, 0, group));
        group->setMaximumWidth(440);
        v->addWidget(group, 0, Qt::AlignHCenter);
        group->setMinimumWidth(320);
    } else {
        v->addWidget(new WaiterTablesSkeleton(page), 1);
    }
    v->addStretch(1);
    return page;
}

void WaiterTablesSkeleton::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void WaiterTablesSkeleton::place() {
    constexpr int kSpacing = 8;
    const int width = std::max(1, this->width());
    // Tiles of at most 260 wide from 600 up, else at most 210.
    const int maxTile = width >= 600 ? 260 : 210;
    // The count is width / (maxTile + kSpacing) rounded up. At width 1408 that is 1675 / 268 = 6
    // columns, cells of (1408 - 40) / 6 = 228, and 2 rows for 8 tiles, 328 high.
    columns_ = std::max(1, (width + kSpacing + maxTile - 1) / (maxTile + kSpacing));
    const int cell = std::max(1, (width - (columns_ - 1) * kSpacing) / columns_);
    const int rows = (int(tiles_.size()) + columns_ - 1) / columns_;
    if (QWidget *group = tiles_.empty() ? nullptr : tiles_.front()->parentWidget())
        group->setGeometry(0, 0, width, rows * 160 + (rows - 1) * kSpacing);
    for (int i = 0; i < int(tiles_.size()); ++i) {
        const int row = i / columns_, col = i % columns_;
        // Right to left, column 0 ends at the right edge: with cells of 228 in 1408, x is 1180,
        // then 944.
        const int x =
            layoutDirection() == Qt::RightToLeft ? width - (col + 1) * cell - col * kSpacing : col * (cell + kSpacing);
        tiles_[i]->setGeometry(x, row * (160 + kSpacing), cell, 160);
    }
    setMinimumHeight(rows * 160 + (rows - 1) * kSpacing);
}

} // namespace qiro::app::waiter
