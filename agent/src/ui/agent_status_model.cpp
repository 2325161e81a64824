#include "ui/agent_status_model.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "ui/page_support.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QSet>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent::ui {

AgentStatusModel::AgentStatusModel(CommandRegistry &registry, QObject *parent) : QObject(parent), m_registry(registry) {
    connect(&m_registry, &CommandRegistry::agentStateChanged, this, &AgentStatusModel::refresh);
}

QString AgentStatusModel::pairingState() const { return lenient::textFormOr(m_status, "pairing_state"); }
QString AgentStatusModel::connectionState() const { return lenient::textFormOr(m_status, "connection_state"); }

void AgentStatusModel::refresh() {
    if (m_reading) {
        m_again = true;
        return;
    }
    m_reading = true;
    common::spawn(readLoop(), QStringLiteral("agent window status"));
}

void AgentStatusModel::setStatus(common::json::Json status) {
    if (!status.is_object()) return;
    m_status = std::move(status);
    emit changed();
}

QCoro::Task<void> AgentStatusModel::readLoop() {
    QPointer<AgentStatusModel> self(this);
    do {
        // Changes that keep coming (a queue at work, one per job) are
        // gathered into one read a pause: read at once, a queue that printed
        // flat out had the tray read the status a hundred times a second,
        // with nobody looking. The first change after a quiet spell reads
        // at once.
        const auto since = std::chrono::steady_clock::now() - m_lastRead;
        if (m_lastRead.time_since_epoch().count() != 0 && since < kBurstPause) {
            co_await QCoro::sleepFor(kBurstPause - since);
            if (!self) co_return;
        }
        m_again = false;
        auto statusTask = m_registry.invoke(QStringLiteral("get_agent_status"));
        CommandOutcome status = co_await statusTask;
        if (!self) co_return;
        auto jobsTask = m_registry.invoke(QStringLiteral("list_recent_jobs"));
        CommandOutcome jobs = co_await jobsTask;
        if (!self) co_return;
        m_lastRead = std::chrono::steady_clock::now();

        if (status.ok && status.value.is_object()) {
            m_status = std::move(status.value);
            m_lastError.clear();
        } else {
            m_lastError = status.error;
        }
        if (jobs.ok && jobs.value.is_array()) {
            // Jobs come newest first: the first job seen per printer decides.
            QSet<QString> seen;
            QStringList failing;
            for (const auto &job : jobs.value) {
                QString printer = lenient::textFormOr(job, "printer_name");
                if (printer.isEmpty()) printer = lenient::textFormOr(job, "target_printer_id");
                if (printer.isEmpty() || seen.contains(printer)) continue;
                seen.insert(printer);
                const QString state = lenient::textFormOr(job, "state");
                if (state == QLatin1String("FAILED") || state == QLatin1String("WAITING_FOR_PRINTER") ||
                    state == QLatin1String("RETRY_WAIT"))
                    failing << printer;
            }
            m_printersInError = failing;
        }
        emit changed();
    } while (m_again);
    m_reading = false;
}

} // namespace qiro::agent::ui
