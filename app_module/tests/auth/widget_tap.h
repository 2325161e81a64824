#pragma once

// A tap on a widget as a finger gives it, for the page tests.

#include <QPointer>
#include <QWidget>
#include <QtTest>

namespace apptest {

// Presses and releases in the widget's middle. A widget shown a moment ago can
// still be 0 high until its layout has run, and a press on it lands outside
// it, so it is first given a few seconds to get its room.
inline void tap(QWidget *w) {
    QVERIFY2(w, "no widget");
    const QPointer<QWidget> alive(w);
    if (w->rect().isEmpty()) (void)QTest::qWaitFor([&] { return !alive || !alive->rect().isEmpty(); }, 5000);
    QVERIFY2(alive, "the widget was removed before it could be tapped");
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace apptest
