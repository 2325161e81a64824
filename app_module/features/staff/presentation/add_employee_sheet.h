#pragma once

// Adding an employee: the details, then the one-time code the employee reads out.

#include "features/staff/data/staff_models.h"
#include "features/staff/presentation/staff_sheet.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qiro::common {
class Timer;
}

namespace qiro::app {
class AppButton;
class OtpInputWidget;
} // namespace qiro::app

namespace qiro::app::staff {

class AddEmployeeSheet : public StaffSheet {
    Q_OBJECT
public:
    AddEmployeeSheet(StaffSheetDeps deps, QWidget *parent);
    ~AddEmployeeSheet() override;

    bool isDirty() const override;
    int step() const { return step_; }
    int expiryMonths() const { return expiryMonths_; }
    // The expiry the sheet would send (local midnight of the day, or the picked date-time).
    std::optional<QDateTime> expiresAt() const;
    int secondsUntilResend() const { return resendIn_; }

    void setExpiryMonths(int months);
    void setCustomExpiry(std::optional<QDateTime> at);
    void goBack();

private:
    void build();
    void rebuildDetails();
    void onPhoneEdited(const QString &text);
    QCoro::Task<void> checkPhone(QString phone);
    QCoro::Task<void> requestOtp();
    QCoro::Task<void> resendOtp();
    // Asks the cloud to text the code: the seconds until it may be sent again, or none
    // (the failure shown, with `fallback` for an error without words of its own).
    QCoro::Task<std::optional<int>> sendCode(QString phone, QString fallback);
    QCoro::Task<void> verifyAndCreate(QString code);
    void startResendTimer(int seconds);
    void showError(const QString &text);
    void refreshState();
    QString shownPhone() const;
    QString phoneText() const;
    std::optional<JalaliDate> effectiveExpiry() const;

    int step_ = 0;
    int expiryMonths_ = 0;
    std::optional<QDateTime> customExpiry_;
    QStringList roleIds_;
    EmployeeScopeMode scope_ = EmployeeScopeMode::vendorWide;
    QStringList venueIds_;
    QStringList branchIds_;
    bool sending_ = false, submitting_ = false, resending_ = false;
    // Checks sent and not yet answered; the mark shows while there is one.
    int checksInFlight_ = 0;
    std::optional<CheckPhoneResult> check_;
    QString error_;
    int resendIn_ = 60;
    std::unique_ptr<common::Timer> debounce_;
    std::unique_ptr<common::Timer> countdown_;

    QWidget *steps_[2] = {nullptr, nullptr}; // the details, then the code
    QLabel *banner0_ = nullptr;
    QLabel *banner1_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLabel *phoneError_ = nullptr;
    QWidget *checkingMark_ = nullptr;
    QLabel *found_ = nullptr;
    QLineEdit *first_ = nullptr;
    QLineEdit *last_ = nullptr;
    QWidget *details_ = nullptr; // expiry, roles and scope, rebuilt on change
    OtpInputWidget *code_ = nullptr;
    QLabel *codeHint_ = nullptr;
    QPushButton *resend_ = nullptr;
    AppButton *request_ = nullptr;
    AppButton *submit_ = nullptr;
    QLabel *noRight_ = nullptr;
};

} // namespace qiro::app::staff
