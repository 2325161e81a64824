#include "shared/components/qiro_modal_route.h"

#include "core/ui_presentation/modal_area.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "common/async/notifier.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/page_layer.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

QColor QiroBarrierColorAnimation::value(qreal v, bool closing) {
    if (target_.alpha() == 0) return Qt::transparent;
    if (v >= 1.0) reachedEnd_ = true;
    auto lerp = [this](qreal t) {
        QColor c = target_;
        c.setAlphaF(target_.alphaF() * std::clamp(t, 0.0, 1.0));
        return c;
    };
    if (closing) {
        if (v >= kClosingThreshold) return target_;
        const qreal t = std::clamp(v / kClosingThreshold, 0.0, 1.0);
        return lerp(1 - (1 - t) * (1 - t)); // ease-out quad
    }
    if (reachedEnd_) return target_;
    return lerp(easeOutCubic(std::clamp(v, 0.0, 1.0)));
}

namespace {
class Frame : public QWidget {
public:
    Frame(QWidget *parent, bool clip) : QWidget(parent), clip_(clip) {}
    void resizeEvent(QResizeEvent *) override {
        if (!children().isEmpty())
            if (auto *c = qobject_cast<QWidget *>(children().first())) c->setGeometry(rect());
        if (clip_) {
            QPainterPath p;
            p.addRoundedRect(QRectF(rect()), 16, 16);
            setMask(QRegion(p.toFillPolygon().toPolygon()));
        }
    }

private:
    bool clip_;
};

QiroModalOptions withThemeBarrier(const QWidget *window, QiroModalOptions o) {
    if (!o.barrier.isValid()) o.barrier = withOpacity(AppTheme::of(window).colors.scrim, 0.5);
    return o;
}
} // namespace

QiroModalRoute::QiroModalRoute(QWidget *window, QWidget *content, QiroModalOptions options)
    : QWidget(window),
      window_(window),
      content_(content),
      options_(withThemeBarrier(window, std::move(options))),
      anim_(new QVariantAnimation(this)),
      barrierAnim_(options_.barrier) {
    setObjectName(QStringLiteral("qiro_modal_route"));
    markPageLayer(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    frame_ = new Frame(this, options_.presentation == QiroModalPresentation::dialog && options_.clipDialog);
    content_->setParent(frame_);
    content_->show();
    content_->installEventFilter(this);
    // Content built before it joined the window picks up the window's theme.
    for (QWidget *c : content_->findChildren<QWidget *>()) {
        QEvent e(QEvent::PaletteChange);
        QCoreApplication::sendEvent(c, &e);
    }
    window_->installEventFilter(this);
    // Focus leaves any text field below, so the on-screen keyboard closes.
    if (QWidget *f = QApplication::focusWidget()) {
        focusBefore_ = f;
        f->clearFocus();
    }
    setGeometry(modalAreaOf(window_));
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setValue(v.toDouble()); });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        if (closing_) complete();
    });
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setDuration(std::max(1, options_.enterMs));
    show();
    raise();
    setFocus();
    setValue(0);
    anim_->start();
    relayoutSiblings();
}

QiroModalRoute::~QiroModalRoute() {
    if (!completed_) {
        completed_ = true;
        emit finished(result_.value_or(QVariant()));
    }
}

QCoro::Task<std::optional<QVariant>> QiroModalRoute::result() {
    if (completed_) co_return result_;
    // The route deletes itself right after it finishes, so a signal queued to
    // the route can be lost to a DeferredDelete flush (or to the route's
    // destructor). Listen directly and resume from the event loop instead,
    // outside the route's own completion.
    struct State {
        common::Notifier done;
        std::optional<QVariant> result;
    };
    auto state = std::make_shared<State>();
    connect(
        this, &QiroModalRoute::finished, qApp,
        [state](const QVariant &v) {
            if (v.isValid()) state->result = v;
            QTimer::singleShot(0, qApp, [state] { state->done.notify(); });
        },
        Qt::DirectConnection);
    // Only the pending wake-up owns the state: when the application ends before
    // it runs, the state goes with it and its notifier ends this wait with
    // WaitAbandoned instead of leaving it suspended for good.
    std::weak_ptr<State> watched = state;
    common::Notifier &done = state->done;
    state.reset();
    co_await done.wait();
    std::optional<QVariant> out;
    if (const std::shared_ptr<State> finished = watched.lock()) out = finished->result;
    co_return out;
}

QiroModalRoute *QiroModalRoute::of(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *r = qobject_cast<const QiroModalRoute *>(p)) return const_cast<QiroModalRoute *>(r);
    return nullptr;
}

QList<QiroModalRoute *> QiroModalRoute::routes(const QWidget *window) {
    QList<QiroModalRoute *> out;
    if (!window) return out;
    for (QObject *c : window->children())
        if (auto *r = qobject_cast<QiroModalRoute *>(c); r && !r->closing_) out.append(r);
    return out;
}

QiroModalRoute *QiroModalRoute::top(const QWidget *window) {
    const auto all = routes(window);
    return all.isEmpty() ? nullptr : all.last();
}

QRect QiroModalRoute::contentGeometry() const { return frame_->geometry(); }

void QiroModalRoute::setValue(qreal v) {
    value_ = v;
    barrierColor_ = barrierAnim_.value(v, closing_);
    layoutContent();
    update();
    emit animationValueChanged(v);
}

void QiroModalRoute::layoutContent() {
    const QRect area = rect();
    if (options_.presentation == QiroModalPresentation::overlay) {
        frame_->setGeometry(area);
        return;
    }
    if (options_.presentation == QiroModalPresentation::dialog) {
        // The box limited to the maximum width and share of the height holds the
        // dialog, whose margin lies inside it.
        const int maxW = std::max(0, std::min(options_.dialogMaxWidth, area.width()) - 2 * options_.dialogMargin);
        const int vMargin = options_.dialogVerticalMargin >= 0 ? options_.dialogVerticalMargin : options_.dialogMargin;
        const int maxH =
            std::max(0, std::min(int(area.height() * options_.dialogMaxHeightFactor), area.height()) - 2 * vMargin);
        const int h = std::min(maxH, content_->hasHeightForWidth() ? content_->heightForWidth(maxW)
                                                                   : content_->sizeHint().height());
        // Centred with the odd pixel after the box, so both margins keep their size.
        const QRect r(area.x() + (area.width() - maxW) / 2, area.y() + (area.height() - h) / 2, maxW, std::max(h, 0));
        frame_->setGeometry(r);
        // Fade and a slight scale-in would need a graphics effect; a fade via the
        // barrier and a short rise keeps the dialog crisp.
        const int rise = int((1 - easeOutCubic(value_)) * 12);
        frame_->move(r.topLeft() + QPoint(0, rise));
        return;
    }
    int h;
    if (options_.isFullScreen) {
        h = area.height();
    } else {
        const int want =
            content_->hasHeightForWidth() ? content_->heightForWidth(area.width()) : content_->sizeHint().height();
        h = std::min(want, int(area.height() * options_.sheetMaxHeightFactor));
    }
    // Forward ease-out cubic, reverse ease-in quad on 0.44..1.
    qreal shown;
    if (closing_) {
        const qreal t = std::clamp((value_ - 0.44) / 0.56, 0.0, 1.0);
        shown = t * t;
    } else {
        shown = easeOutCubic(value_);
    }
    frame_->setGeometry(0, area.height() - int(h * shown), area.width(), h);
}

void QiroModalRoute::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (options_.presentation == QiroModalPresentation::overlay) return;
    if (options_.presentation == QiroModalPresentation::dialog) {
        // The dialog barrier fades with the route.
        QColor c = options_.barrier;
        c.setAlphaF(options_.barrier.alphaF() * std::clamp(value_, 0.0, 1.0));
        p.fillRect(rect(), c);
        return;
    }
    p.fillRect(rect(), barrierColor_);
}

void QiroModalRoute::pop(std::optional<QVariant> result) {
    if (closing_ || completed_) return;
    closing_ = true;
    result_ = std::move(result);
    anim_->stop();
    const qreal from = value_;
    anim_->setStartValue(from);
    anim_->setEndValue(0.0);
    anim_->setDuration(std::max(1, int(options_.exitMs * from)));
    anim_->start();
    restoreFocusBelow();
    relayoutSiblings();
}

void QiroModalRoute::restoreFocusBelow() {
    // Routes below take the focus back.
    if (auto *below = top(window_)) {
        below->setFocus();
        return;
    }
    // Left to Qt, the focus would move on along the tab chain, often to the
    // title bar's minimise button, where a Space would minimise the window.
    if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled() &&
        focusBefore_->window() == window_->window())
        focusBefore_->setFocus(Qt::OtherFocusReason);
    else
        window_->setFocus(Qt::OtherFocusReason);
}

void QiroModalRoute::relayoutSiblings() {
    if (!window_) return;
    for (QObject *c : window_->children())
        if (auto *r = qobject_cast<QiroModalRoute *>(c); r && r != this && !r->completed_) {
            emit r->stackChanged();
            QCoreApplication::postEvent(r, new QEvent(QEvent::LayoutRequest));
        }
}

bool QiroModalRoute::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest) layoutContent();
    return QWidget::event(e);
}

void QiroModalRoute::maybePop(std::optional<QVariant> result) {
    if (closing_) return;
    if (auto *guard = dynamic_cast<QiroPopGuard *>(content_); guard && !guard->canPop()) {
        guard->handlePop(std::move(result));
        return;
    }
    pop(std::move(result));
}

void QiroModalRoute::tapBarrier() {
    if (options_.isDismissible) maybePop();
}

void QiroModalRoute::complete() {
    if (completed_) return;
    completed_ = true;
    hide();
    relayoutSiblings();
    emit finished(result_.value_or(QVariant()));
    deleteLater();
}

void QiroModalRoute::mousePressEvent(QMouseEvent *e) {
    pressOnBarrier_ = !frame_->geometry().contains(e->position().toPoint());
    dragging_ = false;
    if (!pressOnBarrier_ && options_.presentation == QiroModalPresentation::sheet && options_.enableDrag) {
        // A press on the sheet's top strip (handle area) starts a drag.
        if (e->position().y() - frame_->y() < 28) {
            dragging_ = true;
            dragStartY_ = e->position().y();
            dragStartValue_ = value_;
        }
    }
}

void QiroModalRoute::mouseMoveEvent(QMouseEvent *e) {
    if (!dragging_) return;
    const qreal dy = e->position().y() - dragStartY_;
    anim_->stop();
    setValue(std::clamp(dragStartValue_ - dy / std::max(1, frame_->height()), 0.0, 1.0));
}

void QiroModalRoute::mouseReleaseEvent(QMouseEvent *e) {
    if (dragging_) {
        dragging_ = false;
        if (value_ < 0.6) {
            maybePop();
            if (!closing_) {
                anim_->setStartValue(value_);
                anim_->setEndValue(1.0);
                anim_->setDuration(200);
                anim_->start();
            }
        } else {
            anim_->setStartValue(value_);
            anim_->setEndValue(1.0);
            anim_->setDuration(200);
            anim_->start();
        }
        return;
    }
    if (pressOnBarrier_ && !frame_->geometry().contains(e->position().toPoint())) tapBarrier();
    pressOnBarrier_ = false;
}

void QiroModalRoute::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        maybePop();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool QiroModalRoute::eventFilter(QObject *o, QEvent *e) {
    if (o == window_ && e->type() == QEvent::Resize) {
        setGeometry(modalAreaOf(window_));
        layoutContent();
    }
    if (e->type() == QEvent::LayoutRequest) layoutContent();
    return false;
}

} // namespace qiro::app
