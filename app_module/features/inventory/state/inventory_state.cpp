/*
 * Keeps the inventory's cached lists and carries out its writes. InventoryState gives each list a
 * loader that calls the repository, and registers hooks by provider name so that an invalidation
 * sent through the registry reaches the matching list. The create, update, adjust and transfer
 * methods of InventoryMutations await the repository, then invalidate, then return the answer's
 * data; if the request throws, the invalidation is not reached. A delete is instead handed over as
 * a set of callbacks, and while it is pending the ingredient is filtered out of fetched
 * ingredients.
 */
#include "features/inventory/state/inventory_state.h"

#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/delete_with_undo.h"

namespace qiro::app::inventory {

namespace {

// The destructor unregisters exactly these names, so they must match the registerProvider calls in
// the constructor. A name registered but absent here would leave a hook pointing at a destroyed
// InventoryState.
const QStringList kInventoryProviders{
    QStringLiteral("unitCategoriesProvider"),        QStringLiteral("ingredientsListProvider"),
    QStringLiteral("inventoryTransactionsProvider"), QStringLiteral("branchInventoryAnalyticsProvider"),
    QStringLiteral("branchInventoryProvider"),       QStringLiteral("branchTransfersProvider")};

} // namespace

// Each family gets a factory that builds the list for one key, and the loader inside keeps its own
// copy of that key. Factories, loaders and hooks capture this, so the object must stay at one
// address. The repository, registry and undo manager are held by reference and must outlive it.
InventoryState::InventoryState(InventoryRepository &repository, CacheInvalidationRegistry &registry,
                               UndoDeleteManager &undo)
    : repository_(repository),
      registry_(registry),
      undo_(undo),
      stock_([this](const QString &branch) {
          // A coroutine lambda's captures live in the lambda object, not in the coroutine frame,
          // so the loader has to stay alive for as long as a load is running.
          const StockList::Loader load = [this, branch]() -> QCoro::Task<std::vector<BranchInventory>> {
              // Without a branch the result is an empty list and no request goes out; the other
              // loaders keyed by branch do the same.
              if (branch.isEmpty()) co_return std::vector<BranchInventory>{};
              const ApiResponse<std::vector<BranchInventory>> answer = co_await repository_.getBranchInventory(branch);
              co_return answer.data;
          };
          return std::make_unique<StockList>(load);
      }),
      transfers_([this](const QString &branch) {
          // The unnamed first argument is the search text, which transfers do not use: they are
          // fetched by branch and page alone.
          const TransfersList::Fetch fetch = [this, branch](QString,
                                                            int page) -> QCoro::Task<PageAnswer<InventoryTransfer>> {
              if (branch.isEmpty()) co_return PageAnswer<InventoryTransfer>{};
              const ApiResponse<std::vector<InventoryTransfer>> answer =
                  co_await repository_.getTransfers(branch, page);
              co_return PageAnswer<InventoryTransfer>::from(answer);
          };
          return std::make_unique<TransfersList>(fetch);
      }),
      transactions_([this](const TransactionsFilter &filter) {
          const TransactionsList::Fetch fetch =
              [this, filter](QString, int page) -> QCoro::Task<PageAnswer<InventoryTransaction>> {
              const auto &[branch, type, exclude] = filter;
              if (branch.isEmpty()) co_return PageAnswer<InventoryTransaction>{};
              // The filter tuple holds type before exclude, while the repository takes exclude
              // before type.
              const ApiResponse<std::vector<InventoryTransaction>> answer =
                  co_await repository_.getInventoryTransactions(branch, exclude, type, page);
              co_return PageAnswer<InventoryTransaction>::from(answer);
          };
          return std::make_unique<TransactionsList>(fetch);
      }),
      analytics_([this](const AnalyticsKey &key) {
          const AnalyticsState::Loader load = [this, key]() -> QCoro::Task<InventoryAnalytics> {
              const auto &[branch, from, to] = key;
              if (branch.isEmpty()) co_return InventoryAnalytics{};
              const ApiResponse<InventoryAnalytics> answer =
                  co_await repository_.getInventoryAnalytics(branch, from, to);
              co_return answer.data;
          };
          return std::make_unique<AnalyticsState>(load);
      }) {
    const IngredientsList::Fetch fetch = [this](QString search, int page) -> QCoro::Task<PageAnswer<Ingredient>> {
        // Text of nothing but spaces counts as no search, and other text is sent trimmed: " rice "
        // asks for "rice".
        const std::optional<QString> query =
            search.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(search.trimmed());
        const ApiResponse<std::vector<Ingredient>> answer = co_await repository_.getIngredients(query, page);
        // Items are removed after the page answer is built, so a page may hold fewer items than
        // the server sent. The pending delete is looked up after the await, which makes the filter
        // follow the state at the time the answer arrives.
        PageAnswer<Ingredient> out = PageAnswer<Ingredient>::from(answer);
        // An ingredient whose delete waits for its undo time stays out of fresh lists.
        if (const PendingDeleteAction *pending = undo_.pendingAction())
            if (pending->entityType == QLatin1String("ingredient") && pending->isOpen())
                out.items.removeIf([&](const Ingredient &i) { return i.id == pending->entityId; });
        co_return out;
    };
    ingredients_ = std::make_unique<IngredientsList>(fetch);
    const UnitCategoriesState::Loader categories = [this]() -> QCoro::Task<std::vector<UnitCategory>> {
        const ApiResponse<std::vector<UnitCategory>> answer = co_await repository_.getUnitCategories();
        co_return answer.data;
    };
    unitCategories_ = std::make_unique<UnitCategoriesState>(categories);

    using Hooks = CacheInvalidationRegistry::ProviderHooks;
    // The unique_ptr lists must exist before their hooks are registered, since the hooks
    // dereference them without a check. The second hook refreshes a single id and is left empty
    // here because this list has no key.
    registry_.registerProvider(QStringLiteral("unitCategoriesProvider"),
                               Hooks{[this] { unitCategories_->invalidate(); }, {}});
    registry_.registerProvider(QStringLiteral("ingredientsListProvider"),
                               Hooks{[this] { ingredients_->invalidate(); }, {}});
    // Transactions and analytics are keyed by tuples, so a lone id cannot name one of their
    // entries and only the full invalidation is given.
    registry_.registerProvider(QStringLiteral("inventoryTransactionsProvider"),
                               Hooks{[this] { transactions_.invalidateAll(); }, {}});
    registry_.registerProvider(QStringLiteral("branchInventoryAnalyticsProvider"),
                               Hooks{[this] { analytics_.invalidateAll(); }, {}});
    // Stock and transfers are keyed by branch id alone, so their second hook can refresh one
    // branch and leave the others as they are.
    registry_.registerProvider(
        QStringLiteral("branchInventoryProvider"),
        Hooks{[this] { stock_.invalidateAll(); }, [this](const QString &id) { stock_.invalidate(id); }});
    registry_.registerProvider(
        QStringLiteral("branchTransfersProvider"),
        Hooks{[this] { transfers_.invalidateAll(); }, [this](const QString &id) { transfers_.invalidate(id); }});
}

// Members are destroyed after this body runs, so the hooks leave the registry while the lists they
// touch still exist.
InventoryState::~InventoryState() {
    for (const QString &name : kInventoryProviders)
        registry_.unregisterProvider(name);
}

QCoro::Task<QList<Ingredient>> InventoryState::allIngredients(std::optional<QString> search) {
    const std::optional<QString> query = std::move(search);
    QList<Ingredient> all = co_await repository_.allIngredients(query);
    // The same test as in the ingredient list's fetch, again made after the await, so that the
    // pickers and the list hide the same ingredient.
    if (const PendingDeleteAction *pending = undo_.pendingAction())
        if (pending->entityType == QLatin1String("ingredient") && pending->isOpen()) {
            const QString id = pending->entityId;
            all.removeIf([&id](const Ingredient &i) { return i.id == id; });
        }
    co_return all;
}

// Reaches the lists directly, without the registry. A list added to this class needs a line here
// as well as a hook and a name in kInventoryProviders.
void InventoryState::invalidateAll() {
    stock_.invalidateAll();
    transfers_.invalidateAll();
    transactions_.invalidateAll();
    analytics_.invalidateAll();
    ingredients_->invalidate();
    unitCategories_->invalidate();
}

// Goes through the registry and not through state_.invalidateAll(), so it relies on the hooks
// registered by InventoryState.
void InventoryMutations::invalidate() { AppCacheInvalidationRef(registry_).invalidateInventory(); }

// The write coroutines take their arguments by value so that the frame owns them; a reference
// could dangle once the coroutine has suspended.
QCoro::Task<Ingredient> InventoryMutations::createIngredient(Json body) {
    const ApiResponse<Ingredient> answer = co_await state_.repository().createIngredient(body);
    invalidate();
    co_return answer.data;
}

QCoro::Task<Ingredient> InventoryMutations::updateIngredient(QString id, Json body) {
    const ApiResponse<Ingredient> answer = co_await state_.repository().updateIngredient(id, body);
    invalidate();
    co_return answer.data;
}

QCoro::Task<BranchInventory> InventoryMutations::adjustInventory(QString branchId, Json body) {
    const ApiResponse<BranchInventory> answer = co_await state_.repository().adjustInventory(branchId, body);
    invalidate();
    co_return answer.data;
}

// The key comes from the caller and is passed on unchanged; nothing here creates one or retries
// the request.
QCoro::Task<InventoryTransfer> InventoryMutations::recordTransfer(QString branchId, Json body, QString key) {
    const ApiResponse<InventoryTransfer> answer = co_await state_.repository().recordTransfer(branchId, body, key);
    invalidate();
    co_return answer.data;
}

// Sends no request itself. The callbacks hold raw pointers to this object and to state_, so both
// must still exist when the undo time ends.
void InventoryMutations::deleteIngredientWithUndo(QWidget *context, const QString &id, const QString &name) {
    InventoryState *state = &state_;
    InventoryMutations *self = this;
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = name;
    // Must equal the text that both pending-delete filters compare with, or the ingredient would
    // come back on the next reload while its delete is still waiting.
    request.entityType = QStringLiteral("ingredient");
    // The other inventory views follow; the list keeps the ingredient out meanwhile.
    request.onRemoved = [self] { self->invalidate(); };
    request.onRestored = [self] { self->invalidate(); };
    request.commit = [state, id]() -> QCoro::Task<void> {
        // Locals: the frame keeps them whatever becomes of this lambda.
        InventoryState *inventory = state;
        const QString ingredientId = id;
        co_await inventory->repository().deleteIngredient(ingredientId);
    };
    // A second refresh is needed because the one in onRemoved runs before the DELETE is sent, so
    // views reloaded then can still reflect the ingredient.
    request.afterCommit = [self]() -> QCoro::Task<void> {
        self->invalidate();
        co_return;
    };
    scheduleDeleteWithUndo(&undo_, context, state_.ingredients(), std::move(request));
    Q_UNUSED(tracker_);
}

} // namespace qiro::app::inventory
