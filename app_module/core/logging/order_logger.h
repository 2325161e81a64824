#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QVariant>

#include <exception>
#include <optional>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(qiroOrderLog)

namespace qiro::app {

// Key-value details of a trace line, written in this order.
using OrderLogData = QList<std::pair<QString, QVariant>>;

// One-line debug traces of the order pipeline, tagged with the component and,
// where known, the order ("[SyncEngine][#1a2b3c4d…9f0e] ▶ pushed | rows=3").
class OrderLogger {
public:
    explicit OrderLogger(QString component) : component_(std::move(component)) {}

    void step(const QString &message, const std::optional<QString> &orderId = std::nullopt,
              const OrderLogData &data = {}) const;
    void warn(const QString &message, const std::optional<QString> &orderId = std::nullopt,
              const OrderLogData &data = {}) const;
    void error(const QString &message, const QString &errorText, const QString &stackTrace,
               const std::optional<QString> &orderId = std::nullopt) const;
    void error(const QString &message, const std::exception_ptr &error, const QString &stackTrace = {},
               const std::optional<QString> &orderId = std::nullopt) const;
    void timing(qint64 elapsedMs) const;

    const QString &component() const { return component_; }

    // The formatted lines, for the functions above and for tests.
    QString stepLine(const QString &message, const std::optional<QString> &orderId, const OrderLogData &data) const;
    QString warnLine(const QString &message, const std::optional<QString> &orderId, const OrderLogData &data) const;
    QString errorEntry(const QString &message, const QString &errorText, const QString &stackTrace,
                       const std::optional<QString> &orderId) const;
    QString timingLine(qint64 elapsedMs) const;
    static QString shortId(const QString &id);

private:
    QString prefix(const std::optional<QString> &orderId) const;

    QString component_;
};

// The components that trace orders, one logger each.
namespace order_loggers {
inline const OrderLogger ordersRepository{QStringLiteral("OrdersRepository")};
inline const OrderLogger placeOrderNotifier{QStringLiteral("PlaceOrderNotifier")};
inline const OrderLogger cloudTransport{QStringLiteral("CloudTransport")};
inline const OrderLogger hubTransport{QStringLiteral("HubTransport")};
inline const OrderLogger syncEngine{QStringLiteral("SyncEngine")};
} // namespace order_loggers

} // namespace qiro::app
