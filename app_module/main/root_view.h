#pragma once

#include <QWidget>

namespace qiro::app {

// The app's root view. Screens arrive with the shell; for now it is the
// empty, right-to-left frame they will live in.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget *parent = nullptr);
};

} // namespace qiro::app
