/*
 * Covers choosing an image from the sheet's cards down to the file that comes back, plus the
 * scaling helper and the cover widget that displays the result. Most sheet tests put a fake in the
 * process-wide ImagePicker slot, click a card, and check whether the pending result finishes or
 * the sheet stays open. One test builds the composition root instead, which installs its own
 * picker, and drives a real file dialog. The cover widget is tested alone by feeding it growing
 * parameter sets.
 */
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include "../components/sheet_test_util.h"
#include "../components/test_async.h"
#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "core/platform/camera/fake_barcode_scanner.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "shared/components/media/app_cover_image_picker.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_button.h"
#include "testkit/cloud/fake_cloud.h"

using namespace qiro::app;

namespace {
// A file of exactly `bytes` bytes.
QString fileOfSize(const QTemporaryDir &dir, const QString &name, qint64 bytes) {
    // resize() gives the new file its length without any picture data, which is enough because the
    // size test compares lengths only. The file lives as long as the temporary directory.
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.resize(bytes);
    f.close();
    return path;
}

// Installs the fake for the lifetime of this object. The slot is cleared in the destructor body,
// which runs before the member `fake` is destroyed, so the slot never points at a dead picker. The
// tests declare it before the window, so the window goes first.
struct ScopedPicker {
    FakeImagePicker fake;
    ScopedPicker() { ImagePicker::setCurrent(&fake); }
    ~ScopedPicker() { ImagePicker::setCurrent(nullptr); }
};

} // namespace

class TestImagePicker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // A file of exactly the limit passes; one byte more is refused with the
    // warning and the sheet stays open.
    void sizeLimit_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("accepted");
        // 5 * 1024 * 1024 = 5242880, and the limit itself is still accepted.
        QTest::newRow("exactly 5 MiB") << qint64(5242880) << true;
        QTest::newRow("one byte more") << qint64(5242881) << false;
    }
    void sizeLimit() {
        QFETCH(qint64, bytes);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        ScopedPicker picker;
        // One queued answer serves the one request this test makes; with none queued the fake acts
        // as if the user had cancelled.
        picker.fake.answers << PickedImageFile{fileOfSize(dir, "big.bin", bytes)};
        SheetTestWindow win(600);
        auto pending = startTask(AppImagePickerSheet::show(&win.w));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        auto *sheet = route->findChild<AppImagePickerSheet *>();
        // The remove button appears only when show() is told so by its second argument, which is
        // left out here.
        QVERIFY(!sheet->removeButton());
        QTest::mouseClick(sheet->galleryCard(), Qt::LeftButton);
        QCOMPARE(picker.fake.requests.size(), 1);
        QCOMPARE(picker.fake.requests.first().source, ImagePickSource::gallery);
        QCOMPARE(picker.fake.requests.first().maxWidth, 1920);
        if (accepted) {
            QTRY_VERIFY(pending->done);
            QCOMPARE((*pending->value)->length(), bytes);
            return;
        }
        QTRY_VERIFY(!QiroToast::visibleToasts(&win.w).isEmpty());
        // The byte limit is turned into whole megabytes for the text: 5242880 / 1048576 = 5.
        QCOMPARE(
            AppImagePickerSheet::tooLargeMessage(5242880),
            QStringLiteral(
                "حجم تصویر انتخاب‌شده بیش از 5 مگابایت است. لطفاً تصویر کم‌حجم‌تری "
                "انتخاب "
                "کنید."));
        // A refusal must not finish the task, so the test closes the route itself. A pop without a
        // result then yields an empty answer.
        QVERIFY(!pending->done);
        QVERIFY(!route->isClosing());
        route->pop();
        QTRY_VERIFY(pending->done);
        QVERIFY(!pending->value->has_value());
    }

    void cancelKeepsTheSheetOpen() {
        ScopedPicker picker; // no answers: cancelled
        SheetTestWindow win(600);
        auto pending = startTask(AppImagePickerSheet::show(&win.w));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        QTest::mouseClick(route->findChild<AppImagePickerSheet *>()->cameraCard(), Qt::LeftButton);
        QCOMPARE(picker.fake.requests.first().source, ImagePickSource::camera);
        // Nothing signals that the sheet stayed open, so the event loop runs for a moment to give
        // an unwanted close the time to show up.
        QTest::qWait(50);
        QVERIFY(!pending->done && !route->isClosing());
        // A source that cannot be used says so and also keeps the sheet.
        picker.fake.failWith = QStringLiteral("دوربینی برای ثبت تصویر پیدا نشد");
        // The second click also shows that the card still works after a cancelled attempt.
        QTest::mouseClick(route->findChild<AppImagePickerSheet *>()->cameraCard(), Qt::LeftButton);
        QTRY_VERIFY(!QiroToast::visibleToasts(&win.w).isEmpty());
        QVERIFY(!route->isClosing());
        route->pop();
        QTRY_VERIFY(pending->done);
    }

    // Removing is an answer of its own: a value whose path is empty. Dismissing the sheet gives no
    // value at all, so callers must check for a value before they look at the path. The picker is
    // not asked in this case.
    void removeAnswersAnEmptyPath() {
        ScopedPicker picker;
        SheetTestWindow win(1280);
        auto pending = startTask(AppImagePickerSheet::show(&win.w, true));
        QiroModalRoute *route = QiroModalRoute::top(&win.w);
        auto *remove = route->findChild<AppImagePickerSheet *>()->removeButton();
        QVERIFY(remove);
        QCOMPARE(remove->type(), AppButtonType::danger);
        QCOMPARE(remove->text(), QStringLiteral("حذف تصویر فعلی"));
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        QVERIFY(pending->value->has_value());
        QVERIFY((*pending->value)->path.isEmpty());
        QVERIFY(picker.fake.requests.isEmpty());
    }

    void largePicturesAreScaledDown() {
        QTemporaryDir dir;
        QImage big(4000, 3000, QImage::Format_RGB32);
        big.fill(Qt::darkGreen);
        const QString path = dir.filePath("big.jpg");
        QVERIFY(big.save(path));
        // The longer side decides the factor: 1920 / 4000 = 0.48, and 3000 * 0.48 = 1440. The
        // scaled picture goes to a new path, which the test deletes itself.
        const QString fitted = fitImageWithin(path, 1920, 1920);
        QVERIFY(fitted != path);
        QCOMPARE(QImageReader(fitted).size(), QSize(1920, 1440));
        QFile::remove(fitted);
        QImage small(800, 600, QImage::Format_RGB32);
        small.fill(Qt::white);
        const QString smallPath = dir.filePath("small.png");
        QVERIFY(small.save(smallPath));
        // A picture already within the limits is neither enlarged nor copied; the same path comes
        // back.
        QCOMPARE(fitImageWithin(smallPath, 1920, 1920), smallPath);
    }

    // Through the composition root: the gallery opens the desktop file chooser
    // inside the window's own modal host, and the chosen file comes back.
    void galleryThroughTheAppsFileChooser() {
        QTemporaryDir dir;
        QImage pic(640, 480, QImage::Format_RGB32);
        pic.fill(Qt::blue);
        const QString file = dir.filePath("cover.png");
        QVERIFY(pic.save(file));

        // The clock, the cloud and the window are declared before the root, which is given
        // pointers to the clock and window, so they outlive it on every way out of the test.
        qiro::common::FakeClock clock;
        qiro::testkit::FakeCloud cloud;
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        window.resize(1280, 800);
        window.show();
        CompositionRootOptions o;
        o.env = AppEnv::forBaseUrl(cloud.baseUrl().toString());
        o.clock = &clock;
        // Paths inside the temporary directory and in-memory stores keep the run away from the
        // user's own files and settings.
        o.paths = std::make_unique<FixedAppPaths>(dir.path());
        o.preferencesBackend = std::make_unique<MemoryPreferencesBackend>();
        o.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
        o.window = &window;
        // Counts factory calls to prove that BarcodeScanner::create() goes through the factory
        // given in the options.
        int scannersMade = 0;
        o.scannerFactory = [&scannersMade] {
            ++scannersMade;
            return std::make_unique<FakeBarcodeScanner>();
        };
        // Held in an optional so that the root can be destroyed in the middle of the test. The
        // options own unique_ptrs and therefore have to be moved in.
        std::optional<CompositionRoot> root(std::in_place, std::move(o));
        // Addresses are compared because the global accessor must refer to the root's own object,
        // not to one that merely behaves the same.
        QCOMPARE(&ImagePicker::current(), &root->imagePicker());
        QCOMPARE(&HapticFeedback::current(), &root->haptics());
        QVERIFY(qobject_cast<FakeBarcodeScanner *>(BarcodeScanner::create().get()));
        QCOMPARE(scannersMade, 1);

        auto pending = startTask(AppImagePickerSheet::show(&window));
        QiroModalRoute *sheetRoute = QiroModalRoute::top(&window);
        QTest::mouseClick(sheetRoute->findChild<AppImagePickerSheet *>()->galleryCard(), Qt::LeftButton);
        // The chooser opens as a second route above the sheet, so a change of the top route is the
        // sign that it is there.
        QTRY_VERIFY(QiroModalRoute::top(&window) != sheetRoute);
        QiroModalRoute *chooserRoute = QiroModalRoute::top(&window);
        auto *chooser = chooserRoute->findChild<QFileDialog *>(QStringLiteral("image_file_chooser"));
        QVERIFY(chooser);
        QVERIFY(!chooser->isWindow()); // inside the app's window, not a window of its own
        chooser->setDirectory(dir.path());
        chooser->selectFile(file);
        // QFileDialog::accept() is protected but public in QDialog. The function is virtual, so
        // the call through the base still runs the file dialog's version.
        static_cast<QDialog *>(chooser)->accept(); // the Open button
        QTRY_VERIFY(pending->done);
        QVERIFY(pending->value->has_value());
        // At 640 by 480 the picture is below the 1920 limit the sheet asks for, so the chosen file
        // itself is expected back.
        QCOMPARE((*pending->value)->path, file);
        // Disposal puts the default facilities back.
        root.reset();
        QVERIFY(&ImagePicker::current() != nullptr && !dynamic_cast<FakeImagePicker *>(&ImagePicker::current()));
        QVERIFY(dynamic_cast<DesktopHapticFeedback *>(&HapticFeedback::current()));
    }

    // Goes through three states of one widget: no background with a plain label, a placeholder
    // with the label on a plate, and a picked picture with no label.
    void coverPickerShowsTheRightLayer() {
        QTemporaryDir dir;
        QImage pic(64, 32, QImage::Format_RGB32);
        pic.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pic.save(&buffer, "PNG");
        const QString placeholder = dir.filePath("placeholder.png");
        pic.save(placeholder);
        QWidget w;
        AppTheme::apply(&w, AppTheme::light());
        int taps = 0;
        AppCoverImagePicker::Params p;
        p.label = QStringLiteral("افزودن کاور شعبه");
        // The parent window owns the widget and deletes it at the end of the test.
        auto *cover = new AppCoverImagePicker(p, &w);
        w.show();
        QCOMPARE(cover->height(), 135);
        QCOMPARE(cover->background(), AppCoverImagePicker::Background::none);
        QVERIFY(cover->showsLabel() && !cover->labelOnPlate());
        // Without an onTap callback the cover is not clickable and keeps the arrow cursor; setting
        // one below brings the pointing hand.
        QCOMPARE(cover->cursor().shape(), Qt::ArrowCursor);
        p.placeholderAsset = placeholder;
        p.onTap = [&] { ++taps; };
        cover->setParams(p);
        QVERIFY(cover->showsLabel() && cover->labelOnPlate());
        QCOMPARE(cover->cursor().shape(), Qt::PointingHandCursor);
        // The placeholder stays set, so this also checks that picked bytes win over it.
        p.pickedBytes = png;
        cover->setParams(p);
        QCOMPARE(cover->background(), AppCoverImagePicker::Background::picked);
        QVERIFY(!cover->showsLabel());
        QCOMPARE(cover->shownImage().size(), QSize(64, 32));
        QTest::mouseClick(cover, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }
};

QTEST_MAIN(TestImagePicker)
#include "tst_image_picker.moc"
