#pragma once

// What the catalog's page tests share: clicks, waits and the screenshots of
// a page at both widths in both themes.

#include "harness/app_window_harness.h"

namespace apptest {

inline void click(QWidget *w) { apptest::tap(w); }

template <class T>
inline T *waitChild(QWidget &window, const QString &name = {}, int ms = 10000) {
    T *found = nullptr;
    QTest::qWaitFor([&] { return (found = window.findChild<T *>(name)) != nullptr && found->isVisible(); }, ms);
    return found;
}

inline void shootAll(QWidget *w, const QString &name) { apptest::shootAll(w, name, QStringLiteral("catalog")); }

} // namespace apptest
