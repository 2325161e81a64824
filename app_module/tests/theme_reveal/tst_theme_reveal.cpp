/*
 * Drives the reveal host and the theme toggle through whole runs and checks the outcome, the
 * phases, the log lines and what is left behind. Two kinds of time are in play: captures and
 * preparation need the real event loop, while the animation moves only when the fake clock is
 * advanced. A test therefore starts a reveal, waits for the reveal phase, advances the clock by
 * the duration, and only then awaits the outcome. The fixture holds the host with its clock,
 * settings, log lines and a count of theme changes.
 */
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <chrono>
#include <memory>

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/wait_for.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_theme.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/responsive/app_animation_settings.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::waitFor;

namespace {

// The order matters: outcomes() takes every action after resizeWhileCapturing as one that happens
// in the reveal phase.
enum class Action {
    none,
    resizeWhileCapturing,
    resizeDuringReveal,
    pausedDuringReveal,
    inactiveDuringReveal,
    destroyDuringReveal
};

// A host whose content paints (or not), on a fake clock, logging into a list.
struct Fixture {
    // The clock and the settings stand before the host, so they are destroyed after it and stay
    // valid while it uses them.
    qiro::common::FakeClock clock;
    FakeAnimationSettings settings;
    std::unique_ptr<QiroThemeRevealHost> host;
    // A plain pointer into the host's content; outcomes() does not touch it once the host is gone.
    QWidget *content = nullptr;
    QStringList lines;
    // Counts the runs of toDark(), so a test can tell a switch that ran once from one that ran
    // twice or not at all.
    int themeChanges = 0;

    // painted = false gives a content without any pixels, and show = false leaves the host hidden.
    // Both are ways to a reveal that is unavailable.
    explicit Fixture(bool painted = true, bool show = true) {
        AppAnimationSettings::setCurrent(&settings);
        content = new QWidget;
        content->setAutoFillBackground(painted);
        content->setLayout(new QVBoxLayout);
        host = std::make_unique<QiroThemeRevealHost>(content);
        // Turning off the background fill is joined by a transparent window colour, so nothing
        // opaque is left to capture.
        if (!painted) {
            QPalette pal = content->palette();
            pal.setColor(QPalette::Window, Qt::transparent);
            content->setPalette(pal);
        }
        host->setClock(&clock);
        // The sink writes into this fixture, so the fixture must stay where it is while the host
        // lives.
        host->setLogSink([this](const QString &l) { lines << l; });
        // Each run starts from the light theme, set before the window is first shown.
        AppTheme::apply(host.get(), AppTheme::light());
        host->resize(300, 200);
        if (show) {
            host->show();
            if (!QTest::qWaitForWindowExposed(host.get())) qWarning("host not exposed");
        }
    }
    // This body runs before the members are destroyed, so the global pointer is cleared while the
    // settings still exist.
    ~Fixture() { AppAnimationSettings::setCurrent(nullptr); }
    // The returned function holds this fixture's address and must not be called after the fixture
    // is gone.
    std::function<void()> toDark() {
        return [this] {
            ++themeChanges;
            AppTheme::apply(host.get(), AppTheme::dark());
        };
    }
    bool dark() const { return host && AppTheme::of(host.get()).isDark; }
};

// Takes the place of the network: it keeps each body as text and finishes at once, so a test can
// count words in what was sent.
class FakeSender : public UsageSender {
public:
    std::optional<QString> accessToken() override { return QStringLiteral("token"); }
    QString accountKey() override { return QStringLiteral("account"); }
    QCoro::Task<void> sendInteractions(qiro::common::json::Json body) override {
        bodies << QString::fromStdString(body.dump());
        co_return;
    }
    QStringList bodies;
};

} // namespace

// Lets QTest carry Action values in its data columns.
Q_DECLARE_METATYPE(Action)

class TestThemeReveal : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("painted");
        QTest::addColumn<ThemeRevealOutcome>("outcome");
        QTest::addColumn<bool>("themeChanged");
        using O = ThemeRevealOutcome;
        // The theme changes in every row but one. Skipped and unavailable runs still switch, just
        // without the animation, and a run cancelled after the switch keeps the new theme. Only
        // the resize during the first capture comes before the switch and leaves the old theme.
        QTest::newRow("completed") << Action::none << false << false << true << O::completed << true;
        QTest::newRow("animations off: skipped") << Action::none << true << false << true << O::skipped << true;
        // With force, the reveal runs although animations are turned off.
        QTest::newRow("animations off, forced") << Action::none << true << true << true << O::completed << true;
        QTest::newRow("nothing painted") << Action::none << false << false << false << O::unavailable << true;
        QTest::newRow("resize before apply")
            << Action::resizeWhileCapturing << false << false << true << O::cancelled << false;
        QTest::newRow("resize during reveal")
            << Action::resizeDuringReveal << false << false << true << O::cancelled << true;
        QTest::newRow("paused during reveal")
            << Action::pausedDuringReveal << false << false << true << O::cancelled << true;
        QTest::newRow("inactive changes nothing")
            << Action::inactiveDuringReveal << false << false << true << O::completed << true;
        QTest::newRow("host disposed") << Action::destroyDuringReveal << false << false << true << O::cancelled << true;
    }
    void outcomes() {
        QFETCH(Action, action);
        QFETCH(bool, disabled);
        QFETCH(bool, force);
        QFETCH(bool, painted);
        QFETCH(ThemeRevealOutcome, outcome);
        QFETCH(bool, themeChanged);
        Fixture f(painted);
        f.settings.setDisabled(disabled);
        QWidget *content = f.content;
        // The call returns before the event loop has turned, so the action below can still hit the
        // first capture.
        auto reveal = f.host->startReveal(f.host->mapToGlobal(QPoint(30, 40)), f.toDark(), true, 450ms,
                                          standardEasing(), {}, {}, force);
        if (action == Action::resizeWhileCapturing) {
            // No wait here: the phase is set inside startReveal() itself, and turning the event
            // loop could move the run on past the capture.
            QVERIFY(f.host->phase() == QiroThemeTransitionPhase::captureCurrent);
            f.host->resize(320, 200);
        }
        // Skipped and unavailable runs and the early resize are left out, as waiting for the
        // reveal phase would fail for them.
        if (outcome == ThemeRevealOutcome::completed || action > Action::resizeWhileCapturing) {
            QTRY_VERIFY(f.host->phase() == QiroThemeTransitionPhase::reveal);
            QVERIFY(f.host->cover()->isVisible());
            // 200 of 450 ms, so the action falls in the middle of the animation and the value lies
            // strictly between 0 and 1.
            f.clock.advance(200ms);
            QVERIFY(f.host->revealValue() > 0 && f.host->revealValue() < 1);
        }
        switch (action) {
        case Action::resizeDuringReveal: f.host->resize(300, 260); break;
        case Action::pausedDuringReveal: f.host->didChangeAppLifecycleState(AppLifecycleState::paused); break;
        case Action::inactiveDuringReveal: f.host->didChangeAppLifecycleState(AppLifecycleState::inactive); break;
        // The reveal is still pending when its host is destroyed; awaiting it must end as
        // cancelled and not hang.
        case Action::destroyDuringReveal: f.host.reset(); break;
        default: break;
        }
        // Together with the 200 ms above this makes up the full 450 ms.
        if (outcome == ThemeRevealOutcome::completed) f.clock.advance(250ms);
        QCOMPARE(waitFor(std::move(reveal), 5000ms), outcome);
        QCOMPARE(f.themeChanges, themeChanged ? 1 : 0);
        // With the host destroyed there is nothing left to ask, and the content must not be read
        // either.
        if (!f.host) return;
        QCOMPARE(AppTheme::of(content).isDark, themeChanged);
        // Whatever the outcome was, the host ends idle, with its cover hidden, both snapshots
        // dropped and no bytes reserved.
        QVERIFY(f.host->phase() == QiroThemeTransitionPhase::idle);
        QVERIFY(!f.host->isTransitioning());
        QVERIFY(!f.host->cover()->isVisible());
        QVERIFY(!f.host->hasOldSnapshot() && !f.host->hasTargetSnapshot());
        QCOMPARE(f.host->budget().reserved(), qint64(0));
        if (action == Action::resizeWhileCapturing || action == Action::resizeDuringReveal)
            QVERIFY(f.lines.contains("QiroThemeRevealHost: transition cancelled (geometry_or_metrics_changed)"));
        if (action == Action::pausedDuringReveal)
            QVERIFY(f.lines.contains("QiroThemeRevealHost: transition cancelled (app_backgrounded)"));
        // The fixture is new for each row, so its first run has id 1.
        if (!painted) QVERIFY(f.lines.contains("QiroThemeRevealHost: id=1 unavailable: no old-theme pixels"));
    }

    // A second request while one runs answers busy and leaves the run alone.
    void busyWhileRunning() {
        Fixture f;
        auto first = f.host->startReveal(f.host->mapToGlobal(QPoint(10, 10)), f.toDark(), true);
        const int id = f.host->generation();
        bool secondApplied = false;
        // Asks twice: right after the start, while the first capture is still due, and again in
        // the reveal phase.
        for (bool atCapture : {true, false}) {
            if (!atCapture) QTRY_VERIFY(f.host->phase() == QiroThemeTransitionPhase::reveal);
            const auto phase = f.host->phase();
            const qint64 reserved = f.host->budget().reserved();
            // This request has force set, which overrides disabled animations but not a run in
            // progress.
            auto second = f.host->startReveal(
                f.host->mapToGlobal(QPoint(50, 50)), [&] { secondApplied = true; }, false, 450ms, standardEasing(), {},
                {}, true);
            // The answer is there at once, without a turn of the event loop.
            QVERIFY(second.isReady());
            QCOMPARE(waitFor(std::move(second), 1000ms), ThemeRevealOutcome::busy);
            QCOMPARE(f.host->generation(), id);
            QVERIFY(f.host->phase() == phase);
            // A refused request must not have begun a capture, or the reserved bytes would differ.
            QCOMPARE(f.host->budget().reserved(), reserved);
        }
        // The first reveal gave no duration, and the default is 450 ms.
        f.clock.advance(450ms);
        QCOMPARE(waitFor(std::move(first), 5000ms), ThemeRevealOutcome::completed);
        QVERIFY(!secondApplied);
        // The next one runs with the next id.
        auto next = f.host->startReveal(
            f.host->mapToGlobal(QPoint(10, 10)), [] {}, false);
        // The two refused requests used up no id, so the next number follows directly.
        QCOMPARE(f.host->generation(), id + 1);
        f.host->cancel();
        QCOMPARE(waitFor(std::move(next), 5000ms), ThemeRevealOutcome::cancelled);
    }

    // The diagnostics lines of one run, in order.
    void logLines() {
        Fixture f;
        auto reveal = f.host->startReveal(f.host->mapToGlobal(QPoint(10, 10)), f.toDark(), true, 300ms);
        QTRY_VERIFY(f.host->phase() == QiroThemeTransitionPhase::reveal);
        f.clock.advance(300ms);
        QCOMPARE(waitFor(std::move(reveal), 5000ms), ThemeRevealOutcome::completed);
        const QString all = f.lines.join('\n');
        QVERIFY2(f.lines.first().startsWith("QiroThemeRevealHost: id=1 start force=false disabled=false metrics="),
                 qPrintable(all));
        QVERIFY2(
            f.lines.contains("QiroThemeRevealHost: id=1 phase=QiroThemeTransitionPhase.captureCurrent pixels=300x200"),
            qPrintable(all));
        // 300 x 200 x 4 = 240000 bytes. The pattern is tied to both ends of the line and must
        // match exactly once, so a second capture of the old look would fail here.
        QVERIFY(
            f.lines
                .filter(QRegularExpression("^QiroThemeRevealHost: id=1 phase=QiroThemeTransitionPhase.captureCurrent "
                                           "requestedDPR=1 effectiveDPR=1 fidelity=native rgbaBytes=240000$"))
                .size() == 1);
        QVERIFY(
            f.lines.contains("QiroThemeRevealHost: id=1 phase=QiroThemeTransitionPhase.captureTarget pixels=300x200"));
        // The host measures with the fake clock, which has not moved yet, so the captures appear
        // to take 0 ms.
        QVERIFY(f.lines.contains("QiroThemeRevealHost: id=1 reveal after 0ms old=true target=true duration=300ms"));
        // The frame count and the worst times depend on the machine, so only their form is
        // checked.
        QVERIFY2(QRegularExpression("^QiroThemeRevealHost: id=1 finished after 300ms frames=\\d+ worstBuildUs=\\d+ "
                                    "worstRasterUs=\\d+$")
                     .match(f.lines.last())
                     .hasMatch(),
                 qPrintable(all));
    }

    // The overlay is drawn at 0 while covering, then with the reveal's value.
    void overlayFollowsTheAnimation() {
        Fixture f;
        QList<qreal> seen;
        ThemeRevealOverlayBuilder overlay = [&](QPainter &, const QWidget *, qreal v) { seen << v; };
        auto reveal = f.host->startReveal(f.host->mapToGlobal(QPoint(10, 10)), f.toDark(), true, 450ms,
                                          standardEasing(), {}, overlay);
        QTRY_VERIFY(f.host->phase() == QiroThemeTransitionPhase::reveal);
        // The clock has not moved yet, so this 0 comes from the cover's own painting before the
        // animation.
        QVERIFY(!seen.isEmpty() && seen.first() == 0.0);
        seen.clear();
        f.clock.advance(225ms);
        // repaint() draws at once, so the value for the new time is in the list without waiting
        // for the event loop.
        f.host->cover()->repaint();
        QVERIFY(!seen.isEmpty() && seen.last() > 0.5 && seen.last() < 1); // the standard easing is ahead at half time
        f.clock.advance(225ms);
        QCOMPARE(waitFor(std::move(reveal), 5000ms), ThemeRevealOutcome::completed);
    }

    // The caller's participants are awaited like registered ones.
    void additionalParticipantsAreAwaited() {
        // A participant that stays in its preparation until the test opens the gate.
        struct Gate : ThemePreparationParticipant {
            QString id() const override { return QStringLiteral("extra"); }
            QCoro::Task<void> onThemePrepare() override {
                ++calls;
                co_await gate.wait();
            }
            int calls = 0;
            qiro::common::Notifier gate;
        } extra;
        // Made after extra, so the host is destroyed first and never holds a participant that is
        // gone.
        Fixture f;
        auto reveal = f.host->startReveal(f.host->mapToGlobal(QPoint(10, 10)), f.toDark(), true, 450ms,
                                          standardEasing(), {&extra});
        QTRY_COMPARE(extra.calls, 1);
        // Turns the event loop for a while, so a host that did not wait would have left the phase
        // by now.
        QTest::qWait(20);
        QVERIFY(f.host->phase() == QiroThemeTransitionPhase::prepareTarget);
        extra.gate.notify();
        QTRY_VERIFY(f.host->phase() == QiroThemeTransitionPhase::reveal);
        f.clock.advance(450ms);
        QCOMPARE(waitFor(std::move(reveal), 5000ms), ThemeRevealOutcome::completed);
    }

    // When the new look does not fit the budget beside the old one, the
    // reveal uncovers the live app instead.
    void targetThatDoesNotFitRevealsLiveApp() {
        Fixture f;
        // Leaves 300 x 200 x 8 = 480000 bytes free, and one finished picture keeps 240000. The old
        // look fits. The other 240000 would just hold a second picture, but a running capture
        // claims more than that, so the new look is refused.
        auto held = f.host->budget().tryReserve(ThemeSnapshotBudget::kLimit - 300 * 200 * 8);
        QVERIFY(held);
        auto reveal = f.host->startReveal(f.host->mapToGlobal(QPoint(10, 10)), f.toDark(), true);
        QTRY_VERIFY(f.host->phase() == QiroThemeTransitionPhase::reveal);
        QVERIFY(f.host->hasOldSnapshot() && !f.host->hasTargetSnapshot());
        QVERIFY(f.lines.contains("QiroThemeRevealHost: id=1 reveal after 0ms old=true target=false duration=450ms"));
        f.clock.advance(450ms);
        QCOMPARE(waitFor(std::move(reveal), 5000ms), ThemeRevealOutcome::completed);
        // Given back by hand, so the check for zero below speaks only of the host's own snapshots.
        held->release();
        QCOMPARE(f.host->budget().reserved(), qint64(0));
    }

    // From the cover on, neither keys nor clicks reach the app.
    void coverBlocksInput() {
        Fixture f;
        auto *edit = new QLineEdit(f.content);
        f.content->layout()->addWidget(edit);
        edit->setFocus();
        QTest::qWait(10);
        auto reveal = f.host->startReveal(f.host->mapToGlobal(QPoint(10, 10)), f.toDark(), true);
        QTRY_VERIFY(f.host->phase() == QiroThemeTransitionPhase::reveal);
        // The keys are sent straight to the field, so taking away its focus would not be enough to
        // stop them.
        QTest::keyClicks(edit, "abc");
        QCOMPARE(edit->text(), QString());
        f.clock.advance(450ms);
        QCOMPARE(waitFor(std::move(reveal), 5000ms), ThemeRevealOutcome::completed);
        // The same keys arrive after the run, which shows that the block has been lifted.
        QTest::keyClicks(edit, "abc");
        QCOMPARE(edit->text(), QStringLiteral("abc"));
    }

    void toggleMotionPoses() {
        // The old icon starts at rest and is gone at half time, having moved up and to the right,
        // since y grows downwards. The new one comes in from below on the right and ends in place
        // at full size.
        QCOMPARE(ThemeToggleMotion::outgoing(0).opacity, 1.0);
        QCOMPARE(ThemeToggleMotion::outgoing(0).offset, QPointF(0, 0));
        QCOMPARE(ThemeToggleMotion::outgoing(0.5).opacity, 0.0);
        QCOMPARE(ThemeToggleMotion::outgoing(0.5).offset, QPointF(28, -28));
        QCOMPARE(ThemeToggleMotion::incoming(0.2).offset, QPointF(28, 28));
        QCOMPARE(ThemeToggleMotion::incoming(1).opacity, 1.0);
        QVERIFY(qAbs(ThemeToggleMotion::incoming(1).scale - 1.0) < 1e-6);
        // Compared by distance, because QCOMPARE's relative tolerance is of no use close to zero.
        QVERIFY(qAbs(ThemeToggleMotion::incoming(1).offset.x()) < 1e-6);
        // Sampled just before 0.38, at the end of the first stretch, where the scale has shrunk to
        // 0.86. The recoil does the same just before 0.4.
        QVERIFY(qAbs(ThemeToggleMotion::groupScale(0.38 - 1e-9) - 0.86) < 1e-3);
        QVERIFY(qAbs(ThemeToggleButton::recoilScale(0.4 - 1e-9) - 0.86) < 1e-3);
        // The recoil ends only close to 1, so the tolerance is wider here.
        QVERIFY(qAbs(ThemeToggleButton::recoilScale(1) - 1.0) < 2e-3);
        QCOMPARE(ThemeToggleButton::recoilScale(0), 1.0);
    }

    // What the toggle does with each answer of the host.
    void toggleOutcomes_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("themeChanged");
        QTest::newRow("no host") << "nohost" << true;
        QTest::newRow("completed") << "host" << true;
        // The toggle asks for the reveal with force, so this row goes the same way as the plain
        // host.
        QTest::newRow("animations off: still forced") << "disabled" << true;
        QTest::newRow("unavailable") << "hidden" << true;
        QTest::newRow("cancelled before apply") << "resize" << false;
    }
    void toggleOutcomes() {
        QFETCH(QString, setup);
        QFETCH(bool, themeChanged);
        // A host that was never shown cannot be captured, which is how the hidden setup gets its
        // unavailable answer.
        Fixture f(true, setup != "hidden");
        f.settings.setDisabled(setup == "disabled");
        QWidget plain;
        // Without a host above it, the toggle has to switch the theme by itself.
        QWidget *parent = setup == "nohost" ? &plain : f.content;
        int sets = 0;
        bool dark = false;
        auto *toggle =
            new ThemeToggleButton([&] { return dark; },
                                  [&](bool d) {
                                      ++sets;
                                      dark = d;
                                      AppTheme::apply(f.host.get(), d ? AppTheme::dark() : AppTheme::light());
                                  },
                                  48, parent);
        // The content has a layout and the plain widget has none, in which case the parent given
        // above is enough.
        parent->layout() ? parent->layout()->addWidget(toggle) : void();
        // The toggle, the host and the tracker share one clock, so a single advance moves them
        // all.
        toggle->setClock(&f.clock);
        FakeSender sender;
        InteractionTracker tracker(sender, f.clock);
        toggle->setInteractionTracker(&tracker);
        if (setup == "nohost") plain.show();
        QTest::qWait(10);
        auto tap = toggle->handleTap(false);
        auto again = toggle->handleTap(false); // a second tap while busy is only recorded
        QVERIFY(again.isReady());
        QVERIFY(toggle->isBusy());
        if (setup == "resize") {
            // Resized before the event loop turns, so the run is cancelled ahead of the switch and
            // the toggle must not change the theme by itself.
            f.host->resize(310, 200);
        } else if (setup == "host" || setup == "disabled") {
            QTRY_VERIFY(f.host->phase() == QiroThemeTransitionPhase::reveal);
            // The toggle hides its own icon while the reveal runs and must show it again at the
            // end.
            QVERIFY(toggle->isIconHidden());
            f.clock.advance(450ms);
        } else {
            // Without a host the fallback starts inside handleTap(). With a hidden host it starts
            // only after the host has answered, hence the wait in the next line.
            if (setup == "nohost") QVERIFY(toggle->isFallbackPlaying()); // at once
            QTRY_VERIFY(toggle->isFallbackPlaying());
            // The theme is already set when the fallback starts playing, not when it ends.
            QCOMPARE(sets, 1);
            QCOMPARE(toggle->currentScale(), 1.0);
            f.clock.advance(450ms);
        }
        waitFor(std::move(tap), 5000ms);
        QVERIFY(!toggle->isBusy());
        QVERIFY(!toggle->isIconHidden());
        QVERIFY(!toggle->isFallbackPlaying());
        QCOMPARE(sets, themeChanged ? 1 : 0);
        QCOMPARE(dark, themeChanged);
        // The events are sent by this flush, so the bodies must not be read before it.
        waitFor(tracker.flush(), 5000ms);
        const QString sent = sender.bodies.join('\n');
        // Both taps are recorded, also the one made while busy, but the switch itself is recorded
        // once and only if it happened.
        QCOMPARE(sent.count("\"dark_mode\""), 2);
        QCOMPARE(sent.count("\"toggle_theme\""), themeChanged ? 1 : 0);
        QCOMPARE(sent.count("\"theme_toggle\""), 2);
        // Deleted by hand, as its parent outlives the tracker and the variables that the toggle
        // refers to.
        delete toggle;
    }
};

QTEST_MAIN(TestThemeReveal)
#include "tst_theme_reveal.moc"
