#pragma once

// The operating system's per-user credential store: one secret per service
// and account. LibsecretCredentialStore is the Linux implementation (Secret
// Service); FakeOsCredentialStore serves tests and can fail per operation.

#include <QHash>
#include <QString>

#include <optional>

namespace qiro::agent {

struct OsCredentialResult {
    enum class Status { Ok, NoEntry, Failed };

    Status status = Status::Ok;
    QString value;   // the secret of a successful read
    QString message; // why it failed

    static OsCredentialResult ok(QString value = {}) { return {Status::Ok, std::move(value), {}}; }
    static OsCredentialResult noEntry() { return {Status::NoEntry, {}, {}}; }
    static OsCredentialResult failed(QString message) { return {Status::Failed, {}, std::move(message)}; }

    bool isOk() const { return status == Status::Ok; }
};

class OsCredentialStore {
public:
    virtual ~OsCredentialStore() = default;

    // Whether the entry can be addressed at all; the message when it cannot.
    virtual std::optional<QString> openEntry(const QString &service, const QString &account) = 0;
    virtual OsCredentialResult readSecret(const QString &service, const QString &account) = 0;
    virtual OsCredentialResult writeSecret(const QString &service, const QString &account, const QString &secret) = 0;
    // Ok when an entry was removed, NoEntry when there was none.
    virtual OsCredentialResult deleteSecret(const QString &service, const QString &account) = 0;
};

// In memory, or kept in a plain JSON file when given one so that it outlives
// a process (crash tests). Each operation can be told to fail.
class FakeOsCredentialStore final : public OsCredentialStore {
public:
    enum class Op { Open, Read, Write, Delete };

    explicit FakeOsCredentialStore(QString backingFile = {});

    std::optional<QString> openEntry(const QString &service, const QString &account) override;
    OsCredentialResult readSecret(const QString &service, const QString &account) override;
    OsCredentialResult writeSecret(const QString &service, const QString &account, const QString &secret) override;
    OsCredentialResult deleteSecret(const QString &service, const QString &account) override;

    // The next `times` calls of `op` fail with `message` (-1: until cleared).
    void failNext(Op op, int times = -1, QString message = QStringLiteral("simulated keyring failure"));
    void clearFailures();
    int calls(Op op) const { return m_calls.value(op); }

    std::optional<QString> secret(const QString &account) const;
    void putSecret(const QString &account, const QString &value);
    void removeSecret(const QString &account);
    int size() const { return static_cast<int>(m_secrets.size()); }

private:
    std::optional<QString> failure(Op op);
    void loadBacking();
    void saveBacking() const;

    QString m_backingFile;
    QHash<QString, QString> m_secrets; // by account (one service in practice)
    QHash<Op, int> m_failTimes;
    QHash<Op, QString> m_failMessage;
    QHash<Op, int> m_calls;
};

} // namespace qiro::agent
