#include "core/platform/networking/http_client.h"

#include "common/async/clock.h"
#include "core/errors/transport_errors.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace qiro::app {

HttpClient::HttpClient(common::Clock &clock, QObject *parent)
    : QObject(parent), clock_(clock), manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setAutoDeleteReplies(false);
}

HttpClient::~HttpClient() = default;

std::unique_ptr<HttpClient> createHttpClient(common::Clock &clock) { return std::make_unique<HttpClient>(clock); }

QNetworkReply *HttpClient::send(const HttpRequest &request) {
    if (closed_) throw HttpClientException(QStringLiteral("Client is already closed."), request.url.toString());
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto &[name, value] : request.headers.entries())
        req.setRawHeader(name, value);
    QNetworkReply *reply = nullptr;
    if (request.method == "GET" && request.body.isEmpty())
        reply = manager_->get(req);
    else
        reply = manager_->sendCustomRequest(req, request.method, request.body);
    armConnectTimeout(reply);
    return reply;
}

void HttpClient::armConnectTimeout(QNetworkReply *reply) {
    QPointer<QNetworkReply> guard(reply);
    connect(reply, &QNetworkReply::socketStartedConnecting, reply, [this, guard] {
        if (!guard || guard->property("qiroConnectTimer").isValid()) return;
        auto timer = clock_.createTimer();
        common::Timer *raw = timer.release();
        raw->setParent(guard);
        guard->setProperty("qiroConnectTimer", true);
        auto stop = [raw] { raw->stop(); };
        connect(guard, &QNetworkReply::requestSent, raw, stop);
        connect(guard, &QNetworkReply::metaDataChanged, raw, stop);
        connect(guard, &QNetworkReply::finished, raw, stop);
        connect(raw, &common::Timer::timeout, guard, [guard] {
            if (!guard || guard->isFinished()) return;
            guard->setProperty(kConnectTimedOutProperty, true);
            guard->abort();
        });
        raw->start(kConnectTimeout, true);
    });
}

void HttpClient::abandonPending() {
    const auto replies = manager_->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies)
        delete reply;
}

void HttpClient::close() {
    closed_ = true;
    manager_->clearConnectionCache();
}

QString HttpClient::transportErrorText(const QNetworkReply *reply) {
    if (reply->property(kConnectTimedOutProperty).toBool()) return QStringLiteral("Connection timed out");
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Connection refused");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("Failed host lookup: ") + reply->url().host();
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("Connection reset by peer");
    case QNetworkReply::TimeoutError: return QStringLiteral("Connection timed out");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("Network is unreachable");
    default: return reply->errorString();
    }
}

} // namespace qiro::app
