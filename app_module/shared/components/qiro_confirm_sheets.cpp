#include "shared/components/qiro_confirm_sheets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/otp_input_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

common::Clock *gOtpClock = nullptr;
common::Clock &otpClock() { return gOtpClock ? *gOtpClock : common::systemClock(); }

class IconLabel : public QWidget {
public:
    IconLabel(AppIcon icon, int size, ThemedLabel::ColorRole color, QWidget *p)
        : QWidget(p), icon_(icon), color_(std::move(color)) {
        setFixedSize(size, size);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        AppIcons::paint(p, icon_, rect(), color_(AppTheme::of(this)));
    }

private:
    AppIcon icon_;
    ThemedLabel::ColorRole color_;
};

QWidget *buttonRow(QWidget *first, QWidget *second) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::md);
    // Each button at least as wide as its label: equal stretch cut a long
    // label ("خروج به داشبورد") to an ellipsis beside a short one.
    for (QWidget *b : {first, second}) {
        if (!b) continue;
        b->setSizePolicy(QSizePolicy::Expanding, b->sizePolicy().verticalPolicy());
        b->setMinimumWidth(b->sizeHint().width());
        l->addWidget(b);
    }
    return w;
}

void popWith(QWidget *from, QVariant v) {
    if (auto *r = QiroModalRoute::of(from)) r->pop(std::move(v));
}

} // namespace

// ---- Confirm and warning sheets --------------------------------------------------

QiroBottomSheet *QiroConfirmBottomSheet::build(QString confirmLabel, QString message, QString title,
                                               QString cancelLabel, bool isDanger) {
    QiroBottomSheet::Params p;
    p.title = title;
    auto *head =
        new ThemedLabel(title, AppTypography::font(22, 700),
                        isDanger ? ThemedLabel::ColorRole(roles::error) : ThemedLabel::ColorRole(roles::onSurface));
    auto *msg = new ThemedLabel(message, AppTypography::font(14), roles::onSurface);
    auto *spacer = new QWidget;
    spacer->setFixedHeight(8);
    p.children = {head, spacer, msg};
    auto *cancel = new AppButton(cancelLabel, AppButtonType::outline);
    cancel->setObjectName(QStringLiteral("qiro_confirm_cancel"));
    auto *confirm = new AppButton(confirmLabel, isDanger ? AppButtonType::danger : AppButtonType::primary);
    confirm->setObjectName(QStringLiteral("qiro_confirm_ok"));
    QObject::connect(cancel, &QAbstractButton::clicked, cancel, [cancel] { popWith(cancel, false); });
    QObject::connect(confirm, &QAbstractButton::clicked, confirm, [confirm] { popWith(confirm, true); });
    p.footer = buttonRow(cancel, confirm);
    return new QiroBottomSheet(std::move(p));
}

QCoro::Task<bool> QiroConfirmBottomSheet::show(QWidget *context, QString confirmLabel, QString message, QString title,
                                               QString cancelLabel, bool isDanger) {
    auto builder = [=] { return build(confirmLabel, message, title, cancelLabel, isDanger); };
    const auto r = co_await QiroBottomSheet::show(context, builder);
    co_return r && r->toBool();
}

QiroBottomSheet *QiroWarningBottomSheet::build(QString message) {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("دسترسی ندارید");
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, AppSpacing::sm);
    rl->setSpacing(AppSpacing::sm);
    rl->addWidget(new IconLabel(AppIcon::warningRounded, 28, roles::onSurfaceVariant, row));
    rl->addWidget(new ThemedLabel(QStringLiteral("دسترسی ندارید"), AppTypography::font(16, 700), roles::onSurface, row),
                  1);
    auto *msg = new ThemedLabel(message, AppTypography::font(14), roles::onSurfaceVariant);
    msg->setLineHeight(1.6);
    p.children = {row, msg};
    auto *ok = new AppButton(QStringLiteral("متوجه شدم"), AppButtonType::primary);
    QObject::connect(ok, &QAbstractButton::clicked, ok, [ok] {
        if (auto *r = QiroModalRoute::of(ok)) r->pop();
    });
    p.footer = ok;
    return new QiroBottomSheet(std::move(p));
}

QCoro::Task<void> QiroWarningBottomSheet::show(QWidget *context, QString message) {
    // Named first: a capturing lambda temporary in a co_await expression is
    // destroyed twice by GCC 12.
    auto builder = [message] { return build(message); };
    co_await QiroBottomSheet::show(context, builder);
}

// ---- OtpInputWidget --------------------------------------------------------------

namespace {
// Takes the input (typing, paste, the context menu) without drawing anything:
// the boxes below draw the digits. The app's stock-widget styling would
// otherwise give it a visible frame and text.
class HiddenLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *) override {}
};
} // namespace

OtpInputWidget::OtpInputWidget(int length, QWidget *parent) : QWidget(parent), length_(length) {
    // A code reads the same in both directions: boxes and field run left to right.
    setLayoutDirection(Qt::LeftToRight);
    edit_ = new HiddenLineEdit(this);
    edit_->setObjectName(QStringLiteral("otp_input_edit"));
    edit_->setFrame(false);
    // No setMaxLength: the line edit would cut a pasted SMS before the
    // formatter could pick the code out of it; the formatter keeps 5 digits.
    edit_->setInputMethodHints(Qt::ImhDigitsOnly);
    edit_->installEventFilter(this);
    LineEditFormatterBinding::attach(edit_, std::make_shared<OtpInputFormatter>(length));
    // The plain length limit, after the formatter (connected after it).
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        if (edit_->text().size() > length_) edit_->setText(edit_->text().left(length_));
    });
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString &t) {
        update();
        emit changed(t);
        if (t.size() == length_) emit completed(t);
    });
    connect(edit_, &QLineEdit::cursorPositionChanged, this, [this] { update(); });
    setFixedHeight(52);
    setMinimumWidth(length * 44 + (length - 1) * 8);
    setFocusProxy(edit_);
    startListening();
}

OtpInputWidget::~OtpInputWidget() { stopListening(); }

void OtpInputWidget::setText(const QString &t) { edit_->setText(t.left(length_)); }

void OtpInputWidget::setInputEnabled(bool e) {
    const bool was = edit_->isEnabled();
    edit_->setEnabled(e);
    if (e && !was)
        startListening();
    else if (!e && was)
        stopListening();
    update();
}

bool OtpInputWidget::isListening() const { return sms_ && sms_->isListening(); }

void OtpInputWidget::startListening() {
    if (!sms_) sms_ = std::make_unique<SmsAutofillService>();
    QPointer<OtpInputWidget> self(this);
    common::spawn(sms_->startListening([self](QString code) {
        if (self) self->receiveCode(code);
    }),
                  QStringLiteral("[OtpInputWidget] sms listen"));
}

void OtpInputWidget::stopListening() {
    if (sms_ && sms_->isListening()) common::spawn(sms_->stopListening(), QStringLiteral("[OtpInputWidget] sms stop"));
}

void OtpInputWidget::receiveCode(const QString &code) {
    if (!edit_->isEnabled()) return;
    edit_->setText(code.left(length_));
    edit_->setCursorPosition(int(edit_->text().size()));
}

void OtpInputWidget::resizeEvent(QResizeEvent *) { edit_->setGeometry(rect()); }

void OtpInputWidget::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The code box takes the focus when it comes into view, so a typed or
    // pasted code lands in it; a window shown again keeps its own focus.
    if (e->spontaneous()) return;
    QPointer<QLineEdit> edit(edit_);
    QMetaObject::invokeMethod(
        this,
        [edit] {
            if (edit && edit->isVisible() && edit->isEnabled()) edit->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void OtpInputWidget::mousePressEvent(QMouseEvent *) { edit_->setFocus(); }

bool OtpInputWidget::eventFilter(QObject *o, QEvent *e) {
    if (o == edit_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(o, e);
}

int OtpInputWidget::activeBox() const {
    const int n = int(edit_->text().size());
    return edit_->hasFocus() && n < length_ ? n : -1;
}

QRectF OtpInputWidget::boxRect(int i) const {
    const qreal boxW = 44, gap = length_ > 1 ? (width() - length_ * boxW) / (length_ - 1) : 0;
    return QRectF(i * (boxW + gap) + 1, 1, boxW - 2, 50);
}

void OtpInputWidget::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = edit_->text();
    const int active = activeBox();
    for (int i = 0; i < length_; ++i) {
        const QRectF r = boxRect(i);
        QPainterPath path;
        path.addRoundedRect(r, 12, 12);
        const QColor fill =
            t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
        p.fillPath(path, withOpacity(fill, 0.3));
        QColor border;
        if (error_)
            border = t.colors.error;
        else if (i == active)
            border = t.colors.primary;
        else if (i < text.size())
            border = withOpacity(t.colors.primary, 0.7);
        else
            border = t.colors.outlineVariant;
        p.setPen(QPen(border, error_ || i == active ? 2.0 : 1.5));
        p.drawPath(path);
        if (i < text.size()) {
            p.setFont(AppTypography::figures(20, 700));
            p.setPen(t.colors.onSurface);
            p.drawText(r, Qt::AlignCenter, text.mid(i, 1));
        }
    }
}

// ---- OtpConfirmBottomSheet ---------------------------------------------------------

void OtpConfirmBottomSheet::setClock(common::Clock *clock) { gOtpClock = clock; }

OtpConfirmBottomSheet::OtpConfirmBottomSheet(QString title, QString message, RequestCode request, VerifyCode verify,
                                             QString confirmLabel, QString cancelLabel, QWidget *parent)
    : QWidget(parent),
      title_(std::move(title)),
      message_(std::move(message)),
      confirmLabel_(std::move(confirmLabel)),
      cancelLabel_(std::move(cancelLabel)),
      request_(std::move(request)),
      verify_(std::move(verify)) {
    setObjectName(QStringLiteral("otp_confirm_bottom_sheet"));
    rebuild();
}

OtpConfirmBottomSheet::OtpConfirmBottomSheet(RequestCode request, VerifyCode verify, QWidget *parent)
    : OtpConfirmBottomSheet(
          QStringLiteral("حذف مجموعه"),
          QStringLiteral(
              "این اقدام غیرقابل بازگشت است. مجموعه و تمامی شعبه‌ها و منوهای آن پس از ۳ روز به صورت کامل حذف خواهند شد."),
          std::move(request), std::move(verify), QStringLiteral("تایید و ادامه"), QStringLiteral("انصراف"), parent) {}

OtpConfirmBottomSheet::~OtpConfirmBottomSheet() {
    if (timer_) timer_->stop();
}

int OtpConfirmBottomSheet::heightForWidth(int w) const { return sheet_ ? sheet_->heightForWidth(w) : 0; }
QSize OtpConfirmBottomSheet::sizeHint() const { return sheet_ ? sheet_->sizeHint() : QSize(); }
void OtpConfirmBottomSheet::resizeEvent(QResizeEvent *) {
    if (sheet_) sheet_->setGeometry(rect());
}

QString OtpConfirmBottomSheet::resendLabel() const {
    if (countdown_ < 1) return QStringLiteral("ارسال مجدد کد");
    return QStringLiteral("ارسال مجدد کد (") + AppDateFormatter::formatTimerSeconds(countdown_) + QStringLiteral(")");
}

namespace {
QWidget *gap(int h) {
    auto *w = new QWidget;
    w->setFixedHeight(h);
    return w;
}
QWidget *centred(QWidget *child) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child, 0, Qt::AlignHCenter);
    return w;
}
} // namespace

void OtpConfirmBottomSheet::rebuild() {
    QString keepCode = input_ ? input_->text() : QString();
    if (sheet_) sheet_->deleteLater(), sheet_->hide();
    input_ = nullptr;
    resendButton_ = nullptr;
    const ThemeData &theme = AppTheme::of(this);
    QiroBottomSheet::Params p;
    p.hideHeader = true;
    p.showFooter = false;
    cancel_ = new AppButton(step_ == 1 ? cancelLabel_ : QStringLiteral("انصراف"), AppButtonType::outline);
    cancel_->setObjectName(QStringLiteral("otp_cancel"));
    cancel_->setEnabled(!busy_);
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (!busy_) popWith(this, false);
    });
    // The error line: an 8 px gap and the text, only while there is an error.
    errorBox_ = new QWidget;
    auto *el = new QVBoxLayout(errorBox_);
    el->setContentsMargins(0, AppSpacing::sm, 0, 0);
    errorLabel_ = new ThemedLabel(error_, AppTypography::font(14), roles::error, errorBox_);
    errorLabel_->setObjectName(QStringLiteral("otp_error"));
    el->addWidget(errorLabel_);
    errorBox_->setVisible(!error_.isEmpty());
    if (step_ == 1) {
        p.title = title_;
        auto *head = new QWidget;
        auto *hl = new QHBoxLayout(head);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->setSpacing(AppSpacing::sm);
        hl->addWidget(new IconLabel(AppIcon::warningRounded, 28, roles::error, head));
        hl->addWidget(new ThemedLabel(title_, AppTypography::font(theme.text.titleLarge.font.pixelSize(), 700),
                                      roles::error, head),
                      1);
        auto *desc = new ThemedLabel(message_, theme.text.bodyMedium.font, roles::onSurfaceVariant);
        desc->setLineHeight(1.5);
        primary_ = new AppButton(confirmLabel_, AppButtonType::danger);
        connect(primary_, &QAbstractButton::clicked, this, [this] { confirmStep1(); });
        p.children = {head, gap(12), desc, errorBox_, gap(16), buttonRow(cancel_, primary_)};
    } else {
        p.title = QStringLiteral("تایید کد اساماس");
        auto *hint = new ThemedLabel(QStringLiteral("کد ۵ رقمی ارسال شده به شماره همراه خود را وارد کنید."),
                                     theme.text.bodyMedium.font, roles::onSurfaceVariant);
        input_ = new OtpInputWidget(5);
        input_->setText(keepCode);
        input_->setError(!error_.isEmpty());
        input_->setInputEnabled(!busy_);
        connect(input_, &OtpInputWidget::changed, this, [this](const QString &) {
            if (!error_.isEmpty()) setError(QString());
        });
        connect(input_, &OtpInputWidget::completed, this, [this](const QString &) { verify(); });
        errorLabel_->setAlignment(Qt::AlignHCenter);
        resendButton_ = new AppButton(resendLabel(), AppButtonType::text);
        resendButton_->setObjectName(QStringLiteral("otp_resend"));
        resendButton_->setEnabled(resendEnabled());
        connect(resendButton_, &QAbstractButton::clicked, this, [this] { resend(); });
        primary_ = new AppButton(QStringLiteral("تایید و حذف"), AppButtonType::danger);
        connect(primary_, &QAbstractButton::clicked, this, [this] { verify(); });
        p.children = {hint,
                      gap(16),
                      centred(input_),
                      errorBox_,
                      gap(12),
                      centred(resendButton_),
                      gap(12),
                      buttonRow(cancel_, primary_)};
    }
    primary_->setObjectName(QStringLiteral("otp_primary"));
    primary_->setLoading(busy_);
    sheet_ = new QiroBottomSheet(std::move(p), this);
    errorBox_->setVisible(!error_.isEmpty()); // the sheet shows every child it takes
    sheet_->setGeometry(rect());
    sheet_->show();
    if (input_) input_->edit()->setFocus();
    updateGeometry();
    if (auto *r = QiroModalRoute::of(this)) QCoreApplication::postEvent(r, new QEvent(QEvent::LayoutRequest));
}

void OtpConfirmBottomSheet::setBusy(bool b) {
    busy_ = b;
    if (cancel_) cancel_->setEnabled(!b);
    if (primary_) primary_->setLoading(b);
    if (input_) input_->setInputEnabled(!b);
    if (resendButton_ && step_ == 2) resendButton_->setEnabled(resendEnabled());
}

void OtpConfirmBottomSheet::setError(QString e) {
    error_ = std::move(e);
    if (errorLabel_) errorLabel_->setText(error_);
    if (errorBox_) errorBox_->setVisible(!error_.isEmpty());
    if (input_) input_->setError(!error_.isEmpty());
}

void OtpConfirmBottomSheet::startCountdown(int seconds) {
    if (timer_) timer_->stop();
    countdown_ = seconds;
    if (resendButton_ && step_ == 2) {
        resendButton_->setText(resendLabel());
        resendButton_->setEnabled(resendEnabled());
    }
    timer_ = otpClock().createTimer();
    connect(timer_.get(), &common::Timer::timeout, this, [this] {
        if (countdown_ < 1) {
            timer_->stop();
            return;
        }
        --countdown_;
        if (resendButton_ && step_ == 2) {
            resendButton_->setText(resendLabel());
            resendButton_->setEnabled(resendEnabled());
        }
    });
    timer_->start(std::chrono::seconds(1));
}

void OtpConfirmBottomSheet::confirmStep1() {
    if (busy_) return;
    common::spawn(runRequest(false), QStringLiteral("[OtpConfirmBottomSheet] request"));
}

void OtpConfirmBottomSheet::resend() {
    if (countdown_ >= 1 || busy_) return;
    common::spawn(runRequest(true), QStringLiteral("[OtpConfirmBottomSheet] resend"));
}

QCoro::Task<void> OtpConfirmBottomSheet::runRequest(bool fromResend) {
    QPointer<OtpConfirmBottomSheet> self(this);
    setBusy(true);
    setError(QString());
    try {
        const int seconds = co_await request_();
        if (!self) co_return;
        self->startCountdown(seconds > 0 ? seconds : 60);
        if (fromResend) {
            QiroToast::showInfo(QStringLiteral("کد جدید ارسال شد."), self);
        } else {
            self->step_ = 2;
            self->busy_ = false;
            self->rebuild();
        }
    } catch (const AppError &e) {
        if (self) self->setError(e.message());
    } catch (const std::exception &e) {
        if (self) self->setError(userMessage(e));
    }
    if (self) self->setBusy(false);
}

void OtpConfirmBottomSheet::verify() {
    const QString code = input_ ? input_->text().trimmed() : QString();
    if (code.size() <= 4 || busy_) return;
    common::spawn(runVerify(code), QStringLiteral("[OtpConfirmBottomSheet] verify"));
}

QCoro::Task<void> OtpConfirmBottomSheet::runVerify(QString code) {
    QPointer<OtpConfirmBottomSheet> self(this);
    setBusy(true);
    setError(QString());
    try {
        co_await verify_(code);
        if (self) popWith(self, true);
    } catch (const AppError &e) {
        if (self) {
            self->setBusy(false);
            self->setError(e.message());
        }
    } catch (const std::exception &e) {
        if (self) {
            self->setBusy(false);
            self->setError(userMessage(e));
        }
    }
}

QCoro::Task<bool> OtpConfirmBottomSheet::show(QWidget *context, RequestCode request, VerifyCode verify) {
    auto builder = [=] { return new OtpConfirmBottomSheet(request, verify); };
    const auto r = co_await QiroBottomSheet::show(context, builder);
    co_return r && r->toBool();
}

// ---- Permission prompts -----------------------------------------------------------

QCoro::Task<bool> AppPermissionPrompts::showGpsPrompt(QWidget *context) { return AppGpsPromptDialog::show(context); }

QCoro::Task<bool> AppPermissionPrompts::showInstallPermissionPrompt(QWidget *context) {
    return AppInstallPermissionPromptDialog::show(context);
}

AppGpsBanner::AppGpsBanner(std::function<void()> onTurnOn, std::function<void()> onDismiss, QString message,
                           QString buttonLabel, QWidget *parent)
    : QWidget(parent) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(AppSpacing::md, AppSpacing::ml, AppSpacing::sm, AppSpacing::m);
    l->setSpacing(AppSpacing::m);
    l->addWidget(new IconLabel(
        AppIcon::gpsOff, 22, [](const ThemeData &t) { return t.status.warning; }, this));
    auto *msg = new ThemedLabel(
        message, AppTypography::font(13, 600),
        [](const ThemeData &t) { return t.isDark ? t.colors.onSurface : t.status.onWarningSoft; }, this);
    msg->setObjectName(QStringLiteral("gps_banner_message"));
    // No extra line height: the font's own spacing (about 1.6 of its size)
    // already passes the 1.4 asked for; a rich-text 140 % would stack on it.
    l->addWidget(msg, 1);
    auto *btn = new AppButton(buttonLabel, AppButtonType::primary, AppIcon::none, this);
    btn->setHeight(32);
    btn->setPill(true);
    btn->setLabelFont(AppTypography::font(12, 700));
    btn->setFillOverride([](const ThemeData &t) { return t.isDark ? t.colors.primary : t.status.warning; });
    turnOn_ = btn;
    l->addWidget(btn);
    auto *close = new AppIconButton(
        AppIcon::close, 16, 28,
        [](const ThemeData &t) { return t.isDark ? t.colors.onSurfaceVariant : t.status.onWarningSoft; }, this);
    close_ = close;
    l->addWidget(close);
    connect(btn, &QAbstractButton::clicked, this, [onTurnOn] {
        if (onTurnOn) onTurnOn();
    });
    connect(close, &QAbstractButton::clicked, this, [onDismiss] {
        if (onDismiss) onDismiss();
    });
}

void AppGpsBanner::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(2, 5, -2, -4), 16, 16);
    paintSoftShadow(p, path, withOpacity(Qt::black, 0.08), 10, {0, 3});
    p.fillPath(path, t.isDark ? t.colors.surfaceContainerHigh : t.status.warningSoft);
    p.setPen(QPen(t.isDark ? t.colors.outlineVariant : withOpacity(t.status.warning, 0.4), 1));
    p.drawPath(path);
}

} // namespace qiro::app
