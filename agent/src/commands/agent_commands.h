#pragma once

// The bodies of the agent window's commands and their result records. Each
// body takes the command context (the shared state and the platform pieces)
// and its already-read arguments, answers a JSON value, and fails by throwing
// an AgentError or another exception whose text the window shows.

#include "app_state/app_state.h"
#include "commands/system_printers.h"
#include "common/json/json.h"
#include "domain/printer.h"
#include "domain/uuid_text.h"
#include "printers/ipp/ipp_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::agent {

using common::json::Json;

struct CommandContext {
    std::shared_ptr<AppState> state;
    // The system's print queues (CUPS here).
    std::shared_ptr<SystemPrinterLister> systemPrinters;
    // The IPP probe of a typed URI.
    IppOptions ippOptions;
    // The compiled-in production cloud, used in place of a loopback http base.
    QString productionBaseUrl;
    std::function<QString()> lanAddress;
    // Writes the diagnostics bundle; empty: the diagnostics manager.
    std::function<QCoro::Task<void>(QString)> writeBundle;
};

// ---- status and connection ----
// The status snapshot; the job counts are given up after 500 ms.
QCoro::Task<Json> build_agent_status_async(CommandContext ctx);
QCoro::Task<Json> reconnect_server(CommandContext ctx);
Json get_diagnostics_summary(const CommandContext &ctx);
Json get_suggested_roles(const CommandContext &ctx);
QCoro::Task<Json> unpair_device(CommandContext ctx);
// The overall connection state from its parts (first rule that applies).
QString deriveConnectionState(const QString &pairing, WsConnectionState ws, const QString &rest, const QString &lanIp);

// ---- pairing ----
// serverUrl trimmed, else the agent's base; a loopback http base becomes the
// production one. Trailing slashes are kept.
QString resolve_pairing_base_url(const CommandContext &ctx, const std::optional<QString> &serverUrl);
// Throws std::runtime_error "Failed to generate QR code: ..." when the text
// does not fit a QR symbol.
QString render_pairing_qr_svg(const QString &text);
QCoro::Task<Json> start_pairing_session(CommandContext ctx, std::optional<QString> serverUrl);
QCoro::Task<Json> poll_pairing_session(CommandContext ctx, QString pairingIdentifier, std::optional<QString> serverUrl);

// ---- local pairing key ----
Json get_local_pairing_key(const CommandContext &ctx);
Json rotate_local_pairing_key(const CommandContext &ctx);

// ---- printers ----
struct SavePrinterConfigInput {
    std::optional<QString> id;
    QString name;
    std::optional<QString> system_name;
    QString endpoint_type;
    std::optional<QString> host;
    std::optional<quint16> port;
    std::optional<QString> profile_id;
    std::optional<QString> queue_name;
    std::optional<QString> uri;
    QString paper_profile;
    std::optional<quint32> printable_width_px;
    std::optional<quint32> margin_left_px;
    std::optional<quint32> margin_right_px;
    std::optional<float> font_scale;
    std::optional<qint32> line_spacing_px;
    bool enabled = true;
};
Json printerConfigResponse(const PrinterConfig &config);
QString paperLabel(const PaperProfile &paper);
Json list_printer_configs(const CommandContext &ctx);
Json save_printer_config(const CommandContext &ctx, const SavePrinterConfigInput &input);
Json delete_printer_config(const CommandContext &ctx, const QString &id);
Json list_printer_profiles();
QCoro::Task<Json> probe_printer(CommandContext ctx, QString id);
QCoro::Task<Json> probe_ipp_printer(CommandContext ctx, QString uri);
QCoro::Task<Json> list_system_printers(CommandContext ctx);

// ---- test prints ----
// Answers the stored job's id.
QString enqueue_test_job(const CommandContext &ctx, const QString &target);
Json test_print(const CommandContext &ctx, const QString &printerId);
Json submit_test_job(const CommandContext &ctx, const QString &printerRole);

// ---- jobs ----
Json list_recent_jobs(const CommandContext &ctx);
// The same, read on a worker thread: the window and the tray ask again after
// every change of the queue, and the read sorts the stored jobs.
QCoro::Task<Json> list_recent_jobs_async(CommandContext ctx);
Json retry_job(const CommandContext &ctx, const QString &jobId);

// ---- previews ----
struct RenderReceiptPreviewInput {
    std::optional<QString> printer_id;
    std::optional<QString> kind;
    std::optional<quint32> paper_width_px;
    std::optional<quint32> margin_left_px;
    std::optional<quint32> margin_right_px;
    std::optional<float> font_scale;
    std::optional<qint32> line_spacing_px;
    std::optional<QString> payload_json;
};
struct RenderTemplatePreviewInput {
    Json template_json;
    std::optional<QString> kind;
    std::optional<quint32> paper_width_px;
    std::optional<quint32> margin_left_px;
    std::optional<quint32> margin_right_px;
    std::optional<float> font_scale;
    std::optional<qint32> line_spacing_px;
};
// "data:image/png;base64," and the PNG.
QString pngDataUrl(const QByteArray &png);
QCoro::Task<Json> preview_sample_receipt(QString kind, QString paperWidth);
QCoro::Task<Json> render_receipt_preview(CommandContext ctx, RenderReceiptPreviewInput input);
QCoro::Task<Json> get_job_preview(CommandContext ctx, QString jobId);

// ---- templates ----
Json get_builtin_template_presets();
QCoro::Task<Json> render_template_preview(RenderTemplatePreviewInput input);
Json save_custom_template(const CommandContext &ctx, const Json &inputObject);
Json list_custom_templates(const CommandContext &ctx);
Json delete_custom_template(const CommandContext &ctx, const QString &id);

// ---- diagnostics ----
// The bundle's path in the log folder; the bundle is written there too.
QCoro::Task<Json> export_diagnostics(CommandContext ctx);
QCoro::Task<Json> export_diagnostics_bundle(CommandContext ctx, QString destPath);

} // namespace qiro::agent
