/*
 * Binds command names to the agent's functions, so that a call arriving as a name and a JSON
 * object becomes a typed C++ call. Each registered handler wraps the JSON in CommandArgs, reads
 * the members the command needs and runs the function, either directly or by awaiting its task.
 * The readers for "input" objects run before the function, so a missing required member stops a
 * call before it has any effect. Job actions also need a running queue and announce a state change
 * when they succeed. Handlers hold their own copy of the context, and failures leave as exceptions
 * through the task.
 */
#include "commands/register_commands.h"

#include "commands/command_args.h"
#include "jobs/job_actions.h"

#include <QDir>
#include <QLoggingCategory>

#include <stdexcept>
#include <variant>

// Only declared here; the category itself is defined in another source file, and linking needs
// that definition.
Q_DECLARE_LOGGING_CATEGORY(lcCommandsAgent)

namespace qiro::agent {

namespace {

using Handler = CommandRegistry::Handler;

// A synchronous body as a command.
template <class F>
Handler sync(QString name, F body) {
    // The body runs inside a coroutine, so an exception from reading arguments or from the command
    // is held by the task and appears when it is awaited. The body itself never suspends, so it
    // should be quick: it runs on the calling thread.
    return [name, body](const Json &args) -> QCoro::Task<Json> {
        CommandArgs a(name, args);
        co_return body(a);
    };
}

// The text layout a printer's setup and the previews share.
template <class Input>
void readTextLayout(const InputObject &in, Input &out) {
    // The four names are the same in all inputs that use this reader, so a change here alters
    // saving a printer and both previews at once.
    out.margin_left_px = in.optionalU32("margin_left_px");
    out.margin_right_px = in.optionalU32("margin_right_px");
    out.font_scale = in.optionalF32("font_scale");
    out.line_spacing_px = in.optionalI32("line_spacing_px");
}

// Checks presence and type only. Which endpoint members are needed depends on endpoint_type, and
// save_printer_config decides that, which is why host, queue_name and uri are optional here.
SavePrinterConfigInput readSavePrinterInput(const CommandArgs &args) {
    const InputObject in(args, "input");
    SavePrinterConfigInput out;
    out.id = in.optionalString("id");
    out.name = in.requiredString("name");
    out.system_name = in.optionalString("system_name");
    out.endpoint_type = in.requiredString("endpoint_type");
    out.host = in.optionalString("host");
    out.port = in.optionalU16("port");
    out.profile_id = in.optionalString("profile_id");
    out.queue_name = in.optionalString("queue_name");
    out.uri = in.optionalString("uri");
    out.paper_profile = in.requiredString("paper_profile");
    out.printable_width_px = in.optionalU32("printable_width_px");
    readTextLayout(in, out);
    out.enabled = in.requiredBool("enabled");
    return out;
}

// No member is required, so an empty input object is accepted and the choice of defaults is left
// to render_receipt_preview.
RenderReceiptPreviewInput readReceiptPreviewInput(const CommandArgs &args) {
    const InputObject in(args, "input");
    RenderReceiptPreviewInput out;
    out.printer_id = in.optionalString("printer_id");
    out.kind = in.optionalString("kind");
    out.paper_width_px = in.optionalU32("paper_width_px");
    readTextLayout(in, out);
    out.payload_json = in.optionalString("payload_json");
    return out;
}

RenderTemplatePreviewInput readTemplatePreviewInput(const CommandArgs &args) {
    const InputObject in(args, "input");
    RenderTemplatePreviewInput out;
    // The one required member: a preview needs a template to draw, while its kind, width and
    // layout may be left out.
    out.template_json = in.requiredJson("template_json");
    out.kind = in.optionalString("kind");
    out.paper_width_px = in.optionalU32("paper_width_px");
    readTextLayout(in, out);
    return out;
}

// Checks the members the save needs, so a missing one is refused naming it.
const Json &readSaveTemplateInput(const CommandArgs &args) {
    // The values read here are discarded; the calls matter for the exceptions they throw. A new
    // member that the save depends on needs its own line here.
    const InputObject in(args, "input");
    in.optionalString("id");
    in.requiredString("name");
    in.requiredString("kind");
    in.requiredJson("template_json");
    in.requiredBool("is_default");
    in.optionalI32("schema_version");
    // Returns a reference into the arguments' own JSON, not a copy, so it must be used while args
    // is alive. The registered handler does so within one call.
    return args.requiredObject("input");
}

// An operator's job action: true, or its error text as the call's failure.
QCoro::Task<Json> jobAction(CommandContext ctx, QCoro::Task<JobActionResult> action) {
    const JobActionResult result = co_await action;
    // The result holds either an error text or a bool. The error case throws before the
    // announcement, so a refused action does not signal a state change.
    if (const auto *error = std::get_if<QString>(&result)) throw std::runtime_error(error->toStdString());
    ctx.state->announceStateChanged();
    co_return std::get<bool>(result);
}

// The job id as the other job commands read it, so a malformed one is
// refused with the same parser's text.
QString jobIdArgument(const CommandArgs &args) {
    // The id is parsed and written out again, so the action gets one uniform spelling whatever
    // form the caller used.
    QString error;
    const auto id = parseUuid(args.requiredString("jobId"), &error);
    if (!id) throw std::runtime_error(error.toStdString());
    return uuidText(*id);
}

// The queue the actions work on; an agent without one has nothing to act on.
std::shared_ptr<QueueOrchestrator> orchestratorOf(const CommandContext &ctx) {
    // Returns a shared pointer, so the queue object stays alive while an action that holds it is
    // suspended.
    if (!ctx.state->orchestrator) throw AgentError::internal(QStringLiteral("Job queue is not running"));
    return ctx.state->orchestrator;
}

} // namespace

// Writes the bundle under a fixed name in the log folder and returns its path, so each export has
// the same destination.
QCoro::Task<Json> export_diagnostics(CommandContext ctx) {
    qCInfo(lcCommandsAgent).noquote() << QStringLiteral("Exporting diagnostics bundle");
    QString folder = ctx.state->logDir;
    QString path = folder;
    // Tests for a forward slash as well as the native separator, because Qt paths use forward
    // slashes on Windows too. A folder ending in either gets no second one.
    if (!path.endsWith(QDir::separator()) && !path.endsWith(u'/')) path += QDir::separator();
    path += QStringLiteral("diagnostics-bundle.zip");
    if (ctx.writeBundle) co_await ctx.writeBundle(path);
    co_return path.toStdString();
}

// The variant for a destination picked by the user. A blank path is refused before the writer is
// called; any other path is used and returned exactly as given.
QCoro::Task<Json> export_diagnostics_bundle(CommandContext ctx, QString destPath) {
    if (destPath.trimmed().isEmpty()) throw AgentError::io(QStringLiteral("No file was chosen for the bundle"));
    if (ctx.writeBundle) co_await ctx.writeBundle(destPath);
    co_return destPath.toStdString();
}

// Fills the registry with the agent's commands. The names and argument keys are what callers send,
// so renaming one breaks them. Top-level arguments are written like "serverUrl", while members
// inside "input" are written like "paper_profile".
void registerAgentCommands(CommandRegistry &registry, CommandContext ctx) {
    // For functions that return their result at once; addAsync is for those that return a task. A
    // function that waits for the network or other slow work belongs in addAsync.
    auto add = [&](const char *name, auto body) {
        registry.add(QString::fromLatin1(name), sync(QString::fromLatin1(name), body));
    };
    auto addAsync = [&](const char *name, std::function<QCoro::Task<Json>(const CommandArgs &)> body) {
        const QString n = QString::fromLatin1(name);
        // The CommandArgs object lives in this coroutine's frame until the inner task has
        // finished. The bodies passed in are plain functions, not coroutines: they read their
        // arguments first and then return the task.
        registry.add(n, [n, body](const Json &args) -> QCoro::Task<Json> {
            CommandArgs a(n, args);
            Json out = co_await body(a);
            co_return out;
        });
    };

    // Status and connection.
    addAsync("get_agent_status", [ctx](const CommandArgs &) { return build_agent_status_async(ctx); });
    addAsync("reconnect_server", [ctx](const CommandArgs &) { return reconnect_server(ctx); });
    add("get_diagnostics_summary", [ctx](const CommandArgs &) { return get_diagnostics_summary(ctx); });
    add("get_suggested_roles", [ctx](const CommandArgs &) { return get_suggested_roles(ctx); });
    addAsync("unpair_device", [ctx](const CommandArgs &) { return unpair_device(ctx); });

    // Pairing and the local key.
    addAsync("start_pairing_session",
             [ctx](const CommandArgs &a) { return start_pairing_session(ctx, a.optionalString("serverUrl")); });
    addAsync("poll_pairing_session", [ctx](const CommandArgs &a) {
        // Read in its own statement because C++ does not fix the order in which call arguments are
        // evaluated. This way a missing identifier is always reported before a problem with
        // serverUrl.
        const QString id = a.requiredString("pairingIdentifier");
        return poll_pairing_session(ctx, id, a.optionalString("serverUrl"));
    });
    add("get_local_pairing_key", [ctx](const CommandArgs &) { return get_local_pairing_key(ctx); });
    add("rotate_local_pairing_key", [ctx](const CommandArgs &) { return rotate_local_pairing_key(ctx); });

    // Printers.
    add("list_printer_configs", [ctx](const CommandArgs &) { return list_printer_configs(ctx); });
    add("save_printer_config",
        [ctx](const CommandArgs &a) { return save_printer_config(ctx, readSavePrinterInput(a)); });
    add("delete_printer_config",
        [ctx](const CommandArgs &a) { return delete_printer_config(ctx, a.requiredString("id")); });
    add("list_printer_profiles", [](const CommandArgs &) { return list_printer_profiles(); });
    addAsync("probe_printer", [ctx](const CommandArgs &a) { return probe_printer(ctx, a.requiredString("id")); });
    addAsync("probe_ipp_printer",
             [ctx](const CommandArgs &a) { return probe_ipp_printer(ctx, a.requiredString("uri")); });
    addAsync("list_system_printers", [ctx](const CommandArgs &) { return list_system_printers(ctx); });

    // Test prints.
    add("test_print", [ctx](const CommandArgs &a) { return test_print(ctx, a.requiredString("printerId")); });
    add("submit_test_job",
        [ctx](const CommandArgs &a) { return submit_test_job(ctx, a.requiredString("printerRole")); });

    // Jobs.
    addAsync("list_recent_jobs", [ctx](const CommandArgs &) { return list_recent_jobs_async(ctx); });
    // Passes the id on as text, while cancelling and reconciling parse it first and work on the
    // queue object through jobAction.
    add("retry_job", [ctx](const CommandArgs &a) { return retry_job(ctx, a.requiredString("jobId")); });
    addAsync("cancel_job", [ctx](const CommandArgs &a) {
        const QString id = jobIdArgument(a);
        // With no queue running, orchestratorOf throws before the action is created, and the
        // caller gets that error.
        return jobAction(ctx, cancel_job(orchestratorOf(ctx), id));
    });
    addAsync("reconcile_job", [ctx](const CommandArgs &a) {
        // Both arguments are read before the id is parsed.
        a.requiredString("jobId");
        // A call with a malformed jobId and no wasPrinted is therefore refused for the missing
        // wasPrinted, not for the id.
        const bool wasPrinted = a.requiredBool("wasPrinted");
        const QString id = jobIdArgument(a);
        return jobAction(ctx, reconcile_job(orchestratorOf(ctx), id, wasPrinted));
    });

    // Previews.
    addAsync("preview_sample_receipt", [](const CommandArgs &a) {
        // Read first for the same reason as the pairing identifier: with both members missing, the
        // error names kind.
        const QString kind = a.requiredString("kind");
        return preview_sample_receipt(kind, a.requiredString("paperWidth"));
    });
    addAsync("render_receipt_preview",
             [ctx](const CommandArgs &a) { return render_receipt_preview(ctx, readReceiptPreviewInput(a)); });
    addAsync("get_job_preview",
             [ctx](const CommandArgs &a) { return get_job_preview(ctx, a.requiredString("jobId")); });

    // Templates.
    add("get_builtin_template_presets", [](const CommandArgs &) { return get_builtin_template_presets(); });
    // Captures no context, because the template and its layout come entirely from the input; the
    // receipt preview does take the context.
    addAsync("render_template_preview",
             [](const CommandArgs &a) { return render_template_preview(readTemplatePreviewInput(a)); });
    add("save_custom_template",
        [ctx](const CommandArgs &a) { return save_custom_template(ctx, readSaveTemplateInput(a)); });
    add("list_custom_templates", [ctx](const CommandArgs &) { return list_custom_templates(ctx); });
    add("delete_custom_template",
        [ctx](const CommandArgs &a) { return delete_custom_template(ctx, a.requiredString("id")); });

    // Diagnostics.
    addAsync("export_diagnostics", [ctx](const CommandArgs &) { return export_diagnostics(ctx); });
    addAsync("export_diagnostics_bundle",
             [ctx](const CommandArgs &a) { return export_diagnostics_bundle(ctx, a.requiredString("destPath")); });
}

} // namespace qiro::agent
