#pragma once

// How a hub shows a worker that it is the branch's signed-in station before
// the worker sends it a token. The station keeps an Ed25519 key pair (the
// secret in the platform's secure storage) and registers the public key with
// the cloud for the branch it serves. A worker reads the branch's keys from
// the cloud, sends the hub a fresh random challenge with the address it
// dialled, and the hub signs both with its vendor, branch and device id. A
// device that only repeats the hub's public ids holds no secret key; a relay
// of the challenge to the real hub gets a signature over the relay's address
// refused, or over the hub's own address, which the worker did not dial.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace qiro::app {
class SecureStorage;
}

namespace qiro::app::lan::hub_proof {

// The hub's route a worker asks (unauthenticated, like the health route).
inline const QString kRoute = QStringLiteral("/api/lan/hub-proof");
// The cloud's list of a branch's station keys, and a station's registration.
inline const QString kCloudKeysRoute = QStringLiteral("/api/lan/hub-keys");
constexpr int kChallengeBytes = 32;

// What is signed: a fixed label, then each field on a line of its own.
QByteArray message(const QString &vendorId, const QString &branchId, const QString &deviceId, const QString &host,
                   const QByteArray &challenge);
// `publicKey` and `signature` as base64 text.
bool verify(const QString &publicKey, const QByteArray &message, const QString &signature);
QByteArray randomChallenge();

} // namespace qiro::app::lan::hub_proof

namespace qiro::app::lan {

// This station's signing key. Made once per installation and kept in secure
// storage; only the public half ever leaves it.
class HubStationKey {
public:
    static inline const QString kStorageKey = QStringLiteral("qiro.lan.hub_station_key");

    // Reads the kept key, or makes and keeps a new one. Throws when the store fails.
    static QCoro::Task<std::shared_ptr<HubStationKey>> loadOrCreate(SecureStorage &storage);
    // A key that lives in memory only (tests).
    static std::shared_ptr<HubStationKey> generate();
    ~HubStationKey();
    HubStationKey(const HubStationKey &) = delete;
    HubStationKey &operator=(const HubStationKey &) = delete;

    // Base64 of the 32-byte public key.
    QString publicKeyText() const;
    // Base64 of the detached signature.
    QString sign(const QByteArray &message) const;

private:
    HubStationKey() = default;
    QByteArray secret_; // libsodium's 64-byte secret key (seed and public key)
    QByteArray public_;
};

} // namespace qiro::app::lan
