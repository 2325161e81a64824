/*
 * Builds the widgets a page shows around or instead of its content: empty, error and loading
 * states, a banner and a route's placeholder page. They are plain box layouts in which stretches
 * do the centring and the vertical size policy decides who gets spare height. Colours are mostly
 * given as functions of the theme rather than as fixed values. The sliver and the scrollable both
 * hold their content through centredRow, and the sliver works out its bottom padding again
 * whenever it is shown or resized.
 */
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// An icon in a fixed square. The colour role is called with the current theme at each paint, so a
// repaint is enough to pick up another theme.
class IconView : public QWidget {
public:
    IconView(AppIcon icon, int size, ColorRole color, QWidget *parent)
        : QWidget(parent), icon_(icon), color_(std::move(color)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        AppIcons::paint(p, icon_, rect(), color_(AppTheme::of(this)), layoutDirection() == Qt::RightToLeft);
    }

public:
    void setIcon(AppIcon icon) {
        if (icon_ == icon) return;
        icon_ = icon;
        update();
    }
    AppIcon icon() const { return icon_; }

private:
    AppIcon icon_;
    ColorRole color_;
};

// Hands the same label back, so a label can be made, centred and added to a layout in one
// expression.
ThemedLabel *centred(ThemedLabel *l) {
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

} // namespace

EmptyStateView::EmptyStateView(const QString &title, const QString &description, AppIcon icon,
                               const QString &actionLabel, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::all(AppSpacing::xxl));
    l->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the group
    // vertically centred.
    l->addStretch(1);
    icon_ = new IconView(
        icon, 64, [](const ThemeData &t) { return withOpacity(t.colors.onSurfaceVariant, 0.5); }, this);
    icon_->setObjectName(QStringLiteral("empty_state_icon"));
    l->addWidget(icon_, 0, Qt::AlignHCenter);
    l->addSpacing(16);
    title_ = centred(new ThemedLabel(title, AppTypography::font(22, 700), roles::onSurface, this));
    l->addWidget(title_);
    l->addSpacing(8);
    description_ = centred(new ThemedLabel(description, AppTypography::font(14), roles::onSurfaceVariant, this));
    l->addWidget(description_);
    // A button needs both a label and a callback. With either one absent, action_ stays null and
    // actionButton() returns null, so callers must check it.
    if (!actionLabel.isEmpty() && onAction) {
        l->addSpacing(24);
        action_ = new PrimaryButton(actionLabel, onAction, false, this);
        l->addWidget(action_, 0, Qt::AlignHCenter);
    }
    l->addStretch(1);
}

void EmptyStateView::setTexts(const QString &title, const QString &description) {
    title_->setText(title);
    description_->setText(description);
}

// The cast holds because the constructor stores nothing but an IconView in icon_. The header keeps
// it as a QWidget since IconView is local to this source file.
void EmptyStateView::setIcon(AppIcon icon) { static_cast<IconView *>(icon_)->setIcon(icon); }

AppIcon EmptyStateView::icon() const { return static_cast<IconView *>(icon_)->icon(); }

AppErrorState::AppErrorState(const QString &title, const QString &message, std::function<void()> onRetry,
                             QWidget *parent)
    : QWidget(parent) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::all(AppSpacing::xxl));
    l->setSpacing(0);
    l->addWidget(new IconView(AppIcon::errorOutline, 48, roles::error, this), 0, Qt::AlignHCenter);
    l->addSpacing(12);
    l->addWidget(centred(new ThemedLabel(title, AppTypography::font(16, 700), roles::error, this)));
    l->addSpacing(4);
    message_ = centred(new ThemedLabel(message, AppTypography::font(14), roles::onSurfaceVariant, this));
    l->addWidget(message_);
    // Without a callback there is no button, and retryButton() returns null.
    if (onRetry) {
        l->addSpacing(16);
        retry_ = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::outline, AppIcon::refresh, this);
        QObject::connect(retry_, &QAbstractButton::clicked, this, [onRetry] { onRetry(); });
        l->addWidget(retry_, 0, Qt::AlignHCenter);
    }
    // Maximum makes the size hint the greatest height, so a surrounding layout gives its spare
    // height to other items instead of stretching this one.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void AppErrorState::setMessage(const QString &message) { message_->setText(message); }

// Leaves color_ invalid, which paintEvent reads as "use the theme's primary colour".
AppSpinner::AppSpinner(int size, QWidget *parent) : QWidget(parent), size_(size) { setFixedSize(size, size); }

AppSpinner::AppSpinner(int size, qreal stroke, QColor color, QWidget *parent)
    : QWidget(parent), size_(size), stroke_(stroke), color_(color) {
    setFixedSize(size, size);
}

void AppSpinner::showEvent(QShowEvent *) {
    // timer_ is 0 while no timer runs. The check keeps a repeated show event from starting a
    // second timer, whose id would overwrite the first and leave that one running.
    if (!timer_) timer_ = startTimer(16);
}

void AppSpinner::hideEvent(QHideEvent *) {
    if (timer_) killTimer(timer_);
    // Back to 0, or the next showEvent would take the spinner for running and leave it still.
    timer_ = 0;
}

void AppSpinner::timerEvent(QTimerEvent *) {
    // Six degrees a tick makes a full turn in 60 ticks, about one second at 16 ms each. The
    // remainder keeps the angle in 0 to 354.
    angle_ = (angle_ + 6) % 360;
    update();
}

void AppSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the arc, so half of the stroke falls outside it. With a 4 px stroke a
    // 36 px spinner draws its arc in the square from 2 to 34, and the outer edge is not cut off.
    const qreal inset = stroke_ / 2;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(color_.isValid() ? color_ : AppTheme::of(this).colors.primary, stroke_, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise when positive. The negated start
    // therefore turns the arc clockwise: at angle_ 90 it starts at -1440. The span of 270 degrees
    // leaves a quarter open.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

AppLoadingState::AppLoadingState(QWidget *parent) : QWidget(parent) {
    auto *l = new QVBoxLayout(this);
    l->addStretch(1);
    l->addWidget(new AppSpinner(36, this), 0, Qt::AlignHCenter);
    l->addStretch(1);
}

SectionLoadingView::SectionLoadingView(const QString &message, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("section_loading_view"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new AppSpinner(36, this), 0, Qt::AlignHCenter);
    l->addSpacing(16);
    l->addWidget(centred(new ThemedLabel(message, AppTypography::font(14), roles::onSurfaceVariant, this)));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

LoadingView::LoadingView(const QString &message, QWidget *parent) : QWidget(parent) {
    auto *l = new QVBoxLayout(this);
    l->addStretch(1);
    l->addWidget(new SectionLoadingView(message, this));
    l->addStretch(1);
}

ErrorBanner::ErrorBanner(const QString &message, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("error_banner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::md));
    auto *text = new ThemedLabel(
        message, AppTypography::font(14, 500), [](const ThemeData &t) { return t.colors.onErrorContainer; }, this);
    text->setWordWrap(true);
    l->addWidget(text);
}

// Paints the rounded panel itself; the label is a child widget, so it is drawn on top afterwards.
void ErrorBanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, t.colors.errorContainer);
}

qreal scrollableBottomPadding(qreal windowWidth, bool hasFab, qreal bottomInset) {
    // The metrics function takes the inset before the button flag, the reverse of this function's
    // order. A qreal and a bool convert to each other silently, so a mix-up would still compile.
    return QiroBottomNavigationMetrics::scrollableBottomPadding(windowWidth, bottomInset, hasFab);
}

namespace {
// Must match the default of centredRow in the header: the sliver passes this constant while the
// scrollable relies on that default.
constexpr int kMaxContentWidth = 1408;

} // namespace

// The widget has the only non-zero stretch, so it takes the whole width until it reaches its
// maximum, and then the side spacers share what is left. In a 1600 px row with a maximum of 1408,
// each side gets 96. Any maximum width the widget had before is replaced. The row has no parent,
// so the caller must add it to a layout.
QHBoxLayout *centredRow(QWidget *w, int maxWidth) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    w->setMaximumWidth(maxWidth);
    row->addStretch(0);
    row->addWidget(w, 1);
    row->addStretch(0);
    return row;
}

EmptyStateSliver *EmptyStateView::sliver(EmptyStateSliverOptions options, QWidget *parent) {
    return new EmptyStateSliver(std::move(options), parent);
}

EmptyStateScrollable *EmptyStateView::scrollable(QWidget *child, qreal bottomPadding, QWidget *parent) {
    return new EmptyStateScrollable(child, bottomPadding, parent);
}

EmptyStateSliver::EmptyStateSliver(EmptyStateSliverOptions options, QWidget *parent)
    : QWidget(parent), o_(std::move(options)) {
    setObjectName(QStringLiteral("empty_state_sliver"));
    // A given child wins over the texts, icon and action, which are then ignored. Neither kind
    // needs a parent here, because adding its row to this widget's layout reparents it.
    content_ = o_.child ? o_.child : new EmptyStateView(o_.title, o_.description, o_.icon, o_.actionLabel, o_.onAction);
    auto *l = new QVBoxLayout(this);
    l->setSpacing(0);
    if (o_.banner) {
        l->addLayout(centredRow(o_.banner, kMaxContentWidth));
        l->addSpacing(12);
    }
    l->addLayout(centredRow(content_, kMaxContentWidth), 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Comes last because updatePadding() needs the layout to be in place.
    updatePadding();
}

qreal EmptyStateSliver::bottomPadding() const {
    // The optional is tested, not its value, so an explicit 0 is kept as no padding.
    if (o_.bottomPadding) return *o_.bottomPadding;
    return scrollableBottomPadding(AppBreakpoints::windowWidth(this), o_.hasFab,
                                   AppViewInsetsSource::of(this).padding.bottom());
}

void EmptyStateSliver::updatePadding() {
    layout()->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, qRound(bottomPadding()));
}

void EmptyStateSliver::resizeEvent(QResizeEvent *e) {
    updatePadding();
    QWidget::resizeEvent(e);
}

// The padding set in the constructor may predate the widget's place in its window, so it is worked
// out again on show.
void EmptyStateSliver::showEvent(QShowEvent *e) {
    updatePadding();
    QWidget::showEvent(e);
}

// A negative bottom padding is taken as 0. The child sits between two equal stretches, so it is
// centred in the box and scrolls once it is taller than the view.
EmptyStateScrollable::EmptyStateScrollable(QWidget *child, qreal bottomPadding, QWidget *parent)
    : QScrollArea(parent), child_(child), box_(new QWidget), bottom_(std::max<qreal>(0, bottomPadding)) {
    setObjectName(QStringLiteral("empty_state_scrollable"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    auto *l = new QVBoxLayout(box_);
    l->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, qRound(bottom_));
    l->setSpacing(0);
    l->addStretch(1);
    l->addLayout(centredRow(child_));
    l->addStretch(1);
    setWidget(box_);
    // Has to follow setWidget(), which turns the box's background filling on; set earlier, it
    // would be undone.
    box_->setAutoFillBackground(false);
}

// A view 600 high with a padding of 108 gives 492; one lower than its padding gives 0, not a
// negative height.
int EmptyStateScrollable::minContentHeight() const { return std::max(0, viewport()->height() - qRound(bottom_)); }

void EmptyStateScrollable::resizeEvent(QResizeEvent *e) {
    // A resizable scroll area already makes the box at least as tall as the
    // view (padding included), so the child is centred in what is left.
    QScrollArea::resizeEvent(e);
}

// The page is made without a parent, so the caller takes ownership of it, and of the body once
// that has been added.
QWidget *routeLoadingPage(RouteLoadingPage params) {
    auto *page = new QWidget;
    page->setObjectName(params.objectName);
    auto *outer = new QVBoxLayout(page);
    const int side = params.fullWidthBody ? 0 : 16;
    outer->setContentsMargins(side, AppSpacing::lg, side, 0);
    outer->setSpacing(AppSpacing::md);
    auto *heading = new ThemedLabel(params.title, AppTypography::font(20, params.titleWeight),
                                    [](const ThemeData &t) { return t.colors.onSurface; });
    heading->setWordWrap(true);
    heading->setObjectName(params.titleObjectName);
    // The page margin and this one add up to AppSpacing::lg in both modes, so the title keeps its
    // place when the body spans the full width.
    heading->setContentsMargins(AppSpacing::lg - side, 0, AppSpacing::lg - side, 0);
    heading->setMinimumHeight(48);
    outer->addWidget(heading);
    QWidget *body = params.body;
    // With no body the fit is ignored, and the stretch holds the title at the top.
    if (!body) {
        outer->addStretch(1);
        return page;
    }
    switch (params.fit) {
    case RouteLoadingPage::Fit::fills: outer->addWidget(body, 1); break;
    case RouteLoadingPage::Fit::natural:
        outer->addWidget(body);
        outer->addStretch(1);
        break;
    case RouteLoadingPage::Fit::clipped: {
        // The scroll area lets the page be lower than its body: a tall body placed directly in the
        // layout would raise the page's minimum height.
        auto *clip = new QScrollArea(page);
        clip->setFrameShape(QFrame::NoFrame);
        clip->setWidgetResizable(true);
        clip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        clip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        clip->viewport()->setAutoFillBackground(false);
        clip->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *holder = new QWidget;
        holder->setAutoFillBackground(false);
        auto *col = new QVBoxLayout(holder);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(body);
        // The holder grows to the view's height, and this stretch takes the surplus so a short
        // body stays at the top.
        col->addStretch(1);
        clip->setWidget(holder);
        outer->addWidget(clip, 1);
        break;
    }
    }
    return page;
}

} // namespace qiro::app
