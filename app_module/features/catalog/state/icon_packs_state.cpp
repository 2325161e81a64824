#include "features/catalog/state/icon_packs_state.h"

namespace qiro::app::catalog {

IconPacksFeature::IconPacksFeature(CatalogRepository &repository) : repository_(repository), mutations_(*this) {
    packs_ = std::make_unique<IconPacksState>([this]() -> QCoro::Task<std::vector<IconPack>> {
        auto answer = co_await repository_.getIconPacks();
        co_return std::move(answer.data);
    });
}

IconPacksFeature::~IconPacksFeature() = default;

IconPackIconsState &IconPacksFeature::packIcons(const QString &packId) {
    auto &slot = icons_[packId];
    if (!slot)
        slot = std::make_shared<IconPackIconsState>([this, packId]() -> QCoro::Task<std::vector<IconItem>> {
            auto answer = co_await repository_.getIconPackIcons(packId);
            co_return std::move(answer.data);
        });
    return *slot;
}

void IconPacksFeature::invalidate(const std::optional<QString> &packId) {
    packs_->invalidate();
    if (packId) {
        const auto it = icons_.find(*packId);
        if (it != icons_.end()) (*it)->invalidate();
    }
}

QCoro::Task<IconItem> IconPackMutations::uploadIcon(QString packId, QByteArray bytes, QString fileName, QString name) {
    CatalogRepository &repo = feature_.repository();
    auto answer = co_await repo.uploadIcon(packId, bytes, fileName, name);
    feature_.invalidate(packId);
    co_return std::move(answer.data);
}

QCoro::Task<IconPack> IconPackMutations::createIconPack(QString name, std::optional<QString> slug) {
    CatalogRepository &repo = feature_.repository();
    auto answer = co_await repo.createIconPack(name, slug);
    feature_.invalidate();
    co_return std::move(answer.data);
}

QCoro::Task<void> IconPackMutations::deleteIcon(QString packId, QString iconId) {
    CatalogRepository &repo = feature_.repository();
    co_await repo.deleteIcon(packId, iconId);
    feature_.invalidate(packId);
}

QCoro::Task<void> IconPackMutations::deleteIconPack(QString packId) {
    CatalogRepository &repo = feature_.repository();
    co_await repo.deleteIconPack(packId);
    feature_.invalidate(packId);
}

std::vector<IconPack> visibleIconPacks(const std::vector<IconPack> &packs, IconPackFilter filter, const QString &query,
                                       bool searchDescriptions) {
    std::vector<IconPack> out;
    const QString q = query.toLower();
    for (const IconPack &p : packs) {
        if (filter == IconPackFilter::system && isCustomPack(p)) continue;
        if (filter == IconPackFilter::custom && !isCustomPack(p)) continue;
        if (!q.isEmpty()) {
            bool hit = p.name.toLower().contains(q) ||
                       (searchDescriptions && p.description && p.description->toLower().contains(q));
            for (const IconItem &i : p.icons)
                hit = hit || i.name.toLower().contains(q);
            if (!hit) continue;
        }
        out.push_back(p);
    }
    return out;
}

std::vector<IconItem> iconsMatching(const IconPack &pack, const QString &query) {
    if (query.isEmpty()) return pack.icons;
    std::vector<IconItem> out;
    const QString q = query.toLower();
    for (const IconItem &i : pack.icons)
        if (i.name.toLower().contains(q)) out.push_back(i);
    return out;
}

} // namespace qiro::app::catalog
