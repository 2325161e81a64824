#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace qiro::common::update {

struct FileDigests {
    std::int64_t size = 0;
    std::string sha256; // lower-case hex
    std::string sha1;   // lower-case hex; empty unless asked for
};

// Reads the open file from its start once, in 1 MiB pieces, whatever its
// size; nothing else is kept in memory. Empty on a read error.
std::optional<FileDigests> digestFileDescriptor(int fd, bool withSha1 = false);
std::optional<FileDigests> digestFile(const QString &path, bool withSha1 = false);

} // namespace qiro::common::update
