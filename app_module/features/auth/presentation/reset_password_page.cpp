#include "features/auth/presentation/reset_password_page.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_page_parts.h"
#include "features/auth/state/auth_controller.h"
#include "shared/components/app_text_field.h"
#include "shared/components/auth_page_frame.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

using authpage::withPhone;

namespace {

const char *const kFields[] = {"phone_number", "token", "password", "password_confirmation"};

// The note shown right after a recovery request: a check and one line, in
// the success colour.
class RequestNotice : public QWidget {
public:
    explicit RequestNotice(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("resetRequestNotice"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::card());
        row->setSpacing(AppSpacing::m);
        row->addSpacing(20);
        text_ = new QLabel(QStringLiteral(
            "درخواست بازیابی رمز ثبت شد. کد ارسال‌شده و رمز عبور جدید را وارد کنید."));
        text_->setWordWrap(true);
        text_->setFont(AppTypography::font(13, QFont::Medium));
        followThemeOf(text_, [label = text_](const ThemeData &t) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, t.status.active);
            label->setPalette(pal);
        });
        row->addWidget(text_, 1);
    }
    QString text() const { return text_->text(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = AppTheme::of(this).status.active;
        const QColor fill = withOpacity(tone, 0.10);
        const QColor border = withOpacity(tone, 0.35);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF icon(rtl ? width() - 12 - 20 : 12, (height() - 20) / 2.0, 20, 20);
        AppIcons::paint(p, AppIcon::checkCircleOutline, icon, tone, rtl);
    }

private:
    QLabel *text_;
};

// A handset outline: the read-only phone field's leading mark.
class PhoneMark : public QWidget {
public:
    PhoneMark() { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = AppTheme::of(this).colors.onSurfaceVariant;
        p.setPen(QPen(c, 1.6));
        p.setBrush(Qt::NoBrush);
        const QRectF body(7, 3, 10, 18);
        p.drawRoundedRect(body, 2.5, 2.5);
        p.drawLine(QPointF(10.5, 18), QPointF(13.5, 18));
    }
};

AppTextField *passwordInput(AppTextController *controller, const QString &name, const QString &label,
                            AppTextInputAction action) {
    auto *field = new AppTextField(controller);
    field->setObjectName(name);
    field->setLabel(label);
    field->setTextInputAction(action);
    field->setAutofillHints({QStringLiteral("newPassword")});
    field->setTextDirection(Qt::LeftToRight);
    authpage::addVisibilityToggle(field);
    return field;
}

} // namespace

QString ResetPasswordPage::pageKey(ResetPasswordEntrySource source, const QString &phone) {
    return QStringLiteral("reset_password_") + entrySourceName(source) + u'_' + phone;
}

std::optional<QString> ResetPasswordPage::validatePassword(const QString &password) {
    if (auto e = authpage::required(password)) return e;
    if (password.trimmed().size() < 8) return QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد.");
    return std::nullopt;
}

std::optional<QString> ResetPasswordPage::validatePasswordConfirmation(const QString &confirmation,
                                                                       const QString &password) {
    if (auto e = authpage::required(confirmation)) return e;
    if (number_text::asEnglishDigits(confirmation) != number_text::asEnglishDigits(password))
        return QStringLiteral("تکرار رمز عبور با رمز عبور جدید مطابقت ندارد.");
    return std::nullopt;
}

ResetPasswordPage *ResetPasswordPage::fromState(AuthPageContext context, const RouteMatch &match,
                                                std::optional<ResetPasswordRouteExtra> extra) {
    const ResetPasswordEntrySource source = extra ? extra->source : ResetPasswordEntrySource::direct;
    QString phone = extra ? extra->phoneNumber.trimmed() : QString();
    if (phone.isEmpty()) phone = match.query.queryItemValue(QStringLiteral("phone_number")).trimmed();
    return new ResetPasswordPage(std::move(context), phone, source);
}

ResetPasswordPage::ResetPasswordPage(AuthPageContext context, const QString &phoneNumber,
                                     ResetPasswordEntrySource source, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), source_(source) {
    QString start = phoneNumber.trimmed();
    if (start.isEmpty()) start = ctx_.auth.phoneMemory().value();
    setObjectName(pageKey(source_, phoneNumber.trimmed()));
    phone_ = new AppTextController(start, this);
    code_ = new AppTextController(QString(), this);
    password_ = new AppTextController(QString(), this);
    confirmation_ = new AppTextController(QString(), this);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppSpacing::ml);
    banner_ = new AuthErrorSlot(QStringLiteral("resetErrorBanner"));
    column->addWidget(banner_);
    notice_ = new RequestNotice;
    column->addWidget(notice_);

    phoneField_ = new AppTextField(phone_);
    phoneField_->setObjectName(QStringLiteral("resetPhoneField"));
    phoneField_->setLabel(QStringLiteral("شماره موبایل"));
    phoneField_->setReadOnly(true);
    phoneField_->setPrefixWidget(new PhoneMark);
    phoneField_->setKeyboardType(AppKeyboardType::phone);
    phoneField_->setTextInputAction(AppTextInputAction::next);
    phoneField_->setTextDirection(Qt::LeftToRight);
    phoneField_->setValidator(authpage::required);
    column->addWidget(phoneField_);

    codeField_ = new AppTextField(code_);
    codeField_->setObjectName(QStringLiteral("resetCodeField"));
    codeField_->setLabel(QStringLiteral("کد بازیابی"));
    codeField_->setTextInputAction(AppTextInputAction::next);
    codeField_->setConvertDigitsToEnglish(true);
    codeField_->setTextDirection(Qt::LeftToRight);
    codeField_->setValidator(authpage::required);
    column->addWidget(codeField_);

    passwordField_ = passwordInput(password_, QStringLiteral("resetPasswordField"), QStringLiteral("رمز عبور جدید"),
                                   AppTextInputAction::next);
    passwordField_->setValidator(&ResetPasswordPage::validatePassword);
    column->addWidget(passwordField_);
    confirmationField_ = passwordInput(confirmation_, QStringLiteral("resetConfirmationField"),
                                       QStringLiteral("تکرار رمز عبور جدید"), AppTextInputAction::done);
    confirmationField_->setValidator(
        [this](const QString &text) { return validatePasswordConfirmation(text, password_->text()); });
    column->addWidget(confirmationField_);
    connect(confirmationField_, &AppTextField::submitted, this, [this] {
        if (!loading_) common::spawn(submit(), QStringLiteral("reset password submit"));
    });
    connect(codeField_, &AppTextField::changed, this, [this] { clearFieldError(QStringLiteral("token")); });
    connect(passwordField_, &AppTextField::changed, this, [this] { clearFieldError(QStringLiteral("password")); });
    connect(confirmationField_, &AppTextField::changed, this,
            [this] { clearFieldError(QStringLiteral("password_confirmation")); });

    submit_ = new AppButton(QStringLiteral("ثبت رمز جدید"), AppButtonType::primary);
    submit_->setObjectName(QStringLiteral("resetSubmit"));
    connect(submit_, &AppButton::clicked, this, [this] {
        if (!loading_) common::spawn(submit(), QStringLiteral("reset password submit"));
    });
    column->addWidget(submit_);

    frame_ = new AuthPageFrame(authpage::frameParams(ctx_, QStringLiteral("بازنشانی رمز عبور"),
                                                     QStringLiteral("کد بازیابی و رمز عبور جدید را وارد کنید."), form),
                               this);
    authpage::backTo(frame_, ctx_, [this] { return fallbackPath(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    refreshNotice();

    QPointer<ResetPasswordPage> self(this);
    QTimer::singleShot(0, this, [self, start] {
        if (!self) return;
        if (!start.isEmpty()) self->ctx_.auth.phoneMemory().remember(start);
        if (self->ctx_.tracker) {
            common::json::Json meta = common::json::Json::object();
            meta["entry_source"] = entrySourceName(self->source_).toStdString();
            self->ctx_.tracker->trackView(QStringLiteral("reset_password"), QStringLiteral("auth_screen"), meta);
        }
    });
}

void ResetPasswordPage::paintEvent(QPaintEvent *) { authpage::paintScaffold(this); }

QString ResetPasswordPage::errorMessage() const { return banner_->message(); }

bool ResetPasswordPage::showsNotice() const { return !notice_->isHidden(); }

QString ResetPasswordPage::fallbackPath() const {
    const bool fromForgot =
        source_ == ResetPasswordEntrySource::forgotSubmit || source_ == ResetPasswordEntrySource::existingCode;
    return withPhone(fromForgot ? QStringLiteral("/forgot-password") : QStringLiteral("/signin"),
                     number_text::asEnglishDigits(phone_->text()));
}

void ResetPasswordPage::refreshNotice() {
    notice_->setVisible(source_ == ResetPasswordEntrySource::forgotSubmit && banner_->message().isEmpty());
}

void ResetPasswordPage::setLoading(bool loading) {
    loading_ = loading;
    submit_->setLoading(loading);
}

void ResetPasswordPage::setError(const QString &message) {
    banner_->setMessage(message);
    refreshNotice();
}

void ResetPasswordPage::setFieldErrors(QMap<QString, QString> errors) {
    fieldErrors_ = std::move(errors);
    const auto shown = [this](const char *key) -> std::optional<QString> {
        const auto it = fieldErrors_.constFind(QString::fromLatin1(key));
        if (it == fieldErrors_.constEnd()) return std::nullopt;
        return *it;
    };
    phoneField_->setErrorText(shown("phone_number"));
    codeField_->setErrorText(shown("token"));
    passwordField_->setErrorText(shown("password"));
    confirmationField_->setErrorText(shown("password_confirmation"));
}

void ResetPasswordPage::clearFieldError(const QString &field) {
    if (!fieldErrors_.contains(field)) return;
    QMap<QString, QString> copy = fieldErrors_;
    copy.remove(field);
    setFieldErrors(std::move(copy));
}

QCoro::Task<void> ResetPasswordPage::submit() {
    QPointer<ResetPasswordPage> self(this);
    if (loading_) co_return;
    // Every field shows its message, not only the first that fails.
    bool valid = true;
    for (AppTextField *f : {phoneField_, codeField_, passwordField_, confirmationField_})
        valid = !f->validate().has_value() && valid;
    if (!valid) co_return;
    setLoading(true);
    setError({});
    setFieldErrors({});
    const QString phone = number_text::asEnglishDigits(phone_->text());
    ctx_.auth.phoneMemory().remember(phone);
    InteractionTracker *tracker = ctx_.tracker;
    try {
        co_await ctx_.repository.resetPassword(number_text::asEnglishDigits(password_->text()),
                                               number_text::asEnglishDigits(confirmation_->text()), phone,
                                               number_text::asEnglishDigits(code_->text()));
        if (tracker)
            tracker->trackAction(QStringLiteral("password_reset_completed"), QStringLiteral("reset_password"),
                                 QStringLiteral("auth"));
        if (self) {
            QiroToast::showSuccess(
                this,
                QStringLiteral(
                    "رمز عبور جدید با موفقیت ثبت شد. اکنون می‌توانید وارد شوید."),
                QStringLiteral("موفقیت"));
            if (Router *r = authpage::router(ctx_)) r->go(withPhone(QStringLiteral("/signin"), phone));
        }
    } catch (const AppError &e) {
        if (self) {
            QMap<QString, QString> errors;
            for (const auto &[field, message] : e.errors().entries())
                errors.insert(field, message);
            bool forAField = false;
            for (const char *key : kFields)
                forAField = forAField || errors.contains(QString::fromLatin1(key));
            setFieldErrors(std::move(errors));
            if (!forAField) setError(e.message());
        }
    } catch (const std::exception &) {
        if (self) setError(QStringLiteral("خطا در بازنشانی رمز عبور"));
    }
    if (self) setLoading(false);
}

} // namespace qiro::app
