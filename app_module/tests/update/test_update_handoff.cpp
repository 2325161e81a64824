// The app's own update through the composition root: the stand-in offers a
// signed release, the app downloads and stages it, "نصب برنامه" hands it to
// the real qiro-update-helper, which acknowledges, waits for the app to go
// and swaps the installed tree.
#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"

#include "common/async/spawn.h"
#include "common/update/package_extract.h"
#include "common/update/update_journal.h"
#include "core/errors/app_error.h"
#include "features/app_update/module/app_update_module.h"
#include "testkit/stand_in_cloud/update_release.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

using namespace apptest;
using qiro::common::update::UpdateJournal;

namespace {

// The real helper from the build tree, used only by the install button test; the failed
// preparation test writes shell scripts in its place.
const QString kHelper = qiro_test_paths::binaryDir() + QStringLiteral("/bin/qiro-update-helper");

// A file that cannot be opened reads as empty, so polls on files that come and go simply see no
// match and try again.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives a null string while no journal can be read, so a wait for a stage keeps polling instead of
// failing on a file that is not there yet.
QString stageOf(const QString &journal) {
    const auto state = UpdateJournal::read(journal);
    return state ? state->stage : QString();
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once per row. Each run
// builds its own temporary folder and harness, so no journal, lock or pid file carries over from
// one row to the next.
class UpdateHandOffTest : public QObject {
    Q_OBJECT
private slots:
    void installButtonHandsTheReleaseToTheHelper();
    void aFailedPreparationEndsTheHelperAndLogsItsOutput_data();
    void aFailedPreparationEndsTheHelperAndLogsItsOutput();
    void lastAttemptIsTakenOnceAtStart_data();
    void lastAttemptIsTakenOnceAtStart();
};

void UpdateHandOffTest::lastAttemptIsTakenOnceAtStart_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("helperRuns");
    // The outcome is written to the journal as given. This row and the next must end in the same
    // report, although only the next one's stage says failed.
    QTest::newRow("left pending by a helper that was killed") << "committed"
                                                              << "pending" << false;
    QTest::newRow("failed after the app had exited") << "failed"
                                                     << "writability_failed" << false;
    QTest::newRow("its helper still runs") << "failed"
                                           << "writability_failed" << true;
}

// At start the app takes the helper's journal once and deletes it; while a
// helper still holds its lock the journal is left for a later start.
void UpdateHandOffTest::lastAttemptIsTakenOnceAtStart() {
    QFETCH(QString, stage);
    QFETCH(QString, outcome);
    QFETCH(bool, helperRuns);
    // Declared first and so destroyed last: the folder is removed only after the harness and the
    // cloud that keep files in it are gone.
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("update"));
    QVERIFY(QDir().mkpath(data));
    const QString journal = data + QStringLiteral("/update-journal.json");
    UpdateJournal written;
    written.stage = stage;
    written.outcome = outcome;
    written.version = QStringLiteral("9.0.0");
    written.build = 900;
    written.helperPid = 4242;
    QVERIFY(written.write(journal));
    // The test plays the helper from within its own process. This works because flock belongs to
    // the open file description: another open of the same file conflicts with it, even in the same
    // process. The descriptor must stay open until the checks are done, since closing it releases
    // the lock.
    const int lock = ::open(QFile::encodeName(data + QStringLiteral("/update-helper.lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    // In the other rows the lock file exists but nobody holds it, so its mere presence must not
    // count as a running helper.
    if (helperRuns) QVERIFY(::flock(lock, LOCK_EX) == 0);

    StandInCloud::Options cloudOptions;
    cloudOptions.dataDirectory = folder.filePath(QStringLiteral("cloud"));
    cloudOptions.quiet = true;
    auto cloud = std::make_shared<StandInCloud>(cloudOptions);
    qiro::testkit::installDefaultRoutes(*cloud);
    const auto updates = qiro::testkit::installUpdateRoutes(*cloud, {});
    Harness::Setup setup;
    setup.folder = &folder;
    setup.cloud = cloud;
    setup.adjust = [&](CompositionRootOptions &o) {
        AppUpdateOptions update;
        update.rootKey = updates->signer->root().publicKeyB64();
        update.dataDir = data;
        update.allowLoopbackHttp = true;
        o.appUpdate = update;
    };
    // The journal and the lock have to be in place before this line, as the app is built here and
    // the checks below follow without any wait.
    Harness h(setup);
    AppUpdateModule &module = h.live->appUpdateModule();
    QCOMPARE(module.journalPath(), journal);
    // Gone when no helper runs, still there when one holds the lock.
    QCOMPARE(QFile::exists(journal), helperRuns);
    // Reported once, a pending attempt as one that failed.
    const auto reported =
        h.live->sharedPreferences().getString(QStringLiteral("qiro.vendor.app_update.reported_attempt"));
    // The report joins the helperPid written above with the result, so both the committed and the
    // failed row give "4242:failed". With a running helper the preference must not be set at all,
    // which is an empty optional and not an empty string.
    QCOMPARE(reported, helperRuns ? std::optional<QString>() : std::optional<QString>(QStringLiteral("4242:failed")));
    ::close(lock);
}

// Three processes take part: this test with the update module inside it, a shell script that plays
// the app to be replaced, and the real helper. The script is separate because the helper waits for
// the app to exit, while the test has to live on to check the swapped tree.
void UpdateHandOffTest::installButtonHandsTheReleaseToTheHelper() {
    QTemporaryDir folder;
    // The helper asks a running print agent to stop: only this test's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("share"))));
    const QString install = folder.filePath(QStringLiteral("qiro/app"));
    QVERIFY(QDir().mkpath(install + QStringLiteral("/bin")));
    {
        QFile product(install + QStringLiteral("/") + QString::fromLatin1(qiro::common::update::kProductFileName));
        QVERIFY(product.open(QIODevice::WriteOnly));
        // Build 1 is older than the offered build 900. The same bytes are compared further down to
        // show that the tree is still untouched after the commit.
        product.write(R"({"name":"qiro","version":"1.0.0","build":1})");
    }
    // Stands in for the app: a program of the install that runs until its input
    // closes. The helper checks that the process asking runs from it, and waits for its exit.
    const QString program = install + QStringLiteral("/bin/Qiro");
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // read fails at end of input, which ends the loop and with it the script; closing the
        // write channel later is therefore all it takes to make this app exit.
        script.write("#!/bin/sh\nwhile read line; do :; done\n");
        // Closing flushes the buffered text and gives up write access; Linux can refuse to execute
        // a file that is still open for writing.
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    QProcess app;
    app.start(program, {});
    // The process id handed to the update options below is only valid once the program has
    // started.
    QVERIFY(app.waitForStarted());

    StandInCloud::Options cloudOptions;
    cloudOptions.dataDirectory = folder.filePath(QStringLiteral("cloud"));
    cloudOptions.quiet = true;
    auto cloud = std::make_shared<StandInCloud>(cloudOptions);
    qiro::testkit::installDefaultRoutes(*cloud);
    qiro::testkit::StandInUpdateOffer offer;
    offer.version = QStringLiteral("9.0.0");
    offer.build = 900;
    const auto updates = qiro::testkit::installUpdateRoutes(*cloud, offer);

    const QString data = folder.filePath(QStringLiteral("update"));
    std::vector<QStringList> helperRuns;
    Harness::Setup setup;
    setup.folder = &folder;
    setup.cloud = cloud;
    setup.adjust = [&](CompositionRootOptions &o) {
        AppUpdateOptions update;
        update.rootKey = updates->signer->root().publicKeyB64();
        update.dataDir = data;
        update.installDir = install;
        update.helperPath = kHelper;
        update.allowLoopbackHttp = true;
        // The script's process, not the test's own: a helper waiting for the test to exit would
        // never get to the swap while the test waits for it.
        update.exitingPid = app.processId();
        update.appPath = program;
        // Records the arguments and still starts the real helper, so the test can count the
        // starts. Detached, the helper is not tied to a QProcess object, and its pid is handed
        // back through the pointer.
        update.startHelper = [&helperRuns](const QString &program, const QStringList &arguments, qint64 *pid) {
            helperRuns.push_back(arguments);
            return QProcess::startDetached(program, arguments, QString(), pid);
        };
        o.appUpdate = update;
    };
    Harness h(setup);
    AppUpdateModule &module = h.live->appUpdateModule();
    int exits = 0;
    module.notifier().setBeforeExit([&exits] { ++exits; });
    h.window.show();

    // The first check downloads quietly and stages the verified package.
    QTRY_COMPARE_WITH_TIMEOUT(module.notifier().state().status, AppUpdateStatus::downloaded, 60000);
    QVERIFY(module.notifier().state().stagedRecord->verified);
    UpdateOverlayHost *overlay = module.overlay();
    QVERIFY(overlay);
    overlay->showSheet();
    auto *installButton = overlay->sheet()->findChild<QPushButton *>(QStringLiteral("qiroUpdateSheetPrimary"));
    QVERIFY(installButton);
    QCOMPARE(installButton->text(), QStringLiteral("نصب برنامه"));
    installButton->click();

    // The app waits on its own clock for the helper's word, then commits.
    const QString journal = module.journalPath();
    // Each poll first moves the app's clock on by 100 ms and then looks at the exit count, while
    // the helper works in real time. The extra parentheses make the comma an operator; without
    // them the macro would see another argument.
    QTRY_VERIFY_WITH_TIMEOUT((h.clock.advance(std::chrono::milliseconds(100)), exits == 1), 60000);
    QCOMPARE(helperRuns.size(), std::size_t{1});
    const auto committed = UpdateJournal::read(journal);
    QVERIFY(committed);
    // The helper writes this file from its own process, so the read may find either stage.
    QVERIFY(committed->stage == QLatin1String("committed") || committed->stage == QLatin1String("installed"));
    QCOMPARE(committed->version, QStringLiteral("9.0.0"));
    QCOMPARE(module.notifier().state().status, AppUpdateStatus::installing);
    // Nothing moves until the app has gone.
    QCOMPARE(readAll(install + QStringLiteral("/") + QString::fromLatin1(qiro::common::update::kProductFileName)),
             QByteArray(R"({"name":"qiro","version":"1.0.0","build":1})"));

    // Ends the script's input and thereby the script. waitForFinished also reaps the child;
    // otherwise it would linger as a zombie whose pid still exists.
    app.closeWriteChannel();
    QVERIFY(app.waitForFinished(60000));
    QTRY_COMPARE_WITH_TIMEOUT(stageOf(journal), QStringLiteral("installed"), 60000);
    // The script written above holds no version text, so finding 9.0.0 shows that the program was
    // really replaced.
    QVERIFY(readAll(install + QStringLiteral("/bin/Qiro")).contains("9.0.0"));
    // The suffix is added to the folder's own name, so this is qiro/app.previous, a sibling of the
    // install folder and not a folder inside it.
    QVERIFY(QDir(install + QStringLiteral(".previous")).exists());
}

// shown only has to occur somewhere in the error's message, while logged must match the whole rest
// of the warning line.
void UpdateHandOffTest::aFailedPreparationEndsTheHelperAndLogsItsOutput_data() {
    QTest::addColumn<QByteArray>("helperScript");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    // A helper that ends without a word: what it said reaches the log, its key does not.
    QTest::newRow("ended on its own")
        << QByteArray("echo \"checking with key QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB\"\necho exit=3 >&2\nexit 3\n")
        << QStringLiteral("متوقف شد")
        << QStringLiteral("helper had ended exit code 3 output bytes 58 output: checking with key [redacted] exit=3");
    // One that never answers is ended by the app once the wait is over.
    QTest::newRow("never answers") << QByteArray("echo waiting\nexec sleep 600\n")
                                   << QStringLiteral("بیش از حد طول کشید")
                                   << QStringLiteral(
                                          "helper ended by the app exit code unknown output bytes 8 output: waiting");
    // The app waits for an ended helper's last words: its exit line reaches the log.
    QTest::newRow("answers the end") << QByteArray("trap 'echo exit=7 >&2; exit 7' TERM\necho waiting\n"
                                                   "while :; do sleep 0.001; done\n")
                                     << QStringLiteral("بیش از حد طول کشید")
                                     << QStringLiteral("helper ended by the app exit code 7 output bytes 15 output: "
                                                       "waiting exit=7");
    // The installation's paths are named, never written out.
    QTest::newRow("names its paths")
        << QByteArray("echo \"cannot read @PACKAGE@ for @DATA@/update-request.json, "
                      "journal @DATA@/update-journal.json, app @APP@\"\nexit 3\n")
        << QStringLiteral("متوقف شد")
        << QStringLiteral("helper had ended exit code unknown output bytes \\d+ output: cannot read <package> for "
                          "<attempt>, journal <app-data>/update-journal.json, app <app>");
    // An acknowledgement from a helper that has ended is no hand-off.
    QTest::newRow("ready from an ended helper")
        << QByteArray("exit 0\n") << QStringLiteral("آماده‌سازی نصب بروزرسانی")
        << QStringLiteral("helper had ended exit code unknown output bytes 0 output: ");
}

void UpdateHandOffTest::aFailedPreparationEndsTheHelperAndLogsItsOutput() {
    QFETCH(QByteArray, helperScript);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("helper.pid"));
    const QString helper = folder.filePath(QStringLiteral("helper.sh"));
    {
        QFile script(helper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The row data is built before the temporary folder exists, so the rows carry placeholders
        // that are filled in here, before the script is written.
        helperScript.replace("@PACKAGE@", QFile::encodeName(folder.filePath(QStringLiteral("package.zip"))));
        helperScript.replace("@DATA@", QFile::encodeName(folder.filePath(QStringLiteral("update"))));
        helperScript.replace("@APP@", QFile::encodeName(folder.filePath(QStringLiteral("install/bin/Qiro"))));
        // The script notes its shell's pid before the row's own commands run, so the pid is known
        // however the row ends.
        script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\n" + helperScript);
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    const QString package = folder.filePath(QStringLiteral("package.zip"));
    {
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("zip");
    }
    const QString data = folder.filePath(QStringLiteral("update"));
    QVERIFY(QDir().mkpath(data));
    Harness::Setup setup;
    setup.folder = &folder;
    setup.adjust = [&](CompositionRootOptions &o) {
        AppUpdateOptions update;
        update.dataDir = data;
        update.installDir = folder.filePath(QStringLiteral("install"));
        update.helperPath = helper;
        update.appPath = folder.filePath(QStringLiteral("install/bin/Qiro"));
        o.appUpdate = update;
    };
    Harness h(setup);
    AppUpdateModule &module = h.live->appUpdateModule();
    StagedUpdateRecord record;
    record.filePath = package;
    // Just the length of a SHA-256 in hex; it does not match the three bytes of the package, which
    // the scripts never open.
    record.sha256 = QString(64, QLatin1Char('a'));
    // A row's log line may stand for a count it cannot know (\\d+).
    QString pattern = QRegularExpression::escape(logged);
    // Escaping turns \d+ into \\d\+, with the backslash and the plus made literal. This turns
    // exactly that sequence back into a working \d+ and leaves the rest of the line escaped.
    pattern.replace(QStringLiteral("\\\\d\\+"), QStringLiteral("\\d+"));
    // This is the check of the log, not just a filter: Qt Test fails the row if the announced
    // message never comes. It has to be set up before the hand-off starts.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^update helper preparation failed; ") + pattern + u'$'));
    QString error;
    bool done = false;
    // Runs beside the test, which must stay free to move the clock the hand-off waits on. If
    // handOff returns without throwing, error stays empty and the check for the shown text fails.
    qiro::common::spawn(
        [&]() -> QCoro::Task<void> {
            try {
                co_await module.handOff(record);
            } catch (const AppError &e) {
                error = e.message();
            }
            done = true;
        },
        QStringLiteral("hand-off"));
    const QString journal = QDir(data).filePath(QStringLiteral("update-journal.json"));
    if (QTest::currentDataTag() == QLatin1String("ready from an ended helper")) {
        // The acknowledgement comes only once the helper is gone; the app's clock waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 10000);
        const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(readAll(pidFile).trimmed());
        // An ended process that nobody has reaped keeps its /proc entry. Its state follows the
        // bracketed command name, as in "123 (helper.sh) Z 1", so a zombie counts as gone too.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(proc) || readAll(proc + QStringLiteral("/stat")).contains(") Z "),
                                 10000);
        UpdateJournal ready;
        ready.stage = QStringLiteral("acknowledged");
        QVERIFY(ready.write(journal));
    }
    QElapsedTimer watch;
    watch.start();
    // Ten turns make one second on the app's clock, and the short wait lets events run. The limit
    // is in real time, so a hand-off that never ends fails below instead of hanging the test.
    while (!done && watch.elapsed() < 60000) {
        h.clock.advance(std::chrono::milliseconds(100));
        QTest::qWait(1);
    }
    QVERIFY(done);
    QVERIFY2(error.contains(shown), qPrintable(error));
    // The helper is gone and leaves neither its request nor its output behind.
    const qint64 pid = readAll(pidFile).trimmed().toLongLong();
    // An unreadable pid file gives 0, and since /proc/0 does not exist the next check would then
    // pass without having looked at any process.
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)) ||
                                 readAll(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z "),
                             10000);
    QVERIFY(!QFile::exists(QDir(data).filePath(QStringLiteral("update-request.json"))));
    QVERIFY(!QFile::exists(QDir(data).filePath(QStringLiteral("update-helper-output.log"))));
    // A journal that is missing passes as well, as its stage reads as empty; what a failed
    // preparation must never leave is a committed one.
    QVERIFY(stageOf(journal) != QLatin1String("committed"));
}

QTEST_MAIN(UpdateHandOffTest)
#include "test_update_handoff.moc"
