#include "db/database.h"

#include "db/migrations.h"
#include "db/settings_store.h"
#include "domain/uuid_text.h"

namespace qiro::agent {

InitializedDatabase initDatabase(const QString &path, common::Clock *clock) {
    InitializedDatabase out;
    out.pool = createPool(path, clock);
    runMigrations(out.pool);
    out.installationId = ensureInstallationId(out.pool);
    return out;
}

DbPool createPool(const QString &path, common::Clock *clock) { return DbPool::create(path, clock); }

QUuid ensureInstallationId(const DbPool &pool) {
    SettingsStore settings(pool);
    if (const auto stored = settings.getSetting(QString::fromLatin1(kInstallationIdKey))) {
        QString text = *stored;
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && text[begin] == u'"')
            ++begin;
        while (end > begin && text[end - 1] == u'"')
            --end;
        if (const auto uuid = parseUuid(QStringView(text).mid(begin, end - begin))) return *uuid;
    }
    const QUuid fresh = QUuid::createUuid();
    settings.setSetting(QString::fromLatin1(kInstallationIdKey), u'"' + uuidText(fresh) + u'"');
    return fresh;
}

} // namespace qiro::agent
