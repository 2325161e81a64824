/*
 * Empties Qt layouts recursively and rebuilds a widget's column on top of that.
 */
#include "shared/utils/clear_layout.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace qiro::app {

void clearLayout(QLayout *layout, ClearedWidgets widgets) {
    if (!layout) return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            if (widgets == ClearedWidgets::detached) w->setParent(nullptr);
            w->deleteLater();
        }
        // Must run before the delete: a nested layout is its own item, so deleting the item frees
        // that layout too.
        if (QLayout *nested = item->layout()) clearLayout(nested, widgets);
        delete item;
    }
}

void clearLayoutOf(QWidget *widget, ClearedWidgets widgets) {
    if (widget) clearLayout(widget->layout(), widgets);
}

QVBoxLayout *freshColumn(QWidget *host, const QMargins &margins, int spacing) {
    if (QLayout *old = host->layout()) {
        clearLayout(old);
        // QWidget refuses a second layout while one is installed, so the old one goes before the
        // new column is built.
        delete old;
    }
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

} // namespace qiro::app
