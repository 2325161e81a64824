/*
 * Builds a static outline out of nested layouts and skeleton shapes: one short bar, then three
 * identical cards with a header row and two blocks. Nothing is stored or updated afterwards, so
 * the caller simply discards the widget when real content is ready.
 */
#include "features/tables/presentation/tables_skeleton.h"

#include "core/theme/app_spacing.h"
#include "shared/widgets/app_skeleton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::tables {

// The group is created without a parent, so the caller has to give it one or delete it; the pieces
// inside belong to the group and go with it.
QWidget *buildTablesSkeleton() {
    auto *skeleton = new AppSkeletonGroup(nullptr, 1500);
    skeleton->setObjectName(QStringLiteral("tables_skeleton"));
    auto *sv = new QVBoxLayout(skeleton);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(AppSpacing::md);
    sv->addWidget(new AppSkeleton(84, 16, SkeletonShape::roundedRectangle, CornerRadii::all(6), 0, skeleton), 0,
                  Qt::AlignLeading);
    for (int i = 0; i < 3; ++i) {
        auto *card = new QWidget(skeleton);
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(0, 0, 0, 0);
        auto *head = new QHBoxLayout;
        // The fractional argument grows by 0.1 per card and again along the header, so the third
        // card's header runs 0.2, 0.3, 0.4, 0.5.
        head->addWidget(new AppSkeleton(46, 46, SkeletonShape::roundedRectangle, CornerRadii::all(12), i * 0.1, card));
        auto *texts = new QVBoxLayout;
        texts->addWidget(
            new AppSkeleton(140, 16, SkeletonShape::roundedRectangle, CornerRadii::all(6), i * 0.1 + 0.1, card));
        texts->addWidget(
            new AppSkeleton(60, 14, SkeletonShape::roundedRectangle, CornerRadii::all(7), i * 0.1 + 0.2, card));
        head->addLayout(texts);
        head->addStretch(1);
        head->addWidget(new AppSkeleton(20, 20, SkeletonShape::circle, CornerRadii::all(10), i * 0.1 + 0.3, card));
        cv->addLayout(head);
        auto *blocks = new QHBoxLayout;
        blocks->addWidget(
            new AppSkeleton(-1, 80, SkeletonShape::roundedRectangle, CornerRadii::all(12), i * 0.1, card));
        blocks->addWidget(
            new AppSkeleton(-1, 80, SkeletonShape::roundedRectangle, CornerRadii::all(12), i * 0.1, card));
        cv->addLayout(blocks);
        sv->addWidget(card);
    }
    // The stretch takes the spare height, keeping the cards at the top.
    sv->addStretch(1);
    return skeleton;
}

} // namespace qiro::app::tables
