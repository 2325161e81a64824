/*
 * Drives theme reveals on real widgets and checks the phases, the announced policy and the
 * participants that delay a reveal. A test builds a host, calls startReveal() with a callback that
 * applies the dark theme, and lets Qt's event loop carry the run forward while it polls.
 * Participants registered on the host's scope run during prepareTarget, and captureTarget follows
 * only when they end or the preparation cap passes. Text fields join through one shared
 * participant that counts attachments per scope, while GateParticipant lets a test decide when
 * preparation ends.
 */
#include <QApplication>
#include <QVBoxLayout>
#include <QtTest>

#include <chrono>
#include <memory>
#include <vector>

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/wait_for.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_theme_reveal_host.h"
#include "shared/components/qiro_theme_transition_scope.h"

using namespace qiro::app;
using namespace std::chrono_literals;

// Lets the policy travel as a QVariant through the addColumn() and QFETCH calls below; the macro
// has to stand outside a namespace.
Q_DECLARE_METATYPE(qiro::app::QiroThemeTransitionPolicy)

namespace {

// A host around plain content that paints, so both pictures can be taken.
std::unique_ptr<QiroThemeRevealHost> makeHost(QWidget **contentOut = nullptr) {
    // The layout is there for the tests that add fields with addWidget(). contentOut hands back a
    // borrowed pointer: the tests use it only while the host lives and never delete it.
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    content->setLayout(new QVBoxLayout);
    auto host = std::make_unique<QiroThemeRevealHost>(content);
    AppTheme::apply(host.get(), AppTheme::light());
    host->resize(300, 200);
    host->show();
    // QVERIFY returns without a value, so it cannot be used in a function that returns the host; a
    // window that is not exposed only leaves a warning here.
    if (!QTest::qWaitForWindowExposed(host.get())) qWarning("host not exposed");
    if (contentOut) *contentOut = content;
    return host;
}

// Holds the host until the test opens the gate; records what it saw.
class GateParticipant : public ThemePreparationParticipant {
public:
    // Both pointers are borrowed and must outlive the participant. With no probe the start line
    // reads snap=no, even while a reveal is running.
    explicit GateParticipant(QStringList *log, const QWidget *probe = nullptr) : log_(log), probe_(probe) {}
    QString id() const override { return QStringLiteral("gate"); }
    QCoro::Task<void> onThemePrepare() override {
        log_->append(QStringLiteral("prepare:start snap=%1")
                         .arg(probe_ && QiroThemeTransitionScope::shouldSnapAnimation(probe_) ? "yes" : "no"));
        // The coroutine is suspended here until the test calls gate.notify(), which resumes it
        // before returning. "prepare:end" in the log therefore proves that the gate was opened,
        // not merely that the host moved on.
        co_await gate.wait();
        log_->append(QStringLiteral("prepare:end"));
    }
    qiro::common::Notifier gate;

private:
    QStringList *log_;
    const QWidget *probe_;
};

void logPhases(QiroThemeRevealHost *host, QStringList *log) {
    // With the host as context the connection ends when the host is destroyed. section('.', 1)
    // keeps what follows the first dot of the phase text, so the log holds plain words such as
    // "reveal".
    QObject::connect(host, &QiroThemeRevealHost::phaseChanged, host,
                     [log](QiroThemeTransitionPhase p) { log->append(toString(p).section('.', 1)); });
}

} // namespace

// The tests share the one DecoratedInputReadinessParticipant instance of the process, so its
// counts are asked per scope and fields are deleted explicitly where the count must fall.
class TestThemeTransitionScope : public QObject {
    Q_OBJECT
private slots:
    void withoutHostNothingHappens() {
        QWidget plain;
        auto *field = new AppTextField(nullptr, &plain);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(!QiroThemeTransitionScope::shouldSnapAnimation(field));
        QVERIFY(!QiroThemeTransitionScope::maybeOf(field).has_value());
        QVERIFY(QiroThemeTransitionScope::of(field) == nullptr);
        auto &shared = DecoratedInputReadinessParticipant::instance();
        shared.attach(nullptr);
        shared.detach(nullptr);
        QCOMPARE(shared.attachCount(nullptr), 0);
        // The field is a child of plain, and deleting it first also removes it from its parent, so
        // plain does not delete it a second time.
        delete field; // detaching from no scope is harmless too
    }

    void policyIdentity_data() {
        QTest::addColumn<QiroThemeTransitionPolicy>("a");
        QTest::addColumn<QiroThemeTransitionPolicy>("b");
        QTest::addColumn<bool>("equal");
        const auto dark = ThemeBrightness::dark;
        using P = QiroThemeTransitionPolicy;
        using Ph = QiroThemeTransitionPhase;
        // Rows after the first change one part each. The generation counts as well: two reveals to
        // dark, both in the same phase, are still different policies.
        QTest::newRow("same") << P(Ph::reveal, 3, dark) << P(Ph::reveal, 3, dark) << true;
        QTest::newRow("generation only") << P(Ph::reveal, 3, dark) << P(Ph::reveal, 4, dark) << false;
        QTest::newRow("phase only") << P(Ph::reveal, 3, dark) << P(Ph::release, 3, dark) << false;
        QTest::newRow("brightness vs none") << P(Ph::idle, 3, dark) << P(Ph::idle, 3, std::nullopt) << false;
        QTest::newRow("light vs dark") << P(Ph::idle, 3, ThemeBrightness::light) << P(Ph::idle, 3, dark) << false;
    }
    void policyIdentity() {
        QFETCH(QiroThemeTransitionPolicy, a);
        QFETCH(QiroThemeTransitionPolicy, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Only equal values must share a hash; different ones may collide, so the other rows claim
        // nothing about it.
        if (equal) QCOMPARE(qHash(a), qHash(b));
    }

    // Each start and each cancellation gives a new policy; an unchanged policy is never announced.
    void policyFollowsTheHost() {
        QWidget *content = nullptr;
        auto host = makeHost(&content);
        auto *scope = QiroThemeTransitionScope::of(content);
        QVERIFY(scope);
        QVERIFY(!QiroThemeTransitionScope::shouldSnapAnimation(content));
        // Later generations are compared with this start value, so the test does not depend on
        // what number a new host begins with.
        const int g0 = scope->policy().generation();
        std::vector<QiroThemeTransitionPolicy> seen;
        connect(scope, &QiroThemeTransitionScope::policyChanged, this,
                [&](const QiroThemeTransitionPolicy &p) { seen.push_back(p); });
        // The task is never awaited here; the run moves on while QTRY_VERIFY spins the event loop.
        // The callback applies dark to the host, which is where the target brightness checked
        // below comes from.
        auto reveal = host->startReveal(host->mapToGlobal(QPoint(10, 10)),
                                        [&] { AppTheme::apply(host.get(), AppTheme::dark()); });
        QTRY_VERIFY(host->phase() == QiroThemeTransitionPhase::reveal);
        // No events are processed from here to cancel(), so the run cannot leave the reveal phase
        // between these checks.
        QCOMPARE(scope->policy().generation(), g0 + 1);
        QCOMPARE(scope->policy().targetBrightness(), std::optional(ThemeBrightness::dark));
        QVERIFY(QiroThemeTransitionScope::shouldSnapAnimation(content));
        host->cancel();
        // cancel() takes effect before it returns. Starting raised the generation to g0 + 1 and
        // cancelling raises it again: with g0 = 0 the values would be 1 and then 2. The target
        // brightness is dropped too.
        QCOMPARE(scope->policy(), QiroThemeTransitionPolicy(QiroThemeTransitionPhase::idle, g0 + 2, std::nullopt));
        QVERIFY(!QiroThemeTransitionScope::shouldSnapAnimation(content));
        QVERIFY(seen.size() >= 5);
        QCOMPARE(seen.back(), scope->policy());
        // Starts at 1 because each announcement is compared with the one before it; two equal
        // neighbours would mean that a policy was announced without a change.
        for (size_t i = 1; i < seen.size(); ++i)
            QVERIFY2(!(seen[i] == seen[i - 1]), qPrintable(QString::number(i)));
    }

    void tenInputsRegisterOnce() {
        QWidget *content = nullptr;
        auto host = makeHost(&content);
        auto *scope = QiroThemeTransitionScope::of(content);
        auto &shared = DecoratedInputReadinessParticipant::instance();
        std::vector<AppTextField *> fields;
        for (int i = 0; i < 10; ++i) {
            fields.push_back(new AppTextField(nullptr, content));
            content->layout()->addWidget(fields.back());
        }
        // Polled, because a layout shows a widget added to a visible parent later, through the
        // event loop. Ten attachments still give a single entry in participants().
        QTRY_COMPARE(shared.attachCount(scope), 10);
        QCOMPARE(scope->participants(), QList<ThemePreparationParticipant *>{&shared});
        // Nine deletions bring the count from 10 to 1, and the shared participant must stay
        // registered for the last field. Only the step to 0 takes it off the scope.
        for (int i = 0; i < 9; ++i)
            delete fields[i];
        QCOMPARE(shared.attachCount(scope), 1);
        QCOMPARE(scope->participants().size(), 1);
        delete fields[9];
        QCOMPARE(shared.attachCount(scope), 0);
        QVERIFY(scope->participants().isEmpty());
    }

    // A field moved under another host leaves the old one and joins the new one.
    void fieldFollowsItsHost() {
        QWidget *contentA = nullptr;
        QWidget *contentB = nullptr;
        auto a = makeHost(&contentA);
        auto b = makeHost(&contentB);
        auto &shared = DecoratedInputReadinessParticipant::instance();
        auto *field = new AppTextField(nullptr, contentA);
        // The field is in no layout, so nothing else would show it.
        field->show();
        QCOMPARE(shared.attachCount(a->transitionScope()), 1);
        // Qt hides a widget when its parent changes, and the field is not shown again. The count
        // of 1 on b therefore shows that a move is followed without a new show().
        field->setParent(contentB);
        QCOMPARE(shared.attachCount(a->transitionScope()), 0);
        QVERIFY(a->transitionScope()->participants().isEmpty());
        QCOMPARE(shared.attachCount(b->transitionScope()), 1);
        a.reset(); // a host going away does not disturb the fields elsewhere
        delete field;
        QCOMPARE(shared.attachCount(b->transitionScope()), 0);
    }

    // The target look is captured only once the participant is done, whatever it takes.
    void revealWaitsForParticipant() {
        QWidget *content = nullptr;
        auto host = makeHost(&content);
        QStringList log;
        // Probing the content records whether its animations were told to snap at the moment
        // preparation began.
        GateParticipant slow(&log, content);
        host->transitionScope()->registerParticipant(&slow);
        logPhases(host.get(), &log);
        QSignalSpy done(host.get(), &QiroThemeRevealHost::finished);
        auto reveal = host->startReveal(host->mapToGlobal(QPoint(10, 10)), [&] {
            log << QStringLiteral("apply");
            AppTheme::apply(host.get(), AppTheme::dark());
        });
        QTest::qWait(50);
        // The event loop had 50 ms to go further, yet the run is still held by the closed gate.
        QVERIFY(host->phase() == QiroThemeTransitionPhase::prepareTarget);
        slow.gate.notify();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().first().value<ThemeRevealOutcome>(), ThemeRevealOutcome::completed);
        // Phases, the callback and the participant write to the same list, so this fixes their
        // order relative to each other: the theme is applied before preparation starts, and
        // captureTarget comes only after prepare:end.
        const QStringList expected{
            "captureCurrent", "coverCurrent",  "applyTarget", "apply",   "prepareTarget", "prepare:start snap=yes",
            "prepare:end",    "captureTarget", "reveal",      "release", "idle"};
        QCOMPARE(log, expected);
        QCOMPARE(host->budget().reserved(), qint64(0));
        // The scope keeps a bare pointer, and slow, declared after the host, is destroyed before
        // it; it has to be taken off first.
        host->transitionScope()->unregisterParticipant(&slow);
    }

    // The shared participant of text fields holds the capture too, then lets it go.
    void textFieldHoldsRevealUntilReady() {
        QWidget *content = nullptr;
        auto host = makeHost(&content);
        content->layout()->addWidget(new AppTextField(nullptr, content));
        // The reveal may start only once the field has registered, or the run could pass with no
        // participant to wait for.
        QTRY_VERIFY(!host->transitionScope()->participants().isEmpty());
        QSignalSpy done(host.get(), &QiroThemeRevealHost::finished);
        auto reveal = host->startReveal(host->mapToGlobal(QPoint(10, 10)),
                                        [&] { AppTheme::apply(host.get(), AppTheme::dark()); });
        QTRY_VERIFY(host->phase() == QiroThemeTransitionPhase::prepareTarget);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().first().value<ThemeRevealOutcome>(), ThemeRevealOutcome::completed);
    }

    void hangingParticipantIsCapped() {
        // Declared before the host, which keeps a pointer to it, so that the clock is destroyed
        // after the host.
        qiro::common::FakeClock clock;
        QWidget *content = nullptr;
        auto host = makeHost(&content);
        host->setClock(&clock);
        QStringList log;
        GateParticipant never(&log);
        host->transitionScope()->registerParticipant(&never);
        QStringList lines;
        host->setLogSink([&](const QString &l) { lines << l; });
        QSignalSpy done(host.get(), &QiroThemeRevealHost::finished);
        auto reveal = host->startReveal(host->mapToGlobal(QPoint(10, 10)),
                                        [&] { AppTheme::apply(host.get(), AppTheme::dark()); });
        // Waits until the participant is really running before time moves, so that the cap is
        // measured from a wait that has begun. The start line says snap=no only because this
        // participant has no probe.
        QTRY_VERIFY(log.contains("prepare:start snap=no"));
        // Checks both sides of the limit: 1 ms short of the cap the host still waits, and the last
        // millisecond, making exactly the cap, lets it go on to reveal.
        clock.advance(QiroThemeRevealHost::kPreparationCap - 1ms);
        QTest::qWait(20);
        QVERIFY(host->phase() == QiroThemeTransitionPhase::prepareTarget);
        clock.advance(1ms);
        QTRY_VERIFY(host->phase() == QiroThemeTransitionPhase::reveal);
        // One line and no more, naming the participant by its id(), "gate".
        QVERIFY(
            lines
                .filter(QRegularExpression("^QiroThemeRevealHost: Participant preparation timed out or failed: .*gate"))
                .size() == 1);
        // This clock moves only through advance(), so a stage timed by it needs this push before
        // the run can finish.
        clock.advance(450ms);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().first().value<ThemeRevealOutcome>(), ThemeRevealOutcome::completed);
        QVERIFY(!log.contains("prepare:end"));
        // The timed-out coroutine is still suspended at its gate. Opening it resumes the
        // participant at once, after the run has ended, and the host must stay idle.
        never.gate.notify(); // finishing late changes nothing
        QCOMPARE(log.last(), QStringLiteral("prepare:end"));
        QVERIFY(host->phase() == QiroThemeTransitionPhase::idle);
        host->transitionScope()->unregisterParticipant(&never);
    }

    // A run stopped while it waits never touches the host again.
    void stoppedWhileWaiting_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("cancelled") << false;
        QTest::newRow("host destroyed") << true;
    }
    void stoppedWhileWaiting() {
        QFETCH(bool, destroy);
        QWidget *content = nullptr;
        auto host = makeHost(&content);
        QStringList log;
        GateParticipant slow(&log);
        host->transitionScope()->registerParticipant(&slow);
        logPhases(host.get(), &log);
        // Taken before the start: starting adds one and cancelling adds another, hence g + 2
        // below.
        const int g = host->generation();
        auto reveal = host->startReveal(host->mapToGlobal(QPoint(10, 10)),
                                        [&] { AppTheme::apply(host.get(), AppTheme::dark()); });
        QTRY_VERIFY(host->phase() == QiroThemeTransitionPhase::prepareTarget);
        if (destroy) {
            host.reset();
        } else {
            host->cancel();
            QCOMPARE(host->generation(), g + 2);
            QVERIFY(host->phase() == QiroThemeTransitionPhase::idle);
            QCOMPARE(host->budget().reserved(), qint64(0));
        }
        // The task must finish with cancelled in both rows, even when its host no longer exists.
        // Five seconds bound the wait, so a task that never ends fails the test instead of
        // blocking it.
        QCOMPARE(qiro::common::waitFor(std::move(reveal), 5000ms), ThemeRevealOutcome::cancelled);
        // Only now does the participant finish, and the 20 ms give a leftover continuation the
        // chance to run. In the destroyed row no phase signal can reach the log any more, so there
        // the point is getting through this resume without touching the host.
        slow.gate.notify();
        QTest::qWait(20);
        QVERIFY(!log.contains("captureTarget"));
        if (!destroy) {
            QVERIFY(host->phase() == QiroThemeTransitionPhase::idle);
            // Only for the cancelled row; in the other the scope went with its host.
            host->transitionScope()->unregisterParticipant(&slow);
        }
    }
};

QTEST_MAIN(TestThemeTransitionScope)
#include "tst_theme_transition_scope.moc"
