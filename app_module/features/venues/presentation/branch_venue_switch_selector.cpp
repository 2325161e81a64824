// The shared selector's interface over the switch. Kept apart from the
// switch itself: the shared selector and the account's lookup records both
// name a type BranchLookupItem, so no file may include both.
#include "features/venues/presentation/branch_venue_switch.h"

#include "features/venues/presentation/branch_form_page.h"
#include "shared/components/branch_venue_selector.h"
#include "shared/components/venue_branch_fields.h"

namespace qiro::app {

namespace {

// A thin adapter that holds no state of its own: each call goes to the source, so its answers are
// as fresh as the source's.
class SwitchSelector : public BranchVenueContext {
public:
    explicit SwitchSelector(VendorBranchVenueContext &source) : s_(source) {
        // The source is both sender and context object, so the connection lasts as long as the
        // source, which also owns this selector through selector_.
        QObject::connect(&s_, &VendorBranchVenueContext::listsChanged, &s_, [this] { notifyChanged(); });
    }
    QList<VenueChoice> venues() const override {
        QList<VenueChoice> out;
        for (const auto &c : s_.venueChoices())
            out.append({c.id, c.name, c.branchCount});
        return out;
    }
    QList<BranchChoice> branches() const override {
        QList<BranchChoice> out;
        for (const auto &c : s_.branchChoices())
            out.append({c.id, c.name, c.venueId, c.venueName});
        return out;
    }
    // The shared interface has no optional here, so no selection is passed on as an empty string.
    QString selectedVenueId() const override { return s_.selectedVenueId().value_or(QString()); }
    QString selectedBranchId() const override { return s_.selectedBranchId().value_or(QString()); }
    bool isBoundToBranch() const override { return s_.isBoundToBranch(); }
    std::optional<QString> distanceText(const QString &branchId) const override { return s_.distanceText(branchId); }
    void setRestaurantFilter(std::optional<QString> venueId) override { s_.setRestaurantFilter(std::move(venueId)); }
    void setBranchFilter(std::optional<QString> branchId, std::optional<QString> venueId) override {
        s_.setBranchFilter(std::move(branchId), std::move(venueId));
    }
    void resetFilters() override { s_.resetFilters(); }

private:
    VendorBranchVenueContext &s_;
};

} // namespace

std::unique_ptr<BranchVenueContext, void (*)(BranchVenueContext *)>
makeBranchVenueSelector(VendorBranchVenueContext &source) {
    // The deleter is a plain function pointer made where BranchVenueContext is a complete type;
    // the switch's header only declares that name and could not delete it properly.
    return {new SwitchSelector(source), [](BranchVenueContext *c) { delete c; }};
}

// Members are destroyed in reverse order, so the selector goes before the distance source and the
// remembered selection.
VendorBranchVenueContext::~VendorBranchVenueContext() = default;

// Lives here because it fills the shared selector's VenueChoice records. The branch count comes
// from each venue's own branches, while the switch counts from the lookup, so the two can differ
// for the same venue.
QWidget *branchFormVenueField(const QList<Venue> &venues, std::optional<QString> selected,
                              std::function<void(const QString &)> onChanged, std::optional<QString> error,
                              bool enabled, QWidget *parent) {
    VenueSelectorField::Params p;
    for (const Venue &v : venues)
        p.venues << VenueChoice{v.id, v.name, int(v.branches.size())};
    p.selectedVenueId = std::move(selected);
    p.onChanged = std::move(onChanged);
    p.errorText = std::move(error);
    p.enabled = enabled;
    return new VenueSelectorField(std::move(p), parent);
}

} // namespace qiro::app
