#pragma once

// The agent as its set-up builds it, in a home of its own, pointed at a fake
// cloud with the print-agent pairing routes; commands go through the shell's
// registry as the window calls them.

#include "commands/command_registry.h"
#include "common/async/wait_for.h"
#include "common/json/json.h"
#include "lib/setup_agent.h"
#include "shell/agent_shell.h"
#include "testkit/cloud/fake_cloud.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace qiro::agent::test {

using common::json::Json;

inline constexpr const char *kLanKey = "lan-key-for-tests";

struct AgentFixture {
    QTemporaryDir home;
    testkit::FakeCloud cloud;
    std::shared_ptr<testkit::PrintAgentPairingStore> pairing;
    std::shared_ptr<AppState> state;
    std::shared_ptr<FakePrinterLister> systemPrinters = std::make_shared<FakePrinterLister>();
    std::shared_ptr<FakeLaunchAtLogon> launch = std::make_shared<FakeLaunchAtLogon>();
    std::unique_ptr<AgentShell> shell;
    // The store's and the queue's time; null: the system clock.
    common::Clock *clock = nullptr;
    // Runs with the agent's folders in place, just before the set-up.
    std::function<void()> beforeSetup;

    // "127.1" reaches 127.0.0.1 but is not taken for a development address.
    QString cloudUrl() const { return QStringLiteral("http://127.1:%1").arg(cloud.port()); }

    void start(IppOptions ipp = {}) {
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("QIRO_AGENT_PRESENCE", "off");
        qputenv("QIRO_LOCAL_SERVER_ADDRESS", "127.0.0.1");
        qputenv("QIRO_LOCAL_SERVER_PORTS", "0");
        qputenv("SERVER_BASE_URL", cloudUrl().toUtf8());
        qputenv("WS_BASE_URL", QStringLiteral("ws://127.1:%1").arg(cloud.port()).toUtf8());
        qputenv("REVERB_APP_KEY", cloud.appKey().toUtf8());
        qputenv("LOCAL_AGENT_KEY", kLanKey);
        testkit::PrintAgentPairingOptions options;
        options.wsUrl = QStringLiteral("ws://127.1:%1").arg(cloud.port());
        options.reverbAppKey = cloud.appKey();
        pairing = testkit::installPrintAgentPairingRoutes(cloud, options);
        cloud.serveBroadcastingAuth();

        if (beforeSetup) beforeSetup();
        SetupOptions setup;
        setup.dataDir = home.filePath(QStringLiteral("agent"));
        setup.clock = clock;
        state = setup_agent(setup);
        AgentShellOptions shellOptions;
        shellOptions.systemPrinters = systemPrinters;
        shellOptions.launchAtLogon = launch;
        shellOptions.ippOptions = ipp;
        shell = std::make_unique<AgentShell>(state, shellOptions);
    }

    void stop() {
        if (!state) return;
        state->shutdownToken.cancel();
        QEventLoop drain;
        QTimer::singleShot(300, &drain, &QEventLoop::quit);
        drain.exec();
        shell.reset();
        state.reset();
    }

    CommandRegistry &registry() { return shell->registry(); }

    CommandOutcome invoke(const QString &name, const Json &args = Json::object()) {
        return common::waitFor(registry().invoke(name, args), std::chrono::milliseconds(60000));
    }
    // The result of a command that must succeed.
    Json call(const QString &name, const Json &args = Json::object()) {
        const CommandOutcome out = invoke(name, args);
        if (!out.ok) qWarning("%s failed: %s", qPrintable(name), qPrintable(out.error));
        return out.ok ? out.value : Json();
    }
};

inline Json parse(const char *text) { return common::json::parseStrict(text); }
inline QString dump(const Json &j) { return QString::fromStdString(common::json::dumpOrdered(j)); }

// The keys of an object, in order.
inline QStringList keysOf(const Json &object) {
    QStringList out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

} // namespace qiro::agent::test
