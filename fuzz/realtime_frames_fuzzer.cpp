// Realtime frames: the app's Pusher-protocol client fed whole text frames as
// its socket would (handshake, protocol and business events, "data" as an
// object or as JSON text), the notification payload of the frame's data,
// and the agent's readers of the same frames.

#include "cloud_link/ws_messages.h"
#include "common/async/clock.h"
#include "core/notifications/notification_payload.h"
#include "core/platform/networking/http_client.h"
#include "core/realtime/reverb_web_socket_client.h"
#include "fuzz_support.h"

#include <memory>

using namespace qiro::app;
using qiro::common::json::Json;
using qiro::fuzz::refusalAllowed;

namespace {

// Members are built in this order and destroyed in reverse: http takes the clock, and client takes
// both, so neither dependency may move below its user.
struct RealtimeClient {
    qiro::common::FakeClock clock;
    HttpClient http{clock};
    ReverbWebSocketClient client{ReverbWebSocketClient::Deps{AppEnv::forBaseUrl(QStringLiteral("http://127.0.0.1:9")),
                                                             nullptr,
                                                             [] { return std::optional<QString>(); },
                                                             clock,
                                                             http,
                                                             {}}};
};

// One client serves the whole run, so a frame meets whatever state earlier frames left in it.
RealtimeClient *realtime = nullptr;

// The results are dropped, because only computing them matters. An exception here goes up to the
// caller, which wraps the call in refusalAllowed.
void readPayload(const Json &map) {
    const NotificationPayload p = NotificationPayload::fromMap(map, 1'800'000'000'000);
    (void)p.deduplicationKey();
    (void)p.clientOrderDeduplicationKey();
    (void)p.resolveOrderTypeDescription();
    (void)p.formattedPrice();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qiro::fuzz::startQt();
    // Built after startQt, because timers and sockets need the application object to exist first.
    realtime = new RealtimeClient; // lives for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes = qiro::fuzz::textOf(data, size);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Called without refusalAllowed, so an exception from the client leaves the harness and counts
    // as a fault. The text has malformed UTF-8 replaced, while parseStrict below gets the raw
    // bytes.
    realtime->client.handleIncomingMessage(text);
    QCoreApplication::processEvents(); // what the handshake spawned

    refusalAllowed([&] { (void)qiro::agent::parse_ws_notification(text); });
    Json frame;
    try {
        frame = qiro::common::json::parseStrict(bytes);
    } catch (const qiro::common::json::JsonError &) {
        return 0;
    }
    refusalAllowed([&] { (void)qiro::agent::wsEventForPusherFrame(frame); });
    // A document such as [1] stops here, after wsEventForPusherFrame has seen it.
    if (!frame.is_object()) return 0;
    const auto dataIt = frame.find("data");
    if (dataIt == frame.end()) return 0;
    refusalAllowed([&] { (void)qiro::agent::read_socket_id(&*dataIt); });
    refusalAllowed([&] { (void)qiro::agent::read_event_cursor(&*dataIt); });
    // A copy, since JSON text is replaced by what it holds: "data": "{\"a\":1}" and "data":
    // {"a":1} both reach readPayload as the same object.
    Json map = *dataIt;
    if (map.is_string()) {
        try {
            map = qiro::common::json::parseStrict(map.get<std::string>());
        } catch (const qiro::common::json::JsonError &) {
            return 0;
        }
    }
    refusalAllowed([&] { readPayload(map); });
    return 0;
}
