#include "features/auth/data/local_account_data.h"

#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "common/sqlite/transaction.h"
#include "core/platform/database/database_connection.h"

#include <QStringList>

#include <stdexcept>

namespace qiro::app {

namespace {

bool hasTable(common::sqlite::Database &db, const char *name) {
    auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, name);
    return st.step();
}

} // namespace

LocalAccountData::LocalAccountData(DatabaseConnection &database, Hooks hooks)
    : database_(database), hooks_(std::move(hooks)) {}

QCoro::Task<void> LocalAccountData::pauseSync() {
    paused_ = true;
    if (hooks_.pauseSync) co_await hooks_.pauseSync();
}

void LocalAccountData::resumeSync() {
    paused_ = false;
    if (hooks_.resumeSync) hooks_.resumeSync();
}

int LocalAccountData::unsettledMutationCount() {
    auto &db = database_.database();
    if (!hasTable(db, "sync_mutations")) return 0;
    auto st = db.prepare("SELECT COUNT(*) FROM sync_mutations");
    st.step();
    return static_cast<int>(st.get<std::int64_t>(0));
}

QCoro::Task<void> LocalAccountData::clearLanData() {
    if (hooks_.clearLanData) co_await hooks_.clearLanData();
}

void LocalAccountData::clearPrintAgentData() {
    if (hooks_.clearPrintAgentData) hooks_.clearPrintAgentData();
}

void LocalAccountData::wipeEntireDatabase(bool insistSynced) {
    auto &db = database_.database();
    common::sqlite::Transaction tx(db);
    if (insistSynced && unsettledMutationCount() > 0)
        throw std::runtime_error("Offline changes must be synced before switching accounts");
    QStringList tables;
    {
        auto st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                             "ORDER BY rowid");
        while (st.step())
            tables << st.get<QString>(0);
    }
    for (auto it = tables.crbegin(); it != tables.crend(); ++it) {
        QString name = *it;
        name.replace(u'"', QStringLiteral("\"\""));
        db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(name).toStdString());
    }
    tx.commit();
}

void LocalAccountData::afterReset() {
    if (hooks_.afterReset) hooks_.afterReset();
}

} // namespace qiro::app
