#include "core/sync/sync_status_indicator.h"

#include "core/sync/sync_service.h"
#include "core/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <utility>

namespace qiro::app {

namespace {

constexpr int kDot = 10;

QString fa(int n) { return QLocale(QLocale::Persian, QLocale::Iran).toString(n); }

} // namespace

// The line paints its own text: a label asks the layouts of the whole side
// bar and window to run again for each new text, two or three times for
// every order of a rush.
class SyncStatusIndicator::Line : public QWidget {
public:
    explicit Line(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); }

    const QString &text() const { return text_; }
    // A new text repaints the line; its size is asked for again only when
    // the layout places something after it (`sized`).
    void setText(const QString &text, bool sized) {
        if (text == text_) return;
        text_ = text;
        setToolTip(text);
        if (sized) updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const int align = int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter));
        p.drawText(rect(), align, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
};

SyncStatusIndicator::SyncStatusIndicator(SyncService &service, QWidget *parent)
    : QWidget(parent), service_(&service), label_(new Line(this)), retry_(new QToolButton(this)) {
    setObjectName(QStringLiteral("sync_status_indicator"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, kDot + 16, 4); // the dot sits on the right (start) side
    layout->setSpacing(8);
    label_->setObjectName(QStringLiteral("sync_status_text"));
    retry_->setObjectName(QStringLiteral("sync_retry_button"));
    retry_->setText(QStringLiteral("ارسال دوباره"));
    retry_->setCursor(Qt::PointingHandCursor);
    // The line takes the row while the retry button is hidden; beside it,
    // the button follows the text.
    layout->addWidget(label_, 1);
    layout->addWidget(retry_);
    layout->addStretch();
    layout_ = layout;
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
    // changed is set, and a new text or dot repaints that alone.
    const QString line =
        describe(service_->isOnline(), service_->isSyncing(), service_->waitingCount(), service_->setAsideCount());
    const bool retry = service_->setAsideCount() > 0;
    if (retry != !retry_->isHidden()) {
        retry_->setVisible(retry);
        layout_->setStretchFactor(label_, retry ? 0 : 1);
        label_->updateGeometry();
    }
    label_->setText(line, retry);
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
