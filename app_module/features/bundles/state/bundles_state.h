#pragma once

// The bundle list with its filter, and the writes that keep it in step.

#include "core/state/async_state.h"
#include "core/state/paged_list.h"
#include "features/bundles/data/bundles_api.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

class CacheInvalidationRegistry;
class UndoDeleteManager;

struct BundleFilterState {
    QString venueId = QStringLiteral("all");
    QString status = QStringLiteral("all");
    QString searchQuery;

    struct Changes {
        std::optional<QString> searchQuery;
        std::optional<QString> status;
        std::optional<QString> venueId;
    };
    BundleFilterState copyWith(const Changes &c) const {
        BundleFilterState f = *this;
        if (c.searchQuery) f.searchQuery = *c.searchQuery;
        if (c.status) f.status = *c.status;
        if (c.venueId) f.venueId = *c.venueId;
        return f;
    }
    friend bool operator==(const BundleFilterState &, const BundleFilterState &) = default;
};

class BundleFilterNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const BundleFilterState &state() const { return state_; }
    void setFilter(const BundleFilterState &filter);
    void updateFilter(const std::function<BundleFilterState(const BundleFilterState &)> &change) {
        setFilter(change(state_));
    }

signals:
    void changed();

private:
    BundleFilterState state_;
};

// The vendor's bundles for the current filter, page by page (50 a page): the
// cloud narrows by venue, status and search; the list keeps only the bundles
// whose name, description or badge holds the search text.
class BundlesListNotifier : public PagedList<Bundle, BundleFilterState> {
public:
    BundlesListNotifier(BundlesRepository &repository, BundleFilterNotifier &filter, QObject *parent = nullptr);

    // Drops the cached list answers, then loads page 1 from the cloud.
    QCoro::Task<void> refreshList();
    void updateOptimistically(const Bundle &bundle);
    void removeOptimistically(const QString &id);
    void restoreOptimistically(const QList<Bundle> &bundles);
    // The bundles loaded so far, or none before the first answer.
    std::optional<QList<Bundle>> items() const;

    static bool matchesSearch(const Bundle &bundle, const QString &search);

private:
    BundlesRepository &repository_;
};

// One bundle per id, read from the cloud (through the response cache) while
// some holder keeps its entry; the entry goes with its last holder. A change
// through BundleMutations reloads the entry of that bundle.
class BundleDetails {
public:
    using Entry = AsyncState<Bundle>;
    explicit BundleDetails(BundlesRepository &repository) : repository_(repository) {}

    // The entry of the id, loading on first watch; shared while held.
    std::shared_ptr<Entry> watch(const QString &id);
    // The live entry of the id loads again; none held, nothing happens.
    void invalidate(const QString &id);
    bool isWatched(const QString &id) const;

private:
    BundlesRepository &repository_;
    QHash<QString, std::weak_ptr<Entry>> entries_;
};

// Every change of a bundle, keeping the list state in step.
class BundleMutations {
public:
    BundleMutations(BundlesRepository &repository, BundlesListNotifier &list, UndoDeleteManager *undo,
                    std::function<void(const QString &)> invalidateDetail = {})
        : repository_(repository), list_(list), undo_(undo), invalidateDetail_(std::move(invalidateDetail)) {}

    QCoro::Task<Bundle> createBundle(Json body);
    QCoro::Task<Bundle> updateBundle(QString id, Json body);
    // Off the list at once; the cloud delete follows when the undo time runs out.
    void deleteBundleWithUndo(std::optional<QString> name, QWidget *context, const QString &id,
                              std::optional<Bundle> snapshot = std::nullopt);
    QCoro::Task<Bundle> toggleFeatured(QString id, bool featured);
    QCoro::Task<Bundle> updateStatus(QString id, QString status);
    QCoro::Task<Bundle> duplicateBundle(QString id);
    QCoro::Task<void> reorderBundles(QStringList ids);

    BundlesRepository &repository() { return repository_; }
    BundlesListNotifier &list() { return list_; }

    static inline const QString kDefaultName = QStringLiteral("بسته تخفیفی");

private:
    QCoro::Task<Bundle> optimistic(QString id, std::function<Bundle(const Bundle &)> change,
                                   std::function<QCoro::Task<ApiResponse<Bundle>>()> call);
    void invalidateDetail(const QString &id) {
        if (invalidateDetail_) invalidateDetail_(id);
    }

    BundlesRepository &repository_;
    BundlesListNotifier &list_;
    UndoDeleteManager *undo_;
    std::function<void(const QString &)> invalidateDetail_;
};

} // namespace qiro::app
