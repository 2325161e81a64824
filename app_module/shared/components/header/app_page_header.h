#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include "shared/components/app_back_button.h"

#include <functional>
#include <optional>

class QLineEdit;

namespace qiro::app {

class AppIconButton;
class Router;
class ThemeToggleButton;

enum class AppPageHeaderLeadingType { none, automatic, back, menu, custom };

// What the headers use of the app: the router (current location, the
// settings push, the back button), the theme mode for the toggle, and the
// shell's side navigation. Any member may be absent (previews, tests).
struct AppPageHeaderServices {
    Router *router = nullptr;
    std::function<bool()> isDark;
    std::function<void(bool dark)> setDark;
    // The shell's desktop sidebar is showing for this widget.
    std::function<bool(const QWidget *)> hasDesktopSidebar;
    // The shell's part in the back button's chain (its side-bar answer falls
    // back to hasDesktopSidebar above).
    AppBackButtonShell backShell;
};

// The header's settings action: a gear that pushes "/settings" through the
// router (or runs onSettings when given), for pages that draw their own title
// row. Does nothing without either.
AppIconButton *headerSettingsButton(std::function<Router *()> router, std::function<void()> onSettings = {},
                                    QWidget *parent = nullptr);

// The title row of a page header: leading control (menu or back), the title
// and the trailing actions ending with the theme toggle and settings button.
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
        bool showThemeToggle = false;
        bool showSettingsAction = true;
        bool applyTopSafeArea = false;
        QMargins insets{16, 0, 16, 0};
        const AppPageHeaderServices *services = nullptr;
        // Overrides of the services, for pages that route through their own context.
        std::optional<QString> location;
        std::function<void()> onSettings;
        std::function<void(const QString &fallbackPath)> onDefaultBack;
    };

    static constexpr int kHeight = 44;

    explicit AppPageHeaderTopBar(Params params, QWidget *parent = nullptr);

    enum class Leading { none, back, menu };
    static Leading leadingFor(AppPageHeaderLeadingType type, bool wide, bool hub, bool hasOnMenu);

    Leading leading() const { return leading_; }
    AppIconButton *menuButton() const { return menu_; }
    AppBackButton *backButton() const { return back_; }
    AppIconButton *settingsButton() const { return settings_; }
    ThemeToggleButton *themeToggle() const { return toggle_; }
    QWidget *actionsRow() const { return actionsRow_; }
    QString currentPath() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void updateLeading();
    Params p_;
    Leading leading_ = Leading::none;
    AppIconButton *menu_ = nullptr;
    AppBackButton *back_ = nullptr;
    AppIconButton *settings_ = nullptr;
    ThemeToggleButton *toggle_ = nullptr;
    QWidget *leadingGap_ = nullptr;
    QWidget *actionsRow_ = nullptr;
};

// The search row: a pill field with the search icon, a clear button while
// there is text, and an optional filter button with its badge.
class AppPageHeaderSearchBar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QLineEdit *controller = nullptr; // the caller's field, or one of ours
        QString hintText;
        std::optional<QString> initialValue;
        std::function<void(const QString &)> onChanged;
        std::function<void()> onClear;
        std::function<void()> onFilterPressed;
        bool isFilterActive = false;
        int activeFilterCount = 0;
        bool showFilterButton = false;
        int height = 44;
        QMargins insets{16, 0, 16, 0};
    };
    explicit AppPageHeaderSearchBar(Params params, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    QWidget *clearButton() const { return clear_; }
    QWidget *filterButton() const { return filter_; }
    bool ownsController() const { return owned_; }
    // A new initial value replaces the text only when it differs (no onChanged).
    void setInitialValue(const QString &value);
    // The filter button's marker, for a filter chosen outside its sheet (chips).
    void setFilterActive(bool active, int count = 0);
    bool isFilterActive() const { return p_.isFilterActive; }
    void clear();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncClear();
    void bareField();
    bool restyling_ = false;
    Params p_;
    QLineEdit *field_ = nullptr;
    QWidget *clear_ = nullptr;
    QWidget *clearGap_ = nullptr;
    QWidget *filter_ = nullptr;
    QWidget *pill_ = nullptr;
    bool owned_ = false;
};

// A chip row 40 high.
class AppPageHeaderChips : public QWidget {
public:
    explicit AppPageHeaderChips(QWidget *child, int height = 40, QMargins insets = {16, 0, 16, 0},
                                QWidget *parent = nullptr);
};

// A tab row 38 high, at most `maxWidth` wide, at the start of the line.
class AppPageHeaderTabs : public QWidget {
public:
    explicit AppPageHeaderTabs(QWidget *tabBar, int maxWidth = 280, int height = 38, QMargins insets = {16, 0, 16, 0},
                               QWidget *parent = nullptr);
};

// A summary strip, inset 16 left and right.
class AppPageHeaderSummary : public QWidget {
public:
    explicit AppPageHeaderSummary(QWidget *strip, QMargins insets = {16, 0, 16, 0}, QWidget *parent = nullptr);
};

// The header block of a page: the top bar and the optional search, chip,
// tab and summary rows, or custom content under the top inset plus 8.
class AppPageHeader : public QWidget {
    Q_OBJECT
public:
    struct Params {
        AppPageHeaderTopBar::Params topBar;
        AppPageHeaderSearchBar *searchBar = nullptr;
        AppPageHeaderChips *chips = nullptr;
        AppPageHeaderTabs *tabs = nullptr;
        AppPageHeaderSummary *summary = nullptr;
        QWidget *customContent = nullptr;
        int horizontalInset = 16;
    };
    explicit AppPageHeader(Params params, QWidget *parent = nullptr);

    QWidget *customContent() const { return custom_; }
    AppPageHeaderTopBar *topBar() const { return topBar_; }
    AppPageHeaderSearchBar *searchBar() const { return search_; }
    // The gaps between rows, top to bottom (tests read the layout rules).
    QList<int> gaps() const { return gaps_; }

private:
    QWidget *custom_ = nullptr;
    AppPageHeaderTopBar *topBar_ = nullptr;
    AppPageHeaderSearchBar *search_ = nullptr;
    QList<int> gaps_;
};

// The header as the first section of a page that scrolls with its content:
// always without the theme toggle and with insets of 16.
class SliverAppPageHeader : public AppPageHeader {
    Q_OBJECT
public:
    explicit SliverAppPageHeader(Params params, QWidget *parent = nullptr);

private:
    static Params sliver(Params p);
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
