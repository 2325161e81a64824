/*
 * Signs release documents with a two-level chain of Ed25519 keys and builds the zip packages that
 * go with them. The root key signs a key list that carries the release key's public half, and the
 * release key signs the manifest, so a reader who knows only the root public key can check both.
 * Each document takes the same path: a payload object is turned into canonical bytes, and those
 * bytes are signed and wrapped in an envelope. A signer either lives in memory with fresh keys or
 * is reloaded from a file through keptIn. The two package writers are independent of the keys and
 * share no state with the signer.
 */
#include "testkit/update_signer/update_signer.h"

#include "common/update/package_extract.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

#include <sodium.h>
#include <zip.h>

#include <stdexcept>

namespace qiro::testkit {

using common::json::Json;

// sodium_init returns 1 when the library is already running, so minting repeatedly is fine and
// only a negative result is an error. The buffers are sized first because crypto_sign_keypair
// writes fixed lengths through raw pointers.
SigningKey SigningKey::mint(QString id) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    SigningKey key;
    key.id = std::move(id);
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                        reinterpret_cast<unsigned char *>(key.secretKey.data()));
    return key;
}

QByteArray canonicalBytes(const Json &object) { return QByteArray::fromStdString(common::json::dumpOrdered(object)); }

// The signature covers the raw payload bytes, not their base64 text. Because the same bytes travel
// in the envelope, a reader can verify what it decodes without serialising the object again. The
// secret key must hold its full 64 bytes, since libsodium gets only a pointer.
Json signEnvelope(const QByteArray &payload, const SigningKey &key) {
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length output may be null because a detached Ed25519 signature always fills
    // crypto_sign_BYTES, the size reserved above.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(payload.constData()),
                         static_cast<unsigned long long>(payload.size()),
                         reinterpret_cast<const unsigned char *>(key.secretKey.constData()));
    Json envelope = Json::object();
    envelope["payload_b64"] = payload.toBase64().toStdString();
    envelope["signature_b64"] = signature.toBase64().toStdString();
    return envelope;
}

// Both keys are new for each signer built this way, so a key list from one instance does not
// verify against the root of another. The list runs for 60 days unless setKeyListExpiresAt changes
// it.
UpdateSigner::UpdateSigner(common::update::ReleaseProfile profile, int generation)
    : profile_(std::move(profile)),
      root_(SigningKey::mint(QStringLiteral("root"))),
      release_(SigningKey::mint(QStringLiteral("release-1"))),
      generation_(generation),
      keyListExpiresAt_(QDateTime::currentDateTimeUtc().addDays(60)) {}

UpdateSigner::UpdateSigner(common::update::ReleaseProfile profile, SigningKey root, SigningKey release, int generation,
                           QDateTime keyListExpiresAt)
    : profile_(std::move(profile)),
      root_(std::move(root)),
      release_(std::move(release)),
      generation_(generation),
      keyListExpiresAt_(std::move(keyListExpiresAt)) {}

namespace {

// Yields a key only if the entry is an object with a non-empty id and both keys at their exact
// length. QByteArray::fromBase64 skips invalid characters by default, so it is the length check
// that turns away cut or damaged text.
std::optional<SigningKey> keptKey(const Json &object, const char *name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_object()) return std::nullopt;
    SigningKey key;
    key.id = QString::fromStdString(it->value("id", std::string()));
    key.publicKey = QByteArray::fromBase64(QByteArray::fromStdString(it->value("public_key_b64", std::string())));
    key.secretKey = QByteArray::fromBase64(QByteArray::fromStdString(it->value("secret_key_b64", std::string())));
    if (key.id.isEmpty() || key.publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        key.secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return std::nullopt;
    return key;
}

// The field names must stay the same as those keptKey reads, or each run would discard the stored
// keys and mint new ones.
Json keptKeyJson(const SigningKey &key) {
    Json entry = Json::object();
    entry["id"] = key.id.toStdString();
    entry["public_key_b64"] = key.publicKey.toBase64().toStdString();
    entry["secret_key_b64"] = key.secretKey.toBase64().toStdString();
    return entry;
}

} // namespace

// Reuses the stored signer if everything in the file checks out, and then writes nothing. In all
// other cases, including a parse error, control falls through to minting and saving.
UpdateSigner UpdateSigner::keptIn(const QString &path, common::update::ReleaseProfile profile, int renewBeforeDays) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        try {
            const Json kept = common::json::parseStrict(file.readAll());
            const auto root = keptKey(kept, "root");
            const auto release = keptKey(kept, "release");
            const int generation = kept.value("generation", 0);
            const QDateTime expires = QDateTime::fromString(
                QString::fromStdString(kept.value("key_list_expires_at", std::string())), Qt::ISODate);
            // A missing generation reads as 0 and is rejected, as is a missing date, which parses
            // as invalid. With the default of 7 days, a list ending in 8 days is kept and one
            // ending in 6 is replaced.
            if (root && release && generation >= 2 && expires.isValid() &&
                expires > QDateTime::currentDateTimeUtc().addDays(renewBeforeDays))
                return UpdateSigner(std::move(profile), *root, *release, generation, expires);
        } catch (const std::exception &) {
            // an unreadable file is replaced below
        }
    }
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    // Above every list an earlier run handed out, whatever that run kept.
    const auto minutes = QDateTime::currentSecsSinceEpoch() / 60;
    // The minute count fits an int easily: 1,700,000,000 seconds give 28,333,333. These lists run
    // for 365 days, so stored keys stay in use for most of a year before renewal.
    UpdateSigner signer(std::move(profile), SigningKey::mint(QStringLiteral("root")),
                        SigningKey::mint(QStringLiteral("release-1")), static_cast<int>(minutes),
                        QDateTime::currentDateTimeUtc().addDays(365));
    signer.save(path);
    return signer;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves an earlier key file as it was.
bool UpdateSigner::save(const QString &path) const {
    Json kept = Json::object();
    kept["root"] = keptKeyJson(root_);
    kept["release"] = keptKeyJson(release_);
    kept["generation"] = generation_;
    kept["key_list_expires_at"] = timeText(keyListExpiresAt_).toStdString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Access is narrowed to the owner before the secret keys are written, not afterwards.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = QByteArray::fromStdString(kept.dump());
    return file.write(bytes) == bytes.size() && file.commit();
}

// The conversion to UTC must come first because the Z is literal text: 15:30 at +03:30 becomes
// 12:00:00Z. Fractions of a second are dropped, so an expiry date reads the same in the key list
// before and after a trip through the key file.
QString UpdateSigner::timeText(const QDateTime &at) {
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

// Only the public half of the release key goes in. Its id is the one manifestPayload writes as
// key_id, which is how a reader picks the key for a manifest.
Json UpdateSigner::keyListPayload() const {
    Json entry = Json::object();
    entry["id"] = release_.id.toStdString();
    entry["public_key_b64"] = release_.publicKeyB64().toStdString();
    Json payload = Json::object();
    payload["schema"] = 1;
    payload["type"] = profile_.keyListType.toStdString();
    payload["generation"] = generation_;
    payload["keys"] = Json::array({entry});
    payload["expires_at"] = timeText(keyListExpiresAt_).toStdString();
    return payload;
}

Json UpdateSigner::keyList() const { return signEnvelope(canonicalBytes(keyListPayload()), root_); }

Json UpdateSigner::manifestPayload(const ReleaseFacts &facts) const {
    Json payload = Json::object();
    payload["schema"] = 1;
    payload["type"] = profile_.manifestType.toStdString();
    payload["platform"] = profile_.platform.toStdString();
    payload["abi"] = profile_.abi.toStdString();
    payload["channel"] = facts.channel.toStdString();
    payload["version"] = facts.version.toStdString();
    payload["build_number"] = facts.build;
    payload["file_size"] = facts.fileSize;
    payload["sha256"] = facts.sha256.toStdString();
    payload["is_breaking"] = facts.breaking;
    // Both minimums are JSON values that default to null, so an unset limit appears in the
    // manifest as an explicit null and not as an absent field.
    payload["min_supported_version"] = facts.minVersion;
    payload["min_supported_build_number"] = facts.minBuild;
    payload["expires_at"] = timeText(facts.expiresAt).toStdString();
    payload["key_id"] = release_.id.toStdString();
    return payload;
}

Json UpdateSigner::manifest(const ReleaseFacts &facts) const {
    return signEnvelope(canonicalBytes(manifestPayload(facts)), release_);
}

// The outer object carries no signature of its own; each of its two envelopes is verified
// separately, the key list first because it supplies the key for the manifest.
Json UpdateSigner::bundle(const ReleaseFacts &facts) const {
    Json bundle = Json::object();
    bundle["key_list"] = keyList();
    bundle["manifest"] = manifest(facts);
    return bundle;
}

bool writePackageZip(const QString &path, const QString &version, int build,
                     const std::vector<std::pair<QString, QByteArray>> &files, bool executables) {
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    Json product = Json::object();
    product["name"] = "qiro";
    product["version"] = version.toStdString();
    product["build"] = build;
    std::vector<std::pair<QString, QByteArray>> all = files;
    // The product file goes last, and entries are added with ZIP_FL_OVERWRITE, so it replaces an
    // entry of the same name in the caller's list. Among the caller's own duplicates the later one
    // wins too.
    all.emplace_back(QString::fromLatin1(common::update::kProductFileName), canonicalBytes(product));
    // libzip reads the buffers at close: keep them alive until then.
    std::vector<QByteArray> kept;
    kept.reserve(all.size());
    for (const auto &[name, bytes] : all) {
        const QByteArray encoded = name.toUtf8();
        // For a folder entry the bytes are ignored.
        if (name.endsWith(QLatin1Char('/'))) {
            if (zip_dir_add(archive, encoded.constData(), ZIP_FL_ENC_UTF_8) < 0) {
                zip_discard(archive);
                return false;
            }
            continue;
        }
        kept.push_back(bytes);
        // The final 0 tells libzip not to free the buffer, which stays owned by the QByteArray.
        zip_source_t *source =
            zip_source_buffer(archive, kept.back().constData(), static_cast<zip_uint64_t>(kept.back().size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, encoded.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // The archive takes over a source only when the add succeeds; after a failure it must be
        // freed here. zip_discard then drops the archive without writing it.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        // The test looks at the whole path: "bin/tool" becomes executable, while "lib/a.so" and
        // "v1.2/tool" do not.
        const bool executable = executables && !name.contains(QLatin1Char('.'));
        // Unix modes sit in the upper 16 bits of the attributes. 0100755 is a regular file with
        // rwxr-xr-x, 0x81ED, which becomes 0x81ED0000. The cast comes before the shift because
        // that value does not fit a signed 32-bit int.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>((executable ? 0100755 : 0100644)) << 16);
    }
    return zip_close(archive) == 0;
}

bool writeProgramPackage(const QString &path, const QString &binDir, const QString &version, int build) {
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    const auto fail = [archive] {
        zip_discard(archive);
        return false;
    };
    Json product = Json::object();
    product["name"] = "qiro";
    product["version"] = version.toStdString();
    product["build"] = build;
    // libzip keeps only a pointer to these bytes and reads them in zip_close, so they must live
    // until the end of the function.
    const QByteArray productBytes = canonicalBytes(product);
    zip_source_t *productSource =
        zip_source_buffer(archive, productBytes.constData(), static_cast<zip_uint64_t>(productBytes.size()), 0);
    if (zip_file_add(archive, common::update::kProductFileName, productSource, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(productSource);
        return fail();
    }
    if (zip_dir_add(archive, "bin/", ZIP_FL_ENC_UTF_8) < 0) return fail();
    const QDir root(binDir);
    // Hidden files are packed as well; symbolic links are left out.
    QDirIterator it(binDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info = it.fileInfo();
        // Paths are rebuilt relative to the folder, whatever its own name: "lib/a.so" inside
        // binDir is stored as "bin/lib/a.so".
        const QByteArray name = (QStringLiteral("bin/") + root.relativeFilePath(file)).toUtf8();
        if (info.isDir()) {
            if (zip_dir_add(archive, (name + '/').constData(), ZIP_FL_ENC_UTF_8) < 0) return fail();
            continue;
        }
        if (!info.isFile()) continue;
        // The range 0 to -1 means the whole file. Contents are read during zip_close, so the files
        // must stay in place and unchanged until then.
        zip_source_t *source = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1);
        if (!source) return fail();
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return fail();
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // Here the mode follows the file's real executable permission, unlike writePackageZip,
        // which goes by the name.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(info.isExecutable() ? 0100755 : 0100644) << 16);
    }
    // The archive is actually written at this point, so a file that can no longer be read or a
    // full disk shows up as false here.
    return zip_close(archive) == 0;
}

} // namespace qiro::testkit
