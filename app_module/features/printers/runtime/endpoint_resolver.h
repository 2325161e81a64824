#pragma once

// Finds a branch's print agent and proves it is the right one: it answers,
// accepts one of the branch's keys, and belongs to the expected vendor,
// branch and device. Known addresses first, then LAN beacons, the local
// ports and the DNS-SD browse. A key goes to a discovered endpoint only when
// what it advertises names the registered agent.

#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/agent_discovery.h"

#include <QDateTime>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace qiro::app::printers {

class PrintAgentSource;

struct ResolvedAgentEndpoint {
    QString endpoint; // host ":" port
    PrintAgentIdentity identity;
};

struct ResolveOptions {
    std::optional<QStringList> candidateKeys;
    bool allowActiveDiscovery = true;
    std::chrono::milliseconds configuredTimeout{1500};
    std::chrono::milliseconds loopbackTimeout{800};
    std::chrono::milliseconds maxRecoveryBudget{3500};
    // The registered agent's installation id, matched against what a
    // discovered endpoint advertises before any key is sent to it.
    std::optional<QString> expectedInstallationId;
};

class PrintAgentEndpointResolver {
public:
    static constexpr qint64 kVerifiedTtlMs = 45000;
    static constexpr qint64 kUnreachableTtlMs = 30000;

    PrintAgentEndpointResolver(QiroPrintAgentClient client, PrintAgentSource &source,
                               std::shared_ptr<MdnsDiscoveryService> mdns = nullptr,
                               LanProbeDiscovery *lanDiscovery = nullptr, bool desktopPlatform = true);

    QCoro::Task<std::optional<ResolvedAgentEndpoint>>
    resolveVerifiedEndpoint(std::optional<QString> localPairingKey, QString branchId,
                            std::optional<QString> configuredEndpoint, std::optional<int> configuredPort,
                            std::optional<QString> expectedDeviceId, std::optional<QString> vendorId,
                            ResolveOptions options = {});

    // Proves a kept answer again at its own address with its own key, and
    // keeps it from now when the same agent answers; nothing else is asked.
    // Reads only the process-wide kept answers, so it may outlive any
    // resolver. True when the answer was renewed.
    static QCoro::Task<bool> reproveVerifiedEndpoint(QiroPrintAgentClient client, QString branchId,
                                                     std::optional<QString> vendorId,
                                                     std::optional<QString> expectedDeviceId);

    static QString normalizeEndpoint(const QString &value, int defaultPort = 9500);
    static void invalidateVerifiedEndpoint(const QString &branchId, const std::optional<QString> &endpoint = {});
    static void clearCache();
    static bool isLoopback(const QString &endpoint);

    // Loopback ports tried on a desktop (tests point them elsewhere).
    void setLoopbackPorts(std::vector<int> ports) { loopbackPorts_ = std::move(ports); }

private:
    struct Candidate;
    QCoro::Task<std::optional<PrintAgentIdentity>>
    testCandidate(QString endpoint, std::optional<QString> fallbackKey, QString branchId, QStringList keys,
                  std::chrono::milliseconds timeout, std::optional<QString> expectedDevice,
                  std::optional<QString> vendorId, bool checkAdvertised = false);
    QCoro::Task<bool> advertisesExpectedDevice(QString endpoint, std::optional<QString> expectedDevice);

    QiroPrintAgentClient client_;
    PrintAgentSource &source_;
    std::shared_ptr<MdnsDiscoveryService> mdns_;
    LanProbeDiscovery *lan_;
    bool desktop_;
    std::vector<int> loopbackPorts_{9500, 9550, 9551, 9580, 19500};
};

} // namespace qiro::app::printers
