#pragma once

// The staff sheets: adding an employee (details, then the one-time code the
// employee reads out), editing one (four tabs, one save), and the role form
// (name, description and the permissions grouped by module and group).

#include "features/staff/data/role_permissions.h"
#include "features/staff/data/staff_models.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/sheet_layer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QCheckBox;

namespace qiro::app {
struct ThemeData;
}

namespace qiro::common {
class Timer;
}

namespace qiro::app {
class AppButton;
class AppServices;
class EntityMetricSource;
class OtpInputWidget;
} // namespace qiro::app

namespace qiro::app::staff {

class StaffLists;

// A chip's mark drawn in the chip's text colour, off and when chosen (the page's tab chips use it too).
QIcon staffTabIcon(AppIcon icon, const ThemeData &theme);

struct StaffSheetDeps {
    StaffLists &lists;
    AppServices &app;
    EntityMetricSource *metrics = nullptr; // the figures tab; none shows a note
};

// A venue with its branches, as the scope lists show them.
struct StaffVenue {
    QString id;
    QString name;
    QList<QPair<QString, QString>> branches; // id, name
};

// A sheet's frame: title, subtitle, a body and a footer. `finished` closes it
// (true after a save); `isDirty` makes closing ask first.
class StaffSheet : public compact::LayerSheet {
    Q_OBJECT
public:
    StaffSheet(StaffSheetDeps deps, const QString &name, QWidget *parent);

signals:
    // The signed-in user's rights changed: the controls follow.
    void accessChanged();

protected:
    void setTitle(const QString &title, const QString &subtitle) { setHeaderTexts(title, subtitle); }
    bool canManage() const;
    QList<StaffVenue> venues() const;
    bool venuesLoaded() const;
    bool venuesFailed() const;

    StaffSheetDeps d_;
    QVBoxLayout *body_ = nullptr;
    QVBoxLayout *foot_ = nullptr;
};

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

class EditEmployeeSheet : public StaffSheet {
    Q_OBJECT
public:
    EditEmployeeSheet(StaffSheetDeps deps, EmployeeModel employee, int initialTab, QWidget *parent);

    int activeTab() const { return tab_; }
    void setActiveTab(int tab);
    EmployeeScopeMode scopeMode() const { return scope_; }
    int expiryChoice() const { return expiryChoice_; }
    void setExpiryChoice(int months);
    void setFixedExpiry(std::optional<QDateTime> at);

private:
    void rebuild();
    QCoro::Task<void> submit();
    std::optional<JalaliDate> effectiveExpiry() const;
    ExpiryChange expiryChange() const;

    EmployeeModel employee_;
    int tab_ = 0;
    bool active_ = true;
    int expiryChoice_ = 0;
    std::optional<QDateTime> fixedExpiry_;
    bool expiryTouched_ = false;
    EmployeeScopeMode scope_ = EmployeeScopeMode::vendorWide;
    QStringList venueIds_, branchIds_, roleIds_;
    bool saving_ = false;
    QString error_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> tabBody_; // the active tab's own content, under the tab bar
};

class RoleFormSheet : public StaffSheet {
    Q_OBJECT
public:
    RoleFormSheet(StaffSheetDeps deps, std::optional<VendorRoleModel> role, QWidget *parent);

    bool isDirty() const override;
    const RolePermissionSelection &selection() const { return selection_; }

private:
    void rebuildPermissions();
    void refreshFooter();
    QCoro::Task<void> submit();
    void askDelete();
    QCoro::Task<void> confirmDelete();
    void fadeRow(QWidget *row, const QString &id, qreal target);

    std::optional<VendorRoleModel> role_;
    bool owner_ = false;
    RolePermissionSelection selection_;
    QString initialName_, initialDescription_;
    QStringList initialIds_;
    bool saving_ = false;
    QLineEdit *name_ = nullptr;
    QPlainTextEdit *description_ = nullptr;
    QLabel *nameError_ = nullptr;
    QLabel *banner_ = nullptr;
    QLabel *count_ = nullptr;
    QWidget *permissions_ = nullptr;
    AppButton *save_ = nullptr;
    AppButton *delete_ = nullptr;
    bool askingDelete_ = false;
    QHash<QString, qreal> rowOpacity_;
};

} // namespace qiro::app::staff
