#include "common/update/file_digest.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace qiro::common::update {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

std::string hexOfDigest(EVP_MD_CTX *context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length)).toHex().toStdString();
}

} // namespace

std::optional<FileDigests> digestFileDescriptor(int fd, bool withSha1) {
    DigestContext sha256(EVP_MD_CTX_new());
    DigestContext sha1(withSha1 ? EVP_MD_CTX_new() : nullptr);
    if (!sha256 || EVP_DigestInit_ex(sha256.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    if (withSha1 && (!sha1 || EVP_DigestInit_ex(sha1.get(), EVP_sha1(), nullptr) != 1)) return std::nullopt;
    std::vector<unsigned char> buffer(1 << 20);
    FileDigests result;
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        EVP_DigestUpdate(sha256.get(), buffer.data(), static_cast<std::size_t>(got));
        if (sha1) EVP_DigestUpdate(sha1.get(), buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    result.size = offset;
    result.sha256 = hexOfDigest(sha256.get());
    if (sha1) result.sha1 = hexOfDigest(sha1.get());
    return result;
}

std::optional<FileDigests> digestFile(const QString &path, bool withSha1) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto result = digestFileDescriptor(fd, withSha1);
    ::close(fd);
    return result;
}

} // namespace qiro::common::update
