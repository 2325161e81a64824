#pragma once

#include <QObject>

// agent.db at start-up: migrations, installation id, settings, error texts.
class TstSchema : public QObject {
    Q_OBJECT

private slots:
    void freshStartBuildsTheSchema();
    void secondStartChangesNothing();
    void migratingVersion4KeepsJobsEventsAndPrinters();
    void refusedBookkeeping_data();
    void refusedBookkeeping();
    void failingMigrationIsRolledBack();
    void installationIdForms_data();
    void installationIdForms();
    void settingsStore();
    void settingsTransaction();
    void settingsUpdatedAtForm();
    void agentErrorTexts_data();
    void agentErrorTexts();
};
