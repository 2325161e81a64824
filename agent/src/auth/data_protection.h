#pragma once

// Per-user protection of secrets at rest: the credential fallback file and
// the protected settings ("access_token", "local_pairing_key"). On Linux the
// bytes are sealed with a secret key (XSalsa20-Poly1305) that lives in its
// own owner-only file, apart from the data it protects.

#include <QByteArray>
#include <QString>

#include <array>
#include <mutex>
#include <optional>

namespace qiro::agent {

class DataProtection {
public:
    virtual ~DataProtection() = default;

    // Throws AgentError::config when the bytes cannot be protected.
    virtual QByteArray protect(const QByteArray &plain) = 0;
    // Throws AgentError::config when the bytes are not in the protected form,
    // were protected with another key, or were altered.
    virtual QByteArray unprotect(const QByteArray &protectedBytes) = 0;
    // Whether the bytes are in the protected form at all (a plain value
    // written before protection was in use is not).
    virtual bool isProtectedForm(const QByteArray &bytes) const = 0;
};

class SodiumDataProtection final : public DataProtection {
public:
    // The key file is created (0600, in a 0700 folder) on the first protect.
    explicit SodiumDataProtection(QString keyFilePath);
    ~SodiumDataProtection() override;

    // Under the user's configuration folder, apart from the data folder.
    static QString defaultKeyFilePath();

    QByteArray protect(const QByteArray &plain) override;
    QByteArray unprotect(const QByteArray &protectedBytes) override;
    bool isProtectedForm(const QByteArray &bytes) const override;

    const QString &keyFilePath() const { return m_keyFilePath; }

private:
    static constexpr int kKeyBytes = 32;
    // Loads the key; creates it first when `create` and there is none.
    void loadKey(bool create);

    QString m_keyFilePath;
    std::mutex m_mutex;
    std::optional<std::array<unsigned char, kKeyBytes>> m_key;
};

} // namespace qiro::agent
