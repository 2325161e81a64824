#pragma once

#include "core/ui_presentation/router.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/presentation/auth_page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace qiro::common {
class Timer;
}

namespace qiro::app {

class AppButton;
class AuthErrorSlot;
class OtpInputWidget;

// "/otp-verify": the five-digit code sent to the phone, with the two
// countdowns (until a new code may be asked for, and the code's lifetime).
class OtpVerifyPage : public QWidget {
    Q_OBJECT
public:
    OtpVerifyPage(AuthPageContext context, QString phoneNumber, int resendIn = 60, int expiresIn = 300,
                  QWidget *parent = nullptr);
    ~OtpVerifyPage() override;
    static OtpVerifyPage *fromState(AuthPageContext context, const RouteMatch &match);

    int resendSeconds() const { return resendSeconds_; }
    int expireSeconds() const { return expireSeconds_; }
    QString phoneNumber() const { return phone_; }
    QString errorMessage() const { return error_; }
    std::optional<QString> codeError() const { return codeError_; }
    bool isLoading() const { return loading_; }
    OtpInputWidget *codeInput() const { return input_; }
    AppButton *submitButton() const { return submit_; }
    AppButton *resendButton() const { return resend_; }
    // The resend button's label for a number of seconds left.
    static QString resendLabel(int seconds);

    QCoro::Task<void> submit(std::optional<QString> vendorId = std::nullopt);
    QCoro::Task<void> resendOtp();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QCoro::Task<void> chooseVendor(std::optional<QString> token, std::vector<common::json::Json> vendors);
    void startTimers(int resend, int expire);
    void tick();
    void refresh();
    void setError(const QString &message);
    void goNext(const AuthSession &session);
    void replaceInput();

    AuthPageContext ctx_;
    QString phone_;
    int resendSeconds_ = 0;
    int expireSeconds_ = 0;
    bool loading_ = false;
    bool resending_ = false;
    int inputGeneration_ = 0;
    QString error_;
    std::optional<QString> codeError_;
    AuthErrorSlot *bannerSlot_ = nullptr;
    QWidget *inputSlot_ = nullptr;
    OtpInputWidget *input_ = nullptr;
    QLabel *codeErrorLabel_ = nullptr;
    AppButton *submit_ = nullptr;
    AppButton *resend_ = nullptr;
    std::unique_ptr<common::Timer> resendTimer_;
    std::unique_ptr<common::Timer> expireTimer_;
};

} // namespace qiro::app
