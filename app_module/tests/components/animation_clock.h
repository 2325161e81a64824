#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QTest>
#include <QVariantAnimation>

// Qt's animations on a virtual clock while one of these lives: they move only
// when settle() advances it, so waiting for a sheet to open or close costs a
// few milliseconds instead of the animation's real length. Timers still run
// in real time; only animation time is virtual.
class AnimationTestClock final : public QAnimationDriver {
public:
    AnimationTestClock() {
        s_current = this;
        install();
        // The driver must not stop between two animations: on a restart Qt
        // takes its start from the real clock, and the first frame after it
        // would jump by the real time passed, ending a new animation at once.
        // A looping animation of the clock's own keeps it running.
        keepRunning_.setStartValue(0.0);
        keepRunning_.setEndValue(1.0);
        keepRunning_.setDuration(1000);
        keepRunning_.setLoopCount(-1);
        keepRunning_.start();
    }
    ~AnimationTestClock() override {
        keepRunning_.stop();
        uninstall();
        s_current = nullptr;
    }
    AnimationTestClock(const AnimationTestClock &) = delete;
    AnimationTestClock &operator=(const AnimationTestClock &) = delete;

    static AnimationTestClock *current() { return s_current; }

    qint64 elapsed() const override { return m_now; }

    // Lets `ms` of animation time pass in frames, handling what each frame posts.
    void settle(int ms) {
        for (int passed = 0; passed < ms; passed += kFrameMs) {
            m_now += kFrameMs;
            if (isRunning()) advance();
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    static constexpr int kFrameMs = 16;
    static inline AnimationTestClock *s_current = nullptr;
    qint64 m_now = 0;
    QVariantAnimation keepRunning_;
};

// Lets `ms` of animation time pass: on the test clock while one is installed,
// in real time otherwise.
inline void settleAnimations(int ms) {
    if (auto *clock = AnimationTestClock::current())
        clock->settle(ms);
    else
        QTest::qWait(ms);
}
