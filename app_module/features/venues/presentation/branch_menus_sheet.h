#pragma once

#include "features/catalog/domain/catalog_models.h"
#include "features/venues/domain/branch_menu.h"
#include "features/venues/domain/venue.h"
#include "features/venues/presentation/venue_page_context.h"

#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace qiro::app {

class AppButton;
class AppSwitch;

// The card of a menu assigned to the branch: its name, status, serving
// windows and the ways to its settings.
class BranchMenuCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool)> toggle;
        std::function<void()> settings, timings, unassign;
    };
    BranchMenuCard(const BranchMenu &menu, const QString &title, const std::optional<QString> &baseName, bool canManage,
                   Actions actions, QWidget *parent = nullptr);
    AppSwitch *activeSwitch() const { return switch_; }
    AppButton *unassignButton() const { return unassign_; }
    AppButton *timingsButton() const { return timings_; }
    AppButton *settingsButton() const { return settings_; }
    // The context chips' texts, in order.
    QStringList chipTexts() const { return chips_; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QHBoxLayout *buttonsRow_ = nullptr;
    QHBoxLayout *dangerRow_ = nullptr;
    bool unassignAlone_ = false;
    AppSwitch *switch_ = nullptr;
    AppButton *unassign_ = nullptr;
    AppButton *timings_ = nullptr;
    AppButton *settings_ = nullptr;
    QStringList chips_;
};

// A catalog menu the branch does not serve yet.
class AvailableMenuCard : public QWidget {
    Q_OBJECT
public:
    AvailableMenuCard(const catalog::Menu &menu, bool canManage, std::function<void()> onAssign,
                      QWidget *parent = nullptr);
    AppButton *assignButton() const { return assign_; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    AppButton *assign_ = nullptr;
    QHBoxLayout *row_ = nullptr;
    QHBoxLayout *below_ = nullptr;
    bool below_used_ = false;
};

// The menus of one branch: the assigned ones with their settings and serving
// hours, and the catalog's other menus ready to assign. Assigning,
// unassigning and switching show at once and go back when the cloud refuses.
class BranchMenusSheet : public QWidget {
    Q_OBJECT
public:
    BranchMenusSheet(VenuePageContext ctx, Branch branch, QWidget *parent = nullptr);
    ~BranchMenusSheet() override;
    // The sheet titled after the branch; `fromList` picks the list's subtitle.
    static QCoro::Task<void> showForBranch(QWidget *context, VenuePageContext ctx, Branch branch, bool fromList = true);

    bool isLoading() const { return loading_; }
    const Branch &branch() const { return branch_; }
    const QString &errorText() const { return error_; }
    const QList<BranchMenu> &branchMenus() const { return branchMenus_; }
    const std::vector<catalog::Menu> &menus() const { return menus_; }
    std::vector<catalog::Menu> availableMenus() const;
    // "n از m منو فعال در شعبه".
    QString summaryText() const;
    // The shown name and the base name under it (none: no second line).
    QString shownName(const BranchMenu &bm) const;
    std::optional<QString> baseName(const BranchMenu &bm) const;

    QCoro::Task<void> loadData();
    QCoro::Task<void> assignMenu(catalog::Menu menu);
    QCoro::Task<void> unassignMenu(BranchMenu branchMenu, QString shownName);
    QCoro::Task<void> toggleBranchMenuStatus(BranchMenu branchMenu, bool isActive);
    QCoro::Task<void> openBranchMenuTimings(BranchMenu branchMenu);
    QCoro::Task<void> openBranchMenuForm(BranchMenu branchMenu);
    QCoro::Task<void> createNewMenu();

signals:
    void rendered();

private:
    bool canManage() const;
    void render();
    void invalidateCaches();
    const catalog::Menu *baseMenu(const BranchMenu &bm) const;

    VenuePageContext ctx_;
    Branch branch_;
    bool loading_ = true;
    QString error_;
    std::vector<catalog::Menu> menus_;
    QList<BranchMenu> branchMenus_;
    QVBoxLayout *layout_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
