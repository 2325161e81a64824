/*
 * Runs the real agent executable with an environment built for one test and gives the test its
 * output, port, files and exit. The constructor prepares the folders and variables; pair,
 * addPrinter, pointAt and setting add to them and belong before start, which hands the environment
 * over. start learns the port from the agent's log, and terminate stops the agent in the orderly
 * way. Both wait with the event loop running, because output arrives through signals.
 */
#pragma once
// A real agent process in a throw-away home: its own data, config and cache
// folders, no keyring, no LAN presence, its local server on 127.0.0.1 with a
// free port, and (when asked) a pairing against the in-process fake cloud.

#include "auth/auth_manager.h"
#include "auth/data_protection.h"
#include "auth/token_store.h"
#include "common/async/wait_for.h"
#include "db/database.h"
#include "db/printer_configs.h"
#include "qiro_test_paths.h"
#include "testkit/cloud/fake_cloud.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace qiro::agent::e2e {

// The agent gets this key through its environment, and the tests send it in the
// X-Printer-Agent-Key header.
inline const QString kLanKey = QStringLiteral("e2e-lan-key-0001");
inline const QString kDevice = QStringLiteral("dev-e2e");

class AgentProcess {
public:
    QTemporaryDir home;
    // Starts as a copy of the test's own environment, so variables not replaced below reach the
    // agent unchanged.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;
    // Standard output and standard error together; start searches this text for the port.
    QByteArray output;
    // Stays 0 until start has found the port in the log.
    quint16 port = 0;

    AgentProcess() {
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("off"));
        env.insert(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("127.0.0.1"));
        // With port 0 the system picks a free one, so test runs do not collide; the real number is
        // known only from the log.
        env.insert(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QStringLiteral("0"));
        env.insert(QStringLiteral("ENV_FILE"), QStringLiteral(".env.qiro-e2e-none"));
        env.insert(QStringLiteral("LOCAL_AGENT_KEY"), kLanKey);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // pair and addPrinter open the database before the agent has ever run, so its folder must
        // exist by now.
        QDir().mkpath(dataDir());
    }
    // Kills an agent that a failed test left running. This happens before the members are
    // destroyed, so the temporary home is removed only after the wait for the process.
    ~AgentProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Has to match the folder the agent derives from XDG_DATA_HOME; otherwise the prepared
    // database and tokens would lie where it does not look.
    QString dataDir() const { return home.filePath(QStringLiteral("data/Qiro/qiro_print_agent")); }
    QString dbPath() const { return dataDir() + QStringLiteral("/agent.db"); }

    // The fake cloud as the agent reaches it. "127.1" is 127.0.0.1 to the
    // resolver but is not taken for a development address, which the agent
    // would replace with the production cloud.
    static QString cloudUrl(const testkit::FakeCloud &cloud) {
        return QStringLiteral("http://127.1:%1").arg(cloud.port());
    }
    static QString wsUrl(const testkit::FakeCloud &cloud) { return QStringLiteral("ws://127.1:%1").arg(cloud.port()); }

    // A separate ws address lets a test break the realtime link while plain HTTP still reaches the
    // cloud.
    void pointAt(const testkit::FakeCloud &cloud, const QString &ws = {}) {
        env.insert(QStringLiteral("SERVER_BASE_URL"), cloudUrl(cloud));
        env.insert(QStringLiteral("WS_BASE_URL"), ws.isEmpty() ? wsUrl(cloud) : ws);
        env.insert(QStringLiteral("REVERB_APP_KEY"), cloud.appKey());
    }

    // Commits a pairing into the agent's own files, as the window would.
    void pair(const testkit::FakeCloud &cloud) {
        // This also resets the ws address, so a test that wants another one must call pointAt
        // after pair.
        pointAt(cloud);
        // The key file lies in the config folder given to the agent, so the tokens protected here
        // can be read by it later.
        auto protection = std::make_shared<SodiumDataProtection>(
            home.filePath(QStringLiteral("config/qiro-print-agent/data-protection.key")));
        DbPool pool = initDatabase(dbPath()).pool;
        AuthManager::Options options;
        options.pool = pool;
        options.protection = protection;
        options.credentialStore = TokenStore::create(dataDir() + QStringLiteral("/tokens.json"), nullptr, protection);
        options.environment.serverBaseUrl = cloudUrl(cloud);
        options.environment.localAgentKey = kLanKey;
        options.defaults = AuthManager::Endpoints{cloudUrl(cloud), wsUrl(cloud), cloud.appKey()};
        auto auth = AuthManager::load(options);
        PairingCredentials c;
        c.device_id = kDevice;
        c.location_id = QStringLiteral("loc-e2e");
        c.access_token = QStringLiteral("at-e2e");
        c.refresh_token = QStringLiteral("rt-e2e");
        c.access_token_expires_at = QStringLiteral("2099-01-01T00:00:00Z");
        c.ws_url = wsUrl(cloud);
        c.reverb_app_key = cloud.appKey();
        // Waits for the commit to finish, so the pairing is complete before a test calls start.
        common::waitFor(auth->commitPairing(c, cloudUrl(cloud)));
    }

    QUuid addPrinter(quint16 simulatorPort) {
        DbPool pool = initDatabase(dbPath()).pool;
        PrinterConfig c;
        c.id = QUuid::createUuid();
        c.name = QStringLiteral("Kitchen");
        c.endpoint = PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), simulatorPort, {});
        // This paper gives the 384 pixel width that the ticket checks expect.
        c.paper = PaperProfile::thermal58mm();
        c.enabled = true;
        c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
        savePrinterConfig(pool, c);
        return c.id;
    }

    // Takes effect at the next start; a running agent keeps the environment it was given.
    void setting(const QString &name, const QString &value) { env.insert(name, value); }

    // True once the port is known; false if the agent fails to start, exits early or logs no port
    // within 20 seconds. Before a second start the output must be cleared, or the old port line
    // matches at once.
    bool start() {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
        process.start(qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent"), {QStringLiteral("--minimized")});
        if (!process.waitForStarted()) return false;
        static const QRegularExpression portLine(QStringLiteral("Local LAN HTTP server listening on port (\\d+)"));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            const auto m = portLine.match(QString::fromUtf8(output));
            if (m.hasMatch()) {
                port = static_cast<quint16>(m.captured(1).toUInt());
                return true;
            }
            if (process.state() == QProcess::NotRunning) return false;
            QTest::qWait(20);
        }
        return false;
    }

    // SIGTERM, then the event loop runs (the fake cloud lives here) until
    // the process is gone. Milliseconds until exit, or -1.
    qint64 terminate(int timeoutMs = 15000) {
        QElapsedTimer timer;
        timer.start();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        // A timeout leaves the process running; the destructor kills it then.
        while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
            QTest::qWait(10);
        // Picks up text that came in after the last readyRead was handled, such as the final log
        // lines.
        output += process.readAll();
        return process.state() == QProcess::NotRunning ? timer.elapsed() : -1;
    }
};

} // namespace qiro::agent::e2e
