#include "features/auth/presentation/signin_page.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/state/theme_controller.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_page_parts.h"
#include "features/auth/presentation/vendor_selection_sheet.h"
#include "features/auth/state/auth_controller.h"
#include "shared/components/app_motion.h"
#include "shared/components/app_text_field.h"
#include "shared/components/auth_page_frame.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace qiro::app {

using authpage::required;

SigninPage *SigninPage::fromState(AuthPageContext context, const RouteMatch &match) {
    return new SigninPage(std::move(context), match.query.queryItemValue(QStringLiteral("phone_number")));
}

SigninPage::SigninPage(AuthPageContext context, const QString &phoneNumber, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("signinPage"));
    const QString prefill = phoneNumber.trimmed();
    phone_ = new AppTextController(prefill, this);
    identifier_ = new AppTextController(prefill, this);
    password_ = new AppTextController(QString(), this);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppSpacing::ml);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(AppSpacing::sm);
    passwordTab_ = new AppButton(QStringLiteral("رمز عبور"), AppButtonType::outline);
    passwordTab_->setObjectName(QStringLiteral("signinPasswordMode"));
    codeTab_ = new AppButton(QStringLiteral("کد پیامکی"), AppButtonType::primary);
    codeTab_->setObjectName(QStringLiteral("signinCodeMode"));
    for (auto *b : {passwordTab_, codeTab_})
        b->setHeight(40);
    tabs->addWidget(passwordTab_);
    tabs->addWidget(codeTab_);
    column->addLayout(tabs);
    connect(passwordTab_, &AppButton::clicked, this, [this] { setCodeMode(false); });
    connect(codeTab_, &AppButton::clicked, this, [this] { setCodeMode(true); });

    bannerSlot_ = new AuthErrorSlot(QStringLiteral("signinErrorBanner"));
    column->addWidget(bannerSlot_);

    auto *codePane = new QWidget;
    auto *codeColumn = new QVBoxLayout(codePane);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    phoneField_ = new AppTextField(phone_);
    phoneField_->setObjectName(QStringLiteral("signinPhoneField"));
    phoneField_->setAutofocus(true);
    phoneField_->setLabel(QStringLiteral("شماره موبایل"));
    phoneField_->setKeyboardType(AppKeyboardType::phone);
    phoneField_->setTextInputAction(AppTextInputAction::done);
    phoneField_->setAutofillHints({QStringLiteral("telephoneNumber")});
    phoneField_->setTextDirection(Qt::LeftToRight);
    phoneField_->setValidator(required);
    codeColumn->addWidget(phoneField_);
    connect(phoneField_, &AppTextField::changed, this,
            [this](const QString &t) { ctx_.auth.phoneMemory().rememberIfPhone(t); });
    connect(phoneField_, &AppTextField::submitted, this, [this] {
        if (!loading_) common::spawn(submit(), QStringLiteral("signin submit"));
    });

    auto *passwordPane = new QWidget;
    auto *passwordColumn = new QVBoxLayout(passwordPane);
    passwordColumn->setContentsMargins(0, 0, 0, 0);
    passwordColumn->setSpacing(AppSpacing::md);
    identifierField_ = new AppTextField(identifier_);
    identifierField_->setObjectName(QStringLiteral("signinIdentifierField"));
    // What the user types at once goes into the shown mode's first field.
    identifierField_->setAutofocus(true);
    identifierField_->setLabel(QStringLiteral("موبایل، ایمیل یا نام کاربری"));
    identifierField_->setTextInputAction(AppTextInputAction::next);
    identifierField_->setAutofillHints({QStringLiteral("username"), QStringLiteral("telephoneNumber")});
    identifierField_->setConvertDigitsToEnglish(true);
    identifierField_->setTextDirection(Qt::LeftToRight);
    identifierField_->setValidator(required);
    connect(identifierField_, &AppTextField::changed, this,
            [this](const QString &t) { ctx_.auth.phoneMemory().rememberIfPhone(t); });
    passwordField_ = new AppTextField(password_);
    passwordField_->setObjectName(QStringLiteral("signinPasswordField"));
    passwordField_->setLabel(QStringLiteral("رمز عبور"));
    passwordField_->setTextInputAction(AppTextInputAction::done);
    passwordField_->setAutofillHints({QStringLiteral("password")});
    passwordField_->setTextDirection(Qt::LeftToRight);
    authpage::addVisibilityToggle(passwordField_);
    passwordField_->setValidator(required);
    connect(passwordField_, &AppTextField::submitted, this, [this] {
        if (!loading_) common::spawn(submit(), QStringLiteral("signin submit"));
    });
    passwordColumn->addWidget(identifierField_);
    passwordColumn->addWidget(passwordField_);
    passwordPane_ = passwordPane;
    codePane_ = codePane;
    column->addWidget(passwordPane);
    column->addWidget(codePane);

    submit_ = new AppButton(QStringLiteral("دریافت کد"), AppButtonType::primary);
    submit_->setObjectName(QStringLiteral("signinSubmit"));
    connect(submit_, &AppButton::clicked, this, [this] {
        if (!loading_) common::spawn(submit(), QStringLiteral("signin submit"));
    });
    column->addWidget(submit_);
    auto *forgot = new AppButton(QStringLiteral("فراموشی رمز عبور"), AppButtonType::text);
    forgot->setObjectName(QStringLiteral("signinForgotPassword"));
    connect(forgot, &AppButton::clicked, this, [this] { goToForgotPassword(); });
    column->addWidget(forgot);

    AuthPageFrame::Params params;
    params.title = QStringLiteral("ورود به حساب");
    params.subtitle = QStringLiteral("جهت ورود، شماره موبایل خود را وارد کنید");
    params.form = form;
    params.router = authpage::router(ctx_);
    params.theme = authpage::themeControl(ctx_.theme);
    frame_ = new AuthPageFrame(params, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    refreshMode();
}

void SigninPage::paintEvent(QPaintEvent *) { authpage::paintScaffold(this); }

void SigninPage::setCodeMode(bool code) {
    if (code && phone_->text().trimmed().isEmpty()) {
        const QString candidate = AuthPhoneMemory::extractPhoneCandidate(identifier_->text());
        if (!candidate.isEmpty()) phone_->setText(candidate);
    }
    if (!code && identifier_->text().trimmed().isEmpty() && !phone_->text().trimmed().isEmpty())
        identifier_->setText(number_text::asEnglishDigits(phone_->text()));
    const bool changed = codeMode_ != code;
    codeMode_ = code;
    refreshMode();
    if (changed) crossFadeModes(code ? passwordPane_ : codePane_, code ? codePane_ : passwordPane_);
}

void SigninPage::crossFadeModes(QWidget *from, QWidget *to) {
    const int ms = appMotionDuration(this, 250);
    if (ms <= 0 || !isVisible()) return;
    QWidget *host = to->parentWidget();
    // The leaving fields as they were drawn, over the arriving ones.
    auto *leaving = new QLabel(host);
    leaving->setObjectName(QStringLiteral("signinModeLeaving"));
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->setPixmap(from->grab());
    leaving->setGeometry(from->geometry());
    leaving->show();
    leaving->raise();
    auto *outEffect = new QGraphicsOpacityEffect(leaving);
    leaving->setGraphicsEffect(outEffect);
    auto *out = new QPropertyAnimation(outEffect, "opacity", leaving);
    out->setDuration(ms);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    connect(out, &QPropertyAnimation::finished, leaving, &QObject::deleteLater);
    out->start();

    auto *inEffect = new QGraphicsOpacityEffect(to);
    inEffect->setOpacity(0.0);
    to->setGraphicsEffect(inEffect);
    auto *in = new QPropertyAnimation(inEffect, "opacity", inEffect);
    in->setObjectName(QStringLiteral("signinModeFade"));
    in->setDuration(ms);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    // Without the effect once shown, so the fields draw (and take focus rings) directly.
    connect(in, &QPropertyAnimation::finished, to, [to] { to->setGraphicsEffect(nullptr); });
    in->start();
}

void SigninPage::refreshMode() {
    // Only the current mode's fields take room.
    codePane_->setVisible(codeMode_);
    passwordPane_->setVisible(!codeMode_);
    codeTab_->setType(codeMode_ ? AppButtonType::primary : AppButtonType::outline);
    passwordTab_->setType(codeMode_ ? AppButtonType::outline : AppButtonType::primary);
    submit_->setText(codeMode_ ? QStringLiteral("دریافت کد") : QStringLiteral("ورود"));
    if (auto *subtitle = frame_->findChild<QLabel *>(QStringLiteral("auth_page_subtitle")))
        subtitle->setText(codeMode_ ? QStringLiteral("جهت ورود، شماره موبایل خود را وارد کنید")
                                    : QStringLiteral("ورود با نام کاربری و رمز عبور"));
}

void SigninPage::setLoading(bool loading) {
    loading_ = loading;
    submit_->setLoading(loading);
}

void SigninPage::setError(const QString &message) {
    error_ = message;
    bannerSlot_->setMessage(message);
}

QCoro::Task<void> SigninPage::submit() {
    QPointer<SigninPage> self(this);
    const bool valid = codeMode_
                           ? !phoneField_->validate().has_value()
                           : (!identifierField_->validate().has_value() & !passwordField_->validate().has_value());
    if (!valid || loading_) co_return;
    setLoading(true);
    setError({});
    std::optional<QString> token;
    std::vector<common::json::Json> vendors;
    try {
        if (codeMode_) {
            const QString phone = number_text::asEnglishDigits(phone_->text());
            ctx_.auth.phoneMemory().remember(phone);
            const OtpRequestResponse reply = co_await ctx_.repository.requestOtp(phone);
            if (self) {
                QUrlQuery q;
                q.addQueryItem(QStringLiteral("phone_number"), phone);
                q.addQueryItem(QStringLiteral("resend_in"), QString::number(reply.resendIn));
                q.addQueryItem(QStringLiteral("expires_in"), QString::number(reply.expiresIn));
                if (Router *router = authpage::router(ctx_))
                    router->go(QStringLiteral("/otp-verify?") + q.toString(QUrl::FullyEncoded));
            }
        } else {
            const QString identifier = number_text::asEnglishDigits(identifier_->text());
            ctx_.auth.phoneMemory().rememberIfPhone(identifier);
            const AuthSession session = co_await ctx_.repository.signinWithPassword(
                identifier, number_text::asEnglishDigits(password_->text()));
            co_await ctx_.auth.setSession(session);
        }
    } catch (const AppError &e) {
        if (self) {
            setError(e.message());
            if (e.hasAvailableVendors()) {
                token = e.temporaryToken();
                vendors = e.availableVendors();
            }
        }
    } catch (...) {
        if (self) setLoading(false);
        throw;
    }
    if (self && !vendors.empty()) co_await chooseVendor(token, vendors);
    if (self) setLoading(false);
}

QCoro::Task<void> SigninPage::chooseVendor(std::optional<QString> token, std::vector<common::json::Json> vendors) {
    QPointer<SigninPage> self(this);
    const auto chosen = co_await VendorSelectionBottomSheet::show(this, vendors);
    if (!chosen || !self) co_return;
    setLoading(true);
    setError({});
    try {
        AuthSession session;
        if (token && !token->isEmpty())
            session = co_await ctx_.repository.selectVendor(*token, *chosen);
        else
            session =
                co_await ctx_.repository.signinWithPassword(number_text::asEnglishDigits(identifier_->text()),
                                                            number_text::asEnglishDigits(password_->text()), *chosen);
        co_await ctx_.auth.setSession(session);
    } catch (const AppError &e) {
        if (self) setError(e.message());
    } catch (...) {
        // The button must not stay busy behind a failure handled elsewhere.
        if (self) setLoading(false);
        throw;
    }
    if (self) setLoading(false);
}

void SigninPage::goToForgotPassword() {
    if (ctx_.tracker) ctx_.tracker->trackClick(QStringLiteral("open_forgot_password"), QStringLiteral("auth_action"));
    const QString first = codeMode_ ? phone_->text() : identifier_->text();
    const QString second = codeMode_ ? identifier_->text() : phone_->text();
    QString candidate = AuthPhoneMemory::extractPhoneCandidate(number_text::asEnglishDigits(first));
    if (candidate.isEmpty()) candidate = AuthPhoneMemory::extractPhoneCandidate(number_text::asEnglishDigits(second));
    if (candidate.isEmpty()) candidate = ctx_.auth.phoneMemory().value();
    Router *router = authpage::router(ctx_);
    if (!router) return;
    if (candidate.isEmpty()) {
        router->go(QStringLiteral("/forgot-password"));
        return;
    }
    ctx_.auth.phoneMemory().remember(candidate);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("phone_number"), candidate);
    router->go(QStringLiteral("/forgot-password?") + q.toString(QUrl::FullyEncoded));
}

} // namespace qiro::app
