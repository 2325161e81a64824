#pragma once

// "/delivery-management": the vendor's delivery zones, couriers and the
// branches' delivery switches under one header (search, branch chips, tabs),
// with the per-branch zone pricing, the courier form and the zone editor.
// Each tab keeps its own search and filters here, so switching tabs keeps them.

#include "features/delivery/data/delivery_models.h"
#include "features/venues/data/delivery_zone_api.h"
#include "features/venues/domain/venue.h"
#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/widgets/app_icons.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QResizeEvent;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace qiro::app {
class AppButton;
class AppServices;
class AppSelectableChip;
class QiroRefreshIndicator;
class SpeedDialRegistrar;
} // namespace qiro::app

namespace qiro::app {
struct AppPageHeaderServices;
class AppPageHeaderSearchBar;
} // namespace qiro::app

namespace qiro::app::delivery {

class DeliveryState;

struct DeliveryPageDeps {
    DeliveryState &state;
    AppServices &app;
    VenuePageContext venues;
    // The shell's header services and the page's place (the header's back step); may be absent.
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
};

class DeliveryManagementPage : public QWidget {
    Q_OBJECT
public:
    enum class Tab { zones, couriers, settings };

    DeliveryManagementPage(DeliveryPageDeps deps, std::optional<QString> initialTab,
                           std::optional<QString> initialBranchId, QWidget *parent = nullptr);
    ~DeliveryManagementPage() override;

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    std::optional<QString> branchId() const { return branch_; }
    // None: every branch. The chip already chosen changes nothing.
    void chooseBranch(std::optional<QString> branchId);
    void setSearchText(const QString &text);

    // Filters of the tabs (none: "همه").
    void setZoneFilters(std::optional<bool> status, std::optional<QString> pricing);
    void setCourierFilters(std::optional<QString> status, std::optional<QString> vehicle);
    void setSettingsFilter(std::optional<bool> hasDelivery);
    void resetFilters(); // the shown tab's search and filters; the branch stays
    int activeFilterCount() const;
    QCoro::Task<void> openFilterSheet();

    // What the shown tab lists now, after the filters.
    QList<DeliveryZone> shownZones() const;
    QList<Courier> shownCouriers() const;
    QList<Branch> shownBranches() const;
    QString headingText() const;
    bool effectiveDelivery(const Branch &branch) const;
    // The zone's link to the chosen branch, when a branch is chosen.
    std::optional<BranchZoneAssignment> linkFor(const DeliveryZone &zone) const;

    QCoro::Task<void> openPricing(QString zoneId);
    QCoro::Task<void> openZoneEditor(std::optional<QString> zoneId);
    QCoro::Task<void> openZoneOptions(QString zoneId);
    QCoro::Task<void> openCourierForm(std::optional<QString> courierId);
    QCoro::Task<void> toggleDelivery(QString branchId, bool on);
    QCoro::Task<void> refresh();
    SpeedDialRegistrar *speedDial() const { return dial_; }

signals:
    void listRebuilt();

protected:
    // The list's end keeps clear of the floating button, and of the bottom bar on a narrow window.
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildHeader();
    void rebuildList();
    void rebuildDial();
    void buildZones(QVBoxLayout *layout);
    void buildCouriers(QVBoxLayout *layout);
    void buildSettings(QVBoxLayout *layout);
    QWidget *zoneCard(const DeliveryZone &zone, const std::optional<BranchZoneAssignment> &link);
    QWidget *courierCard(const Courier &courier);
    QWidget *branchCard(const Branch &branch);
    CouriersListParams courierParams() const;
    std::optional<DeliveryZone> zoneById(const QString &id) const;
    void emptyView(QVBoxLayout *layout, const QString &name, const QString &title, const QString &message, AppIcon icon,
                   const QString &action, std::function<void()> onAction);

    DeliveryPageDeps d_;
    Tab tab_ = Tab::zones;
    std::optional<QString> branch_;
    QString zoneSearch_, courierSearch_, settingsSearch_;
    std::optional<bool> zoneStatus_;
    std::optional<QString> zonePricing_;
    std::optional<QString> courierStatus_, courierVehicle_;
    std::optional<bool> settingsDelivery_;
    QHash<QString, bool> deliverySwitches_; // set in the settings tab, until it is left
    QLineEdit *search_ = nullptr;
    AppPageHeaderSearchBar *searchBar_ = nullptr;
    QHBoxLayout *branchChips_ = nullptr;
    QList<AppSelectableChip *> tabChips_;
    QScrollArea *scroll_ = nullptr;
    QiroRefreshIndicator *pull_ = nullptr;
    QWidget *list_ = nullptr;
    QPointer<SpeedDialRegistrar> dial_;
    QMetaObject::Connection courierWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::delivery
