#pragma once

class QFocusEvent;

namespace qiro::app {

// Whether a widget took the focus from the keyboard: a Tab or Shift+Tab the
// user pressed just now, or a shortcut. Qt hands the focus on "by Tab" also
// when the focused widget goes away (a closed sheet, a side bar giving way to
// the bottom bar); a focus ring then would mark a control nobody went to.
class KeyboardFocus {
public:
    KeyboardFocus() = delete;
    // Starts watching Tab presses; widgets that ring on keyboard focus call it
    // when they are built, so the first Tab press is seen.
    static void watch();
    static bool isFromKeyboard(const QFocusEvent *event);
};

} // namespace qiro::app
