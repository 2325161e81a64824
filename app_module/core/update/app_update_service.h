#pragma once

#include "common/update/key_list_floor.h"
#include "common/update/qiro_release.h"
#include "core/update/app_update_info.h"
#include "core/update/update_download.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

namespace qiro::app {

class ApiClient;

// The installation the service checks for.
struct InstalledApp {
    QString version;
    int buildNumber = 1;
};

// The service layer of the app's own update: asks the cloud for a release,
// accepts one only with signed metadata that verifies for this platform,
// downloads and stages the package, and checks a staged package again.
class AppUpdateService {
public:
    AppUpdateService(ApiClient &api, UpdateFileStore &files, common::update::QiroRelease release,
                     common::update::KeyListFloor floor, InstalledApp installed);

    QCoro::Task<AppUpdateInfo> checkForUpdate(QString channel);
    QCoro::Task<StagedDownloadResult> downloadAndStageUpdate(UpdateDownloadCancelToken &token, AppUpdateInfo release,
                                                             DownloadProgress progress);
    // Whether the staged package is still the signed one: metadata, floor,
    // size and digest all checked again.
    bool verifyStagedRecord(const StagedUpdateRecord &record);
    QUrl resolveEffectiveDownloadUri(const QString &downloadUrl) const;
    // The browser fallback: only for a verified release and an allowed address.
    bool mayOpenInBrowser(const AppUpdateInfo &release) const;

    // The cross-check of one answer; public for tests.
    common::json::Json signedInfo(common::json::Json answer, const QString &channel);

    const common::update::QiroRelease &release() const { return release_; }
    common::update::KeyListFloor &floor() { return floor_; }
    UpdateFileStore &files() { return files_; }
    const InstalledApp &installed() const { return installed_; }

private:
    [[noreturn]] void refuse() const;
    void acceptKeyList(const common::json::Json &keyList);

    ApiClient &api_;
    UpdateFileStore &files_;
    common::update::QiroRelease release_;
    common::update::KeyListFloor floor_;
    InstalledApp installed_;
};

} // namespace qiro::app
