#pragma once

#include "common/json/json.h"
#include "common/update/release_profile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qiro::testkit {

// One Ed25519 key pair, minted in memory.
struct SigningKey {
    QString id;
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes

    static SigningKey mint(QString id);
    QByteArray publicKeyB64() const { return publicKey.toBase64(); }
};

// {"payload_b64", "signature_b64"} over the exact payload bytes.
common::json::Json signEnvelope(const QByteArray &payload, const SigningKey &key);
// The canonical bytes of an object (what a signer signs).
QByteArray canonicalBytes(const common::json::Json &object);

struct ReleaseFacts {
    QString channel = QStringLiteral("stable");
    QString version = QStringLiteral("9.0.0");
    int build = 900;
    std::int64_t fileSize = 1;
    QString sha256;
    bool breaking = false;
    common::json::Json minVersion = nullptr;
    common::json::Json minBuild = nullptr;
    QDateTime expiresAt = QDateTime::currentDateTimeUtc().addDays(30);
};

// A root key, a release key under it, and documents signed by them.
class UpdateSigner {
public:
    explicit UpdateSigner(common::update::ReleaseProfile profile, int generation = 2);

    // Keys kept in `path` between runs: an installation that accepted this
    // signer's key list keeps accepting it. A missing or unreadable file, or a
    // list that ends within `renewBefore`, gets new keys under a generation
    // above any earlier one (minutes since the epoch), written back.
    static UpdateSigner keptIn(const QString &path, common::update::ReleaseProfile profile, int renewBeforeDays = 7);

    const SigningKey &root() const { return root_; }
    const SigningKey &releaseKey() const { return release_; }
    const common::update::ReleaseProfile &profile() const { return profile_; }
    int generation() const { return generation_; }
    QDateTime keyListExpiresAt() const { return keyListExpiresAt_; }
    void setKeyListExpiresAt(QDateTime at) { keyListExpiresAt_ = std::move(at); }
    void setGeneration(int generation) { generation_ = generation; }

    common::json::Json keyListPayload() const;
    common::json::Json keyList() const;
    common::json::Json manifestPayload(const ReleaseFacts &facts) const;
    common::json::Json manifest(const ReleaseFacts &facts) const;
    // {"key_list", "manifest"}
    common::json::Json bundle(const ReleaseFacts &facts) const;

    static QString timeText(const QDateTime &at);

private:
    UpdateSigner(common::update::ReleaseProfile profile, SigningKey root, SigningKey release, int generation,
                 QDateTime keyListExpiresAt);
    bool save(const QString &path) const;

    common::update::ReleaseProfile profile_;
    SigningKey root_;
    SigningKey release_;
    int generation_;
    QDateTime keyListExpiresAt_;
};

// Writes a zip of `files` (name -> bytes) plus the product file; names
// ending in "/" are folders. Returns the path written.
bool writePackageZip(const QString &path, const QString &version, int build,
                     const std::vector<std::pair<QString, QByteArray>> &files, bool executables = true);

// Writes a zip of the program folder `binDir` as "bin/..." plus the product
// file, stored without compression (a real build is large; a stand-in
// release should not take long to make).
bool writeProgramPackage(const QString &path, const QString &binDir, const QString &version, int build);

} // namespace qiro::testkit
