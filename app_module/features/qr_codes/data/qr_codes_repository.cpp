/*
 * Talks to the vendor's QR code and preset routes and turns the answers into typed objects. Plain
 * calls such as list() and create() go to the server every time, while cachedDetail() and
 * cachedPresets() keep their result for later readers. update() and remove() keep the cached
 * details in step with the server. Lists elsewhere register a reload function through
 * watchLists(), and invalidateLists() runs them; the writes here do not call it themselves.
 */
#include "features/qr_codes/data/qr_codes_repository.h"

#include "core/errors/api_response.h"
#include "core/networking/api_client.h"
#include "core/networking/api_path.h"

namespace qiro::app::qr {

namespace {

const QString kQrPath = QStringLiteral("/v1/vendor/qr-codes");
const QString kPresetsPath = QStringLiteral("/v1/vendor/qr-presets");

std::string qrRepoStd(const QString &t) { return t.toStdString(); }

// An unset or empty value leaves the key out altogether, so the server gets neither null nor an
// empty string.
void putIfSet(Json &j, const char *key, const std::optional<QString> &v) {
    if (v && !v->isEmpty()) j[key] = qrRepoStd(*v);
}

// Anything but a JSON array, null included, gives an empty list instead of an error.
std::vector<QrCode> codesOf(const Json &data) {
    std::vector<QrCode> out;
    if (!data.is_array()) return out;
    for (const Json &item : data)
        out.push_back(QrCode::fromJson(item));
    return out;
}

} // namespace

Json QrCodePayload::toJson() const {
    Json j = Json::object({{"name", qrRepoStd(name)}, {"type", qrRepoStd(type)}});
    putIfSet(j, "venue_id", venueId);
    putIfSet(j, "branch_id", branchId);
    putIfSet(j, "table_group_id", tableGroupId);
    putIfSet(j, "table_id", tableId);
    j["status"] = qrRepoStd(status);
    // The design keys, when set, follow the code's own fields.
    putIfSet(j, "qr_preset_id", presetId);
    if (customConfig) j["custom_config"] = customConfig->toJson();
    return j;
}

Json QrCodeClaimPayload::toJson() const {
    // The code is trimmed, so " AB12 " is sent as "AB12".
    Json j = Json::object({{"code", qrRepoStd(code.trimmed())}, {"type", qrRepoStd(type)}});
    putIfSet(j, "name", name);
    putIfSet(j, "branch_id", branchId);
    putIfSet(j, "table_group_id", tableGroupId);
    putIfSet(j, "table_id", tableId);
    return j;
}

// The family makes one state per id on demand, and that state loads through detail(). The loaders
// capture this, so the states must not be used after the repository.
QrCodesRepository::QrCodesRepository(ApiClient &api)
    : api_(api), details_([this](const QString &id) {
          return std::make_unique<AsyncState<QrCode>>(
              [this, id]() -> QCoro::Task<QrCode> { co_return co_await detail(id); });
      }) {}

// Drops the details and the presets together; the next cached read of either loads afresh.
void QrCodesRepository::forgetDetails() {
    details_.clear();
    presets_.reset();
}

// The first call creates the state, and later calls share it and its result until forgetDetails().
QCoro::Task<std::vector<QrPreset>> QrCodesRepository::cachedPresets() {
    if (!presets_)
        presets_ = std::make_unique<AsyncState<std::vector<QrPreset>>>(
            [this]() -> QCoro::Task<std::vector<QrPreset>> { co_return co_await listPresets(); });
    // Named first: the state outlives this read.
    AsyncState<std::vector<QrPreset>> &kept = *presets_;
    co_return co_await kept.future();
}

QCoro::Task<void> QrCodesRepository::refreshPresets() {
    // Nothing has been read yet, so there is nothing to renew; the first cachedPresets() will load
    // current data anyway.
    if (!presets_) co_return;
    AsyncState<std::vector<QrPreset>> &kept = *presets_;
    co_await kept.refresh();
}

void QrCodesRepository::watchLists(std::function<bool()> reload) { listWatchers_.push_back(std::move(reload)); }

// Runs each watcher once and keeps those that return true; false means the list is gone. If A
// returns true and registers C while B returns false, A and C remain.
void QrCodesRepository::invalidateLists() {
    // Taken out first: a list reloading may start watching meanwhile.
    std::vector<std::function<bool()>> watchers = std::move(listWatchers_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before reloads
    // can add to it.
    listWatchers_.clear();
    std::vector<std::function<bool()>> kept;
    for (std::function<bool()> &reload : watchers)
        if (reload && reload()) kept.push_back(std::move(reload));
    for (std::function<bool()> &added : listWatchers_)
        kept.push_back(std::move(added));
    listWatchers_ = std::move(kept);
}

QCoro::Task<QrCode> QrCodesRepository::cachedDetail(QString id) {
    // Named first: the family's entry outlives this read.
    AsyncState<QrCode> &entry = details_.get(id);
    co_return co_await entry.future();
}

QCoro::Task<QrCodesBatchPage> QrCodesRepository::list(int page) {
    // Every code of the vendor: the venue's own have no branch.
    const Json query = Json::object({{"page", page}});
    const ApiResponse<> answer = co_await api_.get(kQrPath, query);
    co_return QrCodesBatchPage{codesOf(answer.data), answer.meta};
}

QCoro::Task<std::vector<QrCode>> QrCodesRepository::fetchAll(std::optional<QString> branchId) {
    std::vector<QrCode> all;
    // The limit keeps a wrong page count from looping without end: 200 pages of 50 allow up to
    // 10,000 codes.
    for (int page = 1; page <= 200; ++page) {
        Json query = Json::object({{"page", page}, {"per_page", 50}});
        if (branchId && !branchId->isEmpty()) query["branch_id"] = qrRepoStd(*branchId);
        const ApiResponse<> answer = co_await api_.get(kQrPath, query);
        const std::vector<QrCode> codes = codesOf(answer.data);
        all.insert(all.end(), codes.begin(), codes.end());
        const PaginationMeta meta = PaginationMeta::fromJson(answer.meta);
        // With a last page of 3 the loop asks for pages 1, 2 and 3 and stops. When the answer
        // names no last page, the first one is taken as the whole list.
        if (!meta.lastPage || page >= *meta.lastPage) break;
    }
    co_return all;
}

QCoro::Task<QrCode> QrCodesRepository::detail(QString id) {
    // The id goes through apiPathSegment() before it joins the path, here and in update() and
    // remove().
    const QString path = kQrPath + u'/' + apiPathSegment(id);
    const ApiResponse<> answer = co_await api_.get(path);
    co_return QrCode::fromJson(answer.data);
}

QCoro::Task<QrCode> QrCodesRepository::create(QrCodePayload payload) {
    const Json body = payload.toJson();
    const ApiResponse<> answer = co_await api_.post(kQrPath, body);
    co_return QrCode::fromJson(answer.data);
}

QCoro::Task<QrCode> QrCodesRepository::update(QString id, QrCodePayload payload) {
    const Json body = payload.toJson();
    const QString path = kQrPath + u'/' + apiPathSegment(id);
    const ApiResponse<> answer = co_await api_.put(path, body);
    QrCode updated = QrCode::fromJson(answer.data);
    // A kept copy shows the saved code at once.
    if (AsyncState<QrCode> *kept = details_.find(id)) kept->setData(updated);
    co_return updated;
}

QCoro::Task<void> QrCodesRepository::remove(QString id) {
    const QString path = kQrPath + u'/' + apiPathSegment(id);
    co_await api_.del(path);
    // Comes after the request, so a DELETE that throws leaves the cached detail in place.
    details_.remove(id);
}

QCoro::Task<QrCode> QrCodesRepository::claim(QrCodeClaimPayload payload) {
    const Json body = payload.toJson();
    const QString path = kQrPath + QStringLiteral("/claim");
    const ApiResponse<> answer = co_await api_.post(path, body);
    co_return QrCode::fromJson(answer.data);
}

// Always asks the server; cachedPresets() wraps this call for readers content with a kept copy.
QCoro::Task<std::vector<QrPreset>> QrCodesRepository::listPresets() {
    const ApiResponse<> answer = co_await api_.get(kPresetsPath);
    std::vector<QrPreset> out;
    if (answer.data.is_array())
        for (const Json &item : answer.data)
            out.push_back(QrPreset::fromJson(item));
    co_return out;
}

// Name and description are trimmed, and a description of nothing but spaces is left out. The
// default flag and the design are sent in every case. The kept presets are not touched, so
// refreshPresets() is what brings the new one into them.
QCoro::Task<QrPreset> QrCodesRepository::createPreset(QString name, std::optional<QString> description, bool isDefault,
                                                      QrConfig config) {
    Json body = Json::object({{"name", qrRepoStd(name.trimmed())}});
    if (description && !description->trimmed().isEmpty()) body["description"] = qrRepoStd(description->trimmed());
    body["is_default"] = isDefault;
    body["config"] = config.toJson();
    const ApiResponse<> answer = co_await api_.post(kPresetsPath, body);
    co_return QrPreset::fromJson(answer.data);
}

} // namespace qiro::app::qr
