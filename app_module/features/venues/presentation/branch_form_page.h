#pragma once

#include "features/venues/domain/venue.h"
#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/location_services.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QMap>

class QVBoxLayout;

namespace qiro::app {

class AppButton;
class AppCoverImagePicker;
class AppSwitchCard;
class BranchMenusSheet;

class AppTextController;
class AppTextField;
class BranchAddressLocationSection;
class OnlineOrderingIntakeSwitchCard;

// The full-screen sheet that creates a branch of a venue or edits one: name,
// address with its map point, province and city, phone, and the ordering and
// service switches. Closes with true after a save or a delete.
class BranchFormPage : public QiroBottomSheet {
    Q_OBJECT
public:
    BranchFormPage(VenuePageContext ctx, QString venueId, std::optional<QString> branchId, QWidget *parent = nullptr);
    ~BranchFormPage() override;

    bool isEditing() const { return branchId_.has_value(); }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    bool isFormDirty() const;
    const QMap<QString, QString> &fieldErrors() const { return errors_; }
    std::optional<QString> selectedVenueId() const { return selectedVenue_; }

    void setLocation(double latitude, double longitude);
    void setOrderingEnabled(bool on);
    void setDelivery(bool on);
    void setTakeaway(bool on);
    void setDineIn(bool on);
    // The body the next save sends (without waiting for readiness).
    Json body(std::optional<bool> orderingToSend) const;
    QCoro::Task<void> save();
    QCoro::Task<void> deleteBranch();

    AppTextController *nameText() const { return name_; }
    AppTextController *addressText() const { return address_; }
    AppTextController *provinceText() const { return province_; }
    AppTextController *cityText() const { return city_; }
    AppTextController *phoneText() const { return phone_; }
    AppTextField *nameField() const { return nameField_; }
    BranchAddressLocationSection *addressSection() const { return addressSection_; }
    AppButton *saveButton() const { return save_; }
    OnlineOrderingIntakeSwitchCard *orderingSwitch() const { return ordering_; }
    AppCoverImagePicker *coverPicker() const { return cover_; }
    QWidget *venueField() const { return venueField_; }
    // The menus and statistics screens of an edit.
    void showMenus();
    void showStatistics();
    BranchMenusSheet *menusScreen() const { return menus_; }
    QWidget *statisticsView() const { return metrics_; }
    // The menus the menus screen lists, none while it loads or failed.
    std::optional<int> menusCount() const;
    QCoro::Task<void> pickCover();

private:
    QCoro::Task<void> load();
    void rebuildForm();
    void refreshFooter();
    void takeSnapshot();
    void refreshScreenTitles();
    void buildMenusScreen();
    void refreshMenusChip();
    void refreshCover();
    const Venue *currentVenue() const;
    QCoro::Task<void> openDeliveryZones();
    bool canManage() const;
    bool enabled() const { return canManage() && !saving_; }

    VenuePageContext ctx_;
    QString venueId_;
    std::optional<QString> branchId_;
    std::optional<Branch> loaded_;
    std::optional<QString> selectedVenue_;
    bool loading_ = false;
    bool saving_ = false;
    AppTextController *name_, *address_, *province_, *city_, *phone_;
    std::optional<double> latitude_, longitude_;
    bool ordering_on_ = false, delivery_ = false, takeaway_ = false, dineIn_ = false;
    struct Snapshot {
        QString name, address, province, city, phone;
        std::optional<QString> venue;
        std::optional<double> latitude, longitude;
        bool ordering = false, delivery = false, takeaway = false, dineIn = false;
    } initial_;
    QMap<QString, QString> errors_;
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    AppTextField *nameField_ = nullptr;
    BranchAddressLocationSection *addressSection_ = nullptr;
    AppButton *save_ = nullptr;
    QWidget *noRights_ = nullptr;
    OnlineOrderingIntakeSwitchCard *ordering_ = nullptr;
    QWidget *menusBody_ = nullptr;
    QWidget *statisticsBody_ = nullptr;
    BranchMenusSheet *menus_ = nullptr;
    QWidget *metrics_ = nullptr;
    QWidget *menusChip_ = nullptr;
    AppCoverImagePicker *cover_ = nullptr;
    QWidget *venueField_ = nullptr;
    int shownVenues_ = -1;
    std::optional<QByteArray> coverBytes_;
    std::optional<QString> coverUrl_;
    std::optional<QString> coverStaged_;
    bool coverUploading_ = false;
    double coverProgress_ = 0;
    IranLocationsProvider *locations_ = nullptr;
    std::unique_ptr<StubGavrelGeocodingService> geocoder_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The form's venue select (the shared venue selector): hidden with one venue
// or none. Built apart from the form, which may not see the selector's types.
QWidget *branchFormVenueField(const QList<Venue> &venues, std::optional<QString> selected,
                              std::function<void(const QString &)> onChanged, std::optional<QString> error,
                              bool enabled, QWidget *parent);

} // namespace qiro::app
