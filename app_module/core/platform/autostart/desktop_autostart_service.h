#pragma once

#include "common/desktop/xdg_autostart.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qiro::app {

// Rewrites a log-on entry left by a former executable name so that it starts
// the current executable: `entryExec` is the entry's Exec value; the result is
// the new value, or none when no former name matches. A former path matches
// when the value begins with it, quoted or bare, followed by white space or
// the end; letter case is ignored and the path is taken literally.
std::optional<QString> migrateStartupExec(const QString &entryExec, const QString &executablePath,
                                          const QStringList &formerNames);

// The launch-at-log-on entry of the app (an XDG autostart file here): the
// entry is prepared at start, an entry of a former executable name is moved
// to the current one, and the settings read and switch it. Errors are logged
// and answered with false; nothing reaches the caller.
class DesktopAutostartService {
public:
    struct Options {
        std::optional<QString> appName; // default: the display name set, else "Qiro Vendor"; empty: "Qiro Vendor"
        QString executablePath;         // default: the running program
        QString configHome;             // default: $XDG_CONFIG_HOME
    };
    // Names the program had in earlier builds, tried in this order.
    static QStringList formerExecutableNames();

    explicit DesktopAutostartService(Options options = {});

    void initialize();
    bool isReady() const { return entry_ != nullptr; }
    bool isEnabled() const;
    // The state after the change.
    bool setEnabled(bool enabled);
    QString filePath() const;
    QString appName() const { return appName_; }

private:
    Options options_;
    QString appName_;
    std::unique_ptr<common::XdgAutostartEntry> entry_;
};

} // namespace qiro::app
