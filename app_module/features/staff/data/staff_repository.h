#pragma once

// The cloud's employee, role and permission routes, and the lists the staff
// pages watch. Every write ends by dropping the staff caches: the lists load
// again from the cloud and the signed-in user's own permissions refresh.

#include "core/state/paged_list.h"
#include "features/staff/data/staff_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <memory>

class QWidget;

namespace qiro::app {
class ApiClient;
class CacheInvalidationRegistry;
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::staff {

class StaffRepository {
public:
    explicit StaffRepository(ApiClient &api) : api_(api) {}

    QCoro::Task<QList<EmployeeModel>> getEmployees();
    QCoro::Task<CheckPhoneResult> checkPhone(QString phoneNumber);
    QCoro::Task<Json> requestOtp(QString phoneNumber);
    QCoro::Task<EmployeeModel> createEmployee(NewEmployee employee);
    QCoro::Task<EmployeeModel> updateEmployee(QString employeeId, EmployeeUpdate update);
    QCoro::Task<void> deactivateEmployee(QString employeeId);

    QCoro::Task<QList<PermissionModel>> getPermissions();
    QCoro::Task<QList<VendorRoleModel>> getRoles();
    QCoro::Task<VendorRoleModel> createRole(QString name, std::optional<QString> description, QStringList ids);
    QCoro::Task<VendorRoleModel> updateRole(QString roleId, std::optional<QString> name,
                                            std::optional<QString> description, std::optional<QStringList> ids);
    QCoro::Task<void> deleteRole(QString roleId);

private:
    ApiClient &api_;
};

// The employees, roles and permission catalogue (each one page: the cloud
// sends them whole) and the writes that change them.
class StaffLists : public QObject {
    Q_OBJECT
public:
    StaffLists(std::shared_ptr<StaffRepository> repository, CacheInvalidationRegistry &invalidation,
               UndoDeleteManager &undo, std::function<void()> refreshOwnAccess, QObject *parent = nullptr);
    ~StaffLists() override;

    StaffRepository &repository() const { return *repo_; }
    PagedList<EmployeeModel> &employees() const { return *employees_; }
    PagedList<VendorRoleModel> &roles() const { return *roles_; }
    PagedList<PermissionModel> &permissions() const { return *permissions_; }

    QCoro::Task<Json> requestOtp(QString phoneNumber);
    QCoro::Task<EmployeeModel> createEmployee(NewEmployee employee);
    QCoro::Task<EmployeeModel> updateEmployee(QString employeeId, EmployeeUpdate update);
    QCoro::Task<void> deactivateEmployee(QString employeeId);
    QCoro::Task<VendorRoleModel> createRole(QString name, std::optional<QString> description, QStringList ids);
    QCoro::Task<VendorRoleModel> updateRole(QString roleId, std::optional<QString> name,
                                            std::optional<QString> description, std::optional<QStringList> ids);
    // Hides the role at once; the DELETE goes when the undo window ends.
    void deleteRoleWithUndo(QWidget *context, const QString &roleId, const QString &roleName);

    // Drops the staff caches: the lists reload and the user's access refreshes.
    void invalidateEmployees();

private:
    // Shared with a pending delete, which may commit after the lists are gone.
    std::shared_ptr<StaffRepository> repo_;
    CacheInvalidationRegistry &invalidation_;
    UndoDeleteManager &undo_;
    std::function<void()> refreshOwnAccess_;
    std::unique_ptr<PagedList<EmployeeModel>> employees_;
    std::unique_ptr<PagedList<VendorRoleModel>> roles_;
    std::unique_ptr<PagedList<PermissionModel>> permissions_;
};

} // namespace qiro::app::staff
