#pragma once

// The agent's local HTTP API on the LAN: binding on the first free candidate
// port, the route table with its CORS answers, the LAN key check and the
// informational routes. The job, preview and asset routes live in their own
// files and hang on the same router.

#include "auth/auth_manager.h"
#include "common/async/cancellation_token.h"
#include "common/http/http_server.h"
#include "common/json/json.h"
#include "db/intake.h"
#include "db/intake_sources.h"
#include "domain/printer.h"
#include "jobs/queue_orchestrator.h"
#include "printers/printer_backend_registry.h"
#include "receipts/image_asset_store.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QLoggingCategory>

#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(localServerLog)

namespace qiro::agent {

inline constexpr const char *kAgentVersion = "0.1.0";

// What every route receives; copies share the same services.
struct LocalServerState {
    std::shared_ptr<QueueOrchestrator> orchestrator;
    std::shared_ptr<PrinterBackendRegistry> registry;
    std::shared_ptr<AuthManager> auth;
    std::shared_ptr<const receipts::AssetStore> assets;
    quint16 port = 0;
    // Stores the job route's intakes, concurrent ones in one commit. Made by
    // installLocalRoutes when not given.
    std::shared_ptr<IntakeBatcher> intake;
    // Logs one line per request (method, path, whether credentials came
    // along; never their values). Off unless the local_request_log setting
    // asks for it.
    bool requestLog = false;
};

// A listening server (routes not yet installed) and its port, or the reason
// no candidate could be bound.
struct LocalServerBinding {
    std::unique_ptr<common::http::HttpServer> server;
    quint16 port = 0;
    QString error;
    bool ok() const { return static_cast<bool>(server); }
};

inline const std::vector<quint16> kLocalServerCandidatePorts{9500, 9550, 9551, 9580, 19500};

// Tries the ports in order on `address`; logs each attempt.
LocalServerBinding bindLocalServer(const std::vector<quint16> &candidates,
                                   const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4));

// Puts the route table and the CORS layer on `server`.
void installLocalRoutes(common::http::HttpServer &server, const LocalServerState &state);
struct LocalRoutesInFlight;
// The same, counting the handlers under way in `flight`.
void installLocalRoutes(common::http::HttpServer &server, const LocalServerState &state,
                        const std::shared_ptr<LocalRoutesInFlight> &flight);

// The server task: installs the routes and serves on a thread of its own
// until `shutdown` is cancelled, then closes the listener and every open
// connection, lets the handlers under way finish and ends the thread.
QCoro::Task<void> runLocalServer(LocalServerBinding binding, LocalServerState state,
                                 common::CancellationToken shutdown);

// nullopt lets the request through; otherwise the complete 401 reply.
std::optional<common::http::HttpResponse> requireLanKey(const common::http::HttpHeaders &headers,
                                                        const AuthManager &auth);

common::json::Json printerSummaryJson(const PrinterConfig &config);

// JSON reply whose members are written in ascending byte order of their keys.
common::http::HttpResponse jsonReply(int status, const common::json::Json &body);
// Current UTC time as RFC 3339 text.
QString nowText();

// Route handlers.
QCoro::Task<common::http::HttpResponse> handleHealth(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handleLanHealth(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handleStatus(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handlePrinters(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handleAuthVerify(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> submitLocalJob(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handleJobStatus(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handleSamplePreview(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handlePrinterPreview(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handlePostedPreview(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handleListAssets(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handleReadAsset(common::http::HttpRequest request, LocalServerState state);
QCoro::Task<common::http::HttpResponse> handleUploadAsset(common::http::HttpRequest request, LocalServerState state);

namespace detail {
// The plain-text refusals of a JSON body reader: 415 wrong content type,
// 400 unreadable JSON. Returns the parsed document or the refusal.
struct JsonBody {
    std::optional<common::json::Json> value;
    std::optional<common::http::HttpResponse> refusal;
};
JsonBody readJsonBody(const common::http::HttpRequest &request);

// The job route's envelope as it reads it; unknown members are ignored.
// `force` is the one member the intake itself does not take.
struct LocalJobEnvelope : LocalJobFields {
    std::optional<bool> force;

    // Throws JsonError naming the offending member.
    static LocalJobEnvelope fromJson(const common::json::Json &value);
    // The same, taking the payload out of `value`.
    static LocalJobEnvelope fromJson(common::json::Json &&value);
};
common::http::HttpResponse unprocessableBody(const QString &reason);
} // namespace detail

} // namespace qiro::agent
