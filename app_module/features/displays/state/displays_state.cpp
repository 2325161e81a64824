#include "features/displays/state/displays_state.h"

#include "core/networking/api_cache_service.h"
#include "core/undo/delete_with_undo.h"

namespace qiro::app::displays {

bool displayMatchesSearch(const DigitalDisplay &d, const QString &search) {
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    return d.name.toLower().contains(q) || d.deviceIdentifier.toLower().contains(q) ||
           (d.pairingIdentifier && d.pairingIdentifier->toLower().contains(q));
}

DisplaysState::DisplaysState(ApiClient &client, ApiCacheService *cache, UndoDeleteManager &undo,
                             InteractionTracker *tracker)
    : repository_(client), cache_(cache), undo_(undo), tracker_(tracker) {
    const DisplaysList::Fetch fetch = [this](DisplaysListQuery query,
                                             int page) -> QCoro::Task<PageAnswer<DigitalDisplay>> {
        const ApiResponse<std::vector<DigitalDisplay>> answer =
            co_await repository_.getDisplays(query.branchId, query.connectionStatus, page);
        PageAnswer<DigitalDisplay> out = PageAnswer<DigitalDisplay>::from(answer);
        out.items.removeIf([&](const DigitalDisplay &d) { return !displayMatchesSearch(d, query.search); });
        // A display whose delete waits for its undo time stays out of fresh lists.
        if (const PendingDeleteAction *pending = undo_.pendingAction())
            if (pending->entityType == QLatin1String("display") && pending->isOpen())
                out.items.removeIf([&](const DigitalDisplay &d) { return d.id == pending->entityId; });
        co_return out;
    };
    list_ = std::make_unique<DisplaysList>(fetch, PageWithoutMeta::NoMore);
}

DisplaysState::~DisplaysState() = default;

void DisplaysState::invalidate(const QString &) {
    if (cache_) cache_->invalidateGroup(QStringLiteral("/api/v1/vendor/displays"));
    list_->invalidate();
}

QCoro::Task<DigitalDisplay> DisplaysState::pairDisplay(std::optional<QString> branchId, std::optional<QString> name,
                                                       QString code) {
    const ApiResponse<DigitalDisplay> answer = co_await repository_.pairDisplay(branchId, name, code);
    invalidate(answer.data.id);
    co_return answer.data;
}

QCoro::Task<DigitalDisplay> DisplaysState::updateDisplayBasic(QString id, QString name) {
    const ApiResponse<DigitalDisplay> answer = co_await repository_.updateDisplayBasic(id, name);
    invalidate(id);
    co_return answer.data;
}

QCoro::Task<DigitalDisplay> DisplaysState::updateDisplaySetup(QString id, Json body) {
    const ApiResponse<DigitalDisplay> answer = co_await repository_.updateDisplaySetup(id, body);
    invalidate(id);
    co_return answer.data;
}

QCoro::Task<DigitalDisplay> DisplaysState::updateDisplayAppearance(QString id, Json body) {
    const ApiResponse<DigitalDisplay> answer = co_await repository_.updateDisplayAppearance(id, body);
    invalidate(id);
    co_return answer.data;
}

QCoro::Task<DigitalDisplay> DisplaysState::updateDisplayMenus(QString id, std::optional<QStringList> ids,
                                                              QString mode) {
    const ApiResponse<DigitalDisplay> answer = co_await repository_.updateDisplayMenus(id, ids, mode);
    invalidate(id);
    co_return answer.data;
}

QCoro::Task<DigitalDisplay> DisplaysState::updateDisplayOverrides(QString id, Json body) {
    const ApiResponse<DigitalDisplay> answer = co_await repository_.updateDisplayOverrides(id, body);
    invalidate(id);
    co_return answer.data;
}

QCoro::Task<Json> DisplaysState::uploadDisplayBackgroundImage(QString id, std::optional<QByteArray> bytes,
                                                              std::optional<QString> fileName,
                                                              std::optional<QString> stagedUploadId) {
    const ApiResponse<Json> answer =
        co_await repository_.uploadDisplayBackgroundImage(id, bytes, fileName, stagedUploadId);
    invalidate(id);
    co_return answer.data;
}

QCoro::Task<void> DisplaysState::regenerateToken(QString id) {
    co_await repository_.regenerateToken(id);
    invalidate(id);
}

QCoro::Task<void> DisplaysState::setDisplayEnabled(QString id, bool enabled) {
    co_await repository_.setDisplayEnabled(id, enabled);
    invalidate(id);
}

void DisplaysState::deleteDisplayWithUndo(QWidget *context, const std::optional<QString> &name, const QString &id,
                                          const std::optional<DigitalDisplay> &display) {
    DisplaysState *self = this;
    QString label = name.value_or(QString());
    if (label.isEmpty() && display) label = display->name;
    if (label.isEmpty()) label = QStringLiteral("نمایشگر دیجیتال");
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = label;
    request.entityType = QStringLiteral("display");
    request.commit = [self, id]() -> QCoro::Task<void> {
        DisplaysState *state = self;
        const QString displayId = id;
        co_await state->repository_.deleteDisplay(displayId);
    };
    request.afterCommit = [self, id]() -> QCoro::Task<void> {
        self->invalidate(id);
        co_return;
    };
    scheduleDeleteWithUndo(&undo_, context, *list_, std::move(request));
}

} // namespace qiro::app::displays
