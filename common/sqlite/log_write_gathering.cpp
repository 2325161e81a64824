#include "common/sqlite/log_write_gathering.h"

#include <algorithm>
#include <cstring>

#include <sqlite3.h>

namespace qiro::common::sqlite {

namespace {

// The most gathered before a write: some thirty frames of 4 KiB pages. The
// default VFS writes less than 128 KiB a call (it reports a longer write as
// a full disk). Held by a writer for as long as it stays open.
constexpr int kGatherBytes = 120 * 1024;
constexpr int kFrameHeaderBytes = 24;
constexpr int kLogHeaderBytes = 32;

struct GatheringFile {
    sqlite3_file base;
    sqlite3_file *real; // the default VFS's file, right after this struct
    bool log;
    bool commitEnding; // the last frame header gathered ends a commit
    int length;
    unsigned char *buffer;
    sqlite3_int64 start; // where buffer[0] goes
    // The end of what this file object knows the log holds; a write at or
    // past it appends.
    sqlite3_int64 knownEnd;
};
static_assert(sizeof(GatheringFile) % 8 == 0, "the real file that follows must stay aligned");

sqlite3_vfs *realVfs(sqlite3_vfs *vfs) { return static_cast<sqlite3_vfs *>(vfs->pAppData); }
GatheringFile *gathering(sqlite3_file *file) { return reinterpret_cast<GatheringFile *>(file); }
sqlite3_file *real(sqlite3_file *file) { return gathering(file)->real; }

int writeThrough(GatheringFile *f, const void *data, int amount, sqlite3_int64 offset) {
    const int rc = f->real->pMethods->xWrite(f->real, data, amount, offset);
    if (rc == SQLITE_OK) f->knownEnd = std::max(f->knownEnd, offset + amount);
    return rc;
}

int flush(GatheringFile *f) {
    f->commitEnding = false;
    if (f->length == 0) return SQLITE_OK;
    const int rc = writeThrough(f, f->buffer, f->length, f->start);
    // Failed, the frames are dropped with the commit SQLite then abandons.
    f->length = 0;
    return rc;
}

int flush(sqlite3_file *file) { return gathering(file)->log ? flush(gathering(file)) : SQLITE_OK; }

// A frame's header holds, at bytes 4-7, the database's size after a commit
// in the frame that ends it, and 0 in every other frame.
bool endsCommit(const void *header) {
    const auto *bytes = static_cast<const unsigned char *>(header);
    return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

int gatherWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset) {
    GatheringFile *f = gathering(file);
    if (!f->log) return f->real->pMethods->xWrite(f->real, data, amount, offset);
    // This write ends a commit's last frame: it is written out before the
    // commit can end, and its failure is the commit's.
    const bool endsCommitNow = f->commitEnding;
    const bool follows = f->length > 0 && offset == f->start + f->length && f->length + amount <= kGatherBytes;
    if (!follows) {
        if (const int rc = flush(f); rc != SQLITE_OK) return rc;
        // The log's header is written when the log starts again from its
        // beginning: what the file holds after it is an older log's.
        if (offset == 0 && amount == kLogHeaderBytes) f->knownEnd = 0;
        bool appends = offset >= f->knownEnd;
        if (!appends) {
            // Another connection may have emptied the log since.
            sqlite3_int64 size = 0;
            if (f->real->pMethods->xFileSize(f->real, &size) == SQLITE_OK) {
                f->knownEnd = size;
                appends = offset >= size;
            }
        }
        // Frames written again in place (their pages or their checksums) go
        // at once: nothing after them would tell when to write them.
        if (!appends || amount > kGatherBytes) return writeThrough(f, data, amount, offset);
        if (!f->buffer) {
            f->buffer = static_cast<unsigned char *>(sqlite3_malloc(kGatherBytes));
            if (!f->buffer) return writeThrough(f, data, amount, offset);
        }
        f->start = offset;
    }
    std::memcpy(f->buffer + f->length, data, static_cast<std::size_t>(amount));
    f->length += amount;
    if (endsCommitNow) return flush(f);
    if (amount == kFrameHeaderBytes && endsCommit(data)) f->commitEnding = true;
    return SQLITE_OK;
}

int gatherClose(sqlite3_file *file) {
    GatheringFile *f = gathering(file);
    const int flushed = flush(file);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    sqlite3_free(f->buffer);
    f->buffer = nullptr;
    return flushed != SQLITE_OK ? flushed : rc;
}

int gatherRead(sqlite3_file *file, void *data, int amount, sqlite3_int64 offset) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xRead(real(file), data, amount, offset);
}

int gatherTruncate(sqlite3_file *file, sqlite3_int64 size) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    const int rc = real(file)->pMethods->xTruncate(real(file), size);
    if (rc == SQLITE_OK) gathering(file)->knownEnd = size;
    return rc;
}

int gatherSync(sqlite3_file *file, int flags) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xSync(real(file), flags);
}

int gatherFileSize(sqlite3_file *file, sqlite3_int64 *size) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFileSize(real(file), size);
}

int gatherLock(sqlite3_file *file, int level) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xLock(real(file), level);
}

int gatherUnlock(sqlite3_file *file, int level) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xUnlock(real(file), level);
}

int gatherCheckReservedLock(sqlite3_file *file, int *out) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int gatherFileControl(sqlite3_file *file, int op, void *arg) {
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int gatherSectorSize(sqlite3_file *file) { return real(file)->pMethods->xSectorSize(real(file)); }

int gatherDeviceCharacteristics(sqlite3_file *file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); }

// The shared-memory calls are the database file's; they pass as they are.
int gatherShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out) {
    sqlite3_file *r = real(file);
    if (r->pMethods->iVersion < 2 || !r->pMethods->xShmMap) return SQLITE_IOERR_SHMMAP;
    return r->pMethods->xShmMap(r, region, size, extend, out);
}

int gatherShmLock(sqlite3_file *file, int offset, int n, int flags) {
    sqlite3_file *r = real(file);
    if (r->pMethods->iVersion < 2 || !r->pMethods->xShmLock) return SQLITE_IOERR_SHMLOCK;
    return r->pMethods->xShmLock(r, offset, n, flags);
}

void gatherShmBarrier(sqlite3_file *file) {
    sqlite3_file *r = real(file);
    if (r->pMethods->iVersion >= 2 && r->pMethods->xShmBarrier) r->pMethods->xShmBarrier(r);
}

int gatherShmUnmap(sqlite3_file *file, int deleteFlag) {
    sqlite3_file *r = real(file);
    if (r->pMethods->iVersion < 2 || !r->pMethods->xShmUnmap) return SQLITE_OK;
    return r->pMethods->xShmUnmap(r, deleteFlag);
}

int gatherFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out) {
    *out = nullptr;
    if (const int rc = flush(file); rc != SQLITE_OK) return rc;
    sqlite3_file *r = real(file);
    if (r->pMethods->iVersion < 3 || !r->pMethods->xFetch) return SQLITE_OK;
    return r->pMethods->xFetch(r, offset, amount, out);
}

int gatherUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page) {
    sqlite3_file *r = real(file);
    if (r->pMethods->iVersion < 3 || !r->pMethods->xUnfetch) return SQLITE_OK;
    return r->pMethods->xUnfetch(r, offset, page);
}

const sqlite3_io_methods kMethods = {
    3,
    gatherClose,
    gatherRead,
    gatherWrite,
    gatherTruncate,
    gatherSync,
    gatherFileSize,
    gatherLock,
    gatherUnlock,
    gatherCheckReservedLock,
    gatherFileControl,
    gatherSectorSize,
    gatherDeviceCharacteristics,
    gatherShmMap,
    gatherShmLock,
    gatherShmBarrier,
    gatherShmUnmap,
    gatherFetch,
    gatherUnfetch,
};

int gatherOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    auto *f = gathering(file);
    std::memset(f, 0, sizeof *f);
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    const int rc = realVfs(vfs)->xOpen(realVfs(vfs), name, f->real, flags, outFlags);
    // SQLite closes a file whose methods are set, even after a failed open.
    if (!f->real->pMethods) {
        f->base.pMethods = nullptr;
        return rc;
    }
    f->base.pMethods = &kMethods;
    if (rc != SQLITE_OK) return rc;
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    if (f->log) {
        sqlite3_int64 size = 0;
        f->knownEnd = f->real->pMethods->xFileSize(f->real, &size) == SQLITE_OK ? size : 0;
    }
    return SQLITE_OK;
}

int gatherDelete(sqlite3_vfs *vfs, const char *name, int syncDir) {
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}

int gatherAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out) {
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
}

int gatherFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out) {
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}

void *gatherDlOpen(sqlite3_vfs *vfs, const char *name) { return realVfs(vfs)->xDlOpen(realVfs(vfs), name); }

void gatherDlError(sqlite3_vfs *vfs, int size, char *out) { realVfs(vfs)->xDlError(realVfs(vfs), size, out); }

void (*gatherDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void) {
    return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
}

void gatherDlClose(sqlite3_vfs *vfs, void *handle) { realVfs(vfs)->xDlClose(realVfs(vfs), handle); }

int gatherRandomness(sqlite3_vfs *vfs, int size, char *out) {
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}

int gatherSleep(sqlite3_vfs *vfs, int microseconds) { return realVfs(vfs)->xSleep(realVfs(vfs), microseconds); }

int gatherCurrentTime(sqlite3_vfs *vfs, double *out) { return realVfs(vfs)->xCurrentTime(realVfs(vfs), out); }

int gatherGetLastError(sqlite3_vfs *vfs, int size, char *out) {
    return realVfs(vfs)->xGetLastError ? realVfs(vfs)->xGetLastError(realVfs(vfs), size, out) : 0;
}

int gatherCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out) {
    return realVfs(vfs)->xCurrentTimeInt64(realVfs(vfs), out);
}

} // namespace

const char *logWriteGatheringVfs() {
    static const char *const name = [] {
        sqlite3_initialize();
        static sqlite3_vfs vfs{};
        sqlite3_vfs *underlying = sqlite3_vfs_find(nullptr);
        vfs.iVersion = 2;
        vfs.szOsFile = static_cast<int>(sizeof(GatheringFile)) + underlying->szOsFile;
        vfs.mxPathname = underlying->mxPathname;
        vfs.zName = "qiro-gathered-log";
        vfs.pAppData = underlying;
        vfs.xOpen = gatherOpen;
        vfs.xDelete = gatherDelete;
        vfs.xAccess = gatherAccess;
        vfs.xFullPathname = gatherFullPathname;
        vfs.xDlOpen = gatherDlOpen;
        vfs.xDlError = gatherDlError;
        vfs.xDlSym = gatherDlSym;
        vfs.xDlClose = gatherDlClose;
        vfs.xRandomness = gatherRandomness;
        vfs.xSleep = gatherSleep;
        vfs.xCurrentTime = gatherCurrentTime;
        vfs.xGetLastError = gatherGetLastError;
        if (underlying->iVersion >= 2 && underlying->xCurrentTimeInt64)
            vfs.xCurrentTimeInt64 = gatherCurrentTimeInt64;
        else
            vfs.iVersion = 1;
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return name;
}

} // namespace qiro::common::sqlite
