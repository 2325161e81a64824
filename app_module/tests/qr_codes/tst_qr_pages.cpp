// The QR design studio, its presets and the batch export sheet through the
// real composition root and router against the stand-in cloud: a design made
// from a preset and the studio's controls on the template sample (which offers
// no code to export) and on a real code (exported as PNG and printed as one
// card), kept as a preset; every code printed as label sheets and zipped as
// images, each read back as its landing link; the list's cards.

#include "../tables/tables_harness.h"

#include <QLayout>
#include <QLineEdit>
#include <QPointer>

#include "common/text/persian_digits.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/platform/camera/barcode_scanner.h"
#include "core/state/fab_visibility_notifier.h"
#include "features/auth/data/local_account_data.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_batch_export_dialog.h"
#include "features/qr_codes/presentation/qr_code_detail_page.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/presentation/qr_code_preview_card.h"
#include "features/qr_codes/presentation/qr_codes_page.h"
#include "features/qr_codes/presentation/qr_studio.h"
#include "features/qr_codes/presentation/qr_studio_page.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_status_chip.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <zip.h>

using namespace tables_test;
namespace tbl = qiro::app::tables;
namespace qr = qiro::app::qr;

namespace {

using apptest::press;
using apptest::tap;
using apptest::typeOver;

// Pastes the image onto white paper with a 20 px border on each side, so that a code reaching the
// edge of its image, as in a cell cut from a sheet, still has the blank margin a reader needs. The
// paper has no alpha channel, so transparent parts read as white. The result is sorted, because
// the order in which a reader finds codes means nothing. A found code without a raw value stays in
// the list as an empty string, so the count still tells how many were found.
QStringList decodedOn(const QImage &image) {
    QImage paper(image.size() + QSize(40, 40), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter p(&paper);
    p.drawImage(20, 20, image);
    // Painting has to be finished before the paper is handed to the decoder, while the painter
    // itself lives until the function returns.
    p.end();
    QStringList out;
    for (const qiro::app::ScannedCode &c : qiro::app::decodeQrCodes(paper))
        out << c.rawValue.value_or(QString());
    out.sort();
    return out;
}

// Label by label of 3 x 4 sheets, as a phone reads one at a time.
QStringList decodedSheets(const QString &path) {
    // A file that does not load has no pages, so the list stays empty and the comparison with the
    // expected links fails there.
    QPdfDocument doc;
    doc.load(path);
    QStringList out;
    for (int i = 0; i < doc.pageCount(); ++i) {
        // Page sizes are in points, so this renders about 4 pixels to the point, enough for the
        // small codes of a 3 x 4 sheet to stay readable.
        const QImage page = doc.render(i, (doc.pagePointSize(i) * 4).toSize());
        // px is the number of pixels per point on a page 595.28 points wide. A cell is a third of
        // what two 20 point margins leave: (595.28 - 40) / 3, about 185.1 points. For k = 7 the
        // column is 1 and the row 2, so the cell starts at about 205.1 by 390.2 points, near pixel
        // 820 by 1560. If the sheet's margins or columns change, these figures have to change with
        // them, or the cuts run through the codes.
        const double px = page.width() / 595.28, cell = (595.28 - 40) / 3;
        for (int k = 0; k < 12; ++k)
            out += decodedOn(page.copy(QRect(int((20 + (k % 3) * cell) * px), int((20 + (k / 3) * cell) * px),
                                             int(cell * px), int(cell * px))));
    }
    out.sort();
    return out;
}

// The expected side of the comparisons with decodedOn and decodedSheets. Both sides are sorted, so
// equal lists mean the same links the same number of times: a code printed twice or left out shows
// up as a difference.
QStringList landingLinks(const std::vector<qr::QrCode> &codes) {
    QStringList out;
    for (const qr::QrCode &c : codes)
        out << c.landingLink();
    out.sort();
    return out;
}

// Goes to the list and waits in two stages, up to 10 seconds each: for the page, then for its
// first codes. Null means that the page did not appear. The outcome of the second wait is not
// reported, so a test that needs codes finds out from its own checks.
qr::QrCodesPage *openCodes(Harness &h) {
    h.view->router().go(QStringLiteral("/qr-codes"));
    qr::QrCodesPage *page = nullptr;
    (void)QTest::qWaitFor([&] { return (page = h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"))) != nullptr; },
                          10000);
    if (page) (void)QTest::qWaitFor([&] { return !page->codes().empty(); }, 10000);
    return page;
}

// Only waits; the caller has to start the navigation. The page can be there before its studio is,
// so both are asked for at each try. After 10 seconds the result is null, whether the page or just
// its studio is missing.
qr::QrStudio *openStudio(Harness &h) {
    qr::QrStudioPage *studioPage = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            studioPage = h.find<qr::QrStudioPage>(QStringLiteral("qr_studio_page"));
            return studioPage && studioPage->studio();
        },
        10000);
    return studioPage ? studioPage->studio() : nullptr;
}

// Takes the place of the user in the save and print steps: the app's output hooks are replaced so
// that files land in a temporary directory, which is deleted with this object. The hooks hold a
// pointer to it, so it must stay where it was built for as long as an export can run, and it must
// exist before the first one starts.
struct Outputs {
    QTemporaryDir out;
    QString printedAs;
    QString printedTo;
    explicit Outputs(Harness &h, const QString &pdfName = QStringLiteral("printed.pdf")) {
        tbl::TablesOutput &output = h.root().tablesModule().output();
        // The name the app proposes is kept unchanged, so a test can look for a file by the exact
        // name it expects. Two exports with the same proposed name end up in the same file.
        output.savePath = [this](const QString &name) { return out.filePath(name); };
        printedTo = out.filePath(pdfName);
        // The document name is read here because the app has set it by the time it asks for a
        // printer. printedAs stays empty until a print gets this far, which lets a test show that
        // nothing was printed. The PDF goes to the fixed name given to the constructor, not to the
        // document name, and returning true lets the printing go on.
        output.preparePrinter = [this](QPrinter &printer) {
            printedAs = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printedTo);
            return true;
        };
    }
    QString path(const QString &name) const { return out.filePath(name); }
};

// Returns the entry names in archive order and, if asked, appends the links read from each image.
// Those links are in archive order too, not sorted as a whole, so the caller sorts them before
// comparing.
QStringList zipEntries(const QString &path, QStringList *decoded) {
    int err = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &err);
    QStringList names;
    // An archive that cannot be opened gives no names, and the caller's check on the number of
    // entries fails.
    if (!archive) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        names << QString::fromUtf8(st.name);
        // st.size is the size after unpacking, so the buffer takes the whole image and a single
        // read can fill it.
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        if (decoded) *decoded += decodedOn(QImage::fromData(bytes));
    }
    zip_close(archive);
    return names;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The first four check plain functions without an app. The others each
// build their own Harness, so none counts on what another one wrote, and figures such as the
// number of presets start afresh in each.
class QrPagesTest : public QObject {
    Q_OBJECT

private slots:
    // The label depends on the count as well as the index: index 1 is the middle stop of three but
    // the final stop of two. The digits are pinned as they are shown, a Persian one for the first
    // stop and Latin ones for the later stops, so turning them all into one kind fails these rows.
    void studioLabels_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("first") << 0 << 3 << QStringLiteral("پله ۱ (رنگ آغازین)");
        QTest::newRow("middle") << 1 << 3 << QStringLiteral("پله 2 (رنگ میانی)");
        QTest::newRow("last of three") << 2 << 3 << QStringLiteral("پله 3 (رنگ پایانی)");
        QTest::newRow("last of two") << 1 << 2 << QStringLiteral("پله 2 (رنگ پایانی)");
    }
    void studioLabels() {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(QString, label);
        QCOMPARE(qr::qrGradientStopLabel(index, count), label);
    }

    // 0.175 is 17.5 percent, which rounding would show as 18; the label drops the fraction
    // instead. The studio test below reaches the same value by moving the logo slider to position
    // 1.
    void logoSizeIsTruncated() {
        QCOMPARE(qr::qrLogoSizeLabel(0.175), QStringLiteral("۱۷%"));
        QCOMPARE(qr::qrLogoSizeLabel(0.22), QStringLiteral("۲۲%"));
        QCOMPARE(qr::qrLogoSizeLabel(0.3), QStringLiteral("۳۰%"));
    }

    // The first preset with the same module shape and card template.
    void matchingPreset() {
        // Preset a differs in its module shape, while b and c both keep the defaults and so both
        // match; b is expected because it comes first. The foreground colour set on the working
        // design differs from the presets and must not prevent the match.
        std::vector<qr::QrPreset> presets(3);
        presets[0].id = QStringLiteral("a");
        presets[0].config.design.dotStyle = QStringLiteral("dots");
        presets[1].id = QStringLiteral("b");
        presets[2].id = QStringLiteral("c");
        qr::QrConfig working;
        working.design.fgColor = QStringLiteral("#DC2626"); // not compared
        QCOMPARE(qr::qrMatchingPresetId(presets, working), QStringLiteral("b"));
        // Now the module shape still matches but the card template matches none of the three, and
        // an empty id stands for no match.
        working.cardFrame.templateName = QStringLiteral("none");
        QCOMPARE(qr::qrMatchingPresetId(presets, working), QString());
    }

    // Without a branch all four codes come back. For b1 only the second is dropped: the third
    // belongs to b2 but is a venue code, which passes for any branch asked for here, and the
    // fourth has no branch. The order of the input is kept, which is why the first result is the
    // b1 code.
    void batchBranchFilter() {
        std::vector<qr::QrCode> codes(4);
        codes[0].branchId = QStringLiteral("b1");
        codes[1].branchId = QStringLiteral("b2");
        codes[2].type = QStringLiteral("venue");
        codes[2].branchId = QStringLiteral("b2");
        // This stores an empty string, which is not the same as leaving the optional unset. The
        // filter has to treat an empty id as no branch too.
        codes[3].branchId = QString();
        QCOMPARE(int(qr::qrBatchFiltered(codes, std::nullopt).size()), 4);
        const std::vector<qr::QrCode> b1 = qr::qrBatchFiltered(codes, QStringLiteral("b1"));
        QCOMPARE(int(b1.size()), 3); // its own, the venue's and the one without a branch
        QCOMPARE(b1[0].branchId, std::optional<QString>(QStringLiteral("b1")));
    }

    // A new owner's path: the studio from the codes page on its sample, a
    // preset applied, the controls of each category, the card out as PNG and
    // as a printed page, and the design kept as a preset.
    void designFromAPresetExportAndKeep() {
        // The second argument is the window width. The studio's sections are walked in order and
        // the changes pile up in one design, so the body checked at the end holds values from
        // several earlier steps; reordering the steps changes what it should contain.
        Harness h(false, 1400);
        h.signIn();
        Outputs out(h, QStringLiteral("card.pdf"));
        QVERIFY(openCodes(h));
        QVERIFY(runQrDialOption(h, QStringLiteral("طراحی قالب QR")));
        QTRY_COMPARE(h.view->router().location(), QStringLiteral("/qr-codes/preview/design"));
        qr::QrStudio *studio = openStudio(h);
        QVERIFY(studio);
        QCOMPARE(studio->sample().name, QStringLiteral("منوی دیجیتال"));
        // Compared as JSON, so every field that is written out has to be at its default, not just
        // the few checked later.
        QCOMPARE(studio->design().toJson(), qr::QrConfig{}.toJson());

        // The presets bar: the service's three, the default design matching the first.
        QTRY_VERIFY(studio->presetsReady());
        QCOMPARE(int(studio->presets().size()), 3);
        QVERIFY(h.find<QWidget>(QStringLiteral("qr_preset_bar_icon")));
        QCOMPARE(studio->selectedPresetId(), QStringLiteral("qrp-0001"));
        QVERIFY(h.find<QWidget>(QStringLiteral("qr_preset_bar")));
        // The preset replaces both things that matching looks at, the module shape and the card
        // template, so the selected id moves on to the second preset by itself.
        tap(h.find<QWidget>(QStringLiteral("qr_preset_qrp-0002")));
        QTRY_COMPARE(studio->design().cardFrame.templateName, QStringLiteral("table_tent"));
        QCOMPARE(studio->design().design.dotStyle, QStringLiteral("dots"));
        QCOMPARE(studio->selectedPresetId(), QStringLiteral("qrp-0002"));
        shootAll(&h.window, QStringLiteral("qr_studio_preset"));

        // Pattern.
        tap(h.find<QWidget>(QStringLiteral("qr_eye_ball_rounded")));
        QTRY_COMPARE(studio->design().design.eyeBallStyle, QStringLiteral("rounded"));

        // Colours and the gradient's stops.
        tap(h.find<QWidget>(QStringLiteral("qr_category_1")));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("qr_section_1")));
        tap(h.find<QWidget>(QStringLiteral("qr_fg_7C3AED")));
        QTRY_COMPARE(studio->design().design.fgColor, QStringLiteral("#7C3AED"));
        tap(h.find<QWidget>(QStringLiteral("qr_gradient")));
        QTRY_VERIFY(studio->design().design.gradient.enabled);
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("qr_stop_1")));
        QVERIFY(!h.find<QWidget>(QStringLiteral("qr_stop_remove_0"))); // two: none removable
        // With three stops the second becomes the middle one, and after the removal it is the end
        // again. The rows may be rebuilt after each change, so the label is looked up anew at
        // every try and no pointer to it is kept.
        press(h.find<QAbstractButton>(QStringLiteral("qr_stop_add")));
        QTRY_COMPARE(studio->design().design.gradient.effectiveColors().size(), 3);
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("qr_stop_label_1"))->text(), QStringLiteral("پله 2 (رنگ میانی)"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_stop_remove_1")));
        QTRY_COMPARE(studio->design().design.gradient.effectiveColors().size(), 2);
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("qr_stop_label_1"))->text(), QStringLiteral("پله 2 (رنگ پایانی)"));
        tap(h.find<QWidget>(QStringLiteral("qr_gradient_ready_1")));
        // A ready gradient replaces the whole list of colours. The separate start and end colours
        // must follow its first and last entries, and changing stop 0 further down must move the
        // start colour as well.
        QTRY_COMPARE(studio->design().design.gradient.colors, (QStringList{"#06B6D4", "#2563EB", "#1E1B4B"}));
        QCOMPARE(studio->design().design.gradient.startColor, QStringLiteral("#06B6D4"));
        QCOMPARE(studio->design().design.gradient.endColor, QStringLiteral("#1E1B4B"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_stop_add")));
        QTRY_COMPARE(studio->design().design.gradient.colors.size(), 4);
        // The ready gradient brought three colours and the press above made four. The button is
        // awaited before it is pressed again, as it may have been rebuilt with the rows; the fifth
        // colour then takes it away.
        QTRY_VERIFY(h.find<QAbstractButton>(QStringLiteral("qr_stop_add")));
        press(h.find<QAbstractButton>(QStringLiteral("qr_stop_add")));
        QTRY_COMPARE(studio->design().design.gradient.colors.size(), 5);
        QTRY_VERIFY(!h.find<QAbstractButton>(QStringLiteral("qr_stop_add"))); // five at most
        tap(h.find<QWidget>(QStringLiteral("qr_stop_0_059669")));
        QTRY_COMPARE(studio->design().design.gradient.startColor, QStringLiteral("#059669"));
        // The slider counts in steps, not in degrees: position 24 gives 360, which is 15 degrees a
        // step from 0. A slider reports a new value before setValue returns, so the design can be
        // checked at once.
        h.find<QSlider>(QStringLiteral("qr_angle_slider"))->setValue(24);
        QCOMPARE(studio->design().design.gradient.angle, 360);
        tap(h.find<QWidget>(QStringLiteral("qr_bg_F0FDF4")));
        QTRY_COMPARE(studio->design().design.bgColor, QStringLiteral("#F0FDF4"));
        shootAll(&h.window, QStringLiteral("qr_studio_colours"));

        // Logo: its frame and its size in percent.
        tap(h.find<QWidget>(QStringLiteral("qr_category_2")));
        QTRY_VERIFY(h.find<QLabel>(QStringLiteral("qr_logo_size_caption")));
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_logo_size_caption"))->text(), QStringLiteral("اندازه لوگو (۲۲%)"));
        // A slider position again, not a percentage: position 1 gives the ratio 0.175, which the
        // caption cuts down to 17 percent.
        h.find<QSlider>(QStringLiteral("qr_logo_size"))->setValue(1);
        QCOMPARE(studio->design().design.logo.sizeRatio, 0.175);
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_logo_size_caption"))->text(), QStringLiteral("اندازه لوگو (۱۷%)"));
        tap(h.find<QWidget>(QStringLiteral("qr_logo_frame_shield")));
        QTRY_COMPARE(studio->design().design.logo.backgroundStyle, QStringLiteral("shield"));

        // The card's texts.
        tap(h.find<QWidget>(QStringLiteral("qr_category_3")));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("qr_header_text")));
        typeOver(h.find<QWidget>(QStringLiteral("qr_header_text")), QStringLiteral("منوی کافه"));
        QTRY_COMPARE(studio->design().cardFrame.headerText, QStringLiteral("منوی کافه"));
        // The network name's field is there only once its switch is on, so it is awaited before
        // anything is typed.
        tap(h.find<QWidget>(QStringLiteral("qr_show_wifi")));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("qr_wifi_ssid")));
        typeOver(h.find<QWidget>(QStringLiteral("qr_wifi_ssid")), QStringLiteral("cafe-guest"));
        QTRY_COMPARE(studio->design().cardFrame.wifiSsid, QStringLiteral("cafe-guest"));
        shootAll(&h.window, QStringLiteral("qr_studio_frame"));

        // Out: the sample stands for no code, so its PNG and single card are
        // offered disabled and write nothing; the page says it is a template.
        QVERIFY(h.find<QLabel>(QStringLiteral("qr_studio_template")));
        QVERIFY(!h.find<QLabel>(QStringLiteral("qr_studio_code")));
        tap(h.find<QWidget>(QStringLiteral("qr_category_4")));
        QTRY_VERIFY(h.find<QAbstractButton>(QStringLiteral("qr_studio_export")));
        QVERIFY(!h.find<QAbstractButton>(QStringLiteral("qr_studio_export"))->isEnabled());
        QVERIFY(!h.find<QAbstractButton>(QStringLiteral("qr_studio_print"))->isEnabled());
        QVERIFY(h.find<QAbstractButton>(QStringLiteral("qr_studio_batch"))->isEnabled());
        // A disabled button ignores the press, so the presses alone would prove little about the
        // page. Its two methods are therefore called directly as well, and they have to refuse the
        // sample on their own.
        press(h.find<QAbstractButton>(QStringLiteral("qr_studio_export")));
        press(h.find<QAbstractButton>(QStringLiteral("qr_studio_print")));
        auto *studioPage = h.find<qr::QrStudioPage>(QStringLiteral("qr_studio_page"));
        studioPage->exportImage();
        studioPage->printCard();
        // Both kinds of output would land in this directory, so an empty one covers the image and
        // the printed page together. This holds only because nothing has been exported earlier in
        // this test.
        QVERIFY(QDir(out.out.path()).isEmpty());
        QVERIFY(out.printedAs.isEmpty());
        shootAll(&h.window, QStringLiteral("qr_studio_output"));

        // Kept as a preset: a blank name is ignored, cancel sends nothing.
        const auto posts = [&] { return h.bodiesTo(QStringLiteral("/v1/vendor/qr-presets"), QStringLiteral("POST")); };
        tap(h.find<QWidget>(QStringLiteral("qr_save_preset")));
        QWidget *sheet = apptest::waitFind<QWidget>(h.window, QStringLiteral("qr_save_preset_sheet"));
        QVERIFY(sheet);
        QCOMPARE(h.find<qiro::app::AppTextField>(QStringLiteral("qr_preset_name"))->text(),
                 QStringLiteral("قالب سفارشی جدید"));
        shootAll(&h.window, QStringLiteral("qr_save_preset_sheet"));
        typeOver(h.find<QWidget>(QStringLiteral("qr_preset_name")), QStringLiteral("   "));
        press(h.find<QAbstractButton>(QStringLiteral("qr_preset_submit")));
        // Something that must not happen cannot be awaited, so a sheet that wrongly closes on a
        // blank name is given 200 ms to do it before the check.
        QTest::qWait(200);
        QVERIFY(apptest::findShown<QWidget>(h.window, QStringLiteral("qr_save_preset_sheet")));
        press(h.find<QAbstractButton>(QStringLiteral("qr_preset_cancel")));
        QTRY_VERIFY(!apptest::findShown<QWidget>(h.window, QStringLiteral("qr_save_preset_sheet")));
        QVERIFY(posts().isEmpty());

        tap(h.find<QWidget>(QStringLiteral("qr_save_preset")));
        QVERIFY(apptest::waitFind<QWidget>(h.window, QStringLiteral("qr_save_preset_sheet")));
        typeOver(h.find<QWidget>(QStringLiteral("qr_preset_name")), QStringLiteral("  طرح میزها  "));
        tap(h.find<QWidget>(QStringLiteral("qr_preset_default")));
        press(h.find<QAbstractButton>(QStringLiteral("qr_preset_submit")));
        QTRY_COMPARE(int(posts().size()), 1);
        const Json body = posts().last();
        QCOMPARE(body["name"], Json("طرح میزها"));
        QVERIFY(!body.contains("description"));
        QCOMPARE(body["is_default"], Json(true));
        QCOMPARE(body["config"]["design"]["dot_style"], Json("dots"));
        // Five colours: three from the ready gradient and the two added by hand.
        QCOMPARE(body["config"]["design"]["gradient"]["colors"].size(), size_t(5));
        QCOMPARE(body["config"]["card_frame"]["header_text"], Json("منوی کافه"));
        QCOMPARE(body["config"]["card_frame"]["wifi_ssid"], Json("cafe-guest"));
        // The bar reloads with it, the new default.
        QTRY_COMPARE(int(studio->presets().size()), 4);
        QVERIFY(studio->presets().back().isDefault);
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("qr_preset_") + studio->presets().back().id));
        // Nothing was written to any code.
        QVERIFY(h.cloud->fake()
                    .requestsTo(QStringLiteral("/v1/vendor/qr-codes/qrc-0103"), QStringLiteral("PUT"))
                    .isEmpty());
        // The presets are kept once read: the studio opened again asks nothing.
        const auto presetReads = [&] {
            return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/qr-presets"), QStringLiteral("GET")).size();
        };
        // Taken after the bar has shown the new preset, so the reload caused by saving is already
        // counted and any further read would come from opening the studio again.
        const auto readsBefore = presetReads();
        // The second studio may be built at the first one's freed address, so
        // "another studio" is told by the first one having gone.
        const QPointer<qr::QrStudio> first(studio);
        QVERIFY(openCodes(h));
        // The first studio has to be gone before the second is asked for; otherwise openStudio
        // could find the old one and the check on kept presets would say nothing about a new
        // studio.
        QTRY_VERIFY(first.isNull());
        QVERIFY(runQrDialOption(h, QStringLiteral("طراحی قالب QR")));
        qr::QrStudio *again = nullptr;
        // A loaded machine takes its time to build the second studio.
        QTRY_VERIFY_WITH_TIMEOUT((again = openStudio(h)) && again->presetsReady(), 30000);
        QCOMPARE(int(again->presets().size()), 4);
        QCOMPARE(presetReads(), readsBefore);
    }

    // A code saved by a form the list did not open still reaches the list: the
    // app's QR invalidation reloads every shown list.
    void aWriteElsewhereReloadsTheShownList() {
        Harness h;
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        qr::QrCodesRepository &codes = h.root().qrCodesModule().codes();
        const QString id = page->codes().front().id;
        const qr::QrCode stored = qiro::common::waitFor(codes.detail(id));
        const qr::QrFormDeps deps{codes, h.root().tablesModule().tables(), h.root().tablesModule().groups(), h.root()};
        // The sheet is opened straight on the window with an empty last argument, so the list page
        // has no part in it. The new name can reach the list only through the app's invalidation.
        qr::showQrCodeFormSheet(deps, stored, &h.window, {});
        auto *name = h.waitFind<QLineEdit>(QStringLiteral("qr_form_name"));
        QVERIFY(name);
        name->setText(QStringLiteral("پیشخوان جدید"));
        QTRY_VERIFY(h.find<QAbstractButton>(QStringLiteral("qr_form_submit"))->isEnabled());
        press(h.find<QAbstractButton>(QStringLiteral("qr_form_submit")));
        QTRY_COMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes/") + id, QStringLiteral("PUT")).size(), 1);
        // The keys as the form sends them: the ids between the type and the status.
        const Json body = h.bodiesTo(QStringLiteral("/v1/vendor/qr-codes/") + id, QStringLiteral("PUT")).first();
        QStringList keys;
        // This relies on Json keeping its keys in the order they were put in; with keys sorted by
        // name the checks on the first, second and last key would not describe what the form sent.
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys.first(), QStringLiteral("name"));
        QCOMPARE(keys.at(1), QStringLiteral("type"));
        QCOMPARE(keys.last(), QStringLiteral("status"));
        // Looks for the id and the new name together, since the reloaded list may hold the code at
        // another position than before.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(page->codes().begin(), page->codes().end(),
                        [&](const qr::QrCode &c) { return c.id == id && c.name == QStringLiteral("پیشخوان جدید"); }),
            10000);
    }

    // A logo named by its address is loaded and drawn in the middle of the shown code.
    void previewLoadsTheLogoFromItsAddress() {
        Harness h;
        h.signIn();
        // A plain red square, so the logo's pixels can be told from the rest of the drawing by
        // their exact colour.
        QImage red(64, 64, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        // The answer has to be in place before the card is built, as the card fetches its logo
        // without being asked. The address in the design starts with the fake cloud's own base, so
        // the request arrives here.
        h.cloud->fake().answer(QStringLiteral("GET"), QStringLiteral("/media/logo-red.png"),
                               qiro::testkit::CannedAnswer::bytes(png, "image/png"));
        qr::QrCode code;
        code.id = QStringLiteral("qr-logo");
        code.name = QStringLiteral("پیشخوان");
        code.code = QStringLiteral("QRO-LOGO");
        qr::QrConfig config;
        config.design.logo.enabled = true;
        config.design.logo.sizeRatio = 0.3;
        config.design.logo.url = h.cloud->baseUrl().toString() + QStringLiteral("/media/logo-red.png");
        code.customConfig = config;
        // The card is built alone, without a parent and outside the app's window, so its label is
        // looked up on the card itself and not through the harness.
        qr::QrCodePreviewCard card(code, h.root(), h.root().tablesModule().output());
        QVERIFY(QTest::qWaitFor([&] { return !card.logo().isNull(); }, 10000));
        auto *shown = card.findChild<QLabel *>(QStringLiteral("qr_detail_preview"));
        QVERIFY(shown);
        // Every second pixel is sampled both ways, one in four, so 50 hits stand for roughly 200
        // red pixels. Only pure red counts; pixels blended at the logo's edges do not.
        int reds = 0;
        const QImage drawn = shown->pixmap().toImage();
        for (int y = 0; y < drawn.height(); y += 2)
            for (int x = 0; x < drawn.width(); x += 2)
                if (drawn.pixelColor(x, y) == QColor(Qt::red)) ++reds;
        QVERIFY2(reds > 50, qPrintable(QString::number(reds)));
    }

    // While the branches load, "/qr-codes" stands in with its own header over the list's outline.
    void loadingPageShowsTheHeaderAndOutline() {
        Harness h;
        // Set before signing in, so the first request for the branches is already held back. The
        // 15 seconds outlast the 5 second wait for the loading page, so that page cannot have
        // given way before it is found.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/lookups/branches"), std::chrono::milliseconds(15000));
        h.signInWithCode();
        h.view->router().go(QStringLiteral("/qr-codes"));
        auto *loading = h.waitFind<QiroHeaderLayout>(QStringLiteral("qrCodesLoadingPage"), 5000);
        QVERIFY(loading);
        QCOMPARE(loading->config().title, QStringLiteral("کدهای QR"));
        QCOMPARE(loading->config().sectionKey, std::optional<QString>(QStringLiteral("catalog")));
        QCOMPARE(loading->config().expandedHeight, std::optional<double>(152));
        QCOMPARE(loading->resolvedRoutePath(), std::optional<QString>(QStringLiteral("/qr-codes")));
        QWidget *outline = loading->findChild<QWidget *>(QStringLiteral("qr_codes_loading_skeleton"));
        QVERIFY(outline);
        QCOMPARE(outline->layout()->contentsMargins().bottom(), 80);
        QCOMPARE(outline->layout()->contentsMargins().left(), 16);
        // The real page may be missing or may exist hidden; either is fine as long as it is not on
        // view. The first half also keeps the second from using a null page.
        QVERIFY(!h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page")) ||
                !h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page"))->isVisible());
        shootAll(loading, QStringLiteral("qr_codes_loading"));
    }

    // A description of blanks is left out of the body, a name is trimmed.
    void presetBodyLeavesBlankDescriptionOut() {
        Harness h;
        h.signIn();
        qr::QrCodesRepository &codes = h.root().qrCodesModule().codes();
        const qr::QrPreset made =
            qiro::common::waitFor(codes.createPreset(QStringLiteral(" بار "), QStringLiteral("  "), false, {}));
        QCOMPARE(made.name, QStringLiteral("بار"));
        // The recorded bodies pile up with each preset made, so the latest one is taken each time.
        Json body = h.bodiesTo(QStringLiteral("/v1/vendor/qr-presets"), QStringLiteral("POST")).last();
        QVERIFY(!body.contains("description"));
        qiro::common::waitFor(codes.createPreset(QStringLiteral("کافه"), QStringLiteral(" برای پیشخوان "), false, {}));
        body = h.bodiesTo(QStringLiteral("/v1/vendor/qr-presets"), QStringLiteral("POST")).last();
        QCOMPARE(body["description"], Json("برای پیشخوان"));
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The whole list is compared, so an extra key or another order fails, not just a missing
        // description.
        QCOMPARE(keys, (QStringList{"name", "description", "is_default", "config"}));
        const std::vector<qr::QrPreset> all = qiro::common::waitFor(codes.listPresets());
        // The three presets the service starts with and the two made above.
        QCOMPARE(int(all.size()), 5);
        QVERIFY(all.front().isSystem);
    }

    // The scope chips filter each page as it comes: a first page with no
    // branch code reads on to the page that has one instead of saying none.
    void scopeWithNoMatchOnPageOneReadsOn() {
        Harness h;
        h.signIn();
        qr::QrCodePayload branchCode;
        branchCode.name = QStringLiteral("منوی حیاط");
        branchCode.type = QStringLiteral("branch");
        branchCode.branchId = standin::kBranchCenterId;
        // Made before the list is opened, so the page reads it as part of the stored codes and no
        // reload has to bring it in.
        const qr::QrCode made = qiro::common::waitFor(h.root().qrCodesModule().codes().create(branchCode));
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        QVERIFY(page->hasMoreCodes()); // the new code is past the first page
        page->setFilterType(QStringLiteral("branch"));
        // The filtered list has to end up with just this one code. Stopping after the first page
        // would leave it empty and run into the time limit.
        QTRY_VERIFY(page->codes().size() == 1 && page->codes().front().id == made.id);
        QVERIFY(!h.find<QWidget>(QStringLiteral("qr_list_empty")) ||
                !h.find<QWidget>(QStringLiteral("qr_list_empty"))->isVisible());
    }

    // One code is read once and kept: a second read asks nothing, the app's
    // QR invalidation for its id reads it again, an update shows at once.
    void codeDetailIsKeptUntilRefreshed() {
        Harness h;
        h.signIn();
        qr::QrCodesRepository &codes = h.root().qrCodesModule().codes();
        const QString id = QStringLiteral("qrc-0103");
        const QString path = QStringLiteral("/v1/vendor/qr-codes/") + id;
        // Counts reads of this one code only, so reading another id leaves the figure alone; it
        // would rise if that read had pushed this code out of the cache.
        const auto reads = [&] { return h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size(); };
        const qr::QrCode first = qiro::common::waitFor(codes.cachedDetail(id));
        QCOMPARE(reads(), 1);
        QCOMPARE(qiro::common::waitFor(codes.cachedDetail(id)).name, first.name);
        QCOMPARE(reads(), 1);
        // Another id is its own entry.
        (void)qiro::common::waitFor(codes.cachedDetail(QStringLiteral("qrc-0104")));
        QCOMPARE(reads(), 1);
        // The count goes to 2 before anyone asks for the code again, so the invalidation itself
        // starts the new read. The call after it is then served from the refreshed copy.
        qiro::app::AppCacheInvalidationRef(h.root().cloud().cacheInvalidation()).invalidateQrCodes(id);
        QTRY_COMPARE(reads(), 2);
        (void)qiro::common::waitFor(codes.cachedDetail(id));
        QCOMPARE(reads(), 2);
        // The type, branch and table are copied from the first read, so that the name is the
        // change being tested.
        qr::QrCodePayload renamed;
        renamed.name = QStringLiteral("میز کنار پنجره");
        renamed.type = first.type;
        renamed.branchId = first.branchId;
        renamed.tableId = first.tableId;
        (void)qiro::common::waitFor(codes.update(id, renamed));
        // The new name is there while the number of reads stays at 2, so it comes from the update
        // itself and not from another read.
        QCOMPARE(qiro::common::waitFor(codes.cachedDetail(id)).name, QStringLiteral("میز کنار پنجره"));
        QCOMPARE(reads(), 2);
        // The account reset forgets every kept code.
        h.root().localAccountData().hooks().afterReset();
        (void)qiro::common::waitFor(codes.cachedDetail(id));
        QCOMPARE(reads(), 3);
    }

    // "/qr-codes/:id" pulled to refresh: a failed read shows its message and a
    // pull reads the cloud again; a pull on the loaded page reads it again too
    // (not the kept copy) and shows what changed. The status row is the stored key.
    void detailPagePullsToRefresh() {
        Harness h;
        h.signIn();
        const QString id = QStringLiteral("qrc-0103");
        const QString path = QStringLiteral("/v1/vendor/qr-codes/") + id;
        const auto reads = [&] { return h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size(); };
        // One failure, for GET only, set up before the page opens so that the page's first load
        // meets it.
        h.cloud->fake().failNext(path, 404, 1, QByteArray(R"({"message":"کد یافت نشد."})"), QStringLiteral("GET"));
        // Dropping the leading /v1/vendor from the request path leaves the page's route, here
        // /qr-codes/qrc-0103.
        h.view->router().go(path.mid(QStringLiteral("/v1/vendor").size()));
        qr::QrCodeDetailPage *detail = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (detail = h.find<qr::QrCodeDetailPage>(QStringLiteral("qr_code_detail_page"))); }, 10000));
        QTRY_VERIFY(h.find<QLabel>(QStringLiteral("qr_detail_error")));
        QVERIFY(!detail->code());
        const qsizetype failedReads = reads();
        auto *pull = h.find<qiro::app::QiroRefreshIndicator>(QStringLiteral("qr_detail_refresh"));
        QVERIFY(pull);
        // Created after the failed load, so it counts from here on: the two pulls give the 2
        // expected at the end.
        QSignalSpy loaded(detail, &qr::QrCodeDetailPage::loaded);
        // Waiting for the refresh to finish means that the count and the code can be compared
        // straight away.
        qiro::common::waitFor(pull->refresh());
        QCOMPARE(reads(), failedReads + 1);
        QVERIFY(detail->code());
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_detail_status"))->text(), detail->code()->status);
        QCOMPARE(detail->code()->status, QStringLiteral("active"));

        // Renamed elsewhere: the pull shows the cloud's copy.
        qr::QrCodePayload renamed;
        renamed.name = QStringLiteral("میز ایوان");
        renamed.type = detail->code()->type;
        renamed.branchId = detail->code()->branchId;
        renamed.tableId = detail->code()->tableId;
        renamed.status = QStringLiteral("inactive");
        h.cloud->fake().clearFaults();
        (void)qiro::common::waitFor(h.root().qrCodesModule().codes().update(id, renamed));
        // Taken after the update, so a read caused by the update is not mistaken for the one the
        // pull has to make.
        const qsizetype before = reads();
        qiro::common::waitFor(pull->refresh());
        QCOMPARE(reads(), before + 1);
        QCOMPARE(detail->code()->name, QStringLiteral("میز ایوان"));
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("qr_detail_status"))->text(), QStringLiteral("inactive"));
        QCOMPARE(loaded.count(), 2);
        shootAll(&h.window, QStringLiteral("qr_detail_refreshed"));
    }

    // Every code of the branch printed as 3 x 4 sheets, then zipped as bare
    // codes, each read back as its landing link.
    void batchSheetPrintsAndZipsEveryCode() {
        Harness h(false, 1400);
        h.signIn();
        Outputs out(h);
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        QVERIFY(runQrDialOption(h, QStringLiteral("چاپ و خروجی گروهی")));
        auto *dialog = apptest::waitFind<qr::QrBatchExportDialog>(h.window, QStringLiteral("qr_batch_export_sheet"));
        QVERIFY(dialog);
        QTRY_VERIFY(!dialog->isLoading());
        // A copy, because the sheet closes itself after the export while the list is still needed
        // for the names, the counts and the links of both exports. At least twelve codes are
        // required so that one 3 x 4 sheet is filled completely.
        const std::vector<qr::QrCode> list = dialog->filtered();
        QVERIFY(list.size() >= 12);
        const QStringList links = landingLinks(list);
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_batch_count"))->text(),
                 qiro::common::toPersianDigits(QStringLiteral("%1 عدد کارت QR").arg(list.size())));
        shootAll(&h.window, QStringLiteral("qr_batch_pdf"));
        tap(h.find<QWidget>(QStringLiteral("qr_batch_3x4")));
        QTRY_VERIFY(h.find<qiro::app::AppSelectableChip>(QStringLiteral("qr_batch_3x4"))->isSelected());
        press(h.find<QAbstractButton>(QStringLiteral("qr_batch_submit")));
        // The count in the file name is in Latin digits, unlike the one shown in the sheet. This
        // name is known before anything is painted, so the closing of the sheet is awaited as well
        // before the PDF is read.
        QTRY_COMPARE(out.printedAs, QStringLiteral("Qiro_QR_Batch_%1.pdf").arg(list.size()));
        QTRY_VERIFY(!apptest::findShown<QWidget>(h.window, QStringLiteral("qr_batch_export_sheet")));
        QCOMPARE(decodedSheets(out.printedTo), links);

        QVERIFY(runQrDialOption(h, QStringLiteral("چاپ و خروجی گروهی")));
        dialog = apptest::waitFind<qr::QrBatchExportDialog>(h.window, QStringLiteral("qr_batch_export_sheet"));
        QVERIFY(dialog);
        QTRY_VERIFY(!dialog->isLoading());
        tap(h.find<QWidget>(QStringLiteral("qr_batch_zip")));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("qr_batch_qr_only")));
        tap(h.find<QWidget>(QStringLiteral("qr_batch_1x")));
        tap(h.find<QWidget>(QStringLiteral("qr_batch_qr_only")));
        QTRY_VERIFY(h.find<qiro::app::AppSelectableChip>(QStringLiteral("qr_batch_1x"))->isSelected());
        shootAll(&h.window, QStringLiteral("qr_batch_zip"));
        press(h.find<QAbstractButton>(QStringLiteral("qr_batch_submit")));
        // The count comes from the first opening of the sheet, so the second has to offer the same
        // number of codes for this name to appear.
        const QString zipPath = out.path(QStringLiteral("Qiro_QR_Codes_%1_cards.zip").arg(list.size()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(zipPath), 20000);
        QTRY_VERIFY(!apptest::findShown<QWidget>(h.window, QStringLiteral("qr_batch_export_sheet")));
        // The page's line tells this export's outcome.
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("qr_status"))->text(),
                     QStringLiteral("فایل ZIP کدهای QR با موفقیت تولید شد."));
        QStringList decoded;
        const QStringList names = zipEntries(zipPath, &decoded);
        QCOMPARE(names.size(), int(list.size()));
        // Entry names are a two-digit position, the cleaned name and the code, joined by
        // underscores. The first entry belongs to the first code listed, so the archive starts
        // where the list does.
        QCOMPARE(names.first(), QStringLiteral("01_") + qr::qrSafeFileName(list.front().name) + u'_' +
                                    list.front().code + QStringLiteral(".png"));
        decoded.sort();
        QCOMPARE(decoded, links);
    }

    // At the list's end the last code's card, chips included, clears the shell's floating buttons,
    // which stand above the bottom bar on a narrow window.
    void lastCodeCardClearsTheFloatingButtons_data() {
        // The clearance is built from the shell's own measures, so the rows follow if those
        // change. Only the narrow window has to add the space of the bottom bar.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("clearance");
        using Metrics = qiro::app::QiroBottomNavigationMetrics;
        QTest::newRow("wide") << 1280 << Metrics::kFab;
        QTest::newRow("narrow") << 600 << Metrics::kBarSpace + Metrics::kFab;
    }
    void lastCodeCardClearsTheFloatingButtons() {
        QFETCH(int, width);
        QFETCH(int, clearance);
        Harness h(false, width);
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        auto *scroll = h.find<QScrollArea>(QStringLiteral("qr_list_scroll"));
        QVERIFY(scroll);
        // Each try scrolls to the end again, because a page of codes that has just come in makes
        // the list longer and moves its maximum. The gap is measured only once there is nothing
        // more to load.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QScrollBar *bar = scroll->verticalScrollBar();
                bar->setValue(bar->maximum());
                if (page->hasMoreCodes()) return false; // the next page comes in first
                // The lower edge of the lowest visible card, in viewport coordinates. In a
                // viewport 700 px high, a card ending at 600 leaves 100 px, which must be at least
                // the clearance. A value still at 0 means that no card has been laid out, and the
                // try does not count.
                int lowest = 0;
                for (QWidget *card : scroll->widget()->findChildren<qr::QrCodeCard *>())
                    if (card->isVisible())
                        lowest = std::max(lowest, card->mapTo(scroll->viewport(), QPoint(0, card->height())).y());
                return lowest > 0 && scroll->viewport()->height() - lowest >= clearance;
            }(),
            10000);
    }

    // The floating button steps aside while a card's options are open, and comes back after.
    void cardOptionsHideTheFloatingButton() {
        Harness h;
        h.signIn();
        qr::QrCodesPage *page = openCodes(h);
        QVERIFY(page);
        const QString id = page->codes().front().id;
        QWidget *more = nullptr;
        QTRY_VERIFY((more = h.find<QWidget>(QStringLiteral("qr_row_more_") + id)) && more->isVisible());
        qiro::app::FabVisibilityNotifier &fab = h.root().fabVisibility();
        // The button has to be showing beforehand, or finding it hidden later would not prove that
        // the options did it.
        QVERIFY(fab.value());
        tap(more);
        QWidget *overlay = h.waitFind<QWidget>(QStringLiteral("qiro_card_options_overlay"));
        QVERIFY(overlay);
        QVERIFY(!fab.value());
        // The click lands in the overlay's top left corner, which is expected to close the
        // options; the button's return is awaited, not checked at once.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY_WITH_TIMEOUT(fab.value(), 5000);
    }

    // Nothing loaded: the empty card and no way to start.
    void batchSheetWithNothingLoaded() {
        Harness h;
        h.signIn();
        QVERIFY(openCodes(h));
        // Set only now, since openCodes waits for codes and needs the list to load normally. From
        // here each read of the list fails, and the sheet comes up empty although the page behind
        // it still has its codes, so it depends on its own read.
        h.cloud->fake().answerWith("GET", "/v1/vendor/qr-codes", [](const qiro::testkit::HttpRequest &) {
            return qiro::testkit::HttpResponse::json(500, R"({"message":"Server Error"})");
        });
        QVERIFY(runQrDialOption(h, QStringLiteral("چاپ و خروجی گروهی")));
        auto *dialog = apptest::waitFind<qr::QrBatchExportDialog>(h.window, QStringLiteral("qr_batch_export_sheet"));
        QVERIFY(dialog);
        QTRY_VERIFY(!dialog->isLoading());
        // The empty card shows once the sheet has laid it out.
        QVERIFY(apptest::waitFind<QWidget>(h.window, QStringLiteral("qr_batch_empty")));
        QVERIFY(!h.find<QAbstractButton>(QStringLiteral("qr_batch_submit"))->isEnabled());
    }

    // A code's own design in the studio; the list card's badge and status.
    void studioForOneCodeAndItsCard() {
        Harness h;
        h.signIn();
        Outputs out(h, QStringLiteral("card.pdf"));
        qr::QrCodesRepository &codes = h.root().qrCodesModule().codes();
        const QString id = QStringLiteral("qrc-0103");
        qr::QrCode stored = qiro::common::waitFor(codes.detail(id));
        // Three choices to recognise the stored design by. The eye frame is the one changed in the
        // studio later, so leaf is what has to be back at the end.
        qr::QrConfig own;
        own.design.dotStyle = QStringLiteral("dots");
        own.design.eyeFrameStyle = QStringLiteral("leaf");
        own.cardFrame.templateName = QStringLiteral("table_tent");
        qr::QrCodePayload setUp;
        setUp.name = stored.name;
        setUp.type = stored.type;
        setUp.branchId = stored.branchId;
        setUp.tableId = stored.tableId;
        setUp.customConfig = own;
        setUp.status = QStringLiteral("archived");
        // From here on stored is the service's answer to the update, and the file names and links
        // expected below are taken from it.
        stored = qiro::common::waitFor(codes.update(id, setUp));

        QVERIFY(openCodes(h));
        QTRY_VERIFY(h.find<QLabel>(QStringLiteral("qr_row_scope_") + id));
        QCOMPARE(h.find<QLabel>(QStringLiteral("qr_row_scope_") + id)->text(), QStringLiteral("میز"));
        QCOMPARE(h.find<qiro::app::AppStatusChip>(QStringLiteral("qr_row_status_") + id)->label(),
                 QStringLiteral("بایگانی"));
        QVERIFY(h.find<QWidget>(QStringLiteral("qr_row_more_") + id));
        shootAll(&h.window, QStringLiteral("qr_list_cards"));

        h.view->router().go(QStringLiteral("/qr-codes/") + id + QStringLiteral("/design"));
        qr::QrStudio *studio = openStudio(h);
        QVERIFY(studio);
        QCOMPARE(studio->sample().id, id);
        QCOMPARE(studio->design().design.dotStyle, QStringLiteral("dots"));
        QCOMPARE(studio->design().cardFrame.templateName, QStringLiteral("table_tent"));
        QCOMPARE(h.find<qiro::app::AppSelectableChip>(QStringLiteral("qr_dot_dots"))->isSelected(), true);
        tap(h.find<QWidget>(QStringLiteral("qr_eye_frame_rounded")));
        QTRY_COMPARE(studio->design().design.eyeFrameStyle, QStringLiteral("rounded"));
        tap(h.find<QWidget>(QStringLiteral("qr_category_4")));
        QTRY_VERIFY(h.find<QAbstractButton>(QStringLiteral("qr_studio_export")));
        QVERIFY(!h.find<QLabel>(QStringLiteral("qr_studio_template")));
        const QString safe = qr::qrSafeFileName(stored.name);
        press(h.find<QAbstractButton>(QStringLiteral("qr_studio_export")));
        // The file is read as soon as the press returns, so the export has to write it within the
        // click. Exactly one link is expected, so a second readable code on the card would fail as
        // well.
        QCOMPARE(decodedOn(QImage(out.path(safe + QStringLiteral(".png")))), QStringList{stored.landingLink()});
        press(h.find<QAbstractButton>(QStringLiteral("qr_studio_print")));
        // This is the document name given to the printer; the file itself is card.pdf, the name
        // passed to Outputs above.
        QCOMPARE(out.printedAs, QStringLiteral("QR_") + safe + QStringLiteral(".pdf"));
        QPdfDocument pdf;
        QCOMPARE(pdf.load(out.printedTo), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), 1);
        QCOMPARE(decodedOn(pdf.render(0, (pdf.pagePointSize(0) * 3).toSize())), QStringList{stored.landingLink()});
        // The bare code: the 214 px box at four times.
        tap(h.find<QWidget>(QStringLiteral("qr_mode_qr")));
        QTRY_VERIFY(!studio->cardMode());
        press(h.find<QAbstractButton>(QStringLiteral("qr_studio_export")));
        // Proposed under the same name as the card's image, so this export overwrites that file.
        // The size check shows that the bare code is being read and not the earlier card.
        const QImage bare(out.path(safe + QStringLiteral(".png")));
        QCOMPARE(bare.size(), QSize(856, 856));
        QCOMPARE(decodedOn(bare), QStringList{stored.landingLink()});
        // The batch archive from here: the PNG's message gives way to the archive's.
        auto *output = h.find<QLabel>(QStringLiteral("qr_studio_output"));
        QTRY_VERIFY(output->isVisible());
        // Kept so that the check at the end can tell a new message from the old one shown again.
        const QString pngMessage = output->text();
        press(h.find<QAbstractButton>(QStringLiteral("qr_studio_batch")));
        auto *dialog = apptest::waitFind<qr::QrBatchExportDialog>(h.window, QStringLiteral("qr_batch_export_sheet"));
        QVERIFY(dialog);
        // The old message goes as soon as the sheet opens, so when the label is visible again it
        // is reporting on the archive.
        QVERIFY(!output->isVisible());
        QTRY_VERIFY(!dialog->isLoading());
        tap(h.find<QWidget>(QStringLiteral("qr_batch_zip")));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("qr_batch_qr_only")));
        press(h.find<QAbstractButton>(QStringLiteral("qr_batch_submit")));
        QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), 20000);
        QCOMPARE(output->text(), QStringLiteral("فایل ZIP کدهای QR با موفقیت تولید شد."));
        QVERIFY(output->text() != pngMessage);
        // Left and opened again: the stored design, not the one changed here.
        h.view->router().go(QStringLiteral("/qr-codes"));
        QTRY_VERIFY(h.find<qr::QrCodesPage>(QStringLiteral("qr_codes_page")));
        h.view->router().go(QStringLiteral("/qr-codes/") + id + QStringLiteral("/design"));
        // The studio is looked up again at each try and its id checked, as a pointer from before
        // the navigation may no longer be valid. The rounded eye frame was not saved, so the
        // design read here is the stored one.
        QTRY_VERIFY((studio = openStudio(h)) && studio->sample().id == id);
        QCOMPARE(studio->design().design.eyeFrameStyle, QStringLiteral("leaf"));
    }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(QrPagesTest)
#include "tst_qr_pages.moc"
