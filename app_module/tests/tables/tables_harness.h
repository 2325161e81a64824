#pragma once

// The real composition root against the stand-in cloud, signed in as the
// sample owner, for the tables' and QR codes' tests.

#include <QApplication>
#include <QtTest>

#include "harness/app_window_harness.h"

#include "core/platform/media/image_picker.h"
#include "features/auth/state/vendor_context_controller.h"
#include "shared/components/navigation/speed_dial.h"

#include <functional>

namespace tables_test {

using namespace qiro::app;
using Json = qiro::common::json::Json;
namespace standin = qiro::testkit::standin;

// What the root is given and the test keeps, made before the root.
struct TablesFakes {
    FakeImagePicker *picker = nullptr;
};

struct Harness : TablesFakes, apptest::PageHarness {
    // `hub`: this station serves its branch's LAN hub (on 127.0.0.1); `tutorials`: the guided tutorial's switch on;
    // `shots`: how the window's screenshots are named and sized.
    explicit Harness(bool hub = false, int width = 1280, bool tutorials = false,
                     const apptest::Screenshots &shots = {.prefix = QStringLiteral("tables")})
        : apptest::PageHarness(optionsFor(this, hub, tutorials, shots)) {
        window.resize(width, 860);
    }
    void signIn(const QString &phone = standin::kOwnerPhone) {
        QVERIFY(!root().authController().isLoading());
        signInWithCode(phone);
        root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    }
    // Waits while the test clock moves on, so timers on it (the presentation queue's gap) run too.
    bool waitTicking(const std::function<bool()> &done, int timeoutMs = 15000) {
        return QTest::qWaitFor(
            [&] {
                clock.advance(std::chrono::milliseconds(50));
                return done();
            },
            timeoutMs);
    }

private:
    // `find` answers the first widget of a kind by name, shown or not.
    static Options optionsFor(Harness *self, bool hub, bool tutorials, const apptest::Screenshots &shots) {
        Options options;
        options.height = 860;
        options.shots = shots;
        options.findHidden = true;
        options.adjust = [self, hub, tutorials](CompositionRootOptions &r) {
            auto fakePicker = std::make_unique<FakeImagePicker>();
            self->picker = fakePicker.get();
            r.imagePicker = std::move(fakePicker);
            if (hub) r.lanHub = qiro::app::lan::LanHubOptions::loopbackOnly();
            if (tutorials) r.tutorialsEnabled = [] { return true; };
        };
        return options;
    }
};

// Runs a page's speed-dial option with this label, as the shell's button does.
inline bool runDialOption(Harness &h, const QString &dialName, const QString &label) {
    qiro::app::SpeedDialRegistrar *dial = nullptr;
    if (!QTest::qWaitFor([&] { return (dial = h.find<qiro::app::SpeedDialRegistrar>(dialName)) != nullptr; }, 10000))
        return false;
    return apptest::runDialOption(dial, label);
}

inline bool runQrDialOption(Harness &h, const QString &label) {
    return runDialOption(h, QStringLiteral("qr_speed_dial"), label);
}

using apptest::shootAll;

} // namespace tables_test
