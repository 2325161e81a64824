/*
 * Takes a mobile number, asks the cloud for a recovery code and moves on to the reset page. Both
 * ways forward, a successful submit and the button for those who already have a code, end in
 * openReset with a different source. The typed number is also kept in the auth controller's phone
 * memory, which fills the field when the route brings no number. submit is a coroutine, so it
 * watches the page through a QPointer and touches it after the wait only while it still exists.
 */
#include "features/auth/presentation/forgot_password_page.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/theme/app_spacing.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_page_parts.h"
#include "features/auth/state/auth_controller.h"
#include "shared/components/app_text_field.h"
#include "shared/components/auth_page_frame.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

using authpage::withPhone;

ForgotPasswordPage *ForgotPasswordPage::fromState(AuthPageContext context, const RouteMatch &match,
                                                  ResetPasswordExtraSink handOff) {
    return new ForgotPasswordPage(std::move(context), match.query.queryItemValue(QStringLiteral("phone_number")),
                                  std::move(handOff));
}

ForgotPasswordPage::ForgotPasswordPage(AuthPageContext context, const QString &phoneNumber,
                                       ResetPasswordExtraSink handOff, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), handOff_(std::move(handOff)) {
    setObjectName(QStringLiteral("forgotPasswordPage"));
    // A number from the route wins over the remembered one; blanks alone count as no number.
    QString start = phoneNumber.trimmed();
    if (start.isEmpty()) start = ctx_.auth.phoneMemory().value();
    phone_ = new AppTextController(start, this);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppSpacing::ml);
    banner_ = new AuthErrorSlot(QStringLiteral("forgotErrorBanner"));
    column->addWidget(banner_);

    phoneField_ = new AppTextField(phone_);
    phoneField_->setObjectName(QStringLiteral("forgotPhoneField"));
    phoneField_->setLabel(QStringLiteral("شماره موبایل"));
    phoneField_->setKeyboardType(AppKeyboardType::phone);
    phoneField_->setTextInputAction(AppTextInputAction::done);
    phoneField_->setAutofillHints({QStringLiteral("telephoneNumber")});
    phoneField_->setTextDirection(Qt::LeftToRight);
    phoneField_->setValidator(authpage::required);
    column->addWidget(phoneField_);
    connect(phoneField_, &AppTextField::changed, this, [this](const QString &t) {
        ctx_.auth.phoneMemory().rememberIfPhone(t);
        // A refusal belongs to the number that was sent, so the first edit removes it.
        if (fieldError_) setFieldError(std::nullopt);
    });
    connect(phoneField_, &AppTextField::submitted, this, [this] {
        if (!loading_) common::spawn(submit(), QStringLiteral("forgot password submit"));
    });

    submit_ = new AppButton(QStringLiteral("ارسال درخواست"), AppButtonType::primary);
    submit_->setObjectName(QStringLiteral("forgotSubmit"));
    connect(submit_, &AppButton::clicked, this, [this] {
        if (!loading_) common::spawn(submit(), QStringLiteral("forgot password submit"));
    });
    column->addWidget(submit_);
    haveCode_ = new AppButton(QStringLiteral("کد بازیابی دارم"), AppButtonType::text);
    haveCode_->setObjectName(QStringLiteral("forgotHaveCode"));
    connect(haveCode_, &AppButton::clicked, this, [this] { goToResetPassword(); });
    column->addWidget(haveCode_);

    frame_ = new AuthPageFrame(authpage::frameParams(ctx_, QStringLiteral("فراموشی رمز عبور"),
                                                     QStringLiteral("شماره موبایل حساب خود را وارد کنید."), form),
                               this);
    // Back carries the typed number to the sign-in page.
    authpage::backTo(frame_, ctx_, [this] { return fallbackPath(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    QPointer<ForgotPasswordPage> self(this);
    // Runs from the event loop, after the constructor has returned. `start` is captured by value,
    // so typing in between does not change what is remembered here.
    QTimer::singleShot(0, this, [self, start] {
        if (!self) return;
        if (!start.isEmpty()) self->ctx_.auth.phoneMemory().remember(start);
        if (self->ctx_.tracker)
            self->ctx_.tracker->trackView(QStringLiteral("forgot_password"), QStringLiteral("auth_screen"));
    });
}

void ForgotPasswordPage::paintEvent(QPaintEvent *) { authpage::paintScaffold(this); }

QString ForgotPasswordPage::errorMessage() const { return banner_->message(); }

// Reads the field at the time of the call, so Back carries the latest text; an empty field gives
// plain "/signin".
QString ForgotPasswordPage::fallbackPath() const {
    return withPhone(QStringLiteral("/signin"), number_text::asEnglishDigits(phone_->text()));
}

void ForgotPasswordPage::setLoading(bool loading) {
    loading_ = loading;
    submit_->setLoading(loading);
}

void ForgotPasswordPage::setFieldError(std::optional<QString> error) {
    fieldError_ = std::move(error);
    phoneField_->setErrorText(fieldError_);
}

// The hand-off comes before the navigation, so the number and its source are already delivered
// when the route changes. The number travels in the query too; with no hand-off set, the query is
// all that carries it.
void ForgotPasswordPage::openReset(const QString &phone, ResetPasswordEntrySource source) {
    if (handOff_) handOff_(ResetPasswordRouteExtra{phone, source});
    if (Router *r = authpage::router(ctx_)) r->go(withPhone(QStringLiteral("/reset-password"), phone));
}

QCoro::Task<void> ForgotPasswordPage::submit() {
    QPointer<ForgotPasswordPage> self(this);
    // Stops a second request while one is running, and stops before any call when the field is
    // empty or blank.
    if (loading_ || phoneField_->validate().has_value()) co_return;
    setLoading(true);
    banner_->setMessage({});
    setFieldError(std::nullopt);
    const QString phone = number_text::asEnglishDigits(phone_->text());
    ctx_.auth.phoneMemory().remember(phone);
    // Copied to a local so that the request can still be tracked if the page is gone when the
    // reply arrives.
    InteractionTracker *tracker = ctx_.tracker;
    try {
        co_await ctx_.repository.forgotPassword(phone);
        if (tracker)
            tracker->trackAction(QStringLiteral("password_reset_requested"), QStringLiteral("forgot_password"),
                                 QStringLiteral("auth"));
        if (self) openReset(phone, ResetPasswordEntrySource::forgotSubmit);
    } catch (const AppError &e) {
        if (self) {
            // An error has one place: under the field when the cloud names "phone_number",
            // otherwise in the banner. setFieldError runs first because the next line tests its
            // result.
            setFieldError(e.errors()[QStringLiteral("phone_number")]);
            if (!fieldError_) banner_->setMessage(e.message());
        }
    } catch (const std::exception &) {
        if (self) banner_->setMessage(QStringLiteral("خطا در ارسال درخواست بازنشانی رمز"));
    }
    if (self) setLoading(false);
}

// Unlike submit, this neither validates nor calls the cloud. An empty field falls back to the
// remembered number, and if that is empty too the reset page opens without a number.
void ForgotPasswordPage::goToResetPassword() {
    if (ctx_.tracker) ctx_.tracker->trackClick(QStringLiteral("have_reset_code"), QStringLiteral("auth_action"));
    QString phone = number_text::asEnglishDigits(phone_->text());
    if (phone.isEmpty()) phone = ctx_.auth.phoneMemory().value();
    if (!phone.isEmpty()) ctx_.auth.phoneMemory().remember(phone);
    openReset(phone, ResetPasswordEntrySource::existingCode);
}

} // namespace qiro::app
