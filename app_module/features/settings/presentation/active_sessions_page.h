/*
 * Declares a settings page widget that shows a current session card and cards for others, and
 * holds AppServices and VendorSessions by reference, so both must outlive it.
 */
#pragma once

#include <QSet>
#include <QWidget>

#include <memory>

namespace qiro::app {
class AppServices;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::settings {

class VendorSessions;
struct VendorSession;

// "/settings/sessions": this device, the account's other sessions and their
// revocation, one by one or all at once.
class ActiveSessionsPage : public QWidget {
    Q_OBJECT
public:
    ActiveSessionsPage(AppServices &app, VendorSessions &sessions, const AppPageHeaderServices *header = nullptr,
                       QWidget *parent = nullptr);
    ~ActiveSessionsPage() override;

protected:
    void showEvent(QShowEvent *) override;

private:
    void rebuild();
    QWidget *buildCurrentCard(const VendorSession &session, QWidget *parent);
    QWidget *buildOtherCard(const VendorSession &session, QWidget *parent);
    void revokeSession(const VendorSession &session);
    void revokeOthers();

    AppServices &app_;
    VendorSessions &sessions_;
    QWidget *content_ = nullptr;
    QWidget *body_ = nullptr;
    QSet<QString> revoking_;
    bool revokingAll_ = false;
    bool viewed_ = false;
    // Shared ownership lets a copy of this pointer outlast the page, so its holder can still read
    // the flag once the page is gone. Each page starts with its own flag, set to true.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::settings
