#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace qiro::app {

class Router;

enum class AppBackButtonVariant { ghost };

// What the back button asks of the signed-in shell. Every member may be
// absent (sign-in pages, previews, tests): an absent shell never takes the step.
struct AppBackButtonShell {
    // Lets the shell take the back step (its own stacks, hub switches);
    // completes with whether it did.
    std::function<QCoro::Task<bool>(QWidget *context, std::optional<QString> fallbackPath)> pop;
    // A pop here would land on a hub page.
    std::function<bool(const QWidget *context)> wouldPopToHub;
    // The shell shows its desktop side bar.
    std::function<bool(const QWidget *context)> hasDesktopSidebar;
};

// The back control of page headers and full-screen pages: on a narrow window
// it pops the page; otherwise the shell gets the first say, then the router's
// stack, and at last it goes to the fallback path (or the parent path).
class AppBackButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWideWindow = 900;

    explicit AppBackButton(std::optional<QString> label = std::nullopt,
                           std::optional<QString> fallbackPath = std::nullopt,
                           AppBackButtonVariant variant = AppBackButtonVariant::ghost, QWidget *parent = nullptr);

    // Replaces the whole default back handling.
    void setOnPressed(std::function<void()> onPressed) { onPressed_ = std::move(onPressed); }
    // The router the default handling pops or navigates.
    void setRouter(Router *router) { router_ = router; }
    void setShell(AppBackButtonShell shell) { shell_ = std::move(shell); }
    std::optional<QString> label() const { return label_; }
    std::optional<QString> fallbackPath() const { return fallbackPath_; }
    AppBackButtonVariant variant() const { return variant_; }

    // The default back action; completes when the step is taken.
    QCoro::Task<void> handlePop();

    QSize sizeHint() const override;

signals:
    // The default back action finished (tests and callers that wait on it).
    void backHandled();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    int windowWidth() const;
    bool hasDesktopSidebar() const;
    void animateSurface();

    std::optional<QString> label_, fallbackPath_;
    AppBackButtonVariant variant_;
    std::function<void()> onPressed_;
    Router *router_ = nullptr;
    AppBackButtonShell shell_;
    bool hover_ = false;
    qreal surface_ = 0; // 0 idle, 1 hovered
    QVariantAnimation *surfaceAnim_ = nullptr;
};

} // namespace qiro::app
