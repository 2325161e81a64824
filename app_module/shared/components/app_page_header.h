#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace qiro::app {

class AppIconButton;

enum class AppPageHeaderLeadingType { none, automatic, back, menu, custom };

// The title row of a page header: leading control (menu or back), the title
// and the trailing actions ending with the settings button.
class AppPageHeaderTopBar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        AppPageHeaderLeadingType leadingType = AppPageHeaderLeadingType::automatic;
        std::function<void()> onMenu;
        std::function<void()> onBack; // replaces the default back handling
        QString backFallbackPath;
        QList<QWidget *> actions;
        bool showThemeToggle = false; // the theme toggle is not built here yet
        bool showSettingsAction = true;
        bool applyTopSafeArea = false;
        QMargins insets{16, 0, 16, 0};
        // The router's current path (hub pages get the menu instead of back).
        QString location;
        std::function<void()> onSettings; // pushes "/settings"
        std::function<void(const QString &fallbackPath)> onDefaultBack;
    };

    static constexpr int kHeight = 44;

    explicit AppPageHeaderTopBar(Params params, QWidget *parent = nullptr);

    // What the leading slot shows for a window width (wide from 900).
    enum class Leading { none, back, menu };
    static Leading leadingFor(AppPageHeaderLeadingType type, bool wide, bool hub, bool hasOnMenu);
    static bool isHubPath(const QString &path);

    Leading leading() const { return leading_; }
    AppIconButton *menuButton() const { return menu_; }
    AppIconButton *backButton() const { return back_; }
    AppIconButton *settingsButton() const { return settings_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void updateLeading();
    Params p_;
    Leading leading_ = Leading::none;
    AppIconButton *menu_ = nullptr;
    AppIconButton *back_ = nullptr;
    AppIconButton *settings_ = nullptr;
    QWidget *leadingGap_ = nullptr;
};

// The header block of a page: the top bar with an 8 gap under it, or, with
// custom content, only that content under the top inset plus 8.
class AppPageHeader : public QWidget {
    Q_OBJECT
public:
    struct Params {
        AppPageHeaderTopBar::Params topBar;
        QWidget *customContent = nullptr;
        int horizontalInset = 16;
    };
    explicit AppPageHeader(Params params, QWidget *parent = nullptr);

    QWidget *customContent() const { return custom_; }
    AppPageHeaderTopBar *topBar() const { return topBar_; }

private:
    QWidget *custom_ = nullptr;
    AppPageHeaderTopBar *topBar_ = nullptr;
};

// Covers the system's top inset with the page background. A desktop window
// has no such inset, so it takes no room unless one is set.
class StatusBarSafeZone : public QWidget {
public:
    explicit StatusBarSafeZone(QWidget *parent = nullptr);
    static int systemTopInset();
    static void setSystemTopInset(int inset); // for a host that reports one

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace qiro::app
