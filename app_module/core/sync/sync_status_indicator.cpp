#include "core/sync/sync_status_indicator.h"

#include "core/sync/sync_service.h"
#include "core/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolButton>

#include <utility>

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

QColor SyncStatusIndicator::dotColor() const {
    const ThemeData &theme = AppTheme::of(this);
    if (service_->setAsideCount() > 0) return theme.colors.error;
    if (!service_->isOnline()) return theme.colors.outline;
    if (service_->waitingCount() > 0) return theme.colors.tertiary;
    return theme.colors.primary;
}

void SyncStatusIndicator::render() {
    if (!service_) return;
    // Each order of a rush moves the queue two or three times: only what
    // changed is set, so the line is laid out and painted for a new text or
    // dot alone, not for every count read again.
    const QString line =
        describe(service_->isOnline(), service_->isSyncing(), service_->waitingCount(), service_->setAsideCount());
    if (label_->text() != line) {
        label_->setText(line);
        label_->setToolTip(line);
    }
    retry_->setVisible(service_->setAsideCount() > 0);
    if (std::exchange(themeStale_, false)) {
        const ThemeData &theme = AppTheme::of(this);
        label_->setFont(theme.text.bodyMedium.font);
        QPalette p = label_->palette();
        p.setColor(QPalette::WindowText, theme.colors.onSurfaceVariant);
        label_->setPalette(p);
    }
    if (const QColor dot = dotColor(); dot != paintedDot_) {
        paintedDot_ = dot;
        update(dotRect());
    }
}

QRect SyncStatusIndicator::dotRect() const { return {width() - kDot - 8, (height() - kDot) / 2, kDot, kDot}; }

void SyncStatusIndicator::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        themeStale_ = true;
        paintedDot_ = QColor();
        render();
    }
}

void SyncStatusIndicator::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (!service_) return;
    const QColor dot = dotColor();
    paintedDot_ = dot;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(dotRect());
}

} // namespace qiro::app
