#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace qiro::app {

class AppBackButton;
class AppLogo;
class Router;
class ThemeToggleButton;

// The theme controller the page's theme toggle talks to.
struct AuthThemeControl {
    std::function<bool()> isDark;
    std::function<void(bool dark)> setDark;
};

// The frame of the sign-in and password pages: a header row with the back
// button and the theme toggle, the logo, the title and subtitle, and the
// page's form in a card; it keeps clear of the keyboard.
class AuthPageFrame : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString subtitle;
        QWidget *form = nullptr;
        std::optional<bool> showBack;
        std::optional<QString> fallbackPath;
        // Whether the page can go back: the nearest navigator's answer, else the router's.
        std::function<bool()> navigatorCanPop;
        Router *router = nullptr;
        // The theme controller; without one there is no theme toggle.
        std::optional<AuthThemeControl> theme;
    };

    explicit AuthPageFrame(Params params, QWidget *parent = nullptr);

    bool canPop() const;
    bool hasProviders() const { return p_.theme.has_value(); }
    bool showsBack() const;
    bool isWideLayout() const { return width() >= 600; }
    // Keyboard height while it is open, else the bottom safe area; plus 24.
    int bottomSpace() const;

    QWidget *headerRow() const { return header_; }
    bool headerRowShown() const;
    AppBackButton *backButton() const { return back_; }
    ThemeToggleButton *themeToggle() const { return toggle_; }
    AppLogo *logo() const { return logo_; }
    QScrollArea *scrollArea() const { return scroll_; }
    QWidget *contentColumn() const { return content_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    friend class AuthFrameInner;
    void relayout();
    int headerHeight(int width) const;

    Params p_;
    QWidget *header_ = nullptr;
    AppBackButton *back_ = nullptr;
    ThemeToggleButton *toggle_ = nullptr;
    AppLogo *logo_ = nullptr;
    QWidget *content_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    class AuthFrameInner *inner_ = nullptr;
    bool wide_ = false;
};

} // namespace qiro::app
