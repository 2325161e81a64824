/*
 * Sets up what a cloud-link test starts from: the data folder, pool and virtual clock it inherits,
 * a fake cloud in the test process, and an auth manager and server client that share them. The
 * constructor commits the pairing before it creates the client; with paired set to false that step
 * is left to the test. The outbox helpers read and write the pending_server_events table directly,
 * so a test can arrange and inspect rows without going through the uploader.
 */
#pragma once
// An agent data folder paired against the in-process fake cloud, with the
// realtime endpoint's key, for the cloud-link tests.

#include "../auth/auth_fixture.h"
#include "cloud_link/cloud_link_settings.h"
#include "common/async/wait_for.h"
#include "server/client/server_client.h"
#include "testkit/cloud/fake_cloud.h"

#include <QUuid>

namespace qiro::agent::test {

// Fixed because the heartbeat test expects its first eight digits, 3f2a9c01, in the mDNS name.
inline const QUuid kTestInstallation{QStringLiteral("3f2a9c01-0000-4000-8000-000000000001")};

struct CloudLinkFixture : AuthFixture {
    // Declared before auth and client, so it is destroyed after them.
    testkit::FakeCloud cloud;
    std::shared_ptr<AuthManager> auth;
    std::shared_ptr<ServerClient> client;

    explicit CloudLinkFixture(bool paired = true) {
        auth = load();
        if (paired) {
            PairingCredentials c =
                pairingCredentials(QStringLiteral("dev-1"), {}, QStringLiteral("2024-01-01T01:00:00Z"));
            c.ws_url = cloud.webSocketUrl().toString();
            c.reverb_app_key = cloud.appKey();
            common::waitFor(auth->commitPairing(c, cloud.baseUrl().toString()));
        }
        client = ServerClient::create(auth, kTestInstallation, QStringLiteral("0.1.0"), &clock);
        // The default answer for an event post of whatever job; a test overrides it for one job
        // with failNext or delayNext.
        cloud.answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/jobs/{id}/events"), 202, "{}");
    }

    // Short schedules so the loops act within a test.
    static CloudLinkSettings fastSettings() {
        CloudLinkSettings s;
        s.wsBackoffBase = std::chrono::milliseconds(50);
        s.wsBackoffMax = std::chrono::milliseconds(400);
        s.wsConnectTimeout = std::chrono::milliseconds(3000);
        s.pollInterval = std::chrono::milliseconds(300);
        // A minute, so that next to the 300 ms disconnected poll it hardly fires within a test.
        s.connectedPollInterval = std::chrono::milliseconds(60000);
        s.outboxInterval = std::chrono::milliseconds(100);
        s.heartbeatInterval = std::chrono::milliseconds(60000);
        return s;
    }

    // One outbox row as the job store would write it, with the given raw
    // texts (so tests can store rows that do not read back).
    void addRawOutboxRow(const QString &id, const QString &serverJobId, const QString &bodyJson,
                         const QString &createdAt, std::optional<QString> nextAttemptAt = std::nullopt) const {
        // Without nextAttemptAt the column is NULL and the row is due at once.
        auto lease = pool.writer();
        lease
            ->prepare("INSERT INTO pending_server_events (id, server_job_id, body_json, attempt_count, "
                      "next_attempt_at, created_at) VALUES (?, ?, ?, 0, ?, ?)")
            .bindAll(id, serverJobId, bodyJson, nextAttemptAt, createdAt)
            .exec();
    }
    static QString eventBody(const QString &device, const QString &state = QStringLiteral("submitted")) {
        return QStringLiteral("{\"event_id\":\"%1\",\"device_id\":\"%2\",\"state\":\"%3\"}")
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), device, state);
    }
    QStringList outboxJobIds() const {
        auto lease = pool.reader();
        // Rows with equal created_at come in no fixed order, so tests that compare the list need
        // distinct times among the rows that remain.
        auto st = lease->prepare("SELECT server_job_id FROM pending_server_events ORDER BY created_at");
        QStringList out;
        while (st.step())
            out << st.get<QString>(0);
        return out;
    }
};

} // namespace qiro::agent::test
