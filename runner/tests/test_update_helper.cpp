/*
 * Runs the real update helper as a separate process against a small installed tree and a signed
 * package in a temporary folder, then checks the exit code, journal, log and tree it leaves. The
 * tests play the app's part: they start a process from the installed script, wait until the
 * journal says "acknowledged", write "committed" into it and end that process. The journal file is
 * the channel between the two sides, so this order has to be kept. Some cases spoil one thing on
 * the way and expect the old version to stay in place.
 */
#include "common/json/json.h"
#include "common/update/package_extract.h"
#include "common/update/update_journal.h"
#include "qiro_test_paths.h"
#include "testkit/update_signer/update_signer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <zip.h>

using qiro::common::json::Json;
using qiro::common::update::UpdateJournal;
using qiro::testkit::UpdateSigner;

namespace {

const QString kHelper = qiro_test_paths::binaryDir() + QStringLiteral("/bin/qiro-update-helper");

// Creates missing parent folders and replaces an existing file; a failed open or a short write
// gives false. The execute bit matters for the relaunch: the tests start the script through
// /bin/sh, but the helper runs it directly.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFile::ExeOwner);
    return true;
}

// A file that cannot be opened reads as empty, which lets the tests poll for a marker that does
// not exist yet.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small stand-in for the app: its start script records which version runs
// and in which folder; given "wait" it stays running as the app that asks for
// the update.
QByteArray startScript(const QString &version, const QString &marker) {
    // The folder is written before the version, so a test that sees the version can read a
    // finished ".cwd" file. With "wait" neither is written, so a marker proves that the helper
    // started the program.
    return "#!/bin/sh\nif [ \"$1\" = wait ]; then while true; do sleep 1; done; fi\npwd -P > '" +
           QFile::encodeName(marker) + ".cwd'\necho " + version.toUtf8() + " > '" + QFile::encodeName(marker) + "'\n";
}

// Fields are initialised in the order they stand in: `root` has to come first, because the paths
// are built from it. It is also destroyed last and takes the whole tree with it.
struct Installation {
    QTemporaryDir root;
    UpdateSigner signer{qiro::common::update::ReleaseProfile::forLinux(), 4};
    // One level below the root's own folder, so that ".new" and ".previous" land beside it in
    // "qiro", and that parent can be made read-only without touching the journal in "data".
    QString install = root.filePath(QStringLiteral("qiro/app"));
    QString data = root.filePath(QStringLiteral("data"));
    QString marker = root.filePath(QStringLiteral("started"));
    QString journal = root.filePath(QStringLiteral("data/update-journal.json"));
    QString package = root.filePath(QStringLiteral("data/updates/qiro_vendor_1.1.0_11_x64.zip"));
    QString requestFile = root.filePath(QStringLiteral("data/update-request.json"));
    // The helper is not told this path: it takes the journal's folder and puts the platform name
    // before "-update-preparation.log". The log and the lock file therefore have to be looked for
    // beside the journal.
    QString log = root.filePath(QStringLiteral("data/linux-update-preparation.log"));
    Json bundle;

    // Sets up version 1.0.0, build 10, as the installed tree and 1.1.0, build 11, as the package
    // waiting beside the journal.
    Installation() {
        writeFile(install + QStringLiteral("/bin/Qiro"), startScript(QStringLiteral("1.0.0"), marker), true);
        writeFile(install + QStringLiteral("/") + QString::fromLatin1(qiro::common::update::kProductFileName),
                  R"({"name":"qiro","version":"1.0.0","build":10})");
        QDir().mkpath(QFileInfo(package).absolutePath());
        qiro::testkit::writePackageZip(
            package, QStringLiteral("1.1.0"), 11,
            {{QStringLiteral("bin/"), {}}, {QStringLiteral("bin/Qiro"), startScript(QStringLiteral("1.1.0"), marker)}});
        // Size and digest come from the finished zip on disk, since the helper compares both with
        // the file it opens. A test that changes the package afterwards needs a new bundle, unless
        // the mismatch is what it is after.
        const QByteArray bytes = readFile(package);
        qiro::testkit::ReleaseFacts facts;
        facts.version = QStringLiteral("1.1.0");
        facts.build = 11;
        facts.fileSize = bytes.size();
        facts.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        bundle = signer.bundle(facts);
    }

    // `earlierKey`: the record as an earlier build staged it, its bundle under "qiro_release".
    QString writeRequest(qint64 parentPid, const Json &release, bool earlierKey = false) const {
        Json record = Json::object();
        // The helper looks for "qiro_windows_release" first and falls back to "qiro_release"; the
        // bundle under either key is the same.
        record[earlierKey ? "qiro_release" : "qiro_windows_release"] = release;
        record["channel"] = "stable";
        record["file_path"] = package.toStdString();
        Json request = Json::object();
        request["record"] = record;
        request["install_dir"] = install.toStdString();
        // Used twice by the helper: the parent process must be running from this file, and this is
        // the program it starts again at the end.
        request["app_path"] = (install + QStringLiteral("/bin/Qiro")).toStdString();
        request["parent_pid"] = parentPid;
        // Read by the helper only if it was built without a root key. The bundles here are signed
        // under the test's own root, so a helper with another key built in would refuse them.
        request["root_key"] = signer.root().publicKeyB64().toStdString();
        request["floor_path"] = (data + QStringLiteral("/update-key-floor")).toStdString();
        request["journal"] = journal.toStdString();
        request["running_version"] = "1.0.0";
        request["running_build"] = 10;
        writeFile(requestFile, QByteArray::fromStdString(qiro::common::json::dumpOrdered(request)));
        return requestFile;
    }

    // A missing or unreadable product file gives an empty string, so a comparison with a version
    // fails cleanly.
    QString installedVersion() const {
        const auto product = qiro::common::update::readProductFile(install);
        return product ? product->version : QString();
    }
};

} // namespace

// Each test and each data row builds its own Installation, so no journal, lock, log or tree is
// carried from one to the next.
class UpdateHelperTest : public QObject {
    Q_OBJECT
private slots:
    void swapsTreeAndRelaunches();
    void reportsOutcome_data();
    void reportsOutcome();
    // A refusal after the app has closed still gives the user an app: the old one.
    void startsTheOldVersionAfterALateRefusal();
};

void UpdateHelperTest::swapsTreeAndRelaunches() {
    Installation inst;
    QProcess app; // the running app: exits once it has committed
    // Started through the shell, the process has /bin/sh as its executable and the script as its
    // first argument. The helper accepts this form too: it compares the second entry of
    // /proc/PID/cmdline with the app path.
    app.start(QStringLiteral("/bin/sh"), {inst.install + QStringLiteral("/bin/Qiro"), QStringLiteral("wait")});
    QVERIFY(app.waitForStarted());
    QProcess helper;
    helper.start(kHelper, {QStringLiteral("--request"), inst.writeRequest(app.processId(), inst.bundle)});
    QVERIFY(helper.waitForStarted());
    // Taken while the helper runs, because QProcess reports 0 once the process has ended; the log
    // check below needs the number.
    const qint64 helperPid = helper.processId();
    // Until a journal can be read, a default one stands in for it and the polling goes on.
    QTRY_VERIFY_WITH_TIMEOUT(UpdateJournal::read(inst.journal).value_or(UpdateJournal{}).stage == "acknowledged",
                             60000);
    QCOMPARE(UpdateJournal::read(inst.journal)->outcome, QStringLiteral("pending"));
    // Nothing changes before the app commits and exits.
    QCOMPARE(inst.installedVersion(), QStringLiteral("1.0.0"));
    // Starts from the helper's own record and changes the stage alone, which is the field the
    // helper polls for.
    UpdateJournal commit = *UpdateJournal::read(inst.journal);
    commit.stage = QStringLiteral("committed");
    QVERIFY(commit.write(inst.journal));
    app.kill();
    // Waiting also reaps the child. A process that was killed but not reaped still answers signal
    // 0, and the helper would go on counting it as alive.
    QVERIFY(app.waitForFinished());
    QVERIFY(helper.waitForFinished(120000));
    QCOMPARE(helper.exitCode(), 0);
    const UpdateJournal done = *UpdateJournal::read(inst.journal);
    QCOMPARE(done.stage, QStringLiteral("installed"));
    QCOMPARE(done.version, QStringLiteral("1.1.0"));
    QCOMPARE(inst.installedVersion(), QStringLiteral("1.1.0"));
    // The helper unpacks into ".new", exchanges that with the install folder and then renames
    // ".new", by now the old tree, to ".previous".
    QCOMPARE(qiro::common::update::readProductFile(inst.install + QStringLiteral(".previous"))->version,
             QStringLiteral("1.0.0"));
    // The helper started the new tree's program, in the install folder, and
    // left neither its request nor anything but one attempt in the log.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(inst.marker).trimmed(), QByteArray("1.1.0"), 60000);
    // The script prints its folder with links resolved, hence the canonical path. The new tree
    // took over the install folder's name in the exchange, so the path is the one from before.
    QCOMPARE(QString::fromUtf8(readFile(inst.marker + QStringLiteral(".cwd")).trimmed()),
             QFileInfo(inst.install).canonicalFilePath());
    QVERIFY(!QFileInfo::exists(inst.requestFile));
    // The whole file is compared, so any line added to the helper's log has to be added here.
    // "attempt" and "lock" are written together, and that write replaces an older log.
    QCOMPARE(QString::fromUtf8(readFile(inst.log)),
             QStringLiteral("attempt=%1\nlock\nparent\nverification\njournal\nwritability\ninstaller_launch\n"
                            "installer exit=0\n")
                 .arg(helperPid));
    // The next start confirms it and drops the old tree.
    QVERIFY(qiro::common::update::confirmInstalledUpdate(inst.journal, inst.install));
    QVERIFY(!QFileInfo::exists(inst.install + QStringLiteral(".previous")));
    QCOMPARE(UpdateJournal::read(inst.journal)->stage, QStringLiteral("confirmed"));
}

void UpdateHelperTest::reportsOutcome_data() {
    // Each value is matched as text in reportsOutcome(). A new row does nothing special until a
    // branch there acts on its name.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("code");
    // The preparation log's last line: the stage reached, or where it failed.
    QTest::addColumn<QString>("logEnd");
    // The running attempt's log is not the turned-away helper's to write.
    QTest::newRow("another helper holds the lock") << "busy"
                                                   << "busy" << 1 << QString();
    // The parent is a plain `sleep`, which the helper turns down in its second stage, before it
    // looks at the package.
    QTest::newRow("asked by another program") << "other parent"
                                              << "failed" << 4 << "failed: parent RuntimeError";
    // Running out of patience with the app is not logged as an error, so the log ends with the
    // bare name of the stage, as it does for "app does not exit" and the untrusted rows.
    QTest::newRow("app never confirms") << "no commit"
                                        << "interrupted" << 1 << "journal";
    QTest::newRow("app does not exit") << "app stays"
                                       << "shutdown_timeout" << 1 << "journal";
    QTest::newRow("read-only install folder") << "read-only"
                                              << "writability_failed" << 9 << "failed: writability PermissionError";
    // Shares outcome and code with the read-only row, because the helper checks the expiry again
    // in the same stage; the error type in the log tells them apart.
    QTest::newRow("manifest expires while the app closes")
        << "expires while waiting"
        << "writability_failed" << 9 << "failed: writability RuntimeError";
    // Stops after the signature, digest and product checks have passed, which is why the stage is
    // still "verification".
    QTest::newRow("preparation past its limit") << "slow"
                                                << "failed" << 13 << "failed: verification RuntimeError";
    QTest::newRow("bad signature") << "signature"
                                   << "untrusted" << 1 << "verification";
    QTest::newRow("package changed after staging") << "package"
                                                   << "untrusted" << 1 << "verification";
    QTest::newRow("expired manifest") << "expired"
                                      << "untrusted" << 1 << "verification";
    QTest::newRow("another product's package") << "product"
                                               << "untrusted" << 1 << "verification";
}

void UpdateHelperTest::reportsOutcome() {
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    QFETCH(int, code);
    QFETCH(QString, logEnd);
    if (fault == QLatin1String("read-only") && ::geteuid() == 0) QSKIP("root writes into any folder");
    Installation inst;
    Json release = inst.bundle;
    if (fault == QLatin1String("signature")) {
        std::string sig = release["manifest"]["signature_b64"].get<std::string>();
        // Swapping the first character for a different one keeps the length and the Base64
        // alphabet but changes the decoded bytes: "Ab..." becomes "Bb...", and "xb..." becomes
        // "Ab...".
        sig[0] = sig[0] == 'A' ? 'B' : 'A';
        release["manifest"]["signature_b64"] = sig;
    }
    // Valid when the helper verifies it, past by the time the app has closed.
    const QDateTime expiresSoon = QDateTime::currentDateTimeUtc().addSecs(10);
    // Signs a new manifest with the same facts apart from the expiry: ten seconds ago for one row,
    // ten seconds ahead for the other. The key list in the bundle stays as it was.
    if (fault == QLatin1String("expired") || fault == QLatin1String("expires while waiting")) {
        const QByteArray bytes = readFile(inst.package);
        qiro::testkit::ReleaseFacts facts;
        facts.version = QStringLiteral("1.1.0");
        facts.build = 11;
        facts.fileSize = bytes.size();
        facts.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        facts.expiresAt =
            fault == QLatin1String("expired") ? QDateTime::currentDateTimeUtc().addSecs(-10) : expiresSoon;
        release["manifest"] = inst.signer.manifest(facts);
    }
    if (fault == QLatin1String("product")) {
        // Signed as it is, but its product file names another product.
        zip_t *archive = zip_open(QFile::encodeName(inst.package).constData(), 0, nullptr);
        QVERIFY(archive);
        // Static because libzip does not copy the buffer: with a last argument of 0 the caller
        // keeps ownership, and the bytes must stay valid until zip_close() has written the
        // archive.
        static const QByteArray other = R"({"build":11,"name":"other","version":"1.1.0"})";
        zip_source_t *source = zip_source_buffer(archive, other.constData(), zip_uint64_t(other.size()), 0);
        const zip_int64_t index = zip_name_locate(archive, qiro::common::update::kProductFileName, 0);
        // A successful replace hands the source over to the archive, so it is not freed here.
        QVERIFY(index >= 0 && zip_file_replace(archive, zip_uint64_t(index), source, 0) == 0);
        QVERIFY(zip_close(archive) == 0);
        // Read after zip_close(), when the change is on disk. The new bundle then matches the
        // altered package, and the refusal can come from the product name instead of the digest.
        const QByteArray bytes = readFile(inst.package);
        qiro::testkit::ReleaseFacts facts;
        facts.version = QStringLiteral("1.1.0");
        facts.build = 11;
        facts.fileSize = bytes.size();
        facts.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        release = inst.signer.bundle(facts);
    }
    if (fault == QLatin1String("package")) {
        QFile file(inst.package);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites the last byte in place, so the size still matches and the SHA-256 has to
        // reveal the change. Leaving the block closes the file and flushes it before the helper
        // starts.
        file.seek(file.size() - 1);
        file.write("!");
    }
    int lockFd = -1;
    if (fault == QLatin1String("busy")) {
        QDir().mkpath(inst.data);
        // flock() belongs to the open file, not to the path, so the helper's own open of this file
        // collides with ours. It asks without blocking and is turned away at once.
        lockFd = ::open(QFile::encodeName(inst.data + QStringLiteral("/update-helper.lock")).constData(),
                        O_RDWR | O_CREAT, 0600);
        QVERIFY(::flock(lockFd, LOCK_EX) == 0);
    }
    QProcess app;
    if (fault == QLatin1String("other parent"))
        app.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    else
        app.start(QStringLiteral("/bin/sh"), {inst.install + QStringLiteral("/bin/Qiro"), QStringLiteral("wait")});
    QVERIFY(app.waitForStarted());
    QProcess helper;
    // The exit wait is short for every row, so "app stays" ends after 1.5 seconds. The commit wait
    // is short for "no commit" alone: the expiry row commits only after about ten seconds and
    // would otherwise end as "interrupted".
    QStringList arguments{QStringLiteral("--request"),
                          inst.writeRequest(app.processId(), release),
                          QStringLiteral("--exit-wait-ms"),
                          QStringLiteral("1500"),
                          QStringLiteral("--commit-wait-ms"),
                          QString::fromLatin1(fault == QLatin1String("no commit") ? "1500" : "60000")};
    // Zero is a valid value for this option, while the two waits ignore it. Any elapsed time is at
    // least 0, so the limit is always reached.
    if (fault == QLatin1String("slow")) arguments << QStringLiteral("--preparation-limit-ms") << QStringLiteral("0");
    helper.start(kHelper, arguments);
    QVERIFY(helper.waitForStarted());
    // The rows in which the app commits. In the others the helper gives up without a commit, and
    // the app is cleaned up at the end.
    const bool closesApp = fault == QLatin1String("app stays") || fault == QLatin1String("read-only") ||
                           fault == QLatin1String("expires while waiting");
    if (closesApp) {
        QTRY_VERIFY_WITH_TIMEOUT(UpdateJournal::read(inst.journal).value_or(UpdateJournal{}).stage == "acknowledged",
                                 60000);
        // The acknowledgement shows that the manifest was still valid when it was verified.
        // Committing after its expiry makes the later check the one that refuses.
        if (fault == QLatin1String("expires while waiting"))
            QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTimeUtc() > expiresSoon, 60000);
        UpdateJournal commit = *UpdateJournal::read(inst.journal);
        commit.stage = QStringLiteral("committed");
        QVERIFY(commit.write(inst.journal));
        // Done while the app still runs: the helper tests the folder as soon as the process is
        // gone. The journal lies in another folder and stays writable.
        if (fault == QLatin1String("read-only"))
            QFile::setPermissions(QFileInfo(inst.install).absolutePath(), QFile::ReadOwner | QFile::ExeOwner);
        // For "app stays" the commit is written but the process lives on, so the helper's exit
        // wait runs out.
        if (fault != QLatin1String("app stays")) {
            app.kill();
            QVERIFY(app.waitForFinished());
        }
    }
    QVERIFY(helper.waitForFinished(120000));
    // Gives the write permission back in every row; without it the temporary folder could not be
    // removed after the read-only one.
    QFile::setPermissions(QFileInfo(inst.install).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Released only now, so that the lock is held for the helper's whole run.
    if (lockFd >= 0) ::close(lockFd);
    app.kill();
    app.waitForFinished();
    const auto journal = UpdateJournal::read(inst.journal);
    QVERIFY(journal.has_value());
    QCOMPARE(helper.exitCode(), code);
    QCOMPARE(journal->stage, QStringLiteral("failed"));
    QCOMPARE(journal->outcome, outcome);
    // Signature and expiry are refused while the bundle is verified, with one common message. The
    // package and product rows pass that step and fail later, with messages of their own.
    if (outcome == QLatin1String("untrusted") && fault != QLatin1String("package") && fault != QLatin1String("product"))
        QCOMPARE(journal->message, QStringLiteral("Invalid Linux update metadata"));
    if (fault == QLatin1String("product")) QCOMPARE(journal->message, QStringLiteral("package names another product"));
    if (fault == QLatin1String("other parent"))
        QCOMPARE(journal->message, QStringLiteral("Unexpected parent executable"));
    // Whatever the fault, the old tree must still be in place, with no ".previous" beside it.
    QCOMPARE(inst.installedVersion(), QStringLiteral("1.0.0"));
    QVERIFY(!QFileInfo::exists(inst.install + QStringLiteral(".previous")));
    // The "busy" row leaves no log at all. Splitting the empty text still gives one empty line, so
    // last() is valid and equals the empty string in the data.
    const QList<QByteArray> lines = readFile(inst.log).trimmed().split('\n');
    QCOMPARE(QString::fromUtf8(lines.last()), logEnd);
    // Once it has acknowledged, the helper removes its request; before, the app does.
    const bool acknowledged = lines.contains("journal");
    // With "slow", for example, the log has no "journal" line, so the request must still exist;
    // with "no commit" it has one, and the request must be gone.
    QCOMPARE(QFileInfo::exists(inst.requestFile), !acknowledged);
}

// Depends on a fault that shows only after the app has closed. The check before the
// acknowledgement compares the product's name, which is right here; version and build are compared
// after the package has been unpacked.
void UpdateHelperTest::startsTheOldVersionAfterALateRefusal() {
    Installation inst;
    // Signed as 1.1.0, but the package's own product file says 1.2.0.
    qiro::testkit::writePackageZip(inst.package, QStringLiteral("1.2.0"), 12,
                                   {{QStringLiteral("bin/"), {}},
                                    {QStringLiteral("bin/Qiro"), startScript(QStringLiteral("1.2.0"), inst.marker)}});
    // Size and digest are those of the replaced package, so the digest check passes. What
    // disagrees is the signed 1.1.0, build 11, against 1.2.0, build 12, inside.
    const QByteArray bytes = readFile(inst.package);
    qiro::testkit::ReleaseFacts facts;
    facts.version = QStringLiteral("1.1.0");
    facts.build = 11;
    facts.fileSize = bytes.size();
    facts.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const Json release = inst.signer.bundle(facts);
    QProcess app;
    app.start(QStringLiteral("/bin/sh"), {inst.install + QStringLiteral("/bin/Qiro"), QStringLiteral("wait")});
    QVERIFY(app.waitForStarted());
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString successor = inst.root.filePath(QStringLiteral("successor.pid"));
    env.insert(QStringLiteral("QIRO_RELAUNCH_PID_FILE"), successor);
    helper.setProcessEnvironment(env);
    // The last argument stores the bundle under "qiro_release", so this run also covers the
    // helper's fallback to that key.
    helper.start(kHelper, {QStringLiteral("--request"), inst.writeRequest(app.processId(), release, true)});
    QVERIFY(helper.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(UpdateJournal::read(inst.journal).value_or(UpdateJournal{}).stage == "acknowledged",
                             60000);
    // The run script learns who carries the app on: the helper first.
    QCOMPARE(readFile(successor).trimmed().toLongLong(), helper.processId());
    UpdateJournal commit = *UpdateJournal::read(inst.journal);
    commit.stage = QStringLiteral("committed");
    QVERIFY(commit.write(inst.journal));
    app.kill();
    QVERIFY(app.waitForFinished());
    QVERIFY(helper.waitForFinished(120000));
    QCOMPARE(UpdateJournal::read(inst.journal)->outcome, QStringLiteral("failed"));
    QCOMPARE(inst.installedVersion(), QStringLiteral("1.0.0"));
    // The helper starts the program detached and may end before the script has written its marker,
    // hence the polling. "1.0.0" can only come from the old script.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(inst.marker).trimmed(), QByteArray("1.0.0"), 60000);
    QVERIFY(readFile(successor).trimmed().toLongLong() != helper.processId());
}

QTEST_GUILESS_MAIN(UpdateHelperTest)
#include "test_update_helper.moc"
