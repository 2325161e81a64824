#pragma once

// The one entry of every print of an order: settles the attempt id, gates on
// the order's status, joins a print of the same order in flight, hands the
// order to the LAN hub on a worker, else sends one job per matching rule to
// the branch's verified agents and what they did not take to the cloud.

#include "features/printers/domain/order_printing.h"
#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/endpoint_resolver.h"
#include "features/printers/runtime/print_deduplicator.h"
#include "features/printers/runtime/print_job_envelope.h"
#include "features/printers/runtime/print_outcomes.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class InteractionTracker;
}

namespace qiro::app::printers {

class PrintAgentSource;
class PrintRoutingEngine;

// The LAN worker's view of its hub, as printing needs it.
class HubPrintClient {
public:
    virtual ~HubPrintClient() = default;
    virtual bool isConnected() const = 0;
    virtual QString hubName() const = 0;
    virtual QCoro::Task<PrintResult> requestHubPrint(QString orderId, QString attemptId,
                                                     std::optional<QStringList> eligiblePrinterIds, bool force,
                                                     orders::Order order, std::optional<QString> preferredDeviceId) = 0;
};

struct PrintOrderOptions {
    QString attemptId;
    std::optional<QStringList> eligiblePrinterIds;
    bool force = false;
    QString preferredDeviceId;
    bool printOnPaid = false;
    QString stage = QStringLiteral("confirmed");
};

struct GroupDispatchResult {
    int accepted = 0;
    int suppressed = 0;
    int failed = 0;
    QStringList jobIds;
    QStringList acceptedDestinations;
    QStringList failedDestinations;
    QStringList suppressedDestinations;
    bool authFailure = false;
    bool uncertain = false;
    std::optional<QString> authMessage;
};

class PrintOrchestrator final : public OrderPrinting {
public:
    struct Deps {
        QiroPrintAgentClient client;
        PrintAgentSource &source;
        PrintDeduplicator &deduplicator;
        HubPrintClient *hub = nullptr;
        std::shared_ptr<MdnsDiscoveryService> mdns;
        LanProbeDiscovery *lanDiscovery = nullptr;
        bool desktopPlatform = true;
        std::function<std::optional<QString>(const orders::Order &)> storeName;
        std::function<std::optional<QString>(const orders::Order &)> venueName;
        std::function<std::optional<QString>(const orders::Order &)> branchName;
        std::function<std::optional<QString>()> vendorId;
        std::function<bool()> isPrintStationOrHub;
        InteractionTracker *tracker = nullptr;
        // Readiness for evaluateOrder; may be null (then "no agent").
        PrintRoutingEngine *readiness = nullptr;
        // Keeps each result that is recorded as a usage event, for the order's
        // screens; may be null.
        PrintOutcomeBook *outcomes = nullptr;
        // Told each job an agent took, to follow what becomes of it; may be unset.
        std::function<void(AcceptedPrintJob)> onJobAccepted;
        // Told each job the cloud queued for an order it took; may be unset.
        std::function<void(QueuedCloudJob)> onCloudJobQueued;
        // Times the forced re-list of agents; the system clock when null.
        common::Clock *clock = nullptr;
        // How soon after a print its agent is proved again (tests shorten it).
        std::chrono::milliseconds agentReproofAfter{PrintAgentEndpointResolver::kVerifiedTtlMs - 10000};
    };

    // The forced re-list of a branch's agents, when no agent answered, waits this long at most.
    static constexpr std::chrono::milliseconds kForcedRelistLimit{2000};

    explicit PrintOrchestrator(Deps deps);
    ~PrintOrchestrator() override;

    static bool isApprovedStatus(const QString &status);
    static QString resolveCanonicalTemplateKind(const PrintRoutingRuleModel &rule, const orders::Order &order);
    QString resolveCanonicalPrinterKey(const PrintRoutingRuleModel &rule,
                                       const std::map<QString, PrintAgentPrinterModel> &printers) const;

    QCoro::Task<PrintResult> printOrder(orders::Order order, PrintOrderOptions options = {});
    // A worker station's hub, once the LAN services exist.
    void setHubClient(HubPrintClient *hub) { deps_.hub = hub; }

    QCoro::Task<std::optional<PrintResult>> handleOrderPlaced(orders::Order order, bool offline) override;
    QCoro::Task<std::optional<PrintResult>> handleOrderPaidPending(orders::Order order) override;
    QCoro::Task<> handleOrderStatusChanged(orders::Order order, bool offline, QString newStatus) override;
    // The same decision, with the print's result (none when this device does not print).
    QCoro::Task<std::optional<PrintResult>> printOnStatusChange(orders::Order order, bool offline, QString newStatus);
    QCoro::Task<PrintResult> printManual(orders::Order order, QString attemptId) override;
    // The order's branch is evaluated first; a ready branch hands its
    // devices, printers and rules to the order's check, so that check loads
    // nothing again.
    QCoro::Task<PrintReadinessEvaluation> evaluateOrder(orders::Order order) override;
    // The branch's readiness, a ready answer kept for kBranchReadinessAge at
    // most; a rule, printer or agent change drops it through these.
    QCoro::Task<PrintReadinessEvaluation> evaluateBranch(QString branchId);
    void invalidateBranchReadiness(const QString &branchId);
    void invalidateAllBranchReadiness();
    // As long as the resolver trusts a verified agent address.
    static constexpr std::chrono::seconds kBranchReadinessAge{45};
    PrintOutcomeBook *printOutcomes() const override { return deps_.outcomes; }

    QCoro::Task<std::optional<PrintResult>> handleLanHubOrderReceived(orders::Order order);
    QCoro::Task<PrintResult> handleWorkerPrintRequest(orders::Order order, PrintOrderOptions options);

    QCoro::Task<PrintResult> triggerCloudPrint(orders::Order order, bool force, QString attemptId,
                                               bool hasMatchedLocalRules,
                                               std::optional<QStringList> permittedPrinterIds);
    QCoro::Task<GroupDispatchResult> dispatchGroupRules(QString address, orders::Order order,
                                                        std::vector<PrintRoutingRuleModel> rules, QString attemptId,
                                                        QiroPrintAgentClient client, std::optional<QString> key,
                                                        bool force, std::map<QString, PrintAgentPrinterModel> printers,
                                                        std::optional<QString> reportedDeviceId, QString stage);

    // The branch's agent as the local route would reach it (its address and
    // key), without a search of the network; none while it is out of reach.
    QCoro::Task<std::optional<AgentAt>> locateAgent(QString branchId);

    PrintAgentEndpointResolver &resolver() { return resolver_; }

    // While tickets keep coming, an agent a print reached is proved again
    // before the resolver's kept answer runs out (Deps::agentReproofAfter),
    // so a ticket does not wait for that check; after kKeepAgentProvedFor
    // without a print the next one checks for itself.
    static constexpr std::chrono::minutes kKeepAgentProvedFor{10};
    PrintDeduplicator &deduplicator() { return deps_.deduplicator; }

private:
    QCoro::Task<PrintResult> guardedPrint(orders::Order order, PrintOrderOptions options, QString attemptId);
    QCoro::Task<PrintResult> stationPrint(orders::Order order, PrintOrderOptions options, QString attemptId);
    bool keepRule(const PrintRoutingRuleModel &rule, const orders::Order &order, const PrintOrderOptions &options);
    void track(const orders::Order &order, const QString &attemptId, const PrintResult &result);
    std::optional<QString> orderVendor(const orders::Order &order) const;
    bool registryMode() const;

    void keepAgentProved(const QString &key, std::function<QCoro::Task<void>()> reproof);
    void reproveAgents();

    Deps deps_;
    PrintAgentEndpointResolver resolver_;
    std::unique_ptr<QTimer> reproofTimer_;
    std::map<QString, std::function<QCoro::Task<void>()>> reproofs_;
    std::chrono::steady_clock::time_point lastAgentPrint_;
    struct KeptReadiness {
        PrintReadinessEvaluation evaluation;
        std::chrono::steady_clock::time_point at;
    };
    std::map<QString, KeptReadiness> branchReadiness_;
    // Moves on every drop: an evaluation that ran across one is not kept.
    quint64 readinessGeneration_ = 0;
};

} // namespace qiro::app::printers
