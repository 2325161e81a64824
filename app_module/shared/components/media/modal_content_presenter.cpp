/*
 * Puts a content widget into a dialog route and turns the widget's own hiding into the closing of
 * that route. openModalContent builds the route and ties a HideWatcher to it; presentModalContent
 * awaits the route's result.
 */
#include "shared/components/media/modal_content_presenter.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "core/theme/app_theme.h"
#include "shared/components/qiro_modal_route.h"

namespace qiro::app {

namespace {
// Pops the route when its content hides itself.
class HideWatcher : public QObject {
public:
    HideWatcher(QiroModalRoute *route, QWidget *content) : QObject(route), route_(route), content_(content) {
        content->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // isHidden() is true for a widget hidden explicitly, not for one that vanished with its
        // parent, so hiding the whole window leaves the route open. isClosing() keeps a hide
        // during closing from popping twice.
        if (watched == content_ && event->type() == QEvent::Hide && route_ && !route_->isClosing() &&
            content_->isHidden()) {
            const QVariant result = content_->property("modalResult");
            route_->pop(result.isValid() ? std::optional<QVariant>(result) : std::nullopt);
        }
        return false;
    }

private:
    QPointer<QiroModalRoute> route_;
    QPointer<QWidget> content_;
};
} // namespace

QiroModalRoute *openModalContent(QWidget *context, QWidget *content) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        // The content is taken over even on failure, so the caller must not touch it after a null
        // return.
        delete content;
        return nullptr;
    }
    QiroModalOptions o;
    o.presentation = QiroModalPresentation::dialog;
    o.barrier = AppTheme::of(window).barrier;
    o.dialogMaxWidth = 760;
    o.dialogMargin = 16;
    auto *route = new QiroModalRoute(window, content, o);
    new HideWatcher(route, content);
    return route;
}

QCoro::Task<std::optional<QVariant>> presentModalContent(QWidget *context, QWidget *content) {
    QiroModalRoute *route = openModalContent(context, content);
    if (!route) co_return std::nullopt;
    co_return co_await route->result();
}

} // namespace qiro::app
