#pragma once

// The list the promotions page watches (every page of the type and status
// the cloud filters by, searched here), its filter and the writes that change it.

#include "core/state/paged_list.h"
#include "features/promotions/data/promotion_models.h"
#include "features/promotions/data/promotions_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qiro::app {
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::promotions {

using PromotionsList = PagedList<Promotion, PromotionsFilterState>;

// The app-wide list and its filter (they outlive the page), and the writes.
class PromotionsLists : public QObject {
    Q_OBJECT
public:
    PromotionsLists(std::shared_ptr<PromotionsRepository> repository, UndoDeleteManager &undo,
                    QObject *parent = nullptr);
    ~PromotionsLists() override;

    PromotionsRepository &repository() const { return *repo_; }
    PromotionsList &list() const { return *list_; }
    const PromotionsFilterState &filter() const { return list_->query(); }
    // A new filter loads page 1 for it; the same filter does nothing.
    void setFilter(const PromotionsFilterState &filter);
    void updateFilter(const std::function<PromotionsFilterState(PromotionsFilterState)> &change);
    QCoro::Task<void> refreshList();

    // Flips the flag on the card at once; a refusal puts the card back and rethrows.
    QCoro::Task<void> toggleActive(Promotion promotion);
    // Hides the promotion at once; the DELETE goes when the undo window ends.
    void deletePromotionWithUndo(QWidget *context, const QString &id, const std::optional<QString> &name = {},
                                 const std::optional<Promotion> &snapshot = {});

signals:
    void filterChanged();

private:
    // Shared with a pending delete, which may commit after the lists are gone.
    std::shared_ptr<PromotionsRepository> repo_;
    UndoDeleteManager &undo_;
    std::unique_ptr<PromotionsList> list_;
};

} // namespace qiro::app::promotions
