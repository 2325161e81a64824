/*
 * Declares the sheet in which one employee is edited. The choices live in fields of the sheet
 * itself, among them the scope, the expiry and the venue, branch and role ids, and submit is a
 * coroutine with one saving flag for the whole sheet.
 */
#pragma once

// Editing an employee: four tabs and one save.

#include "features/staff/data/staff_models.h"
#include "features/staff/presentation/staff_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace qiro::app::staff {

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
    // A QPointer turns null by itself when its widget is deleted, unlike the plain content_
    // pointer above.
    QPointer<QWidget> tabBody_; // the active tab's own content, under the tab bar
};

} // namespace qiro::app::staff
