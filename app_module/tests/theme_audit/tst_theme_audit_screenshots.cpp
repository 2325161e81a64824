/*
 * Saves pictures of the page states, the location widgets and the branch selector sheet, once for
 * each theme and width that addScreenshotRows() supplies. The tests do not compare pixels; they
 * only check that a file of some size was written. Maps get their tiles from a local HTTP server
 * whose answers are drawn here, so no outside service is needed. The answers are set up before the
 * first test, and the map test fills the tile cache before it takes its shot.
 */
#include "qiro_test_paths.h"
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QtTest>

#include "../components/local_http_server.h"
#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/tile_map_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

using namespace qiro::app;

namespace {

// A tile with a grid and a road, so the screenshots show a map-like ground.
QByteArray tilePng(int x, int y) {
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(0xF2EFE9));
    QPainter p(&img);
    p.setPen(QPen(QColor(0xD6D2C8), 1));
    // Eight lines each way, 32 pixels apart, starting on the tile's edge so that the grid runs on
    // into the next tile.
    for (int i = 0; i < 256; i += 32) {
        p.drawLine(i, 0, i, 256);
        p.drawLine(0, i, 256, i);
    }
    p.setPen(QPen(QColor(0xFFFFFF), 10));
    // The road's slope changes with the parity of x + y. An even tile ends at height 70 and its
    // right neighbour starts at 60; an odd one ends at 200 and the next starts at 190. With a pen
    // 10 wide the road looks almost unbroken from tile to tile.
    p.drawLine(0, (x + y) % 2 ? 60 : 190, 256, (x + y) % 2 ? 200 : 70);
    // Painting is finished before the image is read for saving.
    p.end();
    QByteArray bytes;
    // The buffer writes into bytes, which must therefore outlive it.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Builds a context of six venues and six branches, where all the branches belong to v0. The 6
// given to v0 matches that list, and b1, the second branch, is the selected one.
StubBranchVenueContext vendor() {
    StubBranchVenueContext c;
    const QStringList venues{QStringLiteral("کافه مرکزی"), QStringLiteral("رستوران ساحل"),
                             QStringLiteral("فستفود شهر"), QStringLiteral("قنادی نارون"),
                             QStringLiteral("کافه کتاب"),  QStringLiteral("رستوران باغ")};
    for (int i = 0; i < venues.size(); ++i)
        c.venueList.append({QStringLiteral("v%1").arg(i), venues[i], i == 0 ? 6 : 1});
    const QStringList branches{QStringLiteral("شعبه ونک"),       QStringLiteral("شعبه تجریش"),
                               QStringLiteral("شعبه سعادتآباد"), QStringLiteral("شعبه پاسداران با نامی بسیار طولانی"),
                               QStringLiteral("شعبه نیاوران"),   QStringLiteral("شعبه جردن")};
    for (int i = 0; i < branches.size(); ++i)
        c.branchList.append({QStringLiteral("b%1").arg(i), branches[i], "v0", venues[0]});
    c.venueId = "v0";
    c.branchId = "b1";
    return c;
}

} // namespace

class TestThemeAuditScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
        const GeoPoint tehran{35.6892, 51.3890};
        // Answers 7 x 5 tiles around the one that holds the point, at zoom 15 only. With tiles of
        // 256 pixels that is at least 768 pixels to the left and right of the point and 512 above
        // and below. A map at another zoom level finds no answer here.
        const QPoint t = WebMercator::tileOf(tehran, 15);
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                server_.answer(QStringLiteral("/tiles/15/%1/%2.png").arg(t.x() + dx).arg(t.y() + dy),
                               {200, "image/png", tilePng(t.x() + dx, t.y() + dy)});
    }

    void states_data() { addScreenshotRows(); }
    void states() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        const QString file = shootComponent("audit_page_states", dark, width, [](QWidget *root, QVBoxLayout *l) {
            // The empty handlers matter: without a handler these views show no button, and it
            // would be missing from the picture.
            l->addWidget(new EmptyStateView(
                QStringLiteral("هنوز غذایی ثبت نشده"), QStringLiteral("اولین غذای منو را اضافه کنید."),
                AppIcon::fastfood, QStringLiteral("افزودن غذا"), [] {}, root));
            l->addWidget(new EmptyStateView(
                QStringLiteral("سفارشی وجود ندارد"),
                QStringLiteral("سفارش‌های جدید اینجا نمایش داده می‌شوند."),
                AppIcon::menuBook, QStringLiteral("ثبت سفارش"), [] {}, root));
            l->addWidget(new AppErrorState(
                QStringLiteral("خطا در بارگذاری"), QStringLiteral("اتصال اینترنت برقرار نیست."), [] {}, root));
            l->addWidget(new ErrorBanner(QStringLiteral("ارتباط با سرور برقرار نشد. دوباره تلاش کنید."), root));
            l->addWidget(new SectionLoadingView(QStringLiteral("در حال بارگذاری..."), root));
            auto *row = new QHBoxLayout;
            // The three buttons show the usual, the loading and the disabled look; the last is
            // disabled because its function is empty.
            row->addWidget(new PrimaryButton(
                QStringLiteral("ورود"), [] {}, false, root));
            row->addWidget(new PrimaryButton(
                QStringLiteral("ورود"), [] {}, true, root));
            row->addWidget(new PrimaryButton(QStringLiteral("غیرفعال"), std::function<void()>(), false, root));
            l->addLayout(row);
        });
        // A missing file has size 0, so this also fails when nothing was saved.
        QVERIFY(QFileInfo(file).size() > 1000);
    }

    void locations_data() { addScreenshotRows(); }
    void locations() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        const QStringList tiles{server_.url("/tiles/{z}/{x}/{y}.png")};
        {
            // Fill the shared tile cache first, so the maps draw their tiles in the shot.
            TileMapView warm(tiles);
            // Same point and zoom as the tiles answered above, and the width of the coming shot.
            warm.resize(width, 300);
            warm.setCenter(GeoPoint{35.6892, 51.3890});
            warm.setZoom(15);
            // The view is never shown, so the grab is what makes it lay out and paint before the
            // wait.
            warm.grab();
            // Waits until at least four tiles are there and each requested one has either loaded
            // or failed, so that no request is still open when the view goes away.
            QTRY_VERIFY(warm.tilesLoaded() >= 4 &&
                        warm.tilesLoaded() + warm.tilesFailed() >= int(warm.requestedUrls().size()));
        }
        // The lambda below uses this by reference, so it has to live until the shot is taken.
        auto ctx = vendor();
        const QString file = shootComponent("audit_locations", dark, width, [&](QWidget *root, QVBoxLayout *l) {
            auto *row = new QHBoxLayout;
            row->addWidget(new AppBranchVenueSelector(ctx, root));
            row->addStretch(1);
            l->addLayout(row);
            // The picker appears three times: without a point, with one, and with one but locked.
            // The points equal the warmed centre, so the cached tiles fit them.
            l->addWidget(new AppLocationPickerField(tiles, root));
            auto *picked = new AppLocationPickerField(tiles, root);
            picked->setPoint(GeoPoint{35.6892, 51.3890});
            l->addWidget(picked);
            auto *locked = new AppLocationPickerField(tiles, root);
            locked->setPoint(GeoPoint{35.6892, 51.3890});
            locked->setEnabledField(false);
            l->addWidget(locked);
            l->addWidget(new AppLocationPreviewCard(GeoPoint{35.6892, 51.3890}, tiles,
                                                    QStringLiteral("موقعیت روی نقشه"), 140, root));
        });
        QVERIFY(QFileInfo(file).size() > 1000);
    }

    void selectorSheet_data() { addScreenshotRows(); }
    void selectorSheet() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        auto ctx = vendor();
        QWidget win;
        // This test makes its own window, as the sheet has to be presented over one; direction,
        // theme and background are therefore set here.
        win.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&win, dark ? AppTheme::dark() : AppTheme::light());
        win.setAutoFillBackground(true);
        win.resize(width, 760);
        win.show();
        QCoreApplication::processEvents();
        auto *sheet = new BranchVenueSelectorBottomSheet(ctx, false, false);
        QiroBottomSheet::present(&win, sheet);
        // Each of the six branch names starts with this word, so the search field is filled while
        // the list stays complete.
        sheet->branchSearch()->setText(QStringLiteral("شعبه"));
        // The wait is in real time and lets the sheet settle before it is grabbed.
        QTest::qWait(520);
        const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
        // Saving does not create folders, so the path must exist first.
        QDir().mkpath(dir);
        const QString file =
            dir + QStringLiteral("audit_selector_sheet_%1_%2.png").arg(dark ? "dark" : "light").arg(width);
        win.grab().save(file);
        for (auto *r : QiroModalRoute::routes(&win))
            r->pop();
        // Gives the popped routes time to close before the window is destroyed at the end of the
        // test.
        QTest::qWait(400);
        QVERIFY(QFileInfo(file).size() > 1000);
    }

private:
    // A member, so the answers set in initTestCase() serve the rows of all tests.
    LocalHttpServer server_;
};

QTEST_MAIN(TestThemeAuditScreenshots)
#include "tst_theme_audit_screenshots.moc"
