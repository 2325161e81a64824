#pragma once

#include "features/venues/domain/venue.h"
#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <memory>

namespace qiro::app {

class AppIconButton;
class AppSlidingTabBar;

// One branch: its cover, address and map point, phone and services, the
// ways to its hours, delivery zones and overrides, and its menus; on the
// second tab its statistics. The edit button opens the branch form.
class BranchDetailPage : public QiroBottomSheet {
    Q_OBJECT
public:
    BranchDetailPage(VenuePageContext ctx, QString venueId, QString branchId, int initialTabIndex = 0,
                     bool fullScreen = false, QWidget *parent = nullptr);
    ~BranchDetailPage() override;
    // Full screen, on the statistics tab (the branch card's metrics option).
    static QCoro::Task<void> show(QWidget *context, VenuePageContext ctx, QString venueId, QString branchId);
    using QiroBottomSheet::show;

    int activeTabIndex() const { return tab_; }
    void setActiveTab(int index);
    bool isLoading() const { return loading_; }
    const QString &errorText() const { return error_; }
    const std::optional<Branch> &branch() const { return branch_; }
    // The address parts that are not empty, joined by "، ".
    static QString addressLine(const Branch &b);
    QString sheetTitle() const;
    AppIconButton *editButton() const { return edit_; }

    QCoro::Task<void> loadData();
    QCoro::Task<void> openEdit();

signals:
    void rendered();

private:
    void render();
    QWidget *buildInfo();
    QWidget *buildStatistics();

    VenuePageContext ctx_;
    QString venueId_, branchId_;
    int tab_ = 0;
    bool loading_ = true;
    QString error_;
    std::optional<Branch> branch_;
    QWidget *body_ = nullptr;
    AppIconButton *edit_ = nullptr;
    AppSlidingTabBar *tabs_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
