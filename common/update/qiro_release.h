#pragma once

#include "common/json/json.h"
#include "common/update/release_profile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace qiro::common::update {

// Every refusal of release metadata is this one error, without detail: a
// caller cannot tell which test failed. Its text is the profile's message.
class UpdateMetadataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KeyListCheck {
    std::string digest; // lower-case hex SHA-256 of the key list's payload bytes
    std::int64_t generation = 0;
};

// Checks signed key lists and release manifests. The root key signs key
// lists only; a key of an accepted list signs the manifest. Holds no state
// beyond its settings.
class QiroRelease {
public:
    using Now = std::function<QDateTime()>;

    QiroRelease(ReleaseProfile profile, QByteArray rootPublicKeyB64, Now now = {});

    const ReleaseProfile &profile() const { return profile_; }

    KeyListCheck verifyKeyList(const common::json::Json &envelope) const;
    // The verified manifest. Does not consult the floor: callers accept the
    // bundle's key list through KeyListFloor afterwards.
    common::json::Json verify(const common::json::Json &bundle, const QString &channel, int runningBuild,
                              const QString &runningVersion) const;
    // -1, 0 or 1; throws UpdateMetadataError on a version not of three parts.
    int compare(const QString &versionA, int buildA, const QString &versionB, int buildB) const;
    bool isCurrent(const common::json::Json &bundle) const;
    QDateTime expiresAt(const common::json::Json &bundle) const;
    bool isBreaking(const common::json::Json &bundle, const QString &runningVersion, int runningBuild) const;

    // Canonical standard Base64 of at most 44,000 characters; -1 = any length.
    QByteArray decodeBytes(const common::json::Json &value, int expectedLength = -1) const;
    // The payload as an object, when its bytes are the canonical writing of it.
    common::json::Json decodePayload(const QByteArray &bytes) const;
    static bool isVersionText(const common::json::Json &value);
    static std::string sha256Hex(const QByteArray &bytes);

private:
    [[noreturn]] void refuse() const;
    common::json::Json verifyEnvelope(const common::json::Json &envelope, const common::json::Json &publicKeyB64) const;
    QDateTime expiry(const common::json::Json &value) const;
    std::int64_t integerIn(const common::json::Json &value, std::int64_t low, std::int64_t high) const;
    QDateTime now() const;

    ReleaseProfile profile_;
    QByteArray rootKey_;
    Now now_;
};

} // namespace qiro::common::update
