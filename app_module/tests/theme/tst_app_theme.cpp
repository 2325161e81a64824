/*
 * Checks the app's look through its public calls: theme data and its cached build, colours, fonts,
 * corner shapes and page transitions. The early tests read values straight from the light and dark
 * themes, while the widget tests apply a theme to a root widget and look at what its children
 * report or paint. The transition tests first check the pure frame calculations, then drive an
 * animator to chosen points with seek() instead of waiting for real time. Theme objects and their
 * build counter are shared by all tests in the process, so the order of the tests matters.
 */
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/page_transitions.h"

using namespace qiro::app;

// Qt Test runs these private slots in the order they are declared, after initTestCase().
class TestAppTheme : public QObject {
    Q_OBJECT
private slots:
    // Registers the fonts once before any test, which fontsAreLoaded() relies on to find its
    // families.
    void initTestCase() { qiro::common::fonts::registerFonts(); }

    // Must stay ahead of every other test that touches a theme. The counter is expected to be 1
    // after the first light() call, so a dark theme built earlier would already make it 2.
    void themesAreBuiltOnceAndShared() {
        const ThemeData *l1 = &AppTheme::light();
        QCOMPARE(AppTheme::buildCount(), 1);
        AppTheme::prewarm();
        // Light exists already, so prewarming adds just the dark theme: 1 becomes 2, and a second
        // call leaves it at 2.
        QCOMPARE(AppTheme::buildCount(), 2);
        AppTheme::prewarm();
        QCOMPARE(AppTheme::buildCount(), 2);
        // Compares addresses, not contents: callers may hold a reference because prewarming does
        // not replace the object.
        QCOMPARE(&AppTheme::light(), l1);
        QVERIFY(!AppTheme::light().isDark);
        QVERIFY(AppTheme::dark().isDark);
    }

    // Each row feeds one run of schemeRoles(). The strings are lower case because QColor::name()
    // returns lower-case #rrggbb.
    void schemeRoles_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("highest");
        QTest::addColumn<QString>("appBar");
        QTest::newRow("light") << false << "#ffffff"
                               << "#ffffff"
                               << "#f1f5f9"
                               << "#e2e8f0"
                               << "#f8fafc";
        QTest::newRow("dark") << true << "#27343a"
                              << "#1b2428"
                              << "#303f47"
                              << "#384950"
                              << "#1b2428";
    }
    void schemeRoles() {
        QFETCH(bool, dark);
        const ThemeData &t = AppTheme::forBrightness(dark);
        QFETCH(QString, surface);
        QFETCH(QString, lowest);
        QFETCH(QString, high);
        QFETCH(QString, highest);
        QFETCH(QString, appBar);
        QCOMPARE(t.colors.surface.name(), surface);
        QCOMPARE(t.colors.surfaceContainerLowest.name(), lowest);
        QCOMPARE(t.colors.surfaceContainerHigh.name(), high);
        QCOMPARE(t.colors.surfaceContainerHighest.name(), highest);
        // The outline variant shares its colour with the highest container, so one column covers
        // both roles.
        QCOMPARE(t.colors.outlineVariant.name(), highest);
        QCOMPARE(t.appBarBackground.name(), appBar);
        QCOMPARE(t.colors.onPrimary.name(), QStringLiteral("#ffffff"));
    }

    void semanticColours() {
        QCOMPARE(ThemeContextX::successText(AppTheme::light()).name(), QStringLiteral("#168a52"));
        QCOMPARE(ThemeContextX::successText(AppTheme::dark()).name(), QStringLiteral("#4ade80"));
        QCOMPARE(ThemeContextX::dangerText(AppTheme::dark()).name(), QStringLiteral("#f87171"));
        QCOMPARE(ThemeContextX::softWarningBackground(AppTheme::light()).name(), QStringLiteral("#fff7e6"));
    }

    void switchAndInputLabel() {
        const SwitchColors off = AppTheme::light().switchColors(true, false);
        // rgb() leaves out the real alpha, so this checks the hue alone and the next line checks
        // the opacity. The opacity gets a tolerance because QColor stores alpha as an integer,
        // which cannot hold 0.35 exactly.
        QCOMPARE(off.track.rgb(), QColor(0x5EBB9D).rgb());
        QVERIFY(qAbs(off.track.alphaF() - 0.35) < 0.01);
        QCOMPARE(off.thumb.rgb(), QColor(Qt::white).rgb());
        QVERIFY(qAbs(off.thumb.alphaF() - 0.6) < 0.01);
        QCOMPARE(AppTypography::inputLabel(AppTheme::dark(), false).color.name(), QStringLiteral("#546e7a"));
        QCOMPARE(AppTypography::inputLabel(AppTheme::dark(), true).color.name(), QStringLiteral("#94a3b8"));
        QCOMPARE(AppTypography::inputLabel(AppTheme::light(), true).font.pixelSize(), 13);
        QCOMPARE(AppTheme::dark().scrollbarThumb(true, true).name(), QStringLiteral("#5ebb9d"));
    }

    // The theme is applied to the root only, and the child must resolve to the same one. Switching
    // both ways keeps a fixed default answer from passing.
    void themeFollowsPalette() {
        QWidget root;
        QWidget child(&root);
        AppTheme::apply(&root, AppTheme::dark());
        QVERIFY(AppTheme::of(&child).isDark);
        AppTheme::apply(&root, AppTheme::light());
        QVERIFY(!AppTheme::of(&child).isDark);
    }

    // Inputs follow the theme, also when created after the switch.
    void stockWidgetsFollowTheTheme() {
        QWidget root;
        auto *early = new QLineEdit(&root);
        AppTheme::apply(&root, AppTheme::light());
        root.resize(200, 100);
        root.show();
        QCoreApplication::processEvents();
        AppTheme::apply(&root, AppTheme::dark());
        // A child added to a parent that is already visible stays hidden until show() is called.
        auto *late = new QLineEdit(&root);
        late->show();
        QCoreApplication::processEvents();
        for (QLineEdit *e : {early, late}) {
            const QImage img = e->grab().toImage();
            // The fields are empty, so the centre pixel shows plain background. The expected value
            // is the dark surface colour from schemeRoles_data().
            QCOMPARE(img.pixelColor(img.width() / 2, img.height() / 2).name(), QStringLiteral("#27343a"));
        }
    }

    void fontsAreLoaded() {
        const QFont f = AppTypography::font(14, 600);
        // QFontInfo reports the font really matched, whereas QFont::family() would just repeat the
        // request and hide a fallback.
        QCOMPARE(QFontInfo(f).family(), QStringLiteral("Vazirmatn"));
        QCOMPARE(QFontInfo(AppTypography::figures(14)).family(), QStringLiteral("Vazirmatn FD"));
    }

    void radii() {
        QCOMPARE(AppRadius::bottomSheetBorder.topLeft, 24.0);
        QCOMPARE(AppRadius::bottomSheetBorder.bottomLeft, 0.0);
        // A pill on a 100 x 20 box gets ends of radius 10.
        const QPainterPath p = AppRadius::pillBorder.path(QRectF(0, 0, 100, 20));
        // The corner point lies about 13.4 from the arc centre at (10, 10), beyond the radius of
        // 10, so it is outside.
        QVERIFY(!p.contains(QPointF(0.5, 0.5)));
        QVERIFY(p.contains(QPointF(10, 10)));
    }

    void transitions() {
        QCOMPARE(toString(QiroThemeTransitionPhase::captureTarget),
                 QStringLiteral("QiroThemeTransitionPhase.captureTarget"));
        // The switch happens exactly at 600: 599 still slides.
        QCOMPARE(PageTransitions::adaptiveKind(599), PageTransitionKind::slide);
        QCOMPARE(PageTransitions::adaptiveKind(600), PageTransitionKind::desktop);
        QCOMPARE(PageTransitions::platformKind(300), PageTransitionKind::desktop);
        // Right to left: a new page comes in from the left, the page below leaves to the right.
        QCOMPARE(PageTransitions::slide(0, false, 0, false, true).offset.x(), -1.0);
        QCOMPARE(PageTransitions::slide(1, false, 1, false, true).offset.x(), 1.0);
        QCOMPARE(PageTransitions::slide(0, false, 0, false, false).offset.x(), 1.0);
        const auto start = PageTransitions::desktop(0, false, 0, false);
        QCOMPARE(start.opacity, 0.0);
        // Offsets are fractions of the page size, and a negative y means above the final place.
        QVERIFY(qAbs(start.offset.y() + 0.035) < 1e-9);
        // Covered page is gone after 35 % of the new page's entry.
        QCOMPARE(PageTransitions::desktop(1, false, 0.35, false).opacity, 0.0);
        // With the last flag set the fade is measured from the other end: a value running from 1
        // back to 0 reaches 0.65 after 35 %, and the page is fully opaque by then.
        QCOMPARE(PageTransitions::desktop(1, false, 0.65, true).opacity, 1.0);
    }

    // Pages of a desktop window fade and drop in; the page below fades out in
    // the first 35 % and is hidden behind the new one at the end.
    void animatorPlaysDesktopPush() {
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        host.resize(1000, 600);
        auto *below = new QWidget(&host);
        auto *top = new QWidget(&host);
        below->setGeometry(0, 0, 1000, 600);
        top->setGeometry(0, 0, 1000, 600);
        host.show();
        // Declared after host so that it is destroyed first; otherwise host would try to delete a
        // child that lives on the stack.
        PageTransitionAnimator anim(&host);
        QSignalSpy done(&anim, &PageTransitionAnimator::finished);
        anim.push(top, below, 300);
        QCOMPARE(anim.kind(), PageTransitionKind::desktop);
        anim.seek(0.0);
        QCOMPARE(top->y(), -21); // 3.5 % of 600 above
        auto opacity = [](QWidget *w) {
            auto *e = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
            // A widget without an effect counts as fully opaque, so the checks for 0.0 also prove
            // that an effect is installed.
            return e ? e->opacity() : 1.0;
        };
        QCOMPARE(opacity(top), 0.0);
        anim.seek(0.35);
        QCOMPARE(opacity(below), 0.0);
        anim.seek(1.0);
        // Retries while events are processed, so the signal may also arrive late. The spy keeps a
        // running total, hence 2 after the pop.
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(top->geometry(), QRect(0, 0, 1000, 600));
        // At the end the page must be back at its full geometry with the temporary effect removed.
        QVERIFY(!top->graphicsEffect());
        QVERIFY(below->isHidden());
        // Popping shows the page below again and hides the one that left.
        anim.pop(top, below, 300);
        // Checked before any seek: pop() itself has to show the lower page, or there would be
        // nothing to reveal.
        QVERIFY(below->isVisible());
        anim.seek(1.0);
        QTRY_COMPARE(done.count(), 2);
        QVERIFY(top->isHidden());
        QCOMPARE(below->geometry(), QRect(0, 0, 1000, 600));
        QVERIFY(!below->graphicsEffect());
    }

    void slideFramesMoveWholePages() {
        QWidget page;
        page.resize(400, 300);
        PageTransitionAnimator::applyFrame(&page, PageTransitions::slide(0, false, 0, false, true),
                                           QRect(0, 0, 400, 300));
        // An offset of -1.0 times the width of 400 gives x = -400, one whole page to the left.
        QCOMPARE(page.pos(), QPoint(-400, 0));
        PageTransitionAnimator::applyFrame(&page, PageTransitions::slide(1, false, 1, false, true),
                                           QRect(0, 0, 400, 300));
        QCOMPARE(page.pos(), QPoint(400, 0));
    }

    void errorContainerDiffersFromError() {
        for (bool dark : {false, true}) {
            const ThemeData &t = AppTheme::forBrightness(dark);
            // An invalid colour would also differ from the error colour, so validity is checked
            // first.
            QVERIFY(t.colors.errorContainer.isValid());
            QVERIFY(t.colors.errorContainer != t.colors.error);
            // Readable text on it: clearly different lightness.
            QVERIFY(qAbs(t.colors.errorContainer.lightness() - t.colors.onErrorContainer.lightness()) > 100);
        }
    }
};

// Creates the application object that widgets and fonts need, then runs the tests. The moc include
// is needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
