// The job list, retry, receipt and job previews, and receipt templates.

#include "commands/agent_commands.h"

#include "common/time/rfc3339.h"
#include "db/jobs.h"
#include "db/printer_configs.h"
#include "db/template_store.h"
#include "jobs/job_event_body.h"
#include "jobs/job_worker.h"
#include "receipts/png_encoder.h"
#include "receipts/preset_samples.h"
#include "receipts/receipt_compiler.h"
#include "receipts/receipt_rasterizer.h"
#include "receipts/sample_payloads.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <map>

namespace qiro::agent {

namespace {

// Layout fallbacks, used where neither a stored printer nor the request supplies a value.
constexpr quint32 kDefaultWidth = 576;
constexpr quint32 kDefaultMargin = 12;
constexpr const char *kDefaultKind = "classic_boxed_receipt";

// Parses an id that must be a UUID and throws the parser's own text otherwise. Callers that can
// accept another kind of id use parseUuid directly.
QUuid requireUuid(const QString &text) {
    QString error;
    const auto id = parseUuid(text, &error);
    if (!id) throw std::runtime_error(error.toStdString());
    return *id;
}

Json timeText(const QDateTime &t) { return common::time::formatRfc3339(t).toStdString(); }
// An unset time becomes JSON null, so the key is still present in the record.
Json timeText(const std::optional<QDateTime> &t) { return t ? timeText(*t) : Json(nullptr); }

// What a preview is drawn with. Font scale and line spacing may stay unset, and render() passes
// them to the document in that state.
struct Layout {
    quint32 width = kDefaultWidth;
    quint32 marginLeft = kDefaultMargin;
    quint32 marginRight = kDefaultMargin;
    std::optional<float> fontScale;
    std::optional<qint32> lineSpacing;
};

// An empty png is the sign of failure, and error then holds the reason. Width and height can be
// non-zero with an empty png when drawing worked but encoding did not.
struct Rendered {
    quint32 width = 0;
    quint32 height = 0;
    QByteArray png;
    QString error; // the encoder's or the renderer's text
};

// Compiles, draws and encodes off the event thread, with a font system of
// its own.
QCoro::Task<Rendered> render(QString kind, receipts::Json payload, Layout layout,
                             std::optional<receipts::Json> templateJson) {
    // The closure owns its copies of the kind, payload, layout and template, so the worker thread
    // does not depend on this coroutine's parameters.
    QFuture<Rendered> future =
        QtConcurrent::run([kind, payload = std::move(payload), layout, templateJson = std::move(templateJson)]() {
            Rendered out;
            // Standard exceptions are turned into text on the worker, so a failed drawing comes
            // back as an ordinary Rendered and each caller decides whether to throw.
            try {
                auto fonts = receipts::build_font_system();
                // The template pointer refers to the closure's own copy, which lives until the
                // worker is done. A null pointer means that the caller gave no template.
                receipts::ReceiptDocument document =
                    receipts::compile_receipt(kind.toStdString(), payload, layout.width, layout.marginLeft,
                                              layout.marginRight, templateJson ? &*templateJson : nullptr);
                // These two are not arguments of compile_receipt, so they must be set on the
                // finished document before it is rasterized.
                document.font_scale = layout.fontScale;
                document.line_spacing_px = layout.lineSpacing;
                receipts::RenderContext context{fonts, nullptr};
                const receipts::RasterizedReceipt image = receipts::rasterize_receipt(context, document);
                out.width = image.width;
                out.height = image.height;
                // A separate try keeps the width and height set above when only the encoding
                // fails; get_job_preview still reports them.
                try {
                    out.png = receipts::encode_png(image);
                } catch (const std::exception &e) {
                    out.error = QString::fromUtf8(e.what());
                }
            } catch (const std::exception &e) {
                out.error = QString::fromUtf8(e.what());
            }
            return out;
        });
    Rendered out = co_await future;
    co_return out;
}

// Builds the answer shared by the receipt and template previews, and throws the drawing's error
// when there is no picture. get_job_preview does not use it, because it reports a failed drawing
// inside its result.
Json previewResult(const Rendered &r, const Layout &layout, const QString &kind) {
    if (r.png.isEmpty()) throw std::runtime_error(r.error.toStdString());
    Json out = Json::object();
    out["width_px"] = r.width;
    out["height_px"] = r.height;
    out["margin_left_px"] = layout.marginLeft;
    out["margin_right_px"] = layout.marginRight;
    out["kind"] = kind.toStdString();
    out["png_base64"] = pngDataUrl(r.png).toStdString();
    return out;
}

// Looks up a printer for a preview, where a failed read counts the same as no printer: the picture
// is then drawn with the default layout. With enabledOnly the lookup goes through
// getEnabledPrinterConfig.
std::optional<PrinterConfig> quietPrinter(const DbPool &pool, const QUuid &id, bool enabledOnly) {
    try {
        return enabledOnly ? getEnabledPrinterConfig(pool, id) : getPrinterConfig(pool, id);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

QString pngDataUrl(const QByteArray &png) {
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// ---- jobs ----

QCoro::Task<Json> list_recent_jobs_async(CommandContext ctx) {
    // The closure copies ctx, and with it the shared pointer to the state, so the state stays
    // alive until the worker has finished reading.
    QFuture<Json> future = QtConcurrent::run([ctx] { return list_recent_jobs(ctx); });
    Json jobs = co_await future;
    co_return jobs;
}

Json list_recent_jobs(const CommandContext &ctx) {
    const JobList list = listRecentJobs(ctx.state->pool, 50);
    // One unreadable job fails the whole list with the first such job's error; a shortened list is
    // not returned.
    if (!list.unreadable.empty()) throw std::runtime_error(list.unreadable.front().error.toStdString());
    // Printer names are read once into a map, so the loop below needs no query per job.
    std::map<QUuid, QString> names;
    try {
        for (const PrinterConfig &config : selectPrinterConfigs(ctx.state->pool))
            names[config.id] = config.name;
    } catch (const std::exception &) {
        // Names are only decoration here: if the printers cannot be read, the jobs are still
        // listed, without names.
        names.clear();
    }
    Json out = Json::array();
    for (const PrintJobRecord &job : list.jobs) {
        std::optional<QString> printer;
        // The configured printer's id wins over the target id. If the chosen id is not among the
        // printers, the job gets no name; the other id is not tried.
        const std::optional<QUuid> key = job.printer_config_id ? job.printer_config_id : job.target_printer_id;
        if (key) {
            const auto it = names.find(*key);
            if (it != names.end()) printer = it->second;
        }
        Json e = Json::object();
        e["id"] = uuidText(job.id).toStdString();
        e["server_job_id"] = job.server_job_id.toStdString();
        e["kind"] = job.kind.toStdString();
        e["target_printer_id"] = job.target_printer_id ? Json(uuidText(*job.target_printer_id).toStdString()) : Json();
        e["template_id"] = job.template_id ? Json(uuidText(*job.template_id).toStdString()) : Json(nullptr);
        // Carries the printer's name found above, or an empty string when there is none; the job's
        // own printer_role is not read here.
        e["printer_role"] = printer.value_or(QString()).toStdString();
        e["printer_name"] = jsonText(printer);
        e["state"] = jobStateText(job.state).toStdString();
        e["copies"] = job.copies;
        e["priority"] = job.priority;
        e["attempt_count"] = job.attempt_count;
        e["last_error_code"] = jsonText(job.last_error_code);
        e["last_error_message"] = jsonText(job.last_error_message);
        e["server_created_at"] = timeText(job.server_created_at);
        e["received_at"] = timeText(job.received_at);
        e["completed_at"] = timeText(job.completed_at);
        out.push_back(std::move(e));
    }
    return out;
}

// Puts a stopped job back to VALIDATED and wakes the queue. The order is: check the job, forget
// its duplicate record, change the state, announce the change, then wake.
Json retry_job(const CommandContext &ctx, const QString &jobId) {
    const QUuid id = requireUuid(jobId);
    AppState &s = *ctx.state;
    const auto job = getJob(s.pool, id);
    if (!job) throw AgentError::config(QStringLiteral("Job %1 not found").arg(uuidText(id)));
    // Such a job may already have been printed before the restart, so it is refused before
    // anything is changed. A job without an error code does not match and goes on.
    if (job->last_error_code == QLatin1String("RESTART_RECONCILIATION_REQUIRED"))
        throw AgentError::config(QStringLiteral("Job was in-flight during application restart. Manual reconciliation "
                                                "is required before retrying to prevent duplicate printing."));
    // A job waiting for its printer is retried by the queue itself; the
    // store has no move from there to VALIDATED, so only the wake-up applies.
    switch (job->state) {
    case JobState::RETRY_WAIT:
    case JobState::FAILED:
    case JobState::CANCELLED: {
        // The target is the printer id if set, else the role, else "default". It is part of what
        // the deduplicator is asked to forget, together with the kind and the payload, so a change
        // to this choice must agree with how the deduplicator is fed.
        const QString target = job->target_printer_id ? uuidText(*job->target_printer_id)
                               : job->printer_role    ? *job->printer_role
                                                      : QStringLiteral("default");
        Json payload;
        try {
            payload = common::json::parseStrict(job->payload_json.toStdString());
        } catch (const std::exception &) {
            // A payload that does not parse does not block the retry; an empty object stands in
            // for it in the duplicate lookup only, and the stored payload is untouched.
            payload = Json::object();
        }
        // Done before the state change and the wake-up, so that the old record is already gone
        // when the queue looks at the job again.
        if (s.orchestrator) s.orchestrator->deduplicator()->forget(job->kind, target, payload);
        // The event names a device only when an orchestrator with a worker exists; otherwise it is
        // stored without one.
        const std::optional<QString> device =
            s.orchestrator && s.orchestrator->worker() ? s.orchestrator->worker()->event_device_id() : std::nullopt;
        transitionJobState(s.pool, id, JobState::VALIDATED, {},
                           makeJobEventBody(JobState::VALIDATED, Json::object(), device, s.pool.now()));
        s.announceStateChanged();
        break;
    }
    // In any other state the job is left as stored, but the call still wakes the queue and answers
    // true.
    default: break;
    }
    // Comes after the transition, so the woken queue can find the job in its new state.
    if (s.orchestrator) s.orchestrator->wake();
    return true;
}

// ---- previews ----

QCoro::Task<Json> preview_sample_receipt(QString kind, QString paperWidth) {
    Layout layout;
    // Only the exact text "58mm" selects 384; any other text, an empty one included, gives 576.
    layout.width = paperWidth == QLatin1String("58mm") ? 384 : 576;
    receipts::Json payload = receipts::sample_payload_for_kind(kind.toStdString());
    Rendered r = co_await render(kind, std::move(payload), layout, std::nullopt);
    // The answer here is the bare data URL and not a record, so the failure check of previewResult
    // is repeated.
    if (r.png.isEmpty()) throw std::runtime_error(r.error.toStdString());
    co_return pngDataUrl(r.png).toStdString();
}

QCoro::Task<Json> render_receipt_preview(CommandContext ctx, RenderReceiptPreviewInput input) {
    Layout layout;
    // Scale and spacing start at explicit values here, so they reach the document set even when
    // neither the printer nor the input names them.
    layout.fontScale = 1.0f;
    layout.lineSpacing = 0;
    if (input.printer_id) {
        // An id that does not parse, or a printer that cannot be read, is no error: the defaults
        // above stay. A disabled printer is accepted, since enabledOnly is false.
        if (const auto id = parseUuid(*input.printer_id)) {
            if (const auto printer = quietPrinter(ctx.state->pool, *id, false)) {
                // A stored width is drawn as stored up to the widest a printer prints: a wider one
                // (a value typed by hand, or any 32-bit number) drew a huge picture or failed the preview.
                layout.width = std::min(printer->printable_width_px.value_or(printer->paper.defaultPrintableWidthPx()),
                                        JobWorker::kWidestPrintablePx);
                layout.marginLeft = printer->margin_left_px.value_or(kDefaultMargin);
                layout.marginRight = printer->margin_right_px.value_or(kDefaultMargin);
                layout.fontScale = printer->font_scale.value_or(1.0f);
                layout.lineSpacing = printer->line_spacing_px.value_or(0);
            }
        }
    }
    // The input is applied last, so each value it gives replaces the printer's. With a stored left
    // margin of 20 and an input of 5, the picture uses 5; without the input it uses 20.
    if (input.paper_width_px) layout.width = *input.paper_width_px;
    if (input.margin_left_px) layout.marginLeft = *input.margin_left_px;
    if (input.margin_right_px) layout.marginRight = *input.margin_right_px;
    if (input.font_scale) layout.fontScale = *input.font_scale;
    if (input.line_spacing_px) layout.lineSpacing = *input.line_spacing_px;
    const QString kind = input.kind.value_or(QString::fromLatin1(kDefaultKind));
    std::optional<receipts::Json> payload;
    if (input.payload_json) {
        // Text that is not valid JSON leaves payload unset, and the sample for the kind is drawn
        // in its place.
        try {
            payload = receipts::Json(common::json::parseStrict(input.payload_json->toStdString()));
        } catch (const std::exception &) {
        }
    }
    if (!payload) payload = receipts::sample_payload_for_kind(kind.toStdString());
    Rendered r = co_await render(kind, std::move(*payload), layout, std::nullopt);
    ctx.state->pool.noteActivity(); // what the drawing took goes back at the next rest
    co_return previewResult(r, layout, kind);
}

QCoro::Task<Json> get_job_preview(CommandContext ctx, QString jobId) {
    // ctx is held by value in the coroutine, so this reference into its state stays valid across
    // the co_await below.
    const DbPool &pool = ctx.state->pool;
    std::optional<PrintJobRecord> job;
    // A text that parses as a UUID is looked up as the agent's own job id, and any other text as
    // the server's job id.
    if (const auto id = parseUuid(jobId))
        job = getJob(pool, *id);
    else
        job = findJobByServerJobId(pool, jobId);
    if (!job) throw std::runtime_error(QStringLiteral("کار چاپی با شناسه '%1' یافت نشد").arg(jobId).toStdString());

    std::optional<PrinterConfig> printer;
    if (job->printer_config_id || job->target_printer_id) {
        // The printer recorded on the job is used even if it has since been disabled, so the
        // preview keeps its layout. The id precedence is the same as in the job list.
        printer = quietPrinter(pool, job->printer_config_id ? *job->printer_config_id : *job->target_printer_id, false);
    } else if (job->printer_role) {
        // A role is followed only when its text is itself a UUID, and then only to an enabled
        // printer. Any other role leaves the printer unset and the layout at its defaults.
        if (const auto roleId = parseUuid(*job->printer_role)) printer = quietPrinter(pool, *roleId, true);
    }

    // The layout the job worker prints with.
    Layout layout;
    if (printer) {
        const auto w = printer->printable_width_px;
        // A stored width counts only from 200 to 2000 inclusive. 576 is used as it is, while 150
        // or 5000 is dropped for the paper's default width and not clamped to the nearer limit.
        layout.width = (w && *w >= 200 && *w <= 2000) ? *w : printer->paper.defaultPrintableWidthPx();
        // Margins, unlike the width, are clamped: a stored 250 becomes 100, a stored 0 stays 0,
        // and an unset one becomes 12.
        layout.marginLeft = printer->margin_left_px ? std::min<quint32>(*printer->margin_left_px, 100) : kDefaultMargin;
        layout.marginRight =
            printer->margin_right_px ? std::min<quint32>(*printer->margin_right_px, 100) : kDefaultMargin;
    }
    receipts::Json payload;
    try {
        payload = receipts::Json(common::json::parseStrict(job->payload_json.toStdString()));
    } catch (const std::exception &) {
        // An unreadable payload is wrapped as text under "raw", so the renderer still receives an
        // object and the job can be inspected.
        payload = receipts::Json::object();
        payload["raw"] = job->payload_json.toStdString();
    }
    Rendered r = co_await render(job->kind, std::move(payload), layout, std::nullopt);
    pool.noteActivity();

    const std::optional<QString> printerName = printer ? std::optional<QString>(printer->name) : std::nullopt;
    Json out = Json::object();
    out["job_id"] = uuidText(job->id).toStdString();
    out["server_job_id"] = job->server_job_id.toStdString();
    out["kind"] = job->kind.toStdString();
    out["printer_role"] = printerName.value_or(QString()).toStdString();
    out["printer_name"] = jsonText(printerName);
    out["state"] = jobStateText(job->state).toStdString();
    out["attempts"] = job->attempt_count;
    out["received_at"] = timeText(job->received_at);
    out["completed_at"] = timeText(job->completed_at);
    // The stored text is returned unchanged, even when it did not parse and the drawing used the
    // wrapped form.
    out["payload_json"] = job->payload_json.toStdString();
    out["width_px"] = r.width;
    out["height_px"] = r.height;
    out["margin_left_px"] = layout.marginLeft;
    out["margin_right_px"] = layout.marginRight;
    // A failed drawing does not fail the command: the job's details are still returned with a null
    // picture and the reason in error. On success it is the other way round.
    out["png_base64"] = r.png.isEmpty() ? Json(nullptr) : Json(pngDataUrl(r.png).toStdString());
    out["error"] = r.png.isEmpty() ? Json(r.error.toStdString()) : Json(nullptr);
    co_return out;
}

// ---- templates ----

Json get_builtin_template_presets() {
    struct Preset {
        const char *kind;
        const char *name;
        const char *description;
    };
    // The names hold Persian text as UTF-8 bytes, which is why they are converted with fromUtf8
    // below. Each kind is also the key passed to compile_builtin_preset_sample.
    static const Preset presets[] = {
        {"kitchen_ticket", "Kitchen Ticket (سفارش آشپزخانه)",
         "Cook-facing order ticket with large bold order number, station, and items"},
        {"classic_boxed_receipt", "Classic Boxed Receipt (فاکتور فروش کلاسیک)",
         "Full restaurant and dining invoice with framed boxes, multi-column grid, and poem footer"},
        {"takeaway_grid_receipt", "Takeaway Grid Ticket (فیش بیرون‌بر و فست‌فود)",
         "Fast-food takeaway style with large ticket number, grid items, and totals"},
        {"modern_barcode_receipt", "Modern Barcode Receipt (فیش مدرن بارکدی)",
         "Minimalist modern receipt with 1D barcode and feedback section"},
        {"bar_ticket", "Bar & Beverage Ticket (سفارش کافی‌شاپ)",
         "High-contrast beverage ticket with enlarged item typography"},
        {"test_print", "Test Print Page (برگه آزمایشی)",
         "Diagnostic hardware test checking alignments, font weights, and cutters"},
    };
    Json out = Json::array();
    for (const Preset &p : presets) {
        BuiltinPreset preset;
        preset.kind = QString::fromUtf8(p.kind);
        preset.display_name = QString::fromUtf8(p.name);
        preset.description = QString::fromUtf8(p.description);
        try {
            preset.template_json = Json(receipts::blocks_to_json(receipts::compile_builtin_preset_sample(p.kind)));
        } catch (const std::exception &) {
            // A preset whose sample does not compile stays in the list with a null template, so
            // one failure does not hide the others.
            preset.template_json = nullptr;
        }
        out.push_back(preset.toJson());
    }
    return out;
}

QCoro::Task<Json> render_template_preview(RenderTemplatePreviewInput input) {
    Layout layout;
    // The layout comes from the input and the defaults alone; no stored printer is consulted. An
    // unset scale or spacing stays unset.
    layout.width = input.paper_width_px.value_or(kDefaultWidth);
    layout.marginLeft = input.margin_left_px.value_or(kDefaultMargin);
    layout.marginRight = input.margin_right_px.value_or(kDefaultMargin);
    layout.fontScale = input.font_scale;
    layout.lineSpacing = input.line_spacing_px;
    const QString kind = input.kind.value_or(QString::fromLatin1(kDefaultKind));
    receipts::Json payload = receipts::sample_template_payload(kind.toStdString());
    // The template is always passed as present, so even a JSON null reaches compile_receipt as a
    // pointer to null and not as a missing template.
    Rendered r = co_await render(kind, std::move(payload), layout, receipts::Json(input.template_json));
    co_return previewResult(r, layout, kind);
}

Json save_custom_template(const CommandContext &ctx, const Json &inputObject) {
    SaveCustomTemplateInput input = SaveCustomTemplateInput::fromJson(inputObject);
    // A stored id must read back as a UUID; refuse any other text.
    if (input.id && !input.id->trimmed().isEmpty()) requireUuid(*input.id);
    const SavedTemplateResult saved = saveCustomTemplate(ctx.state->pool, input);
    return saved.toJson();
}

Json list_custom_templates(const CommandContext &ctx) {
    Json out = Json::array();
    for (const ReceiptTemplateRecord &record : listReceiptTemplates(ctx.state->pool))
        out.push_back(SavedTemplateResult::fromRecord(record).toJson());
    return out;
}

Json delete_custom_template(const CommandContext &ctx, const QString &id) {
    // The id goes to the store as given, without the UUID check made on saving. True means that
    // the store call returned without throwing.
    deleteReceiptTemplate(ctx.state->pool, id);
    return true;
}

} // namespace qiro::agent
