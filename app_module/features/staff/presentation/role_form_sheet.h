/*
 * Declares a StaffSheet whose name and description fields sit beside a permission selection, with
 * initial copies kept next to the live values. Submitting and confirming a deletion are
 * coroutines, so control goes back to the event loop while either is suspended.
 */
#pragma once

// The role form: name, description and the permissions grouped by module and group.

#include "features/staff/data/role_permissions.h"
#include "features/staff/data/staff_models.h"
#include "features/staff/presentation/staff_sheet.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qiro::app {
class AppButton;
} // namespace qiro::app

namespace qiro::app::staff {

class RoleFormSheet : public StaffSheet {
    Q_OBJECT
public:
    RoleFormSheet(StaffSheetDeps deps, std::optional<VendorRoleModel> role, QWidget *parent);

    bool isDirty() const override;
    // Hands out a reference to the member, so a caller that outlives the sheet or needs a snapshot
    // must copy it.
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
    // Plain pointers that own nothing themselves and stay null until assigned.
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
