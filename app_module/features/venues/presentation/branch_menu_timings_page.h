#pragma once

#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/pickers/operating_hour_slot.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <memory>

namespace qiro::app {

class AppButton;
class OperatingHoursSelector;

// The timings page's loading placeholder, also its route's while the venue and branch load.
QWidget *branchMenuTimingsSkeleton(QWidget *parent = nullptr);

// The serving hours of one menu on a branch, in the weekly editor; saved
// whole. Opened with only a catalog menu id it works on the vendor's first
// branch that serves that menu.
class BranchMenuTimingsPage : public QiroBottomSheet {
    Q_OBJECT
public:
    struct Ids {
        std::optional<QString> venueId, branchId, branchMenuId, menuId;
    };
    explicit BranchMenuTimingsPage(VenuePageContext ctx, Ids ids, QWidget *parent = nullptr);
    ~BranchMenuTimingsPage() override;

    bool isLoading() const { return loading_; }
    bool isLoaded() const { return loaded_; }
    bool isValid() const { return valid_; }
    const QString &errorText() const { return error_; }
    const QList<OperatingHourSlot> &slotList() const { return slots_; }
    OperatingHoursSelector *selector() const { return selector_; }
    AppButton *saveButton() const { return save_; }

    QCoro::Task<void> loadData(bool showSkeleton = false);
    QCoro::Task<void> save();

private:
    bool canManage() const;
    void rebuild();

    VenuePageContext ctx_;
    Ids ids_;
    Ids resolved_;
    QList<OperatingHourSlot> slots_;
    bool loading_ = true, saving_ = false, loaded_ = false, valid_ = true;
    QString error_;
    QWidget *body_;
    QWidget *footer_;
    OperatingHoursSelector *selector_ = nullptr;
    AppButton *save_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
