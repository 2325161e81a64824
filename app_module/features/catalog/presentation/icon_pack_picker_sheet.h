#pragma once

// The sheet in which a form picks a category icon from every icon pack, with
// an upload on the spot and the deletion of custom icons.

#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/state/icon_packs_state.h"

#include <QHash>

namespace qiro::app {
class QiroBottomSheet;
}

namespace qiro::app::catalog {

class AppIconTile;

class IconPackPickerBottomSheet : public QObject {
    Q_OBJECT
public:
    IconPackPickerBottomSheet(CatalogPageContext ctx, std::optional<QString> selectedIconId, QObject *parent = nullptr);
    ~IconPackPickerBottomSheet() override;

    // Completes with the chosen icon, or none when the sheet was dismissed.
    static QCoro::Task<std::optional<IconItem>> show(QWidget *context, CatalogPageContext ctx,
                                                     std::optional<QString> selectedIconId);

    QiroBottomSheet *sheet() const { return sheet_; }
    const std::optional<IconItem> &chosen() const { return chosen_; }
    void choose(const IconItem &icon);
    void setQuery(const QString &query);
    void setFilter(IconPackFilter filter);
    void togglePack(const QString &packId);
    bool isPackOpen(const QString &packId) const;
    QCoro::Task<void> deleteCustomIcon(QString packId, IconItem icon);
    QCoro::Task<void> openUploadSheet();
    AppIconTile *tileFor(const QString &iconId) const;

private:
    void render();
    void renderFooter();

    CatalogPageContext ctx_;
    std::optional<QString> selectedIconId_;
    std::optional<IconItem> chosen_;
    QHash<QString, bool> open_;
    QString query_;
    IconPackFilter filter_ = IconPackFilter::all;
    QiroBottomSheet *sheet_ = nullptr;
    AppTextField *search_ = nullptr;
    QWidget *chips_ = nullptr;
    QWidget *packs_ = nullptr;
    AppButton *choose_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::catalog
