#include "auth/data_protection.h"

#include "db/agent_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qiro::agent {

namespace {

constexpr char kMagic[4] = {'Q', 'D', 'P', '1'};
constexpr int kMagicBytes = 4;
constexpr int kHeaderBytes = kMagicBytes + crypto_secretbox_NONCEBYTES;

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

void ensureSodium() {
    static const int ready = sodium_init();
    if (ready < 0) throw AgentError::config(QStringLiteral("libsodium could not be initialised"));
}

} // namespace

SodiumDataProtection::SodiumDataProtection(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath)) {}

SodiumDataProtection::~SodiumDataProtection() {
    if (m_key) sodium_memzero(m_key->data(), m_key->size());
}

QString SodiumDataProtection::defaultKeyFilePath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("qiro-print-agent/data-protection.key"));
}

bool SodiumDataProtection::isProtectedForm(const QByteArray &bytes) const {
    return bytes.size() >= kHeaderBytes + static_cast<int>(crypto_secretbox_MACBYTES) &&
           std::memcmp(bytes.constData(), kMagic, kMagicBytes) == 0;
}

void SodiumDataProtection::loadKey(bool create) {
    if (m_key) return;
    ensureSodium();
    const QByteArray path = QFile::encodeName(m_keyFilePath);

    auto readKey = [&]() -> bool {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return false;
            throw AgentError::config(
                QStringLiteral("cannot read data protection key %1: %2").arg(m_keyFilePath, systemError(errno)));
        }
        struct stat st {};
        std::array<unsigned char, kKeyBytes> key{};
        ssize_t got = -1;
        if (::fstat(fd, &st) == 0 && st.st_size == kKeyBytes) got = ::read(fd, key.data(), key.size());
        // Keep the file owner-only even if someone loosened it.
        if ((st.st_mode & 0077) != 0) ::fchmod(fd, 0600);
        ::close(fd);
        if (got != kKeyBytes)
            throw AgentError::config(QStringLiteral("data protection key %1 is damaged").arg(m_keyFilePath));
        m_key = key;
        sodium_memzero(key.data(), key.size());
        return true;
    };

    if (readKey() || !create) return;

    const QFileInfo info(m_keyFilePath);
    QDir folder = info.dir();
    if (!folder.exists()) {
        if (!QDir().mkpath(folder.absolutePath()))
            throw AgentError::config(QStringLiteral("cannot create the folder of %1").arg(m_keyFilePath));
        ::chmod(QFile::encodeName(folder.absolutePath()).constData(), 0700);
    }

    std::array<unsigned char, kKeyBytes> key{};
    randombytes_buf(key.data(), key.size());
    const QByteArray tmp = QFile::encodeName(
        folder.filePath(QStringLiteral(".key.%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces))));
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AgentError::config(
            QStringLiteral("cannot create data protection key %1: %2").arg(m_keyFilePath, systemError(errno)));
    const bool written = ::write(fd, key.data(), key.size()) == kKeyBytes && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(key.data(), key.size());
    // link() publishes the complete file or nothing; another process that
    // got there first wins and its key is used.
    const bool linked = written && ::link(tmp.constData(), path.constData()) == 0;
    const int linkError = errno;
    ::unlink(tmp.constData());
    if (!written) throw AgentError::config(QStringLiteral("cannot write data protection key %1").arg(m_keyFilePath));
    if (!linked && linkError != EEXIST)
        throw AgentError::config(
            QStringLiteral("cannot create data protection key %1: %2").arg(m_keyFilePath, systemError(linkError)));
    if (!readKey()) throw AgentError::config(QStringLiteral("data protection key %1 vanished").arg(m_keyFilePath));
}

QByteArray SodiumDataProtection::protect(const QByteArray &plain) {
    std::lock_guard lock(m_mutex);
    loadKey(true);
    QByteArray out(kHeaderBytes + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(bytes, kMagic, kMagicBytes);
    randombytes_buf(bytes + kMagicBytes, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes + kHeaderBytes, reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), bytes + kMagicBytes, m_key->data());
    return out;
}

QByteArray SodiumDataProtection::unprotect(const QByteArray &protectedBytes) {
    if (!isProtectedForm(protectedBytes)) throw AgentError::config(QStringLiteral("data is not in the protected form"));
    std::lock_guard lock(m_mutex);
    loadKey(false);
    if (!m_key) throw AgentError::config(QStringLiteral("no data protection key at %1").arg(m_keyFilePath));
    const auto *bytes = reinterpret_cast<const unsigned char *>(protectedBytes.constData());
    const auto sealedBytes = static_cast<unsigned long long>(protectedBytes.size() - kHeaderBytes);
    QByteArray plain(static_cast<qsizetype>(sealedBytes - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), bytes + kHeaderBytes, sealedBytes,
                                   bytes + kMagicBytes, m_key->data()) != 0)
        throw AgentError::config(QStringLiteral("protected data cannot be opened with this user's key"));
    return plain;
}

} // namespace qiro::agent
