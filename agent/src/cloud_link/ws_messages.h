#pragma once

// The realtime link's vocabulary: connection states, the events the
// supervisor broadcasts, and the readers of the cloud's frames.

#include "common/json/json.h"

#include <QString>

#include <optional>
#include <variant>

namespace qiro::agent {

enum class WsConnectionState { Disconnected, Connecting, Connected, Reconnecting };
QString wsConnectionStateText(WsConnectionState state);

struct WsEvent {
    enum class Kind { StateChanged, JobsAvailable, ConfigChanged, ForceSync };
    Kind kind = Kind::StateChanged;
    WsConnectionState state = WsConnectionState::Disconnected; // StateChanged
    std::optional<QString> cursor;                             // JobsAvailable
};

struct WsNotification {
    QString type;
    std::optional<QString> cursor;
    std::optional<QString> reason;
};

// A Pusher frame's "data", given as a value or as its JSON text: the value,
// parsed into `holder` when it came as text; nullptr when absent or when the
// text is no JSON.
const common::json::Json *pusherFrameData(const common::json::Json *data, common::json::Json &holder);

// "socket_id" / "cursor" of a Pusher frame's "data" (given as JSON text or
// as a value); nullopt when absent, not a string, or unreadable.
std::optional<QString> read_socket_id(const common::json::Json *data);
std::optional<QString> read_event_cursor(const common::json::Json *data);

// One whole text frame as a notification; throws common::json::JsonError
// naming "struct WsNotification".
WsNotification parse_ws_notification(const QString &text);

// The broadcast a frame asks for, by the Pusher "event" or notification
// "type" vocabulary; nullopt for anything else (protocol events included).
std::optional<WsEvent> wsEventForPusherFrame(const common::json::Json &frame);
std::optional<WsEvent> wsEventForNotification(const WsNotification &notification);

} // namespace qiro::agent
