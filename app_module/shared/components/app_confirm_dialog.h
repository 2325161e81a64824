#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

class AppButton;
class ThemedLabel;

// A small centred yes-or-no dialog that can run the confirmed action itself
// while it shows a busy state.
class AppConfirmDialog : public QWidget, public QiroPopGuard {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;

    AppConfirmDialog(QString title, QString message, QString confirmLabel,
                     QString cancelLabel = QStringLiteral("انصراف"), bool isDanger = false, Action onConfirm = {},
                     bool popOnSuccess = true, QWidget *parent = nullptr);

    using QWidget::show;
    static QCoro::Task<bool> show(QWidget *context, QString confirmLabel, QString message, QString title,
                                  QString cancelLabel = QStringLiteral("انصراف"), bool isDanger = false,
                                  Action onConfirm = {}, bool popOnSuccess = true);
    // Opens the dialog and returns its route (tests drive it directly).
    static QiroModalRoute *open(QWidget *context, AppConfirmDialog *dialog);

    bool isBusy() const { return busy_; }
    AppButton *confirmButton() const { return confirm_; }
    AppButton *cancelButton() const { return cancel_; }
    QWidget *warningIcon() const { return warningIcon_; }
    ThemedLabel *titleLabel() const { return title_; }
    ThemedLabel *messageLabel() const { return message_; }
    // Width of the message box for a window width: window - 32, within 280..480.
    static int contentWidthFor(int windowWidth);

    bool canPop() const override { return !busy_; }
    void handlePop(std::optional<QVariant>) override {}

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void confirm();
    QCoro::Task<void> runConfirm();
    void setBusy(bool busy);
    Action onConfirm_;
    bool popOnSuccess_;
    bool busy_ = false;
    AppButton *confirm_;
    AppButton *cancel_;
    QWidget *warningIcon_ = nullptr;
    ThemedLabel *title_ = nullptr;
    ThemedLabel *message_ = nullptr;
};

// Opens the system's location settings page. Platform layer: the desktop
// implementation hands the request to the desktop's settings tool; tests set
// a fake.
class LocationSettingsLauncher {
public:
    virtual ~LocationSettingsLauncher() = default;
    // Completes once the request was handed over; throws when there is no page.
    virtual QCoro::Task<void> openLocationSettings() = 0;
    static LocationSettingsLauncher &current();
    static void setCurrent(LocationSettingsLauncher *launcher); // nullptr: the desktop one
};

// The centred frame shared by the two permission prompts: icon, title,
// message, a text cancel button (one share) and a primary confirm button
// with an icon (two shares).
class PermissionPromptDialog : public QWidget, public QiroPopGuard {
    Q_OBJECT
public:
    enum class Glyph { locationOff, systemUpdate };
    PermissionPromptDialog(Glyph glyph, QString title, QString message, QString confirmLabel, AppIcon confirmIcon,
                           QString cancelLabel, QWidget *parent = nullptr);

    bool isBusy() const { return busy_; }
    AppButton *confirmButton() const { return confirm_; }
    AppButton *cancelButton() const { return cancel_; }
    // Dialog width for a window width: window - 32, within 280..480.
    static int widthFor(int windowWidth) { return std::clamp(windowWidth - 32, 280, 480); }
    // Opens a prompt as a barrier-dismissible dialog; the route answers a bool.
    static QiroModalRoute *open(QWidget *context, PermissionPromptDialog *dialog);

    bool canPop() const override { return !busy_; }
    void handlePop(std::optional<QVariant>) override {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    virtual void confirm();
    void setBusy(bool busy);
    void closeWith(bool answer);
    void paintEvent(QPaintEvent *) override;

private:
    bool busy_ = false;
    AppButton *confirm_;
    AppButton *cancel_;
};

// Asks the user to turn location (GPS) on; confirm opens the system's
// location settings. Yes when the user went on to the settings.
class AppGpsPromptDialog : public PermissionPromptDialog {
    Q_OBJECT
public:
    AppGpsPromptDialog(QString title, QString message, QString confirmLabel, QString cancelLabel,
                       QWidget *parent = nullptr);
    using QWidget::show;
    static QCoro::Task<bool> show(QWidget *context);
    static AppGpsPromptDialog *create(); // with the app's texts

protected:
    void confirm() override;

private:
    QCoro::Task<void> runConfirm();
};

// Explains why the update flow needs the install permission. Yes = go on.
class AppInstallPermissionPromptDialog : public PermissionPromptDialog {
    Q_OBJECT
public:
    AppInstallPermissionPromptDialog(QString title, QString message, QString confirmLabel, QString cancelLabel,
                                     QWidget *parent = nullptr);
    using QWidget::show;
    static QCoro::Task<bool> show(QWidget *context);
    static AppInstallPermissionPromptDialog *create(); // with the app's texts
};

// Asks before unsaved changes are thrown away; yes = discard.
QCoro::Task<bool> confirmFormDiscard(QWidget *context, QString message, QString title);

} // namespace qiro::app
