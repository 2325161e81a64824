#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class AppPaths;

class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's store for secrets. Failures throw SecureStorageError.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    // "secret-service", "encrypted-file" or "memory".
    virtual QString backendName() const = 0;
};

// The Secret Service of the session bus when one answers, else an owner-only
// encrypted file in the app-support folder whose key sits in the separate key
// folder.
std::unique_ptr<SecureStorage> createPlatformSecureStorage(const AppPaths &paths);

// In memory, with scripted failures and delays (tests).
class FakeSecureStorage final : public SecureStorage {
public:
    explicit FakeSecureStorage(common::Clock *clock = nullptr) : clock_(clock) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QString backendName() const override { return QStringLiteral("memory"); }

    std::map<QString, QString> values;
    int failReads = 0;    // the next n reads throw
    int failWrites = 0;   // the next n writes throw
    int failRemovals = 0; // the next n removals throw
    // Each read waits this long on the clock before answering.
    std::chrono::milliseconds readDelay{0};
    int readCount = 0;
    int writeCount = 0;
    int removeCount = 0;

private:
    common::Clock *clock_;
};

} // namespace qiro::app
