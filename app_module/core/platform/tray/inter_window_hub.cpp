#include "core/platform/tray/inter_window_hub.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <stdexcept>

namespace qiro::app {

void InterWindowHub::setHandler(qint64 windowId, Handler handler) { handlers_[windowId] = std::move(handler); }

void InterWindowHub::removeHandler(qint64 windowId) { handlers_.erase(windowId); }

QVariant InterWindowHub::invoke(qint64 target, const QString &method, const QVariant &arguments, qint64 from) {
    const auto it = handlers_.find(target);
    if (it == handlers_.end())
        throw std::runtime_error(QStringLiteral("no window %1 to take \"%2\"").arg(target).arg(method).toStdString());
    const Handler handler = it->second; // may replace itself while it runs
    return handler(method, arguments, from);
}

void InterWindowHub::post(qint64 target, const QString &method, const QVariant &arguments, qint64 from,
                          QString logPrefix) {
    QTimer::singleShot(0, context_.get(), [this, target, method, arguments, from, logPrefix] {
        try {
            invoke(target, method, arguments, from);
        } catch (const std::exception &e) {
            qDebug().noquote() << logPrefix + QString::fromUtf8(e.what());
        }
    });
}

} // namespace qiro::app
