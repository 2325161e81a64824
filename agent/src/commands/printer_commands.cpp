// Printer configurations, profiles, probes, the system's print queues and
// test prints.

#include "commands/agent_commands.h"

#include "common/time/rfc3339.h"
#include "db/intake.h"
#include "db/printer_configs.h"
#include "domain/printer_profile.h"
#include "domain/server_print_job.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <shared_mutex>

namespace qiro::agent {

namespace {

// Throws with the parser's own text, so a malformed id reaches the caller as a readable reason.
QUuid requireUuid(const QString &text) {
    QString error;
    const auto id = parseUuid(text, &error);
    if (!id) throw std::runtime_error(error.toStdString());
    return *id;
}

// The shortest text that reads back as the same float, without ".0".
QString shortestFloat(float value) {
    // Goes through the JSON writer for its float formatting: 76 is written as "76.0" and cut to
    // "76", while 72.5 stays as it is. The size test keeps the subtraction from going below zero.
    const Json j = jsonFloat32(value);
    std::string text = common::json::dumpOrdered(j);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return QString::fromStdString(text);
}

} // namespace

// Text for display, not the codes that save_printer_config accepts: "a4" goes in and "A4 Standard"
// comes out. A custom width of 76 gives "Custom (76mm)".
QString paperLabel(const PaperProfile &paper) {
    switch (paper.kind) {
    case PaperProfile::Kind::Thermal58mm: return QStringLiteral("Thermal 58mm");
    case PaperProfile::Kind::Thermal80mm: return QStringLiteral("Thermal 80mm");
    case PaperProfile::Kind::A4: return QStringLiteral("A4 Standard");
    case PaperProfile::Kind::Custom: return QStringLiteral("Custom (%1mm)").arg(shortestFloat(paper.width_mm));
    }
    // Reached only by a kind outside the enum, and gives the same 80 mm default that saving uses.
    return QStringLiteral("Thermal 80mm");
}

// Flattens a stored configuration into one JSON shape for all endpoint types. Every key is always
// present, and those that belong to another endpoint type are null.
Json printerConfigResponse(const PrinterConfig &config) {
    const PrinterEndpoint &ep = config.endpoint;
    const bool escpos = ep.type == PrinterEndpoint::Type::EscPosTcp;
    const bool queue = ep.type == PrinterEndpoint::Type::SystemQueue;
    const bool ipp = ep.type == PrinterEndpoint::Type::Ipp;
    // One line for the list: host:port for a network printer, the queue name after "OS: ", or the
    // bare URI.
    QString display;
    if (escpos)
        display = ep.host + u':' + QString::number(ep.port);
    else if (queue)
        display = QStringLiteral("OS: ") + ep.queue_name;
    else
        display = ep.uri;

    Json out = Json::object();
    out["id"] = uuidText(config.id).toStdString();
    out["name"] = config.name.toStdString();
    out["system_name"] = jsonText(config.system_name);
    out["endpoint_type"] = ep.endpointType().toStdString();
    out["endpoint_display"] = display.toStdString();
    out["paper_profile"] = paperLabel(config.paper).toStdString();
    out["printable_width_px"] = jsonOptional(config.printable_width_px);
    out["margin_left_px"] = jsonOptional(config.margin_left_px);
    out["margin_right_px"] = jsonOptional(config.margin_right_px);
    // JSON has no way to write NaN or infinity, so a font scale that is not finite is sent as
    // null, like an unset one.
    out["font_scale"] =
        config.font_scale && std::isfinite(*config.font_scale) ? jsonFloat32(*config.font_scale) : Json(nullptr);
    out["line_spacing_px"] = jsonOptional(config.line_spacing_px);
    out["profile_id"] = escpos ? Json(ep.profile_id.toStdString()) : Json(nullptr);
    out["host"] = escpos ? Json(ep.host.toStdString()) : Json(nullptr);
    out["port"] = escpos ? Json(ep.port) : Json(nullptr);
    out["queue_name"] = queue ? Json(ep.queue_name.toStdString()) : Json(nullptr);
    out["uri"] = ipp ? Json(ep.uri.toStdString()) : Json(nullptr);
    out["enabled"] = config.enabled;
    // A fixed value: this response is built from the stored configuration alone and contacts no
    // printer. Live state comes from probe_printer.
    out["status"] = "configured";
    out["latency_ms"] = nullptr;
    out["last_print_at"] = nullptr;
    return out;
}

Json list_printer_configs(const CommandContext &ctx) {
    Json out = Json::array();
    for (const PrinterConfig &config : selectPrinterConfigs(ctx.state->pool))
        out.push_back(printerConfigResponse(config));
    return out;
}

// Creates or replaces a printer configuration and returns it as the list shows it. Endpoint checks
// come before the write, so refused input stores nothing.
Json save_printer_config(const CommandContext &ctx, const SavePrinterConfigInput &input) {
    PrinterConfig config;
    // A missing or empty id means a new printer; a malformed one is refused, not replaced by a
    // fresh id.
    config.id = (!input.id || input.id->isEmpty()) ? QUuid::createUuid() : requireUuid(*input.id);

    if (input.endpoint_type == QLatin1String("escpos_tcp")) {
        // Missing members get defaults, so an input with only a host of "printer" becomes port
        // 9100 with the generic_80mm_203dpi profile.
        config.endpoint =
            PrinterEndpoint::escPosTcp(input.host.value_or(QStringLiteral("127.0.0.1")), input.port.value_or(9100),
                                       input.profile_id.value_or(QStringLiteral("generic_80mm_203dpi")));
    } else if (input.endpoint_type == QLatin1String("system_queue")) {
        const QString name = input.queue_name.value_or(QString());
        // Trimming serves the emptiness test only; the name is passed on exactly as given.
        if (name.trimmed().isEmpty()) throw std::runtime_error("OS print queue name cannot be empty");
        config.endpoint = PrinterEndpoint::systemQueue(name);
    } else if (input.endpoint_type == QLatin1String("ipp")) {
        const QString uri = input.uri.value_or(QString());
        if (uri.trimmed().isEmpty()) throw std::runtime_error("IPP URI cannot be empty");
        config.endpoint = PrinterEndpoint::ipp(uri);
    } else {
        throw std::runtime_error("Unsupported endpoint type");
    }

    // The command names no custom size, so an edit that says "custom" keeps
    // the stored one rather than turning it into 80 mm.
    std::optional<PrinterConfig> stored;
    // The lookup is needed only when an existing printer is saved as "custom"; in the other cases
    // stored stays empty and the chain below decides by name.
    if (input.paper_profile == QLatin1String("custom") && input.id && !input.id->isEmpty())
        stored = getPrinterConfig(ctx.state->pool, config.id);
    // The stored size wins only if it is itself custom. Editing an A4 printer to "custom", or
    // creating one with it, matches no branch and ends at 80 mm, as does an unknown profile name.
    if (stored && stored->paper.kind == PaperProfile::Kind::Custom)
        config.paper = stored->paper;
    else if (input.paper_profile == QLatin1String("a4"))
        config.paper = PaperProfile::a4();
    else if (input.paper_profile == QLatin1String("thermal_58mm"))
        config.paper = PaperProfile::thermal58mm();
    else
        config.paper = PaperProfile::thermal80mm();

    config.name = input.name;
    config.system_name = input.system_name;
    config.printable_width_px = input.printable_width_px;
    config.margin_left_px = input.margin_left_px;
    config.margin_right_px = input.margin_right_px;
    config.font_scale = input.font_scale;
    config.line_spacing_px = input.line_spacing_px;
    config.enabled = input.enabled;
    config.created_at = ctx.state->pool.now();
    config.updated_at = ctx.state->pool.now();
    savePrinterConfig(ctx.state->pool, config);
    // Wakes the heartbeat once the change is stored, so it need not wait for its next turn.
    // Deleting does the same.
    ctx.state->heartbeatWakeup.notify();

    const std::string id = uuidText(config.id).toStdString();
    // Reads the entry back through the list, so the answer shows what was stored, not what was
    // asked for. Failing to find it is an error.
    for (const Json &entry : list_printer_configs(ctx))
        if (entry["id"] == id) return entry;
    throw std::runtime_error("Failed to reload saved printer config");
}

// A malformed id throws before anything is deleted; true means that the delete call returned
// without throwing.
Json delete_printer_config(const CommandContext &ctx, const QString &id) {
    deletePrinterConfig(ctx.state->pool, requireUuid(id));
    ctx.state->heartbeatWakeup.notify();
    return true;
}

Json list_printer_profiles() {
    Json out = Json::array();
    for (const PrinterProfile &profile : builtinPrinterProfiles())
        out.push_back(profile.toJson());
    return out;
}

// A malformed id throws inside the coroutine, so the caller sees the error when it awaits the
// task.
QCoro::Task<Json> probe_printer(CommandContext ctx, QString id) {
    const QUuid uuid = requireUuid(id);
    PrinterProbeResult result = co_await ctx.state->registry->probe_printer(uuid);
    co_return result.toJson();
}

// Takes a bare URI and no printer id, so an address can be tried before a configuration for it is
// saved.
QCoro::Task<Json> probe_ipp_printer(CommandContext ctx, QString uri) {
    IppProbeResult result = co_await probe_ipp_uri(uri, ctx.ippOptions);
    co_return result.toJson();
}

QCoro::Task<Json> list_system_printers(CommandContext ctx) {
    std::shared_ptr<SystemPrinterLister> lister = ctx.systemPrinters;
    // Without a lister the answer is an empty list, not an error.
    if (!lister) co_return Json::array();
    // The scheduler may take its time: never on the event thread.
    struct Listing {
        Json printers;
        std::optional<QString> error;
    };
    // The shared pointer is captured by value, so the lister outlives the work even if the context
    // goes away. Enumerating and building the JSON both happen on the worker thread.
    QFuture<Listing> future = QtConcurrent::run([lister]() {
        Listing out;
        try {
            out.printers = jsonList(lister->enumerate());
        } catch (const std::exception &e) {
            // The error travels back as text in Listing and is thrown again after the await, on
            // the command's side.
            out.error = QString::fromUtf8(e.what());
        }
        return out;
    });
    Listing listing = co_await future;
    if (listing.error) throw std::runtime_error(listing.error->toStdString());
    co_return listing.printers;
}

// Builds a test job and stores it through the same intake call and queue as any other job. The
// target is either a printer id or a role name, and the result is the id of the stored job, not
// the "test-" id made here.
QString enqueue_test_job(const CommandContext &ctx, const QString &target) {
    AppState &s = *ctx.state;
    const QString fallbackId = QStringLiteral("test-") + newUuidText();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    ServerPrintJob job;
    job.id = fallbackId;
    job.schema_version = 1;
    // An agent without a location gets a random id here, so a test print can be queued before
    // pairing.
    job.location_id = s.auth->locationId().value_or(newUuidText());
    job.kind = QStringLiteral("test_print");
    // A target that parses as a UUID also pins the job to that printer; any other text, such as
    // "kitchen", is only a role. The role is set to the raw target in both cases.
    if (const auto id = parseUuid(target)) {
        job.target_printer_id = uuidText(*id);
        job.printer_id = job.target_printer_id;
    }
    job.printer_role = target;
    job.copies = 1;
    job.priority = 150;
    job.created_at = now;
    Json payload = Json::object();
    payload["title"] = "Test Print";
    payload["timestamp"] = common::time::formatRfc3339(now).toStdString();
    job.payload = std::move(payload);

    QueueOrchestrator &queue = *s.orchestrator;
    // The exclusive side is taken only by the servicing shutdown: a gate we
    // cannot share means servicing, and the event thread never blocks.
    std::shared_lock gate(queue.servicing_gate(), std::try_to_lock);
    // The flag is checked while the gate is shared, and the gate stays shared through the intake,
    // so servicing cannot take its exclusive side between this check and the write.
    if (!gate.owns_lock() || queue.servicing_in_progress())
        throw AgentError::internal(QStringLiteral("Print Agent servicing in progress"));
    const IntakeResult stored = ingestPrintJob(queue.pool(), job);
    // Wakes the queue only for a job that was newly created and can run; a job that already
    // existed adds no work.
    if (stored.created && isRunnableState(stored.job.state)) queue.wake();
    // Released before the announcement, so the gate covers no more than the intake and the
    // wake-up.
    gate.unlock();
    s.announceStateChanged();
    return uuidText(stored.job.id);
}

Json test_print(const CommandContext &ctx, const QString &printerId) {
    const QUuid id = requireUuid(printerId);
    // Checked up front, so an unknown printer gives an error here and leaves no job in the queue.
    if (!getPrinterConfig(ctx.state->pool, id)) throw std::runtime_error("Printer not found");
    enqueue_test_job(ctx, printerId);
    return true;
}

// Unlike test_print, accepts a role as well as an id, does not look the target up, and returns the
// job id for the caller to follow.
Json submit_test_job(const CommandContext &ctx, const QString &printerRole) {
    return enqueue_test_job(ctx, printerRole).toStdString();
}

} // namespace qiro::agent
