#pragma once

#include "core/ui_presentation/router.h"
#include "features/auth/presentation/auth_page_context.h"
#include "features/auth/presentation/reset_password_route_extra.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include <optional>

namespace qiro::app {

class AppButton;
class AppTextController;
class AppTextField;
class AuthErrorSlot;
class AuthPageFrame;

// "/reset-password": the recovery code and the new password, twice; a
// success returns to the sign-in page with the number filled in.
class ResetPasswordPage : public QWidget {
    Q_OBJECT
public:
    ResetPasswordPage(AuthPageContext context, const QString &phoneNumber, ResetPasswordEntrySource source,
                      QWidget *parent = nullptr);
    // The extra object when the forgot page left one, else the query's number.
    static ResetPasswordPage *fromState(AuthPageContext context, const RouteMatch &match,
                                        std::optional<ResetPasswordRouteExtra> extra);

    // "reset_password_<source>_<phone>": another source or number is another page.
    static QString pageKey(ResetPasswordEntrySource source, const QString &phone);
    static std::optional<QString> validatePassword(const QString &password);
    static std::optional<QString> validatePasswordConfirmation(const QString &confirmation, const QString &password);

    ResetPasswordEntrySource source() const { return source_; }
    bool isLoading() const { return loading_; }
    QString errorMessage() const;
    const QMap<QString, QString> &fieldErrors() const { return fieldErrors_; }
    bool showsNotice() const;
    AppTextField *phoneField() const { return phoneField_; }
    AppTextField *codeField() const { return codeField_; }
    AppTextField *passwordField() const { return passwordField_; }
    AppTextField *confirmationField() const { return confirmationField_; }
    AppButton *submitButton() const { return submit_; }
    AuthPageFrame *frame() const { return frame_; }
    QString fallbackPath() const;

    QCoro::Task<void> submit();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void setLoading(bool loading);
    void setError(const QString &message);
    void setFieldErrors(QMap<QString, QString> errors);
    void clearFieldError(const QString &field);
    void refreshNotice();

    AuthPageContext ctx_;
    ResetPasswordEntrySource source_;
    bool loading_ = false;
    QMap<QString, QString> fieldErrors_;
    AppTextController *phone_ = nullptr;
    AppTextController *code_ = nullptr;
    AppTextController *password_ = nullptr;
    AppTextController *confirmation_ = nullptr;
    AppTextField *phoneField_ = nullptr;
    AppTextField *codeField_ = nullptr;
    AppTextField *passwordField_ = nullptr;
    AppTextField *confirmationField_ = nullptr;
    AuthErrorSlot *banner_ = nullptr;
    QWidget *notice_ = nullptr;
    AppButton *submit_ = nullptr;
    AuthPageFrame *frame_ = nullptr;
};

} // namespace qiro::app
