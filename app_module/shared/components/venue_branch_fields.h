#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "core/state/async_state.h"
#include "shared/components/branch_venue_selector.h"

class QVBoxLayout;

namespace qiro::app {

class AppSelectInputField;
class SearchSelect;

// A venue with its branches, as the grouped-branches request returns it.
struct GroupedVenue {
    QString id;
    QString name;
    QList<BranchLookupItem> branches;
};

// The vendor's branch lookup and its venues grouped with their branches:
// loading, data or error. The vendor-context feature provides the real ones.
using BranchLookupSource = AsyncState<QList<BranchLookupItem>>;
using GroupedVenuesSource = AsyncState<QList<GroupedVenue>>;

// Sources that are ready at once with fixed lists (previews, tests, and the
// stand-in until the vendor context serves them).
BranchLookupSource *makeStaticBranchLookupSource(QList<BranchLookupItem> branches, QObject *parent = nullptr);
GroupedVenuesSource *makeStaticGroupedVenuesSource(QList<GroupedVenue> venues, QObject *parent = nullptr);

// The form pickers below are rebuilt by their form through setParams(); a
// single possible choice is never shown but selected for the user, and that
// automatic choice is reported after the current frame.

// A venue select for forms.
class VenueSelectorField : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QList<VenueChoice> venues;
        std::optional<QString> selectedVenueId;
        std::function<void(const QString &)> onChanged;
        std::optional<QString> errorText; // the form's error for "venue_id"
        bool enabled = true;
    };

    explicit VenueSelectorField(Params params, QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return p_; }

    // The select, or nullptr while fewer than two venues are offered.
    AppSelectInputField *select() const;

private:
    struct Pending;
    void rebuild();
    Params p_;
    QVBoxLayout *layout_;
    AppSelectInputField *select_ = nullptr;
    std::shared_ptr<Pending> pending_;
};

// A branch select for forms, one branch or several.
class BranchSelectorField : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> selectedBranchId;
        std::function<void(const QString &)> onChanged;
        std::optional<QStringList> selectedBranchIds;
        std::function<void(const QStringList &)> onMultiChanged;
        bool isMulti = false;
        // The choices; none: the branch lookup source's list.
        std::optional<QList<BranchLookupItem>> branches;
        std::optional<QString> venueId; // non-empty: only that venue's branches
        QString label = QStringLiteral("شعبه *");
        QString hint = QStringLiteral("انتخاب شعبه...");
        QString title = QStringLiteral("انتخاب شعبه");
        std::optional<QString> errorText;
        bool enabled = true;
    };

    // `lookup` serves the choices when `branches` is none (may be nullptr then
    // only when every build passes `branches`).
    BranchSelectorField(Params params, BranchLookupSource *lookup, QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return p_; }

    // The branches offered now (after the venue filter); empty while loading.
    QList<BranchLookupItem> offeredBranches() const { return offered_; }
    // Single mode's select; nullptr when not shown.
    AppSelectInputField *select() const;
    // Multi mode's picker and its chips (object names "branch_chip_<id>", each
    // with a "branch_chip_delete" child while enabled).
    SearchSelect *multiSelect() const;
    QWidget *addButton() const { return addButton_; }
    QStringList chipLabels() const;
    QList<QWidget *> chips() const;

private:
    void rebuild();
    void scheduleAutoSelect();
    void removeChip(const QString &id);
    Params p_;
    QPointer<BranchLookupSource> lookup_;
    QMetaObject::Connection lookupConn_;
    QList<BranchLookupItem> offered_;
    QVBoxLayout *layout_;
    AppSelectInputField *select_ = nullptr;
    QWidget *multiColumn_ = nullptr;
    SearchSelect *multi_ = nullptr;
    QWidget *addButton_ = nullptr;
    QWidget *chipGap_ = nullptr;
    QWidget *chipWrap_ = nullptr;
    // The automatic choice of the latest build, reported after the frame.
    std::optional<QString> pendingSingle_;
    std::optional<QStringList> pendingMulti_;
    bool scheduled_ = false;
};

// A venue select followed by a select of that venue's branches.
class CascadingVenueBranchSelector : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> selectedVenueId;
        std::optional<QString> selectedBranchId;
        std::function<void(const std::optional<QString> &)> onVenueChanged;
        std::function<void(const std::optional<QString> &)> onBranchChanged;
        bool showBranchSelector = true;
        std::optional<QString> venueErrorText;
        std::optional<QString> branchErrorText;
        bool enabled = true;
    };

    CascadingVenueBranchSelector(Params params, GroupedVenuesSource *venues, QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return p_; }

    // nullptr when hidden.
    AppSelectInputField *venueSelect() const;
    AppSelectInputField *branchSelect() const;

private:
    void rebuild();
    void scheduleAutoSelect();
    void chooseVenue(const std::optional<QString> &id);
    Params p_;
    QPointer<GroupedVenuesSource> source_;
    QList<GroupedVenue> venues_;
    QVBoxLayout *layout_;
    AppSelectInputField *venueSelect_ = nullptr;
    QWidget *gap_ = nullptr;
    AppSelectInputField *branchSelect_ = nullptr;
    std::optional<QString> pendingVenue_;
    std::optional<QString> pendingBranch_;
    bool scheduled_ = false;
};

} // namespace qiro::app
