/*
 * Carries the staff pages' reads and writes between the cloud and their cached lists. The
 * repository half is stateless apart from its API client: a call builds a path and a JSON body,
 * awaits the answer and parses it into a staff model. The list half wraps that repository in three
 * single-page lists and registers them with the cache invalidation registry. An employee or role
 * write awaits the repository first and then invalidates through the registry, which calls back
 * into the hooks registered at construction. Deleting a role takes a longer path, through the undo
 * manager.
 */
#include "features/staff/data/staff_repository.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/api_path.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/delete_with_undo.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace qiro::app::staff {

namespace {

// Create and update answer one record; anything else fails the call.
const Json &staffRecordOf(const ApiResponse<> &answer) {
    // Null, an array or a plain value all throw here, before a model could be filled with
    // defaults. The reference returned points into the answer, so callers parse it while their
    // local answer is still alive.
    if (!answer.data.is_object()) throw StaffParseError("the answer holds no record");
    return answer.data;
}

const QString kEmployeesPath = QStringLiteral("/v1/vendor/employees");
const QString kRolesPath = QStringLiteral("/v1/vendor/roles");

// Every argument of an awaited call is named (GCC 12), defaults included.
Json staffNoQuery() { return Json::object(); }

} // namespace

// Reads are lenient where create and update are strict: data that is not an array becomes an empty
// list instead of an exception.
QCoro::Task<QList<EmployeeModel>> StaffRepository::getEmployees() {
    const QString path = kEmployeesPath;
    const Json query = staffNoQuery();
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return employeesFromJson(answer.data);
}

// The number is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle once the caller moves on during the await.
QCoro::Task<CheckPhoneResult> StaffRepository::checkPhone(QString phoneNumber) {
    const QString path = kEmployeesPath + QStringLiteral("/check-phone");
    const Json body = Json::object({{"phone_number", phoneNumber.toStdString()}});
    const ApiResponse<> answer = co_await api_.post(path, body);
    co_return CheckPhoneResult::fromJson(answer.data);
}

QCoro::Task<Json> StaffRepository::requestOtp(QString phoneNumber) {
    const QString path = kEmployeesPath + QStringLiteral("/request-otp");
    const Json body = Json::object({{"phone_number", phoneNumber.toStdString()}});
    const ApiResponse<> answer = co_await api_.post(path, body);
    // Falls back to an empty object, so the caller can look up keys without first checking the
    // kind of the answer.
    co_return answer.data.is_object() ? answer.data : Json::object();
}

QCoro::Task<EmployeeModel> StaffRepository::createEmployee(NewEmployee employee) {
    const QString path = kEmployeesPath;
    const Json body = createEmployeeBody(employee);
    const ApiResponse<> answer = co_await api_.post(path, body);
    co_return EmployeeModel::fromJson(staffRecordOf(answer));
}

QCoro::Task<EmployeeModel> StaffRepository::updateEmployee(QString employeeId, EmployeeUpdate update) {
    const QString path = kEmployeesPath + u'/' + apiPathSegment(employeeId);
    const Json body = updateEmployeeBody(update);
    const ApiResponse<> answer = co_await api_.patch(path, body);
    co_return EmployeeModel::fromJson(staffRecordOf(answer));
}

// The answer is ignored, so a delete, unlike create and update, does not need a record back.
QCoro::Task<void> StaffRepository::deactivateEmployee(QString employeeId) {
    const QString path = kEmployeesPath + u'/' + apiPathSegment(employeeId);
    const Json none = nullptr;
    co_await api_.del(path, none);
}

QCoro::Task<QList<PermissionModel>> StaffRepository::getPermissions() {
    const QString path = QStringLiteral("/v1/vendor/permissions");
    const Json query = staffNoQuery();
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return permissionsFromJson(answer.data);
}

QCoro::Task<QList<VendorRoleModel>> StaffRepository::getRoles() {
    const QString path = kRolesPath;
    const Json query = staffNoQuery();
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return rolesFromJson(answer.data);
}

QCoro::Task<VendorRoleModel> StaffRepository::createRole(QString name, std::optional<QString> description,
                                                         QStringList ids) {
    const QString path = kRolesPath;
    const Json body = createRoleBody(name, description, ids);
    const ApiResponse<> answer = co_await api_.post(path, body);
    co_return VendorRoleModel::fromJson(staffRecordOf(answer));
}

QCoro::Task<VendorRoleModel> StaffRepository::updateRole(QString roleId, std::optional<QString> name,
                                                         std::optional<QString> description,
                                                         std::optional<QStringList> ids) {
    const QString path = kRolesPath + u'/' + apiPathSegment(roleId);
    const Json body = updateRoleBody(name, description, ids);
    // Roles are changed with PUT while employees use PATCH, though this body may also leave out
    // the name or the permission ids.
    const ApiResponse<> answer = co_await api_.put(path, body);
    co_return VendorRoleModel::fromJson(staffRecordOf(answer));
}

QCoro::Task<void> StaffRepository::deleteRole(QString roleId) {
    const QString path = kRolesPath + u'/' + apiPathSegment(roleId);
    const Json none = nullptr;
    co_await api_.del(path, none);
}

StaffLists::StaffLists(std::shared_ptr<StaffRepository> repository, CacheInvalidationRegistry &invalidation,
                       UndoDeleteManager &undo, std::function<void()> refreshOwnAccess, QObject *parent)
    : QObject(parent),
      repo_(std::move(repository)),
      invalidation_(invalidation),
      undo_(undo),
      refreshOwnAccess_(std::move(refreshOwnAccess)) {
    // The fetches hold a plain pointer. That works because repo_ is declared before the lists in
    // the class, so it is destroyed after them.
    StaffRepository *repo = repo_.get();
    // The cursor and page arguments go unused, as one request brings every employee. The captured
    // pointer is read before the first suspension; after it only the coroutine's own locals are
    // touched.
    const PagedList<EmployeeModel>::Fetch employees = [repo](QString, int) -> QCoro::Task<PageAnswer<EmployeeModel>> {
        QList<EmployeeModel> items = co_await repo->getEmployees();
        co_return PageAnswer<EmployeeModel>{std::move(items)};
    };
    const PagedList<VendorRoleModel>::Fetch roles = [repo](QString, int) -> QCoro::Task<PageAnswer<VendorRoleModel>> {
        QList<VendorRoleModel> items = co_await repo->getRoles();
        co_return PageAnswer<VendorRoleModel>{std::move(items)};
    };
    const PagedList<PermissionModel>::Fetch permissions = [repo](QString,
                                                                 int) -> QCoro::Task<PageAnswer<PermissionModel>> {
        QList<PermissionModel> items = co_await repo->getPermissions();
        co_return PageAnswer<PermissionModel>{std::move(items)};
    };
    // The answers carry items and no paging data; NoMore makes the list take that as the end, so
    // the first page is also the last.
    employees_ = std::make_unique<PagedList<EmployeeModel>>(employees, PageWithoutMeta::NoMore);
    roles_ = std::make_unique<PagedList<VendorRoleModel>>(roles, PageWithoutMeta::NoMore);
    permissions_ = std::make_unique<PagedList<PermissionModel>>(permissions, PageWithoutMeta::NoMore);
    using Hooks = CacheInvalidationRegistry::ProviderHooks;
    // The hooks capture the lists themselves, not this object. These pointers stay good until the
    // destructor has unregistered the hooks.
    PagedList<EmployeeModel> *e = employees_.get();
    PagedList<VendorRoleModel> *r = roles_.get();
    PagedList<PermissionModel> *p = permissions_.get();
    invalidation_.registerProvider(QStringLiteral("employeesListProvider"), Hooks{[e] { e->invalidate(); }, {}});
    invalidation_.registerProvider(QStringLiteral("rolesListProvider"), Hooks{[r] { r->invalidate(); }, {}});
    invalidation_.registerProvider(QStringLiteral("permissionsListProvider"), Hooks{[p] { p->invalidate(); }, {}});
    // Copied to a local so that the hook owns its own callback and does not reach through this
    // object. An empty callback is allowed and is skipped when the hook runs.
    std::function<void()> own = refreshOwnAccess_;
    invalidation_.registerProvider(QStringLiteral("vendorContextControllerProvider"), Hooks{[own] {
                                                                                                if (own) own();
                                                                                            },
                                                                                            {}});
}

// The body runs before the members are destroyed, so the hooks are gone before their lists are.
// The names must match those registered in the constructor, and the registry has to outlive this
// object.
StaffLists::~StaffLists() {
    for (const char *name :
         {"employeesListProvider", "rolesListProvider", "permissionsListProvider", "vendorContextControllerProvider"})
        invalidation_.unregisterProvider(QString::fromLatin1(name));
}

void StaffLists::invalidateEmployees() { AppCacheInvalidationRef(invalidation_).invalidateEmployees(); }

// Changes no cached record, so there is nothing to invalidate and no need to guard this object
// across the await.
QCoro::Task<Json> StaffLists::requestOtp(QString phoneNumber) {
    Json answer = co_await repo_->requestOtp(phoneNumber);
    co_return answer;
}

QCoro::Task<EmployeeModel> StaffLists::createEmployee(NewEmployee employee) {
    // This object may be destroyed while the request is in flight. The guarded pointer then turns
    // null, the invalidation is skipped and the caller still receives the new record.
    QPointer<StaffLists> self(this);
    EmployeeModel made = co_await repo_->createEmployee(employee);
    if (self) invalidateEmployees();
    co_return made;
}

QCoro::Task<EmployeeModel> StaffLists::updateEmployee(QString employeeId, EmployeeUpdate update) {
    QPointer<StaffLists> self(this);
    EmployeeModel changed = co_await repo_->updateEmployee(employeeId, update);
    if (self) invalidateEmployees();
    co_return changed;
}

QCoro::Task<void> StaffLists::deactivateEmployee(QString employeeId) {
    QPointer<StaffLists> self(this);
    co_await repo_->deactivateEmployee(employeeId);
    if (self) invalidateEmployees();
}

QCoro::Task<VendorRoleModel> StaffLists::createRole(QString name, std::optional<QString> description, QStringList ids) {
    QPointer<StaffLists> self(this);
    VendorRoleModel made = co_await repo_->createRole(name, description, ids);
    // A role write drops the employee list too, since each employee record carries the names and
    // levels of its roles.
    if (self) invalidateEmployees();
    co_return made;
}

QCoro::Task<VendorRoleModel> StaffLists::updateRole(QString roleId, std::optional<QString> name,
                                                    std::optional<QString> description,
                                                    std::optional<QStringList> ids) {
    QPointer<StaffLists> self(this);
    VendorRoleModel changed = co_await repo_->updateRole(roleId, name, description, ids);
    if (self) invalidateEmployees();
    co_return changed;
}

void StaffLists::deleteRoleWithUndo(QWidget *context, const QString &roleId, const QString &roleName) {
    QPointer<StaffLists> self(this);
    DeleteWithUndo request;
    request.entityId = roleId;
    request.entityName = roleName;
    request.entityType = QStringLiteral("role");
    // The commit shares ownership of the repository, so a delete still pending can be sent after
    // this object is gone.
    std::shared_ptr<StaffRepository> repo = repo_;
    request.commit = [repo, roleId]() -> QCoro::Task<void> { co_await repo->deleteRole(roleId); };
    // Holds only a guarded pointer, as there are no lists to refresh once this object is
    // destroyed. Invalidating before the commit would reload a role the cloud still has.
    request.afterCommit = [self]() -> QCoro::Task<void> {
        if (self) self->invalidateEmployees();
        co_return;
    };
    scheduleDeleteWithUndo(&undo_, context, *roles_, std::move(request));
}

} // namespace qiro::app::staff
