#include "core/logging/order_logger.h"

#include <QDebug>
#include <QStringList>

Q_LOGGING_CATEGORY(qiroOrderLog, "qiro.orders")

namespace qiro::app {
namespace {

const QString kWarningSign = QStringLiteral("\u26A0\uFE0F");

QString valueText(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant &v : value.toList())
            parts << valueText(v);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + QStringLiteral(": ") + valueText(it.value());
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    default: return value.toString();
    }
}

QString dataPart(const OrderLogData &data) {
    if (data.isEmpty()) return {};
    QStringList entries;
    for (const auto &[key, value] : data)
        entries << key + u'=' + valueText(value);
    return QStringLiteral(" | ") + entries.join(QStringLiteral(", "));
}

} // namespace

QString OrderLogger::shortId(const QString &id) {
    if (id.size() <= 16) return id;
    return id.left(8) + QChar(u'\u2026') + id.right(4);
}

QString OrderLogger::prefix(const std::optional<QString> &orderId) const {
    if (!orderId) return u'[' + component_ + u']';
    return u'[' + component_ + QStringLiteral("][#") + shortId(*orderId) + u']';
}

QString OrderLogger::stepLine(const QString &message, const std::optional<QString> &orderId,
                              const OrderLogData &data) const {
    return prefix(orderId) + QStringLiteral(" \u25B6 ") + message + dataPart(data);
}

QString OrderLogger::warnLine(const QString &message, const std::optional<QString> &orderId,
                              const OrderLogData &data) const {
    return prefix(orderId) + u' ' + kWarningSign + QStringLiteral("  ") + message + dataPart(data);
}

QString OrderLogger::errorEntry(const QString &message, const QString &errorText, const QString &stackTrace,
                                const std::optional<QString> &orderId) const {
    const QStringList frames = stackTrace.split(u'\n').mid(0, 5);
    return prefix(orderId) + QStringLiteral(" \u274C ") + message + QStringLiteral("\n   Error: ") + errorText +
           QStringLiteral("\n   ") + frames.join(QStringLiteral("\n   "));
}

QString OrderLogger::timingLine(qint64 elapsedMs) const {
    const bool slow = elapsedMs > 800;
    return prefix(std::nullopt) + u' ' + (slow ? kWarningSign + u' ' : QStringLiteral("\u23F1 ")) +
           QStringLiteral("waitForConnection: ") + QString::number(elapsedMs) + QStringLiteral("ms") +
           (slow ? QStringLiteral(" (above 800ms threshold)") : QString());
}

void OrderLogger::step(const QString &message, const std::optional<QString> &orderId, const OrderLogData &data) const {
    qCDebug(qiroOrderLog).noquote() << stepLine(message, orderId, data);
}

void OrderLogger::warn(const QString &message, const std::optional<QString> &orderId, const OrderLogData &data) const {
    qCDebug(qiroOrderLog).noquote() << warnLine(message, orderId, data);
}

void OrderLogger::error(const QString &message, const QString &errorText, const QString &stackTrace,
                        const std::optional<QString> &orderId) const {
    qCDebug(qiroOrderLog).noquote() << errorEntry(message, errorText, stackTrace, orderId);
}

void OrderLogger::error(const QString &message, const std::exception_ptr &error, const QString &stackTrace,
                        const std::optional<QString> &orderId) const {
    QString text = QStringLiteral("unknown error");
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    this->error(message, text, stackTrace, orderId);
}

void OrderLogger::timing(qint64 elapsedMs) const { qCDebug(qiroOrderLog).noquote() << timingLine(elapsedMs); }

} // namespace qiro::app
