#pragma once

// The agent's state as the window and the tray show it: the last status
// snapshot and whether a printer is in trouble. Re-read whenever the agent
// announces a change; reads never overlap, changes announced during a read
// cause one more read, and reads follow each other kBurstPause apart.

#include "commands/command_registry.h"
#include "common/json/json.h"

#include <QObject>
#include <QString>

#include <chrono>

namespace qiro::agent::ui {

class AgentStatusModel : public QObject {
    Q_OBJECT
public:
    explicit AgentStatusModel(CommandRegistry &registry, QObject *parent = nullptr);

    const common::json::Json &status() const { return m_status; }
    bool hasStatus() const { return m_status.is_object(); }
    QString pairingState() const;
    QString connectionState() const;
    bool paired() const { return pairingState() == QLatin1String("paired"); }
    // Printers whose newest job failed or waits for the printer.
    QStringList printersInError() const { return m_printersInError; }
    QString lastError() const { return m_lastError; }

    // Between two reads while changes keep coming (a queue at work).
    static constexpr std::chrono::milliseconds kBurstPause{250};

    void refresh();
    // A snapshot answered by another command (reconnect, unpair).
    void setStatus(common::json::Json status);

signals:
    void changed();

private:
    QCoro::Task<void> readLoop();

    CommandRegistry &m_registry;
    common::json::Json m_status;
    QStringList m_printersInError;
    QString m_lastError;
    bool m_reading = false;
    bool m_again = false;
    std::chrono::steady_clock::time_point m_lastRead{};
};

} // namespace qiro::agent::ui
