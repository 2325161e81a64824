/*
 * Declares a Qt Test class whose private slots the test runner finds and calls by name; a slot
 * ending in _data supplies the rows for the slot it is named after.
 */
#pragma once

#include "test_database.h"

#include <QObject>

#include <memory>

// The receipt template store and the printer configuration rows.
class TstTemplatesPrinters : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, with cleanup after it.
    void init();
    void cleanup();

    void serverTemplateForms_data();
    void serverTemplateForms();
    void templateListIsASequence();
    void upsertReplacesEveryColumn();
    void templateJsonValues();
    void findPicksVendorThenDefaultThenNewest();
    void listFailsOnAnUnreadableRow();
    void deleteAnswersTrue();
    void saveCustomTemplate();
    void saveInputForms_data();
    void saveInputForms();

    void printerConfigRoundTrip();
    void printerConfigLookups();
    void printerConfigRowProblems_data();
    void printerConfigRowProblems();

private:
    std::unique_ptr<qiro::agent::test::TestDatabase> m_db;
};
