#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class BranchesLookup;
class ImagePicker;
class InteractionTracker;
class VendorContextController;
class CacheInvalidationRegistry;
class EntityMetricSource;
class SpeedDialOptionsNotifier;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::inventory {

class InventoryMutations;
class InventoryState;

struct InventoryBranch {
    QString id;
    QString name;
    QString venueId;
    QString venueName;
};

struct InventoryVenue {
    QString id;
    QString name;
};

// What the inventory's pages and sheets are built from.
struct InventoryPageDeps {
    InventoryState &state;
    InventoryMutations &mutations;
    VendorContextController &context;
    ImagePicker *imagePicker = nullptr;
    InteractionTracker *tracker = nullptr;
    common::Clock *clock = nullptr;
    const AppPageHeaderServices *headerServices = nullptr;
    std::optional<QString> location;
    // The vendor's branches, loading on first use (empty while they load).
    std::function<QList<InventoryBranch>()> branches;
    // The vendor's venues once their list has loaded (empty before).
    std::function<QList<InventoryVenue>()> venues;
    // Called when the venue list changes, for forms that offer a venue.
    std::function<void(QWidget *context, std::function<void()>)> onVenuesChanged;
    // True while the branch list loads and has no value yet.
    std::function<bool()> branchesLoading;
    // Reloads the branch list (a pull on the dashboard).
    std::function<QCoro::Task<void>()> reloadBranches;
    // True while the cloud is known to be away.
    std::function<bool()> offline;
    SpeedDialOptionsNotifier *speedDial = nullptr;
    // An ingredient's usage figures (the vendor's rankings).
    EntityMetricSource *metrics = nullptr;
    // Called when the branch list arrives, for pages that wait on it.
    std::function<void(QWidget *context, std::function<void()>)> onBranchesChanged;
    // Uploads a picked picture in chunks; gives its staged upload id.
    // Uploads a picked picture in chunks; gives its staged upload id and
    // reports the share sent so far.
    std::function<QCoro::Task<QString>(QByteArray bytes, QString fileName, std::function<void(double)> progress)>
        uploadPicture;

    bool canView() const;
    bool canManage() const;
    bool isOffline() const { return offline && offline(); }
};

} // namespace qiro::app::inventory
