#include "features/printers/data/print_models.h"
#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::printers {

namespace cj = common::json;

namespace {

[[noreturn]] void typeError(const Json &value, const char *key, const char *expected) {
    throw cj::JsonError(std::string("type error: key \"") + key + "\" holds " + cj::typeName(value) + ", expected " +
                        expected);
}

// A member of the wrong kind fails the record; whole numbers are cut toward zero.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;
// A rule's types and sources: every element counts, so a list of nulls still
// names no type (and matches none) rather than reading as no list at all.
constexpr lenient::TextRule kRuleTexts{.kinds = lenient::TextKinds::anyValue, .nullAsEmpty = true};

// Blanks around a time are no fault.
constexpr lenient::TimeRules kTime{.blanks = lenient::Blanks::ignored};

Json text(const QString &v) { return Json(v.toStdString()); }
Json text(const OptText &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
Json list(const QStringList &values) {
    Json out = Json::array();
    for (const QString &v : values)
        out.push_back(v.toStdString());
    return out;
}
Json time(const std::optional<QDateTime> &t) {
    if (!t || !t->isValid()) return Json(nullptr);
    return Json(t->toUTC().toString(Qt::ISODateWithMs).toStdString());
}

} // namespace

PrintRoutingRuleModel PrintRoutingRuleModel::fromJson(const Json &json) {
    // A non-map input reads as an empty map (the readers take it so), and every field takes its default.
    PrintRoutingRuleModel r;
    r.id = lenient::textFormOr(json, "id", {});
    r.vendorId = lenient::textFormOr(json, "vendor_id", {});
    r.branchId = lenient::textFormOr(json, "branch_id", {});
    r.printerId = lenient::textFormOr(json, "printer_id", {});
    if (const Json *printer = lenient::member(json, "printer"); printer && printer->is_object()) {
        // The joined printer wins over the flat keys, even where it lacks a value.
        r.printerName = lenient::textForm(*printer, "name");
        r.agentPrinterId = lenient::textForm(*printer, "agent_printer_id");
        if (const Json *device = lenient::member(*printer, "device"); device && device->is_object())
            r.deviceId = lenient::textForm(*device, "id");
        else
            r.deviceId = lenient::textForm(*printer, "device_id");
    } else {
        r.deviceId = lenient::textForm(json, "device_id");
        r.agentPrinterId = lenient::textForm(json, "agent_printer_id");
        r.printerName = lenient::textForm(json, "printer_name");
    }
    r.templateId = lenient::textForm(json, "template_id");
    r.templateKind = lenient::textForm(json, "template_kind");
    r.fulfillmentTypes = lenient::textList(json, "fulfillment_types", kRuleTexts);
    r.orderSources = lenient::textList(json, "order_sources", kRuleTexts);
    r.copies = lenient::truncated<int>(json, "copies", kRefuse).value_or(1);
    r.isActive = lenient::flagOr(json, "is_active", true, kRefuse);
    r.printOnPaid = lenient::flagOr(json, "print_on_paid", false, kRefuse);
    r.paidPrintBehavior = lenient::textFormOr(json, "paid_print_behavior", QStringLiteral("both"));
    return r;
}

Json PrintRoutingRuleModel::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["vendor_id"] = text(vendorId);
    j["branch_id"] = text(branchId);
    j["printer_id"] = text(printerId);
    if (deviceId) j["device_id"] = text(deviceId);
    j["agent_printer_id"] = text(agentPrinterId);
    j["printer_name"] = text(printerName);
    j["template_id"] = text(templateId);
    j["template_kind"] = text(templateKind);
    j["fulfillment_types"] = list(fulfillmentTypes);
    j["order_sources"] = list(orderSources);
    j["copies"] = copies;
    j["is_active"] = isActive;
    j["print_on_paid"] = printOnPaid;
    j["paid_print_behavior"] = text(paidPrintBehavior);
    return j;
}

QStringList PrintRoutingRuleModel::normalizeStringList(const QStringList &values) {
    QStringList out;
    for (const QString &v : values) {
        const QString t = v.trimmed();
        if (!t.isEmpty() && !out.contains(t)) out.push_back(t);
    }
    // Code-unit order, independent of the locale.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return out;
}

OptText PrintRoutingRuleModel::normalizeTemplateKind(const OptText &kind) {
    if (!kind) return std::nullopt;
    const QString t = kind->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

bool PrintRoutingRuleModel::hasSameRoutingSignature(const PrintRoutingRuleModel &other) const {
    const auto behavior = [](const QString &b) { return b.isEmpty() ? QStringLiteral("both") : b; };
    return branchId == other.branchId && printerId == other.printerId &&
           templateId.value_or(QString()) == other.templateId.value_or(QString()) &&
           normalizeTemplateKind(templateKind) == normalizeTemplateKind(other.templateKind) &&
           printOnPaid == other.printOnPaid && behavior(paidPrintBehavior) == behavior(other.paidPrintBehavior) &&
           normalizeStringList(fulfillmentTypes) == normalizeStringList(other.fulfillmentTypes) &&
           normalizeStringList(orderSources) == normalizeStringList(other.orderSources);
}

PrintAgentPrinterModel PrintAgentPrinterModel::fromJson(const Json &json) {
    // A non-map input reads as an empty map, as above.
    PrintAgentPrinterModel p;
    p.id = lenient::textFormOr(json, "id", {});
    p.deviceId = lenient::textFormOr(json, "device_id", {});
    p.name = lenient::textFormOr(json, "name", {});
    p.deviceName = lenient::textForm(json, "device_name");
    p.deviceLocalIp = lenient::textForm(json, "device_local_ip");
    p.deviceLocalPairingKey = lenient::textForm(json, "device_local_pairing_key");
    p.branchId = lenient::textForm(json, "branch_id");
    p.branchName = lenient::textForm(json, "branch_name");
    p.agentPrinterId = lenient::textForm(json, "agent_printer_id");
    p.endpointType = lenient::textForm(json, "endpoint_type");
    p.isActive = lenient::flagOr(json, "is_active", true, kRefuse);
    p.isDefault = lenient::flagOr(json, "is_default", false, kRefuse);
    return p;
}

Json PrintAgentPrinterModel::toJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["device_id"] = text(deviceId);
    j["name"] = text(name);
    j["device_name"] = text(deviceName);
    j["device_local_ip"] = text(deviceLocalIp);
    // "device_local_pairing_key" is never written.
    j["branch_id"] = text(branchId);
    j["branch_name"] = text(branchName);
    j["agent_printer_id"] = text(agentPrinterId);
    j["endpoint_type"] = text(endpointType);
    j["is_active"] = isActive;
    j["is_default"] = isDefault;
    return j;
}

AgentPrinterInfo AgentPrinterInfo::fromJson(const Json &json) {
    if (!json.is_object())
        throw cj::JsonError("type error: agent printer holds " + cj::typeName(json) + ", expected object");
    AgentPrinterInfo p;
    p.id = lenient::text(json, "id", kRefuse);
    p.role = lenient::textOr(json, "role", QStringLiteral("cashier"), kRefuse);
    p.name = lenient::textOr(json, "name", QStringLiteral("چاپگر"), kRefuse);
    p.endpointType = lenient::text(json, "endpoint_type", kRefuse);
    p.paperProfile = lenient::text(json, "paper_profile", kRefuse);
    p.reachable = lenient::flagOr(json, "reachable", true, kRefuse);
    p.enabled = lenient::flagOr(json, "enabled", true, kRefuse);
    return p;
}

PrintAgentDeviceModel PrintAgentDeviceModel::fromJson(const Json &json) {
    if (!json.is_object())
        throw cj::JsonError("type error: agent device holds " + cj::typeName(json) + ", expected object");
    PrintAgentDeviceModel d;
    d.id = lenient::textOr(json, "id", {}, kRefuse);
    d.vendorId = lenient::textOr(json, "vendor_id", {}, kRefuse);
    d.branchId = lenient::member(json, "location_id") ? lenient::textOr(json, "location_id", {}, kRefuse)
                                                      : lenient::textOr(json, "branch_id", {}, kRefuse);
    d.name = lenient::textOr(json, "name", QStringLiteral("سرویس چاپ"), kRefuse);
    d.branchName = lenient::text(json, "branch_name", kRefuse);
    d.platform = lenient::text(json, "platform", kRefuse);
    d.appVersion = lenient::text(json, "app_version", kRefuse);
    d.installationId = lenient::text(json, "installation_id", kRefuse);
    d.localIp = lenient::text(json, "local_ip", kRefuse);
    d.localPort = lenient::truncated<int>(json, "local_port", kRefuse);
    d.mdnsName = lenient::text(json, "mdns_name", kRefuse);
    d.localPairingKey = lenient::text(json, "local_pairing_key", kRefuse);
    if (const Json *printers = lenient::member(json, "printers")) {
        if (!printers->is_array()) typeError(*printers, "printers", "list");
        for (const Json &element : *printers) {
            if (!element.is_object()) typeError(element, "printers", "object elements");
            d.printers.push_back(AgentPrinterInfo::fromJson(element));
        }
    }
    d.isOnline = lenient::flagOr(json, "is_online", false, kRefuse);
    d.isActive = lenient::flagOr(json, "is_active", true, kRefuse);
    d.lastSeenAt = lenient::dateTime(json, "last_seen_at", kRefuse, kTime);
    d.createdAt = lenient::dateTime(json, "created_at", kRefuse, kTime);
    return d;
}

Json PrintAgentDeviceModel::registryJson() const {
    Json j = Json::object();
    j["id"] = text(id);
    j["vendor_id"] = text(vendorId);
    j["branch_id"] = text(branchId);
    j["branch_name"] = text(branchName);
    j["name"] = text(name);
    j["platform"] = text(platform);
    j["app_version"] = text(appVersion);
    j["installation_id"] = text(installationId);
    j["local_ip"] = text(localIp);
    j["local_port"] = localPort ? Json(*localPort) : Json(nullptr);
    j["mdns_name"] = text(mdnsName);
    j["is_online"] = isOnline;
    j["is_active"] = isActive;
    j["last_seen_at"] = time(lastSeenAt);
    j["created_at"] = time(createdAt);
    return j;
}

} // namespace qiro::app::printers
