#pragma once

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace qiro::app {

class Router;

enum class AppBackButtonVariant { ghost };

// The back control of page headers and full-screen pages: pops the page, or,
// when nothing can be popped, goes to the fallback path (or the parent path).
class AppBackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppBackButton(std::optional<QString> label = std::nullopt,
                           std::optional<QString> fallbackPath = std::nullopt,
                           AppBackButtonVariant variant = AppBackButtonVariant::ghost, QWidget *parent = nullptr);

    // Replaces the whole default back handling.
    void setOnPressed(std::function<void()> onPressed) { onPressed_ = std::move(onPressed); }
    // The router the default handling pops or navigates.
    void setRouter(Router *router) { router_ = router; }
    std::optional<QString> label() const { return label_; }
    std::optional<QString> fallbackPath() const { return fallbackPath_; }

    // One level up from a location ("/dashboard" for a top-level path).
    static QString parentPath(const QString &location);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void handlePop();
    std::optional<QString> label_, fallbackPath_;
    std::function<void()> onPressed_;
    Router *router_ = nullptr;
    bool hover_ = false;
};

} // namespace qiro::app
