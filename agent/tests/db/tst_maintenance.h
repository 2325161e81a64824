#pragma once

#include "test_database.h"

#include <QObject>

#include <memory>

// Retention and the daily maintenance loop, on a clock the test drives.
class TstMaintenance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void retentionFollowsTheClock();
    void retryAfterRetentionIsRefused();
    void artifactSweep();
    void missingFolderStillRunsThePragmas();
    void loopRunsDailyUntilCancelled();
    void cancelBeforeTheFirstPass();

private:
    void addJob(const QString &server, const QString &state, const QString &completedAt,
                const QString &payload = QStringLiteral("{\"order\":1}"));
    std::unique_ptr<qiro::agent::test::TestDatabase> m_db;
};
