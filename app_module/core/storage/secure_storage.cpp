#include "core/storage/secure_storage.h"

#include "common/async/clock.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/encrypted_file_secure_storage.h"

#include <QDir>
#include <QLoggingCategory>

namespace qiro::app {

Q_LOGGING_CATEGORY(qiroSecureLog, "qiro.app.secure_storage")

std::unique_ptr<SecureStorage> createPlatformSecureStorage(const AppPaths &paths) {
    if (LibsecretSecureStorage::isAvailable()) {
        qCInfo(qiroSecureLog) << "[SecureStorage] using the Secret Service";
        return std::make_unique<LibsecretSecureStorage>();
    }
    const QString dataDir = paths.appSupportDirectory().value_or(paths.documentsDirectory().value_or(QString()));
    const QString keyDir = paths.keyDirectory().value_or(QString());
    qCInfo(qiroSecureLog) << "[SecureStorage] no Secret Service; using the encrypted file";
    return std::make_unique<EncryptedFileSecureStorage>(
        dataDir.isEmpty() ? QString() : dataDir + QLatin1Char('/') + EncryptedFileSecureStorage::dataFileName(),
        keyDir.isEmpty() ? QString() : keyDir + QLatin1Char('/') + EncryptedFileSecureStorage::keyFileName());
}

QCoro::Task<std::optional<QString>> FakeSecureStorage::read(QString key) {
    ++readCount;
    if (readDelay.count() > 0 && clock_) co_await clock_->sleep(readDelay);
    if (failReads > 0) {
        --failReads;
        throw SecureStorageError("secure read failed");
    }
    auto it = values.find(key);
    if (it == values.end()) co_return std::nullopt;
    co_return QString(it->second);
}

QCoro::Task<void> FakeSecureStorage::write(QString key, QString value) {
    ++writeCount;
    if (failWrites > 0) {
        --failWrites;
        throw SecureStorageError("secure write failed");
    }
    values[key] = value;
    co_return;
}

QCoro::Task<void> FakeSecureStorage::remove(QString key) {
    ++removeCount;
    if (failRemovals > 0) {
        --failRemovals;
        throw SecureStorageError("secure delete failed");
    }
    values.erase(key);
    co_return;
}

} // namespace qiro::app
