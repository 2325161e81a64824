#pragma once

#include "features/venues/domain/venue_filters.h"
#include "features/venues/presentation/venue_page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace qiro::app {

class AppButton;
class AppFilterButton;
class AppIconButton;
class AppTextController;
class AppTextField;
class ChipRow;
class PagedListPage;

// The venues list at "/venues": search, filter, the trash of venues waiting
// for deletion, and a card per venue that opens its form.
class VenuesListPage : public QWidget {
    Q_OBJECT
public:
    explicit VenuesListPage(VenuePageContext ctx, QWidget *parent = nullptr);

    // The venue form in a full-screen sheet; the list reloads after a change.
    QCoro::Task<void> openVenueForm(std::optional<QString> venueId, int initialScreen = 0);
    // The custom domain, trust seal and payment gateway of a venue.
    QCoro::Task<void> openDomainGateway(QString venueId);
    // The venue's menu look, in a sheet.
    QCoro::Task<void> openAppearance(QString venueId);
    QCoro::Task<void> openTrash();
    QCoro::Task<void> openFilter();
    QCoro::Task<void> openOptions(QString venueId);
    // Drops the cached venue and branch lists and loads again.
    QCoro::Task<void> refresh();

    const VenuesFilterState &filter() const { return filter_; }
    const std::optional<QString> &typeChip() const { return typeChip_; }
    void setFilter(VenuesFilterState filter, std::optional<QString> typeChip);
    // The venue cards shown, in their order.
    QList<QWidget *> cards() const;
    AppTextField *searchField() const { return search_; }
    AppButton *addButton() const { return add_; }
    AppIconButton *trashButton() const { return trash_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    // The list, the count line, the filter button and the chips again, after a
    // change of the search, the filter, the rights or the connection.
    void render();
    void renderTypeChips();
    void showSynced();
    QWidget *newCard(const Venue &venue);
    QCoro::Task<void> previewMenu(Venue venue);
    bool canView() const;
    bool offlineWithoutVenues() const;
    bool canManage() const;

    VenuePageContext ctx_;
    VenuesFilterState filter_;
    std::optional<QString> typeChip_;
    AppTextController *searchText_;
    AppTextField *search_ = nullptr;
    AppFilterButton *filterButton_ = nullptr;
    ChipRow *typeChips_ = nullptr;
    AppButton *add_ = nullptr;
    AppIconButton *trash_ = nullptr;
    PagedListPage *list_ = nullptr;
    QLabel *countLine_ = nullptr;
    QWidget *emptyBox_ = nullptr;
    int emptyKind_ = -1; // which empty view emptyBox_ holds
    QString chipsShown_; // what the type chips were built for
    bool wide_ = false;
};

} // namespace qiro::app
