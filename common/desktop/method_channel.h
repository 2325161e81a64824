#pragma once

// Named method channels between the program that hosts the app's window (the
// runner) and the app module, inside one process. Each side registers
// handlers per channel; a call made on one end runs the handler the other end
// registered for that channel and returns its result. Arguments are copied
// values (maps, lists, numbers, texts), as they would be across a process.

#include <QString>
#include <QVariant>

#include <functional>
#include <map>

namespace qiro::common {

struct MethodResult {
    enum class Kind { success, error, notImplemented, missingHandler };
    Kind kind = Kind::success;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    static MethodResult success(QVariant value = {}) { return {Kind::success, std::move(value), {}, {}}; }
    static MethodResult error(QString code, QString message = {}) {
        return {Kind::error, {}, std::move(code), std::move(message)};
    }
    static MethodResult notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }
    bool ok() const { return kind == Kind::success; }
    // A line for logs: "not implemented", "no handler on <channel>", the error.
    QString describe() const;
};

using MethodCallHandler = std::function<MethodResult(const QString &method, const QVariant &arguments)>;

class NativeMessenger;

class MethodChannelEnd {
public:
    // An empty handler removes the channel's handler.
    void setMethodCallHandler(const QString &channel, MethodCallHandler handler);
    bool hasMethodCallHandler(const QString &channel) const { return handlers_.count(channel) != 0; }
    // Runs the other end's handler for `channel`; missingHandler when it has none.
    MethodResult invokeMethod(const QString &channel, const QString &method, const QVariant &arguments = {}) const;

private:
    friend class NativeMessenger;
    MethodChannelEnd() = default;
    const MethodChannelEnd *peer_ = nullptr;
    std::map<QString, MethodCallHandler> handlers_;
};

// Two connected ends: the host's and the app's.
class NativeMessenger {
public:
    NativeMessenger();
    NativeMessenger(const NativeMessenger &) = delete;
    NativeMessenger &operator=(const NativeMessenger &) = delete;
    MethodChannelEnd &host() { return host_; }
    MethodChannelEnd &app() { return app_; }

private:
    MethodChannelEnd host_;
    MethodChannelEnd app_;
};

namespace channels {
inline constexpr auto kNativeWindow = "qiro/native_window";
inline constexpr auto kWindowsServicing = "qiro/windows_servicing";
} // namespace channels

} // namespace qiro::common
