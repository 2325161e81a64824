/*
 * Wraps one body widget and runs a caller-supplied coroutine when the wheel is pushed past the top
 * or F5 is pressed. Wheel events are seen through an event filter on the body and its viewport and
 * added up in pull_; past the threshold they end in refresh(), which the key handler calls too.
 * refresh() holds refreshing_ for the whole run, which turns a second call away and stops the
 * wheel from adding up. The spinner is a child kept above the body and turned by its own timer.
 */
#include "shared/components/qiro_refresh_indicator.h"

#include "core/errors/network_exception_mapper.h"

#include <QAbstractScrollArea>
#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "common/async/spawn.h"
#include "core/state/async_value.h"
#include "core/theme/app_theme.h"

namespace qiro::app {

class QiroRefreshIndicator::Spinner : public QWidget {
public:
    explicit Spinner(QiroRefreshIndicator *owner) : QWidget(owner), owner_(owner) {
        setObjectName(QStringLiteral("qiro_refresh_spinner"));
        // Wheel and clicks over the disc go on to the body below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(44, 44);
        hide();
    }
    void start() {
        // A running timer is kept: starting another would lose the id that stop() needs.
        if (!timer_) timer_ = startTimer(16);
    }
    void stop() {
        if (timer_) killTimer(timer_);
        timer_ = 0;
    }

protected:
    void timerEvent(QTimerEvent *) override {
        // 8 degrees every 16 ms make a full turn in 45 ticks, about 0.72 s.
        angle_ = (angle_ + 8) % 360;
        update();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.shadow, (t.isDark ? 60 : 30) / 255.0));
        p.drawEllipse(disc.translated(0, 1));
        p.setBrush(t.isDark ? t.colors.surfaceContainerHigh : t.colors.surface);
        p.drawEllipse(disc);
        QPen pen(t.colors.primary, owner_->strokeWidth());
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, counter-clockwise; the negated start angle
        // makes the arc turn clockwise.
        p.drawArc(disc.adjusted(11, 11, -11, -11), -angle_ * 16, 270 * 16);
    }

private:
    QiroRefreshIndicator *owner_;
    int timer_ = 0;
    int angle_ = 0;
};

QiroRefreshIndicator::QiroRefreshIndicator(std::function<QCoro::Task<void>()> onRefresh, QWidget *parent)
    : QWidget(parent), onRefresh_(std::move(onRefresh)), spinner_(new Spinner(this)) {
    setObjectName(QStringLiteral("qiro_refresh_indicator"));
    setFocusPolicy(Qt::StrongFocus);
}

QAbstractScrollArea *QiroRefreshIndicator::scrollArea() const {
    return qobject_cast<QAbstractScrollArea *>(child_.data());
}

void QiroRefreshIndicator::setChild(QWidget *child) {
    if (child == child_) return;
    int offset = -1;
    // Read before the old body is let go. -1 stays when it was no scroll area, and nothing is
    // restored then.
    if (auto *old = scrollArea()) offset = old->verticalScrollBar()->value();
    if (child_) {
        child_->hide();
        child_->deleteLater(); // the old body may be in the middle of its own event
    }
    child_ = child;
    if (!child) return;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
    watch(child);
    // The new child was put on top of its siblings, so the spinner has to be raised again.
    spinner_->raise();
    if (auto *area = scrollArea(); area && offset > 0) {
        area->verticalScrollBar()->setValue(offset);
        // The range is known only once the new content has been laid out.
        QTimer::singleShot(0, area, [area, offset] { area->verticalScrollBar()->setValue(offset); });
    }
}

void QiroRefreshIndicator::watch(QWidget *w) {
    // A scroll area takes its wheel events at the viewport, so the filter is needed there too.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) area->viewport()->installEventFilter(this);
    w->installEventFilter(this);
}

bool QiroRefreshIndicator::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::Wheel && child_) {
        auto *we = static_cast<QWheelEvent *>(e);
        const int dy = we->angleDelta().y() != 0 ? we->angleDelta().y() : we->pixelDelta().y();
        auto *area = scrollArea();
        const bool atTop = !area || area->verticalScrollBar()->value() <= area->verticalScrollBar()->minimum();
        // A pause over 400 ms starts a new pull. Two notches of 120 within that time reach 240 and
        // refresh; with a longer gap the second counts as the first again.
        if (!lastPull_.isValid() || lastPull_.elapsed() > 400) pull_ = 0;
        lastPull_.restart();
        if (dy > 0 && atTop && !refreshing_) {
            pull_ += dy;
            if (pull_ >= kPullThreshold) {
                pull_ = 0;
                common::spawn(refresh(), QStringLiteral("QiroRefreshIndicator"));
            }
        } else {
            pull_ = 0;
        }
    }
    return QWidget::eventFilter(o, e);
}

void QiroRefreshIndicator::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5) {
        common::spawn(refresh(), QStringLiteral("QiroRefreshIndicator"));
        return;
    }
    QWidget::keyPressEvent(e);
}

void QiroRefreshIndicator::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (child_) child_->setGeometry(rect());
    placeSpinner();
}

void QiroRefreshIndicator::placeSpinner() {
    // displacement_ is measured to the spinner's centre: with the defaults 0 and 40 and a height
    // of 44, its top lies at 40 - 22 = 18.
    spinner_->move((width() - spinner_->width()) / 2, edgeOffset_ + displacement_ - spinner_->height() / 2);
}

QCoro::Task<void> QiroRefreshIndicator::refresh() {
    if (refreshing_) co_return;
    QPointer<QiroRefreshIndicator> self(this);
    // The copy keeps the callable and its captures alive if the widget is deleted during the wait.
    auto run = onRefresh_;
    refreshing_ = true;
    placeSpinner();
    spinner_->show();
    spinner_->raise();
    spinner_->start();
    emit refreshingChanged(true);
    std::exception_ptr failure;
    try {
        if (run) co_await run();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure is logged and not thrown on, so awaiting callers see a normal end. No member is
    // used before self is checked.
    if (failure) qWarning().noquote() << "[QiroRefreshIndicator] refresh failed:" << errorText(failure);
    if (!self) co_return;
    refreshing_ = false;
    spinner_->stop();
    spinner_->hide();
    emit refreshingChanged(false);
}

} // namespace qiro::app
