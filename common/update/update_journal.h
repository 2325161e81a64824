#pragma once

#include <QString>

#include <optional>

namespace qiro::common::update {

// What the update helper and the app tell each other across the restart, in
// one small JSON file beside the install: the stage reached and the outcome.
struct UpdateJournal {
    QString stage; // "acknowledged", "committed", "installed", "failed", "confirmed"
    // "pending" (acknowledged), "installed", "busy", "untrusted", "interrupted", "shutdown_timeout",
    // "writability_failed", "no-space", "failed", ...; journals of an earlier helper may say "read-only".
    QString outcome;
    QString message;
    QString version;
    int build = 0;
    qint64 helperPid = 0;

    static std::optional<UpdateJournal> read(const QString &path);
    bool write(const QString &path) const;
};

// At the next start: an installation the journal reports as done whose tree
// is in place removes "<install>.previous" and is marked confirmed.
bool confirmInstalledUpdate(const QString &journalPath, const QString &installDir);

} // namespace qiro::common::update
