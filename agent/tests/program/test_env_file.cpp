// The environment file and the settings lookup.
#include "common/async/wait_for.h"
#include "db/database.h"
#include "db/settings_store.h"
#include "lib/agent_settings.h"
#include "lib/env_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qiro::agent;

namespace {
void write(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

class EnvFileTest : public QObject {
    Q_OBJECT
private slots:
    void firstCandidateWinsAndSetVariablesStay() {
        QTemporaryDir dir;
        const QString exeDir = dir.filePath(QStringLiteral("bin"));
        const QString cwd = dir.filePath(QStringLiteral("work"));
        write(cwd + QStringLiteral("/.env.test"), "QIRO_T_FROM_CWD=1\n");
        write(cwd + QStringLiteral("/dev/.env.test"),
              "# comment\n\nexport QIRO_T_A=\"quoted value\"\nQIRO_T_B='single'\nQIRO_T_SET=from-file\n"
              "not a line\n1BAD=x\nQIRO_T_EMPTY=\n");
        qputenv("QIRO_T_SET", "from-env");

        const QStringList candidates = envFileCandidates(QStringLiteral(".env.test"), exeDir, cwd);
        QCOMPARE(candidates.size(), 3);
        QCOMPARE(candidates.first(), exeDir + QStringLiteral("/.env.test"));
        // The working directory's file comes before the development folder's.
        EnvFileLoad load = loadEnvFile(candidates);
        QCOMPARE(load.path.value_or(QString()), cwd + QStringLiteral("/.env.test"));
        QCOMPARE(qgetenv("QIRO_T_FROM_CWD"), QByteArray("1"));

        QFile::remove(cwd + QStringLiteral("/.env.test"));
        load = loadEnvFile(candidates);
        QCOMPARE(load.path.value_or(QString()), cwd + QStringLiteral("/dev/.env.test"));
        QCOMPARE(qgetenv("QIRO_T_A"), QByteArray("quoted value"));
        QCOMPARE(qgetenv("QIRO_T_B"), QByteArray("single"));
        QCOMPARE(qgetenv("QIRO_T_SET"), QByteArray("from-env"));
        QVERIFY(load.kept.contains(QStringLiteral("QIRO_T_SET")));
        QVERIFY(!qEnvironmentVariableIsSet("1BAD"));
    }

    void defaultName() {
        qunsetenv("ENV_FILE");
        QCOMPARE(envFileName(), QStringLiteral(".env.prod"));
        qputenv("ENV_FILE", ".env.staging");
        QCOMPARE(envFileName(), QStringLiteral(".env.staging"));
        qunsetenv("ENV_FILE");
    }

    // Environment, then settings table, then the default.
    void settingLookupOrder() {
        QTemporaryDir dir;
        DbPool pool = initDatabase(dir.filePath(QStringLiteral("agent.db"))).pool;
        qunsetenv("QIRO_HEARTBEAT_INTERVAL_MS");
        QCOMPARE(loadCloudLinkSettings(&pool).heartbeatInterval.count(), 60000);
        SettingsStore(pool).setSetting(QStringLiteral("heartbeat_interval_ms"), QStringLiteral("15000"));
        QCOMPARE(loadCloudLinkSettings(&pool).heartbeatInterval.count(), 15000);
        SettingsStore(pool).setSetting(QStringLiteral("heartbeat_interval_ms"), QStringLiteral("\"20000\""));
        QCOMPARE(loadCloudLinkSettings(&pool).heartbeatInterval.count(), 20000);
        qputenv("QIRO_HEARTBEAT_INTERVAL_MS", "5000");
        QCOMPARE(loadCloudLinkSettings(&pool).heartbeatInterval.count(), 5000);
        qputenv("QIRO_HEARTBEAT_INTERVAL_MS", "-1");
        QCOMPARE(loadCloudLinkSettings(&pool).heartbeatInterval.count(), 60000);
        qunsetenv("QIRO_HEARTBEAT_INTERVAL_MS");
    }
};

QTEST_GUILESS_MAIN(EnvFileTest)
#include "test_env_file.moc"
