#pragma once

#include "features/venues/domain/venue.h"
#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/pickers/operating_hour_slot.h"
#include "shared/components/qiro_bottom_sheet.h"

namespace qiro::app {

class AppButton;
class OperatingHoursSelector;

// A branch's weekly opening hours: loaded from the cloud, edited in the
// shared timetable editor, saved whole.
class OperatingHoursSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    OperatingHoursSheet(VenuePageContext ctx, Branch branch, QWidget *parent = nullptr);
    ~OperatingHoursSheet() override;
    static QCoro::Task<void> showForBranch(QWidget *context, VenuePageContext ctx, Branch branch);

    bool isLoading() const { return loading_; }
    const QList<OperatingHourSlot> &slotList() const { return slots_; }
    bool isValid() const { return valid_; }
    QCoro::Task<void> save();
    OperatingHoursSelector *selector() const { return selector_; }
    AppButton *saveButton() const { return save_; }

private:
    QCoro::Task<void> load();
    void rebuild();

    VenuePageContext ctx_;
    Branch branch_;
    QList<OperatingHourSlot> slots_;
    bool valid_ = true;
    bool loading_ = true;
    bool loaded_ = false; // the branch's hours are in the editor: only then may they replace the stored set
    bool saving_ = false;
    QString error_;
    QWidget *body_;
    QWidget *footer_;
    OperatingHoursSelector *selector_ = nullptr;
    AppButton *save_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
