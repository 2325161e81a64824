/*
 * Builds the placeholders shown while foods and dietary tags are awaited. The skeletons draw the
 * outline of the coming content, and the two loading pages put one under a title through
 * foodsRouteLoadingPage(). Nothing here reads data or keeps state: each call makes new widgets.
 * The functions that build a skeleton or a page take no parent, so the caller must place the
 * result in a layout or delete it.
 */
#include "features/foods/presentation/foods_loading_pages.h"

#include "core/theme/app_spacing.h"
#include "shared/widgets/page_states.h"

#include "core/theme/app_typography.h"
#include "shared/components/entity_cards.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

constexpr int kCardMaxWidth = 1408;
constexpr int kGridFrom = 900;
// Must hold the tag card below: its 90 px swatch with margins of 8 above and below needs 106 of
// these 116.
constexpr int kTagCellHeight = 116;

// The tag card's shape: a swatch, two lines and a slug pill, with the options dot.
QWidget *dietaryTagCardSkeleton(qreal phase, QWidget *parent) {
    auto *card = new AppCard(parent, QMargins(8, 8, 8, 8));
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::md);
    row->addWidget(new AppSkeleton(90, 90, SkeletonShape::roundedRectangle, CornerRadii::all(12), phase, card));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(AppSpacing::sm);
    // This stretch and the one after the pill share the spare height, which keeps the three lines
    // centred beside the taller swatch.
    lines->addStretch(1);
    lines->addWidget(new AppSkeleton(120, 16, SkeletonShape::roundedRectangle, CornerRadii::all(4), phase, card));
    lines->addWidget(new AppSkeleton(180, 12, SkeletonShape::roundedRectangle, CornerRadii::all(3), phase, card));
    lines->addWidget(new AppSkeleton(64, 16, SkeletonShape::pill, std::nullopt, phase, card), 0, Qt::AlignLeading);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    row->addWidget(new AppSkeleton(24, 24, SkeletonShape::circle, std::nullopt, phase, card), 0, Qt::AlignTop);
    card->contentLayout()->addLayout(row);
    return card;
}

} // namespace

QWidget *foodsRouteLoadingPage(const QString &objectName, const QString &title, QWidget *body) {
    return routeLoadingPage({.objectName = objectName,
                             .title = title,
                             .titleObjectName = QStringLiteral("foodsLoadingTitle"),
                             .body = body});
}

QWidget *foodsListSkeleton() {
    auto *group = new AppSkeletonGroup(nullptr, 1500);
    group->setObjectName(QStringLiteral("foodsListSkeleton"));
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 6; ++i) {
        // The phase grows by 0.1 a card, from 0 to 0.5, so the cards are offset from one another
        // within the one group.
        QWidget *card = FoodCard::skeleton(i * 0.1, group);
        card->setObjectName(QStringLiteral("foodCardSkeleton_%1").arg(i));
        col->addLayout(centredRow(card, kCardMaxWidth));
    }
    return group;
}

QWidget *foodsLoadingPage() {
    return foodsRouteLoadingPage(QStringLiteral("foodsLoadingPage"), QStringLiteral("کاتالوگ"), foodsListSkeleton());
}

// The card maker captures nothing, so the base can call it while it is being constructed, before
// this object is complete.
DietaryTagsSkeleton::DietaryTagsSkeleton(QWidget *parent)
    : SkeletonCardGrid(
          {.twoColumnsFrom = kGridFrom,
           .cardMaxWidth = kCardMaxWidth,
           .cellHeight = kTagCellHeight,
           .rowSpacingTwoColumns = 8},
          6,
          [](int i, QWidget *group) {
              // A smaller step than the foods list uses: the sixth card has phase 0.25.
              QWidget *card = dietaryTagCardSkeleton(0.05 * i, group);
              card->setObjectName(QStringLiteral("dietaryTagCardSkeleton_%1").arg(i));
              return card;
          },
          parent) {
    setObjectName(QStringLiteral("dietaryTagsSkeleton"));
}

QWidget *dietaryTagsLoadingPage() {
    return foodsRouteLoadingPage(QStringLiteral("dietaryTagsLoadingPage"),
                                 QStringLiteral("برچسب‌های غذایی"), new DietaryTagsSkeleton);
}

QWidget *foodsDetailSkeleton(FoodsDetailLoading kind) {
    auto *group = new AppSkeletonGroup(nullptr, 1500);
    group->setObjectName(QStringLiteral("foodsDetailSkeleton"));
    // The cap is on the whole group here, where the foods list caps each card's row instead.
    group->setMaximumWidth(kCardMaxWidth);
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, AppSpacing::lg);
    col->setSpacing(AppSpacing::md);
    // Blocks of width -1 are added without an alignment, so the column gives them its full width.
    // They share phase 0 and so are not offset from each other.
    const auto block = [group](qreal w, qreal h) {
        return new AppSkeleton(w, h, SkeletonShape::roundedRectangle, CornerRadii::all(8), 0, group);
    };
    // There is no default: a kind added to the enum needs its own case, or the group comes back
    // with no blocks.
    switch (kind) {
    case FoodsDetailLoading::cover:
        // A wide picture (1.6 : 1), the name and a block of facts.
        col->addWidget(block(-1, 240));
        // The leading alignment keeps this block at its own 160 px; without it the column would
        // stretch the cell's widget across the row.
        col->addWidget(block(160, 32), 0, Qt::AlignLeading);
        col->addWidget(block(-1, 88));
        break;
    case FoodsDetailLoading::fields:
        col->addWidget(block(-1, 48));
        col->addWidget(block(-1, 48));
        col->addWidget(block(-1, 84));
        break;
    case FoodsDetailLoading::foodForm:
        // The gallery, then the name, price and description fields.
        col->addWidget(block(-1, 180));
        col->addWidget(block(-1, 54));
        col->addWidget(block(-1, 54));
        col->addWidget(block(-1, 96));
        col->addWidget(block(-1, 54));
        break;
    }
    return group;
}

} // namespace qiro::app
