#include "common/update/update_journal.h"

#include "common/json/json.h"
#include "common/update/package_extract.h"

#include <QDir>

#include <QFile>
#include <QSaveFile>

namespace qiro::common::update {

std::optional<UpdateJournal> UpdateJournal::read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    try {
        const auto json = common::json::parseStrict(file.read(64 * 1024));
        if (!json.is_object()) return std::nullopt;
        UpdateJournal journal;
        const auto text = [&json](const char *key) {
            const auto it = json.find(key);
            return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        };
        journal.stage = text("stage");
        journal.outcome = text("outcome");
        journal.message = text("message");
        journal.version = text("version");
        journal.build = json.value("build", 0);
        journal.helperPid = json.value("helper_pid", qint64{0});
        return journal;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool UpdateJournal::write(const QString &path) const {
    common::json::Json json = common::json::Json::object();
    json["stage"] = stage.toStdString();
    json["outcome"] = outcome.toStdString();
    json["message"] = message.toStdString();
    json["version"] = version.toStdString();
    json["build"] = build;
    json["helper_pid"] = helperPid;
    QSaveFile out(path);
    const QByteArray bytes = QByteArray::fromStdString(common::json::dumpOrdered(json));
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

bool confirmInstalledUpdate(const QString &journalPath, const QString &installDir) {
    auto journal = UpdateJournal::read(journalPath);
    if (!journal || journal->stage != QLatin1String("installed") || installDir.isEmpty()) return false;
    const auto product = readProductFile(installDir);
    if (!product || product->version != journal->version || product->build != journal->build) return false;
    QDir(QDir::cleanPath(installDir) + QStringLiteral(".previous")).removeRecursively();
    journal->stage = QStringLiteral("confirmed");
    return journal->write(journalPath);
}

} // namespace qiro::common::update
