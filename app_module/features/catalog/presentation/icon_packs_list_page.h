#pragma once

// The page of the vendor's icon packs: system and custom packs with their
// icons, search and type filter, icon details, and for a role that manages
// the menus: pack creation, icon upload and the deletion of custom icons and
// packs.

#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/state/icon_packs_state.h"

class QLabel;

namespace qiro::app {
class PagedListPage;
}

namespace qiro::app::catalog {

// The route's stand-in: the page's title over the placeholder pack cards.
class IconPacksLoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit IconPacksLoadingPage(QWidget *parent = nullptr);
};

class IconPacksListPage : public QWidget {
    Q_OBJECT
public:
    explicit IconPacksListPage(CatalogPageContext ctx, QWidget *parent = nullptr);
    ~IconPacksListPage() override;

    // Loads the list again; returns at once.
    void refresh();
    void setQuery(const QString &query);
    void setFilter(IconPackFilter filter);
    std::vector<IconPack> visiblePacks() const;
    QString countText() const;

    QCoro::Task<void> openUploadSheet(std::optional<QString> packId = std::nullopt);
    QCoro::Task<void> openCreatePackDialog();
    QCoro::Task<void> showIconDetails(IconItem icon, IconPack pack);
    QCoro::Task<void> deleteCustomIcon(QString packId, IconItem icon);
    QCoro::Task<void> confirmDeletePack(IconPack pack);

    // "<packs> بسته · <icons> آیکون" (the icons' full counts).
    static QString countLine(const std::vector<IconPack> &visible);

signals:
    void rendered();

private:
    // The list again after a change of the search or the filter.
    void render();
    void showSynced();
    QWidget *packCard(const IconPack &pack, bool canManage);

    CatalogPageContext ctx_;
    QString query_;
    IconPackFilter filter_ = IconPackFilter::all;
    AppTextField *search_ = nullptr;
    QWidget *chips_ = nullptr;
    PagedListPage *list_ = nullptr;
    QLabel *count_ = nullptr;
    QWidget *emptyBox_ = nullptr;
    QString emptyShown_; // what the empty view in emptyBox_ was built for
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::catalog
