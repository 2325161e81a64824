#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace qiro::app {

class AppTextController;

struct VenueChoice {
    QString id, name;
    int branchCount = 0;
};

struct BranchChoice {
    QString id, name, venueId, venueName;
};

// A branch as the vendor's lookup list gives it; the form pickers and the
// analytics pages read that list.
using BranchLookupItem = BranchChoice;

// What the selectors read of the vendor context and write back to it; the
// vendor context feature implements it (a stub serves until then).
class BranchVenueContext {
public:
    virtual ~BranchVenueContext() = default;
    virtual QList<VenueChoice> venues() const = 0;
    virtual QList<BranchChoice> branches() const = 0;
    virtual QString selectedVenueId() const = 0;
    virtual QString selectedBranchId() const = 0;
    virtual bool isBoundToBranch() const = 0;
    virtual std::optional<QString> distanceText(const QString &branchId) const {
        Q_UNUSED(branchId);
        return std::nullopt;
    }
    virtual void setRestaurantFilter(std::optional<QString> venueId) = 0;
    virtual void setBranchFilter(std::optional<QString> branchId, std::optional<QString> venueId) = 0;
    virtual void resetFilters() = 0;

    // BranchVenueInfo.
    bool hasMultipleVenues() const { return venues().size() > 1; }
    bool canChooseBranch() const;
    QString venueLabel() const;
    QString branchLabel() const;
    QString combinedLabel() const { return venueLabel() + QStringLiteral("، ") + branchLabel(); }
    // The branch the labels name: the selected one (none when the list lacks
    // it), or the only branch while none is selected.
    std::optional<BranchChoice> shownBranch() const;
    // The selected venue, else the venue of the shown branch.
    QString effectiveVenueId() const;

    // Views that follow the context (the header chip) listen here; an
    // implementation calls notifyChanged() after every change of its state.
    void addListener(QObject *owner, std::function<void()> onChanged);
    void notifyChanged();

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners_;
};

// In-memory context for previews and tests.
class StubBranchVenueContext : public BranchVenueContext {
public:
    QList<VenueChoice> venueList;
    QList<BranchChoice> branchList;
    QString venueId, branchId;
    bool bound = false;
    QList<VenueChoice> venues() const override { return venueList; }
    QList<BranchChoice> branches() const override { return branchList; }
    QString selectedVenueId() const override { return venueId; }
    QString selectedBranchId() const override { return branchId; }
    bool isBoundToBranch() const override { return bound; }
    void setRestaurantFilter(std::optional<QString> v) override {
        venueId = v.value_or(QString());
        notifyChanged();
    }
    void setBranchFilter(std::optional<QString> b, std::optional<QString> v) override {
        if (bound) return;
        branchId = b.value_or(QString());
        if (v) venueId = *v;
        notifyChanged();
    }
    void resetFilters() override {
        venueId.clear();
        if (!bound) branchId.clear();
        notifyChanged();
    }
};

// The selection rules, free of widgets.
struct SelectorRules {
    static QList<VenueChoice> filterVenues(const QList<VenueChoice> &all, const QString &query);
    static QList<BranchChoice> filterBranches(const QList<BranchChoice> &all, const QString &selectedVenueId,
                                              const QString &query);
    // Cards of a carousel: how many item cards show and how many the overflow
    // card stands for (0: no overflow card). `total` counts the all-card.
    struct Carousel {
        int shown = 0;
        int overflow = 0;
    };
    static Carousel carousel(int total, bool expanded);
    // Form pickers' automatic choices (reported after the frame).
    static std::optional<QString> venueAutoSelect(const QList<VenueChoice> &venues, const QString &selected);
    static std::optional<QString> branchAutoSelect(const QList<BranchChoice> &branches, const QString &selected);
};

// The sheet that picks the venue and branch the app works in.
class BranchVenueSelectorBottomSheet : public QWidget {
    Q_OBJECT
public:
    BranchVenueSelectorBottomSheet(BranchVenueContext &context, bool branchesOnly, bool venuesOnly,
                                   QWidget *parent = nullptr);
    static QCoro::Task<void> show(QWidget *context, BranchVenueContext &vendor, bool branchesOnly, bool venuesOnly);
    using QWidget::show;

    bool showsVenues() const { return showVenues_; }
    bool showsBranches() const { return showBranches_; }
    QString title() const;
    void setVenueQuery(const QString &q);
    void setBranchQuery(const QString &q);
    void expandBranches() {
        branchesExpanded_ = true;
        rebuild();
    }
    // Cards in display order: "all" for the all-card, "+N" for overflow, else ids.
    QStringList venueCards() const { return venueCards_; }
    QStringList branchCards() const { return branchCards_; }
    void tapVenueCard(const QString &key);
    void tapBranchCard(const QString &key);
    void resetAll();
    // The two search fields' texts; they live (and die) with the sheet.
    AppTextController *venueSearch() const { return venueSearch_; }
    AppTextController *branchSearch() const { return branchSearch_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void rebuild();
    void close();
    BranchVenueContext &ctx_;
    bool showVenues_, showBranches_, venuesOnly_;
    QString venueQuery_, branchQuery_;
    bool venuesExpanded_ = false, branchesExpanded_ = false;
    QStringList venueCards_, branchCards_;
    QWidget *sheet_ = nullptr;
    AppTextController *venueSearch_;
    AppTextController *branchSearch_;
};

// The app only uses branchAndVenue: the chip offers what can be chosen.
enum class AppBranchVenueSelectorMode { branchAndVenue };

// The header chip showing the current venue/branch; a tap opens the sheet.
class AppBranchVenueSelector : public QWidget {
    Q_OBJECT
public:
    AppBranchVenueSelector(BranchVenueContext &context, QWidget *parent = nullptr,
                           AppBranchVenueSelectorMode mode = AppBranchVenueSelectorMode::branchAndVenue);
    AppBranchVenueSelectorMode mode() const { return mode_; }
    QString label() const;
    // The flags the sheet opens with (branchesOnly, venuesOnly).
    std::pair<bool, bool> sheetFlags() const;
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    BranchVenueContext &ctx_;
    AppBranchVenueSelectorMode mode_;
};

} // namespace qiro::app
