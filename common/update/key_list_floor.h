#pragma once

#include "common/update/qiro_release.h"

#include <QString>

#include <cstdint>

namespace qiro::common::update {

// The newest key list this installation accepted, as "<generation>:<digest>"
// in a file of its own. It only moves forward: a higher generation, or the
// same generation with the same digest. Read fresh under an exclusive flock
// for every acceptance, so the app and the update helper agree, and written
// atomically (temporary file, fsync, rename).
class KeyListFloor {
public:
    KeyListFloor(QString filePath, ReleaseProfile profile);

    // Throws UpdateMetadataError with the profile's refusal, or with its
    // store message when the new floor could not be written.
    void accept(const KeyListCheck &list);

    const QString &filePath() const { return path_; }
    // The highest generation this object has read or written (0: none).
    std::int64_t highestSeen() const { return highestSeen_; }

private:
    QString path_;
    ReleaseProfile profile_;
    std::int64_t highestSeen_ = 0;
};

} // namespace qiro::common::update
