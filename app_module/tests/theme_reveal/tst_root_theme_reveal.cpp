// The theme switch of the running app: the root view wraps everything in the
// reveal, so a toggle's tap grows the new theme from the toggle.

#include <QtTest>

#include <optional>

#include "harness/app_window_harness.h"
#include "harness/page_actions.h"

#include "core/state/theme_controller.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "main/root_view.h"
#include "shared/components/qiro_theme_reveal_host.h"

using namespace qiro::app;

class RootThemeRevealTest : public QObject {
    Q_OBJECT
private slots:
    void aToggleRevealsTheNewThemeOverTheWholeWindow() {
        apptest::PageHarness h;
        ThemeToggleButton *toggle = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (toggle = h.window.findChild<ThemeToggleButton *>()) != nullptr; }, 10000));
        QiroThemeRevealHost *host = QiroThemeRevealHost::of(toggle);
        QVERIFY2(host, "the sign-in page's toggle lies inside the root view's reveal");
        QCOMPARE(host, h.view->revealHost());
        QVERIFY(host->isAncestorOf(h.router().view()));
        QVERIFY(host->isAncestorOf(h.view->titleBarSlot()));
        QVERIFY(!AppTheme::of(toggle).isDark);

        std::optional<ThemeRevealOutcome> done;
        connect(host, &QiroThemeRevealHost::finished, this, [&done](ThemeRevealOutcome o) { done = o; });
        QList<QiroThemeTransitionPhase> phases;
        connect(host, &QiroThemeRevealHost::phaseChanged, this, [&phases](QiroThemeTransitionPhase p) { phases << p; });
        toggle->toggle();
        // The reveal runs on the app's clock.
        QVERIFY(QTest::qWaitFor(
            [&] {
                h.clock.advance(std::chrono::milliseconds(16));
                return done.has_value();
            },
            15000));
        QVERIFY2(done == ThemeRevealOutcome::completed, qPrintable(themeRevealOutcomeName(*done)));
        QVERIFY(phases.contains(QiroThemeTransitionPhase::reveal));
        QCOMPARE(h.root().themeController().value(), ThemeMode::Dark);
        QVERIFY(AppTheme::of(h.router().view()).isDark);
        QVERIFY(!host->isTransitioning());
        QVERIFY(host->cover()->isHidden());
        // The tap's own steps (its recoil on the same clock) end too before the window goes.
        QVERIFY(QTest::qWaitFor(
            [&] {
                h.clock.advance(std::chrono::milliseconds(16));
                return !toggle->isBusy();
            },
            15000));
    }
};

QTEST_MAIN(RootThemeRevealTest)
#include "tst_root_theme_reveal.moc"
