#pragma once

// A page that holds unsaved work may hold back a navigation away from it
// (the side bar, a hub tile, a link): the router asks the shown pages before
// it replaces them, and a page that holds the move makes it itself once the
// user agrees.

#include <QString>

#include <functional>

class QWidget;

namespace qiro::app {

class LeaveGuard {
public:
    // `hold` answers true when it keeps the page for now; it lives as long as
    // `page` and is asked only while the page is shown.
    static void install(QWidget *page, std::function<bool(const QString &to)> hold);
    // Asks the shown pages under `root`; true when one holds the move to `to`.
    static bool holds(QWidget *root, const QString &to);
};

} // namespace qiro::app
