#pragma once

// What the catalog's routes and forms show while their data loads: the list
// pages' stand-ins (header and skeleton cards) and the forms' skeletons.

#include "shared/widgets/app_skeleton.h"

#include <QWidget>

namespace qiro::app::catalog {

// The stand-in of "/menus" while the sign-in and the venues load: the page's
// header over six menu card skeletons, two columns from 900 px.
class MenusLoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit MenusLoadingPage(QWidget *parent = nullptr);
};

// The stand-in of "/categories": its header over a column of six category card skeletons.
class CategoriesLoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit CategoriesLoadingPage(QWidget *parent = nullptr);
};

// The stand-in of a catalog route while its context loads: the list pages'
// for the lists, a titled page with the detail's or the form's skeleton for
// a detail ("جزئیات ...") or an edit ("ویرایش") route.
QWidget *catalogRouteLoadingPage(const QString &routePath);

// Six menu card skeletons: a grid of two columns (cells 168 tall, at most
// 1440 wide, centred) from 900 px, else a column of cards at most 1408 wide.
class MenusListSkeleton : public SkeletonCardGrid {
    Q_OBJECT
public:
    explicit MenusListSkeleton(QWidget *parent = nullptr);
};

// Six category card skeletons in a column, each at most 1408 wide.
QWidget *categoriesListSkeleton(QWidget *parent = nullptr);

// The loading blocks of the menu form and of the category form.
QWidget *menuFormSkeleton(QWidget *parent = nullptr);
QWidget *categoryFormSkeleton(QWidget *parent = nullptr);

} // namespace qiro::app::catalog
