#pragma once

#include "common/json/json.h"
#include "testkit/update_signer/update_signer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace qiro::testkit {

class StandInCloud;

// What the stand-in's release check offers. Offers nothing unless a newer
// version is set; the keys are minted when the routes are installed.
struct StandInUpdateOffer {
    QString version; // empty: no update offered
    int build = 1;
    bool breaking = false;
    QString channel = QStringLiteral("stable");
    QByteArray package; // empty: a small sample package is made
    // Cut the first full download after this many bytes (0: never).
    qint64 cutAfterBytes = 0;
    // When the signed release ends; invalid: 14 days from now.
    QDateTime expiresAt;
    // The address the answer gives for the package; empty: the stand-in's own route.
    QString downloadUrl;
    // A program folder (a build's bin/) to package as the release; empty:
    // `package`, or the small sample.
    QString releaseBin;
    // Where the signing keys are kept between runs; empty: new keys for this run.
    QString keyFile;
    // A fault to show the app's refusals: "bad-signature" (the manifest's
    // signature broken), "wrong-key" (signed by a key the list does not hold),
    // "damaged-package" (the bytes served differ from the signed digest).
    QString fault;
};

struct StandInUpdates {
    std::unique_ptr<UpdateSigner> signer;
    SigningKey stranger = SigningKey::mint(QStringLiteral("release-1"));
    StandInUpdateOffer offer;
    QByteArray package;
    QString sha256;
    bool cutDone = false;

    // The answer the check gives to an installation of `version`/`build`.
    common::json::Json checkAnswer(const QString &downloadUrl, const QString &version, int build,
                                   const QString &channel) const;
};

// Installs "/v1/app/check-update" and the package download (with ranges).
// Returns the state so a test or `make run` can read the root key.
std::shared_ptr<StandInUpdates> installUpdateRoutes(StandInCloud &cloud, StandInUpdateOffer offer = {});
// Replaces what is offered (tests).
void offerStandInUpdate(StandInUpdates &updates, StandInUpdateOffer offer);
// A zip package of a stand-in program tree at that version.
QByteArray samplePackage(const QString &version, int build);

} // namespace qiro::testkit
