#pragma once

// What the foods and dietary tag routes show while the sign-in and the venues
// load, and the skeletons the pages share with them.

#include "shared/widgets/app_skeleton.h"

#include <QWidget>

namespace qiro::app {

// A route's stand-in: its title over a body that does not scroll.
QWidget *foodsRouteLoadingPage(const QString &objectName, const QString &title, QWidget *body);

// "/foods": the catalog's title over six food card skeletons.
QWidget *foodsLoadingPage();
// Six food card skeletons in a column, each at most 1408 wide, one shimmer.
QWidget *foodsListSkeleton();

// Six dietary tag card skeletons: two columns from 900 px, else a column.
class DietaryTagsSkeleton : public SkeletonCardGrid {
    Q_OBJECT
public:
    explicit DietaryTagsSkeleton(QWidget *parent = nullptr);
};

// "/dietary-tags": its title over the tag card skeletons.
QWidget *dietaryTagsLoadingPage();

// The blocks of a detail or edit route while it waits.
enum class FoodsDetailLoading { cover, fields, foodForm };
QWidget *foodsDetailSkeleton(FoodsDetailLoading kind);

} // namespace qiro::app
