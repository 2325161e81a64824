// The tables and QR codes pages through the real composition root and router
// against the stand-in cloud: every page of tables in its section, the section
// and table forms, delete with undo, a designed code exported as PNG, ZIP and
// PDF and printed to a PDF file, each decoding to its table's landing link,
// a failed batch fetch that prints nothing, the claim of a label by its code
// and by the scanner, and the screenshots.

#include "tables_harness.h"

#include "core/platform/camera/barcode_scanner.h"
#include "core/platform/camera/fake_barcode_scanner.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/qr_codes/presentation/qr_codes_page.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "features/tables/presentation/tables_page.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QSpinBox>

#include <zip.h>

using namespace tables_test;
namespace tbl = qiro::app::tables;
namespace qr = qiro::app::qr;

namespace {

void press(QWidget *w) {
    QVERIFY2(w, "no widget");
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
}

tbl::TablesPage *openTables(Harness &h) {
    h.view->router().go(QStringLiteral("/tables"));
    tbl::TablesPage *page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = h.find<tbl::TablesPage>(QStringLiteral("tables_page"))) != nullptr; },
                          10000);
    if (!page) return nullptr;
    (void)QTest::qWaitFor([&] { return page->loadedTables() > 0; }, 10000);
    return page;
}

// The visible grid that holds a table's card.
tbl::TableGridView *gridWith(Harness &h, const QString &id) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : h.window.findChildren<QWidget *>(QStringLiteral("tables_grid")))
        if (auto *g = dynamic_cast<tbl::TableGridView *>(w); g && g->isVisible() && g->hasTable(id)) return g;
    return nullptr;
}

void clickAt(QWidget *w, const QPoint &at) {
    QVERIFY2(w, "no widget");
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

qr::QrCodesPage *openCodes(Harness &h) {
    h.view->router().go(QStringLiteral("/qr-codes"));
    qr::QrCodesPage *page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"))) != nullptr; },
                          10000);
    if (!page) return nullptr;
    (void)QTest::qWaitFor([&] { return !page->codes().empty(); }, 10000);
    return page;
}

QStringList decodedOn(const QImage &image) {
    QImage paper(image.size() + QSize(40, 40), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter p(&paper);
    p.drawImage(20, 20, image);
    p.end();
    QStringList out;
    for (const qiro::app::ScannedCode &c : qiro::app::decodeQrCodes(paper))
        out << c.rawValue.value_or(QString());
    out.sort();
    return out;
}

QStringList decodedPdf(const QString &path) {
    QPdfDocument doc;
    doc.load(path);
    QStringList out;
    // Label by label of the 3 x 4 sheets, as a phone reads one at a time.
    for (int i = 0; i < doc.pageCount(); ++i) {
        const QImage page = doc.render(i, (doc.pagePointSize(i) * 4).toSize());
        const double px = page.width() / 595.28, cell = (595.28 - 40) / 3;
        for (int k = 0; k < 12; ++k)
            out += decodedOn(page.copy(QRect(int((20 + (k % 3) * cell) * px), int((20 + (k / 3) * cell) * px),
                                             int(cell * px), int(cell * px))));
    }
    out.sort();
    return out;
}

QStringList landingLinks(const std::vector<qr::QrCode> &codes) {
    QStringList out;
    for (const qr::QrCode &c : codes)
        out << c.landingLink();
    out.sort();
    return out;
}

qr::QrConfig studioDesign() {
    qr::QrConfig config;
    config.design.dotStyle = QStringLiteral("rounded");
    config.design.eyeFrameStyle = QStringLiteral("rounded");
    config.design.eyeBallStyle = QStringLiteral("circle");
    config.design.gradient.enabled = true;
    config.design.gradient.colors = {QStringLiteral("#1E293B"), QStringLiteral("#2563EB")};
    config.design.bgColor = QStringLiteral("#00FFFFFF");
    config.design.logo.enabled = true;
    config.design.logo.sizeRatio = 0.22;
    return config;
}

} // namespace

class TablesPagesTest : public QObject {
    Q_OBJECT

private slots:
    void timerBadgeText_data() {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        using State = tbl::TableTimerBadge::State;
        QTest::newRow("plenty left") << 90 << 40 << "۵۰ دقیقه" << int(State::normal);
        QTest::newRow("fifteen left warns") << 90 << 75 << "۱۵ دقیقه" << int(State::warning);
        QTest::newRow("none left") << 90 << 90 << "۰ دقیقه" << int(State::warning);
        QTest::newRow("overrun") << 90 << 100 << "+۱۰ دقیقه" << int(State::overdue);
        QTest::newRow("hours") << 600 << 0 << "۱۰ ساعت" << int(State::normal);
        QTest::newRow("days over") << 60 << 3000 << "+۲ روز" << int(State::overdue);
    }
    void timerBadgeText() {
        QFETCH(int, duration);
        QFETCH(int, elapsed);
        QFETCH(QString, text);
        QFETCH(int, state);
        QCOMPARE(tbl::TableTimerBadge::remainingText(duration, elapsed), text);
        QCOMPARE(int(tbl::TableTimerBadge::stateFor(duration - elapsed)), state);
    }

    void pageShowsEveryPageOfTablesInTheirSections() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        QCOMPARE(page->loadedTables(), 12); // 10 + 2 over two pages
        QCOMPARE(h.find<QLabel>(QStringLiteral("tables_count"))->text(), QStringLiteral("۲ گروه • ۱۲ میز"));
        QVERIFY(QTest::qWaitFor([&] { return gridWith(h, QStringLiteral("tbl-0112")) != nullptr; }, 5000));
        QVERIFY(h.find<QWidget>(QStringLiteral("tables_section_tgr-0002")));
        // The seated table (40 minutes of 90) shows its time left; a free one none.
        const QString left = gridWith(h, QStringLiteral("tbl-0103"))->timerText(QStringLiteral("tbl-0103"));
        QVERIFY2(left == QStringLiteral("۵۰ دقیقه") || left == QStringLiteral("۵۱ دقیقه"), qPrintable(left));
        QVERIFY(gridWith(h, QStringLiteral("tbl-0104"))->timerText(QStringLiteral("tbl-0104")).isEmpty());
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/tables")).size() >= 2);
        shootAll(&h.window, QStringLiteral("page"));
    }

    void managerBuildsSectionsAndTables() {
        Harness h;
        h.signIn();
        tbl::TablesPage *page = openTables(h);
        QVERIFY(page);
        // A section with two menus.
        press(h.find<QAbstractButton>(QStringLiteral("tables_add_group")));
        h.find<QLineEdit>(QStringLiteral("group_form_name"))->setText(QStringLiteral("VIP"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QCheckBox>(QStringLiteral("group_menu_mnu-0002")) != nullptr; },
                                10000));
        h.find<QCheckBox>(QStringLiteral("group_menu_mnu-0001"))->setChecked(true);
        h.find<QCheckBox>(QStringLiteral("group_menu_mnu-0002"))->setChecked(true);
        shootAll(&h.window, QStringLiteral("group_form"));
        QSignalSpy loaded(page, &tbl::TablesPage::loaded);
        press(h.find<QAbstractButton>(QStringLiteral("group_form_save")));
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        const Json group = h.bodiesTo(QStringLiteral("/v1/vendor/table-groups"), QStringLiteral("POST")).last();
        QCOMPARE(group["branch_menus"].size(), size_t(2));
        // Three tables in it.
        for (const QString number : {"21", "22", "23"}) {
            QAbstractButton *add = nullptr;
            QTest::qWaitFor(
                [&] {
                    for (QAbstractButton *b :
                         h.window.findChildren<QAbstractButton *>(QStringLiteral("section_add_table")))
                        if (b->isVisible() &&
                            b->parentWidget()->findChild<QLabel *>(QStringLiteral("section_title"))->text() ==
                                QStringLiteral("VIP"))
                            add = b;
                    return add != nullptr;
                },
                5000);
            QVERIFY2(add, qPrintable(h.find<QLabel>(QStringLiteral("tables_count"))->text()));
            press(add);
            h.find<QLineEdit>(QStringLiteral("table_form_number"))->setText(number);
            h.find<QSpinBox>(QStringLiteral("table_form_capacity"))->setValue(6);
            if (number == QLatin1String("21")) shootAll(&h.window, QStringLiteral("table_form"));
            loaded.clear();
            press(h.find<QAbstractButton>(QStringLiteral("table_form_save")));
            QVERIFY(loaded.wait(10000));
        }
        QCOMPARE(page->loadedTables(), 15);
        // A number the branch already has is refused under the form.
        press(h.find<QAbstractButton>(QStringLiteral("tables_add_table")));
        h.find<QLineEdit>(QStringLiteral("table_form_number"))->setText(QStringLiteral("21"));
        press(h.find<QAbstractButton>(QStringLiteral("table_form_save")));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QLabel>(QStringLiteral("table_form_error"))->isVisible(); }, 10000));
        QCOMPARE(h.find<QLabel>(QStringLiteral("table_form_error"))->text(),
                 QStringLiteral("این شماره میز در این شعبه وجود دارد."));
        press(h.find<QAbstractButton>(QStringLiteral("table_form_cancel")));

        // Edit one.
        QString id;
        for (const tbl::TableModel &t :
             qiro::common::waitFor(h.root().tablesModule().tables().list(standin::kBranchCenterId, 2)).tables)
            if (t.tableNumber == QLatin1String("22")) id = t.id;
        QVERIFY(!id.isEmpty());
        tbl::TableGridView *grid = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, id)) != nullptr; }, 5000));
        clickAt(grid, grid->cardRect(id).center());
        h.find<QLineEdit>(QStringLiteral("table_form_name"))->setText(QStringLiteral("کنار پنجره"));
        loaded.clear();
        press(h.find<QAbstractButton>(QStringLiteral("table_form_save")));
        QVERIFY(loaded.wait(10000));
        QCOMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/tables/") + id, QStringLiteral("PUT")).last()["name"],
                 Json("کنار پنجره"));

        // Delete with undo (through the card's options), then for good.
        const auto deleteThroughOptions = [&] {
            QVERIFY(QTest::qWaitFor([&] { return (grid = gridWith(h, id)) != nullptr; }, 5000));
            clickAt(grid, grid->optionsRect(id).center());
            press(h.find<QAbstractButton>(QStringLiteral("table_option_delete")));
        };
        deleteThroughOptions();
        QVERIFY(QTest::qWaitFor([&] { return gridWith(h, id) == nullptr; }, 5000));
        QVERIFY(h.root().undoDeleteManager().pendingAction());
        h.root().undoDeleteManager().undo(h.root().undoDeleteManager().pendingAction()->id);
        QVERIFY(QTest::qWaitFor([&] { return gridWith(h, id) != nullptr; }, 5000));
        QVERIFY(h.bodiesTo(QStringLiteral("/v1/vendor/tables/") + id, QStringLiteral("DELETE")).isEmpty());
        deleteThroughOptions();
        h.clock.advance(std::chrono::milliseconds(5500));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/tables/") + id, 10000));
        QVERIFY(QTest::qWaitFor([&] { return page->loadedTables() == 14; }, 10000));
    }

    void designedCodesExportAndPrintDecoding() {
        Harness h;
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        QCOMPARE(int(page->codes().size()), 12); // the centre branch's
        page->setDesign(studioDesign());
        // The logo picked from a file.
        QTemporaryDir pictures;
        QImage logo(64, 64, QImage::Format_ARGB32);
        logo.fill(QColor(0xE1, 0x1D, 0x48));
        const QString logoFile = pictures.filePath(QStringLiteral("logo.png"));
        QVERIFY(logo.save(logoFile));
        h.picker->answers << qiro::app::PickedImageFile{logoFile};
        h.find<QCheckBox>(QStringLiteral("qr_logo"))->setChecked(false);
        press(h.find<QAbstractButton>(QStringLiteral("qr_pick_logo")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QCheckBox>(QStringLiteral("qr_logo"))->isChecked(); }, 5000));
        shootAll(&h.window, QStringLiteral("qr_studio"));
        // The design kept as a preset; a nameless one is refused under its field.
        QSignalSpy saved(page, &qr::QrCodesPage::finished);
        press(h.find<QAbstractButton>(QStringLiteral("qr_save_preset")));
        QVERIFY(saved.wait(10000));
        QCOMPARE(saved.last().first().toString(), QStringLiteral("نام قالب الزامی است."));
        h.find<QLineEdit>(QStringLiteral("qr_preset_name"))->setText(QStringLiteral("طرح میزها"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_save_preset")));
        QVERIFY(saved.wait(10000));
        const Json preset = h.bodiesTo(QStringLiteral("/v1/vendor/qr-presets"), QStringLiteral("POST")).last();
        QCOMPARE(preset["config"]["design"]["eye_frame_style"], Json("rounded"));
        QCOMPARE(preset["config"]["design"]["gradient"]["enabled"], Json(true));

        QTemporaryDir out;
        tbl::TablesOutput &output = h.root().tablesModule().output();
        output.savePath = [&out](const QString &name) { return out.filePath(name); };
        output.preparePrinter = [&out](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out.filePath(QStringLiteral("printed.pdf")));
            return true;
        };
        const QStringList links = landingLinks(page->codes());
        QSignalSpy finished(page, &qr::QrCodesPage::finished);

        qiro::common::waitFor(page->exportPng());
        const QString pngName = page->codes().front().name + QStringLiteral(".png");
        QCOMPARE(decodedOn(QImage(out.filePath(pngName))), QStringList{page->codes().front().landingLink()});

        qiro::common::waitFor(page->exportZip());
        QCOMPARE(finished.last().first().toString(), QStringLiteral("۱۲ کد QR آماده شد"));
        int err = 0;
        zip_t *archive = zip_open(out.filePath(QStringLiteral("qr-codes.zip")).toUtf8().constData(), ZIP_RDONLY, &err);
        QVERIFY(archive);
        QStringList fromZip;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(archive, zip_uint64_t(i), 0, &st);
            QByteArray bytes(qsizetype(st.size), '\0');
            zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(i), 0);
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
            fromZip += decodedOn(QImage::fromData(bytes, "PNG"));
        }
        zip_close(archive);
        fromZip.sort();
        QCOMPARE(fromZip, links);

        h.find<QComboBox>(QStringLiteral("qr_layout"))->setCurrentText(QStringLiteral("3x4"));
        qiro::common::waitFor(page->exportPdf());
        QCOMPARE(decodedPdf(out.filePath(QStringLiteral("qr-codes.pdf"))), links);
        qiro::common::waitFor(page->printSheets());
        QCOMPARE(decodedPdf(out.filePath(QStringLiteral("printed.pdf"))), links);
    }

    void failedBatchPageIsShownAndNothingPrinted() {
        Harness h;
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        QTemporaryDir out;
        bool printed = false;
        tbl::TablesOutput &output = h.root().tablesModule().output();
        output.savePath = [&out](const QString &name) { return out.filePath(name); };
        output.preparePrinter = [&printed](QPrinter &) {
            printed = true;
            return false;
        };
        // The batch's first page answers and says a second follows; the second fails.
        h.cloud->fake().answerWith("GET", "/v1/vendor/qr-codes", [](const qiro::testkit::HttpRequest &r) {
            if (r.queryValue(u"page") == QLatin1String("2"))
                return qiro::testkit::HttpResponse::json(500, R"({"message":"Server Error"})");
            return qiro::testkit::HttpResponse::json(200, R"({"data":[{"id":"q1","name":"A","code":"QRO-A1"}],
                        "meta":{"current_page":1,"last_page":2,"per_page":50,"total":51}})");
        });
        QSignalSpy finished(page, &qr::QrCodesPage::finished);
        qiro::common::waitFor(page->printSheets());
        QVERIFY(!printed);
        QVERIFY(finished.last().first().toString().contains(QStringLiteral("چیزی ساخته نشد")));
        QVERIFY(h.find<QLabel>(QStringLiteral("qr_status"))->text().contains(QStringLiteral("چیزی ساخته نشد")));
    }

    void claimALabelByCodeAndByScanning() {
        QPointer<qiro::app::FakeBarcodeScanner> scanner;
        Harness h;
        qiro::app::BarcodeScanner::setFactory([&scanner] {
            auto s = std::make_unique<qiro::app::FakeBarcodeScanner>();
            scanner = s.get();
            return std::unique_ptr<qiro::app::BarcodeScanner>(std::move(s));
        });
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QComboBox>(QStringLiteral("qr_claim_table"))->count() > 0; }, 10000));
        // By its code.
        h.find<QLineEdit>(QStringLiteral("qr_claim_code"))->setText(QStringLiteral("QRO-8KM72P"));
        h.find<QComboBox>(QStringLiteral("qr_claim_table"))->setCurrentIndex(4);
        QSignalSpy finished(page, &qr::QrCodesPage::finished);
        press(h.find<QAbstractButton>(QStringLiteral("qr_claim_submit")));
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().first().toString().contains(QStringLiteral("QRO-8KM72P")));
        QCOMPARE(int(page->codes().size()), 13);
        // Again: the cloud refuses, and says why.
        h.find<QLineEdit>(QStringLiteral("qr_claim_code"))->setText(QStringLiteral("QRO-8KM72P"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_claim_submit")));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.last().first().toString(), QStringLiteral("این کد قبلاً استفاده شده است."));
        // By scanning a printed label.
        QTemporaryDir dir;
        const QString label = dir.filePath(QStringLiteral("label.png"));
        qr::QrDesignConfig plain;
        plain.logo.enabled = false;
        QVERIFY(qr::renderQrImage(QStringLiteral("https://menu.qiro.ir/qr/QRO-4TX19Q"), plain, 400).save(label));
        press(h.find<QAbstractButton>(QStringLiteral("qr_claim_scan")));
        QVERIFY(QTest::qWaitFor([&] { return !scanner.isNull(); }, 10000));
        QVERIFY(scanner->feedImageFile(label));
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.last().first().toString().contains(QStringLiteral("QRO-4TX19Q")));
        qiro::app::BarcodeScanner::setFactory({});
    }
};

QTEST_MAIN(TablesPagesTest)
#include "tst_tables_pages.moc"
