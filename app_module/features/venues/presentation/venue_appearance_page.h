#pragma once

#include "features/venues/presentation/venue_page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace qiro::app {

class VenueAppearanceActions;
class VenueAppearanceFormView;

// The venue's menu look on a page of its own ("/venues/:id/appearance").
class VenueAppearancePage : public QWidget {
    Q_OBJECT
public:
    VenueAppearancePage(VenuePageContext ctx, QString venueId, QWidget *parent = nullptr);
    // None without the right to view venues.
    VenueAppearanceFormView *formView() const { return form_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    VenuePageContext ctx_;
    VenueAppearanceFormView *form_ = nullptr;
};

// The same summary in a sheet, its two buttons in the sheet's footer; opened
// from the venue card's options and the venue form.
class VenueAppearanceBottomSheet {
public:
    VenueAppearanceBottomSheet() = delete;
    // The sheet ("venueAppearanceSheet") with the venue's form view as its body.
    static QWidget *build(VenuePageContext ctx, QString venueId);
    // Opens it (not full screen); completes when it closes.
    static QCoro::Task<void> show(QWidget *context, VenuePageContext ctx, QString venueId);
};

} // namespace qiro::app
