#pragma once

// The shared window harness (tests/harness/app_window_harness.h) as the venue
// tests use it: the root view shown at once, the app-wide right-to-left
// direction the entry sets, the clock at today, and venue screenshot names.

#include "harness/app_window_harness.h"

#include "core/networking/network_service.h"

namespace venues_test {

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

struct Harness : apptest::Harness {
    std::unique_ptr<apptest::WindowRun> run;
    RootView *view = nullptr;

    explicit Harness(std::function<void(CompositionRootOptions &)> adjust = {})
        : Harness(Setup{{}, {}, false, std::move(adjust), {}}) {}

    explicit Harness(Setup setup) : apptest::Harness(atToday(std::move(setup), this)) {
        run = std::make_unique<apptest::WindowRun>(*this);
        view = run->view;
    }

    CompositionRoot &root() { return *live; }
    Router &router() { return run->router(); }

    void signIn() {
        signInWithCode();
        clock.advance(1500ms);
    }

    // Waits until the app sees the cloud as reachable or not.
    void waitUntilCloud(bool available) {
        for (int i = 0; i < 50 && root().networkService().cloudAvailable() != available; ++i)
            waitFor(root().networkService().checkReachability(false));
        QCOMPARE(root().networkService().cloudAvailable(), available);
    }

    template <class T>
    T *top() {
        return run->find<T>();
    }

    // The topmost visible widget of a kind (sheets stack in the window).
    template <class T>
    T *visible() {
        return apptest::topVisible<T>(window);
    }

    int count(const char *sql) {
        auto st = cloud->db().prepare(sql);
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }

private:
    // The direction and the clock are set before the root is made.
    static Setup atToday(Setup setup, Harness *self) {
        QApplication::setLayoutDirection(Qt::RightToLeft); // as the app's entry sets it
        auto adjust = std::move(setup.adjust);
        setup.adjust = [self, adjust](CompositionRootOptions &o) {
            self->clock.setNow(QDateTime::currentDateTimeUtc());
            if (adjust) adjust(o);
        };
        return setup;
    }
};

inline QString shoot(QWidget *w, const QString &name, bool dark, int width) {
    return apptest::shoot(w, name, dark, width, QStringLiteral("venues"));
}

inline void shootAll(QWidget *w, const QString &name) { apptest::shootAll(w, name, QStringLiteral("venues")); }

} // namespace venues_test
