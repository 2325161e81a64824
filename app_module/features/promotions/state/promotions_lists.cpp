/*
 * Holds the promotions list with its filter and carries out the writes on it. A load fetches all
 * pages for the chosen type and status, then searches them here, so the list receives everything
 * as a single page. Switching changes the list before the server answers and is rolled back on
 * failure, while a deletion is handed to the undo manager with a commit to run later.
 */
#include "features/promotions/state/promotions_lists.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/undo/delete_with_undo.h"

#include <QPointer>
#include <QWidget>

namespace qiro::app::promotions {

PromotionsLists::PromotionsLists(std::shared_ptr<PromotionsRepository> repository, UndoDeleteManager &undo,
                                 QObject *parent)
    : QObject(parent), repo_(std::move(repository)), undo_(undo) {
    PromotionsRepository *repo = repo_.get();
    const PromotionsList::Fetch fetch = [repo](PromotionsFilterState filter,
                                               int page) -> QCoro::Task<PageAnswer<Promotion>> {
        // The whole list for the type and status, then the search over it:
        // the route takes no search, and a match may be on any page.
        if (page > 1) co_return PageAnswer<Promotion>{};
        PromotionsFilterState asked = filter;
        // Only the request loses the search text; the untouched filter still supplies it to
        // matchPromotions() below.
        asked.searchQuery.clear();
        // Shared by all page requests of one load: if any single page came from offline data, the
        // whole answer is marked offline.
        auto offline = std::make_shared<bool>(false);
        const std::function<QCoro::Task<PageAnswer<Promotion>>(int)> onePage =
            [repo, asked, offline](int number) -> QCoro::Task<PageAnswer<Promotion>> {
            PageAnswer<Promotion> answer = co_await repo->getPromotions(asked, number);
            *offline = *offline || answer.isOffline;
            co_return answer;
        };
        const QList<Promotion> all = co_await fetchAllPages<Promotion>(onePage);
        co_return PageAnswer<Promotion>{matchPromotions(all, filter.searchQuery), nullptr, *offline};
    };
    // The answers carry no paging data, and NoMore makes the list take that as the end.
    list_ = std::make_unique<PromotionsList>(fetch, PageWithoutMeta::NoMore);
}

PromotionsLists::~PromotionsLists() = default;

void PromotionsLists::setFilter(const PromotionsFilterState &filter) {
    // Stops the echo between header and filter, and spares a load when nothing changed.
    if (filter == list_->query()) return;
    // The list gets the new query before the signal goes out, because listeners read filter()
    // back.
    common::spawn(list_->setQuery(filter), QStringLiteral("promotions filter"));
    emit filterChanged();
}

void PromotionsLists::updateFilter(const std::function<PromotionsFilterState(PromotionsFilterState)> &change) {
    setFilter(change(list_->query()));
}

QCoro::Task<void> PromotionsLists::refreshList() { return list_->refresh(); }

// The promotion is taken by value so that the coroutine still has the original to restore after
// the wait.
QCoro::Task<void> PromotionsLists::toggleActive(Promotion promotion) {
    QPointer<PromotionsLists> self(this);
    const Promotion flipped = promotion.copyWith(!promotion.isActive);
    list_->updateOptimistic(promotion.id, [flipped](const Promotion &) { return flipped; });
    const QString id = promotion.id;
    const Json body = Json::object({{"is_active", flipped.isActive}});
    try {
        co_await repo_->updatePromotion(id, body);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // Puts back the whole earlier promotion, not just the flag. The lists may be gone by now,
        // hence the check; the error is rethrown either way so the caller can report it.
        if (self) self->list_->updateOptimistic(id, [promotion](const Promotion &) { return promotion; });
        throw;
    }
}

void PromotionsLists::deletePromotionWithUndo(QWidget *context, const QString &id, const std::optional<QString> &name,
                                              const std::optional<Promotion> &snapshot) {
    // The snapshot serves the name shown to the user; without one the loaded list is searched by
    // id. The name given wins, then the promotion's own, then a general word.
    std::optional<Promotion> promotion = snapshot;
    if (!promotion)
        if (const auto *state = list_->valueOrNull())
            for (const Promotion &p : state->items)
                if (p.id == id) {
                    promotion = p;
                    break;
                }
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = name ? *name : (promotion ? promotion->name : QStringLiteral("تخفیف"));
    request.entityType = QStringLiteral("promotion");
    std::shared_ptr<PromotionsRepository> repo = repo_;
    request.commit = [repo, id]() -> QCoro::Task<void> { co_await repo->deletePromotion(id); };
    scheduleDeleteWithUndo(&undo_, context, *list_, std::move(request));
}

} // namespace qiro::app::promotions
