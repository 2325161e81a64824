/*
 * Holds small building blocks for pages: a deferred content holder, an offline view, a section
 * heading and a form gap. Only the deferred holder has a life cycle. It starts with the
 * placeholder, waits for a timer or the route animation, and then becomeReady() builds the content
 * once and adds it to the same layout.
 */
#include "shared/components/scaffold/page_sections.h"

#include <QTimer>
#include <QVBoxLayout>

#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

QiroSmoothEntrance::QiroSmoothEntrance(std::function<QWidget *(QWidget *)> builder, QWidget *placeholder,
                                       QAbstractAnimation *routeAnimation, QWidget *parent)
    : QWidget(parent), builder_(std::move(builder)), placeholder_(placeholder) {
    setObjectName(QStringLiteral("qiro_smooth_entrance"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (placeholder_) l->addWidget(placeholder_);
    // An animation that is not running may never send finished, so the wait is a zero timer
    // instead; the builder still runs only after the constructor has returned.
    if (!routeAnimation || routeAnimation->state() != QAbstractAnimation::Running) {
        QTimer::singleShot(0, this, [this] { becomeReady(); });
        return;
    }
    connect(routeAnimation, &QAbstractAnimation::finished, this, [this] { becomeReady(); });
    // An animation deleted before it finishes counts as ended; otherwise the placeholder would
    // stay for good.
    connect(routeAnimation, &QObject::destroyed, this, [this] { becomeReady(); });
}

void QiroSmoothEntrance::becomeReady() {
    // Both finished and destroyed can arrive for one animation, and the builder must not run
    // twice.
    if (ready_) return;
    ready_ = true;
    // The content replaces the placeholder at once.
    if (placeholder_) placeholder_->deleteLater();
    content_ = builder_ ? builder_(this) : nullptr;
    // A missing builder, or one that returns null, leaves the widget ready but with content()
    // null.
    if (!content_) return;
    // Replaces any object name the builder gave its widget.
    content_->setObjectName(QStringLiteral("full_content"));
    layout()->addWidget(content_);
}

QString AppOfflineIndicator::defaultTitle() { return QStringLiteral("عدم اتصال به اینترنت"); }
QString AppOfflineIndicator::defaultMessage() {
    return QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید.");
}

AppOfflineIndicator::AppOfflineIndicator(std::function<void()> onRetry, QString title, QString message, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("app_offline_indicator"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // Read before onRetry is moved from: arguments are evaluated in no fixed order, so testing it
    // inside the call could see an empty function and drop the button label.
    const bool retry = bool(onRetry);
    view_ = new EmptyStateView(title, message, AppIcon::wifiOff, retry ? QStringLiteral("تلاش مجدد") : QString(),
                               std::move(onRetry), this);
    l->addWidget(view_);
}

AppSectionHeader::AppSectionHeader(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app_section_header"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(AppSpacing::insets(0, AppSpacing::sm));
    l->setSpacing(AppSpacing::xs);
    auto *t = new ThemedLabel(title, AppTypography::font(22, 700), roles::onSurface, this);
    t->setWordWrap(true);
    l->addWidget(t);
    auto *s = new ThemedLabel(subtitle, AppTypography::font(14), roles::onSurfaceVariant, this);
    s->setWordWrap(true);
    l->addWidget(s);
}

AppFormSpacing::AppFormSpacing(int height, QWidget *parent) : QWidget(parent) {
    setFixedHeight(height);
    // The gap lets clicks through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace qiro::app
