#pragma once

// What the catalog's page tests share: clicks, waits and the screenshots of
// a page at both widths in both themes.

#include "../auth/app_window_harness.h"
#include "../auth/widget_tap.h"

namespace apptest {

inline void click(QWidget *w) { apptest::tap(w); }

template <class T>
inline T *waitChild(QWidget &window, const QString &name = {}, int ms = 10000) {
    T *found = nullptr;
    QTest::qWaitFor([&] { return (found = window.findChild<T *>(name)) != nullptr && found->isVisible(); }, ms);
    return found;
}

inline void shootAll(QWidget *w, const QString &name) {
    for (bool dark : {false, true})
        for (int width : {390, 1280})
            shoot(w, name, dark, width, QStringLiteral("catalog"));
    AppTheme::apply(w->window(), AppTheme::light());
    w->window()->resize(1280, 800);
}

} // namespace apptest
