#include "diagnostics/diagnostics_manager.h"

#include "db/jobs.h"
#include "db/printer_configs.h"
#include "domain/uuid_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <zip.h>

namespace qiro::agent {

namespace {

QByteArray systemInfo(const AppState &s) {
    const auto uptime =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - s.startInstant).count();
    QStringList lines;
    lines << QStringLiteral("app_version: %1").arg(s.version)
          << QStringLiteral("installation_id: %1").arg(uuidText(s.installationId))
          << QStringLiteral("device_id: %1").arg(s.auth ? s.auth->deviceId().value_or(QStringLiteral("-")) : "-")
          << QStringLiteral("location_id: %1").arg(s.auth ? s.auth->locationId().value_or(QStringLiteral("-")) : "-")
          << QStringLiteral("device_name: %1").arg(s.auth ? s.auth->deviceName() : QString())
          << QStringLiteral("server_url: %1").arg(s.auth ? s.auth->serverBaseUrl() : QString())
          << QStringLiteral("os: %1").arg(QSysInfo::prettyProductName())
          << QStringLiteral("kernel: %1 %2").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion())
          << QStringLiteral("arch: %1").arg(QSysInfo::currentCpuArchitecture())
          << QStringLiteral("host: %1").arg(QSysInfo::machineHostName())
          << QStringLiteral("local_port: %1").arg(s.lanPort) << QStringLiteral("database: %1").arg(s.databasePath)
          << QStringLiteral("log_dir: %1").arg(s.logDir) << QStringLiteral("uptime_seconds: %1").arg(uptime)
          << QStringLiteral("generated_at: %1").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    return lines.join(u'\n').toUtf8() + '\n';
}

QByteArray databaseStats(const AppState &s) {
    QStringList lines;
    const QFileInfo file(s.databasePath);
    lines << QStringLiteral("db_path: %1").arg(s.databasePath)
          << QStringLiteral("db_size_bytes: %1").arg(file.exists() ? file.size() : 0);
    try {
        dbCall([&] {
            auto lease = s.pool.reader();
            auto count = [&](const char *sql) {
                auto st = lease->prepare(sql);
                return st.step() ? st.int64At(0) : std::int64_t(0);
            };
            lines << QStringLiteral("print_jobs: %1").arg(count("SELECT COUNT(*) FROM print_jobs"));
            auto byState = lease->prepare("SELECT state, COUNT(*) FROM print_jobs GROUP BY state ORDER BY state");
            while (byState.step())
                lines << QStringLiteral("print_jobs[%1]: %2").arg(byState.qtextAt(0)).arg(byState.int64At(1));
            lines
                << QStringLiteral("pending_server_events: %1").arg(count("SELECT COUNT(*) FROM pending_server_events"));
            lines << QStringLiteral("printer_configs: %1").arg(count("SELECT COUNT(*) FROM printer_configs"));
            lines << QStringLiteral("receipt_templates: %1").arg(count("SELECT COUNT(*) FROM receipt_templates"));
            return 0;
        });
        const JobQueueCounts counts = jobQueueCounts(s.pool);
        lines << QStringLiteral("queued: %1").arg(counts.queued)
              << QStringLiteral("in_flight: %1").arg(counts.in_flight)
              << QStringLiteral("completed_today: %1").arg(counts.completed_today);
    } catch (const std::exception &e) {
        lines << QStringLiteral("error: %1").arg(QString::fromUtf8(e.what()));
    }
    return lines.join(u'\n').toUtf8() + '\n';
}

// The newest log files, oldest first, so the archive reads in time order.
QByteArray applicationLog(const AppState &s) {
    if (s.logDir.isEmpty()) return QByteArrayLiteral("(no log folder)\n");
    const QDir dir(s.logDir);
    QByteArray out;
    for (const QString &name : {QStringLiteral("agent.log.1"), QStringLiteral("agent.log")}) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) out += file.readAll();
    }
    if (out.isEmpty()) out = QByteArrayLiteral("(the log is empty)\n");
    return out;
}

} // namespace

QCoro::Task<DiagnosticsManager::Entries> DiagnosticsManager::collect(std::shared_ptr<AppState> state) {
    Entries entries;
    entries.emplace_back(QStringLiteral("system_info.txt"), systemInfo(*state));

    Json printers = Json::array();
    std::vector<PrinterConfig> configs;
    QString listError;
    try {
        configs = selectPrinterConfigs(state->pool);
    } catch (const std::exception &e) {
        listError = QString::fromUtf8(e.what());
    }
    for (const PrinterConfig &config : configs) {
        Json entry = Json::object();
        entry["config"] = config.toJson();
        if (state->registry) {
            try {
                PrinterProbeResult probe = co_await state->registry->probe_printer(config.id);
                entry["probe"] = probe.toJson();
            } catch (const std::exception &e) {
                entry["probe"] = Json::object({{"error", e.what()}});
            }
        }
        printers.push_back(std::move(entry));
    }
    if (!listError.isEmpty()) printers.push_back(Json::object({{"error", listError.toStdString()}}));
    entries.emplace_back(QStringLiteral("printers.json"),
                         QByteArray::fromStdString(common::json::dumpPretty(printers)));
    entries.emplace_back(QStringLiteral("database_stats.txt"), databaseStats(*state));
    entries.emplace_back(QStringLiteral("application.log"), applicationLog(*state));
    co_return entries;
}

void DiagnosticsManager::writeZip(const QString &destPath, const Entries &entries) {
    const QFileInfo info(destPath);
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath()))
        throw AgentError::io(QStringLiteral("Cannot create the folder of %1").arg(destPath));
    int error = 0;
    const QByteArray path = QFile::encodeName(destPath);
    zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw AgentError::io(QStringLiteral("Cannot create %1: %2").arg(destPath, text));
    }
    // libzip reads the buffers at zip_close: they live in `entries` until then.
    for (const auto &[name, data] : entries) {
        zip_source_t *source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        const QByteArray entryName = name.toUtf8();
        if (!source || zip_file_add(archive, entryName.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (source) zip_source_free(source);
            const QString text = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            throw AgentError::io(QStringLiteral("Cannot write %1 into %2: %3").arg(name, destPath, text));
        }
    }
    if (zip_close(archive) < 0) {
        const QString text = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw AgentError::io(QStringLiteral("Cannot write %1: %2").arg(destPath, text));
    }
}

QCoro::Task<void> DiagnosticsManager::write_zip_bundle(std::shared_ptr<AppState> state, QString destPath) {
    Entries entries = co_await collect(state);
    writeZip(destPath, entries);
}

} // namespace qiro::agent
