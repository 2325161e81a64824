#pragma once

// The contract between the runner and the app module. The runner owns the
// process, the QApplication and the host window; the app fills the window.
// Bump kQiroAppAbiVersion on any change to this file.

#if defined(QIRO_APP_BUILDING)
#define QIRO_APP_EXPORT __attribute__((visibility("default")))
#else
#define QIRO_APP_EXPORT
#endif

class QMainWindow;
namespace qiro::common {
class NativeMessenger;
}

inline constexpr int kQiroAppAbiVersion = 2;

struct QiroAppHost {
    int abiVersion;
    // The runner's window; the app sets its root view as the central widget.
    QMainWindow *window;
    // The native channels between runner and app ("qiro/native_window",
    // "qiro/windows_servicing"); the app registers its handlers on app().
    qiro::common::NativeMessenger *messenger;
};

extern "C" {
// Runs the app's start sequence and builds its root view into host->window.
// Returns 0 on success; the runner then shows the window and runs the loop.
QIRO_APP_EXPORT int qiro_app_main(QiroAppHost *host, int argc, char **argv);
using QiroAppMainFn = int (*)(QiroAppHost *, int, char **);
}

inline constexpr const char *kQiroAppEntrySymbol = "qiro_app_main";
