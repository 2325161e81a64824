#include "domain/printer.h"

#include "common/time/rfc3339.h"
#include "domain/uuid_text.h"

#include <array>

namespace qiro::agent {

namespace json = common::json;
using json::JsonError;

namespace {

struct Variant {
    const char *tag;
    const char *name;
    std::vector<const char *> members;
};

struct TaggedValue {
    std::size_t variant = 0;
    std::vector<const Json *> members; // in the variant's member order; nullptr when absent
};

std::string acceptedTags(const std::vector<Variant> &variants) {
    std::string out;
    for (const Variant &v : variants) {
        if (!out.empty()) out += ", ";
        out += std::string("`") + v.tag + "`";
    }
    return out;
}

std::size_t findVariant(const Json &tag, const char *record, const std::vector<Variant> &variants) {
    if (!tag.is_string())
        throw JsonError(std::string("invalid type: ") + json::typeName(tag) + ", expected a variant tag of " + record);
    const std::string &text = tag.get_ref<const std::string &>();
    for (std::size_t i = 0; i < variants.size(); ++i)
        if (text == variants[i].tag) return i;
    throw JsonError("unknown variant `" + text + "`, expected one of " + acceptedTags(variants));
}

// Reads {"type": tag, members...} or [tag, members...].
TaggedValue readTagged(const Json &value, const char *record, const std::vector<Variant> &variants) {
    TaggedValue out;
    if (value.is_object()) {
        out.variant = findVariant(requiredField(value, "type"), record, variants);
        for (const char *member : variants[out.variant].members)
            out.members.push_back(json::findMember(value, member));
        return out;
    }
    if (value.is_array()) {
        if (value.empty()) throw JsonError(std::string("invalid length 0, expected a tagged ") + record);
        out.variant = findVariant(value.at(0), record, variants);
        const Variant &v = variants[out.variant];
        if (value.size() - 1 != v.members.size())
            throw JsonError("invalid length " + std::to_string(value.size() - 1) + ", expected variant " + record +
                            "::" + v.name + " with " + std::to_string(v.members.size()) + " members");
        for (std::size_t i = 0; i < v.members.size(); ++i)
            out.members.push_back(&value.at(i + 1));
        return out;
    }
    throw JsonError(std::string("invalid type: ") + json::typeName(value) + ", expected " + record);
}

const Json &required(const TaggedValue &tv, std::size_t index, const Variant &variant) {
    return requiredField(tv.members[index], variant.members[index]);
}

const std::vector<Variant> &endpointVariants() {
    static const std::vector<Variant> variants = {
        {"esc_pos_tcp", "EscPosTcp", {"host", "port", "profile_id"}},
        {"system_queue", "SystemQueue", {"queue_name"}},
        {"ipp", "Ipp", {"uri"}},
    };
    return variants;
}

const std::vector<Variant> &paperVariants() {
    static const std::vector<Variant> variants = {
        {"thermal58mm", "Thermal58mm", {}},
        {"thermal80mm", "Thermal80mm", {}},
        {"a4", "A4", {}},
        {"custom", "Custom", {"width_mm", "height_mm"}},
    };
    return variants;
}

QString readText(const TaggedValue &tv, std::size_t index, const Variant &variant) {
    return fieldAs<QString>(required(tv, index, variant), variant.members[index]);
}

QString timeText(const QDateTime &time) {
    return time.isValid() ? common::time::formatRfc3339(time.toUTC()) : QString();
}

} // namespace

// ---- PrinterEndpoint ----

PrinterEndpoint PrinterEndpoint::escPosTcp(QString host, quint16 port, QString profileId) {
    PrinterEndpoint e;
    e.type = Type::EscPosTcp;
    e.host = std::move(host);
    e.port = port;
    e.profile_id = std::move(profileId);
    return e;
}

PrinterEndpoint PrinterEndpoint::systemQueue(QString queueName) {
    PrinterEndpoint e;
    e.type = Type::SystemQueue;
    e.queue_name = std::move(queueName);
    return e;
}

PrinterEndpoint PrinterEndpoint::ipp(QString uri) {
    PrinterEndpoint e;
    e.type = Type::Ipp;
    e.uri = std::move(uri);
    return e;
}

QString PrinterEndpoint::tag() const {
    return QString::fromLatin1(endpointVariants()[static_cast<std::size_t>(type)].tag);
}

QString PrinterEndpoint::endpointType() const {
    switch (type) {
    case Type::EscPosTcp: return QStringLiteral("escpos_tcp");
    case Type::SystemQueue: return QStringLiteral("system_queue");
    case Type::Ipp: return QStringLiteral("ipp");
    }
    return {};
}

Json PrinterEndpoint::toJson() const {
    Json out = Json::object();
    out["type"] = tag().toStdString();
    switch (type) {
    case Type::EscPosTcp:
        out["host"] = host.toStdString();
        out["port"] = port;
        out["profile_id"] = profile_id.toStdString();
        break;
    case Type::SystemQueue: out["queue_name"] = queue_name.toStdString(); break;
    case Type::Ipp: out["uri"] = uri.toStdString(); break;
    }
    return out;
}

PrinterEndpoint PrinterEndpoint::fromJsonText(std::string_view text) { return fromJson(json::parseStrict(text)); }

PrinterEndpoint PrinterEndpoint::fromJson(const Json &value) {
    const TaggedValue tv = readTagged(value, "PrinterEndpoint", endpointVariants());
    const Variant &variant = endpointVariants()[tv.variant];
    PrinterEndpoint e;
    e.type = static_cast<Type>(tv.variant);
    switch (e.type) {
    case Type::EscPosTcp:
        e.host = readText(tv, 0, variant);
        e.port = fieldAs<quint16>(required(tv, 1, variant), "port");
        e.profile_id = readText(tv, 2, variant);
        break;
    case Type::SystemQueue: e.queue_name = readText(tv, 0, variant); break;
    case Type::Ipp: e.uri = readText(tv, 0, variant); break;
    }
    return e;
}

// ---- PaperProfile ----

PaperProfile PaperProfile::custom(float widthMm, std::optional<float> heightMm) {
    PaperProfile p;
    p.kind = Kind::Custom;
    p.width_mm = widthMm;
    p.height_mm = heightMm;
    return p;
}

QString PaperProfile::tag() const { return QString::fromLatin1(paperVariants()[static_cast<std::size_t>(kind)].tag); }

quint32 PaperProfile::defaultPrintableWidthPx() const { return kind == Kind::Thermal58mm ? 384 : 576; }

Json PaperProfile::toJson() const {
    Json out = Json::object();
    out["type"] = tag().toStdString();
    if (kind == Kind::Custom) {
        out["width_mm"] = jsonFloat32(width_mm);
        out["height_mm"] = jsonFloat32(height_mm);
    }
    return out;
}

PaperProfile PaperProfile::fromJsonText(std::string_view text) { return fromJson(json::parseStrict(text)); }

PaperProfile PaperProfile::fromJson(const Json &value) {
    const TaggedValue tv = readTagged(value, "PaperProfile", paperVariants());
    const Variant &variant = paperVariants()[tv.variant];
    PaperProfile p;
    p.kind = static_cast<Kind>(tv.variant);
    if (p.kind == Kind::Custom) {
        // A size beyond a float is refused: as an infinity it would be stored
        // as null, and the printer could not be read back.
        p.width_mm = fieldAs<float>(required(tv, 0, variant), "width_mm");
        p.height_mm = optionalFieldAs<float>(tv.members[1], "height_mm");
    }
    return p;
}

// ---- PrinterConfig and the outward records ----

Json PrinterConfig::toJson() const {
    Json out = Json::object();
    out["id"] = uuidText(id).toStdString();
    out["name"] = name.toStdString();
    out["system_name"] = jsonText(system_name);
    out["endpoint"] = endpoint.toJson();
    out["paper"] = paper.toJson();
    out["printable_width_px"] = jsonOptional(printable_width_px);
    out["margin_left_px"] = jsonOptional(margin_left_px);
    out["margin_right_px"] = jsonOptional(margin_right_px);
    out["font_scale"] = jsonFloat32(font_scale);
    out["line_spacing_px"] = jsonOptional(line_spacing_px);
    out["enabled"] = enabled;
    out["created_at"] = timeText(created_at).toStdString();
    out["updated_at"] = timeText(updated_at).toStdString();
    return out;
}

std::string PrinterConfig::toIndentedJson() const { return json::dumpPretty(toJson(), 2); }

PrinterSummary PrinterSummary::fromConfig(const PrinterConfig &config, bool reachable) {
    PrinterSummary s;
    s.id = uuidText(config.id);
    s.name = config.name;
    s.system_name = config.system_name;
    s.endpoint_type = config.endpoint.endpointType();
    s.enabled = config.enabled;
    s.reachable = reachable;
    return s;
}

Json PrinterSummary::toJson() const {
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    if (system_name) out["system_name"] = system_name->toStdString();
    out["endpoint_type"] = endpoint_type.toStdString();
    out["enabled"] = enabled;
    out["reachable"] = reachable;
    return out;
}

Json DiscoveredSystemPrinter::toJson() const {
    Json out = Json::object();
    out["name"] = name.toStdString();
    out["system_driver"] =
        system_driver && !system_driver->isEmpty() ? Json(system_driver->toStdString()) : Json(nullptr);
    out["is_default"] = is_default;
    out["is_shared"] = is_shared;
    out["state"] = state.toStdString();
    return out;
}

Json PrinterProbeResult::toJson() const {
    Json out = Json::object();
    out["is_reachable"] = is_reachable;
    out["latency_ms"] = jsonOptional(latency_ms);
    out["error"] = jsonText(error);
    return out;
}

Json IppProbeResult::toJson() const {
    Json out = Json::object();
    out["is_reachable"] = is_reachable;
    out["latency_ms"] = jsonOptional(latency_ms);
    out["printer_make_and_model"] = jsonText(printer_make_and_model);
    out["printer_state"] = jsonText(printer_state);
    Json formats = Json::array();
    for (const QString &format : supported_formats)
        formats.push_back(format.toStdString());
    out["supported_formats"] = std::move(formats);
    out["error"] = jsonText(error);
    return out;
}

} // namespace qiro::agent
