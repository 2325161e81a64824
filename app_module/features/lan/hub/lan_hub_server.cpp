/*
 * Runs the hub's listener from load to shutdown and decides, request by request, who gets through.
 * A request passes the peer check in handle(), then route() serves the two open endpoints or asks
 * the guard for a caller, picks a registered route and checks its rights. Sockets take two steps:
 * checkUpgrade() parks the admitted caller in handshakes_ and openSocket() collects it, after
 * which a timer checks it again. Coroutines hold a copy of alive_ and look at it after a wait
 * before touching members, since the server may be destroyed meanwhile. inFlight_ and requestEnded
 * let sign-out and exit wait for running handlers, and stops_ tells a loading start() that it was
 * overtaken.
 */
#include "features/lan/hub/lan_hub_server.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/log/log.h"
#include "features/lan/contract/hub_permissions.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QDebug>
#include <QWebSocket>

namespace qiro::app::lan {
namespace {

using common::http::HttpRequest;
using common::http::HttpResponse;

const QByteArray kAllowOrigin = "*";
// Browsers compare a cross-origin call with these lists: a route with another method, or a client
// sending another custom header, needs its name added here or the browser blocks the call.
const QByteArray kAllowMethods = "GET, POST, PATCH, OPTIONS";
const QByteArray kAllowHeaders = "Content-Type, Authorization, X-Qiro-Vendor-Id, X-Qiro-Branch-Id, X-Qiro-Device-Id";

// A leading "/" gives an empty first segment, so "/api/lan/health" splits into four: "", "api",
// "lan", "health". The index checks in ignoresLaterParts() count on this.
QStringList hubSegments(const QString &path) { return path.split(u'/'); }

// Needs at least one character between the braces; "{}" counts as literal text.
bool isParamSegment(const QString &segment) {
    return segment.size() > 2 && segment.startsWith(u'{') && segment.endsWith(u'}');
}

// "/api/lan/tables/{id}/action", "/api/lan/table-sessions/{id}/action" and
// "/api/lan/printers/rules/{id}" take a path with more parts too; a seating
// without an action ("/api/lan/table-sessions/{id}") does not.
bool ignoresLaterParts(const QStringList &segments) {
    // Six segments with the empty first one: "/api/lan/tables/{id}/action" is "", "api", "lan",
    // "tables", "{id}", "action". Shorter or longer patterns must match the request's length
    // exactly.
    if (segments.size() != 6 || segments[1] != QLatin1String("api") || segments[2] != QLatin1String("lan"))
        return false;
    if (segments[3] == QLatin1String("tables") || segments[3] == QLatin1String("table-sessions"))
        return isParamSegment(segments[4]) && !isParamSegment(segments[5]);
    return segments[3] == QLatin1String("printers") && segments[4] == QLatin1String("rules") &&
           isParamSegment(segments[5]);
}

// Drops whatever body withStatus() may fill in, so the 204 and 503 answers go out bare.
HttpResponse hubEmpty(int status) {
    HttpResponse r = HttpResponse::withStatus(status);
    r.body.clear();
    return r;
}

// Address and port together tell apart two connections from one device. checkUpgrade() and
// openSocket() must build the same key, or the admitted caller is not found and the socket is
// closed.
QString hubPeerKey(const HttpRequest &request) {
    return request.peerAddress.toString() + u':' + QString::number(request.peerPort);
}

} // namespace

Json readHubBody(const HttpRequest &request) { return hubJsonBody(request.body); }

// The default address source has to be in place before the first peer check, because
// networkCached() calls it without testing for null. The hub does not listen yet; start() does
// that.
LanHubServer::LanHubServer(HubSecurityGuard &guard, common::Clock &clock, MenuTreeLoader loadMenuTree, Options options,
                           QObject *parent)
    : LanHubEventSource(parent),
      guard_(guard),
      clock_(clock),
      loadMenuTree_(std::move(loadMenuTree)),
      options_(std::move(options)),
      sockets_(clock) {
    sockets_.setLimits(options_.socketsPerPerson, options_.socketsInAll);
    if (!options_.networkAddresses) options_.networkAddresses = [] { return listHubNetworkAddresses(); };
    registerOwnRoutes();
    // Open sockets follow their person: rights taken away, a deactivated
    // account or a revoked token close them within the verifier's window.
    socketRecheck_ = clock_.createTimer();
    // With no socket open a tick costs nothing and the cloud is not asked.
    socketRecheck_->onTimeout([this] {
        if (sockets_.connectedCount() == 0) return;
        common::spawn(recheckSockets(), QStringLiteral("hub socket check"));
    });
    socketRecheck_->start(kSocketRecheckEvery);
}

// alive_ turns false first, so a coroutine that resumes later returns without reading members that
// are gone.
LanHubServer::~LanHubServer() {
    *alive_ = false;
    running_ = false;
    // A hub going away tells nobody its devices left: pages listening to it
    // may outlive the services they read from.
    sockets_.blockSignals(true);
    sockets_.disconnectAll();
    if (http_) http_->stop();
    for (auto &s : retired_)
        s->stop();
}

// Once listening, this is the port really bound, which may be a later candidate than 9600.
quint16 LanHubServer::port() const { return http_ && http_->isListening() ? http_->port() : 9600; }

// Differs from reportedDeviceId(): this one is the guard's own device id, while the health reply
// and the proof carry an id built from the vendor.
QString LanHubServer::hubDeviceId() const {
    const QString id = guard_.scope().deviceId;
    return id.isEmpty() ? QStringLiteral("desktop_hub") : id;
}

// Routes are the same when the upper-cased method and the path text are equal, so "{id}" and
// "{key}" at one place make two routes. A replacement stays at its old position in routes_, which
// matters because route() settles a full tie in favour of the earlier entry.
void LanHubServer::add(const QString &method, const QString &path, QStringList anyOf, HubHandler handler) {
    Route r{method.toUpper(),   path,
            hubSegments(path),  std::move(anyOf),
            std::move(handler), static_cast<int>(routes_.size())};
    r.laterPartsIgnored = ignoresLaterParts(r.segments);
    // Registering a method and path again replaces the handler.
    for (Route &existing : routes_) {
        if (existing.method == r.method && existing.path == r.path) {
            r.order = existing.order;
            existing = std::move(r);
            return;
        }
    }
    routes_.push_back(std::move(r));
}

void LanHubServer::registerOwnRoutes() {
    // hubRequestBranch() picks the branch from the request and the hub's scope. A missing loader
    // and a loader that yields no tree give the same 404, so the worker sees one answer for both.
    const HubHandler menuTree = [this](HttpRequest request, HubCaller) -> QCoro::Task<HttpResponse> {
        const QString branch = hubRequestBranch(request, guard_.scope());
        if (!loadMenuTree_) co_return hubError(404, kMenuMissingText);
        // The local copy keeps the callable alive while its task is suspended.
        const MenuTreeLoader load = loadMenuTree_;
        const std::optional<Json> tree = co_await load(branch);
        if (!tree) co_return hubError(404, kMenuMissingText);
        co_return hubData(200, *tree);
    };
    add(QStringLiteral("GET"), QStringLiteral("/api/lan/menu-tree"), hub_rights::kMenuRead, menuTree);
}

// Reads the machine's addresses at most once per kAddressCacheFor unless network_ was reset. Age
// is measured on the steady clock, so a change of the wall clock neither prolongs nor ends it.
std::vector<HubNetworkAddress> LanHubServer::networkCached() {
    const auto now = clock_.steadyNow();
    if (!network_ || now - networkAt_ >= kAddressCacheFor) {
        try {
            network_ = options_.networkAddresses();
        } catch (const std::exception &e) {
            qWarning().noquote() << "[DesktopLanHubServer] Error querying local IPs: " + QString::fromUtf8(e.what());
            // A failed query is cached as an empty list too, so health reports no addresses until
            // the cache expires or peerAllowed() resets it.
            network_ = std::vector<HubNetworkAddress>{};
        }
        networkAt_ = now;
    }
    return *network_;
}

QStringList LanHubServer::localIpAddressesCached() { return hubAddressTexts(networkCached()); }

// A peer found in the cached networks costs no new query. One that is not found forces a fresh
// look, so a worker on a Wi-Fi that has just come up need not wait out the 60 s.
bool LanHubServer::peerAllowed(const QHostAddress &peer) {
    if (isHubPeerAllowed(peer, networkCached())) return true;
    // A network that came up since the last look: look again once.
    network_.reset();
    return isHubPeerAllowed(peer, networkCached());
}

// Loads the parts, runs the hook, then binds. Loading can suspend, so stop() may run in the
// middle; the loop finds that out by comparing stops_ and either gives up or loads afresh. An
// exception from a part or the hook reaches the caller with starting_ reset, so start() can be
// called again.
QCoro::Task<void> LanHubServer::start() {
    if (running_) co_return;
    // A second call during a load leaves the work to the first and ends at once, before the hub
    // listens. Example: start, stop (stops_ goes from 0 to 1), start; the first call sees 1
    // instead of 0 with startAgain_ set and goes round once more.
    if (starting_) {
        // A stop came during that start: it loads again and binds.
        startAgain_ = true;
        co_return;
    }
    starting_ = true;
    const std::shared_ptr<bool> alive = alive_;
    for (;;) {
        startAgain_ = false;
        const quint64 stopsBefore = stops_;
        try {
            // Iterates over a copy, since addPart() during a suspended load could reallocate
            // parts_ under the loop.
            const std::vector<HubPart *> parts = parts_;
            for (HubPart *part : parts) {
                co_await part->load();
                if (!*alive) co_return;
            }
            if (beforeListen_) {
                const std::function<QCoro::Task<void>()> hook = beforeListen_;
                co_await hook();
                if (!*alive) co_return;
            }
        } catch (...) {
            if (*alive) starting_ = false;
            throw;
        }
        // Nothing from here to the bind suspends, so a stop() cannot slip in between this test and
        // running_ becoming true.
        if (stops_ == stopsBefore) break;
        // Stopped (signed out, or cleared) while loading: stay stopped
        // unless asked to start again.
        if (!startAgain_) {
            starting_ = false;
            co_return;
        }
    }
    auto server = std::make_unique<common::http::HttpServer>();
    server->setClock(clock_);
    server->setBodyLimit(options_.bodyLimit);
    // A wrong method (405) is answered like an unknown path, with 404 and the same text, which
    // matches what route() gives when no route fits.
    server->setErrorResponder([](int status, const HttpRequest &) {
        switch (status) {
        case 413: return hubError(413, kTooLargeText);
        case 404:
        case 405: return hubError(404, kNotFoundText);
        default: return hubError(status, QString::fromLatin1(common::http::reasonPhrase(status)));
        }
    });
    common::http::CorsHooks cors;
    cors.decorate = [this](const HttpRequest &, HttpResponse &response) {
        // The 503 of a stopping hub is not the router's: no CORS headers.
        if (!running_ && response.status == 503) return;
        response.headers.set("Access-Control-Allow-Origin", kAllowOrigin);
        response.headers.set("Access-Control-Allow-Methods", kAllowMethods);
        response.headers.set("Access-Control-Allow-Headers", kAllowHeaders);
    };
    // Browsers send a preflight without the Authorization header, so it cannot go through the
    // guard; the running state and the peer's address decide. The real request that follows is
    // still checked in full.
    cors.preflight = [this](const HttpRequest &request) -> std::optional<HttpResponse> {
        if (!running_) return hubEmpty(503);
        if (!peerAllowed(request.peerAddress)) return hubError(403, kPeerRefusedText);
        return hubEmpty(204);
    };
    server->setCors(std::move(cors));
    const common::http::Handler fallback = [this](HttpRequest request) { return handle(std::move(request)); };
    server->setFallback(fallback);
    server->webSocket(
        QStringLiteral("/api/lan/ws"),
        [this](QWebSocket *socket, const HttpRequest &request) { openSocket(socket, request); },
        [this](HttpRequest request) { return checkUpgrade(std::move(request)); });

    bool bound = false;
    // Candidates are tried in order and the first that binds wins: with 9600 taken, 9605 is next.
    // A worker therefore cannot assume the port.
    for (quint16 candidate : options_.ports) {
        if (server->listen(options_.bindAddress, {candidate})) {
            bound = true;
            break;
        }
        qWarning().noquote() << "[DesktopLanHubServer] Port " + QString::number(candidate) + " is unavailable (" +
                                    server->errorString() + "). Trying next candidate...";
    }
    starting_ = false;
    // Failing to bind throws nothing; the caller learns of it from runningChanged(false) or
    // isRunning(). The unbound server is dropped here and a later start() begins anew.
    if (!bound) {
        qWarning().noquote() << "[DesktopLanHubServer] Failed to bind any port.";
        running_ = false;
        emit runningChanged(false);
        co_return;
    }
    // http_ is set before the signal, so a listener that reads port() in its slot gets the bound
    // port and not the 9600 fallback.
    http_ = std::move(server);
    running_ = true;
    emit runningChanged(true);
    qInfo().noquote() << "[DesktopLanHubServer] Successfully bound and listening on http://" +
                             options_.bindAddress.toString() + u':' + QString::number(http_->port());
}

// Takes a stopped listener out of service without destroying it under a running handler. With
// requests in flight it waits in retired_ until handle() sees the last one end; with none it is
// deleted here.
void LanHubServer::retire(std::unique_ptr<common::http::HttpServer> server) {
    if (!server) return;
    server->stop();
    // Handlers still running belong to the server's connections: it goes
    // once they are done.
    retired_.push_back(std::move(server));
    if (inFlight_ == 0) retired_.clear();
}

// Can be called in any state: with no listener retire() returns at once, and during a load the
// raised stops_ makes start() notice. It does not wait for running handlers; clearAccountData()
// and stopAndWait() do that. Parked handshakes are dropped so they cannot be used after a restart.
void LanHubServer::stop() {
    ++stops_;
    running_ = false;
    emit runningChanged(false);
    sockets_.disconnectAll();
    handshakes_.clear();
    retire(std::move(http_));
    qInfo().noquote() << "[DesktopLanHubServer] Stopped";
}

QCoro::Task<void> LanHubServer::clearAccountData() {
    stop();
    const std::shared_ptr<bool> alive = alive_;
    // Waits without a time limit: a handler still running could write account data back after the
    // parts were cleared. The loop is needed because requestEnded fires for each request, not just
    // the last.
    while (*alive && inFlight_ > 0)
        co_await qCoro(this, &LanHubServer::requestEnded);
    if (!*alive) co_return;
    retired_.clear();
    for (HubPart *part : parts_)
        part->clearAccountData();
    guard_.verifier().clear();
    network_.reset();
}

// Like the wait in clearAccountData(), but bounded and without clearing anything. Each turn waits
// for the time left, so several requests ending one by one do not stretch the total beyond the
// limit.
QCoro::Task<bool> LanHubServer::stopAndWait(std::chrono::milliseconds limit) {
    stop();
    const std::shared_ptr<bool> alive = alive_;
    const QDeadlineTimer deadline(limit);
    while (*alive && inFlight_ > 0 && !deadline.hasExpired())
        co_await qCoro(this, &LanHubServer::requestEnded, std::chrono::milliseconds(deadline.remainingTime()));
    // alive is tested first: if the server was destroyed during the wait, inFlight_ is not read
    // and the result is false.
    co_return *alive &&inFlight_ == 0;
}

void LanHubServer::broadcastEvent(const LanEventPayload &event) {
    // A cloud event of another branch (the station may follow them all)
    // is for the station only.
    const QString own = guard_.scope().branchId;
    if (event.branchId.isEmpty() || event.branchId == own) sockets_.broadcast(event);
    emit eventReceived(event);
}

// Checks the sockets one after another, and a tick that comes while a round is still waiting on
// the cloud is skipped. A socket whose check throws stays open until the next round.
QCoro::Task<void> LanHubServer::recheckSockets() {
    if (recheckingSockets_) co_return;
    recheckingSockets_ = true;
    const std::shared_ptr<bool> alive = alive_;
    // Asked again of the cloud once the answer is this old: no socket lives
    // on an answer older than the verifier's fresh window.
    const auto freshFor = std::chrono::duration_cast<std::chrono::milliseconds>(HubWorkerVerifier::kFreshFor) -
                          std::chrono::duration_cast<std::chrono::milliseconds>(kSocketRecheckEvery);
    // A snapshot, because sockets may open or close while a check is suspended.
    const std::vector<HubWebSocketManager::Held> current = sockets_.held();
    for (const HubWebSocketManager::Held &held : current) {
        HubWorkerVerifier::Outcome outcome;
        std::optional<QString> failure;
        try {
            outcome = co_await guard_.verifier().verify(held.token, freshFor);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!*alive) co_return;
        if (failure) {
            qWarning().noquote() << "[DesktopLanHubServer] Socket check failed: " + common::log::quoted(*failure);
            continue;
        }
        if (!outcome.identity) {
            // The cloud says the token is gone (signed out, account closed).
            sockets_.closeClient(held.key, held.socket, HubSecurityGuard::kInvalidAuthText);
            continue;
        }
        // The caller is rebuilt from the new identity but keeps the socket's device id. Scope is
        // judged before rights, and a caller that passes both replaces the stored one, so changed
        // roles take effect without reconnecting.
        const HubCaller caller = HubSecurityGuard::callerOf(*outcome.identity, held.caller.deviceId);
        if (const std::optional<QString> refusal = guard_.recheck(caller)) {
            sockets_.closeClient(held.key, held.socket, *refusal);
        } else if (!caller.hasAnyPermission(hub_rights::socketRights())) {
            sockets_.closeClient(held.key, held.socket, kNotPermittedText);
        } else {
            sockets_.refreshCaller(held.key, held.socket, caller);
        }
    }
    recheckingSockets_ = false;
}

// Judges the stored callers against the new scope at once, without asking the cloud. The guard
// must already hold the new scope when this is called.
void LanHubServer::scopeChanged() {
    sockets_.recheck([this](const HubCaller &caller) { return guard_.recheck(caller); }, guard_.scope().branchId);
    emit servedScopeChanged();
}

void LanHubServer::notifyOrdersChanged() { emit ordersChanged(); }

// Answered before any token is checked, so whatever is added here is readable by each peer that
// passes the address check. Vendor and branch are null, not empty text, while unset.
HttpResponse LanHubServer::health() {
    const HubScope &scope = guard_.scope();
    Json body = Json::object();
    body["status"] = "ok";
    // Workers send their token only to an endpoint that says it is a hub.
    body["role"] = "hub";
    body["host_name"] = (options_.hostName ? options_.hostName() : QStringLiteral("Qiro POS Hub")).toStdString();
    // The proof signs this same id.
    body["device_id"] = reportedDeviceId().toStdString();
    body["vendor_id"] = scope.vendorId.isEmpty() ? Json(nullptr) : Json(scope.vendorId.toStdString());
    body["branch_id"] = scope.branchId.isEmpty() ? Json(nullptr) : Json(scope.branchId.toStdString());
    body["port"] = port();
    Json ips = Json::array();
    for (const QString &ip : localIpAddressesCached())
        ips.push_back(ip.toStdString());
    body["ip_addresses"] = ips;
    body["connected_clients"] = sockets_.connectedCount();
    body["timestamp"] = lanLocalIsoText(clock_.now()).toStdString();
    return HttpResponse::json(200, QByteArray::fromStdString(common::json::dumpOrdered(body)));
}

// Vendor "v1" gives "hub_v1"; without a vendor it is "hub_pos". health() and proveStation() must
// both use this, so a worker can match the two replies.
QString LanHubServer::reportedDeviceId() const {
    const QString &vendor = guard_.scope().vendorId;
    return vendor.isEmpty() ? QStringLiteral("hub_pos") : QStringLiteral("hub_") + vendor;
}

// Signs a worker's random challenge together with the address it dialled, so the worker can tell
// this hub from another machine before sending its token. Malformed input gets 400, an address
// that is not the hub's 403, and a hub without a key or vendor 503.
HttpResponse LanHubServer::proveStation(const HttpRequest &request) {
    namespace lenient = common::json::lenient;
    static const QString kBadText = QStringLiteral("درخواست اثبات هاب نامعتبر است.");
    static const QString kNotOwnText = QStringLiteral("این نشانی از آنِ این هاب نیست.");
    static const QString kNotReadyText = QStringLiteral("هاب هنوز آماده اثبات هویت خود نیست.");
    const Json body = readHubBody(request);
    const QString challengeText = lenient::textOr(body, "challenge");
    // Strict decoding: by default Qt skips characters outside the alphabet, and a damaged
    // challenge could still decode to something.
    const auto challenge =
        QByteArray::fromBase64Encoding(challengeText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QHostAddress host(lenient::textOr(body, "host"));
    if (!challenge || challenge.decoded.size() != hub_proof::kChallengeBytes ||
        host.protocol() != QAbstractSocket::IPv4Protocol)
        return hubError(400, kBadText);
    // Only an address of this hub is signed: a copy that hands the challenge
    // on gets its own address refused, and ours does not match what the worker dialled.
    bool own = false;
    if (host.isLoopback()) {
        bool isV4 = false;
        const QHostAddress peer(request.peerAddress.toIPv4Address(&isV4));
        own = isV4 ? peer.isLoopback() : request.peerAddress.isLoopback();
    } else {
        for (const HubNetworkAddress &a : networkCached())
            if (a.ip.isEqual(host, QHostAddress::ConvertV4MappedToIPv4)) own = true;
        if (options_.bindAddress.isEqual(host, QHostAddress::ConvertV4MappedToIPv4)) own = true;
    }
    if (!own) {
        qWarning().noquote() << "[DesktopLanHubServer] Refused to prove itself for another address: " +
                                    common::log::quoted(host.toString());
        return hubError(403, kNotOwnText);
    }
    const HubScope &scope = guard_.scope();
    if (!stationKey_ || scope.vendorId.isEmpty()) return hubError(503, kNotReadyText);
    const QString deviceId = reportedDeviceId();
    // The address is signed and returned in QHostAddress's own spelling, not as the worker sent
    // it, so the signed text and the "host" field agree.
    const QString hostText = host.toString();
    const QByteArray signed_ =
        hub_proof::message(scope.vendorId, scope.branchId, deviceId, hostText, challenge.decoded);
    Json answer = Json::object();
    answer["device_id"] = deviceId.toStdString();
    answer["vendor_id"] = scope.vendorId.toStdString();
    answer["branch_id"] = scope.branchId.isEmpty() ? Json(nullptr) : Json(scope.branchId.toStdString());
    answer["host"] = hostText.toStdString();
    answer["public_key"] = stationKey_->publicKeyText().toStdString();
    answer["signature"] = stationKey_->sign(signed_).toStdString();
    return HttpResponse::json(200, QByteArray::fromStdString(common::json::dumpOrdered(answer)));
}

// Wraps route() with the running and peer checks and the in-flight count. Requests turned away
// before the count is raised do not hold up a waiting sign-out or exit.
QCoro::Task<HttpResponse> LanHubServer::handle(HttpRequest request) {
    if (!running_) co_return hubEmpty(503);
    if (!peerAllowed(request.peerAddress)) {
        qWarning().noquote() << "[DesktopLanHubServer] Refused a peer outside the hub's networks: " +
                                    request.peerAddress.toString();
        co_return hubError(403, kPeerRefusedText);
    }
    ++inFlight_;
    const std::shared_ptr<bool> alive = alive_;
    HttpResponse response;
    try {
        response = co_await route(std::move(request));
    } catch (const std::exception &e) {
        // route() turns a handler's exceptions into answers itself; this catches what is thrown
        // before that, such as a proof body that is not JSON.
        response = hubFailure(e);
    }
    if (*alive) {
        // The count drops before requestEnded is emitted, since the waiting coroutines read it
        // again when they wake.
        --inFlight_;
        if (inFlight_ == 0 && !running_) retired_.clear();
        emit requestEnded();
    }
    co_return response;
}

QCoro::Task<HttpResponse> LanHubServer::route(HttpRequest request) {
    // The path as sent: no decoding, no trailing "/" trimmed.
    const QString path = QString::fromUtf8(request.rawPath);
    if (path == QLatin1String("/api/lan/health")) co_return health();
    // Unauthenticated like the health route: a worker asks it before any token goes here.
    if (path == hub_proof::kRoute && request.method.toUpper() == "POST") co_return proveStation(request);

    // Admission comes before the lookup, so a request without a valid token gets 403 for an
    // unknown path too and does not learn which routes exist.
    const HubAdmission admission = co_await guard_.validateHttpRequest(request);
    if (!admission.caller) co_return hubError(403, admission.refusal);

    const QStringList parts = hubSegments(path);
    const Route *match = nullptr;
    QHash<QString, QString> params;
    for (const Route &r : routes_) {
        if (r.method != request.method.toUpper()) continue;
        // For patterns with laterPartsIgnored the request may be longer:
        // "/api/lan/tables/7/action/x" has seven parts and still fits the six of
        // "/api/lan/tables/{id}/action".
        if (r.laterPartsIgnored ? parts.size() < r.segments.size() : parts.size() != r.segments.size()) continue;
        QHash<QString, QString> found;
        bool ok = true;
        for (qsizetype i = 0; ok && i < r.segments.size(); ++i) {
            const QString &want = r.segments[i];
            if (isParamSegment(want)) {
                // An empty part does not fill a parameter: "/api/lan/tables//action" does not
                // match "{id}".
                if (parts[i].isEmpty())
                    ok = false;
                else
                    found.insert(want.mid(1, want.size() - 2), parts[i]); // the id as sent
            } else if (want != parts[i]) {
                ok = false;
            }
        }
        if (!ok) continue;
        // A literal segment wins over a parameter at the first difference;
        // with none, the route that reads more of the path.
        if (match) {
            // Example: for ".../tables/open/action", a pattern with literal "open" beats one with
            // "{id}", whichever was added first. If literals and parameters line up, the longer
            // pattern wins, and on equal length the earlier one stays.
            const qsizetype common = std::min(r.segments.size(), match->segments.size());
            std::optional<bool> better;
            for (qsizetype i = 0; !better && i < common; ++i) {
                const bool mineLiteral = !isParamSegment(r.segments[i]);
                const bool theirsLiteral = !isParamSegment(match->segments[i]);
                if (mineLiteral != theirsLiteral) better = mineLiteral;
            }
            if (!better.value_or(r.segments.size() > match->segments.size())) continue;
        }
        match = &r;
        params = std::move(found);
    }
    if (!match) co_return hubError(404, kNotFoundText);
    if (!admission.caller->hasAnyPermission(match->anyOf)) co_return hubError(403, kNotPermittedText);
    request.pathParams = params;
    request.routePattern = match->path;
    // Copied out of the table: add() may replace or move the entry while the handler is suspended,
    // and a coroutine lambda reads its captures from the function object, which must outlive it.
    const HubHandler handler = match->handler;
    const HubCaller caller = *admission.caller;
    std::optional<HttpResponse> failure;
    try {
        // Every route answers for the hub's own branch only.
        hubRequestBranch(request, guard_.scope());
        HttpResponse response = co_await handler(std::move(request), caller);
        co_return response;
    } catch (const std::exception &e) {
        failure = hubFailure(e);
    }
    co_return *failure;
}

// Returns nullopt to let the upgrade go on, or the response that refuses it. Token, rights and
// socket limits are settled here, while a plain HTTP status can still be sent.
QCoro::Task<std::optional<HttpResponse>> LanHubServer::checkUpgrade(HttpRequest request) {
    if (!running_) co_return hubEmpty(503);
    if (!peerAllowed(request.peerAddress)) co_return hubError(403, kPeerRefusedText);
    const HubAdmission admission = co_await guard_.validateWebSocketHandshake(request);
    if (!admission.caller) {
        qWarning().noquote() << "[DesktopLanHubServer] Rejected WS connection: " + admission.refusal;
        co_return hubError(403, admission.refusal);
    }
    if (!admission.caller->hasAnyPermission(hub_rights::socketRights())) {
        qWarning().noquote() << "[DesktopLanHubServer] Rejected WS connection: no right to the hub's data";
        co_return hubError(403, kNotPermittedText);
    }
    // Asked again because the hub may have stopped while the guard was waiting.
    if (!running_) co_return hubEmpty(503);
    const QString key = sockets_.keyOf(socketDevice(request));
    if (const std::optional<QString> refusal = sockets_.admit(key, *admission.caller)) {
        qWarning().noquote() << "[DesktopLanHubServer] Rejected WS connection for " + common::log::quoted(key) + ": " +
                                    *refusal;
        // 409 means the device id is in use by another connection; the remaining refusals of
        // admit() are answered with 429.
        co_return hubError(refusal == HubWebSocketManager::kDeviceTakenText ? 409 : 429, *refusal);
    }
    handshakes_.insert(hubPeerKey(request), *admission.caller);
    co_return std::nullopt;
}

void LanHubServer::openSocket(QWebSocket *socket, const HttpRequest &request) {
    const QString peer = hubPeerKey(request);
    // take() removes the entry, so one admission opens one socket. Without an entry, for instance
    // after stop() cleared them, the socket is closed as unauthenticated.
    const std::optional<HubCaller> caller =
        handshakes_.contains(peer) ? std::optional<HubCaller>(handshakes_.take(peer)) : std::nullopt;
    if (!running_) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, HubWebSocketManager::kShutdownReason);
        return;
    }
    // Admitted under a scope that has changed since: check again.
    const std::optional<QString> refusal =
        caller ? guard_.recheck(*caller) : std::optional<QString>(HubSecurityGuard::kInvalidAuthText);
    if (refusal) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, *refusal);
        return;
    }
    // The token stays with the socket (in memory) for its later checks.
    sockets_.addClient(socketDevice(request), socket, *caller, request.queryValue(u"token").trimmed());
}

// Describes the worker from its query. Called at the handshake for the key and again at opening
// for the record, so the device id must come out the same from the same request. Vendor and branch
// are taken from the scope; rights are judged on the caller, not on these fields.
LanDeviceInfo LanHubServer::socketDevice(const HttpRequest &request) const {
    const auto query = [&request](const char16_t *name, const QString &fallback) {
        const QString v = request.queryValue(QStringView(name));
        return v.isEmpty() ? fallback : v;
    };
    // Unlike the helper above, this keeps a parameter sent empty as empty text and gives nullopt
    // just when it is absent.
    const auto optionalQuery = [&request](const char16_t *name) -> std::optional<QString> {
        if (!request.hasQuery(QStringView(name))) return std::nullopt;
        return request.queryValue(QStringView(name));
    };
    bool isV4 = false;
    const quint32 v4 = request.peerAddress.toIPv4Address(&isV4);
    const QString ip = isV4 ? QHostAddress(v4).toString() : request.peerAddress.toString();
    LanDeviceInfo device;
    // Absent: named after the peer; sent empty: the manager keys it by address and time.
    device.deviceId =
        request.hasQuery(u"device_id") ? request.queryValue(u"device_id") : QStringLiteral("worker_") + ip;
    device.deviceName = query(u"device_name", QStringLiteral("Worker Handheld"));
    device.platform = query(u"platform", QStringLiteral("mobile"));
    device.ipAddress = ip;
    device.port = port();
    device.role = LanDeviceRole::worker;
    device.status = LanDeviceStatus::connected;
    // Checked against the scope at the handshake: the hub's own.
    device.vendorId = guard_.scope().vendorId;
    device.branchId = guard_.scope().branchId;
    device.employeeId = optionalQuery(u"employee_id");
    device.employeeName = optionalQuery(u"employee_name");
    device.lastSeenAt = clock_.now().toLocalTime();
    device.isSameVendor = true;
    device.isSameBranch = true;
    return device;
}

} // namespace qiro::app::lan
