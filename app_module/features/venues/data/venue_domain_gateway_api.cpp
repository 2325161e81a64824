#include "features/venues/data/venue_domain_gateway_api.h"

#include "core/networking/api_path.h"

#include "common/json/lenient_lists.h"
#include "core/networking/cached_api_client.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using common::json::Json;

namespace {

// The cloud's request flags: true, or 1 as an integer or as the text "1"; "true" as text is no flag.
constexpr lenient::FlagForms kRequestFlag = lenient::FlagForms::digits;

QString path(const QString &venueId, const char *tail) {
    return apiPath(QStringLiteral("/v1/vendor/venues/%1/"), venueId) + QString::fromLatin1(tail);
}

} // namespace

CatalogReadiness CatalogReadiness::fromJson(const Json &json) {
    CatalogReadiness r;
    // An integer, or text holding one; a fraction or a word reads 0.
    r.activeFoodsCount = lenient::integerOr<int>(json, "active_foods_count", 0, lenient::NumericText::accepted);
    return r;
}

VenueCustomDomain VenueCustomDomain::fromJson(const Json &json) {
    VenueCustomDomain d;
    d.id = lenient::textFormOr(json, "id", {});
    d.vendorId = lenient::textFormOr(json, "vendor_id", {});
    d.domain = lenient::textForm(json, "domain");
    d.status = lenient::textFormOr(json, "status", d.status);
    d.statusLabel = lenient::textFormOr(json, "status_label", d.statusLabel);
    d.needsDomainAssistance = lenient::flagOr(json, "needs_domain_assistance", false, kRequestFlag);
    d.needsEnamadAssistance = lenient::flagOr(json, "needs_enamad_assistance", false, kRequestFlag);
    d.enamadStatus = lenient::textFormOr(json, "enamad_status", d.enamadStatus);
    d.contactPhone = lenient::textForm(json, "contact_phone");
    d.adminNotes = lenient::textForm(json, "admin_notes");
    d.catalogReadiness = lenient::nested<CatalogReadiness>(json, "catalog_readiness");
    return d;
}

VenuePaymentGateway VenuePaymentGateway::fromJson(const Json &json) {
    VenuePaymentGateway g;
    g.id = lenient::textForm(json, "id");
    g.supportedPaymentGatewayId = lenient::textForm(json, "supported_payment_gateway_id");
    g.merchantId = lenient::textForm(json, "merchant_id");
    g.needsGatewayAssistance = lenient::flagOr(json, "needs_gateway_assistance", false, kRequestFlag);
    g.isActive = lenient::flagOr(json, "is_active", false, kRequestFlag);
    g.callbackUrl = lenient::textForm(json, "callback_url");
    return g;
}

SupportedPaymentGateway SupportedPaymentGateway::fromJson(const Json &json) {
    SupportedPaymentGateway g;
    g.id = lenient::textFormOr(json, "id", {});
    g.name = lenient::textFormOr(json, "name", {});
    g.description = lenient::textForm(json, "description");
    g.sortOrder = lenient::integerOr<int>(json, "sort_order", 0, lenient::NumericText::accepted);
    return g;
}

QCoro::Task<std::optional<VenueCustomDomain>> CustomDomainApi::getCustomDomain(QString venueId) {
    const CachedGetOptions options;
    const auto r = co_await client_.get(path(venueId, "custom-domain"), options);
    if (!r.data.is_object()) co_return std::nullopt;
    co_return VenueCustomDomain::fromJson(r.data);
}

QCoro::Task<VenuePaymentGateway> CustomDomainApi::getPaymentGateway(QString venueId) {
    const CachedGetOptions options;
    const auto r = co_await client_.get(path(venueId, "payment-gateway"), options);
    if (r.data.is_object()) co_return VenuePaymentGateway::fromJson(r.data);
    // Nothing stored yet.
    VenuePaymentGateway empty;
    empty.isActive = true;
    co_return empty;
}

QCoro::Task<QList<SupportedPaymentGateway>> CustomDomainApi::getSupportedGateways() {
    const CachedGetOptions options;
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/lookups/payment-gateways"), options);
    QList<SupportedPaymentGateway> out;
    // A list of objects, or null for none; anything else is not the lookup's answer.
    if (r.data.is_null()) co_return out;
    if (!r.data.is_array()) throw common::json::JsonError("payment gateways: data is not a list");
    for (const Json &g : r.data) {
        if (!g.is_object()) throw common::json::JsonError("payment gateways: an entry is not an object");
        out << SupportedPaymentGateway::fromJson(g);
    }
    co_return out;
}

QCoro::Task<VenueCustomDomain> CustomDomainApi::submitCustomDomain(QString venueId, QString contactPhone,
                                                                   std::optional<QString> domain,
                                                                   bool needsDomainAssistance,
                                                                   bool needsEnamadAssistance) {
    Json body = Json::object();
    if (domain && !domain->isEmpty()) body["domain"] = domain->toStdString();
    body["needs_domain_assistance"] = needsDomainAssistance;
    body["needs_enamad_assistance"] = needsEnamadAssistance;
    if (!contactPhone.isEmpty()) body["contact_phone"] = contactPhone.toStdString();
    const QString p = path(venueId, "custom-domain");
    const auto r = co_await client_.post(p, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + p);
    // A reply without the request is no confirmation of it.
    if (!r.data.is_object()) throw common::json::JsonError("custom domain: data is not an object");
    co_return VenueCustomDomain::fromJson(r.data);
}

QCoro::Task<void> CustomDomainApi::deleteCustomDomain(QString venueId) {
    const QString p = path(venueId, "custom-domain");
    co_await client_.del(p);
    client_.invalidateCacheGroup(QStringLiteral("GET|") + p);
}

QCoro::Task<VenuePaymentGateway> CustomDomainApi::savePaymentGateway(QString venueId, bool isActive,
                                                                     std::optional<QString> merchantId,
                                                                     bool needsGatewayAssistance,
                                                                     std::optional<QString> supportedGatewayId) {
    Json body = Json::object();
    if (supportedGatewayId) body["supported_payment_gateway_id"] = supportedGatewayId->toStdString();
    // Without a merchant id the stored one is cleared: null, not a missing key ("unchanged").
    body["merchant_id"] = merchantId && !merchantId->isEmpty() ? Json(merchantId->toStdString()) : Json();
    body["needs_gateway_assistance"] = needsGatewayAssistance;
    body["is_active"] = isActive;
    body["is_sandbox"] = false;
    const QString p = path(venueId, "payment-gateway");
    const auto r = co_await client_.put(p, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + p);
    if (!r.data.is_object()) throw common::json::JsonError("payment gateway: data is not an object");
    co_return VenuePaymentGateway::fromJson(r.data);
}

} // namespace qiro::app
