/*
 * Keeps a map of secrets as one encrypted JSON object in a file, with the key in a second file in
 * another folder. Every operation loads and decrypts the whole file; a change then seals the whole
 * map again and replaces the file. Loading comes before storing in each change, so a damaged file
 * or a lost key throws before anything is overwritten. The data file is laid out as magic, nonce,
 * then the authentication tag with the ciphertext.
 */
#include "core/storage/encrypted_file_secure_storage.h"

#include "common/json/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <sodium.h>
#include <unistd.h>

namespace qiro::app {

Q_DECLARE_LOGGING_CATEGORY(qiroSecureLog)

namespace {

using common::json::Json;

const QByteArray kMagic = QByteArrayLiteral("QSS1");
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit as well, or its owner could not open files inside it.
constexpr auto kOwnerDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

void ensureSodium() {
    // sodium_init() returns 0 the first time and 1 when already initialised, so only a negative
    // result is a failure and repeated calls are fine.
    if (sodium_init() < 0) throw SecureStorageError("libsodium unavailable");
}

void ensureOwnerFolder(const QString &file) {
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir)) throw SecureStorageError("cannot create " + dir.toStdString());
    // Applied to a folder that already existed too, not just to a new one.
    QFile::setPermissions(dir, kOwnerDir);
}

// A file another user owns is refused; loose permissions are tightened.
void checkOwnerOnly(const QString &path) {
    const QFileInfo info(path);
    if (info.ownerId() != ::getuid())
        throw SecureStorageError("secure storage file not owned by this user: " + path.toStdString());
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // For example mode 0644 has the group and other read bits set and is brought to 0600, while
    // 0600 passes untouched. A file that cannot be tightened is refused.
    if (info.permissions() & others) {
        qCWarning(qiroSecureLog) << "[SecureStorage] tightening permissions of" << path;
        if (!QFile::setPermissions(path, kOwnerOnly)) throw SecureStorageError("cannot restrict " + path.toStdString());
    }
}

void writeOwnerOnly(const QString &path, const QByteArray &bytes) {
    ensureOwnerFolder(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or interrupted
    // write leaves the previous file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw SecureStorageError("cannot write " + path.toStdString());
    // Set before the first byte is written, so that the secrets do not sit in a file with wider
    // permissions meanwhile.
    file.setPermissions(kOwnerOnly);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw SecureStorageError("cannot write " + path.toStdString());
    QFile::setPermissions(path, kOwnerOnly);
}

} // namespace

EncryptedFileSecureStorage::EncryptedFileSecureStorage(QString dataFile, QString keyFile)
    : dataFile_(std::move(dataFile)), keyFile_(std::move(keyFile)) {}

QString EncryptedFileSecureStorage::dataFileName() { return QStringLiteral("secure_storage.bin"); }
QString EncryptedFileSecureStorage::keyFileName() { return QStringLiteral("secure_storage.key"); }

// Returns an empty array in just one case: the key file does not exist and `create` is false. A
// key of the wrong size throws and is not replaced, because a new key could not open the existing
// data.
QByteArray EncryptedFileSecureStorage::loadKey(bool create) {
    if (keyFile_.isEmpty() || dataFile_.isEmpty()) throw SecureStorageError("no folder for secure storage");
    // Compares the folders, not the files, so two different names in one folder are refused as
    // well.
    if (QFileInfo(keyFile_).absolutePath() == QFileInfo(dataFile_).absolutePath())
        throw SecureStorageError("the key must not sit beside the data");
    ensureSodium();
    QFile file(keyFile_);
    if (file.exists()) {
        checkOwnerOnly(keyFile_);
        if (!file.open(QIODevice::ReadOnly)) throw SecureStorageError("cannot read the key");
        QByteArray key = file.readAll();
        // crypto_secretbox reads exactly this many bytes from the pointer, so a shorter key would
        // be read past its end.
        if (key.size() != crypto_secretbox_KEYBYTES) throw SecureStorageError("the key file is damaged");
        return key;
    }
    if (!create) return {};
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    writeOwnerOnly(keyFile_, key);
    return key;
}

// No data file means an empty map, as on first use. Anything else that stops the file from being
// read throws, so callers can tell "nothing stored" from "cannot be read".
std::map<QString, QString> EncryptedFileSecureStorage::loadAll() {
    std::map<QString, QString> values;
    QFile file(dataFile_);
    if (dataFile_.isEmpty() || !file.exists()) return values;
    checkOwnerOnly(dataFile_);
    const QByteArray key = loadKey(false);
    // Data without its key is an error. Treating it as empty would let the next write create a new
    // key and replace the old data.
    if (key.isEmpty()) throw SecureStorageError("secure storage key is missing");
    if (!file.open(QIODevice::ReadOnly)) throw SecureStorageError("cannot read secure storage");
    const QByteArray blob = file.readAll();
    const qsizetype header = kMagic.size() + crypto_secretbox_NONCEBYTES;
    // With a 4-byte magic, a 24-byte nonce and a 16-byte tag, anything under 44 bytes is rejected.
    // This also keeps the plaintext size computed below from going negative.
    if (!blob.startsWith(kMagic) || blob.size() < header + qsizetype(crypto_secretbox_MACBYTES))
        throw SecureStorageError("secure storage file is damaged");
    const auto *nonce = reinterpret_cast<const unsigned char *>(blob.constData() + kMagic.size());
    const auto *box = reinterpret_cast<const unsigned char *>(blob.constData() + header);
    const qsizetype boxSize = blob.size() - header;
    QByteArray plain(boxSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // Verifies the tag before decrypting, so a changed byte or a different key fails here and no
    // altered content reaches the parser.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), box, size_t(boxSize), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        throw SecureStorageError("secure storage file does not open under its key");
    try {
        const Json root = common::json::parseStrict(plain);
        sodium_memzero(plain.data(), size_t(plain.size()));
        if (!root.is_object()) throw SecureStorageError("secure storage content is not an object");
        for (const auto &[k, v] : root.items()) {
            // Values that are not strings are skipped, so they are also left out when the map is
            // next stored.
            if (v.is_string()) values[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
        }
    } catch (const common::json::JsonError &) {
        throw SecureStorageError("secure storage content is damaged");
    }
    return values;
}

// Replaces the whole content with `values`; callers must pass the full map, not just the changed
// entry.
void EncryptedFileSecureStorage::storeAll(const std::map<QString, QString> &values) {
    const QByteArray key = loadKey(true);
    Json root = Json::object();
    for (const auto &[k, v] : values)
        root[k.toStdString()] = v.toStdString();
    std::string plain = common::json::dumpOrdered(root);
    QByteArray blob = kMagic;
    // A 10-byte JSON text gives 4 + 24 + 16 + 10 = 54 bytes.
    blob.resize(kMagic.size() + crypto_secretbox_NONCEBYTES + qsizetype(crypto_secretbox_MACBYTES) +
                qsizetype(plain.size()));
    auto *nonce = reinterpret_cast<unsigned char *>(blob.data() + kMagic.size());
    // A fresh nonce for every store: reusing one under the same key would break the encryption. It
    // need not be secret and is kept in the file for opening.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.data()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    // Wipes the readable JSON once it is sealed, before the buffer is freed.
    sodium_memzero(plain.data(), plain.size());
    writeOwnerOnly(dataFile_, blob);
}

QCoro::Task<std::optional<QString>> EncryptedFileSecureStorage::read(QString key) {
    const auto values = loadAll();
    auto it = values.find(key);
    if (it == values.end()) co_return std::nullopt;
    co_return it->second;
}

QCoro::Task<void> EncryptedFileSecureStorage::write(QString key, QString value) {
    // There is no suspension between loading and storing, so another coroutine on this thread
    // cannot slip in and have its change lost.
    auto values = loadAll();
    values[key] = value;
    storeAll(values);
    co_return;
}

QCoro::Task<void> EncryptedFileSecureStorage::remove(QString key) {
    auto values = loadAll();
    // Removing an unknown key rewrites nothing, and so does not create a key file either.
    if (values.erase(key) > 0) storeAll(values);
    co_return;
}

} // namespace qiro::app
