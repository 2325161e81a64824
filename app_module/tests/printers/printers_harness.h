/*
 * Assembles the app's object graph on a temporary directory, with the clock, preferences and
 * secure storage replaced by in-memory ones and its base URL taken from the in-process cloud.
 * Construction leaves the app signed out; signIn then runs the one-time code exchange through the
 * app's own repository. The remaining helpers act on or read the cloud's printer state directly,
 * so a test can set up agents and printers on one side and check what the app did on the other.
 */
#pragma once

// The real composition root against an in-process stand-in cloud, signed in
// as the sample owner, with one agent paired for the centre branch.

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/printers/state/printers_feature.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

namespace printers_test {

using namespace qiro::app;
using namespace qiro::app::printers;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;
namespace tk = qiro::testkit;

// Every agent registered through the harness gets this same local key.
inline const QString kAgentKey = QStringLiteral("agent-local-key-1234");

// Member order matters: root is given pointers to clock and window and talks to cloud, so it is
// declared after them and destroyed before them. The directory comes first and is therefore
// removed last.
struct Harness {
    QTemporaryDir dir;
    qiro::common::FakeClock clock;
    std::unique_ptr<StandInCloud> cloud;
    QMainWindow window;
    // Not owned: it points into the storage handed to root, so it is valid only while root lives.
    FakeSecureStorage *secure = nullptr;
    std::unique_ptr<CompositionRoot> root;

    Harness() {
        // The fake clock starts at the real current time, in UTC.
        clock.setNow(QDateTime::currentDateTimeUtc());
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        cloud = std::make_unique<StandInCloud>(o);
        tk::installDefaultRoutes(*cloud);
        CompositionRootOptions r;
        // The cloud has to exist by now, because its base URL is only known from the running
        // object.
        r.env = AppEnv::forBaseUrl(cloud->baseUrl().toString());
        r.clock = &clock;
        r.paths =
            std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                                            dir.filePath(QStringLiteral("keys")));
        r.preferencesBackend = std::make_unique<MemoryPreferencesBackend>(std::map<QString, PreferenceValue>{});
        auto storage = std::make_unique<FakeSecureStorage>();
        // The pointer is taken before the move below, which leaves storage null.
        secure = storage.get();
        r.secureStorage = std::move(storage);
        r.window = &window;
        // Reports a successful start without launching a program, so no real agent process comes
        // from these tests.
        r.agentStarter = [](const QString &, const QStringList &) { return true; };
        root = std::make_unique<CompositionRoot>(std::move(r));
    }

    // The steps depend on each other: the request makes the cloud issue a code, the code is read
    // straight from the cloud instead of a message, and verifying it yields the session given to
    // the controller. If no code is found, the test is marked failed and the method returns before
    // any session is set.
    void signIn() {
        AuthRepository &repo = root->authRepository();
        waitFor(repo.requestOtp(standin::kOwnerPhone));
        const auto code = cloud->lastCodeFor(standin::kOwnerPhone);
        QVERIFY(code);
        AuthSession session = waitFor(repo.verifySigninOtp(*code, standin::kOwnerPhone));
        waitFor(root->authController().setSession(session));
    }

    PrintersFeature &feature() { return root->printers(); }
    PrintAgentRepository &repo() { return root->printers().repository(); }
    tk::StandInPrinterState &cloudPrinters() { return tk::standInPrinterState(*cloud); }

    // An agent shows a code; the pairing confirms it (as the pair sheet does).
    QString registerAgent(const QString &name = QStringLiteral("Qiro Print Agent")) {
        // The counter goes up before use, so the first agent is "inst-1" and the second "inst-2";
        // each call registers a separate installation.
        return tk::standInRegisterAgent(*cloud, QStringLiteral("inst-%1").arg(++agents), name,
                                        QStringLiteral("127.0.0.1"), 9600, kAgentKey);
    }
    // The agent reports a cashier and a kitchen printer.
    void reportPrinters(const QString &deviceId) {
        // The ids "p-cash" and "p-kitchen" are the agent's own; pass one of them to printerId to
        // get the cloud's id for that printer.
        tk::standInReportPrinters(*cloud, deviceId,
                                  {{QStringLiteral("p-cash"), QStringLiteral("صندوق")},
                                   {QStringLiteral("p-kitchen"), QStringLiteral("آشپزخانه")}});
    }
    QString printerId(const QString &deviceId, const char *agentPrinterId) {
        // The agent's id is read as Latin-1, so plain ASCII ids are expected here.
        return tk::standInPrinterId(deviceId, QString::fromLatin1(agentPrinterId));
    }
    QStringList cloudRuleIds() {
        // Ids are listed in the order the cloud holds its rules; with no rules the list is empty.
        QStringList ids;
        for (const auto &rule : cloudPrinters().rules)
            ids << QString::fromStdString(rule["id"].get<std::string>());
        return ids;
    }

    // Counts registrations for this harness only, so numbering restarts with each new one.
    int agents = 0;
};

} // namespace printers_test
