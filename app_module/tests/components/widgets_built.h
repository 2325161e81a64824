#pragma once

// Counts the widgets given a parent while it lives: every widget built,
// wherever it goes. A list that keeps its rows builds none on a reload.

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QObject>
#include <QStringList>

namespace apptest {

class WidgetsBuilt : public QObject {
public:
    WidgetsBuilt() { qApp->installEventFilter(this); }
    ~WidgetsBuilt() override { qApp->removeEventFilter(this); }
    int count = 0;
    // Where each one went (its parent's class and name), for a failure's message.
    QStringList parents;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
            ++count;
            parents << QString::fromLatin1(watched->metaObject()->className()) + u'(' + watched->objectName() + u')';
        }
        return false;
    }
};

} // namespace apptest
