/*
 * Frames a page as one scroll area with a header above a body, and marks widget subtrees so that
 * descendants can look up header data by walking up their parents. The layout's constructor makes
 * the scroll area and the status bar zone once; build() makes header, body and scope, and runs
 * again when the config changes. The body sits inside a QiroHeaderScope, from which widgets in it
 * learn the top inset. Each build is followed by a sync request that runs from the event loop.
 */
#include "shared/components/header/qiro_header_layout.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "shared/responsive/app_responsive_container.h"
#include "shared/responsive/app_view_insets.h"
#include "shared/responsive/qiro_scroll_controller.h"

namespace qiro::app {

namespace {
// Takes over child as the widget's content; a null child leaves an empty layout, so a scope can
// exist without a body.
QVBoxLayout *fill(QWidget *w, QWidget *child) {
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (child) {
        child->setParent(w);
        l->addWidget(child);
    }
    return l;
}
} // namespace

AppPageHeaderLeadingType toPageHeaderLeading(QiroHeaderLeadingType t) {
    switch (t) {
    case QiroHeaderLeadingType::automatic: return AppPageHeaderLeadingType::automatic;
    case QiroHeaderLeadingType::menu: return AppPageHeaderLeadingType::menu;
    case QiroHeaderLeadingType::back: return AppPageHeaderLeadingType::back;
    case QiroHeaderLeadingType::none: return AppPageHeaderLeadingType::none;
    case QiroHeaderLeadingType::custom: return AppPageHeaderLeadingType::custom;
    }
    return AppPageHeaderLeadingType::none;
}

// ---- Scopes -----------------------------------------------------------------------

QiroHeaderScope::QiroHeaderScope(QWidget *child, double headerHeight, double spacing, double contentTopInset,
                                 QWidget *parent)
    : QWidget(parent), headerHeight_(headerHeight), spacing_(spacing), contentTopInset_(contentTopInset) {
    setObjectName(QStringLiteral("qiro_header_scope"));
    // Overlays over the body (the card options overlay) read it by name.
    setProperty("contentTopInset", contentTopInset_);
    fill(this, child);
}

// The walk starts at w itself and stops at the nearest scope, so with nested scopes the inner one
// wins. A null w gives null.
QiroHeaderScope *QiroHeaderScope::maybeOf(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *s = qobject_cast<const QiroHeaderScope *>(p)) return const_cast<QiroHeaderScope *>(s);
    return nullptr;
}

double QiroHeaderScope::contentTopFor(const QWidget *w) {
    if (auto *s = maybeOf(w)) return s->contentTopInset();
    return AppViewInsetsSource::of(w).viewPadding.top() + 12;
}

void QiroHeaderScope::setValues(double headerHeight, double spacing, double contentTopInset) {
    if (headerHeight == headerHeight_ && spacing == spacing_ && contentTopInset == contentTopInset_) return;
    headerHeight_ = headerHeight;
    spacing_ = spacing;
    contentTopInset_ = contentTopInset;
    // The property repeats the field for readers that go by name, so it is updated before
    // changed() tells them to look.
    setProperty("contentTopInset", contentTopInset_);
    emit changed();
}

QiroShellHeaderScope::QiroShellHeaderScope(QWidget *child, bool managesHeader, bool isShellRoot, QWidget *parent)
    : QWidget(parent), managesHeader_(managesHeader), isShellRoot_(isShellRoot) {
    setObjectName(QStringLiteral("qiro_shell_header_scope"));
    fill(this, child);
}

QiroShellHeaderScope *QiroShellHeaderScope::maybeOf(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *s = qobject_cast<const QiroShellHeaderScope *>(p)) return const_cast<QiroShellHeaderScope *>(s);
    return nullptr;
}

// The nearest marker decides alone: an inner one with managesHeader false hides an outer one with
// true, and no marker counts as unmanaged.
bool QiroShellHeaderScope::isManaged(const QWidget *w) {
    auto *s = maybeOf(w);
    return s && s->managesHeader();
}

bool QiroShellHeaderScope::canHeaderSync(const QWidget *w) { return isManaged(w); }

void QiroShellHeaderScope::setFlags(bool managesHeader, bool isShellRoot) {
    if (managesHeader == managesHeader_ && isShellRoot == isShellRoot_) return;
    managesHeader_ = managesHeader;
    isShellRoot_ = isShellRoot;
    emit changed();
}

// ---- Layout -----------------------------------------------------------------------

QiroHeaderLayout::QiroHeaderLayout(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("qiro_header_layout"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("qiro_header_layout_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    new QiroScrollController(scroll_);
    safeZone_ = new StatusBarSafeZone(this);
    // build() uses both scroll_ and safeZone_, so it has to come after they are created.
    build();
    requestHeaderSync();
}

// Makes a whole new page and hands it to the scroll area, whose setWidget() deletes the previous
// one. Pointers taken earlier from header() or scope() are dead after a rebuild and must be
// fetched again.
void QiroHeaderLayout::build() {
    auto *host = new QWidget;
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    AppPageHeader::Params hp;
    hp.topBar.title = p_.config.title;
    hp.topBar.leadingType = toPageHeaderLeading(p_.config.leadingType);
    hp.topBar.showThemeToggle = p_.config.showThemeToggle;
    hp.topBar.showSettingsAction = p_.config.showSettingsAction;
    hp.topBar.services = p_.services;
    if (p_.routePath) hp.topBar.location = *p_.routePath;
    hp.horizontalInset = 16;
    header_ = new AppPageHeader(std::move(hp));
    col->addWidget(new AppResponsiveContainer(header_, p_.maxWidth));

    // A negative height becomes 0. The result serves as both header height and content inset: 160
    // gives 160 for each.
    const double height = std::max(0.0, p_.headerHeight);
    // The builder runs before the scope exists, so a maybeOf() lookup from its context finds
    // nothing yet.
    QWidget *body = p_.bodyBuilder ? p_.bodyBuilder(host, 0) : nullptr;
    scope_ = new QiroHeaderScope(body, height, p_.spacing, height, host);
    col->addWidget(scope_, 1);
    host->setAutoFillBackground(false);
    scroll_->setWidget(host);
    // Repeated because QScrollArea::setWidget() switches autoFillBackground on; the host would
    // then cover the colour painted by paintEvent().
    host->setAutoFillBackground(false);
    safeZone_->raise();
}

std::optional<QString> QiroHeaderLayout::resolvedRoutePath() const {
    if (p_.routePath) return QiroHeaderRegistry::pathOf(*p_.routePath);
    if (p_.services && p_.services->router) return p_.services->router->currentPath();
    return std::nullopt;
}

// An equal config must not rebuild, as that would throw away the body and its state.
void QiroHeaderLayout::setConfig(const QiroHeaderConfig &config) {
    if (config == p_.config) return;
    p_.config = config;
    build();
    requestHeaderSync();
}

// The check waits for the event loop because a layout under construction may not yet sit below its
// shell. The counter and the path are taken at once.
void QiroHeaderLayout::requestHeaderSync() {
    ++syncRequests_;
    const std::optional<QString> path = resolvedRoutePath();
    QPointer<QiroHeaderLayout> self(this);
    QTimer::singleShot(0, this, [self, path] {
        // No shell of the app manages headers yet, so the check ends here.
        if (!self || !QiroShellHeaderScope::canHeaderSync(self)) return;
        Q_UNUSED(path);
    });
}

void QiroHeaderLayout::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // No layout places these two children: the scroll area fills the widget, and the zone lies
    // over its top edge with its own height.
    scroll_->setGeometry(rect());
    safeZone_->setGeometry(0, 0, width(), safeZone_->height());
}

void QiroHeaderLayout::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

} // namespace qiro::app
