#pragma once

// The cloud's QR code routes: pages of codes, every page for a batch, one
// code, create, update, delete, and the claim of a printed label.

#include "core/errors/pagination_meta.h"
#include "core/state/async_state.h"
#include "core/state/state_family.h"
#include "features/qr_codes/data/qr_models.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::qr {

struct QrCodePayload {
    QString name;
    QString type = QStringLiteral("table");
    std::optional<QString> venueId;
    std::optional<QString> branchId;
    std::optional<QString> tableGroupId;
    std::optional<QString> tableId;
    std::optional<QString> presetId;
    std::optional<QrConfig> customConfig;
    QString status = QStringLiteral("active");
    Json toJson() const;
};

struct QrCodeClaimPayload {
    QString code;
    QString type = QStringLiteral("table");
    QString name;
    QString branchId;
    QString tableGroupId;
    QString tableId;
    // Empty values are left out; the code is trimmed.
    Json toJson() const;
};

struct QrCodesBatchPage {
    std::vector<QrCode> codes;
    Json meta = nullptr;
};

class QrCodesRepository {
public:
    explicit QrCodesRepository(ApiClient &api);

    QCoro::Task<QrCodesBatchPage> list(int page);
    // Every page, 50 a page. A failure on any page is thrown: the caller never
    // gets part of the batch as if it were all of it.
    QCoro::Task<std::vector<QrCode>> fetchAll(std::optional<QString> branchId = std::nullopt);
    // One code from the cloud, every time.
    QCoro::Task<QrCode> detail(QString id);
    // One code as the app keeps it: each id is read once and kept (its
    // failure too) until refreshed; this repository's own update and delete
    // of the code refresh it, and so does the app's QR invalidation.
    AsyncState<QrCode> &detailState(const QString &id) { return details_.get(id); }
    QCoro::Task<QrCode> cachedDetail(QString id);
    // Reads the code again (a retry, or the app's QR invalidation for its id).
    void refreshDetail(const QString &id) { details_.invalidate(id); }
    void refreshDetails() { details_.invalidateAll(); }
    // Another account's codes are no one's to see: every kept copy goes.
    void forgetDetails();
    // The shown code lists, told when the app's QR invalidation runs (a write
    // or a delete anywhere): each reads its first page again. A watcher that
    // answers false is gone and is forgotten.
    void watchLists(std::function<bool()> reload);
    void invalidateLists();
    QCoro::Task<QrCode> create(QrCodePayload payload);
    QCoro::Task<QrCode> update(QString id, QrCodePayload payload);
    QCoro::Task<void> remove(QString id);
    QCoro::Task<QrCode> claim(QrCodeClaimPayload payload);
    // The built-in presets and the vendor's own, in the cloud's order; an
    // answer that is not a list reads as none.
    QCoro::Task<std::vector<QrPreset>> listPresets();
    // The presets as the app keeps them: read once (a failure too) and kept
    // until refreshed, as a saved preset does.
    QCoro::Task<std::vector<QrPreset>> cachedPresets();
    QCoro::Task<void> refreshPresets();
    // A saved design; `description` goes only when it is not blank.
    QCoro::Task<QrPreset> createPreset(QString name, std::optional<QString> description, bool isDefault,
                                       QrConfig config);

private:
    ApiClient &api_;
    StateFamily<QString, AsyncState<QrCode>> details_;
    std::unique_ptr<AsyncState<std::vector<QrPreset>>> presets_;
    std::vector<std::function<bool()>> listWatchers_;
};

} // namespace qiro::app::qr
