/*
 * Shorthands over an OrderLogger that fill in its middle or last argument, so sync code passes
 * just a message with optional data, or a message and error text.
 */
#pragma once

#include "core/logging/order_logger.h"

namespace qiro::app::sync_log {

inline void step(const OrderLogger &log, const QString &message, const OrderLogData &data = {}) {
    log.step(message, std::nullopt, data);
}
inline void warn(const OrderLogger &log, const QString &message, const OrderLogData &data = {}) {
    log.warn(message, std::nullopt, data);
}
inline void error(const OrderLogger &log, const QString &message, const QString &errorText) {
    log.error(message, errorText, QString());
}

} // namespace qiro::app::sync_log
