#pragma once

// The real print agent paired with the stand-in cloud without its window:
// what the agent's pairing poll would write, written straight into its files.

#include "agent/tests/e2e/agent_process.h"
#include "common/async/spawn.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace apptest {

// A JSON call as the agent makes its own cloud calls.
inline qiro::common::json::Json agentHttpJson(const QString &method, const QUrl &url,
                                              const qiro::common::json::Json &body = nullptr) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Only the exact text "POST" sends the body; any other method goes out as a GET and the body
    // is dropped.
    QNetworkReply *reply = method == QLatin1String("POST")
                               ? network.post(request, QByteArray::fromStdString(body.dump()))
                               : network.get(request);
    // Waiting this way keeps the event loop running, which the reply needs in order to progress;
    // the limit is ten seconds.
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    // An empty reply is read as JSON null, since an empty string does not parse. The HTTP status
    // is not looked at, so an error's JSON body comes back like any other.
    return qiro::common::json::Json::parse(bytes.isEmpty() ? std::string("null") : bytes.toStdString());
}

// Writes into the agent's own files what its pairing poll commits.
inline void commitAgentPairing(qiro::agent::e2e::AgentProcess &agent, qiro::testkit::FakeCloud &cloud,
                               const qiro::common::json::Json &token) {
    using namespace qiro::agent;
    namespace e2e = qiro::agent::e2e;
    agent.pointAt(cloud);
    // The token store and the manager share this one object, so both work with the same key file.
    auto protection = std::make_shared<SodiumDataProtection>(
        agent.home.filePath(QStringLiteral("config/qiro-print-agent/data-protection.key")));
    DbPool pool = initDatabase(agent.dbPath()).pool;
    AuthManager::Options options;
    options.pool = pool;
    options.protection = protection;
    options.credentialStore = TokenStore::create(agent.dataDir() + QStringLiteral("/tokens.json"), nullptr, protection);
    const QString url = e2e::AgentProcess::cloudUrl(cloud);
    options.environment.serverBaseUrl = url;
    options.environment.localAgentKey = e2e::kLanKey;
    options.defaults = AuthManager::Endpoints{url, e2e::AgentProcess::wsUrl(cloud), cloud.appKey()};
    auto auth = AuthManager::load(options);
    // A field missing from the token becomes an empty string.
    auto text = [&token](const char *key) { return QString::fromStdString(token.value(key, std::string())); };
    PairingCredentials c;
    c.device_id = text("device_id");
    c.location_id = text("location_id");
    c.vendor_id = text("vendor_id");
    c.access_token = text("access_token");
    c.refresh_token = text("refresh_token");
    c.access_token_expires_at = text("access_token_expires_at");
    // The socket address and app key come from the cloud object, not from the token.
    c.ws_url = e2e::AgentProcess::wsUrl(cloud);
    c.reverb_app_key = cloud.appKey();
    // Waiting here finishes the commit while the pool, the protection and the manager made above
    // are still in scope.
    qiro::common::waitFor(auth->commitPairing(c, url));
}

} // namespace apptest
