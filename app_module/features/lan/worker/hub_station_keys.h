#pragma once

// The cloud's word on which station keys belong to a branch's hubs: what a
// worker checks a hub's proof against before it sends that hub its token.

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::lan {

// One station the cloud lists for the branch.
struct HubStationKeyRecord {
    QString deviceId;
    QString publicKey; // base64
    QString installationId;
};

struct HubKeysAnswer {
    // False: the cloud could not be asked (no answer, 5xx, 408, 429). A worker
    // then trusts only the key of the hub it proved before.
    bool answered = false;
    std::vector<HubStationKeyRecord> keys;
};

using HubKeysFetch = std::function<QCoro::Task<HubKeysAnswer>(QString branchId)>;

// Through the app's cloud client, with the session's token.
HubKeysFetch cloudHubKeys(ApiClient &api);

// The stations of the cloud's answer ("data"), rows without a device or key left out.
std::vector<HubStationKeyRecord> hubKeysOf(const common::json::Json &rows);
// Whether an HTTP status is the cloud's own refusal (no key vouched for), not the network's.
bool hubKeysAnswered(std::optional<int> status);

} // namespace qiro::app::lan
