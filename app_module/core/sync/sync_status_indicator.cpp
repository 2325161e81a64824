#include "core/sync/sync_status_indicator.h"

#include "core/sync/sync_service.h"
#include "core/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolButton>

namespace qiro::app {

namespace {

constexpr int kDot = 10;

QString fa(int n) { return QLocale(QLocale::Persian, QLocale::Iran).toString(n); }

} // namespace

SyncStatusIndicator::SyncStatusIndicator(SyncService &service, QWidget *parent)
    : QWidget(parent), service_(&service), label_(new QLabel(this)), retry_(new QToolButton(this)) {
    setObjectName(QStringLiteral("sync_status_indicator"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, kDot + 16, 4); // the dot sits on the right (start) side
    layout->setSpacing(8);
    label_->setObjectName(QStringLiteral("sync_status_text"));
    retry_->setObjectName(QStringLiteral("sync_retry_button"));
    retry_->setText(QStringLiteral("ارسال دوباره"));
    retry_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(label_);
    layout->addWidget(retry_);
    layout->addStretch();
    connect(retry_, &QToolButton::clicked, this, [this] {
        if (service_) service_->retrySetAside();
    });
    service.watch(this, [this] { render(); });
}

QString SyncStatusIndicator::describe(bool online, bool syncing, int waiting, int setAside) {
    QString line;
    if (!online)
        line = waiting > 0 ? QStringLiteral("آفلاین؛ %1 تغییر در صف ارسال").arg(fa(waiting)) : QStringLiteral("آفلاین");
    else if (syncing && waiting > 0)
        line = QStringLiteral("در حال ارسال %1 تغییر…").arg(fa(waiting));
    else if (waiting > 0)
        line = QStringLiteral("%1 تغییر در صف ارسال").arg(fa(waiting));
    else
        line = QStringLiteral("همه تغییرات ارسال شده است");
    if (setAside > 0) line += QStringLiteral("، %1 تغییر را سرور نپذیرفت").arg(fa(setAside));
    return line;
}

QString SyncStatusIndicator::text() const { return label_->text(); }

void SyncStatusIndicator::render() {
    if (!service_) return;
    const QString line =
        describe(service_->isOnline(), service_->isSyncing(), service_->waitingCount(), service_->setAsideCount());
    label_->setText(line);
    label_->setToolTip(line);
    retry_->setVisible(service_->setAsideCount() > 0);
    const ThemeData &theme = AppTheme::of(this);
    label_->setFont(theme.text.bodyMedium.font);
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, theme.colors.onSurfaceVariant);
    label_->setPalette(p);
    update();
}

void SyncStatusIndicator::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) render();
}

void SyncStatusIndicator::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (!service_) return;
    const ThemeData &theme = AppTheme::of(this);
    QColor dot = theme.colors.primary;
    if (service_->setAsideCount() > 0)
        dot = theme.colors.error;
    else if (!service_->isOnline())
        dot = theme.colors.outline;
    else if (service_->waitingCount() > 0)
        dot = theme.colors.tertiary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRect(width() - kDot - 8, (height() - kDot) / 2, kDot, kDot));
}

} // namespace qiro::app
