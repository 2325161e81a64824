#include "common/desktop/method_channel.h"

namespace qiro::common {

QString MethodResult::describe() const {
    switch (kind) {
    case Kind::success: return QStringLiteral("success");
    case Kind::notImplemented: return QStringLiteral("not implemented");
    case Kind::missingHandler: return errorMessage;
    case Kind::error: break;
    }
    return errorMessage.isEmpty() ? errorCode : errorCode + QStringLiteral(": ") + errorMessage;
}

void MethodChannelEnd::setMethodCallHandler(const QString &channel, MethodCallHandler handler) {
    if (handler)
        handlers_[channel] = std::move(handler);
    else
        handlers_.erase(channel);
}

MethodResult MethodChannelEnd::invokeMethod(const QString &channel, const QString &method,
                                            const QVariant &arguments) const {
    if (peer_ != nullptr) {
        const auto it = peer_->handlers_.find(channel);
        if (it != peer_->handlers_.end()) {
            // A copy: the handler may replace itself while it runs.
            const MethodCallHandler handler = it->second;
            return handler(method, arguments);
        }
    }
    MethodResult missing;
    missing.kind = MethodResult::Kind::missingHandler;
    missing.errorMessage = QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel);
    return missing;
}

NativeMessenger::NativeMessenger() {
    host_.peer_ = &app_;
    app_.peer_ = &host_;
}

} // namespace qiro::common
