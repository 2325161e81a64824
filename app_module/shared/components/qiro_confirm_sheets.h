#pragma once

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "shared/components/qiro_bottom_sheet.h"
#include "shared/utils/sms_autofill_service.h"

namespace qiro::common {
class Timer;
class Clock;
} // namespace qiro::common

namespace qiro::app {

class AppButton;
class ThemedLabel;

// Yes-or-no sheet before an action.
class QiroConfirmBottomSheet {
public:
    static QiroBottomSheet *build(QString confirmLabel, QString message, QString title,
                                  QString cancelLabel = QStringLiteral("انصراف"), bool isDanger = false);
    static QCoro::Task<bool> show(QWidget *context, QString confirmLabel, QString message, QString title,
                                  QString cancelLabel = QStringLiteral("انصراف"), bool isDanger = false);
};

// "You have no access" notice with one acknowledgement button.
class QiroWarningBottomSheet {
public:
    static QiroBottomSheet *build(QString message);
    static QCoro::Task<void> show(QWidget *context, QString message);
};

// Five digit boxes over an invisible line edit that takes the input. Always
// left to right; paste and SMS autofill go through the one-time-code formatter.
class OtpInputWidget : public QWidget {
    Q_OBJECT
public:
    explicit OtpInputWidget(int length = 5, QWidget *parent = nullptr);
    ~OtpInputWidget() override;
    QLineEdit *edit() const { return edit_; }
    QString text() const { return edit_->text(); }
    void setText(const QString &t);
    void setError(bool e) {
        error_ = e;
        update();
    }
    bool hasError() const { return error_; }
    // Enabled: takes input and listens for a code from an SMS.
    void setInputEnabled(bool e);
    bool isListening() const;
    // A code that arrived by SMS.
    void receiveCode(const QString &code);
    // The box drawn as active (focused, at the text length), or -1.
    int activeBox() const;
    QRectF boxRect(int i) const;
    QSize sizeHint() const override { return {length_ * 44 + (length_ - 1) * 12, 52}; }

signals:
    void changed(const QString &text);
    void completed(const QString &code);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void startListening();
    void stopListening();
    int length_;
    QLineEdit *edit_;
    bool error_ = false;
    std::unique_ptr<SmsAutofillService> sms_;
};

// Two-step venue deletion: confirm, then enter the code sent by SMS.
class OtpConfirmBottomSheet : public QWidget {
    Q_OBJECT
public:
    using RequestCode = std::function<QCoro::Task<int>()>;
    using VerifyCode = std::function<QCoro::Task<void>(QString)>;

    using QWidget::show;
    OtpConfirmBottomSheet(QString title, QString message, RequestCode request, VerifyCode verify, QString confirmLabel,
                          QString cancelLabel, QWidget *parent = nullptr);
    // With the venue-deletion texts.
    OtpConfirmBottomSheet(RequestCode request, VerifyCode verify, QWidget *parent = nullptr);
    ~OtpConfirmBottomSheet() override;

    static QCoro::Task<bool> show(QWidget *context, RequestCode request, VerifyCode verify);

    int step() const { return step_; }
    bool isBusy() const { return busy_; }
    QString errorText() const { return error_; }
    int countdown() const { return countdown_; }
    QString resendLabel() const;
    bool resendEnabled() const { return countdown_ <= 0 && !busy_; }
    OtpInputWidget *input() const { return input_; }
    QiroBottomSheet *sheet() const { return sheet_; }
    AppButton *resendButton() const { return resendButton_; }
    AppButton *primaryButton() const { return primary_; }
    AppButton *cancelButton() const { return cancel_; }

    void confirmStep1();
    void resend();
    void verify();
    void startCountdown(int seconds);
    // Time source for the countdown (tests pass a fake clock).
    static void setClock(common::Clock *clock);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QCoro::Task<void> runRequest(bool fromResend);
    QCoro::Task<void> runVerify(QString code);
    void rebuild();
    void setBusy(bool b);
    void setError(QString e);
    QString title_, message_, confirmLabel_, cancelLabel_;
    RequestCode request_;
    VerifyCode verify_;
    int step_ = 1;
    bool busy_ = false;
    QString error_;
    int countdown_ = 60;
    std::unique_ptr<common::Timer> timer_;
    QiroBottomSheet *sheet_ = nullptr;
    OtpInputWidget *input_ = nullptr;
    ThemedLabel *errorLabel_ = nullptr;
    QWidget *errorBox_ = nullptr;
    AppButton *resendButton_ = nullptr;
    AppButton *primary_ = nullptr;
    AppButton *cancel_ = nullptr;
};

// The GPS and install-permission prompts: yes when the user goes on.
class AppPermissionPrompts {
public:
    static QCoro::Task<bool> showGpsPrompt(QWidget *context);
    static QCoro::Task<bool> showInstallPermissionPrompt(QWidget *context);
};

// Inline "turn on location" banner of the map pickers.
class AppGpsBanner : public QWidget {
    Q_OBJECT
public:
    AppGpsBanner(
        std::function<void()> onTurnOn, std::function<void()> onDismiss,
        QString message = QStringLiteral(
            "برای تجربه بهتر و مکان‌یابی دقیق‌تر، پیشنهاد می‌کنیم GPS دستگاه را روشن کنید."),
        QString buttonLabel = QStringLiteral("روشن کردن"), QWidget *parent = nullptr);
    QWidget *turnOnButton() const { return turnOn_; }
    QWidget *closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *turnOn_;
    QWidget *close_;
};

} // namespace qiro::app
