#pragma once

// The bundle routes of the cloud, through the app's caching client.

#include "core/errors/api_response.h"
#include "features/bundles/data/bundle_models.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qiro::app {

class CachedApiClient;

class BundlesApi {
public:
    static constexpr int kPerPage = 50;
    static inline const QString kPath = QStringLiteral("/v1/vendor/bundles");

    explicit BundlesApi(CachedApiClient &client) : client_(client) {}

    // The query a list page sends, in the cloud's order.
    static Json listQuery(const QString &search, const QString &status, const QString &venueId, int page);

    // One page of the vendor's bundles; "meta" says whether another follows.
    QCoro::Task<ApiResponse<std::vector<Bundle>>> getBundles(QString search, QString status, QString venueId,
                                                             int page = 1);
    using OnFresh = std::function<void(const ApiResponse<Bundle> &)>;
    QCoro::Task<ApiResponse<Bundle>> getBundle(QString id, OnFresh onFresh = {});
    QCoro::Task<ApiResponse<Bundle>> createBundle(Json body);
    QCoro::Task<ApiResponse<Bundle>> updateBundle(QString id, Json body);
    QCoro::Task<ApiResponse<>> deleteBundle(QString id);
    QCoro::Task<ApiResponse<Bundle>> toggleFeatured(QString id, bool featured);
    QCoro::Task<ApiResponse<Bundle>> updateStatus(QString id, QString status);
    QCoro::Task<ApiResponse<Bundle>> duplicateBundle(QString id);
    QCoro::Task<ApiResponse<>> reorderBundles(QStringList ids);

    // The list of a list answer: a bare array, or an object holding one under "data".
    static std::vector<Bundle> bundlesOf(const Json &data);
    // One bundle of an answer: {"data": {...}}, the object itself, or an empty one for no data.
    static Bundle bundleOf(const Json &data);

    CachedApiClient &client() { return client_; }

private:
    CachedApiClient &client_;
};

// The screens read and write through the repository; it adds nothing to the routes.
using BundlesRepository = BundlesApi;

} // namespace qiro::app
