#include "common/update/qiro_release.h"

#include <sodium.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <array>
#include <set>

namespace qiro::common::update {

using common::json::Json;

namespace {

constexpr int kMaxBase64Chars = 44000;
constexpr std::int64_t kMaxGeneration = 2147483647;
constexpr std::int64_t kMaxBuild = 65535;
constexpr std::int64_t kMaxPackageSize = 367001600;
constexpr std::size_t kMaxKeys = 32;

void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium failed to start");
}

bool exactlyMembers(const Json &value, std::size_t count) { return value.is_object() && value.size() == count; }

const Json *memberOf(const Json &object, const char *key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool textEquals(const Json *value, const QString &expected) {
    return value && value->is_string() && QString::fromStdString(value->get<std::string>()) == expected;
}

QString textOf(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

} // namespace

QiroRelease::QiroRelease(ReleaseProfile profile, QByteArray rootPublicKeyB64, Now now)
    : profile_(std::move(profile)), rootKey_(std::move(rootPublicKeyB64)), now_(std::move(now)) {}

void QiroRelease::refuse() const { throw UpdateMetadataError(profile_.invalidMessage.toStdString()); }

QDateTime QiroRelease::now() const { return now_ ? now_() : QDateTime::currentDateTimeUtc(); }

QByteArray QiroRelease::decodeBytes(const Json &value, int expectedLength) const {
    if (!value.is_string()) refuse();
    const std::string &text = value.get_ref<const std::string &>();
    if (text.size() > static_cast<std::size_t>(kMaxBase64Chars)) refuse();
    const QByteArray raw = QByteArray::fromStdString(text);
    auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) refuse();
    if (decoded.decoded.toBase64() != raw) refuse();
    if (expectedLength >= 0 && decoded.decoded.size() != expectedLength) refuse();
    return decoded.decoded;
}

Json QiroRelease::decodePayload(const QByteArray &bytes) const {
    // Malformed UTF-8 fails the strict parse; a repeated member fails it too.
    Json object;
    try {
        object = common::json::parseStrict(bytes);
    } catch (const std::exception &) {
        refuse();
    }
    if (!object.is_object()) refuse();
    if (common::json::dumpOrdered(object) != bytes.toStdString()) refuse();
    return object;
}

std::string QiroRelease::sha256Hex(const QByteArray &bytes) {
    ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex().toStdString();
}

Json QiroRelease::verifyEnvelope(const Json &envelope, const Json &publicKeyB64) const {
    ensureSodium();
    if (!exactlyMembers(envelope, 2)) refuse();
    const Json *payloadText = memberOf(envelope, "payload_b64");
    const Json *signatureText = memberOf(envelope, "signature_b64");
    if (!payloadText || !signatureText) refuse();
    const QByteArray payload = decodeBytes(*payloadText);
    const QByteArray signature = decodeBytes(*signatureText, crypto_sign_BYTES);
    const QByteArray key = decodeBytes(publicKeyB64, crypto_sign_PUBLICKEYBYTES);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(payload.constData()),
                                    static_cast<unsigned long long>(payload.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        refuse();
    return decodePayload(payload);
}

QDateTime QiroRelease::expiry(const Json &value) const {
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    if (!value.is_string()) refuse();
    const QString text = textOf(value);
    if (!pattern.match(text).hasMatch()) refuse();
    QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) refuse();
    at = at.toUTC();
    QString expected = text;
    expected.replace(QLatin1Char('Z'), QStringLiteral(".000Z"));
    if (at.toString(Qt::ISODateWithMs) != expected) refuse();
    if (at <= now()) refuse();
    return at;
}

std::int64_t QiroRelease::integerIn(const Json &value, std::int64_t low, std::int64_t high) const {
    if (!value.is_number_integer()) refuse();
    const auto number = common::json::checkedNumber<std::int64_t>(value);
    if (!number || *number < low || *number > high) refuse();
    return *number;
}

bool QiroRelease::isVersionText(const Json &value) {
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]{0,4})(\\.(0|[1-9][0-9]{0,4})){2}$"));
    if (!value.is_string()) return false;
    const QString text = textOf(value);
    if (!pattern.match(text).hasMatch()) return false;
    for (const QString &part : text.split(QLatin1Char('.')))
        if (part.toInt() > kMaxBuild) return false;
    return true;
}

KeyListCheck QiroRelease::verifyKeyList(const Json &envelope) const {
    const Json payload = verifyEnvelope(envelope, Json(rootKey_.toStdString()));
    if (!exactlyMembers(payload, 5)) refuse();
    const Json *schema = memberOf(payload, "schema");
    if (!schema || !schema->is_number_integer() || *schema != 1) refuse();
    if (!textEquals(memberOf(payload, "type"), profile_.keyListType)) refuse();
    const Json *generation = memberOf(payload, "generation");
    if (!generation) refuse();
    const std::int64_t gen = integerIn(*generation, 2, kMaxGeneration);
    const Json *keys = memberOf(payload, "keys");
    if (!keys || !keys->is_array() || keys->size() > kMaxKeys) refuse();
    const Json *expires = memberOf(payload, "expires_at");
    if (!expires) refuse();
    expiry(*expires);
    static const QRegularExpression idPattern(QStringLiteral("^[a-zA-Z0-9_-]{1,64}$"));
    std::set<std::string> seen;
    for (const Json &entry : *keys) {
        if (!exactlyMembers(entry, 2)) refuse();
        const Json *id = memberOf(entry, "id");
        if (!id || !id->is_string() || !idPattern.match(textOf(*id)).hasMatch()) refuse();
        if (!seen.insert(id->get<std::string>()).second) refuse();
        const Json *key = memberOf(entry, "public_key_b64");
        if (!key) refuse();
        decodeBytes(*key, crypto_sign_PUBLICKEYBYTES);
    }
    const QByteArray payloadBytes = decodeBytes(envelope.at("payload_b64"));
    return {sha256Hex(payloadBytes), gen};
}

Json QiroRelease::verify(const Json &bundle, const QString &channel, int runningBuild,
                         const QString &runningVersion) const {
    if (!exactlyMembers(bundle, 2)) refuse();
    const Json *keyListEnvelope = memberOf(bundle, "key_list");
    const Json *manifestEnvelope = memberOf(bundle, "manifest");
    if (!keyListEnvelope || !manifestEnvelope) refuse();
    verifyKeyList(*keyListEnvelope);
    const Json keyList = decodePayload(decodeBytes(keyListEnvelope->at("payload_b64")));
    if (!manifestEnvelope->is_object()) refuse();
    const Json *unsignedPayload = memberOf(*manifestEnvelope, "payload_b64");
    if (!unsignedPayload) refuse();
    const Json peek = decodePayload(decodeBytes(*unsignedPayload));
    const Json *keyId = memberOf(peek, "key_id");
    if (!keyId || !keyId->is_string()) refuse();
    const Json *signingKey = nullptr;
    for (const Json &entry : keyList.at("keys"))
        if (entry.at("id") == *keyId) signingKey = &entry.at("public_key_b64");
    if (!signingKey) refuse();
    const Json manifest = verifyEnvelope(*manifestEnvelope, *signingKey);

    if (!exactlyMembers(manifest, 14)) refuse();
    const Json *schema = memberOf(manifest, "schema");
    if (!schema || !schema->is_number_integer() || *schema != 1) refuse();
    if (!textEquals(memberOf(manifest, "type"), profile_.manifestType)) refuse();
    if (!textEquals(memberOf(manifest, "platform"), profile_.platform)) refuse();
    if (!textEquals(memberOf(manifest, "abi"), profile_.abi)) refuse();
    if (channel != QLatin1String("beta") && channel != QLatin1String("stable")) refuse();
    if (!textEquals(memberOf(manifest, "channel"), channel)) refuse();
    const Json *version = memberOf(manifest, "version");
    if (!version || !isVersionText(*version)) refuse();
    const Json *build = memberOf(manifest, "build_number");
    if (!build) refuse();
    const auto buildNumber = static_cast<int>(integerIn(*build, 1, kMaxBuild));
    const Json *size = memberOf(manifest, "file_size");
    if (!size) refuse();
    integerIn(*size, 1, kMaxPackageSize);
    static const QRegularExpression hexPattern(QStringLiteral("^[0-9a-f]{64}$"));
    const Json *sha = memberOf(manifest, "sha256");
    if (!sha || !sha->is_string() || !hexPattern.match(textOf(*sha)).hasMatch()) refuse();
    const Json *breaking = memberOf(manifest, "is_breaking");
    if (!breaking || !breaking->is_boolean()) refuse();
    const Json *minVersion = memberOf(manifest, "min_supported_version");
    const Json *minBuild = memberOf(manifest, "min_supported_build_number");
    if (!minVersion || !minBuild) refuse();
    const Json *expires = memberOf(manifest, "expires_at");
    if (!expires) refuse();
    const QDateTime manifestExpiry = expiry(*expires);
    const QDateTime keyListExpiry = expiry(keyList.at("expires_at"));
    if (manifestExpiry > keyListExpiry) refuse();
    if (!minVersion->is_null() || !minBuild->is_null()) {
        if (!isVersionText(*minVersion)) refuse();
        const auto minBuildNumber = static_cast<int>(integerIn(*minBuild, 1, kMaxBuild));
        if (compare(textOf(*minVersion), minBuildNumber, textOf(*version), buildNumber) > 0) refuse();
    }
    if (compare(runningVersion, runningBuild, textOf(*version), buildNumber) >= 0) refuse();
    return manifest;
}

int QiroRelease::compare(const QString &versionA, int buildA, const QString &versionB, int buildB) const {
    const auto parts = [this](const QString &version) {
        const QStringList list = version.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
        if (list.size() != 3) refuse();
        std::array<int, 3> numbers{};
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            numbers[static_cast<std::size_t>(i)] = list[i].toInt(&ok);
            if (!ok) refuse();
        }
        return numbers;
    };
    const auto a = parts(versionA);
    const auto b = parts(versionB);
    for (std::size_t i = 0; i < 3; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (buildA == buildB) return 0;
    return buildA < buildB ? -1 : 1;
}

bool QiroRelease::isCurrent(const Json &bundle) const {
    try {
        const Json *keyList = memberOf(bundle, "key_list");
        const Json *manifest = memberOf(bundle, "manifest");
        if (!keyList || !manifest || !keyList->is_object() || !manifest->is_object()) refuse();
        const Json *keyListText = memberOf(*keyList, "payload_b64");
        const Json *manifestText = memberOf(*manifest, "payload_b64");
        if (!keyListText || !manifestText) refuse();
        const Json keyListPayload = decodePayload(decodeBytes(*keyListText));
        const Json manifestPayload = decodePayload(decodeBytes(*manifestText));
        const Json *a = memberOf(keyListPayload, "expires_at");
        const Json *b = memberOf(manifestPayload, "expires_at");
        if (!a || !b) refuse();
        expiry(*a);
        expiry(*b);
        return true;
    } catch (const UpdateMetadataError &) {
        return false;
    }
}

QDateTime QiroRelease::expiresAt(const Json &bundle) const {
    const Json *manifest = memberOf(bundle, "manifest");
    if (!manifest || !manifest->is_object()) refuse();
    const Json *text = memberOf(*manifest, "payload_b64");
    if (!text) refuse();
    const Json payload = decodePayload(decodeBytes(*text));
    const Json *expires = memberOf(payload, "expires_at");
    if (!expires || !expires->is_string()) refuse();
    return QDateTime::fromString(textOf(*expires), Qt::ISODate).toUTC();
}

bool QiroRelease::isBreaking(const Json &bundle, const QString &runningVersion, int runningBuild) const {
    const Json *manifest = memberOf(bundle, "manifest");
    if (!manifest || !manifest->is_object()) refuse();
    const Json *text = memberOf(*manifest, "payload_b64");
    if (!text) refuse();
    const Json payload = decodePayload(decodeBytes(*text));
    const Json *breaking = memberOf(payload, "is_breaking");
    if (breaking && breaking->is_boolean() && breaking->get<bool>()) return true;
    const Json *minVersion = memberOf(payload, "min_supported_version");
    if (!minVersion || !minVersion->is_string()) return false;
    const Json *minBuild = memberOf(payload, "min_supported_build_number");
    const int minBuildNumber = minBuild && minBuild->is_number_integer() ? minBuild->get<int>() : 1;
    return compare(runningVersion, runningBuild, textOf(*minVersion), minBuildNumber) < 0;
}

} // namespace qiro::common::update
