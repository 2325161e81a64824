/*
 * Turns the cloud's answer about a branch's stations into key records and tells a real answer from
 * a failed request. A worker uses that difference: an answer, even an empty one, decides which
 * keys count, while a failure lets it fall back on a key it saw proved before.
 */
#include "features/lan/worker/hub_station_keys.h"

#include "common/async/abandoned.h"
#include "common/json/json.h"
#include "common/json/lenient_lists.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "features/lan/hub/hub_station_proof.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {

using common::json::Json;

std::vector<HubStationKeyRecord> hubKeysOf(const Json &rows) {
    std::vector<HubStationKeyRecord> out;
    // Anything but an array gives an empty list and no error. The installation id may stay empty;
    // the other two fields may not.
    if (!rows.is_array()) return out;
    for (const Json &row : rows) {
        HubStationKeyRecord k;
        k.deviceId = lenient::textOr(row, "device_id");
        k.publicKey = lenient::textOr(row, "public_key");
        k.installationId = lenient::textOr(row, "installation_id");
        if (!k.deviceId.isEmpty() && !k.publicKey.isEmpty()) out.push_back(std::move(k));
    }
    return out;
}

// A refusal is an answer (no key is vouched for); anything else may be the network.
bool hubKeysAnswered(std::optional<int> status) {
    // So 403 counts as an answer, while 429, 503 and a missing status do not.
    return status && *status >= 400 && *status < 500 && *status != 408 && *status != 429;
}

HubKeysFetch cloudHubKeys(ApiClient &api) {
    // The client is captured by reference and must outlive the returned function.
    return [&api](QString branchId) -> QCoro::Task<HubKeysAnswer> {
        HubKeysAnswer answer;
        try {
            const QString path = hub_proof::kCloudKeysRoute;
            const Json query = Json::object({{"branch_id", branchId.toStdString()}});
            const std::optional<std::chrono::milliseconds> limit = std::chrono::milliseconds(5000);
            const ApiResponse<> reply = co_await api.get(path, query, true, limit);
            answer.answered = true;
            answer.keys = hubKeysOf(reply.data);
        } catch (const common::WaitAbandoned &) {
            // Rethrown ahead of the general handler, so an abandoned wait isn't reported as an
            // absent cloud.
            throw;
        } catch (const AppError &e) {
            answer.answered = hubKeysAnswered(e.statusCode());
        } catch (const std::exception &) {
            answer.answered = false;
        }
        co_return answer;
    };
}

} // namespace qiro::app::lan
