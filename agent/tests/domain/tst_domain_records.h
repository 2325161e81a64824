/*
 * Declares the Qt Test slots for the domain records, which the runner calls in the order they
 * stand here; before a table-driven test it calls the _data slot of the same name to get the rows.
 */
#pragma once

#include <QObject>

class TstDomainRecords : public QObject {
    Q_OBJECT

private slots:
    void paperProfileReads_data();
    void paperProfileReads();
    void paperProfileRejects_data();
    void paperProfileRejects();
    void endpointReadsAndTypes();
    void endpointRejects_data();
    void endpointRejects();
    void defaultPrintableWidth();
    void printerConfigAndSummaryForms();
    void probeAndDiscoveryForms();
    void printerProfiles();
    void pairingRecords();
    void serverPrintJobReads();
    void serverPrintJobRejects_data();
    void serverPrintJobRejects();
    void serverPrintJobMembers_data();
    void serverPrintJobMembers();
    void jobListFailsAsAWhole();
    void pdfPayload();
    void uuidForms();
};
