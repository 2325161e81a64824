/*
 * Checks the parts a theme reveal is built on: turning logical sizes into pixels, the ratios a
 * capture falls back through, the byte budget, the time limits, and the circle that clips the
 * picture. The captures take their painting, logging and, where given, their time as callbacks, so
 * those cases need no window and can set the cost of each paint. A picture that passes keeps its
 * bytes reserved in the budget until disposeImage() returns them. The last case runs a whole
 * reveal in a shown host and expects the budget to be back at zero.
 */
#include <QApplication>
#include <QVBoxLayout>
#include <QtTest>

#include "common/async/wait_for.h"
#include "core/theme/app_theme.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/components/theme_snapshot.h"

using namespace qiro::app;

namespace {
// Paints a single red pixel in the last corner of a transparent image, which is enough for a
// capture to count it as painted. Both sides must be at least 1, as the pixel sits at w - 1, h -
// 1.
QImage painted(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setPixelColor(w - 1, h - 1, Qt::red);
    return img;
}
// Time stands still, so a slow machine never pushes a large paint past its
// deadline in tests that are about the budget and the ratios.
qint64 frozen() { return 0; }
} // namespace

class TestThemeSnapshot : public QObject {
    Q_OBJECT
private slots:
    // The product is rounded up: 200.3 x1 gives 201, and 100.3 x2 is 200.6, also 201. A tiny
    // excess is dropped first, so 201.0000004 stays 201 instead of growing to 202.
    void dimension_data() {
        QTest::addColumn<double>("logical");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("pixels");
        QTest::newRow("100.3 x2") << 100.3 << 2.0 << 201;
        QTest::newRow("100.5 x2") << 100.5 << 2.0 << 201;
        QTest::newRow("third x3") << 0.3333333 << 3.0 << 1;
        QTest::newRow("499.95") << 499.95 << 1.0 << 500;
        QTest::newRow("201.0000004") << 201.0000004 << 1.0 << 201;
        QTest::newRow("200.3") << 200.3 << 1.0 << 201;
    }
    void dimension() {
        QFETCH(double, logical);
        QFETCH(double, ratio);
        QFETCH(int, pixels);
        QCOMPARE(themeSnapshotDimension(logical, ratio), pixels);
    }

    void candidates() {
        // The wanted ratio comes first, then the fixed steps below it. From 1.25 the step 1.5 is
        // left out because it would be larger, and 1.0 is not listed twice.
        QCOMPARE(ThemeSnapshotCapture::candidateRatios(2.0), (std::vector<double>{2.0, 1.5, 1.0}));
        QCOMPARE(ThemeSnapshotCapture::candidateRatios(1.25), (std::vector<double>{1.25, 1.0}));
        QCOMPARE(ThemeSnapshotCapture::candidateRatios(1.0), (std::vector<double>{1.0}));
    }

    // One picture keeps 3840 x 2160 x 4 = 33177600 bytes. Two would come to 66355200, still under
    // the limit of 67108864, yet the second is refused: a running capture claims more than the
    // finished picture keeps.
    void budgetAt4k() {
        ThemeSnapshotBudget budget;
        QStringList logs;
        auto fn = [](double r) { return painted(themeSnapshotDimension(3840, r), themeSnapshotDimension(2160, r)); };
        auto first = ThemeSnapshotCapture::capture(
            budget, QSizeF(3840, 2160), 1.0, fn, [&](const QString &l) { logs << l; }, {}, frozen);
        QVERIFY(first);
        QCOMPARE(budget.reserved(), qint64(33177600));
        auto second = ThemeSnapshotCapture::capture(
            budget, QSizeF(3840, 2160), 1.0, fn, [&](const QString &l) { logs << l; }, {}, frozen);
        QVERIFY(!second);
        QCOMPARE(logs.last(), QStringLiteral("capture DPR=1 skipped: RGBA budget 33177600/67108864 bytes"));
        // The budget finds the reservation through the image itself, so the caller needs no
        // separate handle to give the bytes back.
        budget.disposeImage(*first);
        QCOMPARE(budget.reserved(), qint64(0));
    }

    void reducedFidelity() {
        ThemeSnapshotBudget budget;
        double used = 0;
        QStringList logs;
        // At ratio 2 the picture is 5120 x 2880 x 4 = 58982400 bytes, under the limit by itself
        // but too much with the extra room a running capture claims. The next ratio, 1.5, gives
        // 3840 x 2160 and goes through.
        auto img = ThemeSnapshotCapture::capture(
            budget, QSizeF(2560, 1440), 2.0,
            [](double r) { return painted(themeSnapshotDimension(2560, r), themeSnapshotDimension(1440, r)); },
            [&](const QString &l) { logs << l; }, [&](double r) { used = r; }, frozen);
        QVERIFY(img);
        QCOMPARE(used, 1.5);
        QCOMPARE(img->size(), QSize(3840, 2160));
        QVERIFY(logs.first().contains(QStringLiteral("capture DPR=2 skipped")));
    }

    void limitIsInclusive() {
        ThemeSnapshotBudget budget;
        // A reservation of exactly the limit is granted, and after it not even one byte more.
        auto all = budget.tryReserve(ThemeSnapshotBudget::kLimit);
        QVERIFY(all);
        QVERIFY(!budget.tryReserve(1));
        all->release();
        // The second release must change nothing; subtracting again would take the count below
        // zero and let later captures exceed the limit.
        all->release();
        QCOMPARE(budget.reserved(), qint64(0));
        // An image the budget never handed out is ignored, so disposing it leaves the count alone.
        QImage stranger = painted(4, 4);
        budget.disposeImage(stranger);
        QCOMPARE(budget.reserved(), qint64(0));
    }

    void deadlines() {
        // In these samples the deadline is half of the last argument, even where the middle one is
        // 1.
        QCOMPARE(ThemeSnapshotCapture::deadlineFor(0, 3, 1000000), qint64(500000));
        QCOMPARE(ThemeSnapshotCapture::deadlineFor(0, 1, 1000000), qint64(500000));
        // A first attempt that times out takes at least its deadline.
        ThemeSnapshotBudget budget;
        qint64 now = 0;
        QList<qint64> deadlinesSeen;
        int call = 0;
        QStringList logs;
        auto img = ThemeSnapshotCapture::capture(
            budget, QSizeF(10, 10), 2.0,
            [&](double r) {
                // The paint callback moves the clock itself: the first call costs 600000 and
                // overruns, later ones cost 1000.
                now += (call++ == 0) ? 600000 : 1000;
                return painted(themeSnapshotDimension(10, r), themeSnapshotDimension(10, r));
            },
            [&](const QString &l) { logs << l; }, {}, [&] { return now; });
        QVERIFY(img);
        QVERIFY(logs.first().contains(QStringLiteral("deadline exceeded")));
        // Ratio 2 timed out, so the 10 x 10 size is painted at 1.5, which gives 15 x 15.
        QCOMPARE(img->size(), QSize(15, 15));
        QCOMPARE(ThemeSnapshotCapture::deadlineFor(1, 3, 400000), qint64(200000));
        // Only the accepted picture still counts, 900 bytes; the attempt that timed out has
        // returned its own.
        QCOMPARE(budget.reserved(), qint64(15 * 15 * 4));
    }

    void blankPictureGivesNone() {
        ThemeSnapshotBudget budget;
        QStringList logs;
        auto img = ThemeSnapshotCapture::capture(
            budget, QSizeF(20, 10), 2.0,
            [](double r) {
                QImage i(themeSnapshotDimension(20, r), themeSnapshotDimension(10, r),
                         QImage::Format_ARGB32_Premultiplied);
                i.fill(Qt::transparent);
                return i;
            },
            [&](const QString &l) { logs << l; }, {});
        QVERIFY(!img);
        // One line for each ratio tried, 2.0, 1.5 and 1.0, as a blank picture is refused at each
        // of them.
        QCOMPARE(logs.size(), 3);
        QVERIFY(logs.last().endsWith(QStringLiteral("Snapshot contains no painted pixels")));
        QCOMPARE(budget.reserved(), qint64(0));
        // The 3 x 3 picture does have a painted pixel but should be 20 x 10, so it fails on its
        // size.
        auto wrong = ThemeSnapshotCapture::capture(
            budget, QSizeF(20, 10), 1.0, [](double) { return painted(3, 3); }, [&](const QString &l) { logs << l; },
            {});
        QVERIFY(!wrong);
        QVERIFY(logs.last().endsWith(QStringLiteral("Snapshot dimensions do not match requested DPR")));
    }

    void maxRadiusAndClips() {
        // The farthest corner from (100, 50) is (400, 300), at a distance of sqrt(300² + 250²) =
        // 390.51. A radius of 400 therefore covers the whole area and leaves the inverted clip
        // empty.
        QVERIFY(qAbs(CircularRevealClipper::calculateMaxRadius(QSizeF(400, 300), QPointF(100, 50)) - 390.51) < 0.01);
        QVERIFY(CircularRevealClipper::clip(QSizeF(400, 300), QPointF(100, 50), 0).isEmpty());
        QVERIFY(CircularRevealClipper::clip(QSizeF(400, 300), QPointF(100, 50), 400).contains(QPointF(399, 299)));
        QVERIFY(CircularRevealClipper::invertedClip(QSizeF(400, 300), QPointF(100, 50), 400).isEmpty());
        QVERIFY(
            !CircularRevealClipper::invertedClip(QSizeF(400, 300), QPointF(100, 50), 10).contains(QPointF(100, 50)));
    }

    void revealRunsAndReleasesBudget() {
        auto *content = new QWidget;
        content->setAutoFillBackground(true);
        QiroThemeRevealHost host(content);
        AppTheme::apply(&host, AppTheme::light());
        host.resize(300, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        bool switched = false;
        auto reveal = host.startReveal(
            host.mapToGlobal(QPoint(20, 20)),
            [&] {
                switched = true;
                AppTheme::apply(&host, AppTheme::dark());
            },
            true, std::chrono::milliseconds(120));
        // This run uses real time, so the event loop must turn until the phase is reached. By then
        // the switch callback has run and the snapshots hold their bytes.
        QTRY_VERIFY(host.phase() == QiroThemeTransitionPhase::reveal);
        QVERIFY(switched);
        QVERIFY(host.budget().reserved() > 0);
        QCOMPARE(qiro::common::waitFor(std::move(reveal), std::chrono::seconds(5)), ThemeRevealOutcome::completed);
        QVERIFY(host.phase() == QiroThemeTransitionPhase::idle);
        QCOMPARE(host.budget().reserved(), qint64(0));
    }
};

QTEST_MAIN(TestThemeSnapshot)
#include "tst_theme_snapshot.moc"
