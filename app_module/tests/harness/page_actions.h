#pragma once

// What a page test does with its hands and eyes: taps and presses as a finger
// gives them, typing as a keyboard sends it, looking a shown widget up by name,
// and screenshots in both themes at a phone's and a desktop's width.

#include <QApplication>
#include <QList>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <concepts>
#include <functional>

namespace qiro::app {
class AppButton;
class AppTextField;
class SpeedDialRegistrar;
} // namespace qiro::app

namespace apptest {

// Presses and releases in the widget's middle. A widget shown a moment ago can
// still be 0 high until its layout has run, and a press on it lands outside
// it, so it is first given a few seconds to get its room.
void tap(QWidget *w);

// Whether a press insists on a widget that can take it.
enum class PressOn { any, enabledOnly };

// A click in the widget's middle, then the events it posted. A check box or
// radio button takes a click on its mark or text only, so it is clicked as a
// button instead. A widget still 0 high is given its room first, as `tap`
// does. `enabledOnly` fails the test on a disabled widget, where a
// click would silently do nothing.
void press(QWidget *w, PressOn on = PressOn::any);

// Types text of any script, one key press and release a character, into the
// widget itself.
void typeInto(QWidget *w, const QString &text);
// Sets the field's whole text at once, as a paste or the phone's autofill
// gives it, and lets the field react.
void fill(qiro::app::AppTextField *field, const QString &text);
// Where typed keys go: to the widget itself, or to its window with the field
// focused, as the keyboard delivers them (shortcuts and focus handling run).
enum class Keys { toWidget, throughWindow };

// Empties the field's line edit (the field's own, or the first inside it) and
// types the text there. `throughWindow` focuses the field's editor, empties
// it with Ctrl+A and Delete and sends the keys to the window (QTest::keyClicks
// takes Latin-1 only).
void typeOver(QWidget *field, const QString &text, Keys keys = Keys::toWidget);

// A toast on screen with this title (toasts paint their text; the title is
// their accessible name).
bool toastSays(QWidget *window, const QString &title);
// The same, waited for up to `ms`.
bool waitForToast(QWidget *window, const QString &title, int ms = 10000);

// Which of several shown widgets a look-up answers: the first, or the last
// made (sheets stack, the newest on top).
enum class Which { first, topmost };

// A shown widget of a kind (named, when a name is given) in `root`; widgets
// already deleted later are gone first.
template <class T = QWidget>
T *findShown(QWidget &root, const QString &name = {}, Which which = Which::first) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    T *found = nullptr;
    for (T *w : root.findChildren<T *>(name))
        if (w->isVisible()) {
            found = w;
            if (which == Which::first) break;
        }
    return found;
}
// A shown widget of a kind in any top-level window of the app (a chat may
// stand in a window of its own).
template <class T>
T *findShownInAnyWindow(const QString &name = {}) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *top : QApplication::topLevelWidgets())
        for (T *w : top->findChildren<T *>(name))
            if (w->isVisible()) return w;
    return nullptr;
}
// The same, waited for up to `ms`; null when none showed.
template <class T = QWidget>
T *waitFind(QWidget &root, const QString &name = {}, int ms = 10000, Which which = Which::first) {
    T *w = nullptr;
    (void)QTest::qWaitFor([&] { return (w = findShown<T>(root, name, which)) != nullptr; }, ms);
    return w;
}

// The window of `w` (and the app's other shown top-level windows) in a theme at a width, saved as
// <build>/screenshots/<prefix>_<name>_<light|dark>_<width>.png; the file's path.
// `settle` runs after the resize (to bring a field into view).
QString shoot(QWidget *w, const QString &name, bool dark, int width, const QString &prefix = QStringLiteral("auth"),
              int height = 800, const std::function<void()> &settle = {});
// Light and dark, 390 and 1280 wide; back to light at 1280 after (`heightAfter`
// high, else `height`).
void shootAll(QWidget *w, const QString &name, const QString &prefix, int height = 800,
              const std::function<void()> &settle = {}, int heightAfter = 0);

// How a window's screenshots are named and sized, kept on the window so that a
// test names its feature once (the page harness does it from its options).
struct Screenshots {
    QString prefix;
    // The window's height while shot (0: the page harness's height).
    int height = 0;
    // Its height after a round of screenshots (0: `height`).
    int heightAfter = 0;
    // A page that rebuilds for a new width on a timer is given this long after
    // each resize before it is shot.
    int settleMs = 0;
    // A narrower shot than 600 wide (a phone's) this high (0: `height`).
    int narrowHeight = 0;
};
void screenshotsAs(QWidget *window, const Screenshots &shots);
// shootAll with what `screenshotsAs` gave `w`'s window. A template, so that a
// file's own two-argument `shootAll` beside `using namespace apptest` still
// wins its calls rather than making them ambiguous.
void shootAllAsNamed(QWidget *w, const QString &name, const std::function<void()> &settle);
template <class Settle = std::function<void()>>
requires std::invocable<const Settle &>
void shootAll(QWidget *w, const QString &name, const Settle &settle = Settle{}) {
    shootAllAsNamed(w, name, std::function<void()>(settle));
}

// Scrolls the nearest scroll area around `target` so its top shows `margin`
// below the viewport's top (a bottom bar covers the viewport's foot).
void scrollToTop(QWidget *target, int margin = 16);

// Empty when every shown one of `chips` has the width it asks for (or, wider than
// its row, the whole row), lies inside its parent and overlaps none of the
// others; else what is wrong with which.
QString chipLayoutFault(const QList<QWidget *> &chips);

// What a few pages' tests need beside the above: a widget brought into view,
// a press once a sheet has risen, one part of a page or one shot named as the
// window says, an overlay's option, and a look-up in a root a test made itself.

// Brings `target` into the view of the nearest scroll area around it, `xMargin`
// and `yMargin` clear of its edges (nothing when it is gone or in none).
void scrollIntoView(QWidget *target, int xMargin = 0, int yMargin = 0);

// Presses the first widget of `window` with this name once it shows, after
// `riseMs` for the sheet it stands on to rise; found again then, since a sheet
// built anew meanwhile holds a new one. False when none showed within `ms` or
// it went meanwhile.
bool pressOnceRisen(QWidget &window, const QString &name, int ms = 15000, int riseMs = 400);

// The first shown widget named `part` on its own, found again after each resize
// (a page may rebuild for a width), light and dark at 390 and 1280, as
// <build>/screenshots/<prefix>_<name>_<theme>_<width>.png with what
// `screenshotsAs` gave the window (prefix, height, settle time, height after).
void shootPart(QWidget *window, const QString &part, const QString &name);

// The tile of the open card options overlay with this label (its tooltip), in
// any window, waited for up to `ms`; the newest when several show; null when none did.
QWidget *overlayOption(const QString &label, int ms = 5000);

// A toast on screen with this title and this message under it.
bool toastSays(QWidget *window, const QString &title, const QString &message);

// One shot of `w`'s window in a theme at a width, named and sized as
// `screenshotsAs` gave the window (a test that picks its own widths and themes).
QString shootNamed(QWidget *w, const QString &name, bool dark, int width);

// Any widget of a kind in `root`, shown or not, once deferred deletes ran: the
// look-up of a test that makes its root itself (a harness says `findHidden`).
template <class T = QWidget>
T *findAny(QWidget &root, const QString &name = {}) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return root.findChild<T *>(name);
}

// Actions a few pages need beyond the ones above: a press at a chosen point,
// a look-up that starts again while a form rebuilds, one widget shot alone,
// the speed dials, and a sheet's close and title.

// A click at `at` inside the widget (a card's corner, a row's side), then the
// events it posted.
void tapAt(QWidget *w, const QPoint &at);

// Taps the newest shown widget of that name once it has room. A form that
// builds its parts again after each change leaves the one found first
// behind, so the widget is looked up again until then (up to `ms`).
void tapWhenShown(QWidget &root, const QString &name, int ms = 15000);

// One widget alone, not its window, as the window lays it out in each theme
// at 390 and 1280 wide (`height` high), each width given `settleMs` for what
// the resize animates; saved as
// <build>/screenshots/<prefix>_<name>_<light|dark>_<width>.png. Back to light
// at 1280 after.
void shootWidget(QWidget *part, const QString &name, const QString &prefix, int height = 800, int settleMs = 260);

// Runs the shell's speed dial option with this label, as a tap on it does.
// The page shown last registers its own options and the one before may still
// hold the dial, so the label is waited for (up to `ms`); false when none
// offered it.
template <class Root>
bool tapDialOption(Root &root, const QString &label, int ms = 10000) {
    const auto offered = [&] {
        if (!root.speedDialOptions().hasConfig()) return false;
        for (const auto &o : root.speedDialOptions().value()->options)
            if (o.label == label) return true;
        return false;
    };
    if (!QTest::qWaitFor(offered, ms)) return false;
    for (const auto &o : root.speedDialOptions().value()->options)
        if (o.label == label && o.onTap) {
            o.onTap();
            return true;
        }
    return false;
}

// Runs the option with this label of a page's own speed dial (the registrar
// the page holds), as the shell's button does, and lets the page react;
// false when there is no dial or it offers no such option.
bool runDialOption(qiro::app::SpeedDialRegistrar *dial, const QString &label);

// Closes the modal route that holds the sheet, as dismissing it does (no
// answer), then gives its exit `settleMs`.
void closeSheet(QWidget *sheet, int settleMs = 0);

// The title a bottom sheet shows; empty when it has none.
QString sheetTitle(QWidget *sheet);

// The newest shown button of `root` with this text (a confirm sheet's
// buttons carry no names), waited for up to `ms`; null when none showed.
qiro::app::AppButton *waitFindButton(QWidget &root, const QString &text, int ms = 5000);

// A tap on the plus of an inline quantity stepper (it paints both its
// buttons itself), then the events it posted.
void tapPlus(QWidget *stepper);

} // namespace apptest
