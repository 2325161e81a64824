#pragma once

// Writes the diagnostics bundle: a ZIP archive with system_info.txt,
// printers.json (each configured printer with a fresh probe), database_stats.txt
// and application.log. Nothing secret goes in: no tokens and no pairing key.

#include "app_state/app_state.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace qiro::agent {

class DiagnosticsManager {
public:
    using Entries = std::vector<std::pair<QString, QByteArray>>;

    // The four entries, in archive order.
    static QCoro::Task<Entries> collect(std::shared_ptr<AppState> state);
    // Throws AgentError::io naming the path when the archive cannot be written;
    // an earlier file at the path is replaced only by a complete archive.
    static QCoro::Task<void> write_zip_bundle(std::shared_ptr<AppState> state, QString destPath);
    static void writeZip(const QString &destPath, const Entries &entries);
};

} // namespace qiro::agent
