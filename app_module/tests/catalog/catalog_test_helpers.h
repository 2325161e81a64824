#pragma once

// The harness the catalog's page tests share: its screenshots named after the
// catalog, and `waitFind` waiting for the first widget of a kind to show (a
// page under the top route counts as shown).

#include "harness/app_window_harness.h"

namespace catalogtest {

struct Harness : apptest::Harness {
    Harness() {
        waitForFirst = true;
        apptest::screenshotsAs(&window, {.prefix = QStringLiteral("catalog")});
    }
};

} // namespace catalogtest
