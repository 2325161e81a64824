// qiro_stand_in_cloud: the cloud's routes with sample data, for trying the
// app on one machine. `--port N` listens on 127.0.0.1:N (0: a free port,
// printed). One-time codes appear on this console and in the log.

#include "common/process/termination_signals.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include "testkit/stand_in_cloud/update_release.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qiro_stand_in_cloud"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in for the Qiro cloud on 127.0.0.1, with sample data."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption(
        {QStringLiteral("data-dir"), QStringLiteral("Folder of the SQLite file and the log."), QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("port-file"), QStringLiteral("Also write the port to this file."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("offer-update"),
                      QStringLiteral("Offer a signed release of this version (\"2.0.0+200\"); none by default."),
                      QStringLiteral("VERSION")});
    parser.addOption({QStringLiteral("release-bin"),
                      QStringLiteral("Package this program folder (a build's bin/) as the offered release."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("update-fault"),
                      QStringLiteral("Spoil the offered release: bad-signature, wrong-key or damaged-package."),
                      QStringLiteral("FAULT")});
    parser.addOption({QStringLiteral("update-key-file"),
                      QStringLiteral("Write the key that signs this run's releases here (for the app's "
                                     "QIRO_DEV_UPDATE_ROOT_KEY)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("realtime-key-file"),
                      QStringLiteral("Write the realtime application key here (for REVERB_APP_KEY)."),
                      QStringLiteral("FILE")});
    // process() ends the program itself for --help and for an unknown option, so the code below
    // sees a command line that parsed.
    parser.process(app);

    // ok turns false for text that is not an unsigned number, such as "abc" or "-1". The range has
    // to be checked before the cast to quint16 below, which would otherwise wrap: 70000 would
    // become 4464.
    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "invalid --port\n");
        return 2;
    }
    qiro::testkit::StandInCloud::Options options;
    options.port = static_cast<quint16>(port);
    options.dataDirectory = parser.value(QStringLiteral("data-dir"));
    qiro::testkit::StandInCloud cloud(options);
    if (!cloud.isListening()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    qiro::testkit::installDefaultRoutes(cloud);
    // The release check: keys kept beside the data, so an installation that
    // accepted them in an earlier run still does; nothing offered unless asked.
    qiro::testkit::StandInUpdateOffer offer;
    // The key file sits in the folder of the database the cloud really opened, so it follows
    // --data-dir and also works when that option is left out.
    offer.keyFile = QFileInfo(cloud.databasePath()).dir().filePath(QStringLiteral("update-keys.json"));
    offer.releaseBin = parser.value(QStringLiteral("release-bin"));
    offer.fault = parser.value(QStringLiteral("update-fault"));
    if (parser.isSet(QStringLiteral("offer-update"))) {
        const QString text = parser.value(QStringLiteral("offer-update"));
        // Splits at the first plus sign: "2.0.0+200" gives version "2.0.0" and build 200. Without
        // a plus sign the build is 9999, and text after it that is not a number gives build 0.
        offer.version = text.section(QLatin1Char('+'), 0, 0);
        offer.build = text.contains(QLatin1Char('+')) ? text.section(QLatin1Char('+'), 1).toInt() : 9999;
    }
    // The result holds the package and the signer, which are read below for the console line and
    // the key file. An empty version in it means there is no release to announce.
    const auto updates = qiro::testkit::installUpdateRoutes(cloud, offer);
    if (!updates->offer.version.isEmpty())
        cloud.say(
            QStringLiteral("[StandInCloud] offering a signed release %1+%2 (%3 bytes%4%5)")
                .arg(updates->offer.version)
                .arg(updates->offer.build)
                .arg(updates->package.size())
                .arg(offer.releaseBin.isEmpty() ? QString() : QStringLiteral(", packaged from ") + offer.releaseBin)
                .arg(offer.fault.isEmpty() ? QString() : QStringLiteral(", spoilt: ") + offer.fault));
    // Writes the public half of the signer's root key in Base64, ended by a newline. Truncate
    // drops a longer key left by an earlier run.
    if (parser.isSet(QStringLiteral("update-key-file"))) {
        QFile keyFile(parser.value(QStringLiteral("update-key-file")));
        if (keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            keyFile.write(updates->signer->root().publicKeyB64() + '\n');
    }
    // What `make run` shows of waiter mode: a floor that needs paging.
    qiro::testkit::seedStandInWaiterFloor(cloud);
    qiro::testkit::watchReachabilitySignals(cloud);
    cloud.say(QStringLiteral("[StandInCloud] listening on %1").arg(cloud.baseUrl().toString()));
    cloud.say(QStringLiteral("[StandInCloud] sign in with %1; the one-time code appears here")
                  .arg(qiro::testkit::standin::kOwnerPhone));
    cloud.say(QStringLiteral("[StandInCloud] password recovery codes appear here too; %1 is a new vendor that "
                             "still has to set up its venue")
                  .arg(qiro::testkit::standin::kNewOwnerPhone));
    cloud.say(QStringLiteral("[StandInCloud] a print agent pairs with the code its window shows, confirmed as the "
                             "signed-in owner: POST %1/v1/vendor/print-agents/pairings/{code}/confirm")
                  .arg(cloud.baseUrl().toString()));
    if (parser.isSet(QStringLiteral("realtime-key-file"))) {
        QFile keyFile(parser.value(QStringLiteral("realtime-key-file")));
        if (keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            keyFile.write(cloud.fake().appKey().toUtf8() + '\n');
    }
    // cloud.port() is asked here instead of reusing the option, because with --port 0 the number
    // is known only once the cloud listens. The file comes after the routes are installed, so a
    // script that waits for it finds them in place.
    if (parser.isSet(QStringLiteral("port-file"))) {
        QFile f(parser.value(QStringLiteral("port-file")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::number(cloud.port()) + '\n');
    }
    // quit() makes exec() return, so main ends normally and its locals are destroyed in reverse
    // order, the cloud before the application object.
    qiro::common::watchTerminationSignals(&app, [](int) { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}
