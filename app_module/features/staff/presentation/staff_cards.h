#pragma once

// The employee card and the role card of the employees page, each painted
// whole (a long list costs a widget per card, not a dozen), with their texts
// and menu entries as functions the tests read.

#include "features/staff/data/staff_models.h"
#include "shared/widgets/app_icons.h"

#include <QWidget>

#include <functional>

namespace qiro::app {
class AppUserAvatar;
}

namespace qiro::app::staff {

enum class EmployeeCardOption { edit, manageScope, manageRoles, viewActivity, viewMetrics, deactivate };
enum class RoleCardOption { edit, remove };

struct StaffMenuEntry {
    QString key; // the option's value
    QString label;
    bool destructive = false;
    AppIcon icon = AppIcon::none;
};

struct EmployeeStatusChip {
    QString label;
    enum class Kind { info, error, success } kind = Kind::success;
};

EmployeeStatusChip employeeStatusChip(const EmployeeModel &employee);
QString employeeExpiryText(const EmployeeModel &employee);
QString employeeScopeText(const EmployeeModel &employee);
QStringList employeeRoleLabels(const EmployeeModel &employee);
QList<EmployeeCardOption> employeeCardOptions(const EmployeeModel &employee);
StaffMenuEntry employeeMenuEntry(EmployeeCardOption option);

QString roleCardChip(const VendorRoleModel &role);
QStringList roleCardTags(const VendorRoleModel &role);
QList<RoleCardOption> roleCardOptions(const VendorRoleModel &role);
StaffMenuEntry roleMenuEntry(RoleCardOption option);

class EmployeeCard : public QWidget {
public:
    explicit EmployeeCard(EmployeeModel employee, QWidget *parent = nullptr);

    const EmployeeModel &employee() const { return employee_; }
    QRect optionsRect() const;
    QSize sizeHint() const override;

    std::function<void()> onTap;
    std::function<void()> onMore;

    // The avatar: the employee's picture, else the first letter or a person mark.
    AppUserAvatar *avatar() const { return avatar_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeAvatar();
    EmployeeModel employee_;
    // Worked out once: a paint only draws.
    QString name_, detail_;
    QStringList roles_;
    EmployeeStatusChip chip_;
    bool wide_ = false;
    AppUserAvatar *avatar_ = nullptr;
    QWidget *chipMark_ = nullptr;
};

class RoleCard : public QWidget {
public:
    explicit RoleCard(VendorRoleModel role, QWidget *parent = nullptr);

    const VendorRoleModel &role() const { return role_; }
    QRect optionsRect() const;
    QSize sizeHint() const override;

    std::function<void()> onTap;
    std::function<void()> onMore;

    // The description's lines at the card's width (at most two, the second cut).
    QStringList descriptionLines() const { return descriptionLines_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int textWidth() const;
    VendorRoleModel role_;
    QStringList descriptionLines_;
};

} // namespace qiro::app::staff
