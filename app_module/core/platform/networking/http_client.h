#pragma once

#include "core/platform/networking/http_request.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <chrono>
#include <memory>

class QNetworkReply;

namespace qiro::common {
class Clock;
}

namespace qiro::app {

// The system HTTP connection: a QNetworkAccessManager with a 10 s limit on
// setting up each connection (timed on the injected clock).
class HttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{10000};
    // Property set on a reply that was aborted because its connection did
    // not come up in time.
    static constexpr const char *kConnectTimedOutProperty = "qiroConnectTimedOut";

    explicit HttpClient(common::Clock &clock, QObject *parent = nullptr);
    ~HttpClient() override;

    // Starts the request. The caller owns the reply (deleteLater it). Throws
    // HttpClientException once the client is closed.
    virtual QNetworkReply *send(const HttpRequest &request);
    virtual void close();
    bool isClosed() const { return closed_; }
    // Deletes the replies still held by the connection: whoever awaits one
    // resumes at once with WaitAbandoned. The app calls it first when it shuts
    // down, so those waits unwind while their owners are still alive. The
    // client stays usable.
    void abandonPending();
    common::Clock &clock() const { return clock_; }

    // The transport failure of a reply that got no HTTP answer, worded as the
    // error reports expect ("Connection refused", "Connection timed out", ...).
    static QString transportErrorText(const QNetworkReply *reply);

private:
    void armConnectTimeout(QNetworkReply *reply);

    common::Clock &clock_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    bool closed_ = false;
};

// A new system HTTP client.
std::unique_ptr<HttpClient> createHttpClient(common::Clock &clock);

} // namespace qiro::app
