/*
 * Answers named agent commands from state held in memory, so UI code can be driven with
 * predictable results. The constructor registers a handler for each command through add(), whose
 * wrapper records the call and may then hold it, fail it or replace its result before the handler
 * runs. Handlers share status, printers, jobs and customTemplates, so what one command returns
 * depends on the commands that ran before it. Bad arguments and unknown jobs surface as exceptions
 * carrying a readable message. addPrinter() and addJob() fill the same lists directly and leave no
 * entry in calls. The drawing helpers at the end produce real PNG and SVG data, so previews and
 * pairing codes can be displayed.
 */
#include "fake_agent_commands.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QUuid>

#include <qrencode.h>

#include <cmath>
#include <stdexcept>

namespace qiro::agent::testing {

namespace {

std::string s(const QString &v) { return v.toStdString(); }
// Anything that is not a JSON string, null and numbers included, becomes an empty QString instead
// of throwing. Lookups by id rely on this: a null id simply matches no record that has one.
QString q(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
std::string now() { return s(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)); }

// What the command bridge refuses: a missing key, named.
const Json &need(const Json &obj, const char *key) {
    // Only presence is tested, so a key holding null passes. A non-object is reported as a missing
    // key too, which covers a command called with null arguments.
    if (!obj.is_object() || !obj.contains(key)) throw std::runtime_error(std::string("missing key \"") + key + "\"");
    // The reference points into obj, so it is valid only while the caller's JSON lives and must
    // not be bound to a temporary.
    return obj.at(key);
}

Json preview(const QImage &image, const std::string &kind) {
    Json r = Json::object();
    r["width_px"] = image.width();
    r["height_px"] = image.height();
    // These margins match ticketImage(), which draws from x = 12 to width - 12. Change both
    // together, along with the pair in get_job_preview.
    r["margin_left_px"] = 12;
    r["margin_right_px"] = 12;
    r["kind"] = kind;
    // The value is a complete data URL with its "data:" prefix, not bare base64, so a reader can
    // use it as an image source directly.
    r["png_base64"] = s(FakeAgentCommands::pngDataUrl(image));
    return r;
}

} // namespace

// Every handler that needs state captures this, so the object must outlive any command dispatched
// through the registry. The status is built first because handlers such as get_agent_status return
// it as it stands.
FakeAgentCommands::FakeAgentCommands(CommandRegistry &registry) : m_registry(registry) {
    setPairing(QStringLiteral("unpaired"), QStringLiteral("disconnected"));

    add(QStringLiteral("get_agent_status"), [this](const Json &) { return status; });
    add(QStringLiteral("reconnect_server"), [this](const Json &) {
        // Only the socket field changes; pairing_state, connection_state and rest_status keep
        // their values. "connecting" stays until setPairing() rebuilds the status.
        status["ws_status"] = "connecting";
        return status;
    });
    add(QStringLiteral("unpair_device"), [this](const Json &) {
        setPairing(QStringLiteral("unpaired"), QStringLiteral("disconnected"));
        return status;
    });
    add(QStringLiteral("get_diagnostics_summary"), [this](const Json &) {
        Json r = Json::object();
        r["app_version"] = "0.1.0";
        r["os"] = "windows";
        r["arch"] = "x86_64";
        // Read from status, so the device id is null while unpaired and appears here once pairing
        // completes.
        r["device_id"] = status["device_id"];
        r["installation_id"] = status["installation_id"];
        r["db_path"] = "/var/lib/qiro/agent.db";
        r["db_size_bytes"] = 2359296;
        r["wal_enabled"] = true;
        r["total_jobs_stored"] = int(jobs.size());
        r["log_dir"] = "/var/lib/qiro/logs";
        r["uptime_seconds"] = 93784;
        return r;
    });
    add(QStringLiteral("get_local_pairing_key"), [this](const Json &) { return Json(s(localKey)); });
    add(QStringLiteral("rotate_local_pairing_key"), [this](const Json &) {
        localKey = newId();
        return Json(s(localKey));
    });
    add(QStringLiteral("start_pairing_session"), [this](const Json &) {
        // A new session starts counting polls from zero, so a second pairing attempt needs the
        // full number of polls again. The identifier itself is not regenerated and stays the same
        // between sessions.
        polls = 0;
        Json r = Json::object();
        r["pairing_identifier"] = s(pairingIdentifier);
        r["expires_at"] = s(QDateTime::currentDateTimeUtc().addSecs(600).toString(Qt::ISODate));
        r["expires_in"] = 600;
        r["status"] = "pending";
        r["server_url"] = "https://api.qiro.example";
        r["qr_svg"] = s(qrSvg(pairingIdentifier));
        return r;
    });
    add(QStringLiteral("poll_pairing_session"), [this](const Json &args) {
        const QString id = q(need(args, "pairingIdentifier"));
        Json r = Json::object();
        // The && order matters: a poll with another identifier returns pending without advancing
        // the counter. With pollsBeforePaired at 2, the first matching poll gives 1 >= 2, still
        // pending, and the second gives 2 >= 2, paired. Later matching polls stay paired until a
        // new session resets the count.
        const bool done = id == pairingIdentifier && ++polls >= pollsBeforePaired;
        r["paired"] = done;
        r["status"] = done ? "paired" : "pending";
        r["device_id"] = done ? Json("9d1c4e2a-7b3f-4c8e-a1d2-6f5e4b3a2c1d") : Json();
        r["location_id"] = done ? Json("c2b7e1d4-5a6f-4e3b-9c8d-7a6b5c4d3e2f") : Json();
        r["error"] = nullptr;
        if (done) {
            setPairing(QStringLiteral("paired"), QStringLiteral("connected"));
            // The notification is queued for the next turn of the event loop, so the poll's own
            // result can be returned before listeners react to the new state. It needs a running
            // event loop, and using the registry as context drops the timer if the registry is
            // destroyed first.
            QTimer::singleShot(0, &m_registry, [this] { m_registry.notifyAgentStateChanged(); });
        }
        return r;
    });
    add(QStringLiteral("list_printer_configs"), [this](const Json &) { return printers; });
    add(QStringLiteral("list_printer_profiles"), [](const Json &) {
        Json list = Json::array();
        for (auto [id, name, mm, px] : {std::tuple{"generic_80mm_203dpi", "Generic ESC/POS 80mm (203 DPI)", 80, 576},
                                        std::tuple{"generic_58mm_203dpi", "Generic ESC/POS 58mm (203 DPI)", 58, 384},
                                        std::tuple{"epson_tm_t20", "Epson TM-T20 / TM-T88 (80mm)", 80, 576}}) {
            Json p = Json::object();
            p["id"] = id;
            p["display_name"] = name;
            p["paper_width_mm"] = mm;
            p["printable_width_px"] = px;
            p["dpi"] = 203;
            // Both widths work out at 12 pixels per character: 576 / 48 for 80 mm paper and 384 /
            // 32 for 58 mm. A profile with another paper width would fall into the 32-column case.
            p["columns_normal"] = mm == 80 ? 48 : 32;
            p["supports_cut"] = true;
            p["supports_partial_cut"] = mm == 80;
            p["supports_cash_drawer"] = true;
            p["feed_before_cut"] = 3;
            p["raster_mode"] = "gs_v0";
            list.push_back(p);
        }
        return list;
    });
    add(QStringLiteral("list_system_printers"), [](const Json &) {
        Json list = Json::array();
        for (auto [name, def] : {std::pair{"Office_Laser", true}, std::pair{"Bar_Thermal", false}}) {
            Json p = Json::object();
            p["name"] = name;
            p["system_driver"] = "CUPS-Raster";
            p["is_default"] = def;
            p["is_shared"] = false;
            p["state"] = "ready";
            list.push_back(p);
        }
        return list;
    });
    add(QStringLiteral("save_printer_config"), [this](const Json &args) {
        const Json &input = need(args, "input");
        // All required keys are checked before anything is stored, so a rejected request leaves
        // the printer list as it was.
        for (const char *key : {"name", "endpoint_type", "paper_profile", "enabled"})
            need(input, key);
        const std::string type = input.at("endpoint_type").get<std::string>();
        if (type != "escpos_tcp" && type != "ipp" && type != "system_queue")
            throw std::runtime_error("Unsupported endpoint type");
        // Supplied ids are lower-cased before matching, so "AB12" updates the record stored as
        // "ab12". Generated ids from QUuid are already lower case. A missing, null or empty id
        // means a new printer.
        QString id = input.contains("id") ? q(input.at("id")).toLower() : QString();
        if (id.isEmpty()) id = newId();
        // Building the record before the loop matters because printerRecord() throws on values of
        // the wrong type, and at this point the list is still untouched.
        const Json record = printerRecord(id, input);
        bool replaced = false;
        for (auto &p : printers)
            if (q(p["id"]) == id) {
                // An update keeps the printer's position in the list. An id that matches nothing
                // is appended as a new record under that id.
                p = record;
                replaced = true;
            }
        if (!replaced) printers.push_back(record);
        return record;
    });
    add(QStringLiteral("delete_printer_config"), [this](const Json &args) {
        const QString id = q(need(args, "id"));
        Json kept = Json::array();
        for (const auto &p : printers)
            if (q(p["id"]) != id) kept.push_back(p);
        printers = kept;
        // Deleting an unknown id also succeeds and leaves the list with the same contents.
        return Json(true);
    });
    add(QStringLiteral("probe_printer"), [](const Json &args) {
        need(args, "id");
        Json r = Json::object();
        r["is_reachable"] = true;
        r["latency_ms"] = 12;
        r["error"] = nullptr;
        return r;
    });
    add(QStringLiteral("probe_ipp_printer"), [](const Json &args) {
        need(args, "uri");
        Json r = Json::object();
        r["is_reachable"] = true;
        r["latency_ms"] = 31;
        r["printer_make_and_model"] = "HP LaserJet Pro M404";
        r["printer_state"] = "idle";
        r["supported_formats"] = Json::array({"application/pdf", "image/pwg-raster"});
        r["error"] = nullptr;
        return r;
    });
    add(QStringLiteral("test_print"), [this](const Json &args) {
        const QString id = q(need(args, "printerId"));
        QString name;
        for (const auto &p : printers)
            if (q(p["id"]) == id) name = q(p["name"]);
        // The name doubles as the found flag, so an empty name gives the same error as an unknown
        // id.
        if (name.isEmpty()) throw std::runtime_error("Printer not found");
        // The job goes in at the front of jobs, so list_recent_jobs shows it first. No handler
        // moves it on from RECEIVED by itself; that takes a later command such as cancel_job or
        // reconcile_job.
        addJob(QStringLiteral("test_print"), QStringLiteral("RECEIVED"), id, name);
        return Json(true);
    });
    add(QStringLiteral("list_recent_jobs"), [this](const Json &) { return jobs; });
    add(QStringLiteral("retry_job"), [this](const Json &args) {
        const QString id = q(need(args, "jobId"));
        for (auto &j : jobs)
            if (q(j["id"]) == id) {
                const QString state = q(j["state"]);
                // Only these three states are put back in the queue. A job in any other state,
                // such as CONFIRMED, is left unchanged, yet the call still returns true; only an
                // unknown id is an error. The attempt count is kept.
                if (state == QLatin1String("FAILED") || state == QLatin1String("RETRY_WAIT") ||
                    state == QLatin1String("CANCELLED")) {
                    j["state"] = "VALIDATED";
                    j["last_error_code"] = nullptr;
                    j["last_error_message"] = nullptr;
                }
                return Json(true);
            }
        throw std::runtime_error(s(QStringLiteral("Configuration error: Job %1 not found").arg(id)));
    });
    add(QStringLiteral("cancel_job"), [this](const Json &args) {
        const QString id = q(need(args, "jobId"));
        for (auto &j : jobs)
            if (q(j["id"]) == id) {
                // The state is overwritten whatever it was before, and the error fields are filled
                // so the job shows why it stopped. retry_job accepts CANCELLED and clears both
                // fields again.
                j["state"] = "CANCELLED";
                j["last_error_code"] = "MANUAL_CANCEL";
                j["last_error_message"] = "Job cancelled by operator";
                return Json(true);
            }
        throw std::runtime_error(s(QStringLiteral("Configuration error: Job %1 not found").arg(id)));
    });
    add(QStringLiteral("reconcile_job"), [this](const Json &args) {
        const QString id = q(need(args, "jobId"));
        // Read before the search, so a missing or non-boolean wasPrinted fails even when the job
        // id is unknown. True ends the job as CONFIRMED, while false returns it to VALIDATED, the
        // same state a retry gives.
        const bool printed = need(args, "wasPrinted").get<bool>();
        for (auto &j : jobs)
            if (q(j["id"]) == id) {
                j["state"] = printed ? "CONFIRMED" : "VALIDATED";
                j["last_error_code"] = nullptr;
                return Json(true);
            }
        throw std::runtime_error(s(QStringLiteral("Configuration error: Job %1 not found").arg(id)));
    });
    add(QStringLiteral("get_job_preview"), [this](const Json &args) {
        const QString id = q(need(args, "jobId"));
        for (const auto &j : jobs) {
            if (q(j["id"]) != id) continue;
            // The title combines the kind with the first eight characters of the id, as in
            // "test_print 1a2b3c4d", so previews of different jobs can be told apart.
            const QImage image = ticketImage(q(j["kind"]) + QLatin1Char(' ') + id.left(8));
            Json r = Json::object();
            r["job_id"] = j["id"];
            r["server_job_id"] = j["server_job_id"];
            r["kind"] = j["kind"];
            r["printer_role"] = j["printer_role"];
            r["printer_name"] = j["printer_name"];
            r["state"] = j["state"];
            r["attempts"] = j["attempt_count"];
            r["received_at"] = j["received_at"];
            r["completed_at"] = j["completed_at"];
            r["payload_json"] = "{\"title\":\"Test Print\"}";
            r["width_px"] = image.width();
            r["height_px"] = image.height();
            r["margin_left_px"] = 12;
            r["margin_right_px"] = 12;
            r["png_base64"] = s(pngDataUrl(image));
            r["error"] = nullptr;
            return r;
        }
        throw std::runtime_error(s(QStringLiteral("کار چاپی با شناسه '%1' یافت نشد").arg(id)));
    });
    add(QStringLiteral("render_receipt_preview"), [](const Json &args) {
        const Json &input = need(args, "input");
        // The default applies only when the key is absent; a kind that is present but not a string
        // throws.
        const std::string kind = input.value("kind", std::string("classic_boxed_receipt"));
        return preview(ticketImage(QString::fromStdString(kind)), kind);
    });
    add(QStringLiteral("get_builtin_template_presets"), [](const Json &) {
        Json list = Json::array();
        for (auto [kind, name] :
             {std::pair{"kitchen_ticket", "Kitchen Ticket (سفارش آشپزخانه)"},
              std::pair{"classic_boxed_receipt", "Classic Boxed Receipt (فاکتور فروش کلاسیک)"},
              std::pair{"takeaway_grid_receipt", "Takeaway Grid Ticket (فیش بیرون‌بر و فست‌فود)"},
              std::pair{"modern_barcode_receipt", "Modern Barcode Receipt (فیش مدرن بارکدی)"},
              std::pair{"bar_ticket", "Bar & Beverage Ticket (سفارش کافی‌شاپ)"},
              std::pair{"test_print", "Test Print Page (برگه آزمایشی)"}}) {
            Json p = Json::object();
            p["kind"] = kind;
            p["display_name"] = name;
            p["description"] = "A built-in layout";
            p["template_json"] =
                Json::array({Json{{"type", "text"}, {"text", "Qiro"}, {"align", "center"}}, Json{{"type", "divider"}}});
            list.push_back(p);
        }
        return list;
    });
    add(QStringLiteral("render_template_preview"), [](const Json &args) {
        const Json &input = need(args, "input");
        // The template must be present, but its content does not affect the picture, which is
        // drawn from the kind alone.
        need(input, "template_json");
        const std::string kind = input.value("kind", std::string("classic_boxed_receipt"));
        return preview(ticketImage(QString::fromStdString(kind)), kind);
    });
    add(QStringLiteral("list_custom_templates"), [this](const Json &) { return customTemplates; });
    add(QStringLiteral("save_custom_template"), [this](const Json &args) {
        const Json &input = need(args, "input");
        for (const char *key : {"name", "kind", "template_json", "is_default"})
            need(input, key);
        QString id = input.contains("id") ? q(input.at("id")) : QString();
        // An id of only spaces counts as missing here. Unlike printer ids, template ids keep their
        // case, so matching is case-sensitive.
        if (id.trimmed().isEmpty()) id = newId();
        Json r = Json::object();
        r["id"] = s(id);
        r["name"] = input.at("name");
        r["kind"] = input.at("kind");
        r["is_default"] = input.at("is_default");
        r["template_json"] = input.at("template_json");
        r["updated_at"] = now();
        Json kept = Json::array();
        for (const auto &t : customTemplates)
            if (q(t["id"]) != id) kept.push_back(t);
        // The saved template always goes last, so updating an existing one moves it to the end of
        // the list, whereas a saved printer stays in place.
        kept.push_back(r);
        customTemplates = kept;
        return r;
    });
    add(QStringLiteral("delete_custom_template"), [this](const Json &args) {
        const QString id = q(need(args, "id"));
        Json kept = Json::array();
        for (const auto &t : customTemplates)
            if (q(t["id"]) != id) kept.push_back(t);
        customTemplates = kept;
        return Json(true);
    });
    add(QStringLiteral("export_diagnostics_bundle"), [](const Json &args) {
        const QString path = q(need(args, "destPath"));
        QFile file(path);
        // Writes to the real file system. WriteOnly truncates an existing file, and a path that
        // cannot be opened, for example in a missing directory, becomes an error for the caller.
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(s(QStringLiteral("Internal error: cannot write %1").arg(path)));
        // The explicit length writes exactly these four bytes. The QFile destructor closes the
        // file when the handler returns.
        file.write("PK\x05\x06", 4);
        return Json(s(path));
    });
}

// Wraps a synchronous body in a coroutine with the test controls around it. The captures live in
// the closure and args is a reference, and both are read again after a possible suspension, so
// both must stay alive until a held call finishes.
void FakeAgentCommands::add(const QString &name, Body body) {
    m_registry.add(name, [this, name, body](const Json &args) -> QCoro::Task<Json> {
        // Recorded before anything can suspend or throw, so callCount() and lastArgs() also see
        // calls that are still held or that end in failure.
        calls.append({name, args});
        // Waits for the next emission of released; an earlier one is not remembered. One emission
        // resumes every call waiting at that moment.
        if (held.contains(name)) co_await qCoro(&gate, &CommandGate::released);
        // Checked after the wait, so a failure set while a call is held still takes effect on
        // release. A failure also wins over an override for the same name.
        if (const auto it = failures.find(name); it != failures.end())
            throw std::runtime_error(it->second.toStdString());
        // An override skips the body altogether, including its side effects: overriding
        // save_printer_config returns the preset value and stores nothing.
        if (const auto it = overrides.find(name); it != overrides.end()) co_return it->second;
        co_return body(args);
    });
}

int FakeAgentCommands::callCount(const QString &name) const {
    int n = 0;
    for (const auto &c : calls)
        n += c.first == name;
    return n;
}

Json FakeAgentCommands::lastArgs(const QString &name) const {
    // Searches backwards so the latest call wins. If the command was not called, the result is a
    // null Json, which looks the same as a call made with null arguments.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it)
        if (it->first == name) return it->second;
    return nullptr;
}

// Rebuilds the whole status instead of patching it, so earlier edits such as the "connecting" from
// reconnect_server are discarded. Device and location ids follow the pairing state, while the
// REST, socket and error fields follow the connection state. The two arguments are not checked
// against each other.
void FakeAgentCommands::setPairing(const QString &pairingState, const QString &connectionState) {
    const bool paired = pairingState == QLatin1String("paired");
    Json st = Json::object();
    st["app_version"] = "0.1.0";
    st["installation_id"] = "5f0e8a3c-2d1b-4c6e-9a7f-3b2c1d0e9f8a";
    // These two ids repeat the values poll_pairing_session returns, so the poll result and the
    // status agree after pairing; keep them in step.
    st["device_id"] = paired ? Json("9d1c4e2a-7b3f-4c8e-a1d2-6f5e4b3a2c1d") : Json();
    st["location_id"] = paired ? Json("c2b7e1d4-5a6f-4e3b-9c8d-7a6b5c4d3e2f") : Json();
    st["device_name"] = "CASHIER-PC";
    st["pairing_state"] = s(pairingState);
    st["connection_state"] = s(connectionState);
    st["pending_jobs_count"] = 3;
    st["active_jobs_count"] = 1;
    st["total_jobs_today"] = 42;
    st["server_url"] = "https://api.qiro.example";
    st["lan_ip"] = "192.168.1.20";
    st["local_port"] = 9500;
    st["local_pairing_key"] = s(localKey);
    st["rest_status"] = connectionState == QLatin1String("connected") ? "connected" : "disconnected";
    st["ws_status"] = connectionState == QLatin1String("connected") ? "connected" : "disconnected";
    st["last_ws_error"] = connectionState == QLatin1String("connected") ? Json() : Json("connection refused");
    status = st;
}

// Turns saved input into the record shape listed to the UI, for both save_printer_config and
// addPrinter(). The caller must have ensured that name, endpoint_type, paper_profile and enabled
// exist, since at() throws without them.
Json FakeAgentCommands::printerRecord(const QString &id, const Json &input) const {
    const std::string type = input.at("endpoint_type").get<std::string>();
    const bool escpos = type == "escpos_tcp", ipp = type == "ipp", queue = type == "system_queue";
    const std::string host = escpos ? input.value("host", std::string("127.0.0.1")) : "";
    const int port = escpos ? input.value("port", 9100) : 0;
    const std::string paper = input.at("paper_profile").get<std::string>();
    // Optional keys missing from the input become explicit nulls, so every record has the same set
    // of keys.
    auto opt = [&](const char *key) { return input.contains(key) ? input.at(key) : Json(); };
    Json r = Json::object();
    r["id"] = s(id);
    r["name"] = input.at("name");
    r["system_name"] = opt("system_name");
    r["endpoint_type"] = type;
    // Host "bar" with port 9100 shows as "bar:9100", and queue "Bar_Thermal" as "OS: Bar_Thermal".
    // Everything else shows its URI, or an empty string without one.
    r["endpoint_display"] = escpos  ? host + ":" + std::to_string(port)
                            : queue ? "OS: " + input.value("queue_name", std::string())
                                    : input.value("uri", std::string());
    // Any value other than the two named ones is labelled 80 mm, which is how "thermal_80mm" gets
    // its label.
    r["paper_profile"] = paper == "a4" ? "A4 Standard" : paper == "thermal_58mm" ? "Thermal 58mm" : "Thermal 80mm";
    r["printable_width_px"] = opt("printable_width_px");
    r["margin_left_px"] = opt("margin_left_px");
    r["margin_right_px"] = opt("margin_right_px");
    r["font_scale"] = opt("font_scale");
    r["line_spacing_px"] = opt("line_spacing_px");
    // Fields belonging to another endpoint type are set to null even when the input supplies them,
    // so switching a printer from TCP to a queue drops its old host and port.
    r["profile_id"] = escpos ? Json(input.value("profile_id", std::string("generic_80mm_203dpi"))) : Json();
    r["host"] = escpos ? Json(host) : Json();
    r["port"] = escpos ? Json(port) : Json();
    r["queue_name"] = queue ? opt("queue_name") : Json();
    r["uri"] = ipp ? opt("uri") : Json();
    r["enabled"] = input.at("enabled");
    r["status"] = "configured";
    r["latency_ms"] = nullptr;
    r["last_print_at"] = nullptr;
    return r;
}

QString FakeAgentCommands::addPrinter(const QString &name, const QString &host, int port) {
    const QString id = newId();
    Json input = Json::object();
    input["name"] = s(name);
    input["endpoint_type"] = "escpos_tcp";
    input["host"] = s(host);
    input["port"] = port;
    input["paper_profile"] = "thermal_80mm";
    input["enabled"] = true;
    printers.push_back(printerRecord(id, input));
    return id;
}

QString FakeAgentCommands::addJob(const QString &kind, const QString &state, const QString &printerId,
                                  const QString &printerName, const QString &errorCode, const QString &errorMessage) {
    const QString id = newId();
    // Each job is dated 90 seconds further back per job already stored: the first gets the current
    // time, the third 2 * 90 = 180 seconds earlier. This gives the entries distinct times without
    // any waiting.
    const QDateTime received = QDateTime::currentDateTimeUtc().addSecs(int(jobs.size()) * -90);
    Json j = Json::object();
    j["id"] = s(id);
    j["server_job_id"] = kind == QLatin1String("test_print") ? s(QStringLiteral("test-") + newId()) : s(newId());
    j["kind"] = s(kind);
    // Empty strings become null for the printer id, printer name and error fields, so "no error"
    // is stored the same way here as after retry_job clears it.
    j["target_printer_id"] = printerId.isEmpty() ? Json() : Json(s(printerId));
    j["template_id"] = nullptr;
    j["printer_role"] = s(printerName);
    j["printer_name"] = printerName.isEmpty() ? Json() : Json(s(printerName));
    j["state"] = s(state);
    j["copies"] = 1;
    j["priority"] = kind == QLatin1String("test_print") ? 150 : 100;
    j["attempt_count"] = state == QLatin1String("FAILED") ? 3 : 0;
    j["last_error_code"] = errorCode.isEmpty() ? Json() : Json(s(errorCode));
    j["last_error_message"] = errorMessage.isEmpty() ? Json() : Json(s(errorMessage));
    j["server_created_at"] = s(received.toString(Qt::ISODateWithMs));
    j["received_at"] = s(received.toString(Qt::ISODateWithMs));
    j["completed_at"] = nullptr;
    jobs.insert(jobs.begin(), j);
    return id;
}

// Draws a placeholder receipt: title, rule, six rows, rule. Qt needs a QGuiApplication to exist
// before text can be drawn on an image.
QImage FakeAgentCommands::ticketImage(const QString &title, int width) {
    QImage image(width, 420, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    QFont f(QStringLiteral("Vazirmatn"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(12, 20, width - 24, 50), Qt::AlignCenter, title);
    p.fillRect(QRect(12, 90, width - 24, 3), Qt::black);
    f.setPixelSize(22);
    f.setBold(false);
    p.setFont(f);
    // Rows start 44 pixels apart and are 40 high, so the last begins at 110 + 5 * 44 = 330 and
    // ends at 370, above the closing rule at 390. Amounts run from 12500 to 75000. More rows would
    // need a taller image.
    for (int i = 0; i < 6; ++i)
        p.drawText(QRect(12, 110 + i * 44, width - 24, 40), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("ردیف %1 ............ %2").arg(i + 1).arg((i + 1) * 12500));
    p.fillRect(QRect(12, 390, width - 24, 3), Qt::black);
    return image;
}

QString FakeAgentCommands::pngDataUrl(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG bytes go through the buffer into png. For a null image nothing is written and the
    // result is the bare prefix.
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString FakeAgentCommands::qrSvg(const QString &text) {
    // Version 0 lets the library choose the symbol size from the text length, and the final 1
    // keeps upper and lower case distinct. A text it cannot encode yields null, which becomes an
    // empty string for the caller.
    QRcode *code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return {};
    const int n = code->width;
    // The 8 extra modules form a blank border of 4 on each side, which scanners need. Rounding up
    // makes the image at least 200 units wide: for n = 21, 200 / 29 is about 6.9, so a module is 7
    // and the side is 29 * 7 = 203.
    const int module = std::max(1, int(std::ceil(200.0 / (n + 8))));
    const int side = (n + 8) * module;
    QString path;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                path += QStringLiteral("M%1 %2h%3v%3h-%3z").arg((x + 4) * module).arg((y + 4) * module).arg(module);
    // The symbol belongs to this function and must be released with the library's own call, after
    // the last read of its data.
    QRcode_free(code);
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\" "
                          "shape-rendering=\"crispEdges\"><rect width=\"%1\" height=\"%1\" fill=\"#ffffff\"/>"
                          "<path fill=\"#000000\" d=\"%2\"/></svg>")
        .arg(side)
        .arg(path);
}

} // namespace qiro::agent::testing
