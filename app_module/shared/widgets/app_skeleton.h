#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/theme/app_radius.h"

namespace qiro::app {

enum class SkeletonShape { rectangle, roundedRectangle, circle, pill };

// One frame of the pulse: a disc from the top-right corner growing to 1.2
// diagonals while it fades out.
struct SkeletonPulse {
    qreal radius = 0;
    qreal opacity = 0;
    bool visible() const { return radius > 0 && opacity > 0; }
    static SkeletonPulse at(qreal progress, QSizeF size);
    // Progress of a block shifted by `phaseOffset` when its clock is at `value`.
    static qreal shifted(qreal value, qreal phaseOffset);
};

// Shares one 1500 ms pulse between the blocks inside it.
class AppSkeletonGroup : public QWidget {
    Q_OBJECT
public:
    explicit AppSkeletonGroup(QWidget *parent = nullptr, int periodMs = 1500);

    QVariantAnimation *controller() const { return controller_; }
    // The nearest group around `w`, or null.
    static AppSkeletonGroup *maybeOf(const QWidget *w);

private:
    QVariantAnimation *controller_;
};

// A grey block in the shape of content to come.
class AppSkeleton : public QWidget {
    Q_OBJECT
public:
    // The pulse's light at its brightest: white in a light theme, the
    // on-surface colour in a dark one, at these opacities.
    static constexpr qreal kPulseOpacityLight = 0.6;
    static constexpr qreal kPulseOpacityDark = 0.08;

    // A width or height of -1 lets the layout decide.
    explicit AppSkeleton(qreal width = -1, qreal height = -1, SkeletonShape shape = SkeletonShape::roundedRectangle,
                         std::optional<CornerRadii> borderRadius = std::nullopt, qreal phaseOffset = 0,
                         QWidget *parent = nullptr);

    SkeletonShape shape() const { return shape_; }
    CornerRadii effectiveBorderRadius() const;
    qreal phaseOffset() const { return phaseOffset_; }
    // Current pulse progress (for tests).
    qreal progress() const;
    QVariantAnimation *effectiveController() const;
    AppSkeletonGroup *group() const { return group_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void setupController();
    qreal w_, h_;
    SkeletonShape shape_;
    std::optional<CornerRadii> radius_;
    qreal phaseOffset_;
    QPointer<AppSkeletonGroup> group_;
    QVariantAnimation *own_ = nullptr;
    QMetaObject::Connection tick_;
};

// The loading layout of the category detail page.
class CategoryDetailSkeleton : public AppSkeletonGroup {
public:
    explicit CategoryDetailSkeleton(QWidget *parent = nullptr);
};

// Skeleton cards under one pulse: one column, or two from `twoColumnsFrom`
// px wide, as the list they stand in for lays its cards out.
class SkeletonCardGrid : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        int twoColumnsFrom = 900;
        int cardMaxWidth = QWIDGETSIZE_MAX;
        int gridMaxWidth = 0;         // 0: as wide as the row; else centred beyond it
        int cellHeightTwoColumns = 0; // 0: the card's own height
        int cellHeight = 0;           // 0: the card's own height; else in both layouts
        int rowSpacingTwoColumns = 12;
        int rowSpacingOneColumn = 8;
    };
    using CardFactory = std::function<QWidget *(int index, QWidget *group)>;
    SkeletonCardGrid(const Layout &layout, int count, const CardFactory &card, QWidget *parent = nullptr);
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void place();
    Layout layout_;
    QWidget *group_ = nullptr;
    QList<QWidget *> cards_;
    int columns_ = 0;
};

} // namespace qiro::app
