#pragma once

#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace qiro::common {
class Timer;
}

namespace qiro::app {
class AppButton;
class AppServices;
class AppTextField;
class ThemedLabel;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::settings {

class CredentialsApi;

// "/profile": name and picture, the read-only phone, the username with the
// credentials sheet, and the way to the active sessions.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    ProfilePage(AppServices &app, CredentialsApi &credentials, const AppPageHeaderServices *header = nullptr,
                QWidget *parent = nullptr);
    ~ProfilePage() override;

    QCoro::Task<void> save();
    QCoro::Task<void> pickAvatar();
    bool isSaving() const { return saving_; }
    bool isUploadingAvatar() const { return uploading_; }
    const std::optional<QString> &stagedAvatarUploadId() const { return stagedUploadId_; }

protected:
    void showEvent(QShowEvent *) override;

private:
    void refreshState();
    void redrawAvatar();

    AppServices &app_;
    CredentialsApi &credentials_;
    AppTextField *firstName_ = nullptr;
    AppTextField *lastName_ = nullptr;
    AppTextField *phone_ = nullptr;
    AppButton *saveButton_ = nullptr;
    QWidget *avatarBox_ = nullptr;
    QWidget *avatarView_ = nullptr;
    ThemedLabel *username_ = nullptr;
    QByteArray avatarBytes_;
    QString avatarUrl_;
    std::optional<QString> stagedUploadId_;
    bool removeAvatar_ = false;
    bool saving_ = false;
    bool uploading_ = false;
    double progress_ = 0;
    QMap<QString, QString> fieldErrors_;
    bool viewed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The credentials sheet: a code to the account's phone, then a new username,
// password or both, authorised by the token the code's check gives.
class CredentialsSheet : public QWidget {
    Q_OBJECT
public:
    CredentialsSheet(AppServices &app, CredentialsApi &api, QWidget *parent = nullptr);
    ~CredentialsSheet() override;

    static QCoro::Task<void> show(QWidget *context, AppServices &app, CredentialsApi &api);

    int step() const { return step_; }
    int resendIn() const { return resendIn_; }
    bool isFormDirty() const;
    QCoro::Task<void> requestOtp();
    QCoro::Task<void> verifyOtp();
    QCoro::Task<void> resendOtp();
    QCoro::Task<void> saveCredentials();
    void setCloser(std::function<void()> close) { close_ = std::move(close); }
    void tickResend();
    // The sheet's three screens: introduction, code, form. The frame shows one
    // at a time and moves between them (300 ms); the sheet fills the shown one.
    std::vector<QiroBottomSheetScreen> screens();
    void attach(QiroBottomSheet *frame);
    // A screen change the user made in the frame (its back arrow).
    void screenChanged(int index);

private:
    void rebuild();
    void goTo(int step);
    void startResendTimer(int seconds);

    AppServices &app_;
    CredentialsApi &api_;
    int step_ = 0;
    bool requesting_ = false, verifying_ = false, resending_ = false, saving_ = false;
    int resendIn_ = 0;
    std::optional<QString> token_;
    QString initialUsername_;
    QString code_, username_, password_, confirmation_;
    QMap<QString, QString> fieldErrors_;
    QWidget *bodies_[3] = {};
    QWidget *footers_[3] = {};
    QPointer<QiroBottomSheet> frame_;
    QPointer<QLabel> resendWait_; // the countdown line, changed in place while the code is typed
    std::function<void()> close_;
    std::unique_ptr<common::Timer> resendTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::settings
