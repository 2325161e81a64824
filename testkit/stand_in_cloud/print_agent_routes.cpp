#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

namespace qiro::testkit {

// Pairing a print agent: the agent registers and polls; the vendor confirms
// the code it shows. The sample owner signs in for the one sample vendor.
void installPrintAgentRoutes(StandInCloud &cloud) {
    PrintAgentPairingOptions options;
    options.vendorOf = [&cloud](const HttpRequest &request) -> std::optional<QString> {
        if (cloud.authenticatedUser(request)) return standin::kVendorId;
        return std::nullopt;
    };
    options.wsUrl = cloud.webSocketUrl().toString();
    options.reverbAppKey = cloud.fake().appKey();
    auto store = installPrintAgentPairingRoutes(cloud.fake(), std::move(options));
    keepStateInDatabase(
        cloud, QStringLiteral("print_agent_pairings"), [store] { return store->snapshot(); },
        [&store](const common::json::Json &saved) { store->restore(saved); });
    // The printer routes list the agents that paired here.
    cloud.setProperty(kPrintAgentPairingStoreProperty, QVariant::fromValue(static_cast<void *>(store.get())));
    cloud.keepAlive(std::move(store));
}

} // namespace qiro::testkit
