#pragma once

#include <QMargins>

class QLayout;
class QVBoxLayout;
class QWidget;

namespace qiro::app {

enum class ClearedWidgets {
    hidden,   // hidden at once, deleted by the event loop
    detached, // also out of their parent at once: a lookup by name never meets the old copy
};

// Empties a layout and every layout nested in it. Its widgets are hidden before
// their deferred delete (a deleteLater alone leaves them painted until it runs),
// so a widget whose own signal started the rebuild is never deleted under it.
void clearLayout(QLayout *layout, ClearedWidgets widgets = ClearedWidgets::hidden);
// The same for a widget's own layout; nothing when it has none.
void clearLayoutOf(QWidget *widget, ClearedWidgets widgets = ClearedWidgets::hidden);
// Empties `host` and gives it a new column, for a part built whole again on
// every change of what it shows.
QVBoxLayout *freshColumn(QWidget *host, const QMargins &margins = QMargins(), int spacing = 0);

} // namespace qiro::app
