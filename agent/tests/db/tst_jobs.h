/*
 * Declares a Qt Test class whose private slots Qt Test finds through the meta-object and runs in
 * declaration order, all on one object. The database pointer and the counter are the state that
 * the slots share.
 */
#pragma once

#include "test_database.h"

#include <QObject>

#include <memory>

// Job records, queries and the state machine with its events and outbox rows.
class TstJobs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and again for each row of a
    // data-driven one.
    void init();
    void cleanup();

    // Not a test itself: Qt Test calls a slot ending in _data first, to fill the table whose rows
    // the slot of the same name then runs through.
    void parseJobState_data();
    void parseJobState();
    void transitionTable_data();
    void transitionTable();
    void failedToConfirmedNeedsReconciliationCode();
    void unknownStoredStateCountsAsFailed();
    void attemptCountRisesOnEnteringSubmitting();
    void rowValuesFollowTheArguments();
    void eventDetailsAndOutboxBody();
    void sameStateMoveWritesAgain();
    void missingJobFailsWithNoRow();
    void retryOfPrunedPayloadIsRefused();
    void concurrentTransitionsNeverFailBusy();
    void recordDegradesUnreadableValues();
    void findByServerJobIdFollowsAliases();
    void queueCountsUseTheUtcDay();
    void unreadableRowsAreReported();
    void outboxRowConversion();
    void dueSetKeepsPickOrderAndFollowsChanges();
    void dueSetPicksAsTheQueryOnAMixedQueue();
    void heldJobComesBackAsLastStored();
    void aChangeIsToldWhileALookReads();
    void queuedStepsAnswerAfterTheLogSyncInOrder();
    void stepsThatRideGoWithTheNextAwaitedOne();
    void heldSyncIsSharedAndBounded();
    void aSyncUnderWayDoesNotHoldTheNext();
    void answersKeepTheirOrderAcrossSyncThreads();
    void shownQueueFollowsTheStoresWithoutReading();
    void logStaysBoundedAndEmptiesAtRest_data();
    void logStaysBoundedAndEmptiesAtRest();

private:
    QUuid storeJob(const QString &state, const QString &lastErrorCode = QString());
    std::unique_ptr<qiro::agent::test::TestDatabase> m_db;
    int m_seq = 0;
};
