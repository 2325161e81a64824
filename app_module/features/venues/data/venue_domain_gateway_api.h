#pragma once

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qiro::app {

class CachedApiClient;

// How far the venue's menu is for the trust seal's review.
struct CatalogReadiness {
    int activeFoodsCount = 0;
    static CatalogReadiness fromJson(const common::json::Json &json);
};

// The venue's own web address and its trust seal, as the service reviews them.
struct VenueCustomDomain {
    QString id;
    QString vendorId;
    std::optional<QString> domain;
    QString status = QStringLiteral("pending");
    QString statusLabel = QStringLiteral("در انتظار بررسی");
    bool needsDomainAssistance = false;
    bool needsEnamadAssistance = false;
    QString enamadStatus = QStringLiteral("not_started");
    std::optional<QString> contactPhone;
    std::optional<QString> adminNotes;
    std::optional<CatalogReadiness> catalogReadiness;

    static VenueCustomDomain fromJson(const common::json::Json &json);
    bool isApproved() const { return status == u"approved"; }
    bool isPending() const { return status == u"pending"; }
    bool isRejected() const { return status == u"rejected"; }
    bool isEnamadCompleted() const { return enamadStatus == u"completed"; }
    bool isEnamadInProgress() const { return enamadStatus == u"in_progress"; }
};

// The venue's online payment gateway.
struct VenuePaymentGateway {
    std::optional<QString> id;
    std::optional<QString> supportedPaymentGatewayId;
    std::optional<QString> merchantId;
    bool needsGatewayAssistance = false;
    bool isActive = false;
    std::optional<QString> callbackUrl;

    static VenuePaymentGateway fromJson(const common::json::Json &json);
    // Taking payments: stored, switched on and with a merchant code.
    bool isLive() const { return id && isActive && merchantId && !merchantId->trimmed().isEmpty(); }
};

// A gateway the service offers.
struct SupportedPaymentGateway {
    QString id;
    QString name;
    std::optional<QString> description;
    int sortOrder = 0;
    static SupportedPaymentGateway fromJson(const common::json::Json &json);
};

// The custom domain and payment gateway routes of a venue.
class CustomDomainApi {
public:
    explicit CustomDomainApi(CachedApiClient &client) : client_(client) {}

    // None when the venue has no domain record.
    QCoro::Task<std::optional<VenueCustomDomain>> getCustomDomain(QString venueId);
    QCoro::Task<VenuePaymentGateway> getPaymentGateway(QString venueId);
    QCoro::Task<QList<SupportedPaymentGateway>> getSupportedGateways();
    QCoro::Task<VenueCustomDomain> submitCustomDomain(QString venueId, QString contactPhone,
                                                      std::optional<QString> domain, bool needsDomainAssistance,
                                                      bool needsEnamadAssistance);
    QCoro::Task<void> deleteCustomDomain(QString venueId);
    QCoro::Task<VenuePaymentGateway> savePaymentGateway(QString venueId, bool isActive,
                                                        std::optional<QString> merchantId, bool needsGatewayAssistance,
                                                        std::optional<QString> supportedGatewayId);

private:
    CachedApiClient &client_;
};

} // namespace qiro::app
