#pragma once

#include <QObject>

// Slots are defined in test_layout.cpp, whose JSON fixtures moc cannot read.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void goldenPersianReceipt();
    void emptyDocumentAndZeroWidth();
    void scaleAndSpacingAreClamped_data();
    void scaleAndSpacingAreClamped();
    void verticalRhythm_data();
    void verticalRhythm();
    void dividerDrawsTwoRowsBelowTheCursor();
    void lastCutWins();
    void framedBoxNeverNarrowerThan40();
    void barcodeAndQrScanBack();
    void barcodeWiderThanTheBoxStartsAtItsLeftEdge();
    void imagesFromStoreOrBase64();
    void imageScaledIntoTheBox();
    void keyValueForms();
    void twoColumnGeometry();
    void compactHeaderGeometry();
    void longReferenceWrapsInItsCell();
    void gridColumnsAndSeparators();
    void itemsTable();
    void everySamplePayloadCompilesAndRenders_data();
    void everySamplePayloadCompilesAndRenders();
    void hostileDocumentsAreRefused();
    void lettersWithoutAFontRenderEverywhere_data();
    void lettersWithoutAFontRenderEverywhere();
    void ticketLengthIsBounded();
    void sharedFontSystemRendersAlikeOnManyThreads();
    void bandsDrawWhatTheWholeCanvasDraws();
    void warmFontSystemPrintsWhatAColdOneDoes();
};
