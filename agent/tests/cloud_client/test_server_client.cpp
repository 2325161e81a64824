// The cloud REST client against the fake cloud: identity headers and
// time-outs on the wire, link health, token refresh, job fetch, job events
// and the device delete.

#include "../auth/auth_fixture.h"

#include "auth/settings_text.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "common/json/json.h"
#include "db/agent_error.h"
#include "server/client/describe_server_error.h"
#include "server/client/jobs_payload.h"
#include "server/client/server_client.h"
#include "testkit/cloud/fake_cloud.h"

#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qiro::agent;
using namespace qiro::agent::test;
using namespace std::chrono_literals;
using qiro::common::waitFor;
using qiro::testkit::FakeCloud;
using qiro::testkit::HttpRequest;
using qiro::testkit::HttpResponse;

namespace {

// Given in braces and upper case on purpose: the header and refresh body checks expect the same id
// in lower case without braces, so they also pin how the client formats it.
const QUuid kInstallation = QUuid::fromString(QStringLiteral("{0F3A2B4C-5D6E-4F70-8192-A3B4C5D6E7F8}"));
const QString kRefreshRoute = QStringLiteral("/v1/print-agent/auth/refresh");
const QString kJobsRoute = QStringLiteral("/v1/print-agent/jobs");
// The {id} part is a route template. Requests to any job id are recorded under this one route, and
// the tests read rawPath to see what was really sent.
const QString kEventsRoute = QStringLiteral("/v1/print-agent/jobs/{id}/events");

// Builds the body of a successful refresh. Without a refresh token the member is left out entirely
// rather than sent empty, which is the case where the server does not rotate it.
QByteArray refreshAnswer(const QString &token, const QString &refresh = {}) {
    qiro::common::json::Json body = qiro::common::json::Json::object();
    body["access_token"] = token.toStdString();
    body["access_token_expires_at"] = "2024-01-01T02:00:00Z";
    if (!refresh.isEmpty()) body["refresh_token"] = refresh.toStdString();
    return QByteArray::fromStdString(qiro::common::json::dumpOrdered(body));
}

// One complete job element for the payload parser. The id is pasted in without JSON escaping, so
// pass only plain text such as j1.
QByteArray job(const QString &id) {
    return QStringLiteral(R"({"id":"%1","schema_version":1,"location_id":"loc","kind":"kitchen_ticket",)"
                          R"("created_at":"2024-01-01T00:00:00Z","payload":{}})")
        .arg(id)
        .toUtf8();
}

// The outcome of a task that runs while the test goes on. The test and the running coroutine share
// it; once done is true, either value or error has been filled in, never both.
template <class T>
struct Pending {
    // Set last, after value or error, so a test that polls it can read the other two at once.
    bool done = false;
    std::optional<T> value;
    QString error;
};

// Starts the task without waiting, so a test can move the clock or change the pairing while it is
// in flight. Only AgentError is caught: with another exception done stays false and the polling
// test runs into its own limit.
template <class T>
std::shared_ptr<Pending<T>> start(QCoro::Task<T> task) {
    auto pending = std::make_shared<Pending<T>>();
    // The lambda captures nothing and takes the task and the shared state as parameters.
    // Parameters are moved into the coroutine frame, while captures would live in the temporary
    // lambda object, which is gone by the time the coroutine resumes.
    qiro::common::spawn(
        [](QCoro::Task<T> t, std::shared_ptr<Pending<T>> p) -> QCoro::Task<void> {
            try {
                p->value.emplace(co_await t);
            } catch (const AgentError &e) {
                p->error = e.toString();
            }
            p->done = true;
        }(std::move(task), pending),
        QStringLiteral("test"));
    return pending;
}

// Runs the task to its end and returns the text of its AgentError. A task that succeeds yields the
// marker text below, so the comparison in the test fails with a readable message instead of
// passing by accident.
template <class T>
QString failure(QCoro::Task<T> task) {
    try {
        waitFor(std::move(task));
    } catch (const AgentError &e) {
        return e.toString();
    }
    return QStringLiteral("<no error>");
}

// A loopback listener that never accepts and whose queue is full, so a new
// connection attempt hangs in the handshake.
class StalledListener {
public:
    StalledListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the kernel picks a free one at bind;
        // getsockname then reads back which one it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_fd, 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // These attempts take up the places in the accept queue, and nothing ever accepts them.
        // They are non-blocking because those that find the queue full would otherwise hang the
        // constructor itself.
        for (int i = 0; i < 4; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            // Kept open until the destructor, since closing a filler could free its place and let
            // the tested connection through.
            m_fillers.push_back(client);
        }
    }
    ~StalledListener() {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

// The client holds a pointer to the clock in the AuthFixture base. Members are destroyed in
// reverse order and before the base, so the fixture lets go of the client first, then auth, then
// the cloud, with the clock outlasting them all.
struct CloudFixture : AuthFixture {
    FakeCloud cloud;
    std::shared_ptr<AuthManager> auth;
    std::shared_ptr<ServerClient> client;

    // Paired against the fake cloud; the access token expires at `expiresAt`.
    explicit CloudFixture(const QString &expiresAt = QStringLiteral("2024-01-01T01:00:00Z"),
                          const QString &suffix = {}) {
        // Device dev-1 comes with the access token at-dev-1 and the refresh token rt-dev-1, which
        // later tests look for on the wire. The suffix adds trailing slashes to the stored base
        // URL.
        auth = loadPaired(QStringLiteral("dev-1"), cloud.baseUrl().toString() + suffix, expiresAt);
        client = ServerClient::create(auth, kInstallation, QStringLiteral("0.1.0"), &clock);
    }
};

} // namespace

// Tests that talk to the cloud build their own fixture, so no pairing, clock or recorded request
// carries over from one row to the next. A slot ending in _data supplies the rows for the slot of
// the same name.
class ServerClientTest : public QObject {
    Q_OBJECT

private slots:
    void identityHeadersOnTheWire_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("GET") << QByteArray("GET");
        QTest::newRow("POST") << QByteArray("POST");
        QTest::newRow("DELETE") << QByteArray("DELETE");
    }
    void identityHeadersOnTheWire() {
        QFETCH(QByteArray, method);
        CloudFixture f;
        f.cloud.answerJson(QString::fromLatin1(method), QStringLiteral("/probe"), 200, "{}");
        // Only POST carries a body. The other rows pass nullopt and must arrive with an empty one,
        // yet they are still expected to have the JSON content type.
        const auto body = method == "POST" ? std::optional<QByteArray>("{\"a\":1}") : std::nullopt;
        // The token is given by hand and differs from the paired at-dev-1, so the Authorization
        // check shows that send uses its argument and not the token held by auth.
        const CloudReply reply =
            waitFor(f.client->send(method, f.client->url(QStringLiteral("/probe")), body, QStringLiteral("tok")));
        QVERIFY(reply.isSuccess());
        const auto requests = f.cloud.requestsTo(QStringLiteral("/probe"));
        QCOMPARE(requests.size(), 1);
        const auto &r = requests.first();
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("X-Installation-Id"), QByteArray("0f3a2b4c-5d6e-4f70-8192-a3b4c5d6e7f8"));
        QCOMPARE(r.header("X-App-Version"), QByteArray("0.1.0"));
        // The expected platform is fixed text. This test needs POSIX sockets and still expects
        // windows, so the value must not be taken from the machine it runs on.
        QCOMPARE(r.header("X-Platform"), QByteArray("windows"));
        QCOMPARE(r.header("X-Client-Type"), QByteArray("print-agent"));
        QCOMPARE(r.header("User-Agent"), QByteArray("QiroPrintAgent/0.1.0 (windows)"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(r.body, body.value_or(QByteArray()));
    }

    // The version goes into headers, so create checks it up front: a line break is refused before
    // any request exists, while a tab and a non-ASCII letter are accepted.
    void versionMustBeAHeaderValue() {
        AuthFixture f;
        auto auth = f.load();
        try {
            ServerClient::create(auth, kInstallation, QStringLiteral("0.1\n"), &f.clock);
            QFAIL("expected an error");
        } catch (const AgentError &e) {
            QCOMPARE(e.toString(), QStringLiteral("Configuration error: failed to parse header value"));
        }
        QVERIFY(ServerClient::create(auth, kInstallation, QStringLiteral("0.1\t\u00e9"), &f.clock));
    }

    void wholeRequestTimesOutAfter30s() {
        CloudFixture f;
        qiro::common::Notifier never;
        // The handler takes the request and then holds it open, so the connection succeeds and
        // only the limit on the whole request can end the call.
        f.cloud.answerAsync(QStringLiteral("GET"), kJobsRoute, [&never](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_await never.wait();
            co_return HttpResponse::drop();
        });
        auto pending = start(f.client->fetchJobs(std::nullopt));
        // The clock may move only once the request has arrived. Advancing it earlier could use up
        // the time before the client has begun to measure it.
        QVERIFY(f.cloud.waitForRequest(kJobsRoute));
        // Stops at 29.999 s of fake time. The short real wait that follows lets the event loop
        // deliver a time-out that fired too early; the last millisecond must then end the call.
        f.clock.advance(ServerClient::kRequestTimeout - 1ms);
        QTest::qWait(50);
        QVERIFY(!pending->done);
        f.clock.advance(1ms);
        QVERIFY(QTest::qWaitFor([&] { return pending->done; }, 5000));
        QCOMPARE(pending->error,
                 QStringLiteral("Internal error: Failed to fetch jobs: operation timed out after 30 s"));
        // The link status keeps the bare message, without the "Internal error: " prefix that the
        // thrown error adds.
        QCOMPARE(f.client->restStatus().lastError,
                 std::optional<QString>(QStringLiteral("Failed to fetch jobs: operation timed out after 30 s")));
        // Lets the suspended handler finish before the notifier it waits on, a local of this test,
        // goes out of scope.
        never.notifyAll();
    }

    void connectTimesOutAfter5s() {
        CloudFixture f;
        StalledListener stalled;
        const QString url = QStringLiteral("http://127.0.0.1:%1/v1/print-agent/jobs").arg(stalled.port());
        auto pending = start(f.client->send("GET", url));
        // Real time for the connection attempt to start. No request ever reaches a server here, so
        // there is no arrival to wait for as in the test above.
        QTest::qWait(200);
        f.clock.advance(ServerClient::kConnectTimeout - 1ms);
        QTest::qWait(50);
        QVERIFY2(!pending->done, "the connection attempt should still hang");
        f.clock.advance(1ms);
        QVERIFY(QTest::qWaitFor([&] { return pending->done; }, 5000));
        // send reports a transport failure in the reply instead of throwing, so the value is
        // present and holds the reason.
        QVERIFY(!pending->value->answered);
        QCOMPARE(pending->value->error, QStringLiteral("connection timed out after 5 s"));
    }

    void noAnswer_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty base URL") << QString();
        QTest::newRow("relative") << QStringLiteral("/v1/print-agent/jobs");
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/x");
    }
    // A URL that cannot be requested must come back as an unanswered reply with a reason. An
    // exception would leave waitFor and fail the row.
    void noAnswer() {
        QFETCH(QString, url);
        CloudFixture f;
        const CloudReply reply = waitFor(f.client->send("GET", url));
        QVERIFY(!reply.answered);
        QVERIFY(!reply.error.isEmpty());
    }

    // The rows pin the edges: up to 90 s since the last success is connected, up to 240 s is
    // degraded. After that, or with no success at all, an error or a missing pairing gives
    // disconnected, and a paired link without an error gives connecting.
    void restStatus_data() {
        QTest::addColumn<int>("secondsSinceSuccess"); // -1: never
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("status");
        QTest::newRow("90 s") << 90 << false << true << "connected";
        // The age is cut to whole seconds before it is compared: 90900 ms counts as 90 and is
        // still connected, while 91 s is not.
        QTest::newRow("90.9 s counts as 90") << 90900 << false << true << "connected";
        QTest::newRow("91 s") << 91 << false << true << "degraded";
        // An error does not matter yet at this age. The next row is one second older, and there
        // the same error turns the link to disconnected.
        QTest::newRow("240 s") << 240 << true << true << "degraded";
        QTest::newRow("241 s with error") << 241 << true << true << "disconnected";
        QTest::newRow("241 s paired") << 241 << false << true << "connecting";
        QTest::newRow("241 s unpaired") << 241 << false << false << "disconnected";
        QTest::newRow("never, paired") << -1 << false << true << "connecting";
        QTest::newRow("never, error") << -1 << true << true << "disconnected";
    }
    void restStatus() {
        QFETCH(int, secondsSinceSuccess);
        QFETCH(bool, error);
        QFETCH(bool, paired);
        QFETCH(QString, status);
        CloudFixture f;
        if (!paired) waitFor(f.auth->unpair());
        if (secondsSinceSuccess >= 0) {
            f.client->recordSuccess();
            // Row values above 1000 are milliseconds, the rest seconds: 90900 becomes 90.9 s and
            // 241 becomes 241 s. A new row in seconds must therefore stay at 1000 or below.
            f.clock.advance(secondsSinceSuccess > 1000 ? std::chrono::milliseconds(secondsSinceSuccess)
                                                       : std::chrono::seconds(secondsSinceSuccess));
        }
        // Recorded after the success, because recordSuccess clears the last error and the row
        // would lose it.
        if (error) f.client->recordFailure(QStringLiteral("boom"));
        const RestLinkStatus result = f.client->restStatus();
        QCOMPARE(result.status, status);
        QCOMPARE(result.lastError.has_value(), error);
    }

    void successClearsTheError() {
        CloudFixture f;
        f.client->recordFailure(QStringLiteral("boom"));
        f.client->recordSuccess();
        QVERIFY(!f.client->restStatus().lastError);
    }

    void describeServerError_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        const QString prefix = QStringLiteral("Job event upload failed (422 Unprocessable Entity): ");
        // Fields are sorted by name, so job comes before state although the body has them the
        // other way round. Entries that are not text are skipped: of 5 and "not found" only the
        // second is shown.
        QTest::newRow("field errors in name order")
            << 422
            << QByteArray(R"({"message":"Invalid data","errors":{"state":["is invalid"],"job":[5,"not found"]}})")
            << prefix + "Invalid data (job: not found; state: is invalid)";
        QTest::newRow("no errors") << 422 << QByteArray(R"({"message":"Invalid data"})") << prefix + "Invalid data";
        // Errors in an unexpected shape are ignored without losing the message. Only when there is
        // no usable message, as in the next two rows, is the raw body shown instead.
        QTest::newRow("errors as array") << 422 << QByteArray(R"({"message":"Invalid data","errors":["x"]})")
                                         << prefix + "Invalid data";
        QTest::newRow("not JSON") << 422 << QByteArray("<html>oops</html>") << prefix + "<html>oops</html>";
        QTest::newRow("message not text") << 422 << QByteArray(R"({"message":5})") << prefix + R"({"message":5})";
        QTest::newRow("unknown status") << 599 << QByteArray("x")
                                        << QStringLiteral("Job event upload failed (599 <unknown status code>): x");
    }
    void describeServerError() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // The qualified name is needed: inside this class the plain name finds the test slot,
        // which hides the free function.
        QCOMPARE(qiro::agent::describeServerError(QStringLiteral("Job event upload failed"), status, body), text);
    }

    // ---- tokens ----

    void oneRefreshForManyCallers() {
        CloudFixture f(QStringLiteral("2023-12-31T00:00:00Z")); // expired
        f.cloud.answerJson(QStringLiteral("POST"), kRefreshRoute, 200,
                           refreshAnswer(QStringLiteral("at-new"), QStringLiteral("rt-new")));
        // Keeps the refresh in flight long enough for all hundred callers to ask while it is still
        // running. With an instant answer the later ones could simply find the new token in
        // memory.
        f.cloud.delayNext(kRefreshRoute, 100ms);
        std::vector<std::shared_ptr<Pending<QString>>> callers;
        for (int i = 0; i < 100; ++i)
            callers.push_back(start(f.client->validAccessToken()));
        QVERIFY(QTest::qWaitFor(
            [&] { return std::all_of(callers.begin(), callers.end(), [](auto &p) { return p->done; }); }, 10000));
        for (const auto &caller : callers)
            QCOMPARE(caller->value, std::optional<QString>(QStringLiteral("at-new")));

        const auto refreshes = f.cloud.requestsTo(kRefreshRoute);
        // One request for all callers. A second one would send rt-dev-1 again although the first
        // answer had already replaced it with rt-new.
        QCOMPARE(refreshes.size(), 1);
        QCOMPARE(
            refreshes.first().body,
            QByteArray(
                R"({"refresh_token":"rt-dev-1","device_id":"dev-1","installation_id":"0f3a2b4c-5d6e-4f70-8192-a3b4c5d6e7f8"})"));
        // The refresh proves itself by the refresh token in its body; the expired access token
        // must not go along.
        QVERIFY(!refreshes.first().headers.contains("Authorization"));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-new")));
        QCOMPARE(f.client->restStatus().status, QStringLiteral("connected"));
    }

    // The caller names the token the server rejected. If memory already holds a different one,
    // somebody else has refreshed since, and that token is returned without a request. For at-old
    // this means no refresh and the answer at-dev-1.
    void refreshAfterUnauthorized_data() {
        QTest::addColumn<QString>("rejected"); // "-": none
        QTest::addColumn<int>("refreshes");
        QTest::newRow("the token memory holds") << "at-dev-1" << 1;
        QTest::newRow("an older token") << "at-old" << 0;
        QTest::newRow("no token given") << "-" << 1;
    }
    void refreshAfterUnauthorized() {
        QFETCH(QString, rejected);
        QFETCH(int, refreshes);
        CloudFixture f;
        f.cloud.answerJson(QStringLiteral("POST"), kRefreshRoute, 200, refreshAnswer(QStringLiteral("at-new")));
        const QString token = waitFor(f.client->refreshAfterUnauthorized(
            rejected == QLatin1String("-") ? std::nullopt : std::optional<QString>(rejected)));
        QCOMPARE(f.cloud.requestsTo(kRefreshRoute).size(), refreshes);
        QCOMPARE(token, refreshes ? QStringLiteral("at-new") : QStringLiteral("at-dev-1"));
    }

    void refusedRefreshRevokes_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    void refusedRefreshRevokes() {
        QFETCH(int, status);
        // The expired access token forces validAccessToken to refresh, and that refresh is what
        // the server refuses.
        CloudFixture f(QStringLiteral("2023-12-31T00:00:00Z"));
        f.addOutboxRow(QStringLiteral("job-1"), QStringLiteral("dev-1"));
        f.cloud.failNext(kRefreshRoute, status);
        // Subscribed before the refusal so that both events are seen. They must come in this
        // order, Revoked first and then CredentialsCleared, with nothing after them.
        auto receiver = f.auth->subscribeEvents();
        LogCapture log;
        QCOMPARE(failure(f.client->validAccessToken()),
                 QStringLiteral("Configuration error: Device pairing has been revoked"));
        QVERIFY(log.contains(
            QStringLiteral("Token refresh rejected (401/403). Revoking device pairing for generation 2.")));
        QCOMPARE(receiver->tryRecv(), std::optional<AuthEvent>(AuthEvent::Revoked));
        QCOMPARE(receiver->tryRecv(), std::optional<AuthEvent>(AuthEvent::CredentialsCleared));
        QVERIFY(!receiver->tryRecv());
        QCOMPARE(f.auth->pairingState(), PairingState::Revoked);
        // Revoking moves the generation on by one, from the 2 named in the log line to 3, and the
        // stored setting must agree with the value in memory.
        QCOMPARE(f.auth->authGeneration(), std::uint64_t(3));
        QCOMPARE(*f.setting(QStringLiteral("auth_generation")), QStringLiteral("3"));
        for (const char *gone : {"device_id", "vendor_id", "location_id", "access_token", "access_token_expires_at"})
            QVERIFY2(!f.setting(QString::fromLatin1(gone)), gone);
        // Revoking also removes the queued job-1 row that belonged to dev-1.
        QCOMPARE(f.outboxRows(), 0);
        QCOMPARE(f.client->restStatus().lastError,
                 std::optional<QString>(QStringLiteral("Device pairing has been revoked (401/403)")));
        // With the refresh token gone the second call fails locally, under a different message.
        // The request count below stays at 1, so the refused refresh is not repeated.
        QCOMPARE(failure(f.client->validAccessToken()),
                 QStringLiteral("Configuration error: No refresh token available"));
        QCOMPARE(f.cloud.requestsTo(kRefreshRoute).size(), 1);
    }

    // None of these failures may cost the pairing. They differ in what they say about the link: a
    // 500 or a missing answer is recorded as a failure, while a 200 with unusable content still
    // counts as contact with the server.
    void refreshFailures_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("recordedFailure");
        QTest::newRow("server error") << "500"
                                      << "Internal error: Token refresh failed (500 Internal Server Error): down"
                                      << true;
        QTest::newRow("no answer") << "drop"
                                   << "Internal error: Network error refreshing token: " << true;
        QTest::newRow("unreadable answer") << "garbage"
                                           << "Internal error: Failed to parse refresh response: " << false;
        // The token in this row is two spaces, so a token of white space alone is treated as
        // empty.
        QTest::newRow("blank token") << "blank"
                                     << "Configuration error: Invalid refresh response: empty access token" << false;
    }
    void refreshFailures() {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(bool, recordedFailure);
        CloudFixture f(QStringLiteral("2023-12-31T00:00:00Z"));
        if (mode == QLatin1String("500"))
            f.cloud.failNext(kRefreshRoute, 500, 1, R"({"message":"down"})");
        else if (mode == QLatin1String("drop"))
            f.cloud.dropNext(kRefreshRoute, -1); // every attempt: the client may resend once
        else if (mode == QLatin1String("garbage"))
            f.cloud.answerJson(QStringLiteral("POST"), kRefreshRoute, 200, "{not json");
        else
            f.cloud.answerJson(QStringLiteral("POST"), kRefreshRoute, 200, refreshAnswer(QStringLiteral("  ")));
        const QString text = failure(f.client->validAccessToken());
        // Only the start is compared, because the network and parser rows continue with detail
        // text from the libraries.
        QVERIFY2(text.startsWith(error), qPrintable(text));
        QCOMPARE(f.auth->pairingState(), PairingState::Paired);
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-1")));
        QCOMPARE(f.client->restStatus().lastError.has_value(), recordedFailure);
        // Exactly one of the two is set in each row: either a last error or a time of last
        // success.
        QCOMPARE(f.client->lastSuccessAt().has_value(), !recordedFailure);
    }

    // A refresh answer that arrives after a new pairing belongs to the old one.
    void lateRefreshAnswerIsDropped() {
        CloudFixture f(QStringLiteral("2023-12-31T00:00:00Z"));
        qiro::common::Notifier release;
        f.cloud.answerAsync(QStringLiteral("POST"), kRefreshRoute,
                            [&release](HttpRequest) -> QCoro::Task<HttpResponse> {
                                co_await release.wait();
                                co_return HttpResponse::json(
                                    200, refreshAnswer(QStringLiteral("at-stale"), QStringLiteral("rt-stale")));
                            });
        auto pending = start(f.client->validAccessToken());
        // The refresh must have left under generation 2 before the new pairing is committed.
        // Otherwise the refresh would start with dev-2's credentials and there would be no stale
        // answer to drop.
        QVERIFY(f.cloud.waitForRequest(kRefreshRoute));
        waitFor(f.auth->commitPairing(pairingCredentials(QStringLiteral("dev-2")), f.cloud.baseUrl().toString()));
        LogCapture log;
        release.notify();
        QVERIFY(QTest::qWaitFor([&] { return pending->done; }, 5000));
        // The waiting caller still gets the token from the late answer. What must not happen is
        // that it replaces the new pairing's tokens, in memory or in the store, as the checks
        // below show.
        QCOMPARE(pending->value, std::optional<QString>(QStringLiteral("at-stale")));
        QVERIFY(log.contains(QStringLiteral("Dropping refresh response from stale auth generation 2 (current: 3)")));
        QCOMPARE(f.auth->accessToken(), std::optional<QString>(QStringLiteral("at-dev-2")));
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-dev-2")));
    }

    void refusalAfterUnpairingDoesNotRevoke() {
        CloudFixture f(QStringLiteral("2023-12-31T00:00:00Z"));
        qiro::common::Notifier release;
        f.cloud.answerAsync(QStringLiteral("POST"), kRefreshRoute,
                            [&release](HttpRequest) -> QCoro::Task<HttpResponse> {
                                co_await release.wait();
                                co_return HttpResponse::json(403, R"({"message":"Forbidden"})");
                            });
        auto pending = start(f.client->validAccessToken());
        QVERIFY(f.cloud.waitForRequest(kRefreshRoute));
        // Unpairing already moves the generation from 2 to 3 while the refresh is held. The 403
        // that follows belongs to generation 2, so it must neither raise the number again nor turn
        // Unpaired into Revoked.
        waitFor(f.auth->unpair());
        release.notify();
        QVERIFY(QTest::qWaitFor([&] { return pending->done; }, 5000));
        // The caller is told the same as after a real revocation, although the state has not been
        // touched by the refusal.
        QCOMPARE(pending->error, QStringLiteral("Configuration error: Device pairing has been revoked"));
        QCOMPARE(f.auth->pairingState(), PairingState::Unpaired);
        QCOMPARE(f.auth->authGeneration(), std::uint64_t(3));
    }

    // ---- job fetch ----

    void jobsPayloadShapes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("jobs"); // -1: refused
        const QByteArray list = "[" + job(QStringLiteral("j1")) + "," + job(QStringLiteral("j2")) + "]";
        QTest::newRow("array") << list << 2;
        QTest::newRow("jobs member") << QByteArray("{\"jobs\":" + list + "}") << 2;
        QTest::newRow("data member") << QByteArray("{\"data\":" + list + "}") << 2;
        // Once a jobs member exists it decides alone: an object there is refused, even with a good
        // list under data. The next row shows that data is not searched any deeper either.
        QTest::newRow("jobs not a list, data is") << QByteArray("{\"jobs\":{},\"data\":" + list + "}") << -1;
        QTest::newRow("data holding jobs") << QByteArray("{\"data\":{\"jobs\":" + list + "}}") << -1;
        // A malformed job costs only itself.
        QTest::newRow("one bad element") << QByteArray("[" + job(QStringLiteral("j1")) + ",{\"id\":5}]") << 1;
        // The 7 is not even an object. It is dropped, and the jobs on both sides of it are kept,
        // which gives 2.
        QTest::newRow("bad element in jobs member")
            << QByteArray("{\"jobs\":[" + job(QStringLiteral("j1")) + ",7," + job(QStringLiteral("j2")) + "]}") << 2;
        QTest::newRow("not a list") << QByteArray("{\"jobs\":5}") << -1;
        QTest::newRow("empty") << QByteArray("[]") << 0;
    }
    void jobsPayloadShapes() {
        QFETCH(QByteArray, body);
        QFETCH(int, jobs);
        // Parsed outside the try block: the bodies are all valid JSON, and only the refusal of
        // their shape is under test.
        const auto document = qiro::common::json::parseStrict(body);
        try {
            // A size is never -1, so a row marked as refused fails here if the payload is
            // accepted. In the other direction, an unexpected refusal fails on the first check in
            // the handler.
            QCOMPARE(int(parseJobsPayload(document).size()), jobs);
        } catch (const AgentError &e) {
            QCOMPARE(jobs, -1);
            QCOMPARE(e.message(), QStringLiteral("Failed to parse jobs payload from server: ") +
                                      QString::fromStdString(qiro::common::json::dumpOrdered(document)));
        }
    }

    void fetchJobs() {
        // The base URL ends in three slashes to show that they are trimmed before the route is
        // added.
        CloudFixture f(QStringLiteral("2024-01-01T01:00:00Z"), QStringLiteral("///"));
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "{\"jobs\":[" + job(QStringLiteral("j1")) + "]}");
        const auto jobs = waitFor(f.client->fetchJobs(std::nullopt));
        QCOMPARE(int(jobs.size()), 1);
        QCOMPARE(jobs.front().id, QStringLiteral("j1"));
        const auto r = f.cloud.requestsTo(kJobsRoute).first();
        QCOMPARE(r.rawPath, QByteArray("/v1/print-agent/jobs")); // one slash after the trimmed base
        // Without a cursor there is no query at all, not an empty after parameter.
        QVERIFY(r.rawQuery.isEmpty());
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer at-dev-1"));
        QCOMPARE(f.client->restStatus().status, QStringLiteral("connected"));
    }

    // A cursor or id from outside stays one query value or one path segment.
    void cursorAndJobIdAreEncoded() {
        CloudFixture f;
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "[]");
        f.cloud.answerJson(QStringLiteral("POST"), kEventsRoute, 200, "{}");
        waitFor(f.client->fetchJobs(QStringLiteral("c1&after=x#/../device?")));
        const auto fetch = f.cloud.requestsTo(kJobsRoute).first();
        // The separators & = # / ? become %26 %3D %23 %2F %3F, so the text cannot start a second
        // parameter or a fragment. The dots need no encoding, and decoding gives back the cursor
        // unchanged.
        QCOMPARE(fetch.rawQuery, QByteArray("after=c1%26after%3Dx%23%2F..%2Fdevice%3F"));
        QCOMPARE(fetch.queryValue(u"after"), QStringLiteral("c1&after=x#/../device?"));

        // The device_id has to be that of the current pairing, dev-1, or postJobEvent refuses the
        // event before sending it.
        qiro::common::json::Json body = {{"device_id", "dev-1"}, {"state", "submitted"}};
        waitFor(f.client->postJobEvent(QStringLiteral("j 1/../../device"), body));
        const auto events = f.cloud.requestsTo(kEventsRoute);
        QCOMPARE(events.size(), 1);
        // The space becomes %20 and each slash %2F, so the dots never stand alone between real
        // slashes and the id stays a single segment.
        QCOMPARE(events.first().rawPath, QByteArray("/v1/print-agent/jobs/j%201%2F..%2F..%2Fdevice/events"));
        QCOMPARE(events.first().body, QByteArray(R"({"device_id":"dev-1","state":"submitted"})"));

        QCOMPARE(f.client->pairingTokenUrl(QStringLiteral("p 1&x=2")),
                 f.cloud.baseUrl().toString() +
                     QStringLiteral("/v1/print-agent/token?pairing_identifier=p%201%26x%3D2"));

        // Encoding cannot help with these ids: dots are legal as they are, and a segment of just .
        // or .. is resolved away as a path step, while an empty id leaves no segment. They are
        // refused instead.
        for (const QString &bad : {QStringLiteral(".."), QStringLiteral("."), QString()})
            QVERIFY(failure(f.client->postJobEvent(bad, body))
                        .startsWith(QStringLiteral("Internal error: Invalid server job id")));
        // One fetch and one event. Neither the refused ids nor building the pairing URL caused a
        // request.
        QCOMPARE(f.cloud.requests().size(), 2);
    }

    // The gets column counts job requests including the retry after a 401. For dropped connections
    // it is a lower bound, since the HTTP client may resend by itself.
    void fetchJobsFailures_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("gets");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("401 then 401")
            << "401x2"
            << "Internal error: Job fetch failed after token refresh with status 401 Unauthorized" << 2 << true;
        QTest::newRow("500") << "500"
                             << "Internal error: Job fetch failed with status 500 Internal Server Error" << 1 << true;
        QTest::newRow("no answer") << "drop"
                                   << "Internal error: Failed to fetch jobs: " << 1 << true;
        QTest::newRow("no answer on the retry") << "401,drop"
                                                << "Internal error: Failed to retry job fetch: " << 2 << true;
        // The server did answer with 200, so unreadable JSON fails the call but is not recorded as
        // a link failure.
        QTest::newRow("not JSON") << "garbage"
                                  << "Internal error: Failed to parse jobs JSON: " << 1 << false;
        QTest::newRow("401 then 200") << "401"
                                      << "" << 2 << false;
    }
    void fetchJobsFailures() {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(int, gets);
        QFETCH(bool, recorded);
        CloudFixture f;
        f.cloud.answerJson(QStringLiteral("POST"), kRefreshRoute, 200, refreshAnswer(QStringLiteral("at-new")));
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, mode == QLatin1String("garbage") ? "{" : "[]");
        // Queued failures are used up before the standing answer applies. With one, the retry gets
        // the 200; with two, the retry is refused as well and the fetch gives up without a third
        // try.
        if (mode == QLatin1String("401") || mode == QLatin1String("401x2"))
            f.cloud.failNext(kJobsRoute, 401, mode == QLatin1String("401x2") ? 2 : 1);
        // The body is recognisable so that the last check can show it does not end up in the error
        // text.
        if (mode == QLatin1String("500")) f.cloud.failNext(kJobsRoute, 500, 1, "secret body");
        if (mode == QLatin1String("drop")) f.cloud.dropNext(kJobsRoute, -1);
        if (mode == QLatin1String("401,drop")) {
            f.cloud.failNext(kJobsRoute, 401);
            // The retry is dropped: queue the drop once the refresh arrives.
            connect(&f.cloud, &FakeCloud::requestRecorded, &f.cloud, [&f](const QString &path) {
                if (path == kRefreshRoute) f.cloud.dropNext(kJobsRoute, -1);
            });
        }
        LogCapture log;
        const QString text = error.isEmpty() ? (waitFor(f.client->fetchJobs(std::nullopt)), QString())
                                             : failure(f.client->fetchJobs(std::nullopt));
        QVERIFY2(error.isEmpty() ? text.isEmpty() : text.startsWith(error), qPrintable(text));
        if (mode.contains(QLatin1String("drop")))
            QVERIFY(f.cloud.requestsTo(kJobsRoute).size() >= gets);
        else
            QCOMPARE(f.cloud.requestsTo(kJobsRoute).size(), gets);
        const auto gets401 = f.cloud.requestsTo(kJobsRoute);
        if (gets == 2) {
            QCOMPARE(gets401.at(0).header("Authorization"), QByteArray("Bearer at-dev-1"));
            // The retry must carry the token from the refresh. Sending at-dev-1 again would only
            // earn another 401.
            QCOMPARE(gets401.at(1).header("Authorization"), QByteArray("Bearer at-new"));
            QVERIFY(log.contains(QStringLiteral("Received 401 on job fetch, attempting serialized token refresh")));
        }
        QCOMPARE(f.client->restStatus().lastError.has_value(), recorded);
        // The recorded error is the thrown one without its prefix, so the status and the caller
        // report the same cause.
        if (recorded) QCOMPARE(QStringLiteral("Internal error: ") + *f.client->restStatus().lastError, text);
        QVERIFY(!text.contains(QStringLiteral("secret body")));
    }

    // ---- job events ----

    void postJobEventFailures_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("accepted") << "200"
                                  << "";
        QTest::newRow("refused with field errors")
            << "422"
            << "Internal error: Job event upload failed (422 Unprocessable Entity): Invalid data (state: is invalid)";
        // Unlike the job fetch, an upload error includes what the server wrote, here "later" after
        // the status.
        QTest::newRow("401 then 500")
            << "401,500"
            << "Internal error: Job event upload failed after refresh with status 500 Internal Server Error: later";
        QTest::newRow("401 then 200") << "401"
                                      << "";
        QTest::newRow("no answer") << "drop"
                                   << "Internal error: Failed to post job event: ";
    }
    void postJobEventFailures() {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        CloudFixture f;
        f.cloud.answerJson(QStringLiteral("POST"), kRefreshRoute, 200, refreshAnswer(QStringLiteral("at-new")));
        f.cloud.answerJson(QStringLiteral("POST"), kEventsRoute, 200, "{}");
        if (mode == QLatin1String("422"))
            f.cloud.failNext(kEventsRoute, 422, 1, R"({"message":"Invalid data","errors":{"state":["is invalid"]}})");
        // This must be queued before the 500 below: failures are served in order, so the first
        // POST gets the 401 and the retry after the refresh gets the 500.
        if (mode.startsWith(QLatin1String("401"))) f.cloud.failNext(kEventsRoute, 401);
        if (mode == QLatin1String("401,500")) f.cloud.failNext(kEventsRoute, 500, 1, "later");
        if (mode == QLatin1String("drop")) f.cloud.dropNext(kEventsRoute, -1);
        const qiro::common::json::Json body = {{"device_id", "dev-1"}, {"state", "confirmed"}};
        const QString text = error.isEmpty()
                                 ? (waitFor(f.client->postJobEvent(QStringLiteral("job-1"), body)), QString())
                                 : failure(f.client->postJobEvent(QStringLiteral("job-1"), body));
        QVERIFY2(error.isEmpty() ? text.isEmpty() : text.startsWith(error), qPrintable(text));
        // Every failed upload is recorded on the link status, a 422 included, and a retry that
        // succeeds leaves no error behind.
        QCOMPARE(f.client->restStatus().lastError.has_value(), !error.isEmpty());
        QCOMPARE(f.cloud.requestsTo(kRefreshRoute).size(), mode.startsWith(QLatin1String("401")) ? 1 : 0);
    }

    // An event recorded under another pairing never goes out with this one's token.
    void eventOfAnotherPairingIsNotSent() {
        CloudFixture f;
        f.cloud.answerJson(QStringLiteral("POST"), kEventsRoute, 200, "{}");
        const qiro::common::json::Json body = {{"device_id", "dev-old"}, {"state", "confirmed"}};
        const QString text = failure(f.client->postJobEvent(QStringLiteral("job-1"), body));
        QVERIFY2(text.contains(QStringLiteral("recorded under another pairing")), qPrintable(text));
        // Looks at all routes, so the mismatch between dev-old and dev-1 must be found before
        // anything goes out, a token refresh included.
        QVERIFY(f.cloud.requests().isEmpty());
    }

    // ---- unpairing ----

    void deleteDevice_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("deletes");
        QTest::newRow("accepted") << "200" << 1;
        QTest::newRow("not found") << "404" << 1;
        QTest::newRow("server error") << "500" << 1;
        QTest::newRow("unreachable") << "drop" << 1;
        QTest::newRow("no credentials") << "unpaired" << 0;
    }
    // deleteDevice swallows its failures: if a 404, a 500 or a dropped connection threw, waitFor
    // would end the test here. Unpairing on this side can therefore go on whatever the server
    // says.
    void deleteDevice() {
        QFETCH(QString, mode);
        QFETCH(int, deletes);
        CloudFixture f(QStringLiteral("2024-01-01T01:00:00Z"), QStringLiteral("//"));
        const QString route = QStringLiteral("/v1/print-agent/device");
        f.cloud.answerJson(QStringLiteral("DELETE"), route, 200, "{}");
        if (mode == QLatin1String("404") || mode == QLatin1String("500")) f.cloud.failNext(route, mode.toInt());
        if (mode == QLatin1String("drop")) f.cloud.dropNext(route, -1);
        if (mode == QLatin1String("unpaired")) waitFor(f.auth->unpair());

        // Comes before unpair because the request needs the access token that unpair removes. The
        // row that unpairs first has no token left and sends nothing.
        waitFor(f.client->deleteDevice());
        waitFor(f.auth->unpair());
        const auto requests = f.cloud.requestsTo(route, QStringLiteral("DELETE"));
        // A dropped connection may be retried once by the HTTP client itself.
        QVERIFY(mode == QLatin1String("drop") ? requests.size() >= deletes : requests.size() == deletes);
        if (deletes) {
            QCOMPARE(requests.first().rawPath, QByteArray("/v1/print-agent/device"));
            QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer at-dev-1"));
            QVERIFY(requests.first().body.isEmpty());
        }
        QCOMPARE(f.auth->pairingState(), PairingState::Unpaired);
        QVERIFY(!f.client->lastSuccessAt() && !f.client->lastError()); // not a link event
        // No row here leads to a refresh, not even the one without credentials.
        QVERIFY(f.cloud.requestsTo(kRefreshRoute).isEmpty());
    }
};

// The network and the timers need a running event loop but no window system, so a core application
// without GUI is enough.
QTEST_GUILESS_MAIN(ServerClientTest)
#include "test_server_client.moc"
