#pragma once

// The stand-in cloud's printer side for the app: the vendor's print agents
// (those that paired through the pairing routes), the printers they report in
// their heartbeats, routing rules and the cloud print request.

#include "common/json/json.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qiro::testkit {

class StandInCloud;
class PrintAgentPairingStore;

// Where the pairing installer leaves its store on the cloud object.
inline constexpr const char *kPrintAgentPairingStoreProperty = "qiroPrintAgentPairingStore";

struct StandInPrinterState {
    struct Printer {
        QString id; // the agent's own printer id
        QString name;
        QString endpointType = QStringLiteral("network");
        bool enabled = true;
        bool reachable = true;
    };
    // The printers a device reported, by device id.
    std::map<QString, std::vector<Printer>> printers;
    std::map<QString, qint64> lastSeenMs;
    std::map<QString, QString> appVersions;
    std::map<QString, QString> names; // names given by the app at pairing
    std::set<QString> removed;        // devices the vendor removed
    std::vector<common::json::Json> rules;
    std::map<QString, common::json::Json> printRequests; // idempotency key -> answer
    int printRequestCount = 0;
    int nextRule = 1;
    // Jobs a print request made, by device id, until that agent fetches them.
    std::map<QString, std::vector<common::json::Json>> pendingJobs;
    // Every job made so far, and the events agents reported for them ({"job_id", ...}).
    std::vector<common::json::Json> jobs;
    std::vector<common::json::Json> jobEvents;
    // The receipt templates the agents fetch (the cloud's form).
    std::vector<common::json::Json> templates;
};

// Installs the routes; the pairing routes must be installed first.
void installPrinterRoutes(StandInCloud &cloud);
// The routes' state (tests: reported printers, rules, print requests).
StandInPrinterState &standInPrinterState(StandInCloud &cloud);
PrintAgentPairingStore *standInPairingStore(StandInCloud &cloud);
// An agent opens a pairing session as the real agent does; answers the code it would show.
QString standInRegisterAgent(StandInCloud &cloud, const QString &installationId, const QString &deviceName,
                             const QString &localIp, int localPort, const QString &localPairingKey);
// The printers a device reports, as its heartbeat would bring them (online now).
void standInReportPrinters(StandInCloud &cloud, const QString &deviceId,
                           std::vector<StandInPrinterState::Printer> printers);
// Adds or replaces (by id) a receipt template and tells every paired agent
// its configuration changed, as the cloud does after an edit.
void standInSaveReceiptTemplate(StandInCloud &cloud, const common::json::Json &receiptTemplate);
// The paired device whose access token the request carries, if any.
std::optional<QString> standInDeviceOf(StandInCloud &cloud, const QByteArray &authorization);
// The app's printer record id of an agent's printer.
QString standInPrinterId(const QString &deviceId, const QString &agentPrinterId);

} // namespace qiro::testkit
