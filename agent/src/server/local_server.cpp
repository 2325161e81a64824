/*
 * Binds an HTTP server to the first candidate port that can be taken, puts the agent's routes on
 * it and serves them from one to four threads until shutdown or a listener failure. A request goes
 * from the closure made by addRoute into runRoute, which counts it and runs the handler on the
 * serving thread or, through viaEventThread, on the application's event thread. Copies of the
 * state share the same services, and one intake batcher is made before the threads start so that
 * they all use it. The order matters: bind, install the routes, move the servers to their threads;
 * at a normal end, stop the servers, wait for the handlers under way, then end the threads.
 */
#include "server/local_server.h"

#include "common/async/abandoned.h"
#include "common/async/event_thread.h"
#include "common/async/spawn.h"
#include "common/time/rfc3339.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>

Q_LOGGING_CATEGORY(localServerLog, "qiro_print_agent_lib::server::local_server")

namespace qiro::agent {

using common::http::HttpHeaders;
using common::http::HttpRequest;
using common::http::HttpResponse;
using common::http::HttpServer;
using common::json::Json;

namespace {

// An absent value becomes JSON null, so the member stays in the reply and clients can count on its
// key being there.
Json optionalText(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(nullptr); }

// Bytes 0x20..0x7E and tab.
bool isVisibleAscii(const QByteArray &value) {
    // An empty value passes, as no byte of it is out of range; what to make of an empty key is
    // left to the caller.
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 0x20 || b > 0x7e)) return false;
    }
    return true;
}

HttpResponse unauthorized() {
    Json body = Json::object();
    body["code"] = "UNAUTHORIZED";
    body["error"] = "Missing or invalid printer agent key. Provide X-Printer-Agent-Key header.";
    body["status"] = "error";
    return jsonReply(401, body);
}

QString paperProfileText(const PaperProfile &paper) {
    // Custom shares the final return with any value outside the enumerators, so the function gives
    // a name in every case.
    switch (paper.kind) {
    case PaperProfile::Kind::Thermal58mm: return QStringLiteral("thermal_58mm");
    case PaperProfile::Kind::Thermal80mm: return QStringLiteral("thermal_80mm");
    case PaperProfile::Kind::A4: return QStringLiteral("a4");
    case PaperProfile::Kind::Custom: break;
    }
    return QStringLiteral("custom");
}

// Every stored configuration, or none when the table cannot be read or a row
// cannot be converted.
Json printerSummaries(const LocalServerState &state) {
    Json list = Json::array();
    if (!state.registry) return list;
    try {
        for (const PrinterConfig &config : state.registry->select_printer_configs())
            list.push_back(printerSummaryJson(config));
    } catch (const std::exception &) {
        // Drops the rows already converted: if the third of five fails, the caller gets an empty
        // list, not the first two.
        return Json::array();
    }
    return list;
}

using RouteHandler = QCoro::Task<HttpResponse> (*)(HttpRequest, LocalServerState);

// The answer of a route run on the event thread; one that never ran (the
// program closing) is an error, never an empty answer.
struct EventThreadAnswer {
    QPromise<HttpResponse> promise;
    bool given = false;

    // The result has to be added before finish(), since finishing is what completes the future the
    // waiting route is suspended on.
    void give(HttpResponse response) {
        promise.addResult(std::move(response));
        promise.finish();
        given = true;
    }
    // Stores the exception in the future; it is thrown again where viaEventThread awaits it, so a
    // handler's failure reaches the serving thread as if the handler had run there.
    void fail(std::exception_ptr error) {
        promise.setException(std::move(error));
        promise.finish();
        given = true;
    }
    ~EventThreadAnswer() {
        if (!given) fail(std::make_exception_ptr(common::WaitAbandoned{}));
    }
};

// The arguments are taken by value because they must live in the coroutine's frame while the
// handler is suspended; the closure that started it is gone by then. Nothing is returned to the
// spawner: both outcomes, response and exception, leave through `answer`.
QCoro::Task<void> answerOnEventThread(RouteHandler handler, HttpRequest request, LocalServerState state,
                                      std::shared_ptr<EventThreadAnswer> answer) {
    try {
        QCoro::Task<HttpResponse> task = handler(std::move(request), std::move(state));
        HttpResponse response = co_await std::move(task);
        answer->give(std::move(response));
    } catch (...) {
        answer->fail(std::current_exception());
    }
}

// Carries one request over to the event thread and its response back. The calling coroutine only
// suspends, so its thread goes on serving other connections meanwhile.
QCoro::Task<HttpResponse> viaEventThread(RouteHandler handler, HttpRequest request, LocalServerState state) {
    auto answer = std::make_shared<EventThreadAnswer>();
    // Start the promise and take its future before posting the call: from then on the event thread
    // may fill the promise at any moment.
    answer->promise.start();
    QFuture<HttpResponse> future = answer->promise.future();
    // The application object is the context, so the closure runs on the thread that object lives
    // on. Request and state are moved along, while `answer` is shared by both sides.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handler, request = std::move(request), state = std::move(state), answer]() mutable {
            common::spawn(answerOnEventThread(handler, std::move(request), std::move(state), std::move(answer)),
                          QStringLiteral("local route"));
        },
        Qt::QueuedConnection);
    HttpResponse response = co_await future;
    co_return response;
}

// Where a route's handler runs when the server has a thread of its own.
enum class RunsOn {
    // Reads what lives on the event thread (the registry, the worker, the
    // stores the window shares).
    EventThread,
    // Touches only what is safe from any thread: the job route, whose client
    // must not wait behind the scheduler and the window.
    ServerThread,
};

} // namespace

// The handlers under way on the server's thread, touched only there: the
// thread ends once none is left, or a suspended one would never finish.
struct LocalRoutesInFlight {
    // A plain int is enough because it is changed and read on the one server thread only; touching
    // it from elsewhere would be a data race.
    int count = 0;
    // Set by runLocalServer while handlers are still running; empty during normal serving, when
    // reaching zero means nothing.
    std::function<void()> onIdle;

    void leave() {
        // The callback is taken out before it is called, so it runs once even if the count should
        // reach zero again later.
        if (--count == 0 && onIdle) std::exchange(onIdle, {})();
    }
};

namespace {

// Wraps each handler call with the count and the choice of thread. `flight` is held by value, so
// the counter outlives a suspended handler even if the server that started it is gone.
QCoro::Task<HttpResponse> runRoute(std::shared_ptr<LocalRoutesInFlight> flight, RouteHandler handler, RunsOn runsOn,
                                   HttpRequest request, LocalServerState state) {
    ++flight->count;
    // A scope guard rather than a call at the end: the count also has to drop when the handler
    // throws or the coroutine is destroyed while suspended, or the shutdown would wait for ever.
    const auto left = qScopeGuard([&flight] { flight->leave(); });
    // A server that itself runs on the event thread calls the handler directly, without the detour
    // through the queue.
    if (runsOn == RunsOn::ServerThread || common::onEventThread()) {
        QCoro::Task<HttpResponse> here = handler(std::move(request), std::move(state));
        HttpResponse response = co_await std::move(here);
        co_return response;
    }
    // From a serving thread the handler goes over to the event thread; the count stays raised on
    // this side until its answer is back.
    QCoro::Task<HttpResponse> there = viaEventThread(handler, std::move(request), std::move(state));
    HttpResponse response = co_await std::move(there);
    co_return response;
}

// Registers a handler under one method and path. A route goes to the event thread unless
// ServerThread is asked for, so a new handler that reads shared services is not run on several
// threads by omission.
void addRoute(HttpServer &server, const std::shared_ptr<LocalRoutesInFlight> &flight, const QString &method,
              const QString &path, RouteHandler handler, const LocalServerState &state,
              RunsOn runsOn = RunsOn::EventThread) {
    // The closure keeps its own copy of the state and passes a further copy to each request, so a
    // handler may move from or change what it gets.
    common::http::Handler h = [flight, handler, state, runsOn](HttpRequest request) {
        return runRoute(flight, handler, runsOn, std::move(request), state);
    };
    server.route(method, path, h);
    // HEAD gets the same closure as GET and does the same work, for example HEAD /v1/health runs
    // handleHealth. POST routes get no such twin.
    if (method == QLatin1String("GET")) server.route(QStringLiteral("HEAD"), path, h);
}

} // namespace

HttpResponse jsonReply(int status, const Json &body) {
    return HttpResponse::json(status, QByteArray::fromStdString(common::json::dumpSorted(body)));
}

QString nowText() { return common::time::formatRfc3339(QDateTime::currentDateTimeUtc()); }

// Each candidate gets a fresh HttpServer, and one that could not listen is destroyed before the
// next is tried. The returned server already listens but has no routes yet.
LocalServerBinding bindLocalServer(const std::vector<quint16> &candidates, const QHostAddress &address) {
    LocalServerBinding binding;
    for (quint16 port : candidates) {
        const QString where = QStringLiteral("%1:%2").arg(address.toString()).arg(port);
        qCInfo(localServerLog).noquote()
            << QStringLiteral("Attempting to bind local LAN HTTP print server on %1").arg(where);
        auto server = std::make_unique<HttpServer>();
        if (server->listen(address, {port})) {
            qCInfo(localServerLog).noquote()
                << QStringLiteral("Successfully bound local LAN HTTP print server on http://%1").arg(where);
            binding.server = std::move(server);
            // Read through the binding because `server` is empty after the move.
            binding.port = binding.server->port();
            return binding;
        }
        qCWarning(localServerLog).noquote()
            << QStringLiteral("Failed to bind local LAN HTTP print server on %1: %2. Trying next candidate...")
                   .arg(where, server->errorString());
    }
    // Reached only when no candidate worked. With 9500 and 9550 the text ends in "[9500, 9550]";
    // an empty candidate list also ends here, with "[]".
    QStringList ports;
    for (quint16 port : candidates)
        ports << QString::number(port);
    binding.error = QStringLiteral("Could not bind to any candidate ports: [%1]").arg(ports.join(QStringLiteral(", ")));
    return binding;
}

void installLocalRoutes(HttpServer &server, const LocalServerState &state) {
    // The counter made here is known to the routes alone, so a caller of this overload cannot wait
    // for handlers the way runLocalServer does.
    installLocalRoutes(server, state, std::make_shared<LocalRoutesInFlight>());
}

namespace {

// `given` with its batcher, made when it has none.
LocalServerState withIntake(const LocalServerState &given) {
    // Works on a copy, so the caller's state is left as it was. An existing batcher is kept, which
    // makes a second call harmless; without an orchestrator there is no pool to build one from and
    // `intake` stays null.
    LocalServerState state = given;
    if (!state.intake && state.orchestrator) {
        IntakeBatcher::Gate gate;
        // A plain pointer into the orchestrator: it holds only while the orchestrator lives. The
        // state returned here keeps both, with the batcher declared last and so released first.
        gate.mutex = &state.orchestrator->servicing_gate();
        // The weak pointer keeps the batcher from prolonging the orchestrator's life. An
        // orchestrator that is gone refuses a job with the same error as one being serviced;
        // nullopt lets the job in.
        gate.refuse = [queue = std::weak_ptr<QueueOrchestrator>(state.orchestrator)]() -> std::optional<AgentError> {
            auto q = queue.lock();
            if (!q || q->servicing_in_progress())
                return AgentError::internal(QStringLiteral("Print Agent servicing in progress"));
            return std::nullopt;
        };
        state.intake = std::make_shared<IntakeBatcher>(state.orchestrator->pool(), std::move(gate));
    }
    return state;
}

// Threads that serve the local API: fifty clients at once are read and
// answered side by side, on no more threads than the machine has cores.
int localServerThreadCount() { return std::clamp(QThread::idealThreadCount(), 1, 4); }

// One thread with the server living on it and that server's own handler count. The server is a
// plain pointer because it must be deleted on its thread, through deleteLater, not by whoever
// destroys this struct.
struct ServingThread {
    std::unique_ptr<QThread> thread;
    HttpServer *server = nullptr; // deleted as its thread ends
    std::shared_ptr<LocalRoutesInFlight> flight;
};

} // namespace

void installLocalRoutes(HttpServer &server, const LocalServerState &given,
                        const std::shared_ptr<LocalRoutesInFlight> &flight) {
    // When runLocalServer calls this the batcher is already there and is kept; for a direct caller
    // it is made here.
    const LocalServerState state = withIntake(given);
    common::http::CorsHooks cors;
    cors.decorate = [](const HttpRequest &, HttpResponse &response) {
        response.headers.set("Access-Control-Allow-Origin", "*");
        response.headers.set("Vary", "origin, access-control-request-method, access-control-request-headers");
    };
    // Only a request with Access-Control-Request-Method is answered here as a preflight; for
    // others nullopt says that the hook has no answer.
    cors.preflight = [](const HttpRequest &request) -> std::optional<HttpResponse> {
        if (!request.hasHeader("Access-Control-Request-Method")) return std::nullopt;
        HttpResponse r = HttpResponse::withStatus(200);
        r.headers.add("Access-Control-Allow-Methods", "*");
        r.headers.add("Access-Control-Allow-Headers", "*");
        return r;
    };
    server.setCors(cors);
    server.setBodyLimit(HttpServer::kDefaultBodyLimit);
    // A job's body is at most 2 MiB from the same LAN: one that takes longer
    // than this holds a connection slot for a client sending a byte now and then.
    common::http::HttpLimits limits = server.limits();
    limits.bodyTimeout = std::chrono::seconds(10);
    // The limits were read from the server first, so only the body timeout changes and the rest
    // stay as they were.
    server.setLimits(limits);
    if (state.requestLog)
        server.setRequestObserver([](const HttpRequest &request) {
            // The path without its query: a query may carry a secret.
            const auto present = [](bool yes) { return yes ? QStringLiteral("yes") : QStringLiteral("no"); };
            // All values go into a single arg() call, which fills the markers in one pass. With
            // chained calls, a path holding an escape such as %20 could be taken for a marker and
            // filled with a later value.
            qCInfo(localServerLog).noquote()
                << QStringLiteral("Local request: %1 %2 from=%3 authorization=%4 agent_key=%5 token_query=%6")
                       .arg(request.method, QString::fromUtf8(request.rawPath), request.peerAddress.toString(),
                            present(request.hasHeader("Authorization")),
                            present(request.hasHeader("X-Printer-Agent-Key") || request.hasHeader("x-local-agent-key")),
                            present(request.hasQuery(u"token") || request.hasQuery(u"access_token")));
        });

    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");
    // Several handlers are reachable under two paths, /v1/... and /v1/print-agent/..., so a change
    // to one of them shows in both. The same state goes to all routes.
    addRoute(server, flight, get, QStringLiteral("/api/lan/health"), handleLanHealth, state);
    addRoute(server, flight, get, QStringLiteral("/v1/health"), handleHealth, state);
    addRoute(server, flight, get, QStringLiteral("/v1/auth/verify"), handleAuthVerify, state);
    addRoute(server, flight, get, QStringLiteral("/v1/print-agent/auth/verify"), handleAuthVerify, state);
    addRoute(server, flight, get, QStringLiteral("/v1/status"), handleStatus, state);
    addRoute(server, flight, get, QStringLiteral("/v1/printers"), handlePrinters, state);
    addRoute(server, flight, get, QStringLiteral("/v1/print-agent/printers"), handlePrinters, state);
    // These two routes skip the event thread, so submitLocalJob can run on several serving threads
    // at the same time and may use only what allows that.
    addRoute(server, flight, post, QStringLiteral("/v1/jobs"), submitLocalJob, state, RunsOn::ServerThread);
    addRoute(server, flight, post, QStringLiteral("/v1/print-agent/jobs"), submitLocalJob, state, RunsOn::ServerThread);
    addRoute(server, flight, get, QStringLiteral("/v1/jobs/{job_id}"), handleJobStatus, state);
    addRoute(server, flight, get, QStringLiteral("/v1/print-agent/jobs/{job_id}"), handleJobStatus, state);
    addRoute(server, flight, post, QStringLiteral("/v1/preview"), handlePostedPreview, state);
    addRoute(server, flight, post, QStringLiteral("/v1/print-agent/preview"), handlePostedPreview, state);
    // The same path as the posted preview above but another handler: the method decides between
    // the posted document and the sample.
    addRoute(server, flight, get, QStringLiteral("/v1/preview"), handleSamplePreview, state);
    addRoute(server, flight, get, QStringLiteral("/v1/print-agent/preview"), handleSamplePreview, state);
    addRoute(server, flight, get, QStringLiteral("/v1/preview/sample"), handleSamplePreview, state);
    addRoute(server, flight, get, QStringLiteral("/v1/preview/printers/{printer_id}"), handlePrinterPreview, state);
    addRoute(server, flight, get, QStringLiteral("/v1/print-agent/preview/printers/{printer_id}"), handlePrinterPreview,
             state);
    addRoute(server, flight, get, QStringLiteral("/v1/print-agent/assets"), handleListAssets, state);
    addRoute(server, flight, post, QStringLiteral("/v1/print-agent/assets/{asset_id}"), handleUploadAsset, state);
    addRoute(server, flight, get, QStringLiteral("/v1/print-agent/assets/{asset_id}"), handleReadAsset, state);
}

QCoro::Task<void> runLocalServer(LocalServerBinding binding, LocalServerState state,
                                 common::CancellationToken shutdown) {
    // A binding without a server ends the task at once; the reason remains in the binding's error
    // text.
    if (!binding.server) co_return;
    // The server runs on threads of its own: the event thread also runs the
    // scheduler's tasks and the window, and a job's answer must not wait for
    // them. Routes that read what lives there still run there. One batcher
    // takes the jobs of every thread, so they share its commits.
    const LocalServerState shared = withIntake(state);
    // Eight cores give four servers, two cores give two, and one core leaves the listener to serve
    // alone.
    std::vector<ServingThread> serving(static_cast<std::size_t>(localServerThreadCount()));
    std::vector<HttpServer *> servers;
    for (std::size_t i = 0; i < serving.size(); ++i) {
        ServingThread &s = serving[i];
        // The bound server takes the first place and is the only one that listens; the others get
        // their connections from it. Ownership leaves the unique_ptr here, since the server is
        // deleted later on its own thread.
        s.server = i == 0 ? binding.server.release() : new HttpServer();
        // One counter for each server, never shared, because each is used without a lock on its
        // own thread.
        s.flight = std::make_shared<LocalRoutesInFlight>();
        installLocalRoutes(*s.server, shared, s.flight);
        servers.push_back(s.server);
    }
    // The listening server hands the connections it accepts to each thread
    // in turn.
    serving.front().server->setConnectionHandOff([servers, next = std::size_t(0)](qintptr descriptor) mutable {
        // With three servers the connections go to 0, 1, 2, 0 and so on. For its own turn the
        // listener returns false and keeps the connection; otherwise true says that it has been
        // passed on.
        HttpServer *to = servers[next++ % servers.size()];
        if (to == servers.front()) return false;
        // The descriptor is adopted by a queued call so that the connection's socket is created on
        // the thread that will serve it.
        QMetaObject::invokeMethod(
            to, [to, descriptor] { to->adoptConnection(descriptor); }, Qt::QueuedConnection);
        return true;
    });
    for (std::size_t i = 0; i < serving.size(); ++i) {
        ServingThread &s = serving[i];
        s.thread = std::make_unique<QThread>();
        s.thread->setObjectName(QStringLiteral("local server %1").arg(i + 1));
        // Routes, limits and the hand-off are set before this move, while this thread may still
        // touch the server directly. Once the thread has started, the server is reached only by
        // calls posted to it.
        s.server->moveToThread(s.thread.get());
        s.thread->start();
    }
    // Also when this task is dropped unfinished: a QThread must not be
    // destroyed while it runs. The listener stops first.
    const auto ended = qScopeGuard([&serving] {
        // The blocking call returns once stop() has run on the server's thread, and would deadlock
        // if made from that thread. The listener comes first, so no connection is handed to a
        // server already stopped. At a normal end stop() has run before, so it has to bear a
        // second call.
        for (ServingThread &s : serving)
            QMetaObject::invokeMethod(
                s.server, [server = s.server] { server->stop(); }, Qt::BlockingQueuedConnection);
        // deleteLater is posted before quit(), and Qt carries out pending deferred deletions when
        // a thread finishes, so the server dies on its own thread. All threads are told to quit
        // before the first wait, so they wind down side by side.
        for (ServingThread &s : serving) {
            s.server->deleteLater();
            s.thread->quit();
        }
        for (ServingThread &s : serving)
            s.thread->wait();
    });
    // Serving ends on the first of the shutdown and a listener that failed
    // for good; the task is not restarted either way.
    common::CancellationToken servingOver = shutdown.child();
    // Shared with the slot below, which writes the text that is logged after the wait.
    auto failure = std::make_shared<QString>();
    // The receiver of the signal lives on this thread, so the slot is queued over from the
    // listener's thread and `failure` needs no lock. As a local declared after the guard it is
    // destroyed first, which disconnects the slot before the threads are ended.
    QObject watcher;
    QObject::connect(serving.front().server, &HttpServer::listenerFailed, &watcher,
                     [servingOver, failure](const QString &error) mutable {
                         // Once serving is over a later error is ignored, so the first text is the
                         // one that gets logged.
                         if (servingOver.isCancelled()) return;
                         *failure = error;
                         servingOver.cancel();
                     });
    qCInfo(localServerLog).noquote()
        << QStringLiteral("Local LAN HTTP print server listening on port %1").arg(binding.port);
    co_await servingOver.cancelled();
    // Tests the caller's token, not the child: a listener failure cancels only the child. If both
    // have happened, the end is logged as a shutdown.
    if (shutdown.isCancelled())
        qCInfo(localServerLog).noquote() << QStringLiteral("Local LAN HTTP server received graceful shutdown signal");
    else
        qCCritical(localServerLog).noquote()
            << QStringLiteral("Local LAN HTTP server terminated with error: %1").arg(*failure);

    // Handlers still under way finish first (those that run on the event
    // thread need it meanwhile); the servers then go with their threads.
    std::vector<QFuture<void>> idle;
    for (ServingThread &s : serving) {
        // Held by a shared pointer because QPromise can only be moved, while the std::function in
        // `onIdle` needs a callable that can be copied.
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        idle.push_back(done->future());
        QMetaObject::invokeMethod(
            s.server,
            [server = s.server, flight = s.flight, done] {
                // Stop and count check run in one call on the server's thread, so no leave() can
                // slip in between. A count of zero must finish the promise here, since no handler
                // is left to do it; with two under way the second leave() does.
                server->stop();
                if (flight->count == 0)
                    done->finish();
                else
                    flight->onIdle = [done] { done->finish(); };
            },
            Qt::BlockingQueuedConnection);
    }
    // Awaited, not blocked on, so that the event thread can still run the handlers being waited
    // for. A future already finished costs no wait, so the total is that of the slowest server.
    for (QFuture<void> &future : idle)
        co_await future;
}

std::optional<HttpResponse> requireLanKey(const HttpHeaders &headers, const AuthManager &auth) {
    std::optional<QString> key;
    // X-Printer-Agent-Key wins when both headers are present; the second name is then not looked
    // at.
    const char *keyHeader = headers.contains("X-Printer-Agent-Key") ? "X-Printer-Agent-Key"
                            : headers.contains("x-local-agent-key") ? "x-local-agent-key"
                                                                    : nullptr;
    if (keyHeader) {
        const QByteArray value = headers.value(keyHeader);
        // A value with other bytes leaves `key` unset, so the Authorization header still gets its
        // turn. A readable value settles it, even if the key then proves wrong.
        if (isVisibleAscii(value)) key = QString::fromLatin1(value);
    }
    if (!key && headers.contains("Authorization")) {
        const QByteArray value = headers.value("Authorization");
        // The scheme is matched with its case and one space, seven characters in all: "Bearer  abc
        // " yields "abc", while "bearer abc" yields no key.
        if (isVisibleAscii(value) && value.size() >= 7 && value.startsWith("Bearer "))
            key = QString::fromLatin1(value.mid(7)).trimmed();
    }
    // A missing and a wrong key get the same reply, so the client cannot tell the two apart.
    if (!key || !auth.verifyLocalKey(*key)) return unauthorized();
    return std::nullopt;
}

Json printerSummaryJson(const PrinterConfig &config) {
    Json o = Json::object();
    // The id is written without the braces QUuid adds by default.
    o["id"] = config.id.toString(QUuid::WithoutBraces).toStdString();
    o["name"] = config.name.toStdString();
    o["system_name"] = optionalText(config.system_name);
    o["endpoint_type"] = config.endpoint.endpointType().toStdString();
    o["enabled"] = config.enabled;
    o["paper_profile"] = paperProfileText(config.paper).toStdString();
    o["printable_width_px"] = config.printable_width_px ? Json(*config.printable_width_px) : Json(nullptr);
    // JSON has no form for NaN or infinity, so such a scale is reported as null, just like one
    // that is not set.
    o["font_scale"] = config.font_scale && std::isfinite(*config.font_scale)
                          ? Json(static_cast<double>(*config.font_scale))
                          : Json(nullptr);
    o["line_spacing_px"] = config.line_spacing_px ? Json(*config.line_spacing_px) : Json(nullptr);
    return o;
}

// Uses neither the request nor the state, so it answers whatever services are present.
QCoro::Task<HttpResponse> handleHealth(HttpRequest, LocalServerState) {
    Json body = Json::object();
    body["status"] = "ok";
    body["app_version"] = kAgentVersion;
    body["service"] = "qiro-printer-service";
    body["timestamp"] = nowText().toStdString();
    co_return jsonReply(200, body);
}

QCoro::Task<HttpResponse> handleLanHealth(HttpRequest, LocalServerState state) {
    // `auth` is used without a check here and in the status and verify handlers, so the state must
    // carry one.
    const AuthManager &auth = *state.auth;
    Json body = Json::object();
    body["status"] = "ok";
    body["device_id"] = optionalText(auth.deviceId());
    body["vendor_id"] = optionalText(auth.vendorId());
    // The location id goes out under two names, branch_id and location_id, and the device name
    // below likewise; keep each pair equal.
    body["branch_id"] = optionalText(auth.locationId());
    body["location_id"] = optionalText(auth.locationId());
    body["host_name"] = auth.deviceName().toStdString();
    body["device_name"] = auth.deviceName().toStdString();
    body["port"] = state.port;
    body["role"] = "printer";
    body["version"] = kAgentVersion;
    body["timestamp"] = nowText().toStdString();
    co_return jsonReply(200, body);
}

QCoro::Task<HttpResponse> handleStatus(HttpRequest, LocalServerState state) {
    const AuthManager &auth = *state.auth;
    const bool paired = auth.pairingState() == PairingState::Paired;
    const auto location = auth.locationId();
    const auto device = auth.deviceId();
    const QString name = auth.deviceName();
    Json printers = printerSummaries(state);
    Json body = Json::object();
    body["status"] = "ok";
    body["app_version"] = kAgentVersion;
    body["is_paired"] = paired;
    body["device_id"] = optionalText(device);
    body["device_name"] = name.toStdString();
    body["vendor_id"] = optionalText(auth.vendorId());
    body["branch_id"] = optionalText(location);
    body["location_id"] = optionalText(location);
    body["port"] = state.port;
    // These defaults stand when there is no orchestrator, or for the count when it has no worker:
    // the status then reports no active jobs and not paused.
    qint64 active = 0;
    bool paused = false;
    if (state.orchestrator) {
        if (state.orchestrator->worker()) active = state.orchestrator->worker()->active_count();
        paused = state.orchestrator->claims_halted();
    }
    // Clamped before the conversion to unsigned, where -1 would turn into 18446744073709551615.
    body["active_jobs_count"] = static_cast<std::uint64_t>(std::max<qint64>(active, 0));
    body["is_paused"] = paused;
    body["printers"] = std::move(printers);
    co_return jsonReply(200, body);
}

QCoro::Task<HttpResponse> handlePrinters(HttpRequest, LocalServerState state) {
    Json body = Json::object();
    // An unreadable table gives an empty list with status 200, so the reply does not distinguish
    // it from having no printers.
    body["printers"] = printerSummaries(state);
    co_return jsonReply(200, body);
}

QCoro::Task<HttpResponse> handleAuthVerify(HttpRequest request, LocalServerState state) {
    // The refusal is already the complete 401 reply and is sent as it is, before any id is read.
    if (auto refusal = requireLanKey(request.headers, *state.auth)) co_return *refusal;
    const AuthManager &auth = *state.auth;
    Json body = Json::object();
    body["status"] = "ok";
    body["authenticated"] = true;
    body["device_id"] = optionalText(auth.deviceId());
    body["vendor_id"] = optionalText(auth.vendorId());
    body["branch_id"] = optionalText(auth.locationId());
    body["location_id"] = optionalText(auth.locationId());
    body["port"] = state.port;
    co_return jsonReply(200, body);
}

namespace detail {

// Sets exactly one of `value` and `refusal`, so a caller that finds no refusal may use the value.
JsonBody readJsonBody(const HttpRequest &request) {
    JsonBody out;
    // Parameters and case are dropped: "Application/JSON; charset=utf-8" becomes
    // "application/json". An empty type still splits into one empty part, so first() is valid and
    // the 415 below follows.
    const QByteArray type = request.header("Content-Type").split(';').first().trimmed().toLower();
    // Types with a JSON suffix count too: "application/problem+json" is taken, "text/json" is not.
    const bool isJson = type == "application/json" || (type.startsWith("application/") && type.endsWith("+json"));
    if (!isJson) {
        out.refusal = HttpResponse::text(415, "Expected request with `Content-Type: application/json`");
        return out;
    }
    // The choice between 422 and 400 rests on the words "duplicate key" in the parser's message;
    // if that wording changes, a repeated member is answered with 400 instead.
    try {
        out.value = common::json::parseStrict(request.body);
    } catch (const std::exception &e) {
        // A repeated member is a shape error of the record, not a syntax error.
        if (QByteArray(e.what()).contains("duplicate key"))
            out.refusal = unprocessableBody(QString::fromUtf8(e.what()));
        else
            out.refusal = HttpResponse::text(400, QByteArray("Failed to parse the request body as JSON: ") + e.what());
    }
    return out;
}

HttpResponse unprocessableBody(const QString &reason) {
    return HttpResponse::text(422, "Failed to deserialize the JSON body into the target type: " + reason.toUtf8());
}

} // namespace detail

} // namespace qiro::agent
