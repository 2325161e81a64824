#include "features/lan/worker/hub_station_keys.h"

#include "common/async/abandoned.h"
#include "common/json/json.h"
#include "common/json/lenient_lists.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/api_path.h"
#include "features/lan/hub/hub_station_proof.h"

#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

using common::json::Json;

std::vector<HubStationKeyRecord> readKeys(const Json &rows) {
    std::vector<HubStationKeyRecord> out;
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
bool cloudAnswered(std::optional<int> status) {
    return status && *status >= 400 && *status < 500 && *status != 408 && *status != 429;
}

} // namespace

HubKeysFetch cloudHubKeys(ApiClient &api) {
    return [&api](QString branchId) -> QCoro::Task<HubKeysAnswer> {
        HubKeysAnswer answer;
        try {
            const QString path = hub_proof::kCloudKeysRoute;
            const Json query = Json::object({{"branch_id", branchId.toStdString()}});
            const std::optional<std::chrono::milliseconds> limit = std::chrono::milliseconds(5000);
            const ApiResponse<> reply = co_await api.get(path, query, true, limit);
            answer.answered = true;
            answer.keys = readKeys(reply.data);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (const AppError &e) {
            answer.answered = cloudAnswered(e.statusCode());
        } catch (const std::exception &) {
            answer.answered = false;
        }
        co_return answer;
    };
}

HubKeysFetch bareHubKeys(std::function<QString()> baseUrl, std::function<QString()> token) {
    auto manager = std::make_shared<QNetworkAccessManager>();
    manager->setProxy(QNetworkProxy::NoProxy);
    return [manager, baseUrl, token](QString branchId) -> QCoro::Task<HubKeysAnswer> {
        HubKeysAnswer answer;
        QString base = baseUrl ? baseUrl() : QString();
        while (base.endsWith(u'/'))
            base.chop(1);
        if (base.isEmpty()) co_return answer;
        QNetworkRequest request(
            QUrl(base + hub_proof::kCloudKeysRoute + QStringLiteral("?branch_id=") + apiQueryValue(branchId)));
        request.setRawHeader("Accept", "application/json");
        if (token) request.setRawHeader("Authorization", "Bearer " + token().toUtf8());
        request.setTransferTimeout(5000);
        QNetworkReply *raw = manager->get(request);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw,
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        co_await qCoro(raw).waitForFinished();
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) {
            qDebug().noquote() << "[LanWorkerClient] The cloud's station keys answered " + QString::number(status);
            answer.answered = cloudAnswered(status == 0 ? std::nullopt : std::optional<int>(status));
            co_return answer;
        }
        try {
            const Json doc = common::json::parseStrict(raw->readAll());
            answer.answered = true;
            answer.keys = readKeys(doc.is_object() && doc.contains("data") ? doc["data"] : doc);
        } catch (const std::exception &) {
            answer.answered = false;
        }
        co_return answer;
    };
}

} // namespace qiro::app::lan
