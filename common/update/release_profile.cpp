#include "common/update/release_profile.h"

namespace qiro::common::update {

ReleaseProfile ReleaseProfile::forWindows() {
    return {
        .platform = QStringLiteral("windows"),
        .abi = QStringLiteral("x64"),
        .keyListType = QStringLiteral("qiro-windows-key-list"),
        .manifestType = QStringLiteral("qiro-vendor-windows-update"),
        .installerType = QStringLiteral("exe"),
        .capability = QStringLiteral("windows_qiro_ed25519_v1"),
        .releaseKey = QStringLiteral("qiro_windows_release"),
        .keyListKey = QStringLiteral("qiro_windows_key_list"),
        .invalidMessage = QStringLiteral("Invalid Windows update metadata"),
        .floorStoreMessage = QStringLiteral("Could not store the Windows update key list"),
    };
}

ReleaseProfile ReleaseProfile::forLinux() {
    return {
        .platform = QStringLiteral("linux"),
        .abi = QStringLiteral("x64"),
        .keyListType = QStringLiteral("qiro-linux-key-list"),
        .manifestType = QStringLiteral("qiro-vendor-linux-update"),
        .installerType = QStringLiteral("zip"),
        .capability = QStringLiteral("linux_qiro_ed25519_v1"),
        .releaseKey = QStringLiteral("qiro_linux_release"),
        .keyListKey = QStringLiteral("qiro_linux_key_list"),
        .invalidMessage = QStringLiteral("Invalid Linux update metadata"),
        .floorStoreMessage = QStringLiteral("Could not store the Linux update key list"),
    };
}

ReleaseProfile ReleaseProfile::native() {
#ifdef Q_OS_WIN
    return forWindows();
#else
    return forLinux();
#endif
}

} // namespace qiro::common::update
