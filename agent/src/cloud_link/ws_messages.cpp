#include "cloud_link/ws_messages.h"

namespace qiro::agent {

using common::json::Json;

QString wsConnectionStateText(WsConnectionState state) {
    switch (state) {
    case WsConnectionState::Disconnected: return QStringLiteral("disconnected");
    case WsConnectionState::Connecting: return QStringLiteral("connecting");
    case WsConnectionState::Connected: return QStringLiteral("connected");
    case WsConnectionState::Reconnecting: return QStringLiteral("reconnecting");
    }
    return QStringLiteral("disconnected");
}

namespace {

std::optional<QString> readDataMember(const Json *data, std::string_view name) {
    if (!data) return std::nullopt;
    Json parsed;
    const Json *value = data;
    if (data->is_string()) {
        try {
            parsed = common::json::parseStrict(data->get<std::string>());
        } catch (const std::exception &) {
            return std::nullopt;
        }
        value = &parsed;
    }
    if (!value->is_object()) return std::nullopt;
    const Json *member = common::json::findMember(*value, name);
    if (!member || !member->is_string()) return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

std::optional<QString> optionalText(const Json &value, const char *name) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string())
        throw common::json::JsonError(std::string("struct WsNotification: invalid type for \"") + name +
                                      "\", expected a string");
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

std::optional<QString> read_socket_id(const Json *data) { return readDataMember(data, "socket_id"); }
std::optional<QString> read_event_cursor(const Json *data) { return readDataMember(data, "cursor"); }

WsNotification parse_ws_notification(const QString &text) {
    Json value;
    try {
        value = common::json::parseStrict(text.toStdString());
    } catch (const common::json::JsonError &error) {
        throw common::json::JsonError(std::string("struct WsNotification: ") + error.what());
    }
    WsNotification n;
    if (value.is_array()) {
        if (value.size() != 3) throw common::json::JsonError("struct WsNotification: expected an array of 3 elements");
        if (!value[0].is_string())
            throw common::json::JsonError("struct WsNotification: invalid type for \"type\", expected a string");
        n.type = QString::fromStdString(value[0].get<std::string>());
        n.cursor = optionalText(value[1], "cursor");
        n.reason = optionalText(value[2], "reason");
        return n;
    }
    if (!value.is_object()) throw common::json::JsonError("struct WsNotification: expected an object");
    const Json *type = common::json::findMember(value, "type");
    if (!type) throw common::json::JsonError("struct WsNotification: missing field \"type\"");
    if (!type->is_string())
        throw common::json::JsonError("struct WsNotification: invalid type for \"type\", expected a string");
    n.type = QString::fromStdString(type->get<std::string>());
    if (const Json *cursor = common::json::findMember(value, "cursor")) n.cursor = optionalText(*cursor, "cursor");
    if (const Json *reason = common::json::findMember(value, "reason")) n.reason = optionalText(*reason, "reason");
    return n;
}

std::optional<WsEvent> wsEventForPusherFrame(const Json &frame) {
    if (!frame.is_object()) return std::nullopt;
    const Json *event = common::json::findMember(frame, "event");
    if (!event || !event->is_string()) return std::nullopt;
    const std::string name = event->get<std::string>();
    WsEvent out;
    if (name == "jobs_available" || name == "print-agent.jobs_available") {
        out.kind = WsEvent::Kind::JobsAvailable;
        out.cursor = read_event_cursor(common::json::findMember(frame, "data"));
        return out;
    }
    if (name == "config_changed" || name == "print-agent.config_changed") {
        out.kind = WsEvent::Kind::ConfigChanged;
        return out;
    }
    if (name == "force_sync" || name == "print-agent.force_sync") {
        out.kind = WsEvent::Kind::ForceSync;
        return out;
    }
    return std::nullopt;
}

std::optional<WsEvent> wsEventForNotification(const WsNotification &notification) {
    WsEvent out;
    if (notification.type == QLatin1String("jobs_available")) {
        out.kind = WsEvent::Kind::JobsAvailable;
        out.cursor = notification.cursor;
        return out;
    }
    if (notification.type == QLatin1String("config_changed")) {
        out.kind = WsEvent::Kind::ConfigChanged;
        return out;
    }
    if (notification.type == QLatin1String("force_sync")) {
        out.kind = WsEvent::Kind::ForceSync;
        return out;
    }
    return std::nullopt;
}

} // namespace qiro::agent
