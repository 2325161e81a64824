/*
 * Builds a page around one scroll view and places its parts by hand instead of through an outer
 * layout. The constructor fills the scrolled column, optionally wraps the scroll view in the
 * refresh indicator, and ends with relayout(). That method owns all geometry and stacking: the
 * body fills the widget, the side insets centre the column, and the action button and status bar
 * zone are raised above it. It runs again on resize, on show and when the window resizes, so it
 * has to stay repeatable.
 */
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/responsive/qiro_scroll_controller.h"

namespace qiro::app {

AppScrollablePageScaffold::AppScrollablePageScaffold(Params params, QWidget *parent)
    : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("app_scrollable_page_scaffold"));
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("app_scrollable_page_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    new QiroScrollController(scroll_);

    auto *host = new QWidget;
    column_ = new QVBoxLayout(host);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    if (p_.header) column_->addWidget(p_.header);
    if (!p_.slivers.isEmpty()) {
        // With fillsViewport the slivers share the spare height through equal stretch; otherwise
        // the stretch item below the gap takes it and short content stays at the top.
        for (QWidget *s : std::as_const(p_.slivers))
            column_->addWidget(s, p_.fillsViewport ? 1 : 0);
    } else if (p_.child) {
        column_->addWidget(p_.child, p_.fillsViewport ? 1 : 0);
    }
    if (!p_.fillsViewport) {
        gap_ = new QWidget(host);
        gap_->setObjectName(QStringLiteral("app_scrollable_page_bottom_gap"));
        column_->addWidget(gap_);
        column_->addStretch(1);
    }
    scroll_->setWidget(host);
    host->setAutoFillBackground(false);

    if (p_.onLoadMore) {
        // Only this view's own bar: nested scrollables never ask for more.
        connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            const int max = scroll_->verticalScrollBar()->maximum();
            // With a maximum of 1000 this fires from 800 on, at every value change in the zone, so
            // the callback must cope with repeated calls. A maximum of 0 means nothing scrolls and
            // asks for nothing.
            if (max > 0 && value >= max - kLoadMoreZone) p_.onLoadMore();
        });
    }

    QWidget *body = scroll_;
    if (p_.onRefresh) {
        indicator_ = new QiroRefreshIndicator(p_.onRefresh, this);
        indicator_->setDisplacement(44);
        indicator_->setStrokeWidth(2.6);
        indicator_->setEdgeOffset(0);
        indicator_->setChild(scroll_);
        body = indicator_;
    }
    body->setParent(this);
    if (p_.floatingActionButton) {
        p_.floatingActionButton->setParent(this);
        p_.floatingActionButton->raise();
    }
    // Must exist before the first relayout(), which uses it without a null check.
    safeZone_ = new StatusBarSafeZone(this);
    // bottomGap() depends on the window's width, which can change while this widget keeps its
    // size.
    new WindowResizeWatch(this, [this] { relayout(); });
    relayout();
}

double AppScrollablePageScaffold::bottomGap() const {
    if (p_.fillsViewport) return 0;
    const double inset = AppViewInsetsSource::of(this).viewPadding.bottom();
    if (!p_.reserveBottomNavigation) return inset;
    return QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(this), inset,
                                                                p_.floatingActionButton != nullptr);
}

void AppScrollablePageScaffold::relayout() {
    QWidget *body = indicator_ ? static_cast<QWidget *>(indicator_) : scroll_;
    body->setGeometry(rect());
    // A width of 1600 leaves 80 on each side; up to 1440 the inset is 0.
    side_ = sideInsetFor(width());
    column_->setContentsMargins(side_, 0, side_, 0);
    if (gap_) {
        const int gap = int(bottomGap());
        gap_->setFixedHeight(gap);
        gap_->setVisible(gap > 0);
    }
    if (QWidget *fab = p_.floatingActionButton) {
        const QSize s = fab->sizeHint().expandedTo(fab->minimumSize());
        // The two flags cancel out: right-to-left with the start location puts the button on the
        // right, as left-to-right with the end location does.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The end-float spot is the bottom-left corner in a right-to-left page.
        const bool left = rtl != p_.fabAtStartFloat;
        const int bottom = int(AppViewInsetsSource::of(this).viewPadding.bottom()) + 16;
        // At width 400 a button 56 wide starts at 328, 16 from the right edge.
        fab->setGeometry(left ? 16 : width() - 16 - s.width(), height() - bottom - s.height(), s.width(), s.height());
        fab->raise();
    }
    safeZone_->setGeometry(0, 0, width(), safeZone_->height());
    safeZone_->raise();
}

void AppScrollablePageScaffold::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    relayout();
}

void AppScrollablePageScaffold::showEvent(QShowEvent *e) {
    // The constructor may have run before the page had its final parent, so insets and window
    // width are read again here.
    QWidget::showEvent(e);
    relayout();
}

void AppScrollablePageScaffold::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

} // namespace qiro::app
