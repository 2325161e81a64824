/*
 * Checks the five-digit sign-in code, stores the session and opens onboarding or the dashboard.
 * Two countdowns rule the page: one holds back the resend button, the other closes the input and
 * the submit button when the code expires. Event handlers and coroutines change the state members
 * and then call refresh, which carries them to the widgets. When the cloud answers with a list of
 * vendors, submit hands over to chooseVendor, which finishes the sign-in with the chosen one. Each
 * coroutine checks a QPointer before touching the page's widgets after a wait.
 */
#include "features/auth/presentation/otp_verify_page.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/theme_controller.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_page_parts.h"
#include "features/auth/presentation/vendor_selection_sheet.h"
#include "features/auth/state/auth_controller.h"
#include "shared/components/auth_page_frame.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace qiro::app {

namespace {

// A missing or non-numeric value gives the fallback: "resend_in=abc" yields 60 in fromState. A
// negative number parses and is kept; the countdowns treat it as already finished.
int queryInt(const RouteMatch &m, const char *key, int fallback) {
    bool ok = false;
    const int v = m.query.queryItemValue(QString::fromLatin1(key)).toInt(&ok, 10);
    return ok ? v : fallback;
}

std::optional<QString> fieldError(const AppError &e, const char *field) {
    return e.errors()[QString::fromLatin1(field)];
}

} // namespace

OtpVerifyPage *OtpVerifyPage::fromState(AuthPageContext context, const RouteMatch &m) {
    return new OtpVerifyPage(std::move(context), m.query.queryItemValue(QStringLiteral("phone_number")),
                             queryInt(m, "resend_in", 60), queryInt(m, "expires_in", 300));
}

// Below one second the label has no countdown, the same limit at which refresh enables the button.
QString OtpVerifyPage::resendLabel(int seconds) {
    if (seconds < 1) return QStringLiteral("دریافت مجدد کد");
    return QStringLiteral("دریافت مجدد کد (") + AppDateFormatter::formatTimerSeconds(seconds) + u')';
}

OtpVerifyPage::OtpVerifyPage(AuthPageContext context, QString phoneNumber, int resendIn, int expiresIn, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), phone_(std::move(phoneNumber)) {
    setObjectName(QStringLiteral("otpVerifyPage"));
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppSpacing::ml);
    bannerSlot_ = new AuthErrorSlot(QStringLiteral("otpErrorBanner"));
    column->addWidget(bannerSlot_);
    inputSlot_ = new QWidget;
    new QVBoxLayout(inputSlot_);
    inputSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(inputSlot_);
    codeErrorLabel_ =
        new ThemedLabel(QString(), AppTypography::font(13), [](const ThemeData &t) { return t.colors.error; });
    codeErrorLabel_->setObjectName(QStringLiteral("otpCodeError"));
    codeErrorLabel_->setAlignment(Qt::AlignCenter);
    codeErrorLabel_->hide();
    column->addWidget(codeErrorLabel_);
    submit_ = new AppButton(QStringLiteral("تایید و ادامه"), AppButtonType::primary);
    submit_->setObjectName(QStringLiteral("otpSubmit"));
    connect(submit_, &AppButton::clicked, this, [this] {
        if (!loading_) common::spawn(submit(), QStringLiteral("otp submit"));
    });
    column->addWidget(submit_);
    resend_ = new AppButton(resendLabel(resendIn), AppButtonType::outline);
    resend_->setObjectName(QStringLiteral("otpResend"));
    connect(resend_, &AppButton::clicked, this, [this] { common::spawn(resendOtp(), QStringLiteral("otp resend")); });
    column->addWidget(resend_);
    auto *wrong = new AppButton(QStringLiteral("آیا شماره را اشتباه وارد کرده‌اید؟"),
                                AppButtonType::text);
    wrong->setObjectName(QStringLiteral("otpWrongNumber"));
    connect(wrong, &AppButton::clicked, this, [this] {
        if (Router *r = authpage::router(ctx_)) r->go(QStringLiteral("/signin"));
    });
    column->addWidget(wrong);

    AuthPageFrame::Params params;
    params.title = QStringLiteral("تایید کد");
    params.subtitle = QStringLiteral("کد ارسال شده به ") + MoneyFormatter::convertEnglishToPersianNumbers(phone_) +
                      QStringLiteral(" را وارد کنید.");
    params.form = form;
    params.showBack = true;
    params.fallbackPath = QStringLiteral("/signin");
    params.router = authpage::router(ctx_);
    params.theme = authpage::themeControl(ctx_.theme);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthPageFrame(params, this));

    // The input must exist before startTimers, because that ends in refresh, which uses input_
    // without a null check.
    replaceInput();
    startTimers(resendIn, expiresIn);
    if (!phone_.trimmed().isEmpty()) ctx_.auth.phoneMemory().remember(phone_);
}

OtpVerifyPage::~OtpVerifyPage() = default;

void OtpVerifyPage::paintEvent(QPaintEvent *) { authpage::paintScaffold(this); }

void OtpVerifyPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // A code typed as soon as the page opens goes into the boxes.
    QTimer::singleShot(0, this, [this] {
        if (input_) input_->setFocus(Qt::OtherFocusReason);
    });
}

// Starts a new code with fresh boxes instead of clearing the old ones. resendOtp raises
// inputGeneration_ first, so the old and new widgets differ in name while both exist.
void OtpVerifyPage::replaceInput() {
    // deleteLater leaves the old widget alive until control returns to the event loop, so a signal
    // it is still sending can finish.
    if (input_) input_->deleteLater();
    input_ = new OtpInputWidget(5, inputSlot_);
    input_->setObjectName(QStringLiteral("otp_input_%1").arg(inputGeneration_));
    inputSlot_->layout()->addWidget(input_);
    inputSlot_->layout()->setAlignment(input_, Qt::AlignHCenter);
    // False during construction, when showEvent sets the focus instead.
    if (isVisible()) input_->setFocus(Qt::OtherFocusReason);
    connect(input_, &OtpInputWidget::changed, this, [this] {
        // Editing the code lifts the refusal that submit would otherwise keep enforcing.
        if (codeError_) {
            codeError_.reset();
            refresh();
        }
    });
    connect(input_, &OtpInputWidget::completed, this, [this] {
        // The last digit submits by itself, but not after expiry or during a running request.
        if (expireSeconds_ > 0 && !loading_) common::spawn(submit(), QStringLiteral("otp submit"));
    });
}

void OtpVerifyPage::startTimers(int resend, int expire) {
    // The old timers go first, so none of their ticks can shorten the new countdowns.
    resendTimer_.reset();
    expireTimer_.reset();
    resendSeconds_ = resend;
    expireSeconds_ = expire;
    // `seconds` is bound to a member, so the callback counts down the page's own value. From 1,
    // the first tick reaches 0 and refreshes; the next finds 0 and stops the timer.
    const auto makeTimer = [this](int &seconds) {
        auto timer = ctx_.clock.createTimer();
        common::Timer *raw = timer.get();
        raw->onTimeout([this, raw, &seconds] {
            if (seconds < 1) {
                raw->stop();
                return;
            }
            --seconds;
            refresh();
        });
        raw->start(1000ms);
        return timer;
    };
    resendTimer_ = makeTimer(resendSeconds_);
    expireTimer_ = makeTimer(expireSeconds_);
    // Shows the new values at once instead of after the first second.
    refresh();
}

// The one place that turns state into widget state, apart from the banner, which setError updates
// directly. Call it after changing a countdown, a busy flag or codeError_.
void OtpVerifyPage::refresh() {
    input_->setInputEnabled(expireSeconds_ > 0);
    input_->setError(codeError_.has_value());
    codeErrorLabel_->setText(codeError_.value_or(QString()));
    codeErrorLabel_->setVisible(codeError_.has_value());
    submit_->setEnabled(expireSeconds_ >= 1);
    submit_->setLoading(loading_);
    resend_->setLoading(resending_);
    resend_->setText(resendLabel(resendSeconds_));
    resend_->setEnabled(!resending_ && resendSeconds_ < 1);
}

void OtpVerifyPage::setError(const QString &message) {
    error_ = message;
    bannerSlot_->setMessage(message);
}

void OtpVerifyPage::goNext(const AuthSession &session) {
    if (Router *r = authpage::router(ctx_))
        r->go(session.onboardingRequired ? QStringLiteral("/onboarding") : QStringLiteral("/dashboard"));
}

// Sends the code, with a vendor when chooseVendor calls it again without a token. Success
// navigates; failure fills the banner or the code error, and may lead to the vendor choice.
QCoro::Task<void> OtpVerifyPage::submit(std::optional<QString> vendorId) {
    QPointer<OtpVerifyPage> self(this);
    const QString code = input_->text().trimmed();
    // The form's check: a code the cloud refused stays refused until it is changed.
    if (codeError_) {
        refresh();
        co_return;
    }
    if (code.size() < 5) {
        codeError_ = QStringLiteral("کد تایید ۵ رقمی الزامی است.");
        refresh();
        co_return;
    }
    loading_ = true;
    codeError_.reset();
    setError({});
    refresh();
    // Filled in the handler and used after it, since C++ does not allow co_await inside a catch
    // block.
    std::optional<QString> token;
    std::vector<common::json::Json> vendors;
    try {
        const AuthSession session = co_await ctx_.repository.verifySigninOtp(code, phone_, vendorId);
        // The session is set before leaving, so the next page opens with it; a failure here is
        // handled like one of the verification.
        co_await ctx_.auth.setSession(session);
        if (self) goNext(session);
    } catch (const AppError &e) {
        if (self) {
            const auto codeField = fieldError(e, "code");
            // An error on "code" shows only under the boxes. A rate limit without one, such as
            // status 429, shows in both places, and its codeError_ blocks another submit until the
            // code is edited.
            if (!codeField) setError(e.message());
            if (codeField)
                codeError_ = codeField;
            else if (e.code() == AppErrorCode::rateLimited || e.statusCode() == 429)
                codeError_ = e.message();
            vendors = e.availableVendors();
            token = e.temporaryToken();
        }
    } catch (const std::exception &e) {
        // userMessage keeps a library's English words off the banner.
        if (self) setError(QStringLiteral("خطایی در تایید کد رخ داد: ") + userMessage(e));
    }
    if (!self) co_return;
    loading_ = false;
    refresh();
    // The choice opens only after loading has ended, so the page is not busy behind the sheet.
    if (!vendors.empty()) co_await chooseVendor(token, vendors);
}

QCoro::Task<void> OtpVerifyPage::chooseVendor(std::optional<QString> token, std::vector<common::json::Json> vendors) {
    QPointer<OtpVerifyPage> self(this);
    const auto chosen = co_await VendorSelectionBottomSheet::show(this, vendors);
    // Closing the sheet without a choice leaves the page as it was.
    if (!chosen || !self) co_return;
    // Without a temporary token the vendor cannot be selected separately, so the code is verified
    // again together with the chosen vendor.
    if (!token || token->isEmpty()) {
        co_await submit(*chosen);
        co_return;
    }
    loading_ = true;
    codeError_.reset();
    setError({});
    refresh();
    try {
        const AuthSession session = co_await ctx_.repository.selectVendor(*token, *chosen);
        co_await ctx_.auth.setSession(session);
        if (self) goNext(session);
    } catch (const AppError &e) {
        if (self) {
            setError(e.message());
            codeError_ = fieldError(e, "code");
        }
    } catch (const std::exception &e) {
        if (self) setError(QStringLiteral("خطایی در انتخاب سازمان رخ داد: ") + userMessage(e));
    }
    if (!self) co_return;
    loading_ = false;
    refresh();
}

// Requests a new code once the countdown is over. Success replaces the input and restarts both
// countdowns from the reply; the remaining validity of an old code is dropped.
QCoro::Task<void> OtpVerifyPage::resendOtp() {
    QPointer<OtpVerifyPage> self(this);
    if (resendSeconds_ >= 1) co_return;
    resending_ = true;
    codeError_.reset();
    setError({});
    refresh();
    std::optional<QString> notice;
    try {
        const OtpRequestResponse reply = co_await ctx_.repository.requestOtp(phone_);
        if (self) {
            ++inputGeneration_;
            replaceInput();
            startTimers(reply.resendIn, reply.expiresIn);
            notice = QStringLiteral("کد جدید ارسال شد.");
        }
    } catch (const AppError &e) {
        if (self) {
            // A refusal with a wait restarts only the resend countdown in effect: with a wait of
            // 30 and 200 seconds of validity left, the timers start at 30 and 200.
            if (const auto wait = e.retryAfter(); wait && *wait > 0)
                startTimers(static_cast<int>(*wait), expireSeconds_);
            notice = fieldError(e, "phone_number").value_or(e.message());
        }
    } catch (...) {
        if (self) {
            resending_ = false;
            refresh();
        }
        throw;
    }
    if (!self) co_return;
    resending_ = false;
    refresh();
    if (notice) QiroToast::showMinimal(*notice, this, 4s);
}

} // namespace qiro::app
