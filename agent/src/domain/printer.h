#pragma once

// Printer records: how a printer is reached and its paper (both stored as
// JSON in printer_configs), the configured printer, and what probes and the
// system's printer list report. Members are named as on the wire.

#include "domain/json_values.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::agent {

// Reading errors of these records are common::json::JsonError.

class PrinterEndpoint {
public:
    enum class Type { EscPosTcp, SystemQueue, Ipp };

    static PrinterEndpoint escPosTcp(QString host, quint16 port, QString profileId);
    static PrinterEndpoint systemQueue(QString queueName);
    static PrinterEndpoint ipp(QString uri);

    Type type = Type::EscPosTcp;
    // EscPosTcp
    QString host;
    quint16 port = 0;
    QString profile_id;
    // SystemQueue
    QString queue_name;
    // Ipp
    QString uri;

    // The JSON tag: "esc_pos_tcp", "system_queue", "ipp".
    QString tag() const;
    // The endpoint type text of printer_configs and summaries: "escpos_tcp"
    // (no underscore inside), "system_queue", "ipp".
    QString endpointType() const;

    Json toJson() const;
    // An object tagged by "type" (anywhere) or an array [tag, members...].
    static PrinterEndpoint fromJson(const Json &value);
    // The same from text: exactly one JSON value, white space around it allowed.
    static PrinterEndpoint fromJsonText(std::string_view text);

    bool operator==(const PrinterEndpoint &) const = default;
};

class PaperProfile {
public:
    enum class Kind { Thermal58mm, Thermal80mm, A4, Custom };

    static PaperProfile thermal58mm() { return PaperProfile{Kind::Thermal58mm}; }
    static PaperProfile thermal80mm() { return PaperProfile{Kind::Thermal80mm}; }
    static PaperProfile a4() { return PaperProfile{Kind::A4}; }
    static PaperProfile custom(float widthMm, std::optional<float> heightMm = std::nullopt);

    Kind kind = Kind::Thermal80mm;
    float width_mm = 0; // Custom only
    std::optional<float> height_mm;

    // "thermal58mm", "thermal80mm", "a4", "custom".
    QString tag() const;
    // 384 for 58 mm thermal paper, 576 for every other kind.
    quint32 defaultPrintableWidthPx() const;

    Json toJson() const;
    static PaperProfile fromJson(const Json &value);
    static PaperProfile fromJsonText(std::string_view text);

    bool operator==(const PaperProfile &) const = default;
};

// One configured printer.
struct PrinterConfig {
    QUuid id;
    QString name;
    std::optional<QString> system_name;
    PrinterEndpoint endpoint;
    PaperProfile paper;
    std::optional<quint32> printable_width_px;
    std::optional<quint32> margin_left_px;
    std::optional<quint32> margin_right_px;
    std::optional<float> font_scale;
    std::optional<qint32> line_spacing_px;
    bool enabled = true;
    QDateTime created_at;
    QDateTime updated_at;

    Json toJson() const;
    // Indented by two spaces, as in the diagnostics bundle's printers.json.
    std::string toIndentedJson() const;
};

// One configured printer as the cloud sees it. "system_name" is left out
// when there is none.
struct PrinterSummary {
    QString id;
    QString name;
    std::optional<QString> system_name;
    QString endpoint_type;
    bool enabled = true;
    bool reachable = false;

    static PrinterSummary fromConfig(const PrinterConfig &config, bool reachable);
    Json toJson() const;
};

// One printer the operating system knows.
struct DiscoveredSystemPrinter {
    QString name;
    std::optional<QString> system_driver; // an empty driver name is written as null
    bool is_default = false;
    bool is_shared = false;
    QString state; // "ready", "offline", "paused", "printing" or "unknown"

    Json toJson() const;
};

struct PrinterProbeResult {
    bool is_reachable = false;
    std::optional<quint32> latency_ms;
    std::optional<QString> error;

    Json toJson() const;
};

struct IppProbeResult {
    bool is_reachable = false;
    std::optional<quint32> latency_ms;
    std::optional<QString> printer_make_and_model;
    std::optional<QString> printer_state;
    std::vector<QString> supported_formats;
    std::optional<QString> error;

    Json toJson() const;
};

template <class T>
Json jsonList(const std::vector<T> &records) {
    Json out = Json::array();
    for (const T &record : records)
        out.push_back(record.toJson());
    return out;
}

} // namespace qiro::agent
