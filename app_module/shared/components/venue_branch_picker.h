#pragma once

// The venue select followed by its branches' select, fed from the vendor's
// branch list (the QR code form, the claim sheet, the table and section forms).

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiro::app {

class AppSelectInputField;
class CascadingVenueBranchSelector;

struct VenueBranchChoice {
    QString id, name, venueId, venueName;
};

class VenueBranchPicker : public QWidget {
    Q_OBJECT
public:
    // Venues in the order their first branch comes.
    VenueBranchPicker(std::vector<VenueBranchChoice> branches, const QString &name, QWidget *parent = nullptr);

    // The venue of a branch, when the list knows it.
    std::optional<QString> venueOf(const QString &branchId) const;
    // The only venue, and its only branch, when there is just one.
    std::optional<QString> onlyVenue() const;
    std::optional<QString> onlyBranchOf(const QString &venueId) const;

    void set(const std::optional<QString> &venueId, const std::optional<QString> &branchId,
             const std::optional<QString> &venueError, const std::optional<QString> &branchError, bool enabled);
    std::function<void(const std::optional<QString> &)> onVenueChanged;
    std::function<void(const std::optional<QString> &)> onBranchChanged;

    // The same from a select's own change handler: the choice counts at
    // once, the selects show it once that handler has returned (setting
    // them at once would rebuild the select under its handler).
    void setLater(const std::optional<QString> &venueId, const std::optional<QString> &branchId, bool enabled);
    // The owner's last choice.
    std::optional<QString> venueId() const { return venue_; }
    std::optional<QString> branchId() const { return branch_; }
    AppSelectInputField *venueSelect() const;
    AppSelectInputField *branchSelect() const;

private:
    std::vector<VenueBranchChoice> branches_;
    CascadingVenueBranchSelector *selector_ = nullptr;
    std::optional<QString> venue_, branch_;
};

} // namespace qiro::app
