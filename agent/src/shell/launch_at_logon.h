#pragma once

// Starting the agent when the user logs on: an XDG autostart entry under the
// user's configuration folder here, a fake in tests.

#include <QString>

namespace qiro::agent {

class LaunchAtLogon {
public:
    virtual ~LaunchAtLogon() = default;
    virtual bool isEnabled() const = 0;
    // Throws std::runtime_error with the reason when the entry cannot be
    // written or removed.
    virtual void setEnabled(bool enabled) = 0;
    // True when the entry starts this program as it is installed now.
    virtual bool isCurrent() const { return isEnabled(); }
};

class XdgAutostart final : public LaunchAtLogon {
public:
    // `configHome`: empty means $XDG_CONFIG_HOME, else ~/.config.
    explicit XdgAutostart(QString executable, QString configHome = {});

    // "<config>/autostart/qiro-print-agent.desktop"
    QString filePath() const;
    // The desktop entry that starts `executable` in the tray.
    static QString desktopEntry(const QString &executable);
    // The executable quoted for an Exec line.
    static QString quoteExecArgument(const QString &argument);

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    // True when the entry exists and starts this executable.
    bool isCurrent() const override;

private:
    QString m_executable;
    QString m_configHome;
};

class FakeLaunchAtLogon final : public LaunchAtLogon {
public:
    bool enabled = false;
    int writes = 0;
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override {
        enabled = value;
        ++writes;
    }
};

} // namespace qiro::agent
