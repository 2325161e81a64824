#pragma once

// Counts the widgets given a parent while it lives: every widget built,
// wherever it goes. A list that keeps its rows builds none on a reload.

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QObject>

namespace apptest {

class WidgetsBuilt : public QObject {
public:
    WidgetsBuilt() { qApp->installEventFilter(this); }
    ~WidgetsBuilt() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType()) ++count;
        return false;
    }
};

} // namespace apptest
