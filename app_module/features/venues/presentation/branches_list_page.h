#pragma once

#include "features/venues/domain/venue_filters.h"
#include "features/venues/presentation/venue_page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QScrollArea;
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
    QList<BranchCard *> cards() const { return cards_; }
    AppTextField *searchField() const { return search_; }
    AppButton *addButton() const { return add_; }
    QString countLine() const { return countLine_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void render();
    bool isOffline() const;
    void loadMoreNearEnd();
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
    QScrollArea *scroll_ = nullptr;
    QWidget *body_ = nullptr;
    QVBoxLayout *bodyLayout_ = nullptr;
    QList<BranchCard *> cards_;
    QString countLine_;
    QMetaObject::Connection listConn_;
    bool wide_ = false;
};

} // namespace qiro::app
