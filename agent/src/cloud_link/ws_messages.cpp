/*
 * Turns the realtime server's text into the WsEvent values that the supervisor broadcasts. Two
 * vocabularies come in: Pusher frames, known by their "event" and read leniently, and bare
 * notifications, known by their "type" and parsed strictly, with a JsonError for a wrong shape.
 * Both lead to the same three kinds of event, and of these only JobsAvailable carries a cursor. No
 * state is kept between calls.
 */
#include "cloud_link/ws_messages.h"

#include "common/json/lenient.h"
#include "domain/json_values.h"

namespace qiro::agent {

QString wsConnectionStateText(WsConnectionState state) {
    switch (state) {
    case WsConnectionState::Disconnected: return QStringLiteral("disconnected");
    case WsConnectionState::Connecting: return QStringLiteral("connecting");
    case WsConnectionState::Connected: return QStringLiteral("connected");
    case WsConnectionState::Reconnecting: return QStringLiteral("reconnecting");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new state lacks its text.
    return QStringLiteral("disconnected");
}

namespace {

std::optional<QString> readDataMember(const Json *data, std::string_view name) {
    // The result may point into the holder, so it has to live until the text has been read out.
    Json holder;
    const Json *value = pusherFrameData(data, holder);
    return value ? common::json::lenient::text(*value, name) : std::nullopt;
}

// A notification words its own errors, for the array form's elements as for
// the object's members.
constexpr const char *kNotification = "WsNotification";

} // namespace

// The returned pointer leads either into the caller's frame or into the holder, so both must
// outlive its use.
const Json *pusherFrameData(const Json *data, Json &holder) {
    if (!data || !data->is_string()) return data;
    try {
        holder = common::json::parseStrict(data->get_ref<const std::string &>());
    } catch (const std::exception &) {
        // Null for data that was present tells the caller that the text was no JSON; handleFrame()
        // relies on this to show such text as it came.
        return nullptr;
    }
    return &holder;
}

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
    // The array form goes by position: type, cursor, reason. All three places must be there, so an
    // array of two is refused.
    if (value.is_array()) {
        if (value.size() != 3) throw common::json::JsonError("struct WsNotification: expected an array of 3 elements");
        n.type = recordTextField(value[0], kNotification, "type");
        n.cursor = optionalRecordTextField(&value[1], kNotification, "cursor");
        n.reason = optionalRecordTextField(&value[2], kNotification, "reason");
        return n;
    }
    if (!value.is_object()) throw common::json::JsonError("struct WsNotification: expected an object");
    n.type = requiredRecordTextField(common::json::findMember(value, "type"), kNotification, "type");
    n.cursor = optionalRecordTextField(common::json::findMember(value, "cursor"), kNotification, "cursor");
    n.reason = optionalRecordTextField(common::json::findMember(value, "reason"), kNotification, "reason");
    return n;
}

std::optional<WsEvent> wsEventForPusherFrame(const Json &frame) {
    const std::optional<QString> event = common::json::lenient::text(frame, "event");
    if (!event) return std::nullopt;
    const QString &name = *event;
    WsEvent out;
    if (name == QLatin1String("jobs_available") || name == QLatin1String("print-agent.jobs_available")) {
        out.kind = WsEvent::Kind::JobsAvailable;
        out.cursor = read_event_cursor(common::json::findMember(frame, "data"));
        return out;
    }
    if (name == QLatin1String("config_changed") || name == QLatin1String("print-agent.config_changed")) {
        out.kind = WsEvent::Kind::ConfigChanged;
        return out;
    }
    if (name == QLatin1String("force_sync") || name == QLatin1String("print-agent.force_sync")) {
        out.kind = WsEvent::Kind::ForceSync;
        return out;
    }
    // With nullopt, handleFrame() goes on to try the same text as a notification.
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
