#include "features/displays/data/displays_api.h"

#include "common/json/lenient_lists.h"
#include "core/networking/api_client.h"
#include "core/networking/api_path.h"

#include <stdexcept>

namespace qiro::app::displays {

namespace lenient = common::json::lenient;

namespace {

const QString kDisplays = QStringLiteral("/v1/vendor/displays");

// An answer without its record fails like one of the wrong shape.
constexpr lenient::Refuse kRefuseData = lenient::refuseAsJsonError;
constexpr lenient::NoData kRecordRequired = lenient::NoData::refused;

// The display an answer carries under "data".
ApiResponse<DigitalDisplay> displayAnswer(const ApiResponse<> &answer) {
    return answer.withData(
        DigitalDisplay::fromJson(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired)));
}

std::optional<QString> trimmedOrNone(const std::optional<QString> &v) {
    if (!v || v->trimmed().isEmpty()) return std::nullopt;
    return v->trimmed();
}

} // namespace

QCoro::Task<ApiResponse<std::vector<DigitalDisplay>>>
DisplaysApi::getDisplays(std::optional<QString> branchId, std::optional<QString> connectionStatus, int page) {
    Json query = Json::object({{"page", page}});
    if (branchId) query["branch_id"] = branchId->toStdString();
    if (connectionStatus) query["connection_status"] = connectionStatus->toStdString();
    const QString path = kDisplays;
    const ApiResponse<> answer = co_await client_.get(path, query);
    Json list = Json::array();
    if (answer.data.is_array())
        list = answer.data;
    else if (answer.data.is_object() && answer.data.contains("data") && answer.data["data"].is_array())
        list = answer.data["data"];
    std::vector<DigitalDisplay> out;
    for (const Json &e : list)
        if (e.is_object()) out.push_back(DigitalDisplay::fromJson(e));
    co_return answer.withData(std::move(out));
}

QCoro::Task<ApiResponse<DigitalDisplay>> DisplaysApi::getDisplay(QString id) {
    const QString path = kDisplays + u'/' + apiPathSegment(id);
    const Json query = Json::object();
    const ApiResponse<> answer = co_await client_.get(path, query);
    const Json data = answer.data.is_object() ? answer.data : Json::object();
    co_return answer.withData(DigitalDisplay::fromJson(data));
}

QCoro::Task<ApiResponse<DisplaySetupRequirements>> DisplaysApi::getDisplaySetup(QString id) {
    const QString path = kDisplays + u'/' + apiPathSegment(id) + QStringLiteral("/setup");
    const Json query = Json::object();
    const ApiResponse<> answer = co_await client_.get(path, query);
    co_return answer.withData(
        DisplaySetupRequirements::fromJson(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired)));
}

QCoro::Task<ApiResponse<DigitalDisplay>>
DisplaysApi::pairDisplay(std::optional<QString> branchId, std::optional<QString> name, QString pairingIdentifier) {
    Json body = Json::object({{"pairing_identifier", pairingIdentifier.toStdString()}});
    if (auto n = trimmedOrNone(name)) body["name"] = n->toStdString();
    if (auto b = trimmedOrNone(branchId)) body["branch_id"] = b->toStdString();
    const QString path = kDisplays + QStringLiteral("/pair");
    const ApiResponse<> answer = co_await client_.post(path, body);
    const Json data = answer.data.is_object() ? answer.data : Json::object();
    const Json display = data.contains("display") && data["display"].is_object() ? data["display"] : data;
    co_return answer.withData(DigitalDisplay::fromJson(display));
}

QCoro::Task<ApiResponse<DigitalDisplay>> DisplaysApi::updateDisplayBasic(QString id, QString name) {
    const Json body = Json::object({{"name", name.trimmed().toStdString()}});
    const QString path = kDisplays + u'/' + apiPathSegment(id);
    co_return displayAnswer(co_await client_.patch(path, body));
}

QCoro::Task<ApiResponse<DigitalDisplay>> DisplaysApi::updateDisplaySetup(QString id, Json body) {
    const QString path = kDisplays + u'/' + apiPathSegment(id) + QStringLiteral("/setup");
    co_return displayAnswer(co_await client_.patch(path, body));
}

QCoro::Task<ApiResponse<DigitalDisplay>> DisplaysApi::updateDisplayAppearance(QString id, Json body) {
    const QString path = kDisplays + u'/' + apiPathSegment(id) + QStringLiteral("/appearance");
    co_return displayAnswer(co_await client_.put(path, body));
}

QCoro::Task<ApiResponse<DigitalDisplay>>
DisplaysApi::updateDisplayMenus(QString id, std::optional<QStringList> branchMenuIds, QString menuMode) {
    Json body = Json::object({{"menu_mode", menuMode.toStdString()}});
    if (branchMenuIds) {
        Json ids = Json::array();
        for (const QString &m : *branchMenuIds)
            ids.push_back(m.toStdString());
        body["branch_menu_ids"] = ids;
    }
    const QString path = kDisplays + u'/' + apiPathSegment(id) + QStringLiteral("/menus");
    co_return displayAnswer(co_await client_.put(path, body));
}

QCoro::Task<ApiResponse<DigitalDisplay>> DisplaysApi::updateDisplayOverrides(QString id, Json body) {
    const QString path = kDisplays + u'/' + apiPathSegment(id) + QStringLiteral("/overrides");
    co_return displayAnswer(co_await client_.put(path, body));
}

QCoro::Task<ApiResponse<Json>> DisplaysApi::uploadDisplayBackgroundImage(QString id,
                                                                         std::optional<QByteArray> fileBytes,
                                                                         std::optional<QString> fileName,
                                                                         std::optional<QString> stagedUploadId) {
    const QString path = kDisplays + u'/' + apiPathSegment(id) + QStringLiteral("/background-image");
    if (stagedUploadId && !stagedUploadId->isEmpty()) {
        const Json body = Json::object({{"staged_upload_id", stagedUploadId->toStdString()}});
        const ApiResponse<> answer = co_await client_.post(path, body);
        co_return answer.withData(answer.data.is_object() ? answer.data : Json(Json::object()));
    }
    if (!fileBytes) throw std::invalid_argument("Either stagedUploadId or fileBytes must be provided");
    const QString field = QStringLiteral("image");
    const QString name = fileName.value_or(QStringLiteral("background.webp"));
    const QByteArray bytes = *fileBytes;
    const QMap<QString, QString> fields;
    const ApiResponse<> answer = co_await client_.postMultipart(path, bytes, field, name, fields);
    co_return answer.withData(answer.data.is_object() ? answer.data : Json(Json::object()));
}

QCoro::Task<ApiResponse<Json>> DisplaysApi::regenerateToken(QString id) {
    const QString path = kDisplays + u'/' + apiPathSegment(id) + QStringLiteral("/regenerate-token");
    const Json none;
    const ApiResponse<> answer = co_await client_.post(path, none);
    co_return answer.withData(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired));
}

QCoro::Task<ApiResponse<Json>> DisplaysApi::setDisplayEnabled(QString id, bool enabled) {
    const QString path = kDisplays + u'/' + apiPathSegment(id) + QStringLiteral("/disable");
    const Json body = Json::object({{"disabled", !enabled}});
    const ApiResponse<> answer = co_await client_.post(path, body);
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> DisplaysApi::deleteDisplay(QString id) {
    const QString path = kDisplays + u'/' + apiPathSegment(id);
    const Json none;
    const ApiResponse<> answer = co_await client_.del(path, none);
    co_return answer;
}

} // namespace qiro::app::displays
