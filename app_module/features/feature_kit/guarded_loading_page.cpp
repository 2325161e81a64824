#include "features/feature_kit/guarded_loading_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "core/theme/app_spacing.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/widgets/app_skeleton.h"

namespace qiro::app {

namespace {

// A block as wide as its column and as high as the width over `ratio`.
class AspectBlock : public QWidget {
public:
    // `ratio` is width over height and is used as a divisor, so it must be above zero.
    AspectBlock(qreal ratio, QWidget *parent) : QWidget(parent), ratio_(ratio) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new AppSkeleton(-1, -1, SkeletonShape::roundedRectangle, CornerRadii::all(12), 0, this));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // 320 is only a starting width: a ratio of 1.6 hints 320 x 200 until the first resize.
    QSize sizeHint() const override { return {320, int(std::lround(320 / ratio_))}; }

protected:
    // Its height follows the width it was given (a scrolling column asks no height for a width).
    void resizeEvent(QResizeEvent *) override {
        // At 16:9 a width of 1408 gives a minimum height of 792. The comparison leaves the layout
        // alone when a resize did not change the rounded height.
        const int h = int(std::lround(width() / ratio_));
        if (minimumHeight() != h) setMinimumHeight(h);
    }

private:
    qreal ratio_;
};

QWidget *block(qreal width, qreal height, QWidget *parent) {
    return new AppSkeleton(width, height, SkeletonShape::roundedRectangle, CornerRadii::all(12), 0, parent);
}

QWidget *body(DetailLoadingKind kind, double topInset) {
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(AppSpacing::lg, int(std::lround(topInset)), AppSpacing::lg, AppSpacing::lg);
    auto *group = new AppSkeletonGroup(outer, 1500);
    group->setObjectName(QStringLiteral("detailLoadingSkeleton"));
    group->setMaximumWidth(1408);
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);
    // Captures by reference, so it must not outlive this call.
    const auto full = [&](qreal height) { col->addWidget(block(-1, height, group)); };
    switch (kind) {
    case DetailLoadingKind::cover:
        col->addWidget(new AspectBlock(1.6, group));
        col->addWidget(block(160, 32, group));
        full(88);
        break;
    case DetailLoadingKind::qr:
        // The alignment keeps the code at its own width; without it the layout could stretch the
        // cell across the column.
        col->addWidget(block(190, 190, group), 0, Qt::AlignHCenter);
        full(60);
        break;
    case DetailLoadingKind::display:
        col->addWidget(new AspectBlock(16.0 / 9.0, group));
        full(64);
        break;
    case DetailLoadingKind::rows:
        col->addWidget(block(150, 28, group));
        // With the gaps of 12 the outline is 28 + 3 x 76 + 3 x 12 = 292 high.
        for (int i = 0; i < 3; ++i)
            full(76);
        break;
    case DetailLoadingKind::fields:
        full(48);
        full(48);
        full(84);
        break;
    }
    // Takes the spare height, so the blocks stay together at the top.
    col->addStretch(1);
    row->addWidget(group, 1);
    return outer;
}

QWidget *featureBody(QWidget *skeleton, double topInset) {
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(AppSpacing::lg, int(std::lround(topInset)), AppSpacing::lg, AppSpacing::lg);
    auto *col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    // `skeleton` must not be null. The limit is set on the feature's widget itself, replacing any
    // maximum width it came with.
    skeleton->setMaximumWidth(1408);
    col->addWidget(skeleton);
    col->addStretch(1);
    // `col` has no parent until here; adding it to the row also makes `outer` the parent of the
    // skeleton.
    row->addLayout(col, 1);
    return outer;
}

} // namespace

QWidget *guardedLoadingPage(const QString &objectName, const QString &title, const QString &routePath,
                            std::function<QWidget *()> skeleton) {
    QiroHeaderLayout::Params p;
    p.config.title = title;
    p.config.leadingType = QiroHeaderLeadingType::none;
    if (!routePath.isEmpty()) p.routePath = routePath;
    // The skeleton is made when the header builds its body, not now. Each call must return a new
    // widget, since the body takes ownership of it.
    p.bodyBuilder = [skeleton = std::move(skeleton)](QWidget *, double topInset) {
        return featureBody(skeleton(), topInset);
    };
    auto *page = new QiroHeaderLayout(std::move(p));
    page->setObjectName(objectName);
    return page;
}

QWidget *guardedLoadingPage(const QString &objectName, const QString &title, const QString &routePath,
                            DetailLoadingKind kind) {
    QiroHeaderLayout::Params p;
    p.config.title = title;
    p.config.leadingType = QiroHeaderLeadingType::none;
    if (!routePath.isEmpty()) p.routePath = routePath;
    p.bodyBuilder = [kind](QWidget *, double topInset) { return body(kind, topInset); };
    auto *page = new QiroHeaderLayout(std::move(p));
    page->setObjectName(objectName);
    return page;
}

} // namespace qiro::app
