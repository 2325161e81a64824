#pragma once

#include "core/storage/secure_storage.h"

#include <QByteArray>

namespace qiro::app {

// Secrets in one file readable by the owner only, sealed with
// XSalsa20-Poly1305 under a random key that lives in a different folder,
// also owner-only. A file that does not open under the key is reported as
// an error, never read as empty.
class EncryptedFileSecureStorage final : public SecureStorage {
public:
    EncryptedFileSecureStorage(QString dataFile, QString keyFile);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QString backendName() const override { return QStringLiteral("encrypted-file"); }

    static QString dataFileName(); // "secure_storage.bin"
    static QString keyFileName();  // "secure_storage.key"

    const QString &dataFile() const { return dataFile_; }
    const QString &keyFile() const { return keyFile_; }

private:
    std::map<QString, QString> loadAll();
    void storeAll(const std::map<QString, QString> &values);
    QByteArray loadKey(bool create);

    QString dataFile_;
    QString keyFile_;
};

// The freedesktop Secret Service through libsecret. Calls run on a worker
// thread so the event loop never waits on the bus.
class LibsecretSecureStorage final : public SecureStorage {
public:
    // True when a session bus is configured and a Secret Service answers on it.
    static bool isAvailable();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QString backendName() const override { return QStringLiteral("secret-service"); }
};

} // namespace qiro::app
