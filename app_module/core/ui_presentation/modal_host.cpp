#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/modal_area.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "common/async/spawn.h"

namespace qiro::app {
namespace {

const char *const kHostProperty = "qiroModalHost";

// The full-window layer of one route: draws the barrier, catches taps beside
// the content and the back key.
class ModalLayer : public QWidget {
public:
    ModalLayer(QWidget *window, ModalRoute *route, QWidget *content)
        : QWidget(window), route_(route), content_(content) {
        setObjectName(QStringLiteral("qiroModalLayer"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        content->setParent(this);
    }

    QWidget *content() const { return content_; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!route_ || !route_->options().barrier) return;
        QPainter p(this);
        p.fillRect(rect(), route_->options().barrierColor);
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (!route_ || (content_ && content_->geometry().contains(event->position().toPoint()))) return;
        if (route_->isDismissible() || route_->options().popGuard) {
            common::spawn(route_->requestPop(), QStringLiteral("ModalHost.barrier"));
        }
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape && route_) {
            event->accept();
            common::spawn(route_->requestPop(), QStringLiteral("ModalHost.back"));
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QPointer<ModalRoute> route_;
    QPointer<QWidget> content_;
};

ModalLayer *layerOf(const ModalRoute *route) {
    return route && route->widget() ? dynamic_cast<ModalLayer *>(route->widget()) : nullptr;
}

} // namespace

// ---- ModalRoute ----

ModalRoute::ModalRoute(ModalHost &host, Kind kind, ModalOptions options, QObject *parent)
    : NavigatorRoute(kind, options.name, parent), host_(host), options_(std::move(options)) {
    setHasBarrier(options_.barrier);
}

void ModalRoute::close(const QVariant &result) { host_.closeRoute(this, result); }

QCoro::Task<void> ModalRoute::requestPop(QVariant result) {
    if (!isOpen() || askingGuard_) co_return;
    if (!options_.popGuard) {
        if (options_.dismissible) close(result);
        co_return;
    }
    askingGuard_ = true;
    QPointer<ModalRoute> self(this);
    bool allowed = false;
    try {
        allowed = co_await options_.popGuard();
    } catch (...) {
        allowed = false;
    }
    if (!self) co_return;
    askingGuard_ = false;
    if (allowed && isOpen()) close(result);
}

ModalRoute *ModalRoute::of(const QWidget *widget) { return qobject_cast<ModalRoute *>(NavigatorRoute::of(widget)); }

// ---- ModalHost ----

ModalHost::ModalHost(QWidget *window, common::Clock &clock, QObject *parent)
    : QObject(parent), window_(window), clock_(clock) {
    window->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    window->installEventFilter(this);
}

ModalHost::~ModalHost() {
    for (const auto &toast : toasts_) {
        if (toast) toast->dismiss();
    }
    closeAll();
    if (window_) {
        window_->removeEventFilter(this);
        window_->setProperty(kHostProperty, QVariant());
    }
}

ModalHost *ModalHost::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kHostProperty);
        if (v.isValid()) {
            if (auto *host = qobject_cast<ModalHost *>(v.value<QObject *>())) return host;
        }
    }
    return nullptr;
}

ModalRoute *ModalHost::present(NavigatorRoute::Kind kind, QWidget *content, ModalOptions options) {
    if (routes_.isEmpty()) focusBefore_ = QApplication::focusWidget();
    auto *route = new ModalRoute(*this, kind, std::move(options), this);
    route->setIsFirst(routes_.isEmpty());
    auto *layer = new ModalLayer(window_, route, content);
    route->setWidget(layer);
    routes_.append(route);
    layoutRoute(route);
    layer->show();
    layer->raise();
    content->show();
    layer->setFocus();
    layoutToasts(); // toasts stay above every route
    for (NavigatorObserver *o : std::as_const(observers_))
        o->didPush(route);
    return route;
}

QCoro::Task<QVariant> ModalHost::showSheet(QWidget *content, ModalOptions options) {
    ModalRoute *route = present(NavigatorRoute::Kind::Sheet, content, std::move(options));
    co_return co_await route->result();
}

QCoro::Task<QVariant> ModalHost::showDialog(QWidget *content, ModalOptions options) {
    ModalRoute *route = present(NavigatorRoute::Kind::Dialog, content, std::move(options));
    co_return co_await route->result();
}

QCoro::Task<QVariant> ModalHost::showOverlay(QWidget *content, ModalOptions options) {
    ModalRoute *route = present(NavigatorRoute::Kind::Overlay, content, std::move(options));
    co_return co_await route->result();
}

QCoro::Task<bool> ModalHost::confirm(ConfirmRequest request) {
    if (confirmPresenter_) co_return co_await confirmPresenter_(*this, std::move(request));
    co_return co_await plainConfirm(std::move(request));
}

QCoro::Task<bool> ModalHost::plainConfirm(ConfirmRequest request) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("qiroConfirmDialog"));
    box->setAutoFillBackground(true);
    box->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(box);
    auto *title = new QLabel(request.title, box);
    title->setObjectName(QStringLiteral("qiroConfirmTitle"));
    auto *message = new QLabel(request.message, box);
    message->setObjectName(QStringLiteral("qiroConfirmMessage"));
    message->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(request.cancelLabel, box);
    cancel->setObjectName(QStringLiteral("qiroConfirmCancel"));
    auto *ok = new QPushButton(request.confirmLabel, box);
    ok->setObjectName(QStringLiteral("qiroConfirmOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addLayout(buttons);
    ModalOptions options;
    options.name = QStringLiteral("confirm");
    ModalRoute *route = present(NavigatorRoute::Kind::Dialog, box, options);
    QPointer<ModalRoute> r(route);
    connect(cancel, &QPushButton::clicked, route, [r] {
        if (r) r->close(false);
    });
    connect(ok, &QPushButton::clicked, route, [r] {
        if (r) r->close(true);
    });
    const QVariant answer = co_await route->result();
    co_return answer.isValid() && answer.toBool();
}

ToastHandle *ModalHost::showToast(QWidget *content, ToastOptions options) {
    content->setParent(window_);
    auto *toast = new ToastHandle(content, clock_, options.duration, this);
    toast->setProperty("qiroToastAtCorner", options.placement == ToastPlacement::bottomStart);
    toasts_.append(toast);
    connect(toast, &ToastHandle::closed, this, [this, toast] {
        toasts_.removeAll(toast);
        layoutToasts();
    });
    content->show();
    layoutToasts();
    return toast;
}

void ModalHost::setToastBottomClearance(std::function<int()> clearance) {
    toastBottomClearance_ = std::move(clearance);
    layoutToasts();
}

QList<ToastHandle *> ModalHost::toasts() const {
    QList<ToastHandle *> out;
    for (const auto &t : toasts_) {
        if (t && t->isOpen()) out.append(t);
    }
    return out;
}

QList<ModalRoute *> ModalHost::routes() const {
    QList<ModalRoute *> out;
    for (const auto &r : routes_) {
        if (r) out.append(r);
    }
    return out;
}

ModalRoute *ModalHost::topRoute() const {
    for (auto it = routes_.crbegin(); it != routes_.crend(); ++it) {
        if (*it) return *it;
    }
    return nullptr;
}

void ModalHost::closeAll() {
    while (ModalRoute *top = topRoute())
        closeRoute(top, QVariant());
}

void ModalHost::addObserver(NavigatorObserver *observer) {
    if (!observers_.contains(observer)) observers_.append(observer);
}

void ModalHost::removeObserver(NavigatorObserver *observer) { observers_.removeAll(observer); }

void ModalHost::closeRoute(ModalRoute *route, const QVariant &result) {
    const auto index = routes_.indexOf(route);
    if (index < 0 || !route->isOpen()) return;
    routes_.removeAt(index);
    const bool wasTop = index == routes_.size();
    if (QWidget *layer = route->widget()) {
        layer->hide();
        layer->deleteLater();
    }
    for (NavigatorObserver *o : std::as_const(observers_)) {
        if (wasTop) {
            o->didPop(route);
        } else {
            o->didRemove(route);
        }
    }
    route->finish(result);
    route->deleteLater();
    if (ModalRoute *top = topRoute()) {
        if (top->widget()) top->widget()->setFocus();
    } else if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled() && window_ &&
               focusBefore_->window() == window_->window()) {
        // Left to Qt, the focus would move on along the tab chain to the title bar's buttons.
        focusBefore_->setFocus(Qt::OtherFocusReason);
    } else if (window_) {
        window_->setFocus(Qt::OtherFocusReason);
    }
}

void ModalHost::layoutRoute(ModalRoute *route) {
    ModalLayer *layer = layerOf(route);
    if (!layer || !window_) return;
    const QRect area = modalAreaOf(window_);
    layer->setGeometry(area);
    QWidget *content = layer->content();
    if (!content) return;
    const int w = area.width();
    const int h = area.height();
    switch (route->kind()) {
    case NavigatorRoute::Kind::Sheet: {
        const bool wide = w >= 1024;
        const int width = wide ? std::min(w - 48, 720) : w;
        int height = route->options().fullScreen ? h : content->sizeHint().height();
        if (content->hasHeightForWidth()) height = std::max(height, content->heightForWidth(width));
        height = route->options().fullScreen ? h : std::min(height, int(h * 0.9));
        const int x = (w - width) / 2;
        const int y = wide && !route->options().fullScreen ? (h - height) / 2 : h - height;
        content->setGeometry(x, y, width, height);
        break;
    }
    case NavigatorRoute::Kind::Dialog: {
        const int maxWidth = std::clamp(w - 32, 280, 480);
        const int width = std::clamp(content->sizeHint().width(), std::min(280, maxWidth), maxWidth);
        int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        height = std::min(height, h - 32);
        content->setGeometry((w - width) / 2, (h - height) / 2, width, height);
        break;
    }
    case NavigatorRoute::Kind::Overlay:
    case NavigatorRoute::Kind::Page: content->setGeometry(layer->rect()); break;
    }
}

void ModalHost::setToastSidebarShown(std::function<bool()> shown) {
    toastSidebarShown_ = std::move(shown);
    layoutToasts();
}

QMargins ModalHost::toastMarginsFor(ToastPlacement placement) const {
    const int clearance = toastBottomClearance_ ? std::max(0, toastBottomClearance_()) : 24;
    const bool rtl = !window_ || window_->layoutDirection() == Qt::RightToLeft;
    const bool sidebar = toastSidebarShown_ && toastSidebarShown_();
    return toastMargins(placement, rtl, window_ ? window_->width() : 0, sidebar, clearance);
}

void ModalHost::layoutToasts() {
    if (!window_) return;
    const QRect area = modalAreaOf(window_);
    const QMargins topGap = toastMarginsFor(ToastPlacement::topCentre);
    const QMargins cornerGap = toastMarginsFor(ToastPlacement::bottomStart);
    int top = area.top() + topGap.top();
    int bottom = area.bottom() + 1 - cornerGap.bottom();
    for (const auto &toast : std::as_const(toasts_)) {
        if (!toast || !toast->view()) continue;
        QWidget *view = toast->view();
        const QSize hint = view->sizeHint();
        if (toast->property("qiroToastAtCorner").toBool()) {
            const int room = area.width() - cornerGap.left() - cornerGap.right();
            const int width = std::max(0, std::min(hint.width(), room));
            const bool rtl = window_->layoutDirection() == Qt::RightToLeft;
            const int x = rtl ? area.right() + 1 - cornerGap.right() - width : area.left() + cornerGap.left();
            bottom -= hint.height();
            view->setGeometry(x, bottom, width, hint.height());
            bottom -= 8;
        } else {
            // The messages' 400 wide column at the top centre.
            const int width = std::min(400, area.width());
            const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : hint.height();
            view->setGeometry(area.left() + (area.width() - width) / 2, top, width, height);
            top += height + 8;
        }
        view->raise();
    }
}

bool ModalHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        for (ModalRoute *route : routes())
            layoutRoute(route);
        layoutToasts();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qiro::app
