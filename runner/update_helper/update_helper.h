#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace qiro::runner {

struct UpdateHelperOptions {
    // The app's confirmation, then its exit.
    std::chrono::milliseconds commitWait{10000};
    std::chrono::milliseconds exitWait{30000};
    // From the helper's start to its acknowledgement; past it the app is not
    // asked to close.
    std::chrono::milliseconds preparationLimit{85000};
    // Asks a running print agent to finish its work and exit; true when none
    // runs or it has gone.
    std::function<bool()> stopPrintAgent;
    bool relaunch = true;
};

// The preparation log beside the journal.
QString preparationLogPath(const QString &journalPath);

// Runs one installation from the request file the app wrote. Every outcome
// is written to the request's journal. Returns the process exit code.
int runUpdateHelper(const QString &requestPath, const UpdateHelperOptions &options = {});

} // namespace qiro::runner
