#include "auth/token_store.h"

#include "auth/libsecret_credential_store.h"
#include "common/json/json.h"
#include "db/agent_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qiro::agent {

Q_LOGGING_CATEGORY(lcTokenStore, "qiro_print_agent_lib::auth::token_store")

namespace {

const QString kService = QString::fromLatin1(TokenStore::kServiceName);
const QString kTrue = QStringLiteral("true");

QString tokenFileError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// tokens.json -> tokens.tmp.<uuid>, in the same folder.
QString temporaryPath(const QString &path) {
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".tmp.") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces));
}

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

TokenStore::TokenStore(std::optional<QString> path, std::shared_ptr<OsCredentialStore> os,
                       std::shared_ptr<DataProtection> protection)
    : m_path(std::move(path)), m_os(std::move(os)), m_protection(std::move(protection)) {}

std::shared_ptr<TokenStore> TokenStore::create(std::optional<QString> fallbackFilePath,
                                               std::shared_ptr<OsCredentialStore> os,
                                               std::shared_ptr<DataProtection> protection) {
    std::shared_ptr<TokenStore> store(
        new TokenStore(std::move(fallbackFilePath), std::move(os), std::move(protection)));
    store->readFallbackFile();
    return store;
}

void TokenStore::readFallbackFile() {
    if (!m_path) return;
    QFile file(*m_path);
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = file.readAll();
    file.close();
    try {
        if (m_protection->isProtectedForm(bytes)) bytes = m_protection->unprotect(bytes);
        const auto doc = common::json::parseStrict(bytes);
        if (!doc.is_object()) throw common::json::JsonError("not an object");
        std::map<QString, QString> entries;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!it.value().is_string()) throw common::json::JsonError("not a string");
            entries[QString::fromStdString(it.key())] = QString::fromStdString(it.value().get<std::string>());
        }
        m_entries = std::move(entries);
        qCInfo(lcTokenStore).noquote()
            << QStringLiteral("Loaded %1 credentials from disk fallback cache").arg(m_entries.size());
    } catch (const std::exception &) {
        qCWarning(lcTokenStore).noquote() << QStringLiteral("Failed to parse token fallback file at %1").arg(*m_path);
    }
}

bool TokenStore::isStale(const QString &key) const {
    auto it = m_entries.find(markerKey(key));
    return it != m_entries.end() && it->second == kTrue;
}

std::optional<QString> TokenStore::get(const QString &key) {
    if (!m_os) {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return std::nullopt;
        return it->second;
    }

    bool stale = false;
    {
        std::lock_guard lock(m_mutex);
        stale = isStale(key);
    }
    if (stale) {
        qCInfo(lcTokenStore).noquote()
            << QStringLiteral("Keyring marked stale for '%1', reading authoritative persistent fallback").arg(key);
    } else {
        if (auto message = m_os->openEntry(kService, key)) throw AgentError::config(*message);
        const OsCredentialResult read = m_os->readSecret(kService, key);
        if (read.status == OsCredentialResult::Status::Ok) {
            std::lock_guard lock(m_mutex);
            if (m_entries.find(key) == m_entries.end()) {
                m_entries[key] = read.value;
                tryPersist();
            }
            return read.value;
        }
        if (read.status == OsCredentialResult::Status::Failed)
            qCDebug(lcTokenStore).noquote()
                << QStringLiteral("Keyring read failed for '%1' (%2); reading persistent fallback")
                       .arg(key, read.message);
    }

    std::optional<QString> value;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it != m_entries.end()) value = it->second;
    }
    if (value)
        qCInfo(lcTokenStore).noquote()
            << QStringLiteral("Restored credential '%1' from persistent fallback cache").arg(key);
    if (!stale) return value;

    // Heal: bring the OS credential store back in line with the file. An
    // entry deleted while the keyring refused is deleted there now.
    if (m_os->openEntry(kService, key)) return value;
    const OsCredentialResult healed =
        value ? m_os->writeSecret(kService, key, *value) : m_os->deleteSecret(kService, key);
    if (healed.status == OsCredentialResult::Status::Failed) return value;
    std::lock_guard lock(m_mutex);
    m_entries.erase(markerKey(key));
    tryPersist();
    return value;
}

void TokenStore::set(const QString &key, const QString &value) {
    bool keyringTook = false;
    if (m_os) {
        if (auto message = m_os->openEntry(kService, key)) throw AgentError::config(*message);
        const OsCredentialResult written = m_os->writeSecret(kService, key, value);
        keyringTook = written.isOk();
        if (!keyringTook)
            qCWarning(lcTokenStore).noquote()
                << QStringLiteral("Keyring unavailable for entry '%1' (%2), storing in persistent fallback cache")
                       .arg(key, written.message);
    }

    bool fileTook = false;
    {
        std::lock_guard lock(m_mutex);
        m_entries[key] = value;
        if (keyringTook || !m_os)
            m_entries.erase(markerKey(key));
        else
            m_entries[markerKey(key)] = kTrue;
        if (m_path) {
            if (auto error = tryPersist())
                qCWarning(lcTokenStore).noquote()
                    << QStringLiteral("Failed to persist token fallback file: %1").arg(*error);
            else
                fileTook = true;
        }
    }
    if (!keyringTook && !fileTook)
        throw AgentError::config(
            QStringLiteral(
                "No durable store accepted credential write for '%1' (keyring failed and fallback file unavailable)")
                .arg(key));
}

void TokenStore::remove(const QString &key) {
    bool keyringClean = true;
    QString keyringError;
    if (m_os) {
        if (auto message = m_os->openEntry(kService, key)) {
            keyringClean = false;
            keyringError = *message;
        } else {
            OsCredentialResult deleted = m_os->deleteSecret(kService, key);
            for (int retry = 0; retry < kDeleteRetries && deleted.status == OsCredentialResult::Status::Failed; ++retry)
                deleted = m_os->deleteSecret(kService, key);
            keyringClean = deleted.status != OsCredentialResult::Status::Failed;
            keyringError = deleted.message;
        }
    }

    std::lock_guard lock(m_mutex);
    const bool hadValue = m_entries.erase(key) > 0;
    if (keyringClean)
        m_entries.erase(markerKey(key));
    else
        m_entries[markerKey(key)] = kTrue;
    const std::optional<QString> fileError =
        m_path ? tryPersist() : std::optional<QString>(QStringLiteral("no fallback file"));

    if (!keyringClean) {
        // The keyring still holds the old value: only a durable stale mark
        // keeps the next read (or the next start) from taking it back.
        qCWarning(lcTokenStore).noquote()
            << QStringLiteral("Keyring delete failed for entry '%1' (%2); marked stale in persistent fallback cache")
                   .arg(key, keyringError);
        if (fileError)
            throw AgentError::config(
                QStringLiteral(
                    "Failed to delete credential '%1': keyring refused (%2) and fallback file unavailable (%3)")
                    .arg(key, keyringError, *fileError));
        return;
    }
    // The file still holds the value: reporting the delete as done would let
    // the next start read the credential back, an unpair undone in silence.
    if (fileError && hadValue && m_path) {
        qCWarning(lcTokenStore).noquote()
            << QStringLiteral("Failed to persist token fallback file: %1").arg(*fileError);
        throw AgentError::config(
            QStringLiteral("Failed to delete credential '%1' from the fallback file: %2").arg(key, *fileError));
    }
}

void TokenStore::clear() {
    remove(QString::fromLatin1(kRefreshTokenEntry));
    remove(QString::fromLatin1(kDeviceSecretEntry));
    bool backupPresent = false;
    {
        std::lock_guard lock(m_mutex);
        const QString backup = QString::fromLatin1(kPreviousRefreshTokenEntry);
        backupPresent = m_entries.count(backup) > 0 || m_entries.count(markerKey(backup)) > 0;
    }
    if (backupPresent || m_os) remove(QString::fromLatin1(kPreviousRefreshTokenEntry));
}

std::map<QString, QString> TokenStore::entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::optional<QString> TokenStore::tryPersist() {
    try {
        persistFallbackFile();
        return std::nullopt;
    } catch (const AgentError &e) {
        return e.message();
    }
}

void TokenStore::persistFallbackFile() {
    if (!m_path) return;
    const QFileInfo info(*m_path);
    if (!QDir().mkpath(info.dir().absolutePath()))
        throw AgentError::config(
            QStringLiteral("Failed to create token directory: cannot create %1").arg(info.dir().absolutePath()));

    QByteArray bytes;
    try {
        common::json::Json doc = common::json::Json::object();
        for (const auto &[key, value] : m_entries)
            doc[key.toStdString()] = value.toStdString();
        bytes = QByteArray::fromStdString(common::json::dumpOrdered(doc));
    } catch (const std::exception &e) {
        throw AgentError::config(QStringLiteral("Failed to serialize token map: %1").arg(QString::fromUtf8(e.what())));
    }
    try {
        bytes = m_protection->protect(bytes);
    } catch (const AgentError &e) {
        throw AgentError::config(QStringLiteral("Failed to protect token fallback file: %1").arg(e.message()));
    }

    const QString tmp = temporaryPath(*m_path);
    const QByteArray tmpName = QFile::encodeName(tmp);
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AgentError::config(
            QStringLiteral("Failed to write temporary token fallback file: %1").arg(tokenFileError(errno)));
    // Flushed before the rename: a power cut after it must not leave an empty
    // file in place of the credentials (the pairing would be lost).
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(tmpName.constData());
        throw AgentError::config(
            QStringLiteral("Failed to write temporary token fallback file: %1").arg(tokenFileError(writeError)));
    }
    if (::rename(tmpName.constData(), QFile::encodeName(*m_path).constData()) != 0) {
        const int renameError = errno;
        ::unlink(tmpName.constData());
        throw AgentError::config(
            QStringLiteral("Failed to atomically replace token fallback file: %1").arg(tokenFileError(renameError)));
    }
}

UserCredentialStores openUserCredentialStores(const QString &tokensFilePath, const QString &keyFilePath) {
    UserCredentialStores stores;
    stores.protection = std::make_shared<SodiumDataProtection>(keyFilePath);
    if (LibsecretCredentialStore::secretServiceAvailable())
        stores.osStore = std::make_shared<LibsecretCredentialStore>();
    else
        qCInfo(lcTokenStore).noquote() << QStringLiteral(
            "No Secret Service on the session bus; keeping credentials in the protected fallback file");
    stores.tokens = TokenStore::create(tokensFilePath, stores.osStore, stores.protection);
    return stores;
}

} // namespace qiro::agent
