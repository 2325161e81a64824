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
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::inventory {

class InventoryMutations;
class InventoryState;

struct InventoryBranch {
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
    // Called when the branch list arrives, for pages that wait on it.
    std::function<void(QWidget *context, std::function<void()>)> onBranchesChanged;
    // Uploads a picked picture in chunks; gives its staged upload id.
    std::function<QCoro::Task<QString>(QByteArray bytes, QString fileName)> uploadPicture;

    bool canView() const;
    bool canManage() const;
};

} // namespace qiro::app::inventory
