#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

class BranchVenueContext;
class BranchesLookup;
class VendorContextController;
class VenuesFeature;

// The header's venue and branch switch over the app's own state: the choices
// come from the venue list and the account's branch lookup, a pick goes to
// the vendor context (which keeps it in the preferences). A changed
// selection is announced once, so the pages that follow it can reload.
class VendorBranchVenueContext : public QObject {
    Q_OBJECT
public:
    struct Choice {
        QString id, name, venueId, venueName;
        int branchCount = 0;
    };

    VendorBranchVenueContext(VendorContextController &context, BranchesLookup &branches, VenuesFeature &venues,
                             QObject *parent = nullptr);
    ~VendorBranchVenueContext() override;

    // What the shared chip and sheet read and write.
    BranchVenueContext &selector() { return *selector_; }

    QList<Choice> venueChoices() const;
    QList<Choice> branchChoices() const;
    std::optional<QString> selectedVenueId() const;
    std::optional<QString> selectedBranchId() const;
    bool isBoundToBranch() const;
    void setRestaurantFilter(std::optional<QString> venueId);
    void setBranchFilter(std::optional<QString> branchId, std::optional<QString> venueId);
    void resetFilters();
    // Loads the two lists if nobody has yet (the chip needs them to show).
    void ensureLoaded();
    // The distance line of a branch's card (the waiter's operating-branch state gives it).
    using DistanceSource = std::function<std::optional<QString>(const QString &branchId)>;
    void setDistanceSource(DistanceSource source) { distance_ = std::move(source); }
    std::optional<QString> distanceText(const QString &branchId) const {
        return distance_ ? distance_(branchId) : std::nullopt;
    }

signals:
    void listsChanged();
    void selectionChanged(std::optional<QString> venueId, std::optional<QString> branchId);

private:
    void onContextChanged();

    VendorContextController &context_;
    BranchesLookup &lookup_;
    VenuesFeature &venues_;
    std::optional<QString> lastVenue_, lastBranch_;
    DistanceSource distance_;
    std::unique_ptr<BranchVenueContext, void (*)(BranchVenueContext *)> selector_;
};

// The chip's view of the switch (defined beside the shared selector).
std::unique_ptr<BranchVenueContext, void (*)(BranchVenueContext *)>
makeBranchVenueSelector(VendorBranchVenueContext &source);

} // namespace qiro::app
