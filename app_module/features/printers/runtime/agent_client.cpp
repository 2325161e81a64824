/*
 * Turns each question to a print agent into one HTTP request under its own time limit and maps the
 * answer to a value, to nothing or to an exception. Health, status, identity and job state reads
 * use send() with a network access manager that copies of a client share. Job submission hands its
 * request to JobSender, one process-wide object with a thread and a manager of its own, and waits
 * on a future. Both paths fill an AgentReply in which a timeout also leaves status 0, so code that
 * tells a timeout from a transport error has to test timedOut first.
 */
#include "features/printers/runtime/agent_client.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/json/lenient.h"
#include "core/networking/api_path.h"
#include "core/networking/reply_wait.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::printers {

namespace {

constexpr int kDefaultAgentPort = 9500;

// Holds one of three outcomes: timedOut with status 0, status 0 with transportError set, or an
// HTTP status with the body. An error status such as 401 keeps its body, which the exception texts
// quote.
struct AgentReply {
    int status = 0; // 0: no HTTP answer
    bool timedOut = false;
    QByteArray body;
    QString transportError;
};

// One request with its own time limit; the reply is read whole.
QCoro::Task<AgentReply> send(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray *postBody,
                             std::chrono::milliseconds timeout) {
    // The manager does not delete its replies, so this pointer owns the reply and frees it on each
    // way out except the abandoned wait below.
    std::unique_ptr<QNetworkReply> reply(postBody ? network.post(request, *postBody) : network.get(request));
    AgentReply out;
    bool finished = false;
    try {
        finished = co_await waitForReply(reply.get(), ReplyStage::Finished, common::systemClock(), timeout);
    } catch (const common::WaitAbandoned &) {
        // Deleted with its network access: not ours to delete any more.
        (void)reply.release();
        throw;
    }
    if (!finished) {
        out.timedOut = true;
        reply->abort();
        co_return out;
    }
    // Without an HTTP answer the attribute is an invalid variant and toInt() gives 0; that is
    // where status 0 comes from.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    if (out.status == 0) out.transportError = reply->errorString();
    co_return out;
}

// Jobs leave from a thread of their own. Qt's HTTP thread asks the thread
// that posted a request for its body, and on the event thread that answer
// waits behind whatever the screens do there (a list's rebuild, a sheet's way
// out): the ticket reached the agent up to a second after the click.
class JobSender {
public:
    // The sender and its thread start with the first job and last until the program's static
    // objects are destroyed.
    static JobSender &instance() {
        static JobSender sender;
        return sender;
    }

    // Returns at once; the request is made later on the sender's thread. Request and body are
    // captured by value because the caller's own may be gone by then, and the promise is shared
    // because a QPromise cannot be copied while the callbacks in start() are.
    QFuture<AgentReply> post(const QNetworkRequest &request, const QByteArray &body,
                             std::chrono::milliseconds timeout) {
        auto promise = std::make_shared<QPromise<AgentReply>>();
        promise->start();
        QFuture<AgentReply> future = promise->future();
        QMetaObject::invokeMethod(
            home_, [this, promise, request, body, timeout] { start(promise, request, body, timeout); },
            Qt::QueuedConnection);
        return future;
    }

private:
    // The home object has no parent, since Qt refuses to move an object that has one. Calls queued
    // to it run in the event loop of thread_, which is what puts start() on that thread.
    JobSender() {
        thread_.setObjectName(QStringLiteral("print job sender"));
        home_ = new QObject;
        home_->moveToThread(&thread_);
        thread_.start();
    }

    ~JobSender() {
        // The network goes with its home, on its own thread.
        QMetaObject::invokeMethod(
            home_, [home = home_] { delete home; }, Qt::BlockingQueuedConnection);
        // Quitting comes after the blocking call: the loop must still run to delete the home
        // object. The wait is needed because a QThread may not be destroyed while it runs.
        thread_.quit();
        thread_.wait();
    }

    // On the sender's thread.
    void start(const std::shared_ptr<QPromise<AgentReply>> &promise, const QNetworkRequest &request,
               const QByteArray &body, std::chrono::milliseconds timeout) {
        // Created here and not in the constructor, because a QObject must be created on the thread
        // its parent lives on, and the constructor runs on the thread of the first caller.
        if (!network_) {
            network_ = new QNetworkAccessManager(home_);
            network_->setAutoDeleteReplies(false);
        }
        QNetworkReply *reply = network_->post(request, body);
        // Shared by both callbacks so that the promise is fulfilled once. On a timeout, abort()
        // emits finished() before it returns, which calls finish(false) from inside finish(true);
        // done is already true by then, so the inner call leaves and the timeout stands as the
        // result.
        auto done = std::make_shared<bool>(false);
        const auto finish = [promise, reply, done](bool timedOut) {
            if (*done) return;
            *done = true;
            AgentReply out;
            if (timedOut) {
                out.timedOut = true;
                reply->abort();
            } else {
                out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                out.body = reply->readAll();
                if (out.status == 0) out.transportError = reply->errorString();
            }
            promise->addResult(out);
            promise->finish();
            // Deferred, because this code runs inside a signal of the reply or of its timer. The
            // timer is a child of the reply and goes with it.
            reply->deleteLater();
        };
        auto *limit = new QTimer(reply);
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, reply, [finish] { finish(true); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [finish] { finish(false); });
        limit->start(timeout);
    }

    QThread thread_;
    QObject *home_ = nullptr;
    QNetworkAccessManager *network_ = nullptr;
};

// Redirects are not followed, so the key header goes only to the host that was addressed and a 3xx
// answer reaches the caller as a plain status. An empty key sends no header, just like an absent
// one.
QNetworkRequest agentRequest(const QString &address, const char *path, const std::optional<QString> &key) {
    QNetworkRequest request(QUrl(QiroPrintAgentClient::normalizeBaseUrl(address) + QLatin1String(path)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (key && !key->isEmpty()) request.setRawHeader("X-Printer-Agent-Key", key->toUtf8());
    return request;
}

} // namespace

QiroPrintAgentClient::QiroPrintAgentClient(std::optional<QString> localKey)
    : localKey_(std::move(localKey)), network_(std::make_shared<QNetworkAccessManager>()) {
    network_->setAutoDeleteReplies(false);
}

// The copy shares the network access manager with this client and differs only in its key; passing
// nothing gives a client without a local key.
QiroPrintAgentClient QiroPrintAgentClient::withAgentKey(std::optional<QString> key) const {
    QiroPrintAgentClient copy(*this);
    copy.localKey_ = std::move(key);
    return copy;
}

QString QiroPrintAgentClient::normalizeBaseUrl(const QString &address) {
    QString text = address.trimmed();
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("http://"));
    if (text.endsWith(QLatin1Char('/'))) text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    // An address that does not parse, or that names its port, goes back as text without being
    // rebuilt.
    if (!url.isValid() || url.port() != -1) return text;
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("http") : url.scheme();
    // An IPv6 literal keeps its brackets, or the added port would read as part of it.
    QString host = url.host();
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    return scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(kDefaultAgentPort) + url.path();
}

QCoro::Task<bool> QiroPrintAgentClient::isAlive(QString address, std::chrono::milliseconds timeout) const {
    try {
        // The local copy keeps the manager alive during the wait even if the client object is
        // destroyed meanwhile; the other requests made through send() do the same.
        auto network = network_;
        const QNetworkRequest request = agentRequest(address, "/v1/health", std::nullopt);
        const AgentReply reply = co_await send(*network, request, nullptr, timeout);
        co_return !reply.timedOut && reply.status == 200;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<Json> QiroPrintAgentClient::getStatus(QString address, std::optional<QString> key, bool explicitKey) const {
    // A missing key normally falls back to the local one. With explicitKey set, a missing key
    // means that none is sent. The choice is made before the first wait, so localKey_ is not read
    // after it.
    const std::optional<QString> sent = (key || explicitKey) ? key : localKey_;
    auto network = network_;
    const QNetworkRequest request = agentRequest(address, "/v1/status", sent);
    const AgentReply reply = co_await send(*network, request, nullptr, kStatusTimeout);
    if (reply.timedOut) throw PrintAgentTimeoutException(QStringLiteral("Print agent status timed out"));
    if (reply.status == 0) throw PrintAgentRequestException(reply.transportError);
    if (reply.status != 200)
        throw PrintAgentRequestException(QStringLiteral("Failed to get status from print agent: ") +
                                         QString::fromUtf8(reply.body));
    Json body = Json::parse(reply.body.toStdString());
    if (!body.is_object()) throw PrintAgentRequestException(QStringLiteral("Print agent status is not an object"));
    co_return body;
}

// SUBMITTED counts as well as CONFIRMED, so isFinal() is already true from SUBMITTED on.
bool AgentJobStatus::isPrinted() const {
    return state == QLatin1String("SUBMITTED") || state == QLatin1String("CONFIRMED");
}

// A state not named here, such as "RETRY_WAIT" or one this code does not know, counts as not
// final, so a caller that polls needs its own limit.
bool AgentJobStatus::isFinal() const {
    return isPrinted() || state == QLatin1String("FAILED") || state == QLatin1String("CANCELLED") ||
           state == QLatin1String("EXPIRED");
}

QCoro::Task<std::optional<AgentJobStatus>> QiroPrintAgentClient::jobStatus(QString address, QString jobId,
                                                                           std::optional<QString> key) const {
    const std::optional<QString> sent = key ? key : localKey_;
    auto network = network_;
    // Built here because the path contains the job id, which goes through apiPathSegment(); the
    // redirect and key rules repeat those of agentRequest().
    QNetworkRequest request(QUrl(normalizeBaseUrl(address) + QStringLiteral("/v1/jobs/") + apiPathSegment(jobId)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (sent && !sent->isEmpty()) request.setRawHeader("X-Printer-Agent-Key", sent->toUtf8());
    const AgentReply reply = co_await send(*network, request, nullptr, kStatusTimeout);
    // Testing this before timedOut does no harm, as a timed-out reply has status 0 and cannot
    // match.
    if (reply.status == 401 || reply.status == 403)
        throw PrintAgentAuthException(QStringLiteral("Print agent refused the job status (%1)").arg(reply.status));
    if (reply.timedOut || reply.status != 200) co_return std::nullopt;
    // With exceptions switched off, a malformed body gives a discarded value, which is not an
    // object and ends as nothing on the next line.
    const Json body = Json::parse(reply.body.toStdString(), nullptr, false);
    if (!body.is_object()) co_return std::nullopt;
    AgentJobStatus status;
    status.state = lenient::textFormOr(body, "state");
    status.errorCode = lenient::textForm(body, "error_code");
    status.errorMessage = lenient::textForm(body, "error_message");
    if (status.state.isEmpty()) co_return std::nullopt;
    co_return status;
}

// The given key is sent as it is, with no fallback to the local key, so the answer speaks for that
// key alone.
QCoro::Task<std::optional<PrintAgentIdentity>>
QiroPrintAgentClient::verifyIdentity(QString address, std::optional<QString> key,
                                     std::chrono::milliseconds timeout) const {
    AgentReply reply;
    try {
        auto network = network_;
        const QNetworkRequest request = agentRequest(address, "/v1/auth/verify", key);
        reply = co_await send(*network, request, nullptr, timeout);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (reply.timedOut) co_return std::nullopt;
    // Thrown outside both try blocks; inside one of them the catch would turn a refused key into
    // nothing, and the caller could not tell it from an agent that is out of reach.
    if (reply.status == 401 || reply.status == 403)
        throw PrintAgentAuthException(QStringLiteral("Print agent rejected verify with authentication failure (%1): %2")
                                          .arg(reply.status)
                                          .arg(QString::fromUtf8(reply.body)));
    if (reply.status != 200) co_return std::nullopt;
    try {
        const Json body = Json::parse(reply.body.toStdString());
        if (!body.is_object()) co_return std::nullopt;
        PrintAgentIdentity identity;
        const auto it = body.find("authenticated");
        // Only the JSON boolean true counts; the text "true" or the number 1 leaves the identity
        // unauthenticated.
        identity.authenticated = it != body.end() && it->is_boolean() && it->get<bool>();
        identity.deviceId = lenient::textForm(body, "device_id");
        identity.vendorId = lenient::textForm(body, "vendor_id");
        identity.branchId = lenient::textForm(body, "branch_id");
        if (!identity.branchId) identity.branchId = lenient::textForm(body, "location_id");
        co_return identity;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// Folds a refused key, a silent agent and an unreadable answer into false; verifyIdentity() keeps
// the refusal apart.
QCoro::Task<bool> QiroPrintAgentClient::verifyAuth(QString address, std::optional<QString> key) const {
    try {
        const auto identity = co_await verifyIdentity(address, key, kVerifyAuthTimeout);
        co_return identity && identity->authenticated;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<std::optional<Json>> QiroPrintAgentClient::describe(QString address,
                                                                std::chrono::milliseconds timeout) const {
    try {
        auto network = network_;
        const QNetworkRequest request = agentRequest(address, "/api/lan/health", std::nullopt);
        const AgentReply reply = co_await send(*network, request, nullptr, timeout);
        if (reply.timedOut || reply.status != 200) co_return std::nullopt;
        Json body = Json::parse(reply.body.toStdString());
        if (!body.is_object()) co_return std::nullopt;
        co_return body;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> QiroPrintAgentClient::submitJob(QString address, Json envelope, std::optional<QString> key) const {
    QNetworkRequest request = agentRequest(address, "/v1/jobs", key);
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray body = QByteArray::fromStdString(envelope.dump());
    // The envelope is serialized before the hand-over, so the sender's thread works on bytes and
    // does not touch the JSON object.
    const AgentReply reply = co_await JobSender::instance().post(request, body, kJobTimeout);
    if (reply.timedOut) throw PrintAgentTimeoutException(QStringLiteral("Print agent did not answer the job in time"));
    if (reply.status == 0) throw PrintAgentRequestException(reply.transportError);
    if (reply.status == 401 || reply.status == 403)
        throw PrintAgentAuthException(QStringLiteral("Print agent rejected job with authentication failure (%1): %2")
                                          .arg(reply.status)
                                          .arg(QString::fromUtf8(reply.body)));
    if (reply.status != 200 && reply.status != 202)
        throw PrintAgentRequestException(QStringLiteral("Print agent rejected job with status %1: %2")
                                             .arg(reply.status)
                                             .arg(QString::fromUtf8(reply.body)));
    // The agent has accepted the job by now. A body that cannot be parsed is therefore swallowed,
    // since an exception here would report a taken job as failed. An answer {"job_id":"j7"}
    // returns "j7"; any answer without a usable id returns the envelope's own.
    try {
        const Json answer = Json::parse(reply.body.toStdString());
        if (answer.is_object())
            if (auto id = lenient::textForm(answer, "job_id")) co_return *id;
    } catch (const std::exception &) {
    }
    co_return lenient::textFormOr(envelope, "id");
}

} // namespace qiro::app::printers
