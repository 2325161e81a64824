#pragma once

namespace qiro::common::sqlite {

// The name of a VFS over SQLite's default one that gathers the frames a
// commit appends to a write-ahead log into a few large writes. SQLite writes
// each frame as two calls (its 24-byte header, then its page), and each call
// walks the file system's pages of the log once more: under a writer storing
// jobs back to back those calls were 40 % of its time.
//
// Nothing else changes: the gathered frames reach the file before the commit
// that ends them returns (its last frame's write fails when they cannot be
// written, so the commit fails as it would have), before any other call on
// the log, and never later than SQLite itself would have written them. Frames
// that are written again in place, and everything but the log, go straight
// through. Registered at the first call; every connection of one database may
// mix it with the default VFS.
const char *logWriteGatheringVfs();

} // namespace qiro::common::sqlite
