#pragma once

// The vendor's icon packs as app state, and the one writer of icon packs.

#include "core/state/async_state.h"
#include "features/catalog/data/catalog_repository.h"

#include <QHash>

#include <memory>
#include <vector>

namespace qiro::app::catalog {

// Every pack of the vendor (system and custom) with its icons.
using IconPacksState = AsyncState<std::vector<IconPack>>;
// The icons of one pack.
using IconPackIconsState = AsyncState<std::vector<IconItem>>;

class IconPacksFeature;

// Creates packs, uploads and deletes icons; after a write the pack list (and
// the touched pack's icons) load again. Errors pass through.
class IconPackMutations {
public:
    explicit IconPackMutations(IconPacksFeature &feature) : feature_(feature) {}

    QCoro::Task<IconItem> uploadIcon(QString packId, QByteArray bytes, QString fileName, QString name);
    QCoro::Task<IconPack> createIconPack(QString name, std::optional<QString> slug = std::nullopt);
    QCoro::Task<void> deleteIcon(QString packId, QString iconId);
    QCoro::Task<void> deleteIconPack(QString packId);

private:
    IconPacksFeature &feature_;
};

class IconPacksFeature {
public:
    explicit IconPacksFeature(CatalogRepository &repository);
    ~IconPacksFeature();

    CatalogRepository &repository() { return repository_; }
    IconPacksState &packs() { return *packs_; }
    IconPackIconsState &packIcons(const QString &packId);
    IconPackMutations &mutations() { return mutations_; }
    // Reloads the list, and the given pack's icons when they were read.
    void invalidate(const std::optional<QString> &packId = std::nullopt);

private:
    CatalogRepository &repository_;
    std::unique_ptr<IconPacksState> packs_;
    QHash<QString, std::shared_ptr<IconPackIconsState>> icons_;
    IconPackMutations mutations_;
};

// A pack with a vendor id is the vendor's own; the others are the system's.
inline bool isCustomPack(const IconPack &pack) { return pack.vendorId.has_value() && !pack.vendorId->isEmpty(); }
// "icons_count" when the cloud gave it, else the icons listed.
inline int displayedIconCount(const IconPack &pack) {
    return pack.iconsCount.value_or(static_cast<int>(pack.icons.size()));
}

enum class IconPackFilter { all, system, custom };

// The packs a screen shows, in the order received: by type, then (with a
// query) those whose name, description (when asked) or an icon's name holds it,
// ignoring case.
std::vector<IconPack> visibleIconPacks(const std::vector<IconPack> &packs, IconPackFilter filter, const QString &query,
                                       bool searchDescriptions);
// A pack's icons whose name holds the query (all of them without one).
std::vector<IconItem> iconsMatching(const IconPack &pack, const QString &query);

} // namespace qiro::app::catalog
