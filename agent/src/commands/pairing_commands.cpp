// The pairing session: registration with the cloud, the QR picture of its
// identifier, and the poll that completes the pairing.

#include "commands/agent_commands.h"

#include "auth/endpoint_rules.h"
#include "auth/pairing_credentials.h"
#include "cloud_link/heartbeat.h"
#include "domain/device.h"
#include "network/lan_address.h"
#include "receipts/qr_code.h"
#include "server/client/cloud_url.h"
#include "server/client/describe_server_error.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPairingClient, "qiro_print_agent_lib::server::client")

namespace qiro::agent {

namespace {

// Trailing slashes are stripped from the base only, so the route has to bring its own leading
// slash: base "host//" with route "/v1/x" gives "host/v1/x".
QString requestUrl(const QString &base, const QString &route) { return withoutTrailingSlashes(base) + route; }

// What the poll ends with before the wake-up signals.
struct PollOutcome {
    // Pending is the default, so a poll path that sets nothing, such as a stale identifier or a
    // reply that does not complete the pairing, is reported as still waiting.
    enum class Kind { Pending, Paired, Error } kind = Kind::Pending;
    // Filled together with locationId, and read by pollResult only when kind is Paired.
    QString deviceId;
    QString locationId;
    // The full AgentError::toString() text, whereas the client's failure record gets only
    // message().
    QString error;
};

// Turns the outcome into the command's JSON. Pending leaves the switch and shares the final
// return, which also covers a kind outside the enum.
Json pollResult(const PollOutcome &o) {
    switch (o.kind) {
    case PollOutcome::Kind::Paired: return PollPairingResult::completed(o.deviceId, o.locationId).toJson();
    case PollOutcome::Kind::Error: return PollPairingResult::failed(o.error).toJson();
    case PollOutcome::Kind::Pending: break;
    }
    return PollPairingResult::pending().toJson();
}

} // namespace

// Picks the cloud address for both registering and polling: the caller's URL if it has text, else
// the one stored in auth. A plain-http loopback address from either source is replaced by
// ctx.productionBaseUrl.
QString resolve_pairing_base_url(const CommandContext &ctx, const std::optional<QString> &serverUrl) {
    QString base;
    // Trimmed first, so a URL of blanks counts as empty and falls through to the stored address.
    if (serverUrl) base = serverUrl->trimmed();
    if (base.isEmpty()) base = ctx.state->auth->serverBaseUrl();
    // Only the start is compared, so a port or path after the host does not matter: localhost with
    // port 3000 is replaced just like bare localhost. The check runs after the fallback, so a
    // stored loopback address is replaced too.
    for (const char *prefix : {"http://localhost", "http://127.0.0.1", "http://0.0.0.0", "http://[::1]"}) {
        if (base.startsWith(QLatin1String(prefix), Qt::CaseSensitive)) return ctx.productionBaseUrl;
    }
    return base;
}

// Draws the matrix as one SVG path, one closed square per dark module, over a white background.
// Throws when the text does not fit a QR code.
QString render_pairing_qr_svg(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    const auto matrix = receipts::encode_qr(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!matrix) throw std::runtime_error("Failed to generate QR code: data too long for a QR code");
    const int n = static_cast<int>(matrix->size);
    // Four light modules on each side form the quiet zone that scanners need to find the code,
    // hence the + 8 here and the + 4 on both coordinates below.
    const int side = n + 8;
    // Rounds 200 / side up, so the picture is at least 200 px wide and each module is a whole
    // number of pixels. For n = 25, side is 33, module is 232 / 33 = 7 and px is 231.
    const int module = std::max(1, (200 + side - 1) / side);
    const int px = side * module;
    QString path;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The matrix is stored row by row, so y selects the row. Light modules are skipped
            // because the white rectangle already shows them.
            if (!matrix->modules[static_cast<std::size_t>(y * n + x)]) continue;
            // Moves to the module's top left corner, then goes right, down and back left by one
            // module; z closes the square. With module = 7, the module at x = 0, y = 0 starts at
            // 28 28.
            path += QStringLiteral("M%1 %2h%3v%3h-%3z").arg((x + 4) * module).arg((y + 4) * module).arg(module);
        }
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%1\" height=\"%1\" "
                          "viewBox=\"0 0 %1 %1\" shape-rendering=\"crispEdges\">"
                          "<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%1\" fill=\"#ffffff\"/>"
                          "<path fill=\"#000000\" d=\"%2\"/></svg>")
        .arg(px)
        .arg(path);
}

// Registers this agent with the cloud, stores the returned session as the active one and returns
// its details with the QR picture. Failures are thrown, unlike in poll_pairing_session, which
// reports its request failures inside the result.
QCoro::Task<Json> start_pairing_session(CommandContext ctx, std::optional<QString> serverUrl) {
    AppState &s = *ctx.state;
    // Probed, as the heartbeat reports them: the cloud shows the venue which printers answer.
    const std::vector<PrinterStatusEntry> printers = co_await probe_printer_statuses(s.registry);

    Json body = Json::object();
    const QString installation = uuidText(s.client->installationId());
    body["installation_id"] = installation.toStdString();
    body["device_name"] = s.auth->deviceName().toStdString();
    body["platform"] = "windows";
    body["app_version"] = s.client->appVersion().toStdString();
    // ctx.lanAddress, when set, replaces the detection of the machine's own address. An empty
    // answer leaves local_ip out of the body instead of sending an empty string.
    const QString lanIp = ctx.lanAddress ? ctx.lanAddress() : primaryLanIpv4();
    if (!lanIp.isEmpty()) body["local_ip"] = lanIp.toStdString();
    body["local_port"] = s.lanPort;
    body["mdns_name"] = heartbeatMdnsName(installation).toStdString();
    const QString key = s.auth->localPairingKey();
    if (!key.isEmpty()) body["local_pairing_key"] = key.toStdString();
    Json list = Json::array();
    for (const PrinterStatusEntry &p : printers)
        list.push_back(p.toJson());
    body["printers"] = std::move(list);

    // The resolved base is used for the request, kept in the session and returned as server_url,
    // so all three agree even when a loopback address was replaced.
    const QString base = resolve_pairing_base_url(ctx, serverUrl);
    const QString url = requestUrl(base, QStringLiteral("/v1/print-agent/register"));
    qCInfo(lcPairingClient).noquote() << QStringLiteral("Registering pairing session with ") + url;
    const QByteArray payload = QByteArray::fromStdString(common::json::dumpOrdered(body));
    CloudReply reply = co_await s.client->send(QByteArrayLiteral("POST"), url, payload);
    // No HTTP answer at all is an internal error, while an answer with a failure status is a
    // config error below. Both are recorded on the client before the throw, so the connection
    // state shows them as well.
    if (!reply.answered) {
        const QString message = QStringLiteral("Network error registering pairing session: ") + reply.error;
        s.client->recordFailure(message);
        throw AgentError::internal(message);
    }
    if (!reply.isSuccess()) {
        qCWarning(lcPairingClient).noquote() << QStringLiteral("Pairing session registration failed with HTTP %1: %2")
                                                    .arg(statusWithReason(reply.status), QString::fromUtf8(reply.body));
        const QString message = describeServerError(QStringLiteral("Registration failed"), reply.status, reply.body);
        s.client->recordFailure(message);
        throw AgentError::config(message);
    }
    // Recorded before the body is parsed: a success status proves the link works, even if the
    // parse below then throws.
    s.client->recordSuccess();
    PairingSessionApiEnvelope envelope;
    try {
        envelope = PairingSessionApiEnvelope::fromJsonBytes(reply.body);
    } catch (const std::exception &e) {
        throw AgentError::internal(QStringLiteral("Failed to parse pairing session response: ") +
                                   QString::fromUtf8(e.what()));
    }
    {
        // The lock covers only the filling of the slot and is released before the state change is
        // announced. It is not held during the request, so a slow cloud does not block others that
        // need the slot.
        auto guard = co_await s.client->pairingSessionLock().lock();
        ActivePairingSession session;
        session.pairingIdentifier = envelope.data.pairing_identifier;
        session.serverUrl = base;
        session.expiresAt = envelope.data.expires_at;
        session.sessionId = s.client->nextPairingSessionId();
        // Replaces any earlier session. A poll that still carries the earlier identifier then
        // finds a mismatch and sends no request.
        s.client->activePairingSession() = session;
    }
    ctx.state->announceStateChanged();
    const QString svg = render_pairing_qr_svg(envelope.data.pairing_identifier);

    PairingSessionInfo info;
    info.pairing_identifier = envelope.data.pairing_identifier;
    info.expires_at = envelope.data.expires_at;
    info.expires_in = envelope.data.expires_in;
    info.status = envelope.data.status;
    info.server_url = base;
    info.qr_svg = svg;
    co_return info.toJson();
}

// Asks the cloud once whether the pairing is complete, and if so stores the credentials and wakes
// the parts that depend on them. The caller repeats the call while the result is pending.
QCoro::Task<Json> poll_pairing_session(CommandContext ctx, QString pairingIdentifier,
                                       std::optional<QString> serverUrl) {
    AppState &s = *ctx.state;
    PollOutcome outcome;
    {
        // Lets one poll run at a time, through the request and the commit. A second poll that
        // waited behind a successful one finds the slot empty and returns pending, so it does not
        // ask for the token again.
        auto pollGuard = co_await s.client->pairingPollLock().lock();
        bool active = false;
        {
            // Lock order is poll lock first, then session lock; taking them the other way round
            // elsewhere could deadlock. This one is released before the request, so the slot stays
            // usable while the cloud answers.
            auto slotGuard = co_await s.client->pairingSessionLock().lock();
            const auto &slot = s.client->activePairingSession();
            if (!slot) {
                qCWarning(lcPairingClient).noquote()
                    << QStringLiteral("No active pairing session; ignoring consume attempt for '%1'")
                           .arg(pairingIdentifier);
            } else if (slot->pairingIdentifier != pairingIdentifier) {
                qCWarning(lcPairingClient).noquote()
                    << QStringLiteral(
                           "Pairing consume attempted for stale/cancelled session '%1' (active is '%2'); ignoring.")
                           .arg(pairingIdentifier, slot->pairingIdentifier);
            } else {
                active = true;
            }
        }
        if (active) {
            const QString base = resolve_pairing_base_url(ctx, serverUrl);
            // The identifier is encoded because it goes into the query string, where a character
            // such as & would otherwise end the value.
            const QString url = requestUrl(base, QStringLiteral("/v1/print-agent/token?pairing_identifier=") +
                                                     encodeQueryValue(pairingIdentifier));
            CloudReply reply = co_await s.client->send(QByteArrayLiteral("GET"), url);
            // Records the failure on the client and sets the outcome without throwing, so control
            // still reaches the single return at the end. The active session is left in place, and
            // a later poll can try again.
            auto fail = [&](const AgentError &error) {
                s.client->recordFailure(error.message());
                outcome.kind = PollOutcome::Kind::Error;
                outcome.error = error.toString();
            };
            if (!reply.answered) {
                fail(AgentError::internal(QStringLiteral("Network error polling pairing token: ") + reply.error));
            } else if (reply.status == 404) {
                // A 404 has two meanings here, told apart by the body: text containing "expired",
                // in lower case, is an ended session, and anything else is treated as a missing
                // endpoint.
                const QString text = QString::fromUtf8(reply.body);
                if (text.contains(QLatin1String("expired")))
                    fail(AgentError::config(QStringLiteral("Pairing session has expired")));
                else
                    fail(AgentError::internal(QStringLiteral("Pairing endpoint not found: ") + text));
            } else if (reply.status == 410) {
                fail(AgentError::config(QStringLiteral("Pairing session already consumed")));
            } else if (!reply.isSuccess()) {
                fail(AgentError::config(
                    describeServerError(QStringLiteral("Polling failed"), reply.status, reply.body)));
            } else {
                s.client->recordSuccess();
                std::optional<ConsumeTokenApiEnvelope> envelope;
                try {
                    envelope = ConsumeTokenApiEnvelope::fromJsonBytes(reply.body);
                } catch (const std::exception &e) {
                    outcome.kind = PollOutcome::Kind::Error;
                    outcome.error = AgentError::internal(QStringLiteral("Failed to parse token response: ") +
                                                         QString::fromUtf8(e.what()))
                                        .toString();
                }
                // An envelope that parses but does not complete the pairing changes nothing, and
                // the outcome stays Pending. Dereferencing data below relies on completesPairing
                // having accepted the envelope.
                if (envelope && PairingCredentials::completesPairing(*envelope)) {
                    PairingCredentials credentials = PairingCredentials::fromConsumeTokenData(*envelope->data);
                    try {
                        // Commit comes before the slot is cleared. If it throws an AgentError, the
                        // session stays active and the outcome becomes Error; clearing first would
                        // turn later polls into ignored ones.
                        co_await s.auth->commitPairing(credentials, serverUrl);
                        {
                            auto slotGuard = co_await s.client->pairingSessionLock().lock();
                            s.client->activePairingSession().reset();
                        }
                        outcome.kind = PollOutcome::Kind::Paired;
                        outcome.deviceId = credentials.device_id;
                        outcome.locationId = credentials.location_id;
                    } catch (const AgentError &e) {
                        outcome.kind = PollOutcome::Kind::Error;
                        outcome.error = e.toString();
                    }
                }
            }
        }
    } // the poll lock is released before the wake-ups
    // Runs only after a commit, so the socket, the job sync and the heartbeat start again with the
    // new credentials stored. The socket and the sync are optional and are skipped when absent.
    if (outcome.kind == PollOutcome::Kind::Paired) {
        if (s.ws) s.ws->request_reconnect();
        if (s.sync) {
            s.sync->sync_now();
            qCInfo(lcPairingClient).noquote() << QStringLiteral("SyncCoordinator notified for manual job sync");
        }
        s.heartbeatWakeup.notify();
        ctx.state->announceStateChanged();
    }
    co_return pollResult(outcome);
}

} // namespace qiro::agent
