#pragma once

#include <QWidget>

namespace qiro::app {

class DesktopTitleBar;
class WindowManager;

// The app's root view: the app's own title bar on the frameless window, and
// under it the content. Screens arrive with the shell; for now the content
// is the empty, right-to-left frame they will live in.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget *parent = nullptr);
    ~RootView() override;

    DesktopTitleBar *titleBar() const { return titleBar_; }
    WindowManager *windowManager() const { return windowManager_; }

private:
    WindowManager *windowManager_ = nullptr;
    DesktopTitleBar *titleBar_ = nullptr;
};

} // namespace qiro::app
