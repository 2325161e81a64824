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
    explicit Harness(int width = 1280) : apptest::PageHarness(optionsFor(this)) { window.resize(width, 860); }

    void signIn() {
        QVERIFY(!root().authController().isLoading());
        signInWithCode();
    }
    // The first widget of a kind by name, shown or not.
    template <class T>
    T *find(const QString &name = {}) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<T *>(name);
    }

private:
    static Options optionsFor(Harness *self) {
        Options options;
        options.height = 860;
        options.lanHub = true;
        options.adjust = [self](CompositionRootOptions &r) {
            auto fakePicker = std::make_unique<FakeImagePicker>();
            self->picker = fakePicker.get();
            r.imagePicker = std::move(fakePicker);
        };
        return options;
    }
};

inline void shootAll(QWidget *window, const QString &name) {
    apptest::shootAll(window, name, QStringLiteral("inventory"), 860);
}

} // namespace inventory_test
