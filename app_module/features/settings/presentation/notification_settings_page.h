#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <memory>

namespace qiro::app {
class AppServices;
class NotificationPreferencesNotifier;
struct NotificationPreferences;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::settings {

// "/settings/notifications": the master switch, the do-not-disturb mute
// with its sheet, sound and vibration, desktop notifications and the kinds
// of events. Every change goes through the shared preference state.
class NotificationSettingsPage : public QWidget {
    Q_OBJECT
public:
    NotificationSettingsPage(AppServices &app, NotificationPreferencesNotifier &prefs,
                             const AppPageHeaderServices *header = nullptr, QWidget *parent = nullptr);
    ~NotificationSettingsPage() override;

    // The text of the mute in force.
    static QString formatMuteRemaining(const NotificationPreferences &prefs, const QDateTime &now);
    // Opens the mute sheet; completes when it closes.
    static QCoro::Task<void> showMuteSheet(QWidget *context, AppServices &app, NotificationPreferencesNotifier &prefs);

protected:
    void showEvent(QShowEvent *) override;

private:
    void rebuild();

    AppServices &app_;
    NotificationPreferencesNotifier &prefs_;
    QWidget *content_ = nullptr;
    QWidget *body_ = nullptr;
    bool viewed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::settings
