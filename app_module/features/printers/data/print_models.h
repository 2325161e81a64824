#pragma once

// The app's printing records: routing rules, the printers of paired agents and
// the agent devices, as the cloud, the LAN hub and local storage hold them.

#include "common/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app::printers {

using Json = common::json::Json;
using OptText = std::optional<QString>;

// Which printer prints which ticket for which orders.
struct PrintRoutingRuleModel {
    QString id;
    QString vendorId;
    QString branchId;
    QString printerId; // the app's printer record id
    OptText deviceId;
    OptText agentPrinterId;
    OptText printerName;
    OptText templateId;
    OptText templateKind;
    QStringList fulfillmentTypes; // empty matches every order
    QStringList orderSources;     // empty matches every order
    int copies = 1;
    bool isActive = true;
    bool printOnPaid = false;
    QString paidPrintBehavior = QStringLiteral("both");

    static PrintRoutingRuleModel fromJson(const Json &json);
    Json toJson() const;

    bool hasSameRoutingSignature(const PrintRoutingRuleModel &other) const;
    static QStringList normalizeStringList(const QStringList &values);
    static OptText normalizeTemplateKind(const OptText &kind);

    bool operator==(const PrintRoutingRuleModel &) const = default;
};

// A printer of a paired agent as the app keeps it. The agent's local pairing
// key is read but never written: it lives in secure storage only.
struct PrintAgentPrinterModel {
    QString id;
    QString deviceId;
    QString name;
    OptText deviceName;
    OptText deviceLocalIp;
    OptText deviceLocalPairingKey;
    OptText branchId;
    OptText branchName;
    OptText agentPrinterId;
    OptText endpointType;
    bool isActive = true;
    bool isDefault = false;

    static PrintAgentPrinterModel fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const PrintAgentPrinterModel &) const = default;
};

// A printer as an agent device reports it. Read only.
struct AgentPrinterInfo {
    OptText id;
    QString role = QStringLiteral("cashier");
    QString name = QStringLiteral("چاپگر");
    OptText endpointType;
    OptText paperProfile;
    bool reachable = true;
    bool enabled = true;

    static AgentPrinterInfo fromJson(const Json &json);

    bool operator==(const AgentPrinterInfo &) const = default;
};

// One paired print agent device with the printers it reports.
struct PrintAgentDeviceModel {
    QString id;
    QString vendorId;
    QString branchId;
    QString name = QStringLiteral("سرویس چاپ");
    OptText branchName;
    OptText platform;
    OptText appVersion;
    OptText installationId;
    OptText localIp;
    std::optional<int> localPort;
    OptText mdnsName;
    OptText localPairingKey;
    std::vector<AgentPrinterInfo> printers;
    bool isOnline = false;
    bool isActive = true;
    std::optional<QDateTime> lastSeenAt;
    std::optional<QDateTime> createdAt;

    static PrintAgentDeviceModel fromJson(const Json &json);
    // Without the pairing key and the printer list.
    Json registryJson() const;

    bool operator==(const PrintAgentDeviceModel &) const = default;
};

} // namespace qiro::app::printers
