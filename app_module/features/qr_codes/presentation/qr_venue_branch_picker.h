#pragma once

// The venue select followed by its branches' select, for the QR code form
// and the claim sheet, fed from the vendor's branch list.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiro::app {
class AppSelectInputField;
class CascadingVenueBranchSelector;
} // namespace qiro::app

namespace qiro::app::qr {

struct QrBranchChoice {
    QString id, name, venueId, venueName;
};

class QrVenueBranchPicker : public QWidget {
    Q_OBJECT
public:
    // Venues in the order their first branch comes.
    explicit QrVenueBranchPicker(std::vector<QrBranchChoice> branches, QWidget *parent = nullptr);

    // The venue of a branch, when the list knows it.
    std::optional<QString> venueOf(const QString &branchId) const;
    // The only venue, and its only branch, when there is just one.
    std::optional<QString> onlyVenue() const;
    std::optional<QString> onlyBranchOf(const QString &venueId) const;

    void set(const std::optional<QString> &venueId, const std::optional<QString> &branchId,
             const std::optional<QString> &venueError, const std::optional<QString> &branchError, bool enabled);
    std::function<void(const std::optional<QString> &)> onVenueChanged;
    std::function<void(const std::optional<QString> &)> onBranchChanged;

    AppSelectInputField *venueSelect() const;
    AppSelectInputField *branchSelect() const;

private:
    std::vector<QrBranchChoice> branches_;
    CascadingVenueBranchSelector *selector_ = nullptr;
};

} // namespace qiro::app::qr
