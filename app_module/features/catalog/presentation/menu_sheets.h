#pragma once

// The sheets a menu opens: its branch assignment and its serving hours.

#include "features/catalog/presentation/catalog_pages.h"
#include "features/tables/data/table_models.h"
#include "features/venues/domain/branch_menu.h"
#include "features/venues/domain/venue.h"
#include "shared/components/pickers/operating_hour_slot.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QMap>
#include <QSet>

namespace qiro::app {
class OperatingHoursSelector;
}

namespace qiro::app::catalog {

// In which branches the menu is offered, and which table groups of each
// branch show it: one switch per branch, one chip per table group. Saving
// creates or deletes the branch menus that changed and rewrites the table
// groups whose choice changed; closes with true.
class MenuBranchAssignmentSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    MenuBranchAssignmentSheet(CatalogPageContext ctx, Menu menu, QWidget *parent = nullptr);
    ~MenuBranchAssignmentSheet() override;
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, CatalogPageContext ctx, Menu menu);

    QCoro::Task<void> loadData();
    QCoro::Task<void> save();
    void setEnabledIn(const QString &branchId, bool enabled);
    void setGroupChosen(const QString &branchId, const QString &groupId, bool chosen);
    bool isLoading() const { return loading_; }
    const QList<Branch> &branches() const { return branches_; }
    QSet<QString> chosenGroups(const QString &branchId) const { return drafts_.value(branchId).groupIds; }
    AppButton *saveButton() const { return save_; }

signals:
    void loaded();

private:
    // The edited assignment of one branch. Switching it off keeps the chosen
    // groups, so they come back when it is switched on again.
    struct Draft {
        bool enabled = false;
        QSet<QString> groupIds;
    };
    void rebuild();
    QWidget *branchCard(const Branch &branch);
    CatalogPageContext ctx_;
    Menu menu_;
    bool loading_ = true;
    bool saving_ = false;
    QString error_;
    QList<Branch> branches_;
    QMap<QString, std::optional<BranchMenu>> current_;
    QMap<QString, std::vector<tables::TableGroupModel>> groups_;
    QMap<QString, Draft> drafts_;
    QWidget *body_;
    QWidget *footer_;
    AppButton *save_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The serving windows of a menu in a branch; given only the menu, the
// vendor's first branch. Saves the whole list in one PUT; closes with true.
class MenuServeHoursSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    MenuServeHoursSheet(CatalogPageContext ctx, QString menuId, std::optional<QString> branchId = std::nullopt,
                        std::optional<QString> branchMenuId = std::nullopt, QWidget *parent = nullptr);
    ~MenuServeHoursSheet() override;
    static QCoro::Task<std::optional<QVariant>> show(QWidget *context, CatalogPageContext ctx, QString menuId);

    QCoro::Task<void> loadData();
    QCoro::Task<void> save();
    bool isLoading() const { return loading_; }
    QString errorText() const { return error_; }
    const QList<OperatingHourSlot> &slotList() const { return slots_; }
    OperatingHoursSelector *selector() const { return selector_; }
    AppButton *saveButton() const { return save_; }

signals:
    void loaded();

private:
    void rebuild();
    CatalogPageContext ctx_;
    QString menuId_;
    std::optional<QString> branchId_, branchMenuId_;
    QList<OperatingHourSlot> slots_;
    bool loading_ = true, loaded_ = false, saving_ = false, valid_ = true;
    QString error_;
    QWidget *body_;
    QWidget *footer_;
    OperatingHoursSelector *selector_ = nullptr;
    AppButton *save_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::catalog
