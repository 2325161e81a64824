#pragma once

// The cloud's word on which station keys belong to a branch's hubs: what a
// worker checks a hub's proof against before it sends that hub its token.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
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
// A plain request to `baseUrl` with the bearer token (a worker without the
// app's cloud client: tests and their child processes).
HubKeysFetch bareHubKeys(std::function<QString()> baseUrl, std::function<QString()> token);

} // namespace qiro::app::lan
