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

struct Harness : apptest::PageHarness {
    explicit Harness(std::function<void(CompositionRootOptions &)> adjust = {})
        : Harness(Setup{{}, {}, false, std::move(adjust), {}}) {}

    explicit Harness(Setup setup) : apptest::PageHarness(atToday(std::move(setup), this)) {}

    void signIn() {
        signInWithCode();
        clock.advance(1500ms);
    }

    // Waits until the app sees the cloud as reachable or not.
    void waitUntilCloud(bool available) {
        (void)apptest::waitUntilCloud(root(), available);
        QCOMPARE(root().networkService().cloudAvailable(), available);
    }

    template <class T>
    T *top() {
        return run->find<T>();
    }

    int count(const char *sql) {
        auto st = cloud->db().prepare(sql);
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }

private:
    // The right-to-left direction, the clock at the present moment in UTC and
    // the LAN hub the root chooses, set before the root is made.
    static Options atToday(Setup setup, Harness *self) {
        Options o{.lanHub = true, .clockAtNow = false, .shots = {.prefix = QStringLiteral("venues")}};
        o.folder = setup.folder;
        o.cloud = std::move(setup.cloud);
        o.filePreferences = setup.filePreferences;
        o.prefs = std::move(setup.prefs);
        o.adjust = [self, adjust = std::move(setup.adjust)](CompositionRootOptions &r) {
            self->clock.setNow(QDateTime::currentDateTimeUtc());
            if (adjust) adjust(r);
        };
        return o;
    }
};

using apptest::closeSheet;
using apptest::findShown;
using apptest::shoot;
using apptest::shootAll;
using apptest::shootWidget;
using apptest::topVisible;
using apptest::waitFind;
using apptest::Which;

} // namespace venues_test
