/*
 * Gives a test its own database file and ready-made jobs to put through it. The constructor hands
 * initDatabase a path in a temporary folder and a fake clock, then keeps the pool and installation
 * id it returns. Statements go through the pool's writer and queries through a reader, each on a
 * lease that ends with the call. The job helpers touch no database.
 */
#pragma once

// A real agent.db in a temporary folder, on a clock the test controls.

#include "common/async/clock.h"
#include "common/json/json.h"
#include "common/sqlite/statement.h"
#include "db/database.h"
#include "db/db_pool.h"
#include "domain/server_print_job.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

namespace qiro::agent::test {

// Months count from 1, so utc(2024, 5, 1, 9) is 1 May 2024, 09:00 UTC.
inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

class TestDatabase {
public:
    explicit TestDatabase(QDateTime start = utc(2024, 5, 1, 10, 0, 0))
        : clock(std::make_unique<common::FakeClock>(start)) {
        // The data folder is not created here, so initDatabase starts from a path whose parent
        // does not exist yet.
        path = dir.filePath(QStringLiteral("data/agent.db"));
        auto init = initDatabase(path, clock.get());
        pool = init.pool;
        installationId = init.installationId;
    }

    void exec(const std::string &sql) const {
        auto lease = pool.writer();
        lease->exec(sql);
    }

    // Reads the first column of the first row, so the query has to yield one, as a count(*) does.
    std::int64_t scalar(const std::string &sql) const {
        auto lease = pool.reader();
        auto st = lease->prepare(sql);
        st.step();
        return st.int64At(0);
    }

    QString text(const std::string &sql) const {
        auto lease = pool.reader();
        auto st = lease->prepare(sql);
        // No row and an SQL NULL both come back as a null QString.
        if (!st.step() || st.isNull(0)) return QString();
        return st.qtextAt(0);
    }

    // Members are destroyed in reverse order, so the pool goes before the clock and the folder;
    // keep dir and clock above it.
    QTemporaryDir dir;
    std::unique_ptr<common::FakeClock> clock;
    QString path;
    DbPool pool;
    QUuid installationId;
};

// A job as the cloud would deliver it.
inline ServerPrintJob makeJob(const QString &id, common::json::Json payload = common::json::Json::object(),
                              const QString &kind = QStringLiteral("kitchen_ticket")) {
    ServerPrintJob job;
    job.id = id;
    job.schema_version = 1;
    job.location_id = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    job.kind = kind;
    // One hour before the default clock start of 10:00, so a job is already an hour old in a fresh
    // TestDatabase.
    job.created_at = utc(2024, 5, 1, 9, 0, 0);
    job.payload = std::move(payload);
    return job;
}

// A payload for makeJob; two of them differ only in the attempt id.
inline common::json::Json withAttempt(const std::string &attemptId) {
    common::json::Json payload = common::json::Json::object();
    payload["order_id"] = 42;
    payload["attempt_id"] = attemptId;
    return payload;
}

} // namespace qiro::agent::test
