/*
 * Builds, signs and checks the text that proves a hub holds its station key, using libsodium's
 * Ed25519 functions. loadOrCreate() or generate() yields a key, sign() signs the bytes from
 * hub_proof::message(), and hub_proof::verify() checks them against the public key text. Both
 * sides must build the message from the same values, because one differing byte makes the check
 * fail. Keys and signatures travel as base64 and are checked for exact length when decoded.
 */
#include "features/lan/hub/hub_station_proof.h"

#include "core/storage/secure_storage.h"

#include <sodium.h>

#include <optional>
#include <stdexcept>

namespace qiro::app::lan {
namespace {

void ensureSodium() {
    // The static runs sodium_init() once, even with several threads. It returns 1 when the library
    // was already initialised, which counts as ready; a failure is remembered and throws on each
    // later call.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium unavailable");
}

const unsigned char *bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// The exact size matters because libsodium takes keys and signatures as bare pointers and reads a
// fixed number of bytes. Invalid base64 gives nullopt instead of a partial decode.
std::optional<QByteArray> fromBase64(const QString &text, qsizetype size) {
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size) return std::nullopt;
    return decoded.decoded;
}

} // namespace

namespace hub_proof {

QByteArray message(const QString &vendorId, const QString &branchId, const QString &deviceId, const QString &host,
                   const QByteArray &challenge) {
    // A line break cannot be part of any field: none can shift into another.
    const auto field = [](const QString &v) {
        // If breaks were kept, vendor "a\nb" with branch "c" would give the same bytes as vendor
        // "a" with branch "b\nc". Stripped, they become "ab", "c" and "a", "bc", which differ.
        QString clean = v;
        clean.remove(u'\n').remove(u'\r');
        return clean.toUtf8();
    };
    return QByteArrayLiteral("qiro-lan-hub-proof/1\n") + field(vendorId) + '\n' + field(branchId) + '\n' +
           field(deviceId) + '\n' + field(host) + '\n' + challenge.toBase64();
}

bool verify(const QString &publicKey, const QByteArray &message, const QString &signature) {
    ensureSodium();
    const auto key = fromBase64(publicKey, crypto_sign_PUBLICKEYBYTES);
    const auto sig = fromBase64(signature, crypto_sign_BYTES);
    // Malformed input counts as a failed check and does not throw; only an unavailable libsodium
    // does.
    if (!key || !sig) return false;
    return crypto_sign_verify_detached(bytes(*sig), bytes(message), static_cast<unsigned long long>(message.size()),
                                       bytes(*key)) == 0;
}

QByteArray randomChallenge() {
    ensureSodium();
    QByteArray out(kChallengeBytes, '\0');
    randombytes_buf(out.data(), static_cast<size_t>(out.size()));
    return out;
}

} // namespace hub_proof

std::shared_ptr<HubStationKey> HubStationKey::generate() {
    ensureSodium();
    std::shared_ptr<HubStationKey> key(new HubStationKey());
    key->secret_.resize(crypto_sign_SECRETKEYBYTES);
    key->public_.resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(key->public_.data()),
                        reinterpret_cast<unsigned char *>(key->secret_.data()));
    return key;
}

QCoro::Task<std::shared_ptr<HubStationKey>> HubStationKey::loadOrCreate(SecureStorage &storage) {
    ensureSodium();
    const std::optional<QString> kept = co_await storage.read(kStorageKey);
    if (kept) {
        if (const auto secret = fromBase64(*kept, crypto_sign_SECRETKEYBYTES)) {
            std::shared_ptr<HubStationKey> key(new HubStationKey());
            key->secret_ = *secret;
            key->public_.resize(crypto_sign_PUBLICKEYBYTES);
            // Only the secret key is stored; the public half is derived from it, so the two cannot
            // disagree.
            crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(key->public_.data()), bytes(key->secret_));
            co_return key;
        }
    }
    // None kept, or unreadable: a new station key, registered again with the cloud.
    std::shared_ptr<HubStationKey> key = generate();
    const QString text = QString::fromLatin1(key->secret_.toBase64());
    // The write is awaited before the key is returned, so a failing store throws and the caller
    // never gets a key that the next start would not find.
    co_await storage.write(kStorageKey, text);
    co_return key;
}

HubStationKey::~HubStationKey() {
    // Freeing memory leaves its content behind; sodium_memzero overwrites it and is not optimised
    // away.
    if (!secret_.isEmpty()) sodium_memzero(secret_.data(), static_cast<size_t>(secret_.size()));
}

QString HubStationKey::publicKeyText() const { return QString::fromLatin1(public_.toBase64()); }

// Needs no ensureSodium() of its own, since both ways to obtain a key have called it. The length
// output is null because a detached signature has a fixed size.
QString HubStationKey::sign(const QByteArray &message) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, bytes(message),
                         static_cast<unsigned long long>(message.size()), bytes(secret_));
    return QString::fromLatin1(signature.toBase64());
}

} // namespace qiro::app::lan
