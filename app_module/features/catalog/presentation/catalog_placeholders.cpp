#include "features/catalog/presentation/catalog_placeholders.h"

#include "core/theme/app_spacing.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/presentation/category_pages.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/page_states.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace qiro::app::catalog {

namespace {

constexpr int kCardMaxWidth = 1408;
constexpr int kGridMaxWidth = 1440;
constexpr int kGridFrom = 900;
constexpr int kGridCellHeight = 168;

// A catalog page's stand-in: the page's margins and title (no back control
// yet: where back leads is known once the page is), then the skeleton.
RouteLoadingPage loadingPage(const QString &name, const QString &title, QWidget *skeleton) {
    // The skeleton is handed over without a parent; the loading page built from this description
    // takes it as its body.
    return {.objectName = name,
            .title = title,
            .titleObjectName = QStringLiteral("catalogLoadingTitle"),
            .body = skeleton,
            .titleWeight = 700};
}

// A list's stand-in: the header of the page it stands for (its route's,
// without a back control, tabs at the right, the catalog's hub), and the
// skeleton below the header, clear of the bottom navigation.
void buildLoadingPage(QWidget *page, const QString &title, const QString &route, std::function<QWidget *()> skeleton) {
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    QiroHeaderLayout::Params p;
    p.config.title = title;
    p.config.leadingType = QiroHeaderLeadingType::none;
    p.config.tabAlignment = QiroHeaderTabAlignment::right;
    p.config.sectionKey = QStringLiteral("catalog");
    p.routePath = route;
    // The builder keeps its own copy of the skeleton factory, since it may run after
    // buildLoadingPage has returned. A fresh skeleton is made on each run, so no widget is shared
    // between two bodies.
    p.bodyBuilder = [skeleton](QWidget *context, double topInset) {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        // The header's height arrives as a fractional inset and is rounded to whole pixels. The
        // bottom margin depends on the window's width, read from the widget the layout passes in.
        column->setContentsMargins(
            AppSpacing::lg, int(std::lround(topInset)), AppSpacing::lg,
            int(QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(context), 0)));
        column->addWidget(skeleton());
        column->addStretch(1);
        return body;
    };
    auto *layout = new QiroHeaderLayout(std::move(p));
    layout->setObjectName(QStringLiteral("catalogLoadingLayout"));
    outer->addWidget(layout);
}
} // namespace

// Each card starts its shimmer 0.1 later than the one before: card 0 at 0, card 5 at 0.5. The
// card's number is also part of its object name.
MenusListSkeleton::MenusListSkeleton(QWidget *parent)
    : SkeletonCardGrid(
          {.twoColumnsFrom = kGridFrom,
           .cardMaxWidth = kCardMaxWidth,
           .gridMaxWidth = kGridMaxWidth,
           .cellHeightTwoColumns = kGridCellHeight},
          6,
          [](int i, QWidget *group) {
              QWidget *card = MenuCard::skeleton(i * 0.1, group);
              card->setObjectName(QStringLiteral("menuCardSkeleton_%1").arg(i));
              return card;
          },
          parent) {
    setObjectName(QStringLiteral("menusListSkeleton"));
}

// The group is the parent of the cards and holds their common 1500 ms cycle; each card sits in a
// centred row that caps its width. The phases step by 0.1, as in the menus' grid.
QWidget *categoriesListSkeleton(QWidget *parent) {
    auto *group = new AppSkeletonGroup(parent, 1500);
    group->setObjectName(QStringLiteral("categoriesListSkeleton"));
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 6; ++i) {
        QWidget *card = CategoryCard::skeleton(i * 0.1, group);
        card->setObjectName(QStringLiteral("categoryCardSkeleton_%1").arg(i));
        col->addLayout(centredRow(card, kCardMaxWidth));
    }
    return group;
}

MenusLoadingPage::MenusLoadingPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menusLoadingPage"));
    buildLoadingPage(this, texts::kMenusTitle, QStringLiteral("/menus"), [] { return new MenusListSkeleton; });
}

CategoriesLoadingPage::CategoriesLoadingPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("categoriesLoadingPage"));
    buildLoadingPage(this, texts::kCategoriesTitle, QStringLiteral("/categories"),
                     [] { return categoriesListSkeleton(); });
}

QWidget *catalogRouteLoadingPage(const QString &path) {
    const auto titled = [](const QString &name, const QString &title, QWidget *skeleton) {
        return routeLoadingPage(loadingPage(name, title, skeleton));
    };
    // The create form opens over the list by itself: nothing stands in for it.
    if (path == QLatin1String("/menus/new")) {
        auto *nothing = new QWidget;
        nothing->setObjectName(QStringLiteral("menuNewLoadingPage"));
        return nothing;
    }
    if (path == QLatin1String("/menus/:id/edit"))
        return titled(QStringLiteral("menuEditLoadingPage"), QStringLiteral("ویرایش"), menuFormSkeleton());
    if (path == QLatin1String("/categories/:id/edit"))
        return titled(QStringLiteral("categoryEditLoadingPage"), QStringLiteral("ویرایش"), categoryFormSkeleton());
    if (path == QLatin1String("/categories/:id"))
        return titled(QStringLiteral("categoryDetailLoadingPage"), texts::kCategoryDetail, new CategoryDetailSkeleton);
    if (path == QLatin1String("/menus/:id"))
        return titled(QStringLiteral("menuDetailLoadingPage"), texts::kMenuDetail, new CategoryDetailSkeleton);
    if (path.startsWith(QLatin1String("/categories"))) return new CategoriesLoadingPage;
    return new MenusLoadingPage;
}

namespace {

// One loading block: its height in pixels and its offset in the group's shimmer.
struct Block {
    int height;
    qreal phase;
};

// Full-width blocks of the given heights, 12 apart and 48 below the last.
void addBlocks(AppSkeletonGroup *group, QVBoxLayout *col, std::initializer_list<Block> blocks) {
    // The 12 px gap goes before each block but the first, so blocks of 54 and 76 take 54 + 12 + 76
    // = 142, and then the 48 below.
    bool first = true;
    for (const Block &b : blocks) {
        if (!first) col->addSpacing(12);
        first = false;
        col->addWidget(
            new AppSkeleton(-1, b.height, SkeletonShape::roundedRectangle, CornerRadii::all(8), b.phase, group));
    }
    col->addSpacing(48);
}

// One shimmer of 1500 ms over a column of blocks.
AppSkeletonGroup *skeletonColumn(const QString &name, QWidget *parent, QVBoxLayout *&col) {
    // The column is handed back through col, which the caller passes in as null; the layout
    // belongs to the group.
    auto *group = new AppSkeletonGroup(parent, 1500);
    group->setObjectName(name);
    col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return group;
}

} // namespace

// Five blocks of 54, 54, 76, 54 and 60 make 298; four gaps of 12 and the 48 at the end bring the
// column to 394 px. Keep the heights near the real form's, or the page jumps when the form
// replaces them.
QWidget *menuFormSkeleton(QWidget *parent) {
    QVBoxLayout *col = nullptr;
    auto *group = skeletonColumn(QStringLiteral("menuFormSkeleton"), parent, col);
    addBlocks(group, col, {{54, 0}, {54, 0.05}, {76, 0.15}, {54, 0.2}, {60, 0.25}});
    return group;
}

// A picture square with two text lines beside it comes first, then six blocks. The phases run on
// from the head (0, 0.05, 0.1) into the blocks (0.15 to 0.45), so one sweep crosses both parts.
QWidget *categoryFormSkeleton(QWidget *parent) {
    QVBoxLayout *col = nullptr;
    auto *group = skeletonColumn(QStringLiteral("categoryFormSkeleton"), parent, col);
    auto *head = new QHBoxLayout;
    head->setSpacing(AppSpacing::md);
    head->addWidget(new AppSkeleton(52, 52, SkeletonShape::roundedRectangle, CornerRadii::all(8), 0, group));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(AppSpacing::xs);
    lines->addWidget(new AppSkeleton(120, 16, SkeletonShape::roundedRectangle, std::nullopt, 0.05, group));
    lines->addWidget(new AppSkeleton(180, 12, SkeletonShape::roundedRectangle, std::nullopt, 0.1, group));
    head->addLayout(lines);
    head->addStretch(1);
    col->addLayout(head);
    col->addSpacing(16);
    addBlocks(group, col, {{54, 0.15}, {54, 0.2}, {76, 0.3}, {60, 0.35}, {72, 0.4}, {48, 0.45}});
    return group;
}

} // namespace qiro::app::catalog
