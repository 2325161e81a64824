#pragma once

#include <QString>

namespace qiro::common::update {

// What a release for one platform must say about itself: the names its signed
// documents carry, the installer kind and the capability the update check
// announces. Every profile is signed; there is no unsigned platform.
struct ReleaseProfile {
    QString platform;       // "windows", "linux"
    QString abi;            // "x64"
    QString keyListType;    // key-list payload "type"
    QString manifestType;   // manifest payload "type"
    QString installerType;  // "exe", "zip"
    QString capability;     // "update_capability" of the check
    QString releaseKey;     // the answer's signed release member
    QString keyListKey;     // the answer's top-level key-list member
    QString invalidMessage; // the one refusal of every metadata check
    QString floorStoreMessage;

    static ReleaseProfile forWindows();
    static ReleaseProfile forLinux();
    // The profile of the machine this program runs on.
    static ReleaseProfile native();
};

} // namespace qiro::common::update
