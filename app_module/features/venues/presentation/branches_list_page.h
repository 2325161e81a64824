#pragma once

#include "features/venues/domain/venue_filters.h"
#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/scaffold/paged_list_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace qiro::app {

class AppButton;
class ChipRow;
class AppFilterButton;
class AppTextController;
class AppTextField;
class BranchesListNotifier;

// The card's online ordering state: on, off, or off for want of the venue's
// domain, seal and gateway (an absent readiness reads as ready).
struct BranchOrderingChip {
    QString label;
    bool on = false;
    bool needsSetup = false;
};
BranchOrderingChip branchOrderingChip(const Branch &branch);
// What a branch still lacks for online orders, for the "needs setup" chip to tell.
QString branchOrderingSetupHint(const OnlineOrderingEligibility &eligibility);

// The card of one branch: the cover with its status, name, venue and services,
// then contact, ordering and counts, and the way to its menus (the options
// when no menus action is given).
class BranchCard : public QWidget {
    Q_OBJECT
public:
    BranchCard(const Branch &branch, const QString &venueName, VenueType venueType, std::function<void()> onTap,
               std::function<void()> onOptions, std::function<void()> onManageMenus = {}, QWidget *parent = nullptr);
    const QString &branchId() const { return id_; }
    AppButton *manageMenusButton() const { return manageMenus_; }

private:
    QString id_;
    AppButton *manageMenus_ = nullptr;
};

// The stand-in of the branches list while the vendor's venue is loading: the
// page's title over six card placeholders, two abreast from 900 px.
class BranchesLoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit BranchesLoadingPage(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void build(bool wide);
    QVBoxLayout *body_ = nullptr;
    std::optional<bool> wide_;
};

// The branches list at "/branches": one venue's branches or all of them,
// searched and filtered locally, with add, edit, hours and delete with undo.
class BranchesListPage : public QWidget {
    Q_OBJECT
public:
    explicit BranchesListPage(VenuePageContext ctx, QWidget *parent = nullptr);

    QCoro::Task<void> openBranchForm(QString venueId, std::optional<QString> branchId);
    QCoro::Task<void> addBranch();
    QCoro::Task<void> openOptions(QString branchId);
    QCoro::Task<void> openMenus(QString branchId);
    QCoro::Task<void> openHours(QString branchId);
    // A new delivery zone of the branch, drawn on the map.
    QCoro::Task<void> openDeliveryZone(QString branchId);
    // The branch's delivery zones: list, edit and delete.
    QCoro::Task<void> openDeliveryZones(QString branchId);
    QCoro::Task<void> openFilter();
    QCoro::Task<void> refresh();
    void selectVenue(const QString &venueId);
    void setFilter(BranchesFilterState filter);

    const QString &selectedVenueId() const { return selectedVenue_; }
    // The branch cards shown, in their order.
    QList<BranchCard *> cards() const;
    AppTextField *searchField() const { return search_; }
    AppButton *addButton() const { return add_; }
    QString countLine() const { return countLine_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    // The list, the count line and the filter button again, after a change of
    // the search, the filter, the venues or the connection.
    void render();
    void renderVenueChips();
    void showSynced();
    void showSkeleton();
    BranchCard *newCard(const Branch &branch);
    PagedListPage::Rows<Branch> rows();
    bool isOffline() const;
    BranchesListNotifier &list();
    const Branch *findBranch(const QString &id) const;

    VenuePageContext ctx_;
    QString selectedVenue_ = QStringLiteral("all");
    BranchesFilterState filter_;
    AppTextController *searchText_;
    AppTextField *search_ = nullptr;
    AppFilterButton *filterButton_ = nullptr;
    AppButton *add_ = nullptr;
    ChipRow *chips_ = nullptr;
    PagedListPage *list_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QWidget *skeleton_ = nullptr; // the cards' placeholders, one or two abreast
    QWidget *emptyBox_ = nullptr;
    int emptyKind_ = -1;  // which empty view emptyBox_ holds
    QString chipsShown_;  // what the venue chips were built for
    QString venuesShown_; // the venues' names and kinds the cards were built with
    QString countLine_;
    bool wide_ = false;
};

} // namespace qiro::app
