#pragma once

// Back steps a page takes inside itself before the route is left: a page that
// drills down in place (the modifier library's levels) goes up one level on a
// back request, and only at its top does back leave the screen.

#include <functional>

class QWidget;

namespace qiro::app {

class InPageBack {
public:
    // `step` answers true when it went back inside the page; the handler lives
    // as long as `page` and is asked only while the page is shown.
    static void install(QWidget *page, std::function<bool()> step);
    // Asks the shown pages under `root` for a back step; true when one took it.
    static bool request(QWidget *root);
};

} // namespace qiro::app
