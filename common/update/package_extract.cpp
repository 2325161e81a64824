#include "common/update/package_extract.h"

#include "common/json/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace qiro::common::update {

namespace {

struct ZipClose {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

bool safeEntryName(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
    if (name.contains(QChar(0))) return false;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
    }
    return true;
}

std::optional<ProductFile> productFromBytes(const QByteArray &bytes) {
    try {
        const auto json = common::json::parseStrict(bytes);
        if (!json.is_object()) return std::nullopt;
        ProductFile product;
        product.name = QString::fromStdString(json.at("name").get<std::string>());
        product.version = QString::fromStdString(json.at("version").get<std::string>());
        product.build = json.at("build").get<int>();
        return product;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

ExtractResult extractPackage(int fd, const QString &target, const ExtractLimits &limits) {
    ExtractResult result;
    const auto fail = [&result](QString why) {
        result.ok = false;
        result.error = std::move(why);
        return result;
    };
    const int own = ::dup(fd);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) < 0) {
        if (own >= 0) ::close(own);
        return fail(QStringLiteral("package unreadable"));
    }
    int zipError = 0;
    std::unique_ptr<zip_t, ZipClose> archive(zip_fdopen(own, ZIP_CHECKCONS | ZIP_RDONLY, &zipError));
    if (!archive) {
        ::close(own);
        return fail(QStringLiteral("package is not a valid zip"));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || count > limits.maxEntries) return fail(QStringLiteral("too many entries"));

    // Every entry is judged before the first byte is written.
    struct Entry {
        zip_uint64_t index;
        QString name;
        bool directory;
        bool executable;
        std::int64_t size;
    };
    std::vector<Entry> entries;
    std::int64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            return fail(QStringLiteral("unreadable entry"));
        const QString name = QString::fromUtf8(stat.name);
        if (!safeEntryName(name)) return fail(QStringLiteral("unsafe entry name: %1").arg(name));
        const bool directory = name.endsWith(QLatin1Char('/'));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        bool executable = false;
        if (zip_file_get_external_attributes(archive.get(), static_cast<zip_uint64_t>(i), 0, &system, &attributes) ==
                0 &&
            system == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            const mode_t kind = mode & S_IFMT;
            if (kind != 0 && kind != S_IFREG && kind != S_IFDIR)
                return fail(QStringLiteral("link or device entry: %1").arg(name));
            if (kind == S_IFDIR && !directory) return fail(QStringLiteral("unexpected folder entry: %1").arg(name));
            executable = (mode & S_IXUSR) != 0;
        }
        const auto size = static_cast<std::int64_t>(stat.size);
        if (size < 0 || size > limits.maxEntryBytes) return fail(QStringLiteral("entry too large: %1").arg(name));
        total += size;
        if (total > limits.maxTotalBytes) return fail(QStringLiteral("package too large"));
        entries.push_back({static_cast<zip_uint64_t>(i), name, directory, executable, size});
    }

    QDir root(target);
    if (!root.exists() || !root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        return fail(QStringLiteral("target folder is not empty"));
    std::vector<char> buffer(1 << 16);
    for (const Entry &entry : entries) {
        const QString path = root.filePath(entry.name);
        if (entry.directory) {
            if (!root.mkpath(entry.name)) return fail(QStringLiteral("cannot create %1").arg(entry.name));
            continue;
        }
        if (!root.mkpath(QFileInfo(entry.name).path())) return fail(QStringLiteral("cannot create %1").arg(entry.name));
        // O_EXCL|O_NOFOLLOW: a name seen twice or a planted link is never written through.
        const int out = ::open(QFile::encodeName(path).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.executable ? 0755 : 0644);
        if (out < 0) return fail(QStringLiteral("cannot write %1").arg(entry.name));
        std::unique_ptr<zip_file_t, ZipFileClose> in(zip_fopen_index(archive.get(), entry.index, 0));
        std::int64_t written = 0;
        bool good = static_cast<bool>(in);
        while (good) {
            const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
            if (got < 0) good = false;
            if (got <= 0) break;
            written += got;
            if (written > entry.size || ::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) good = false;
        }
        if (::fsync(out) != 0) good = false;
        ::close(out);
        if (!good || written != entry.size) return fail(QStringLiteral("cannot extract %1").arg(entry.name));
    }
    result.product = readProductFile(target);
    if (!result.product) return fail(QStringLiteral("package has no product file"));
    result.ok = true;
    return result;
}

std::optional<ProductFile> readPackageProduct(int fd) {
    const int own = ::dup(fd);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) < 0) {
        if (own >= 0) ::close(own);
        return std::nullopt;
    }
    int zipError = 0;
    std::unique_ptr<zip_t, ZipClose> archive(zip_fdopen(own, ZIP_CHECKCONS | ZIP_RDONLY, &zipError));
    if (!archive) {
        ::close(own);
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(archive.get(), kProductFileName, 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 || zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || stat.size > (1 << 16))
        return std::nullopt;
    std::unique_ptr<zip_file_t, ZipFileClose> in(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!in) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    if (zip_fread(in.get(), bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) return std::nullopt;
    return productFromBytes(bytes);
}

std::optional<ProductFile> readProductFile(const QString &installDir) {
    QFile file(QDir(installDir).filePath(QString::fromLatin1(kProductFileName)));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return productFromBytes(file.read(64 * 1024));
}

} // namespace qiro::common::update
