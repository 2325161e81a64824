#pragma once

#include "common/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qiro::app {

class CompositionRoot;
class DesktopTitleBar;
class QiroThemeRevealHost;
class Router;
class WindowManager;

// The app's root view: it owns the composition root, runs the router, keeps
// the window's title and theme in step with the session, starts the session
// restore right after it is shown, answers the back action and shuts the
// desktop app down once.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(std::unique_ptr<CompositionRoot> root, QWidget *parent = nullptr);
    ~RootView() override;

    CompositionRoot &root() const { return *root_; }
    Router &router() const;
    // The strip above the pages where the desktop title bar sits.
    QWidget *titleBarSlot() const { return titleBarSlot_; }
    DesktopTitleBar *titleBar() const { return titleBar_; }
    // The theme reveal around the window's content.
    QiroThemeRevealHost *revealHost() const { return revealHost_; }
    WindowManager *windowManager() const { return windowManager_; }

    // The vendor's company name, else its name, else "فضای کاری Qiro";
    // nothing when signed out.
    std::optional<QString> workspaceLabel() const;
    // The back action: true when it was handled inside the app.
    bool handleBack();
    // Shuts down once: commits an open delete, closes the database, exits.
    QCoro::Task<void> handleBeforeDesktopUpdateExit();
    void setExitFunction(std::function<void(int)> exit) { exit_ = std::move(exit); }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applyTheme();
    // The runner's channels and the tray's navigation.
    void installDesktopHooks();
    void updateTitle();
    // The tray's count of today's pending orders and the version of a ready update.
    void updateTrayCounts();
    // The branch the tray panel names; empty before sign-in.
    QString trayBranchName() const;
    QCoro::Task<void> shutdownDesktop();

    std::unique_ptr<CompositionRoot> root_;
    QiroThemeRevealHost *revealHost_ = nullptr;
    QWidget *titleBarSlot_ = nullptr;
    WindowManager *windowManager_ = nullptr;
    DesktopTitleBar *titleBar_ = nullptr;
    QWidget *routerView_ = nullptr;
    std::function<void(int)> exit_;
    bool shutdownStarted_ = false;
    common::SharedTask<void> shutdown_;
};

} // namespace qiro::app
