#include "core/ui_presentation/leave_guard.h"

#include <QObject>
#include <QWidget>

namespace qiro::app {

namespace {

class LeaveGuardHandler : public QObject {
public:
    LeaveGuardHandler(QWidget *page, std::function<bool(const QString &)> hold)
        : QObject(page), hold_(std::move(hold)) {
        setObjectName(QStringLiteral("qiro_leave_guard"));
    }
    bool holds(const QString &to) const { return hold_ && hold_(to); }

private:
    std::function<bool(const QString &)> hold_;
};

} // namespace

void LeaveGuard::install(QWidget *page, std::function<bool(const QString &)> hold) {
    if (page) new LeaveGuardHandler(page, std::move(hold));
}

bool LeaveGuard::holds(QWidget *root, const QString &to) {
    if (!root) return false;
    const QList<QObject *> handlers =
        root->findChildren<QObject *>(QStringLiteral("qiro_leave_guard"), Qt::FindChildrenRecursively);
    for (QObject *o : handlers) {
        auto *page = qobject_cast<QWidget *>(o->parent());
        if (!page || !page->isVisible()) continue;
        if (static_cast<LeaveGuardHandler *>(o)->holds(to)) return true;
    }
    return false;
}

} // namespace qiro::app
