#pragma once

// The employee card and the role card of the employees page, each painted
// whole (a long list costs a widget per card, not a dozen), with their texts
// and menu entries as functions the tests read.

#include "features/staff/data/staff_models.h"
#include "shared/widgets/app_icons.h"

#include <QWidget>

#include <functional>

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

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    EmployeeModel employee_;
    // Worked out once: a paint only draws.
    QString name_, detail_;
    QStringList roles_;
    EmployeeStatusChip chip_;
    bool wide_ = false;
};

class RoleCard : public QWidget {
public:
    explicit RoleCard(VendorRoleModel role, QWidget *parent = nullptr);

    const VendorRoleModel &role() const { return role_; }
    QRect optionsRect() const;
    QSize sizeHint() const override;

    std::function<void()> onTap;
    std::function<void()> onMore;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    VendorRoleModel role_;
};

} // namespace qiro::app::staff
