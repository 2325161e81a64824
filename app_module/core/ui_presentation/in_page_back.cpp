#include "core/ui_presentation/in_page_back.h"

#include <QObject>
#include <QWidget>

namespace qiro::app {

namespace {

class InPageBackHandler : public QObject {
public:
    InPageBackHandler(QWidget *page, std::function<bool()> step) : QObject(page), step_(std::move(step)) {
        setObjectName(QStringLiteral("qiro_in_page_back"));
    }
    bool take() const { return step_ && step_(); }

private:
    std::function<bool()> step_;
};

} // namespace

void InPageBack::install(QWidget *page, std::function<bool()> step) {
    if (page) new InPageBackHandler(page, std::move(step));
}

bool InPageBack::request(QWidget *root) {
    if (!root) return false;
    const QList<QObject *> handlers =
        root->findChildren<QObject *>(QStringLiteral("qiro_in_page_back"), Qt::FindChildrenRecursively);
    for (QObject *o : handlers) {
        auto *page = qobject_cast<QWidget *>(o->parent());
        if (!page || !page->isVisible()) continue;
        if (static_cast<InPageBackHandler *>(o)->take()) return true;
    }
    return false;
}

} // namespace qiro::app
