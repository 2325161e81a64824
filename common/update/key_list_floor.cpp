#include "common/update/key_list_floor.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace qiro::common::update {

namespace {

class FloorLock {
public:
    explicit FloorLock(const QString &path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FloorLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    FloorLock(const FloorLock &) = delete;
    FloorLock &operator=(const FloorLock &) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct StoredFloor {
    bool present = false;
    bool readable = false;
    std::int64_t generation = 0;
    std::string digest;
};

StoredFloor readStoredFloor(const QString &path) {
    StoredFloor floor;
    QFile file(path);
    if (!file.exists()) return floor;
    floor.present = true;
    if (!file.open(QIODevice::ReadOnly)) return floor;
    const QByteArray text = file.read(256).trimmed();
    // What leading digits say still bounds a damaged floor from below.
    qsizetype digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    floor.generation = digits > 0 ? text.left(digits).toLongLong() : 0;
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0) return floor;
    bool ok = false;
    const qint64 generation = text.left(colon).toLongLong(&ok);
    const QByteArray digest = text.mid(colon + 1);
    if (!ok || generation < 2 || digest.size() != 64) return floor;
    floor.readable = true;
    floor.generation = generation;
    floor.digest = digest.toStdString();
    return floor;
}

} // namespace

KeyListFloor::KeyListFloor(QString filePath, ReleaseProfile profile)
    : path_(std::move(filePath)), profile_(std::move(profile)) {}

void KeyListFloor::accept(const KeyListCheck &list) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    FloorLock lock(path_ + QStringLiteral(".lock"));
    if (!lock.held()) throw UpdateMetadataError(profile_.floorStoreMessage.toStdString());
    const StoredFloor stored = readStoredFloor(path_);
    if (stored.readable) highestSeen_ = std::max(highestSeen_, stored.generation);
    const auto refuse = [this] { throw UpdateMetadataError(profile_.invalidMessage.toStdString()); };
    if (stored.readable) {
        if (list.generation < stored.generation) refuse();
        if (list.generation == stored.generation && list.digest != stored.digest) refuse();
    } else if (stored.present) {
        // A damaged floor never falls back to the lowest generation: it holds
        // at the highest generation seen, and with none known it refuses.
        const std::int64_t bound = std::max(highestSeen_, stored.generation);
        if (bound == 0 || list.generation < bound) refuse();
    }
    if (list.generation < highestSeen_) refuse();
    if (stored.readable && stored.generation == list.generation && stored.digest == list.digest) return;

    QSaveFile out(path_);
    out.setDirectWriteFallback(false);
    const QByteArray line =
        QByteArray::number(static_cast<qint64>(list.generation)) + ':' + QByteArray::fromStdString(list.digest) + '\n';
    if (!out.open(QIODevice::WriteOnly) || out.write(line) != line.size() || !out.commit())
        throw UpdateMetadataError(profile_.floorStoreMessage.toStdString());
    highestSeen_ = std::max(highestSeen_, list.generation);
}

} // namespace qiro::common::update
