/*
 * Keeps a worker connected to one LAN hub and carries its orders, payments and events. A
 * connection passes fixed stages: the health check in verifyHub(), the signed challenge in
 * proveHub(), and then the WebSocket, whose URL carries the token. Only after all three does
 * connectTo() record the hub as verified, and send() refuses to work without that. The hub is then
 * pinned in memory and preferences, and timers, discovery and app events lead back to that pinned
 * endpoint after a loss. Events from the socket update cached lists before they are passed on as
 * signals. Coroutines hold a copy of alive_ and test it after a wait, because this object may be
 * destroyed meanwhile.
 */
#include "features/lan/worker/hub_worker_client.h"

#include "common/async/spawn.h"
#include "common/json/json.h"
#include "common/json/lenient_lists.h"
#include "core/networking/api_path.h"
#include "core/networking/reply_wait.h"
#include "core/storage/shared_preferences.h"
#include "features/lan/hub/hub_station_proof.h"
#include "features/lan/worker/lan_event_notices.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QUuid>

#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

// Why a verified hub turned the socket down ("error" of its answer), empty
// when it gave none. QWebSocket drops a refused handshake's body, so the
// handshake is asked once more over plain TCP and only its answer is read.
QCoro::Task<QString> socketRefusal(QUrl url, std::chrono::milliseconds limit) {
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer watch;
    watch.start();
    // One limit covers connecting and reading together. With a limit of 3000 ms and 1200 ms used,
    // the next wait gets 1800 ms; once the time is over the result is 0 and never negative.
    const auto left = [&] {
        return std::max(limit - std::chrono::milliseconds(watch.elapsed()), std::chrono::milliseconds(0));
    };
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    // The state is tested before waiting, as a socket that is already connected would not emit the
    // signal again. It is tested once more after the wait, which also ends on a timeout.
    if (socket.state() != QAbstractSocket::ConnectedState) {
        co_await qCoro(&socket, &QTcpSocket::connected, left());
        if (socket.state() != QAbstractSocket::ConnectedState) co_return {};
    }
    // What remains of the URL is the path and the query. The hub thus judges the same request that
    // it turned down as a WebSocket, so the reason it gives fits that refusal.
    const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + url.host().toUtf8() + ':' + QByteArray::number(url.port()) +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: cWlyby1yZWZ1c2FsLWtleQ==\r\n"
                 "Sec-WebSocket-Version: 13\r\n\r\n");
    // Bounds the memory an answer can take. The loop stops asking for more once this much has
    // arrived, whatever length the header announced.
    constexpr qsizetype kMaxAnswer = 64 * 1024;
    QByteArray answer;
    qsizetype bodyAt = -1;
    // -1 means that no Content-Length was seen. The answer then ends when the hub closes the
    // connection, when the time is over or at the size bound.
    qsizetype length = -1;
    while (answer.size() < kMaxAnswer) {
        answer += socket.readAll();
        // The headers are examined once, when the blank line that ends them first appears. If it
        // starts at byte 120, the body begins at 124, after the four bytes of the separator.
        if (bodyAt < 0 && (bodyAt = answer.indexOf("\r\n\r\n")) >= 0) {
            bodyAt += 4;
            // A socket the hub accepts after all is no refusal.
            if (!answer.startsWith("HTTP/1.1 4") && !answer.startsWith("HTTP/1.0 4")) co_return {};
            for (const QByteArray &line : answer.left(bodyAt).split('\n'))
                if (line.trimmed().toLower().startsWith("content-length:"))
                    length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        // The body is complete when enough bytes follow the headers: with a body start of 124 and
        // a length of 40, that is at 164 bytes in all.
        if (bodyAt >= 0 && length >= 0 && answer.size() - bodyAt >= length) break;
        // This test stands after readAll(), so bytes that came just before the hub closed the
        // connection are still taken into the answer.
        if (socket.state() != QAbstractSocket::ConnectedState || left() <= std::chrono::milliseconds(0)) break;
        co_await qCoro(&socket, &QTcpSocket::readyRead, left());
    }
    socket.abort();
    if (bodyAt < 0) co_return {};
    try {
        // A length of -1 makes mid() take the rest of the buffer. A body cut short or not JSON
        // throws, and the caller gets an empty reason as if none had been given.
        const Json body = common::json::parseStrict(answer.mid(bodyAt, length >= 0 ? length : -1));
        co_return lenient::textForm(body, "error").value_or(QString()).trimmed();
    } catch (const std::exception &) {
        co_return {};
    }
}

bool isUnsetHost(const QString &ip) { return ip.isEmpty() || ip == QLatin1String("0.0.0.0"); }

// The local day an order belongs to, from the first time it carries.
std::optional<QDate> orderDay(const Json &order) {
    // A key that is missing, empty or unreadable passes the choice on to the next one. The time is
    // converted before the date is taken: 22:30 UTC is 02:00 of the next day at +03:30, and the
    // order belongs to that next day.
    for (const char *key : {"placed_at", "created_at", "updated_at"}) {
        const auto text = lenient::textForm(order, key);
        if (!text || text->isEmpty()) continue;
        const QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (t.isValid()) return t.toLocalTime().date();
    }
    return std::nullopt;
}

} // namespace

// Throws when the body is not strict JSON. Callers choose for themselves whether this reaches
// their own caller or becomes an empty result.
Json HubWorkerClient::RawReply::json() const { return common::json::parseStrict(body); }

// The clock and discovery are kept as references and must outlive this client. The preferences may
// be null, in which case nothing is remembered beyond this object. Nothing connects here:
// initAutoConnect(), a user's choice or another trigger starts that.
HubWorkerClient::HubWorkerClient(common::Clock &clock, LanDiscoveryService &discovery, SharedPreferences *prefs,
                                 LanWorkerIdentity identity, std::function<bool()> isHubStation,
                                 LanWorkerOptions options, QObject *parent)
    : QObject(parent),
      clock_(clock),
      discovery_(discovery),
      prefs_(prefs),
      identity_(std::move(identity)),
      isHubStation_(std::move(isHubStation)),
      options_(std::move(options)),
      http_(std::make_unique<QNetworkAccessManager>()) {
    // Hub traffic stays on the LAN: never through a proxy.
    http_->setProxy(QNetworkProxy::NoProxy);
    connect(&discovery_, &LanDiscoveryService::devicesChanged, this,
            [this](const std::vector<LanDeviceInfo> &devices) { onDevicesChanged(devices); });
}

HubWorkerClient::~HubWorkerClient() {
    // A flush queued on the event loop would not run once this object is gone, so lists not yet
    // written are saved now, while the members they need still exist.
    flushOrderLists();
    *alive_ = false;
    // With this flag set, nothing called during the teardown can schedule another reconnect.
    manualDisconnect_ = true;
    heartbeat_.reset();
    reconnect_.reset();
    dropSocket();
}

// Creates the id once and returns the stored one from then on. An empty stored value counts as
// missing and is replaced.
QString HubWorkerClient::installationDeviceId(SharedPreferences &prefs) {
    const auto kept = prefs.getString(kDeviceIdKey);
    if (kept && !kept->isEmpty()) return *kept;
    const QString id = QStringLiteral("lan_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    prefs.setString(kDeviceIdKey, id);
    return id;
}

QString HubWorkerClient::idPath(const QString &prefix, const QString &id, const QString &suffix) {
    return prefix + apiPathSegment(id) + suffix;
}

// These ports belong to print agents. Both verifyHub() and connectTo() leave them out, so an
// agent's port is not probed as a hub.
bool HubWorkerClient::isAgentPort(int port) const {
    return std::find(LanWorkerOptions::kPrintAgentPorts.begin(), LanWorkerOptions::kPrintAgentPorts.end(), port) !=
           LanWorkerOptions::kPrintAgentPorts.end();
}

bool HubWorkerClient::reconnectPending() const { return reconnect_ && reconnect_->isActive(); }

// An empty URL means that no request may be sent. That covers the connecting state too: while
// another hub is tried, requests are held back even if an older verified socket is still open.
QUrl HubWorkerClient::hubUrl() const {
    if (state_ != LanConnectionState::connected || !verified_ || !connectedHub_) return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(connectedHub_->ipAddress);
    url.setPort(connectedHub_->port);
    return url;
}

// Listeners hear of real changes only. The new state is stored before the signal, so a slot that
// asks this client for its state gets the new value.
void HubWorkerClient::setState(LanConnectionState state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

// Automatic connecting is on unless a stored false says otherwise; a missing value or missing
// preferences count as on.
bool HubWorkerClient::autoConnectOn() const { return !prefs_ || prefs_->getBool(kAutoConnectKey).value_or(true); }

// ---- verification ----

QCoro::Task<std::optional<LanDeviceInfo>> HubWorkerClient::verifyHub(QString host, int port) {
    // The first of two checks, made without sending a token. An empty result covers every failure
    // alike, from no answer to another branch, so callers can't tell the reasons apart.
    if (host.isEmpty() || port <= 0 || isAgentPort(port)) co_return std::nullopt;
    // The shared flag outlives this object, so after the wait it can be read even if the client is
    // gone. It has to be tested before any member is touched.
    const std::shared_ptr<bool> alive = alive_;
    const LanHealthReply reply = co_await discovery_.probeHealth(host, port, options_.probeLimit);
    if (!*alive || reply.status != 200 || !reply.body.is_object()) co_return std::nullopt;
    const Json &body = reply.body;
    if (lenient::textForm(body, "role") != QStringLiteral("hub")) co_return std::nullopt;
    // The account is read after the probe, so an answer that comes late is compared with the
    // vendor and branch in force now.
    const std::optional<QString> vendor = identity_.vendorId ? identity_.vendorId() : std::nullopt;
    const std::optional<QString> branch = identity_.branchId ? identity_.branchId() : std::nullopt;
    const std::optional<QString> theirVendor = lenient::textForm(body, "vendor_id");
    // This worker's own vendor must be known. Without the first two tests, a worker with no vendor
    // and a hub that names none would count as a match.
    if (!vendor || vendor->isEmpty() || theirVendor != vendor) co_return std::nullopt;
    const std::optional<QString> theirBranch = lenient::textForm(body, "branch_id");
    if (!LanDeviceInfo::calculateIsSameBranch(branch, theirBranch)) co_return std::nullopt;
    LanDeviceInfo hub;
    // A health reply without an id still yields a hub, under this fixed id. It has to match the id
    // in the station's proof later, or proveHub() turns it down.
    hub.deviceId = lenient::textForm(body, "device_id").value_or(QStringLiteral("hub_pos"));
    hub.deviceName = lenient::textForm(body, "host_name").value_or(QStringLiteral("هاب مرکزی"));
    hub.platform = QStringLiteral("desktop");
    hub.ipAddress = host;
    hub.port = port; // the port that answered, not what the reply says
    hub.role = LanDeviceRole::hub;
    hub.status = LanDeviceStatus::connected;
    hub.vendorId = theirVendor;
    hub.branchId = theirBranch;
    hub.latencyMs = reply.latencyMs;
    hub.lastSeenAt = clock_.now().toLocalTime();
    hub.isSameVendor = true;
    hub.isSameBranch = true;
    co_return hub;
}

Json HubWorkerClient::ProvenKey::toJson() const {
    return Json::object({{"device_id", deviceId.toStdString()},
                         {"public_key", publicKey.toStdString()},
                         {"vendor_id", vendorId.toStdString()},
                         {"branch_id", branchId.toStdString()}});
}

std::optional<HubWorkerClient::ProvenKey> HubWorkerClient::ProvenKey::fromJson(const Json &json) {
    ProvenKey k;
    k.deviceId = lenient::textOr(json, "device_id");
    k.publicKey = lenient::textOr(json, "public_key");
    k.vendorId = lenient::textOr(json, "vendor_id");
    k.branchId = lenient::textOr(json, "branch_id");
    // The branch may be empty, but a record without device, key or vendor can't be compared in
    // proveHub() and is treated as no record.
    if (k.deviceId.isEmpty() || k.publicKey.isEmpty() || k.vendorId.isEmpty()) return std::nullopt;
    return k;
}

// The copy in memory comes first, then the stored one. A stored value that can't be parsed counts
// as no key, so a damaged preference leads to a refused proof and not to an exception.
std::optional<HubWorkerClient::ProvenKey> HubWorkerClient::pinnedKey() const {
    if (pinnedKey_) return pinnedKey_;
    if (!prefs_) return std::nullopt;
    const auto saved = prefs_->getString(kHubKeyKey);
    if (!saved || saved->isEmpty()) return std::nullopt;
    try {
        return ProvenKey::fromJson(common::json::parseStrict(saved->toUtf8()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<HubWorkerClient::ProvenKey>> HubWorkerClient::proveHub(LanDeviceInfo candidate,
                                                                                 HubKeysAnswer cloud) {
    // The second check: the station has to sign a new challenge with a key this worker already
    // trusts. Vendor, device, branch and address are bound into the signed message, so a proof
    // made for another station or address does not fit.
    const QString vendor = identity_.vendorId ? identity_.vendorId().value_or(QString()) : QString();
    const QHostAddress address(candidate.ipAddress);
    if (vendor.isEmpty() || address.protocol() != QAbstractSocket::IPv4Protocol) co_return std::nullopt;
    // The parsed address is written back as text, which gives it one fixed form. The same text is
    // dialled, sent as "host", compared with the reply and used in the signed message.
    const QString host = address.toString();
    const QString branch = candidate.branchId.value_or(QString());
    // The cloud's list decides when it answers (a key it dropped is trusted
    // no more); without it only the key this worker saw proved before.
    QStringList trusted;
    // An answered list is final even when it is empty or lacks this device: the pinned key is not
    // consulted then. If the list names several keys for the device, any of them may sign.
    if (cloud.answered) {
        for (const HubStationKeyRecord &k : cloud.keys)
            if (k.deviceId == candidate.deviceId) trusted << k.publicKey;
    } else if (const std::optional<ProvenKey> pin = pinnedKey();
               pin && pin->deviceId == candidate.deviceId && pin->vendorId == vendor && pin->branchId == branch) {
        trusted << pin->publicKey;
    }
    // Without a trusted key no reply could pass, so the station isn't even asked.
    if (trusted.isEmpty()) {
        qDebug().noquote() << "[LanWorkerClient] No station key is known for " + candidate.deviceId + " at " + host +
                                  u':' + QString::number(candidate.port) +
                                  (cloud.answered ? QStringLiteral(" (the cloud lists %1)").arg(cloud.keys.size())
                                                  : QStringLiteral(" (the cloud is away)"));
        co_return std::nullopt;
    }
    // The challenge is made for this one request and goes into the message that is verified. A
    // signature over an earlier challenge therefore fails.
    const QByteArray challenge = hub_proof::randomChallenge();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(candidate.port);
    url.setPath(hub_proof::kRoute);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Signing gets at least 1500 ms, however short the probe limit is: a limit of 800 gives 1500,
    // and one of 3000 stays 3000.
    request.setTransferTimeout(
        static_cast<int>(std::max(options_.probeLimit, std::chrono::milliseconds(1500)).count()));
    const Json body = Json::object({{"challenge", challenge.toBase64().toStdString()}, {"host", host.toStdString()}});
    const std::shared_ptr<bool> alive = alive_;
    // The reply is a child of the network manager and dies with it. The QPointer turns null in
    // that case, which the scope guard and the test after the wait both rely on.
    const QPointer<QNetworkReply> raw =
        http_->post(request, QByteArray::fromStdString(common::json::dumpOrdered(body)));
    const auto drop = qScopeGuard([&raw] {
        if (raw) raw->deleteLater();
    });
    // No limit of its own is needed for this wait, since the transfer timeout set above finishes
    // the reply.
    const std::optional<std::chrono::milliseconds> noLimit;
    co_await waitForReply(raw.data(), ReplyStage::Finished, clock_, noLimit);
    if (!*alive || !raw) co_return std::nullopt;
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Json answer;
    try {
        // A failed transfer leaves a body that can't be parsed as the expected object, so it ends
        // here or at the status test below, without a case of its own.
        answer = common::json::parseStrict(raw->readAll());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (status != 200 || !answer.is_object()) co_return std::nullopt;
    // All values are taken from the reply first and trusted only after the comparison below. The
    // key is returned so that connectTo() can pin it once the socket is open.
    ProvenKey key;
    key.deviceId = lenient::textOr(answer, "device_id");
    key.publicKey = lenient::textOr(answer, "public_key");
    key.vendorId = lenient::textOr(answer, "vendor_id");
    key.branchId = lenient::textOr(answer, "branch_id");
    const QString signature = lenient::textOr(answer, "signature");
    // What the health route said, the address dialled and this challenge, under a key the cloud vouches for.
    const bool sound =
        key.deviceId == candidate.deviceId && key.vendorId == vendor && key.branchId == branch &&
        lenient::textOr(answer, "host") == host && trusted.contains(key.publicKey) &&
        hub_proof::verify(key.publicKey, hub_proof::message(vendor, key.branchId, key.deviceId, host, challenge),
                          signature);
    if (!sound) {
        qWarning().noquote() << "[LanWorkerClient] " + host + u':' + QString::number(candidate.port) +
                                    " did not prove it is the branch's station; no token sent";
        co_return std::nullopt;
    }
    co_return key;
}

// ---- connection ----

QString HubWorkerClient::ownDeviceName() const {
    // The name the user chose wins; the identity's own name is used if there is no callback or it
    // returns an empty text.
    const QString named = identity_.userDeviceName ? identity_.userDeviceName() : QString();
    return named.isEmpty() ? identity_.deviceName : named;
}

// The identity callbacks are read at each call, so a new attempt uses the current token, branch
// and employee. A missing callback or value becomes an empty parameter and doesn't drop its name
// from the query. The result holds the token, so it must not be logged whole.
QUrl HubWorkerClient::socketUrl(const QString &host, int port) const {
    const auto read = [](const std::function<std::optional<QString>()> &f) {
        return f ? f().value_or(QString()) : QString();
    };
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/api/lan/ws"));
    const QString query = QStringLiteral("device_id=") + apiQueryValue(identity_.deviceId) +
                          QStringLiteral("&device_name=") + apiQueryValue(ownDeviceName()) +
                          QStringLiteral("&platform=") + apiQueryValue(identity_.platform) +
                          QStringLiteral("&vendor_id=") + apiQueryValue(read(identity_.vendorId)) +
                          QStringLiteral("&branch_id=") + apiQueryValue(read(identity_.branchId)) +
                          QStringLiteral("&employee_id=") + apiQueryValue(read(identity_.employeeId)) +
                          QStringLiteral("&token=") + apiQueryValue(read(identity_.accessToken));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QCoro::Task<bool> HubWorkerClient::openSocket(QWebSocket *socket, QUrl url, std::chrono::milliseconds limit) {
    // The caller owns the socket and this coroutine only borrows it. The guard shows after each
    // wait whether it still exists.
    QPointer<QWebSocket> guard(socket);
    socket->open(url);
    QElapsedTimer watch;
    watch.start();
    // Opening passes through several states, so one change is not yet a result. The loop waits
    // again with the time that is left until the socket is connected, drops back to unconnected or
    // uses up the limit.
    while (guard && socket->state() != QAbstractSocket::ConnectedState) {
        const auto left = limit - std::chrono::milliseconds(watch.elapsed());
        if (left <= std::chrono::milliseconds(0)) break;
        const auto changed = co_await qCoro(socket, &QWebSocket::stateChanged, left);
        if (!guard) co_return false;
        // A timeout gives no value in changed, and the next turn ends the loop through the time
        // test. A change back to unconnected is a refusal or an error and ends it at once, before
        // the limit.
        if (changed && socket->state() == QAbstractSocket::UnconnectedState) break;
    }
    if (!guard) co_return false;
    if (socket->state() == QAbstractSocket::ConnectedState) co_return true;
    // Aborting ends a handshake that is still under way, so a false result never leaves a socket
    // that connects later.
    socket->abort();
    co_return false;
}

QCoro::Task<void> HubWorkerClient::connectToHub(LanDeviceInfo hub) {
    // The choice is remembered before the attempt. If this fails and no hub has been pinned yet,
    // triggerReconnect() can try the picked hub again instead of scanning.
    picked_ = hub;
    // False allows the fallback ports too, because this call stands for a user's choice and not
    // for an automatic return.
    co_await connectTo(std::move(hub), false);
}

// Returns the hub of the last successful connection, from memory or else from the preferences. A
// record without a device id or a usable address is treated as none, since there would be nothing
// to compare or dial.
std::optional<LanDeviceInfo> HubWorkerClient::pinnedHub() const {
    if (pinned_) return pinned_;
    if (!prefs_) return std::nullopt;
    const auto saved = prefs_->getString(kLastHubKey);
    if (!saved || saved->isEmpty()) return std::nullopt;
    try {
        LanDeviceInfo hub = LanDeviceInfo::fromJson(common::json::parseStrict(saved->toUtf8()));
        if (hub.deviceId.isEmpty() || isUnsetHost(hub.ipAddress)) return std::nullopt;
        return hub;
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Failed to parse saved Hub JSON: " + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

bool HubWorkerClient::isPinned(const LanDeviceInfo &device) const {
    const std::optional<LanDeviceInfo> pin = pinnedHub();
    // All three must agree. The same device id at a new address or port is not the pinned hub.
    return pin && device.deviceId == pin->deviceId && device.ipAddress == pin->ipAddress && device.port == pin->port;
}

void HubWorkerClient::connectByItself(const LanDeviceInfo &device, const QString &why) {
    // Beacons and health replies are public: anything on the LAN can repeat
    // them. By itself this worker goes only to the device id at the address
    // and port it connected to before; any other hub waits for the user's choice.
    if (!isPinned(device)) {
        qDebug().noquote() << "[LanWorkerClient] Not connecting by itself to " + device.ipAddress + u':' +
                                  QString::number(device.port) + " (" + why + "): not the hub this device was given";
        return;
    }
    // True limits the attempt to the exact port, so an automatic connection doesn't go on to the
    // fallback ports.
    common::spawn(connectTo(device, true), QStringLiteral("[LanWorkerClient] ") + why);
}

// Runs one whole attempt: choose endpoints, probe them, prove and open them one by one, then
// commit the result. Members that describe the connection change only after a socket is open, so a
// failed attempt can leave an existing connection in place.
QCoro::Task<void> HubWorkerClient::connectTo(LanDeviceInfo hub, bool pinnedOnly) {
    // A station that is itself the hub must not become its own worker.
    if (isHubStation_ && isHubStation_()) {
        qDebug().noquote() << "[LanWorkerClient] Skipping connectToHub: current station is the Desktop LAN Hub";
        co_return;
    }
    // One attempt at a time. Later calls return silently and are not queued.
    if (connecting_ || state_ == LanConnectionState::connecting) co_return;
    // Asking for the endpoint already in use is a no-op, so repeated requests don't tear down a
    // working connection.
    if (state_ == LanConnectionState::connected && connectedHub_ && connectedHub_->ipAddress == hub.ipAddress &&
        connectedHub_->port == hub.port)
        co_return;
    // The steady clock is used, so setting the device's time neither blocks attempts nor lets them
    // follow each other too quickly.
    const auto now = clock_.steadyNow();
    if (lastAttempt_ && now - *lastAttempt_ < kAttemptGap) co_return;

    const std::shared_ptr<bool> alive = alive_;
    // clearAccountData() raises the member. A difference later in this method shows that the
    // account was cleared during a wait and that the attempt's result must be thrown away.
    const int generation = generation_;
    connecting_ = true;
    lastAttempt_ = now;
    setState(LanConnectionState::connecting);
    targetHub_ = hub;

    // Every candidate endpoint is checked first; only one that shows itself a
    // hub of this vendor and branch is sent the token.
    // Only the address given: another one (this machine's own loopback
    // included) may be anything that repeats the hub's public ids.
    QStringList hosts;
    if (!isUnsetHost(hub.ipAddress)) hosts << hub.ipAddress;
    // The given port comes first and fallback ports follow without repeats. With port 8080 and
    // fallbacks 8080 and 8081, the list is 8080, 8081.
    std::vector<int> ports{hub.port};
    if (!pinnedOnly)
        for (int p : options_.fallbackPorts)
            if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
    std::vector<std::pair<QString, int>> endpoints;
    for (const QString &host : hosts)
        for (int p : ports)
            if (!isAgentPort(p)) endpoints.emplace_back(host, p);

    // A QCoro task starts running as soon as it is created, so all probes are under way before the
    // first is awaited. The total wait is about that of the slowest probe and not the sum of them.
    std::vector<QCoro::Task<std::optional<LanDeviceInfo>>> probes;
    probes.reserve(endpoints.size());
    for (const auto &[host, p] : endpoints)
        probes.push_back(verifyHub(host, p));
    // The results are collected in the order of the endpoints, not of their arrival. The given
    // port is therefore preferred even if a fallback port answered sooner.
    std::vector<std::optional<LanDeviceInfo>> verified;
    for (auto &probe : probes)
        verified.push_back(co_await std::move(probe));
    if (!*alive) co_return;

    std::unique_ptr<QWebSocket> opened;
    std::optional<LanDeviceInfo> endpoint;
    std::optional<ProvenKey> proven;
    QString refusal;
    // The cloud is asked once for the attempt, and only when something answered as a hub.
    HubKeysAnswer keys;
    if (identity_.hubKeys &&
        std::any_of(verified.begin(), verified.end(), [](const auto &v) { return v.has_value(); })) {
        const QString keysBranch = identity_.branchId ? identity_.branchId().value_or(QString()) : QString();
        keys = co_await identity_.hubKeys(keysBranch);
        if (!*alive) co_return;
    }
    // Candidates are proved and opened one after another, and the first open socket ends the
    // search. After a change of generation the remaining ones are skipped, so no token goes out
    // for a cleared account.
    for (const auto &candidate : verified) {
        if (!candidate || generation != generation_) continue;
        std::optional<ProvenKey> key = co_await proveHub(*candidate, keys);
        if (!*alive) co_return;
        if (!key) {
            // The general text is only a placeholder: it is set if there is no reason yet, and
            // words from a hub replace it further down.
            if (refusal.isEmpty()) refusal = kUnprovenText;
            continue;
        }
        // The socket belongs to this attempt until it succeeds. A failed one is destroyed at the
        // end of its turn, and socket_ is untouched so far.
        auto socket = std::make_unique<QWebSocket>();
        socket->setProxy(QNetworkProxy::NoProxy);
        const QUrl url = socketUrl(candidate->ipAddress, candidate->port);
        QElapsedTimer tried;
        tried.start();
        const bool open = co_await openSocket(socket.get(), url, options_.socketLimit);
        if (!*alive) co_return;
        if (open) {
            opened = std::move(socket);
            endpoint = candidate;
            proven = std::move(key);
            break;
        }
        // Only a socket turned down is asked why: a hub that never answered is not waited for again.
        if ((refusal.isEmpty() || refusal == kUnprovenText) &&
            std::chrono::milliseconds(tried.elapsed()) < options_.socketLimit) {
            const QString why = co_await socketRefusal(url, options_.socketLimit);
            if (!*alive) co_return;
            if (!why.isEmpty()) refusal = why;
        }
        QUrl shown = url;
        shown.setQuery(QString()); // the query carries the token
        qDebug().noquote() << "[LanWorkerClient] Connection attempt to " + candidate->ipAddress + u':' +
                                  QString::number(candidate->port) + " failed: " + shown.toString();
    }

    // The account was cleared meanwhile, and clearAccountData() has already set the disconnected
    // state. Only this attempt's own socket and flag are left to clean up.
    if (generation != generation_) {
        if (opened) opened->close();
        connecting_ = false;
        co_return;
    }
    if (!opened) {
        qDebug().noquote() << "[LanWorkerClient] Failed to connect to Hub after trying candidate endpoints";
        connecting_ = false;
        // A hub that seemed to move but failed the check: the verified
        // connection still open stays in use.
        if (socket_ && verified_ && socket_->state() == QAbstractSocket::ConnectedState) {
            // The target goes back to the hub in use, and the state returns from connecting to
            // connected, which makes hubUrl() valid again for requests.
            targetHub_ = connectedHub_;
            setState(LanConnectionState::connected);
            co_return;
        }
        // Set before disconnectInternal(), because that emits stateChanged and listeners may read
        // the text at once. At most 300 characters of it are kept.
        refusal_ = refusal.left(300); // shown on the finder's card
        disconnectInternal();
        co_return;
    }
    // Starts from the requested hub, so its name and other details stay, and then takes over what
    // was actually verified: the endpoint that answered, its vendor and its branch.
    LanDeviceInfo connected = hub;
    connected.ipAddress = endpoint->ipAddress;
    connected.port = endpoint->port;
    connected.vendorId = endpoint->vendorId;
    connected.branchId = endpoint->branchId;
    connected.role = LanDeviceRole::hub;
    connected.status = LanDeviceStatus::connected;
    connected.isSameVendor = true;
    connected.isSameBranch = true;
    // The id the hub itself reports is the one pinned.
    if (!endpoint->deviceId.isEmpty()) connected.deviceId = endpoint->deviceId;
    // The old socket goes first, as adopt() overwrites socket_. dropSocket() also cuts its
    // signals, so its closing can't be mistaken for the loss of the new connection.
    dropSocket(); // an older socket of a moved hub: its end no longer counts
    adopt(std::move(opened));
    // The hub, its key and the verified flag are all set before saveHub() and setState().
    // saveHub() reads them, and slots of stateChanged may already ask for hubUrl().
    connectedHub_ = connected;
    targetHub_ = connected;
    provenKey_ = proven;
    verified_ = true;
    manualDisconnect_ = false;
    reconnectAttempts_ = 0;
    if (reconnect_) reconnect_->stop();
    picked_.reset(); // pinned from now on
    refusal_.clear();
    saveHub();
    lastLatencyMs_ = endpoint->latencyMs;
    setState(LanConnectionState::connected);
    discovery_.protectDevice(connected.deviceId);
    discovery_.touchDevice(connected.deviceId, lastLatencyMs_);
    qDebug().noquote() << "[LanWorkerClient] Connected to Desktop Hub at " + connected.ipAddress + u':' +
                              QString::number(connected.port);
    startHeartbeat();
    connecting_ = false;
    // Emitted last, when the heartbeat runs and the attempt is marked as finished, so a listener
    // can use the connection straight away.
    emit connectedTo(hubUrl());
}

// Takes ownership of an open socket and wires it up. The raw pointer in the closing handler is
// only compared: a signal from a socket that is no longer the current one is ignored.
void HubWorkerClient::adopt(std::unique_ptr<QWebSocket> socket) {
    socket_ = std::move(socket);
    QWebSocket *s = socket_.get();
    connect(s, &QWebSocket::textMessageReceived, this, [this](const QString &m) { handleMessage(m); });
    connect(s, &QWebSocket::disconnected, this, [this, s] {
        if (socket_.get() != s) return;
        qDebug().noquote() << "[LanWorkerClient] Hub WebSocket closed";
        disconnectInternal();
    });
}

// This can run inside the socket's own disconnected signal, so the object must not be deleted on
// the spot. Ownership is released, the signals to this client are cut, and deletion waits for the
// event loop.
void HubWorkerClient::dropSocket() {
    if (!socket_) return;
    QWebSocket *s = socket_.release();
    s->disconnect(this);
    s->close();
    s->deleteLater();
}

void HubWorkerClient::saveHub() {
    if (!connectedHub_) return;
    // The copies in memory are set even without preferences, so reconnecting within this run still
    // works.
    pinned_ = connectedHub_;
    if (provenKey_) pinnedKey_ = provenKey_;
    if (!prefs_) return;
    try {
        prefs_->setString(kLastHubKey, QString::fromStdString(common::json::dumpOrdered(connectedHub_->toJson())));
        if (provenKey_)
            prefs_->setString(kHubKeyKey, QString::fromStdString(common::json::dumpOrdered(provenKey_->toJson())));
        // A connection that succeeds turns automatic connecting back on, which undoes the false
        // stored by an earlier user disconnect.
        prefs_->setBool(kAutoConnectKey, true);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Failed to persist Hub info: " + QString::fromUtf8(e.what());
    }
}

void HubWorkerClient::startHeartbeat() {
    // A new timer replaces any earlier one, so one heartbeat belongs to the present connection.
    heartbeat_ = clock_.createTimer();
    heartbeat_->onTimeout([this] { ping(); });
    heartbeat_->start(kPingEvery);
}

void HubWorkerClient::ping() {
    if (!socket_ || state_ != LanConnectionState::connected) return;
    QElapsedTimer watch;
    watch.start();
    const qint64 sent = socket_->sendTextMessage(QStringLiteral("{\"type\":\"ping\"}"));
    // Nothing could be written, so the connection is treated as lost now, without waiting for the
    // socket to report that it closed.
    if (sent <= 0) {
        disconnectInternal();
        return;
    }
    lastLatencyMs_ = static_cast<int>(watch.elapsed());
    if (connectedHub_) discovery_.touchDevice(connectedHub_->deviceId, lastLatencyMs_);
}

// The common way out for a lost, failed or ended connection. connectedHub_ is left as it is, so
// the hub can still be shown while a reconnect is pending; disconnect() is what clears it.
void HubWorkerClient::disconnectInternal() {
    dropSocket();
    heartbeat_.reset();
    verified_ = false;
    setState(LanConnectionState::disconnected);
    if (!manualDisconnect_) scheduleReconnect();
}

void HubWorkerClient::scheduleReconnect() {
    // A pending timer is kept and not restarted. Several losses in a row thus can't push the next
    // attempt further and further away.
    if (manualDisconnect_ || !autoConnectOn() || reconnectPending()) return;
    const int n = reconnectAttempts_;
    ++reconnectAttempts_;
    // The delay doubles with each attempt and stops growing at the fifth: 3, 6, 12, 24 and 48
    // seconds, then 48 again. The shift is limited to 4, so a long outage can't overflow it.
    int seconds = std::clamp(3 * (1 << std::min(std::max(n, 0), 4)), 3, 60);
    // A hub this worker has met is looked for often: a station back from a
    // restart is found within seconds, and the orders held here go out.
    if (pinnedHub()) seconds = std::min(seconds, static_cast<int>(kKnownHubRetryCap.count()));
    qDebug().noquote() << QStringLiteral("[LanWorkerClient] Scheduling auto-reconnect in %1s (attempt #%2)")
                              .arg(seconds)
                              .arg(reconnectAttempts_);
    // The timer and its callback are created once and used again, since other methods only stop it
    // and do not discard it.
    if (!reconnect_) {
        reconnect_ = clock_.createTimer();
        reconnect_->onTimeout([this] { triggerReconnect(); });
    }
    reconnect_->start(std::chrono::seconds(seconds), true);
}

std::optional<LanDeviceInfo> HubWorkerClient::knownHubLike(const std::vector<LanDeviceInfo> &devices,
                                                           const LanDeviceInfo &reference) {
    // Only hubs: a print agent of the same vendor and branch (its health
    // names both) found before the hub would take every reconnect to an
    // address where no hub runs. The hub's own id comes before a namesake.
    const auto pick = [&](auto &&matches) -> std::optional<LanDeviceInfo> {
        for (const LanDeviceInfo &d : devices)
            if (d.role == LanDeviceRole::hub && d.isConnectable() && matches(d)) return d;
        return std::nullopt;
    };
    // The whole list is searched by id before vendor and branch are considered. A hub with the
    // right id at the end of the list therefore wins over another hub of the branch at its start.
    if (auto same = pick([&](const LanDeviceInfo &d) { return d.deviceId == reference.deviceId; })) return same;
    return pick(
        [&](const LanDeviceInfo &d) { return d.vendorId == reference.vendorId && d.branchId == reference.branchId; });
}

// Works only from the disconnected state, so a timer, an app resume and a waiting caller can all
// call it without starting over an attempt that is under way.
void HubWorkerClient::triggerReconnect() {
    if (state_ != LanConnectionState::disconnected || manualDisconnect_) return;
    const std::optional<LanDeviceInfo> pin = pinnedHub();
    if (!pin) {
        // Nothing is pinned until a connection succeeds. Until then the user's last pick is tried
        // again, at its exact port.
        if (picked_) {
            common::spawn(connectTo(*picked_, true), QStringLiteral("[LanWorkerClient] picked hub"));
            return;
        }
        // Never connected: the user picks the hub in the hub finder.
        common::spawn(discovery_.triggerScan(), QStringLiteral("[LanWorkerClient] scan"));
        return;
    }
    std::optional<LanDeviceInfo> candidate = knownHubLike(discovery_.discoveredDevices(), *pin);
    // A discovered record is used only if it is the pinned endpoint. In other cases the saved one
    // is dialled, so discovery can't redirect a reconnect.
    if (!candidate || !isPinned(*candidate)) candidate = pin;
    connectByItself(*candidate, QStringLiteral("reconnect"));
}

// Reacts to every new device list. While connected it changes nothing; while disconnected it
// connects as soon as the pinned hub shows up, which can be sooner than the reconnect timer.
void HubWorkerClient::onDevicesChanged(const std::vector<LanDeviceInfo> &devices) {
    if (isHubStation_ && isHubStation_()) return;
    if (state_ == LanConnectionState::connected && connectedHub_) {
        for (const LanDeviceInfo &d : devices) {
            if (d.deviceId != connectedHub_->deviceId) continue;
            if (d.ipAddress == connectedHub_->ipAddress && d.port == connectedHub_->port) return;
            if (!d.isConnectable()) return;
            // The hub's id heard at another address may be a copy of its
            // beacon: the verified endpoint stays in use, and moving is the user's call.
            qDebug().noquote() << "[LanWorkerClient] Discovered another endpoint " + d.ipAddress + u':' +
                                      QString::number(d.port) + " for active Hub " + d.deviceId +
                                      "; kept the pinned one";
            return;
        }
        return;
    }
    if (state_ == LanConnectionState::connected || manualDisconnect_ || connecting_) return;
    // Device lists can change several times in quick succession. For 2.5 seconds after an attempt
    // they start no other one.
    if (lastAttempt_ && clock_.steadyNow() - *lastAttempt_ < std::chrono::milliseconds(2500)) return;
    const std::optional<LanDeviceInfo> pin = pinnedHub();
    if (!pin) return;
    for (const LanDeviceInfo &d : devices)
        if (d.role == LanDeviceRole::hub && d.isConnectable() && isPinned(d)) {
            // The attempt begins now, so the pending timer is no longer needed. If the attempt
            // fails, disconnectInternal() schedules the next one.
            if (reconnect_) reconnect_->stop();
            connectByItself(d, QStringLiteral("found hub"));
            return;
        }
}

void HubWorkerClient::disconnect(bool userInitiated) {
    if (userInitiated) {
        // Set before disconnectInternal(), which would otherwise schedule a reconnect to the hub
        // the user has just left. The stored false keeps that choice after a restart.
        manualDisconnect_ = true;
        picked_.reset();
        if (reconnect_) reconnect_->stop();
        if (prefs_) prefs_->setBool(kAutoConnectKey, false);
        if (connectedHub_) discovery_.unprotectDevice(connectedHub_->deviceId);
    }
    disconnectInternal();
    // Cleared after disconnectInternal(), so slots of its stateChanged signal still see which hub
    // was left. The pinned record stays, and prepareForAutoConnect() can return to it.
    connectedHub_.reset();
}

// Returns to the saved hub after a start. It needs preferences, an enabled setting and a pinned
// hub; if one of them is missing it does nothing and doesn't scan.
void HubWorkerClient::initAutoConnect() {
    if (!prefs_ || (isHubStation_ && isHubStation_())) return;
    if (!autoConnectOn()) return;
    const std::optional<LanDeviceInfo> pin = pinnedHub();
    if (!pin) return;
    targetHub_ = pin;
    qDebug().noquote() << "[LanWorkerClient] Loaded saved target Hub from storage: " + pin->deviceName + " (" +
                              pin->ipAddress + u':' + QString::number(pin->port) + u')';
    // The saved address is checked again before the token goes there.
    if (state_ != LanConnectionState::connected) connectByItself(*pin, QStringLiteral("saved hub"));
}

// Takes back an earlier disconnect by the user: the flag, the stored setting and the growing delay
// are all reset before the first attempt.
void HubWorkerClient::prepareForAutoConnect() {
    manualDisconnect_ = false;
    if (prefs_) prefs_->setBool(kAutoConnectKey, true);
    reconnectAttempts_ = 0;
    if (reconnect_) reconnect_->stop();
    initAutoConnect();
    // If initAutoConnect() has begun an attempt, the state is already connecting and this is
    // skipped. Otherwise, with no pinned hub for example, the picked hub is tried or a scan
    // starts.
    if (state_ == LanConnectionState::disconnected) triggerReconnect();
}

void HubWorkerClient::clearAccountData() {
    // Raised first, so an attempt waiting at this moment sees the change when it resumes and gives
    // up its result.
    ++generation_;
    // The account's cached orders go with it (the preferences are cleared after this).
    orderLists_.clear();
    // The set of unsaved keys must go as well. A flush may already be queued, and it then finds
    // nothing to write back for the cleared account.
    unsavedOrderLists_.clear();
    if (reconnect_) reconnect_->stop();
    targetHub_.reset();
    pinned_.reset();
    pinnedKey_.reset();
    provenKey_.reset();
    // Without this, the first attempt for the next account could be turned away by the minimum gap
    // between attempts.
    lastAttempt_.reset();
    manualDisconnect_ = true;
    // The flag above prevents a reconnect, while false keeps this from being stored as the user's
    // wish to stay disconnected.
    disconnect(false);
}

// Gives a caller up to 1.5 seconds for a connection to appear, and starts an attempt if none is
// under way. After a manual disconnect it returns false at once, as nothing would connect.
QCoro::Task<bool> HubWorkerClient::waitForConnection() {
    if (state_ == LanConnectionState::connected) co_return true;
    if (manualDisconnect_) co_return false;
    if (state_ == LanConnectionState::disconnected) triggerReconnect();
    QPointer<HubWorkerClient> self(this);
    QElapsedTimer watch;
    watch.start();
    while (self && state_ != LanConnectionState::connected) {
        // The time left is worked out anew after each state change. If connecting is signalled
        // after 400 ms, the next wait lasts at most 1100 ms.
        const auto left = std::chrono::milliseconds(1500 - watch.elapsed());
        if (left <= std::chrono::milliseconds(0)) break;
        co_await qCoro(this, &HubWorkerClient::stateChanged, left);
    }
    // self is tested first, so state_ is not read after this client was destroyed during the wait.
    co_return self &&state_ == LanConnectionState::connected;
}

void HubWorkerClient::appResumed() {
    if (state_ == LanConnectionState::disconnected && !manualDisconnect_) triggerReconnect();
}

// Sends a harmless read with the new token to see whether the hub takes it. The status is only
// logged; a refusal doesn't close the connection.
void HubWorkerClient::tokenRefreshed() {
    if (!isConnected()) return;
    const std::shared_ptr<bool> alive = alive_;
    common::spawn(
        [this, alive]() -> QCoro::Task<void> {
            const QString branch = identity_.branchId ? identity_.branchId().value_or(QString()) : QString();
            const QString path = QStringLiteral("/api/lan/tables?branch_id=") + apiQueryValue(branch);
            const Reply reply = co_await send("GET", path, std::nullopt, options_.requestLimit, branch);
            if (*alive && reply.status != 200)
                qDebug().noquote() << "[LanWorkerClient] Hub check of the refreshed token answered " +
                                          QString::number(reply.status);
        },
        QStringLiteral("[LanWorkerClient] token check"));
}

// ---- requests ----

QCoro::Task<HubWorkerClient::RawReply> HubWorkerClient::sendRaw(QByteArray method, QString path, Json body,
                                                                std::chrono::milliseconds limit, QString attemptId) {
    // Passes a request through with the current branch and returns the answer whatever its status
    // is. Without a verified hub, send() throws, and that reaches the caller.
    const QString branch = identity_.branchId ? identity_.branchId().value_or(QString()) : QString();
    const std::optional<Json> sent = std::move(body);
    RawReply reply = co_await send(std::move(method), std::move(path), sent, limit, branch, std::move(attemptId));
    co_return reply;
}

QCoro::Task<HubWorkerClient::Reply> HubWorkerClient::send(QByteArray method, QString pathAndQuery,
                                                          std::optional<Json> body, std::chrono::milliseconds limit,
                                                          QString branchId, QString attemptId) {
    // Only the connected hub that passed the check gets a request.
    const QUrl base = hubUrl();
    // Throwing here means that nothing has been sent, unlike a status of 0 below, where the
    // request may have reached the hub.
    if (base.isEmpty()) throw std::runtime_error(kNoHubText.toStdString());
    QUrl url = base;
    // The text is split at the first question mark: "/api/lan/orders?status=new" gives the path
    // "/api/lan/orders" and the query "status=new". Both parts must arrive already encoded, as
    // strict mode corrects nothing.
    const qsizetype q = pathAndQuery.indexOf(u'?');
    url.setPath(q < 0 ? pathAndQuery : pathAndQuery.left(q), QUrl::StrictMode);
    if (q >= 0) url.setQuery(pathAndQuery.mid(q + 1), QUrl::StrictMode);
    QNetworkRequest request(url);
    // Token and vendor are read for each request, so a refreshed token is used without opening a
    // new connection. Empty values leave their header out.
    if (identity_.accessToken) {
        const auto token = identity_.accessToken();
        if (token && !token->isEmpty()) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    if (identity_.vendorId) {
        const auto vendor = identity_.vendorId();
        if (vendor && !vendor->isEmpty()) request.setRawHeader("X-Qiro-Vendor-Id", vendor->toUtf8());
    }
    if (!branchId.isEmpty()) request.setRawHeader("X-Qiro-Branch-Id", branchId.toUtf8());
    request.setRawHeader("X-Qiro-Device-Id", identity_.deviceId.toUtf8());
    if (!attemptId.isEmpty()) request.setRawHeader("X-Attempt-Id", attemptId.toUtf8());
    // The printer and print-rule routes are asked for JSON by name.
    if (url.path().startsWith(QLatin1String("/api/lan/printers"))) request.setRawHeader("Accept", "application/json");
    QByteArray bytes;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        bytes = QByteArray::fromStdString(common::json::dumpOrdered(*body));
    }
    request.setTransferTimeout(static_cast<int>(limit.count()));
    const QPointer<QNetworkReply> raw = http_->sendCustomRequest(request, method, bytes);
    const auto drop = qScopeGuard([&raw] {
        if (raw) raw->deleteLater();
    });
    // The transfer time-out ends the reply; a reply deleted with this client
    // ends the wait at once (WaitAbandoned), so no request stays suspended.
    const std::optional<std::chrono::milliseconds> noLimit;
    co_await waitForReply(raw.data(), ReplyStage::Finished, clock_, noLimit);
    Reply out;
    // Status 0 means that no HTTP answer came, by timeout or broken connection. error is filled in
    // that case alone, and callers use the 0 to tell silence from a refusal.
    out.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = raw->readAll();
    if (out.status == 0) out.error = raw->errorString();
    co_return out;
}

// Places an order so that a lost answer doesn't create it twice. There are three kinds of failure:
// a HubRefusal, an uncertain outcome that must not be placed elsewhere, and a plain runtime error
// when the hub is gone.
QCoro::Task<orders::Order> HubWorkerClient::createOrder(orders::PlaceOrderRequest request) {
    if (!isConnected()) throw std::runtime_error(kNoHubText.toStdString());
    // The id is fixed before the first attempt and is the same in each repeat. It joins the device
    // id, the time in milliseconds and four characters of a UUID, so two orders in the same
    // millisecond are very unlikely to share it.
    if (!request.clientOrderId || request.clientOrderId->isEmpty()) {
        orders::PlaceOrderRequest::Changes changes;
        changes.clientOrderId = QStringLiteral("order_") + identity_.deviceId + u'_' +
                                QString::number(clock_.now().toMSecsSinceEpoch()) + u'_' +
                                QUuid::createUuid().toString(QUuid::WithoutBraces).left(4);
        request = request.copyWith(changes);
    }
    Json body = request.toJson();
    for (const char *key : {"venue_id", "venue_name", "store_name"})
        body.erase(key);
    const QString branch = identity_.branchId ? identity_.branchId().value_or(QString()) : QString();
    // A copy is taken because the connection may be lost or changed during the waits, and the hub
    // to check later is the one that got the order.
    const LanDeviceInfo hub = *connectedHub_;
    const std::shared_ptr<bool> alive = alive_;
    // At least one attempt is made, even if the option is 0 or negative. Only a missing answer
    // leads to another turn; any HTTP status ends the loop.
    for (int attempt = 1; attempt <= std::max(1, options_.orderAttempts); ++attempt) {
        const QString path = QStringLiteral("/api/lan/orders");
        const std::optional<Json> sent = body;
        const Reply reply = co_await send("POST", path, sent, options_.requestLimit, branch);
        if (!*alive) throw std::runtime_error(kNoHubText.toStdString());
        if (reply.status != 0) {
            const Json answer = reply.json(); // not JSON: passes to the caller
            if ((reply.status == 200 || reply.status == 201) && answer.is_object() && answer.contains("data"))
                co_return orders::Order::fromJson(answer["data"]);
            // The hub stopped, or could not get the order onto its disk,
            // after taking it: it may hold it, so it is not placed elsewhere.
            if (reply.status == 503)
                throw orders::HubOrderUncertain(
                    lenient::textForm(answer, "error").value_or(kUncertainText).toStdString());
            // The hub has answered and refused, so sending the same order again would not help.
            throw HubRefusal(reply.status, lenient::textForm(answer, "error").value_or(kCreateFailedText));
        }
        // No answer. While the hub still shows itself, it may hold the order:
        // the same client order id goes again and the hub gives that order back.
        qDebug().noquote() << "[LanWorkerClient] Order create got no answer (attempt " + QString::number(attempt) +
                                  "): " + reply.error;
        const std::optional<LanDeviceInfo> still = co_await verifyHub(hub.ipAddress, hub.port);
        if (!*alive) throw std::runtime_error(kNoHubText.toStdString());
        if (!still) {
            // Gone: the caller may place it elsewhere, under the same id.
            if (state_ == LanConnectionState::connected) disconnectInternal();
            // The hub no longer shows itself, and the message carries the transport error of the
            // last request.
            throw std::runtime_error(("hub gone: " + reply.error).toStdString());
        }
    }
    // All attempts went unanswered while the hub could still be verified. It may hold the order,
    // so the caller is told that the outcome is unknown and not that it failed.
    throw orders::HubOrderUncertain(kUncertainText.toStdString());
}

QCoro::Task<std::vector<orders::Order>> HubWorkerClient::syncOfflineOrders(std::vector<Json> list) {
    std::vector<orders::Order> out;
    // An empty list or a missing connection returns an empty result without a request, so an empty
    // result alone doesn't show that orders were taken over.
    if (list.empty() || !isConnected()) co_return out;
    Json body = Json::object();
    body["device_id"] = identity_.deviceId.toStdString();
    body["orders"] = Json(list);
    const QString branch = identity_.branchId ? identity_.branchId().value_or(QString()) : QString();
    const QString path = QStringLiteral("/api/lan/orders/sync-batch");
    const std::optional<Json> sent = body;
    // A batch has a fixed limit of 10 seconds instead of the usual request limit.
    const Reply reply = co_await send("POST", path, sent, std::chrono::seconds(10), branch);
    // Silence and refusal are both thrown, but as different errors, so the caller can tell a hub
    // that said no from one that did not answer.
    if (reply.status == 0) throw std::runtime_error(reply.error.toStdString());
    const Json answer = reply.json();
    if (reply.status != 200 && reply.status != 201)
        throw HubRefusal(
            reply.status,
            lenient::textForm(answer, "error")
                .value_or(QStringLiteral(
                    "خطا در همگام‌سازی دسته‌ای سفارش‌ها با هاب محلی")));
    // A missing "data" array gives an empty result. The orders returned are the hub's versions, in
    // the order it lists them.
    if (const Json *rows = lenient::array(answer, "data"))
        for (const Json &o : *rows)
            out.push_back(orders::Order::fromJson(o));
    co_return out;
}

QCoro::Task<std::optional<std::vector<orders::Order>>> HubWorkerClient::fetchOrders(QString branchId) {
    orders::OrdersQuery query;
    if (!branchId.isEmpty()) query.branchId = branchId;
    std::optional<std::vector<orders::Order>> answer = co_await fetchHubOrders(std::move(query));
    co_return answer;
}

QCoro::Task<std::optional<std::vector<orders::Order>>> HubWorkerClient::fetchHubOrders(orders::OrdersQuery query) {
    // Returns no value when the hub couldn't be read, which differs from an empty list: that one
    // means the hub has no matching orders.
    QString branchId = query.branchId.value_or(QString());
    // The hub is asked for one branch, so an empty branch or "all" is replaced by this worker's
    // own.
    if ((branchId.isEmpty() || branchId == u"all") && identity_.branchId)
        branchId = identity_.branchId().value_or(QString());
    QStringList params;
    // Only the whole list of the branch is kept for reading offline.
    bool narrowed = false;
    const auto add = [&](const char *key, const orders::OptText &value) {
        if (!value || value->isEmpty()) return;
        params << QString::fromLatin1(key) + u'=' + apiQueryValue(*value);
        narrowed = true;
    };
    // In the hub's order: the venue, then the branch, then the filters.
    add("venue_id", query.venueId);
    // The branch bypasses add() on purpose of the narrowed flag: a list of one whole branch still
    // counts as complete and may be cached.
    if (!branchId.isEmpty()) params << QStringLiteral("branch_id=") + apiQueryValue(branchId);
    add("status", query.status);
    add("fulfillment_type", query.fulfillmentType);
    add("order_source", query.orderSource);
    add("date_from", query.dateFrom);
    add("date_to", query.dateTo);
    const QString path = QStringLiteral("/api/lan/orders") + (params.isEmpty() ? QString() : u'?' + params.join(u'&'));
    try {
        const Reply reply = co_await send("GET", path, std::nullopt, options_.requestLimit, branchId);
        if (reply.status != 200) co_return std::nullopt;
        const Json answer = reply.json();
        const Json *rows = lenient::array(answer, "data");
        if (!rows) co_return std::nullopt;
        std::vector<orders::Order> out;
        Json kept = Json::array();
        for (const Json &o : *rows) {
            out.push_back(orders::Order::fromJson(o));
            // The caller gets all rows, while the cache takes just the first ones up to its limit,
            // as raw JSON.
            if (kept.size() < static_cast<size_t>(kOrderCacheLimit)) kept.push_back(o);
        }
        if (!branchId.isEmpty() && !narrowed) keepOrderList(kOrdersCachePrefix + branchId, std::move(kept));
        co_return out;
    } catch (const std::exception &e) {
        // A missing connection, a body that is not JSON and an order that can't be read all end
        // here as no value, so callers need no handler for them.
        qDebug().noquote() << "[LanWorkerClient] Failed to fetch orders from Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// Any failure gives an empty result: no connection, another status than 200, or an answer without
// an order. The caller learns of success only through the returned order.
QCoro::Task<std::optional<orders::Order>> HubWorkerClient::updateOrderStatus(QString orderId, QString status,
                                                                             QString printAttemptId) {
    if (!isConnected()) co_return std::nullopt;
    Json body = Json::object();
    body["status"] = status.toStdString();
    // The attempt id is sent under two names, and neither is present when there is no id.
    if (!printAttemptId.isEmpty()) {
        body["print_attempt_id"] = printAttemptId.toStdString();
        body["attempt_id"] = printAttemptId.toStdString();
    }
    addActor(body);
    const QString branch = identity_.branchId ? identity_.branchId().value_or(QString()) : QString();
    try {
        const QString path = idPath(QStringLiteral("/api/lan/orders/"), orderId, QStringLiteral("/status"));
        const std::optional<Json> sent = body;
        const Reply reply = co_await send("PATCH", path, sent, options_.requestLimit, branch);
        if (reply.status != 200) {
            qDebug().noquote() << "[LanWorkerClient] Hub responded with " + QString::number(reply.status) + ": " +
                                      QString::fromUtf8(reply.body);
            co_return std::nullopt;
        }
        const Json answer = reply.json();
        const Json *data = lenient::object(answer, "data");
        if (!data) co_return std::nullopt;
        co_return orders::Order::fromJson(*data);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Failed to update order status on Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<orders::Order>> HubWorkerClient::recordPayment(QString orderId, Json payment) {
    if (!isConnected()) co_return std::nullopt;
    // A payment that is not an object is replaced by an empty one, so that fields can be added to
    // it.
    Json body = payment.is_object() ? payment : Json::object();
    addActor(body);
    const QString branch = identity_.branchId ? identity_.branchId().value_or(QString()) : QString();
    try {
        const QString path = idPath(QStringLiteral("/api/lan/orders/"), orderId, QStringLiteral("/payments"));
        const std::optional<Json> sent = body;
        const Reply reply = co_await send("POST", path, sent, options_.requestLimit, branch);
        if (reply.status != 200 && reply.status != 201)
            qDebug().noquote() << "[LanWorkerClient] Hub payment recording responded with " +
                                      QString::number(reply.status) + ": " + QString::fromUtf8(reply.body);
        // Refused: the caller must not keep it as paid.
        if (reply.status == 400 || reply.status == 409 || reply.status == 422) {
            Json refused = Json::object();
            try {
                // The reason is optional: if the body is not JSON, the refusal is still thrown,
                // with the general text.
                refused = reply.json();
            } catch (const std::exception &) {
            }
            throw orders::HubPaymentRefused(
                reply.status, lenient::textForm(refused, "error").value_or(QStringLiteral("هاب پرداخت را نپذیرفت")));
        }
        if (reply.status != 200 && reply.status != 201) co_return std::nullopt;
        const Json answer = reply.json();
        const Json *data = lenient::object(answer, "data");
        if (!data) co_return std::nullopt;
        co_return orders::Order::fromJson(*data);
    } catch (const orders::HubPaymentRefused &) {
        // Has to stand before the general handler, which would turn the refusal into an empty
        // result.
        throw;
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Failed to record order payment on Hub: " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

// ---- hub events ----

std::optional<Json> HubWorkerClient::readList(const QString &key) const {
    // Three outcomes are kept apart: no value without preferences, an empty array when nothing is
    // cached, and an exception for a damaged cache.
    if (!prefs_) return std::nullopt;
    const auto text = prefs_->getString(key);
    if (!text || text->isEmpty()) return Json::array();
    const Json list = common::json::parseStrict(text->toUtf8()); // a malformed cache fails only its step
    if (!list.is_array()) throw std::runtime_error("cache is no list");
    return list;
}

void HubWorkerClient::writeList(const QString &key, const Json &list) {
    if (prefs_) prefs_->setString(key, QString::fromStdString(common::json::dumpOrdered(list)));
}

std::vector<Json> HubWorkerClient::cachedOrders(const QString &branchId) const {
    // The list in memory comes first, because it may be newer than the stored one until the queued
    // flush has run. A damaged stored list is read as empty.
    if (const auto it = orderLists_.find(kOrdersCachePrefix + branchId); it != orderLists_.end())
        return std::vector<Json>(it->second.begin(), it->second.end());
    try {
        const auto list = readList(kOrdersCachePrefix + branchId);
        if (list) return std::vector<Json>(list->begin(), list->end());
    } catch (const std::exception &) {
    }
    return {};
}

std::vector<orders::Order> HubWorkerClient::cachedHubOrders(const QString &branchId) const {
    QString branch = branchId;
    if ((branch.isEmpty() || branch == u"all") && identity_.branchId) branch = identity_.branchId().value_or(QString());
    std::vector<orders::Order> out;
    for (const Json &o : cachedOrders(branch)) {
        // Each order is parsed on its own, so one unreadable entry is skipped and the others are
        // still returned.
        try {
            out.push_back(orders::Order::fromJson(o));
        } catch (const std::exception &e) {
            qDebug().noquote() << "[LanWorkerClient] Cached order unreadable: " + QString::fromUtf8(e.what());
        }
    }
    return out;
}

QString HubWorkerClient::branchOfEvent(const LanEventPayload &event, bool fromData) const {
    // The event's own branch comes first, then, if asked for, the one in its data, and last the
    // branch of the connected hub. An empty result makes the callers leave their caches alone.
    if (!event.branchId.isEmpty()) return event.branchId;
    if (fromData)
        if (const auto b = lenient::textForm(event.data, "branch_id"); b && !b->isEmpty()) return *b;
    return connectedHub_ && connectedHub_->branchId ? *connectedHub_->branchId : QString();
}

// Changes the list in memory at once and writes it later. If ten order events for one branch are
// handled before the event loop reaches the flush, the list is written once and not ten times.
void HubWorkerClient::keepOrderList(const QString &key, Json list) {
    orderLists_[key] = std::move(list);
    unsavedOrderLists_.insert(key);
    if (orderFlushQueued_) return;
    orderFlushQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { flushOrderLists(); }, Qt::QueuedConnection);
}

void HubWorkerClient::flushOrderLists() {
    // Cleared first, so a list kept after this flush queues a new one. The destructor calls this
    // method directly as well.
    orderFlushQueued_ = false;
    for (const QString &key : unsavedOrderLists_) {
        const auto it = orderLists_.find(key);
        if (it != orderLists_.end()) writeList(key, it->second);
    }
    unsavedOrderLists_.clear();
}

// Puts one order event into the branch's cached list: it updates the entry with the same id or
// adds a new one in front, then trims the list.
void HubWorkerClient::mergeOrder(const QString &branch, const Json &data) {
    const QString key = kOrdersCachePrefix + branch;
    const QString id = lenient::textForm(data, "id").value_or(lenient::textFormOr(data, "order_id"));
    if (id.isEmpty()) return;
    auto known = orderLists_.find(key);
    // The first event of a branch loads the stored list into memory, and later ones work on that
    // copy. A damaged store throws here and is caught in handleMessage().
    if (known == orderLists_.end()) {
        const std::optional<Json> cached = readList(key);
        if (!cached) return;
        known = orderLists_.emplace(key, *cached).first;
    }
    // An order may come with a new id and name its earlier one. Matching both makes the event
    // replace the old entry, where matching the new id alone would list the order twice.
    const std::optional<QString> oldId = lenient::textForm(data, "old_id");
    Json &list = known->second;
    bool merged = false;
    for (Json &entry : list) {
        const auto entryId = lenient::textForm(entry, "id");
        if (!entryId || !(*entryId == id || (oldId && *entryId == *oldId))) continue;
        Json history = entry.contains("status_histories") ? entry["status_histories"]
                                                          : entry.value("status_history", Json(nullptr));
        const Json incoming =
            data.contains("status_histories") ? data["status_histories"] : data.value("status_history", Json(nullptr));
        // The history is replaced only by an array with entries. If the cached order has three
        // steps and the event brings an empty array, the three remain.
        if (incoming.is_array() && !incoming.empty()) history = incoming;
        Json next = entry.is_object() ? entry : Json::object();
        // The event is laid over the cached entry field by field, so fields it does not mention
        // survive. The id and the history are set afterwards, because this loop may have
        // overwritten them.
        for (const auto &[k, v] : data.items())
            next[k] = v;
        next["id"] = id.toStdString();
        if (!history.is_null()) next["status_histories"] = history;
        entry = next;
        merged = true;
        break;
    }
    if (!merged) list.insert(list.begin(), data);
    // Only today's orders, at most the newest 500: the cache never grows
    // without bound between two reads of the hub's list.
    const QDate today = clock_.now().toLocalTime().date();
    Json kept = Json::array();
    for (const Json &entry : list) {
        if (kept.size() >= static_cast<size_t>(kOrderCacheLimit)) break;
        const std::optional<QDate> day = orderDay(entry);
        // An order dated on another day is dropped, and one without a readable date is kept. As
        // new orders stand in front, the limit above cuts off entries at the end.
        if (day && *day != today) continue;
        kept.push_back(entry);
    }
    keepOrderList(key, std::move(kept));
}

void HubWorkerClient::mergeTable(const QString &branch, const Json &data) {
    const QString key = kTablesCachePrefix + branch;
    const std::optional<Json> cached = readList(key);
    // Table events only change tables already cached. With an empty cache or an unknown id nothing
    // is stored, since one event is no complete table list.
    if (!cached || cached->empty()) return;
    const QString id = lenient::textForm(data, "id").value_or(lenient::textFormOr(data, "table_id"));
    if (id.isEmpty()) return;
    Json list = *cached;
    for (Json &entry : list) {
        if (lenient::textForm(entry, "id") != id) continue;
        for (const auto &[k, v] : data.items())
            entry[k] = v;
        writeList(key, list);
        return;
    }
}

void HubWorkerClient::applyRuleChange(const QString &branch, const Json &data) {
    const QString key = kRulesCachePrefix + branch;
    const QString action = lenient::textFormOr(data, "action");
    const std::optional<QString> ruleId = lenient::textForm(data, "rule_id");
    // Three forms of change are handled, and the first that fits wins: deletion by id, a complete
    // new list, or a single rule created or updated. Anything else leaves the cache as it was.
    if (action == QLatin1String("delete") && ruleId) {
        const std::optional<Json> cached = readList(key);
        if (!cached || cached->empty()) return;
        Json kept = Json::array();
        for (const Json &r : *cached)
            if (!(r.is_object() && lenient::textForm(r, "id") == ruleId)) kept.push_back(r);
        writeList(key, kept);
    } else if (data.contains("rules") && data["rules"].is_array()) {
        writeList(key, data["rules"]);
    } else if ((action == QLatin1String("create") || action == QLatin1String("update")) && data.contains("rule") &&
               data["rule"].is_object()) {
        const Json rule = data["rule"];
        const std::optional<Json> cached = readList(key);
        Json list = cached ? *cached : Json::array();
        // Create and update share this path. A rule with a known id is replaced in its place and
        // another is appended, so a repeated create event doesn't add a second copy.
        bool replaced = false;
        for (Json &r : list)
            if (r.is_object() && lenient::textForm(r, "id") == lenient::textForm(rule, "id")) {
                r = rule;
                replaced = true;
                break;
            }
        if (!replaced) list.push_back(rule);
        writeList(key, list);
    }
}

// Handles one text message from the socket. Caches are updated before the signals go out, so a
// listener that reads a cache finds the event's data in it. Exceptions are caught here and don't
// leave the slot.
void HubWorkerClient::handleMessage(const QString &message) {
    try {
        const Json j = common::json::parseStrict(message.toUtf8());
        if (!j.is_object()) throw std::runtime_error("message is no JSON object");
        // A pong is the answer to ping() and no event, so it reaches neither the caches nor the
        // listeners.
        if (lenient::textForm(j, "type") == QStringLiteral("pong")) return;
        const LanEventPayload event = LanEventPayload::fromJson(j, clock_.now());
        const bool hasData = event.data.is_object() && !event.data.empty();
        if (event.event == hub_event::newOrder || event.event.startsWith(QLatin1String("order_"))) {
            const QString branch = branchOfEvent(event, false);
            // The cache step has its own handler. If merging fails, the event is still passed on
            // at the end of this method.
            if (hasData && !branch.isEmpty()) try {
                    mergeOrder(branch, event.data);
                } catch (const std::exception &e) {
                    qDebug().noquote() << "[LanWorkerClient] order cache step failed: " + QString::fromUtf8(e.what());
                }
        } else if (event.event.startsWith(QLatin1String("table_"))) {
            const QString branch = branchOfEvent(event, false);
            if (hasData && !branch.isEmpty()) try {
                    mergeTable(branch, event.data);
                } catch (const std::exception &e) {
                    qDebug().noquote() << "[LanWorkerClient] table cache step failed: " + QString::fromUtf8(e.what());
                }
        } else if (event.event == hub_event::printRulesUpdated) {
            const QString branch = branchOfEvent(event, true);
            if (!branch.isEmpty()) {
                try {
                    applyRuleChange(branch, event.data);
                } catch (const std::exception &) {
                }
                // Emitted even if the cache couldn't be changed, so listeners learn that the rules
                // are different now.
                emit printRulesUpdated(branch);
            }
        } else if (event.event == hub_event::printersUpdated) {
            const QString branch = branchOfEvent(event, true);
            // Printer events carry the complete list, which replaces the cached one. Without such
            // an array neither the cache nor this signal is touched.
            if (!branch.isEmpty() && event.data.contains("printers") && event.data["printers"].is_array()) {
                try {
                    writeList(kPrintersCachePrefix + branch, event.data["printers"]);
                } catch (const std::exception &) {
                }
                emit printersUpdated(branch);
            }
        }
        // Sent for each event that could be read, including kinds with no cache step above. The
        // notice after it depends on the event and this device's id, and may be absent.
        emit hubEvent(event);
        if (auto payload = LanEventNotices::fromLanEvent(event, identity_.deviceId)) emit eventReceived(*payload);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Error parsing incoming WS message: " + QString::fromUtf8(e.what());
    }
}

} // namespace qiro::app::lan
