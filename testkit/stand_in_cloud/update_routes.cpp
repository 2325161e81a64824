/*
 * Answers the app's update check and the package download, with both handlers reading one
 * StandInUpdates state. installUpdateRoutes creates the signer, fills the state through
 * offerStandInUpdate and registers the two handlers; a later offerStandInUpdate changes what both
 * of them answer. The check signs facts about the package and the download sends those same bytes,
 * so package and digest have to be set together. Faults are applied to copies while a request is
 * answered, which leaves the stored package and the signer as they were.
 */
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include "testkit/stand_in_cloud/update_release.h"

#include "common/http/http_stream.h"
#include "common/update/release_profile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace qiro::testkit {

using common::json::Json;

namespace {

const QString kUpdateDownloadPath = QStringLiteral("/v1/app/download/linux-x64");

// Returns -1, 0 or 1 from up to three dotted numbers and then the build; text after "+" is
// dropped. Parts compare as numbers, so "1.10.0" is above "1.9.9", and a missing or non-numeric
// part counts as 0, so "1.2" equals "1.2.0". With equal versions, build 3 against build 4 gives
// -1.
int compareStandInVersions(const QString &a, int buildA, const QString &b, int buildB) {
    const QStringList pa = a.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
    const QStringList pb = b.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const int x = i < pa.size() ? pa[i].toInt() : 0;
        const int y = i < pb.size() ? pb[i].toInt() : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return buildA == buildB ? 0 : (buildA < buildB ? -1 : 1);
}

} // namespace

// The zip is read into memory before the temporary folder goes away with `dir` at the end of the
// scope. Empty bytes mean that writing or reading failed, and the download route then answers 404.
QByteArray samplePackage(const QString &version, int build) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("package.zip"));
    const QByteArray script = "#!/bin/sh\necho qiro " + version.toUtf8() + "\n";
    if (!writePackageZip(path, version, build, {{QStringLiteral("bin/"), {}}, {QStringLiteral("bin/Qiro"), script}}))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void offerStandInUpdate(StandInUpdates &updates, StandInUpdateOffer offer) {
    updates.offer = std::move(offer);
    // Each new offer may break its first full download again, so the one-time mark starts over.
    updates.cutDone = false;
    updates.package = updates.offer.package;
    // The order of choice is the given bytes, then the program folder, then the small sample. If
    // packaging the folder fails, the package stays empty and the sample below takes its place.
    if (updates.package.isEmpty() && !updates.offer.version.isEmpty() && !updates.offer.releaseBin.isEmpty()) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("release.zip"));
        QFile file(path);
        if (writeProgramPackage(path, updates.offer.releaseBin, updates.offer.version, updates.offer.build) &&
            file.open(QIODevice::ReadOnly))
            updates.package = file.readAll();
    }
    if (updates.package.isEmpty() && !updates.offer.version.isEmpty())
        updates.package = samplePackage(updates.offer.version, updates.offer.build);
    // The digest comes last, once the package is final. Setting `package` anywhere else without
    // this step would make the signed digest disagree with the bytes served.
    updates.sha256 = QString::fromLatin1(QCryptographicHash::hash(updates.package, QCryptographicHash::Sha256).toHex());
}

Json StandInUpdates::checkAnswer(const QString &downloadUrl, const QString &version, int build,
                                 const QString &channel) const {
    Json answer = Json::object();
    // The key list goes out even when there is no update.
    answer[signer->profile().keyListKey.toStdString()] = signer->keyList();
    // The channel must match exactly and the installed version must be strictly lower. Version
    // 1.4.0 build 2 against an offer of 1.4.0 build 3 compares as -1 and is offered; the same
    // version and build compares as 0 and is not.
    const bool newer = !offer.version.isEmpty() && channel == offer.channel &&
                       compareStandInVersions(version, build, offer.version, offer.build) < 0;
    answer["has_update"] = newer;
    answer["installed_version"] = version.toStdString();
    answer["installed_build_number"] = build;
    if (!newer) return answer;
    // The signed manifest and the plain fields of the answer are filled from the same offer, size
    // and digest, so they agree unless a fault below breaks them.
    ReleaseFacts facts;
    facts.channel = offer.channel;
    facts.version = offer.version;
    facts.build = offer.build;
    facts.fileSize = package.size();
    facts.sha256 = sha256;
    facts.breaking = offer.breaking;
    facts.expiresAt = offer.expiresAt.isValid() ? offer.expiresAt : QDateTime::currentDateTimeUtc().addDays(14);
    answer["latest_version"] = offer.version.toStdString();
    answer["latest_build_number"] = offer.build;
    answer["is_breaking"] = offer.breaking;
    answer["title"] = "بروزرسانی جدید قیرو";
    answer["changelog"] = Json::array({"سرعت بیشتر در ثبت سفارش", "رفع مشکلات چاپ فیش"});
    answer["release_date"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    answer["download_url"] = (offer.downloadUrl.isEmpty() ? downloadUrl : offer.downloadUrl).toStdString();
    answer["file_size"] = package.size();
    answer["file_size_formatted"] = "۱ مگابایت";
    answer["sha256"] = sha256.toStdString();
    answer["installer_type"] = signer->profile().installerType.toStdString();
    answer["platform"] = signer->profile().platform.toStdString();
    answer["abi"] = signer->profile().abi.toStdString();
    answer["channel"] = offer.channel.toStdString();
    Json bundle = signer->bundle(facts);
    if (offer.fault == QLatin1String("bad-signature")) {
        QByteArray signature =
            QByteArray::fromBase64(QByteArray::fromStdString(bundle["manifest"]["signature_b64"].get<std::string>()));
        // Flipping one bit keeps the length and the base64 form valid, so only the signature check
        // itself can refuse the manifest.
        signature[0] = static_cast<char>(signature[0] ^ 0x01);
        bundle["manifest"]["signature_b64"] = signature.toBase64().toStdString();
    } else if (offer.fault == QLatin1String("wrong-key")) {
        // The payload is the same as the honest one but is signed with the `stranger` key.
        bundle["manifest"] = signEnvelope(canonicalBytes(signer->manifestPayload(facts)), stranger);
    }
    answer[signer->profile().releaseKey.toStdString()] = bundle;
    return answer;
}

std::shared_ptr<StandInUpdates> installUpdateRoutes(StandInCloud &cloud, StandInUpdateOffer offer) {
    auto updates = std::make_shared<StandInUpdates>();
    const auto profile = common::update::ReleaseProfile::forLinux();
    // The key file has to be read here, before the offer is moved into the state below.
    updates->signer = offer.keyFile.isEmpty()
                          ? std::make_unique<UpdateSigner>(profile, 2)
                          : std::make_unique<UpdateSigner>(UpdateSigner::keptIn(offer.keyFile, profile));
    offerStandInUpdate(*updates, std::move(offer));
    // The handlers capture a raw pointer to the state, so it must live as long as they can be
    // called; the cloud is handed a share for that.
    cloud.keepAlive(updates);
    StandInUpdates *state = updates.get();
    StandInCloud *owner = &cloud;
    cloud.fake().answerWith(QStringLiteral("GET"), QStringLiteral("/v1/app/check-update"),
                            [state, owner](const HttpRequest &request) {
                                const QString version = request.queryValue(u"version");
                                const int build = request.queryValue(u"build", QStringLiteral("1")).toInt();
                                const QString channel = request.queryValue(u"channel", QStringLiteral("stable"));
                                const QString url = owner->baseUrl().toString() + kUpdateDownloadPath;
                                return StandInCloud::ok(state->checkAnswer(url, version, build, channel));
                            });
    cloud.fake().answerWith(QStringLiteral("GET"), kUpdateDownloadPath, [state](const HttpRequest &request) {
        if (state->package.isEmpty()) return HttpResponse::withStatus(404);
        // Only a request without a Range header can be cut, and only once per offer, so a client
        // that resumes with a range gets the rest of the package.
        const bool ranged = !request.headers.value("Range").isEmpty();
        if (!ranged && state->offer.cutAfterBytes > 0 && !state->cutDone) {
            // A connection that breaks part way: the head promises the whole
            // package, the body stops early.
            state->cutDone = true;
            auto stream = std::make_shared<common::http::HttpStream>();
            stream->write(state->package.left(state->offer.cutAfterBytes));
            // Queuing the abort lets this handler return its response first. The lambda holds a
            // share of the stream, which keeps it alive until the abort runs.
            QMetaObject::invokeMethod(
                stream.get(), [stream] { stream->abort(); }, Qt::QueuedConnection);
            return HttpResponse::streamed(stream, "application/zip");
        }
        if (state->offer.fault == QLatin1String("damaged-package")) {
            QByteArray damaged = state->package;
            // One changed byte in the middle keeps the size equal to the signed one, so only the
            // digest shows the damage. The change is made on a copy, and a package that reaches
            // this point is not empty.
            damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
            return rangedResponse(request, damaged, "application/zip");
        }
        return rangedResponse(request, state->package, "application/zip");
    });
    return updates;
}

} // namespace qiro::testkit
