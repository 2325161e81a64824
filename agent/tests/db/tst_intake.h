/*
 * Declares the Qt Test case for the job intake. Qt Test finds the private slots through the
 * meta-object; a slot ending in _data fills the table for the slot named like it without that
 * ending, which then runs once per row. The tests share one database pointer, owned by the object.
 */
#pragma once

#include "test_database.h"

#include <QObject>

#include <memory>

// The job intake: new jobs, repeated deliveries, aliases, reprints.
class TstIntake : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after a test function, once per row where it has a
    // table, and counts neither as a test.
    void init();
    void cleanup();

    void storesANewJob();
    void unsupportedSchemaVersion_data();
    void unsupportedSchemaVersion();
    void sameDeliveryTwice_data();
    void sameDeliveryTwice();
    void cloudDeliveryOfALanJobBecomesAnAlias();
    void confirmedLanJobGetsAReconciliationEventPerDelivery();
    void otherKindOrDestinationIsNoMatch();
    void defaultDestination();
    void reprintWithoutAttemptId();
    void reprintWithAnotherAttemptId();
    void legacyRowsAreFoundThroughTheirPayload();
    void attemptLookupKeepsItsIndexUnderStatisticsOfATinyTable();
    void batchedIntakeFindsLegacyRowsWhenTheStoreHasThem();
    void attemptIdForms_data();
    void attemptIdForms();
    void failedJobDoesNotStopTheDelivery();
    void twoThreadsDeliverTheSameAttempt();
    void batchedIntakeAnswersEachJobOnceItIsStored();
    void aFailingJobLeavesTheRestOfItsBatch();
    void aHandedInJobCanBeWaitedForAtOnce();
    void batchedJobsJoinTheKeptRecentList();
    void storedIdsReadAsTheCheckedParse_data();
    void storedIdsReadAsTheCheckedParse();
    void storeCopiesItsLogIntoTheDatabase();
    void queueWorkGivesWayToTheIntake();
    void lanEnvelopeMeetsItsCloudCopy();
    void testPrintJob();
    void expiryInYear9999IsKept();

private:
    std::unique_ptr<qiro::agent::test::TestDatabase> m_db;
};
