#pragma once

// The cloud's QR code routes: pages of codes, every page for a batch, one
// code, create, update, delete, and the claim of a printed label.

#include "core/errors/pagination_meta.h"
#include "features/qr_codes/data/qr_models.h"

#include <QCoro/QCoroTask>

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
    explicit QrCodesRepository(ApiClient &api) : api_(api) {}

    QCoro::Task<QrCodesBatchPage> list(int page);
    // Every page, 50 a page. A failure on any page is thrown: the caller never
    // gets part of the batch as if it were all of it.
    QCoro::Task<std::vector<QrCode>> fetchAll(std::optional<QString> branchId = std::nullopt);
    QCoro::Task<QrCode> detail(QString id);
    QCoro::Task<QrCode> create(QrCodePayload payload);
    QCoro::Task<QrCode> update(QString id, QrCodePayload payload);
    QCoro::Task<void> remove(QString id);
    QCoro::Task<QrCode> claim(QrCodeClaimPayload payload);
    // The built-in presets and the vendor's own, in the cloud's order; an
    // answer that is not a list reads as none.
    QCoro::Task<std::vector<QrPreset>> listPresets();
    // A saved design; `description` goes only when it is not blank.
    QCoro::Task<QrPreset> createPreset(QString name, std::optional<QString> description, bool isDefault,
                                       QrConfig config);

private:
    ApiClient &api_;
};

} // namespace qiro::app::qr
