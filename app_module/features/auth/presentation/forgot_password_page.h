#pragma once

#include "core/ui_presentation/router.h"
#include "features/auth/presentation/auth_page_context.h"
#include "features/auth/presentation/reset_password_route_extra.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace qiro::app {

class AppButton;
class AppTextController;
class AppTextField;
class AuthErrorSlot;
class AuthPageFrame;

// "/forgot-password": the account's mobile number; the cloud sends a
// recovery code to it and the reset page takes over.
class ForgotPasswordPage : public QWidget {
    Q_OBJECT
public:
    ForgotPasswordPage(AuthPageContext context, const QString &phoneNumber, ResetPasswordExtraSink handOff,
                       QWidget *parent = nullptr);
    // The number comes from the query parameter "phone_number".
    static ForgotPasswordPage *fromState(AuthPageContext context, const RouteMatch &match,
                                         ResetPasswordExtraSink handOff);

    bool isLoading() const { return loading_; }
    QString errorMessage() const;
    std::optional<QString> fieldError() const { return fieldError_; }
    AppTextField *phoneField() const { return phoneField_; }
    AppButton *submitButton() const { return submit_; }
    AppButton *haveCodeButton() const { return haveCode_; }
    AuthPageFrame *frame() const { return frame_; }
    // "/signin", with the typed number when there is one.
    QString fallbackPath() const;

    QCoro::Task<void> submit();
    void goToResetPassword();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void setLoading(bool loading);
    void setFieldError(std::optional<QString> error);
    void openReset(const QString &phone, ResetPasswordEntrySource source);

    AuthPageContext ctx_;
    ResetPasswordExtraSink handOff_;
    bool loading_ = false;
    std::optional<QString> fieldError_;
    AppTextController *phone_ = nullptr;
    AppTextField *phoneField_ = nullptr;
    AuthErrorSlot *banner_ = nullptr;
    AppButton *submit_ = nullptr;
    AppButton *haveCode_ = nullptr;
    AuthPageFrame *frame_ = nullptr;
};

} // namespace qiro::app
