#pragma once

// The real composition root against the stand-in cloud, signed in as the
// sample owner, for the inventory's tests.

#include <QApplication>
#include <QtTest>

#include "harness/app_window_harness.h"

#include "core/platform/media/image_picker.h"

namespace inventory_test {

using namespace qiro::app;
using Json = qiro::common::json::Json;
namespace standin = qiro::testkit::standin;

// What the root is given and the test keeps, made before the root.
struct InventoryFakes {
    FakeImagePicker *picker = nullptr;
};

// This station runs its branch's LAN hub, as the program does by default.
struct Harness : InventoryFakes, apptest::PageHarness {
    // `shots`: what the window's screenshots are named after.
    explicit Harness(int width = 1280, const apptest::Screenshots &shots = {.prefix = QStringLiteral("inventory")})
        : apptest::PageHarness(optionsFor(this, shots)) {
        window.resize(width, 860);
    }

    void signIn() {
        QVERIFY(!root().authController().isLoading());
        signInWithCode();
    }

private:
    // `find` answers the first widget of a kind by name, shown or not; `waitFind` waits for it to show.
    static Options optionsFor(Harness *self, const apptest::Screenshots &shots) {
        Options options;
        options.height = 860;
        options.shots = shots;
        options.findHidden = true;
        options.waitForFirst = true;
        options.lanHub = true;
        options.adjust = [self](CompositionRootOptions &r) {
            auto fakePicker = std::make_unique<FakeImagePicker>();
            self->picker = fakePicker.get();
            r.imagePicker = std::move(fakePicker);
        };
        return options;
    }
};

using apptest::shootAll;

} // namespace inventory_test
