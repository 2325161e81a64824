#pragma once

#include "core/errors/api_response.h"
#include "features/displays/data/display_models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::displays {

// The display routes under "/v1/vendor/displays". Keeps nothing: every call
// is a request, and answers are read into the display records (a wrong kind
// throws). Nothing is queued offline.
class DisplaysApi {
public:
    explicit DisplaysApi(ApiClient &client) : client_(client) {}

    // One page of the list (the cloud filters by branch and raw connection status).
    QCoro::Task<ApiResponse<std::vector<DigitalDisplay>>>
    getDisplays(std::optional<QString> branchId, std::optional<QString> connectionStatus, int page = 1);
    QCoro::Task<ApiResponse<DigitalDisplay>> getDisplay(QString id);
    QCoro::Task<ApiResponse<DisplaySetupRequirements>> getDisplaySetup(QString id);
    QCoro::Task<ApiResponse<DigitalDisplay>> pairDisplay(std::optional<QString> branchId, std::optional<QString> name,
                                                         QString pairingIdentifier);
    QCoro::Task<ApiResponse<DigitalDisplay>> updateDisplayBasic(QString id, QString name);
    QCoro::Task<ApiResponse<DigitalDisplay>> updateDisplaySetup(QString id, Json body);
    QCoro::Task<ApiResponse<DigitalDisplay>> updateDisplayAppearance(QString id, Json body);
    QCoro::Task<ApiResponse<DigitalDisplay>> updateDisplayMenus(QString id, std::optional<QStringList> branchMenuIds,
                                                                QString menuMode);
    QCoro::Task<ApiResponse<DigitalDisplay>> updateDisplayOverrides(QString id, Json body);
    // The stored picture's data object ("file_url" is what the TV reads).
    QCoro::Task<ApiResponse<Json>> uploadDisplayBackgroundImage(QString id, std::optional<QByteArray> fileBytes,
                                                                std::optional<QString> fileName,
                                                                std::optional<QString> stagedUploadId);
    QCoro::Task<ApiResponse<Json>> regenerateToken(QString id);
    // Sends the wanted state, so a repeated or late request cannot flip it back.
    QCoro::Task<ApiResponse<Json>> setDisplayEnabled(QString id, bool enabled);
    QCoro::Task<ApiResponse<Json>> deleteDisplay(QString id);

private:
    ApiClient &client_;
};

// What the mutations call; the same operations, no cache or queue of its own.
class DisplaysRepository : public DisplaysApi {
public:
    using DisplaysApi::DisplaysApi;
};

} // namespace qiro::app::displays
