#pragma once

#include "features/settings/presentation/settings_update_rows.h"

#include <QPointer>
#include <QWidget>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {
class AppServices;
class NotificationPreferencesNotifier;
} // namespace qiro::app

namespace qiro::app::support {
class SupportState;
}

namespace qiro::app::settings {

class DesktopSettings;
class DeveloperTools;

struct SettingsPageDeps {
    AppServices &app;
    NotificationPreferencesNotifier &notifications;
    DesktopSettings &desktop;
    // Resets the completed tutorials; the page offers no row for it while the tour is switched off.
    std::function<QCoro::Task<void>()> resetTutorial;
    // The support desk's summary, for the unread badge; none: no badge.
    support::SupportState *support = nullptr;
    // The developer cards; shown only when the run is a development one.
    DeveloperTools *developerTools = nullptr;
    // The app's own update rows; no notifier hides them.
    SettingsUpdateHooks updates;
    // The page header's router and the shell's back step; none in previews.
    const AppPageHeaderServices *header = nullptr;
    // The route's "from": where the header's back goes when there is no step to return to.
    QString backFallback;
};

// "/settings": the user's card, then the groups of entries (management,
// app and notifications, desktop and system, support and maintenance) and
// the version. From 900 wide two columns, below that one.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;
    explicit SettingsPage(SettingsPageDeps deps, QWidget *parent = nullptr);
    ~SettingsPage() override;

    bool isWideLayout() const { return wide_; }
    // The role chip's label for a role code, none for an unknown code.
    static std::optional<QString> resolveRoleLabel(const QString &code);

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void rebuild();
    QWidget *buildHeroCard(QWidget *parent);
    QWidget *buildManagementGroup(QWidget *parent);
    QWidget *buildAppGroup(QWidget *parent);
    QWidget *buildDesktopGroup(QWidget *parent);
    QWidget *buildSupportGroup(QWidget *parent);
    void open(const QString &path);
    void startAgentNow();
    void flushLocalData();
    void signOut();

    SettingsPageDeps deps_;
    QWidget *content_ = nullptr;
    QWidget *body_ = nullptr;
    bool wide_ = false;
    bool narrowWindow_ = false;
    bool built_ = false;
    bool viewed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::settings
