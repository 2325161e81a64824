#pragma once

// "/employees": the vendor's employees and roles under one header, with the
// add, edit, scope, roles, deactivate and delete flows and the way to one
// employee's activity log. The page sends nothing itself: the sheets and the
// lists do, and the lists reload after every change.

#include "features/staff/data/staff_models.h"
#include "features/staff/presentation/staff_cards.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace qiro::app {
class AppServices;
class ChipRow;
class PagedListPage;
class SpeedDialRegistrar;
class EntityMetricSource;
namespace compact {
class SheetLayer;
}
} // namespace qiro::app

namespace qiro::app {
struct AppPageHeaderServices;
}

namespace qiro::app::staff {

class StaffLists;
class StaffSheet;

struct EmployeesPageDeps {
    StaffLists &lists;
    AppServices &app;
    EntityMetricSource *metrics = nullptr;
    // The shell's header services and the page's place (the header's back step); may be absent.
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
};

class EmployeesListPage : public QWidget {
    Q_OBJECT
public:
    enum class Tab { employees, roles };

    explicit EmployeesListPage(EmployeesPageDeps deps, QWidget *parent = nullptr);
    ~EmployeesListPage() override;

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    QString searchText() const { return search_; }
    // The employees or roles shown now (after the search).
    QList<EmployeeModel> shownEmployees() const;
    QList<VendorRoleModel> shownRoles() const;

    StaffSheet *sheet() const;
    void openAddEmployee();
    void openEditEmployee(const EmployeeModel &employee, int initialTab = 0);
    void openRoleForm(std::optional<VendorRoleModel> role);
    void showEmployeeOptions(const EmployeeModel &employee);
    void showRoleOptions(const VendorRoleModel &role);
    // Asks first; false when a dirty sheet stays open to ask.
    bool closeSheet();
    QCoro::Task<void> refresh();

signals:
    void listRebuilt();
    void sheetClosed(bool saved);

private:
    void rebuildHeader();
    void rebuildList();
    // The empty views' words follow the search.
    void syncEmptyTexts();
    // Asks with the shared confirm sheet (danger style); runs `onOk` when confirmed while the page stays.
    void confirm(const QString &title, const QString &message, const QString &ok, std::function<void()> onOk);
    // The shared options overlay over the pressed card; the chosen key, or nothing.
    // `preview`: the copy of the card the menu stands beside (a picture of it when none).
    QCoro::Task<std::optional<QString>> chooseOption(QString cardName, QList<StaffMenuEntry> entries,
                                                     QWidget *preview = nullptr);
    void deactivateEmployee(const EmployeeModel &employee);
    void deleteRole(const VendorRoleModel &role);
    bool canManage() const;
    // The add dial, registered while the user may manage employees.
    void syncDial(bool shown);
    // Room below both lists for the floating button and, on a narrow window, the bottom bar.
    void keepListEndsClear();

    EmployeesPageDeps d_;
    Tab tab_ = Tab::employees;
    QString search_;
    QWidget *searchBar_ = nullptr;
    QWidget *title_ = nullptr;
    QLineEdit *searchBox_ = nullptr;
    QPushButton *employeesChip_ = nullptr;
    QPushButton *rolesChip_ = nullptr;
    ChipRow *chips_ = nullptr;
    QPointer<SpeedDialRegistrar> dial_;
    QStackedWidget *stack_ = nullptr;
    PagedListPage *employeesList_ = nullptr;
    PagedListPage *rolesList_ = nullptr;
    QLabel *employeesCount_ = nullptr;
    QLabel *rolesCount_ = nullptr;
    QWidget *unauthorized_ = nullptr;
    compact::SheetLayer *layer_ = nullptr; // sheets, menus and confirmations over the page
};

} // namespace qiro::app::staff
