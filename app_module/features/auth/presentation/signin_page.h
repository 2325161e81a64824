/*
 * Declares the sign-in form, a widget that holds its own mode, loading and error state and exposes
 * them read-only next to the fields and the submit button. Each of the two modes has its own pane,
 * and both sending the form and picking a vendor are coroutines, so the page can wait for an
 * answer while the event loop keeps running.
 */
#pragma once

#include "core/ui_presentation/router.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/presentation/auth_page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace qiro::app {

class AppButton;
class AuthErrorSlot;
class AppTextController;
class AppTextField;

// "/signin": a one-time code by SMS (the default) or a password; a user of
// several vendors picks one in the vendor sheet.
class SigninPage : public QWidget {
    Q_OBJECT
public:
    SigninPage(AuthPageContext context, const QString &phoneNumber = {}, QWidget *parent = nullptr);
    static SigninPage *fromState(AuthPageContext context, const RouteMatch &match);

    bool isCodeMode() const { return codeMode_; }
    void setCodeMode(bool code);
    bool isLoading() const { return loading_; }
    QString errorMessage() const { return error_; }
    AppTextField *phoneField() const { return phoneField_; }
    AppTextField *identifierField() const { return identifierField_; }
    AppTextField *passwordField() const { return passwordField_; }
    AppButton *submitButton() const { return submit_; }

    QCoro::Task<void> submit();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // Both arguments are taken by value, so the coroutine's frame owns them and they stay valid
    // across a suspension, whatever the caller does with its own copies.
    QCoro::Task<void> chooseVendor(std::optional<QString> token, std::vector<common::json::Json> vendors);
    void goToForgotPassword();
    void setLoading(bool loading);
    void setError(const QString &message);
    void refreshMode();
    // Fades the old mode's fields out over the new ones as they fade in.
    void crossFadeModes(QWidget *from, QWidget *to);

    AuthPageContext ctx_;
    // Starts in code mode, so a new page agrees with the default named above the class.
    bool codeMode_ = true;
    bool loading_ = false;
    QString error_;
    AppTextController *phone_ = nullptr;
    AppTextController *identifier_ = nullptr;
    AppTextController *password_ = nullptr;
    AppTextField *phoneField_ = nullptr;
    AppTextField *identifierField_ = nullptr;
    AppTextField *passwordField_ = nullptr;
    AppButton *passwordTab_ = nullptr;
    AppButton *codeTab_ = nullptr;
    AppButton *submit_ = nullptr;
    AuthErrorSlot *bannerSlot_ = nullptr;
    QWidget *codePane_ = nullptr;
    QWidget *passwordPane_ = nullptr;
    // The inline "class" declares AuthPageFrame in qiro::app, not inside SigninPage, so it needs
    // no forward declaration at the top.
    class AuthPageFrame *frame_ = nullptr;
};

} // namespace qiro::app
