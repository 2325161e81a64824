/*
 * Keeps the support feature's state: SupportState holds the filter, the paged ticket list, the
 * summary and one TicketConversation per ticket id, and each conversation holds a ticket's
 * messages. Views call in, the work runs as coroutines against the shared repository, and results
 * come back as phases and change signals. A conversation that changes something on the server asks
 * its owner to refresh the list, and each settled list load refreshes the summary in turn. Objects
 * can be destroyed while a coroutine waits, so QPointers are checked before state is touched
 * again.
 */
#include "features/support/state/support_state.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"

namespace qiro::app::support {

// The owner is kept as a reference, so it must outlive the conversation;
// SupportState::conversation ensures this by passing itself as the QObject parent too.
TicketConversation::TicketConversation(SupportState &owner, QString ticketId, QObject *parent)
    : QObject(parent), owner_(owner), id_(std::move(ticketId)) {}

// Loads once per conversation: started_ is set before the first wait, so a second call made while
// the first is still running returns at once.
QCoro::Task<void> TicketConversation::load() {
    // A first load that failed is tried again by the next opening.
    if (started_ && phase_ != LoadPhase::error) co_return;
    started_ = true;
    // refresh records an ordinary failure in phase_ instead of throwing, so the summary below is
    // requested after a failed load as well.
    co_await refresh(false);
    QPointer<SupportState> state(&owner_);
    common::spawn(
        [state]() -> QCoro::Task<void> {
            if (state) co_await state->refreshSummary();
        },
        QStringLiteral("support summary after a ticket"));
}

// A foreground refresh clears the messages and shows loading, then data or error. A background one
// leaves the current messages and phase in place while it waits, and its failure is dropped
// silently, so a missed poll does not blank an open conversation.
QCoro::Task<void> TicketConversation::refresh(bool background) {
    QPointer<TicketConversation> self(this);
    if (!background) {
        phase_ = LoadPhase::loading;
        detail_.reset();
        emit changed();
    }
    const QString id = id_;
    TicketDetail fetched;
    try {
        fetched = co_await owner_.repository().getTicketDetail(id);
    } catch (const common::WaitAbandoned &) {
        // Must stay ahead of the catch-all, which would otherwise report an abandoned wait as a
        // load error.
        throw;
    } catch (...) {
        if (!self || background) co_return;
        phase_ = LoadPhase::error;
        emit changed();
        co_return;
    }
    if (!self) co_return;
    // A poll that brought the desk's new answers has read them: the unread
    // badges follow.
    bool answered = false;
    // Any fetched id not yet on screen counts as an answer: with 1 and 2 shown and 1, 2, 3
    // fetched, answered becomes true. The comparison needs the old detail_, so it has to run
    // before the assignment below.
    if (background && detail_)
        for (const SupportMessage &m : fetched.messages)
            if (std::none_of(detail_->messages.begin(), detail_->messages.end(),
                             [&m](const SupportMessage &x) { return x.id == m.id; }))
                answered = true;
    // Replies still sending or failed may be unknown to the server, and replacing detail_ would
    // lose them. Those missing from the fetched messages are appended in their order: 1, 2 and a
    // failed L, against a fetched 1, 2, 3, gives 1, 2, 3, L. Without this, retryReply would no
    // longer find L.
    if (background && detail_) {
        for (const SupportMessage &m : detail_->messages) {
            if (m.delivery == DeliveryStatus::sent) continue;
            const bool listed = std::any_of(fetched.messages.begin(), fetched.messages.end(),
                                            [&m](const SupportMessage &x) { return x.id == m.id; });
            if (!listed) fetched.messages << m;
        }
    }
    detail_ = std::move(fetched);
    phase_ = LoadPhase::data;
    emit changed();
    if (answered) {
        QPointer<SupportState> state(&owner_);
        common::spawn(
            [state]() -> QCoro::Task<void> {
                if (state) co_await state->refreshSummary();
            },
            QStringLiteral("support summary after new answers"));
    }
}

// Overwrites the first message with this id in its slot, so the order on screen holds. If m
// carries another id, the old one no longer matches afterwards. An unknown id changes no message
// but still emits changed(); without a loaded detail nothing happens at all.
void TicketConversation::replaceMessage(const QString &id, const SupportMessage &m) {
    if (!detail_) return;
    for (SupportMessage &x : detail_->messages)
        if (x.id == id) {
            x = m;
            break;
        }
    emit changed();
}

// Shows the reply as sending before the network call, then lets deliverReply settle it. localId
// must be unique among the messages, since it is how the reply is found again. With no detail
// loaded, nothing is sent. The parameters are taken by value because they must survive the
// coroutine's suspension.
QCoro::Task<void> TicketConversation::sendOptimisticReply(QList<Json> attachments, QString localId, QString text) {
    if (!detail_) co_return;
    SupportMessage local;
    local.id = localId;
    local.ticketId = id_;
    local.senderType = QStringLiteral("vendor");
    local.senderName = QStringLiteral("شما");
    local.message = text;
    local.attachments = attachments;
    local.createdAt = QDateTime::currentDateTime();
    local.delivery = DeliveryStatus::sending;
    detail_->messages << local;
    emit changed();
    co_await deliverReply(local, QStringLiteral("support list after a reply"));
}

// Shared by first sends and retries. Success puts the stored reply in the pending one's slot;
// failure marks it failed and rethrows, so the caller must handle the exception as well.
QCoro::Task<void> TicketConversation::deliverReply(SupportMessage pending, QString refreshLabel) {
    QPointer<TicketConversation> self(this);
    const QString ticket = id_;
    SupportMessage stored;
    try {
        // The local id is the reply's key: a retry the cloud already stored
        // answers with that reply.
        stored = co_await owner_.repository().replyTicket(ticket, pending.message, pending.attachments, pending.id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (self) replaceMessage(pending.id, pending.withDelivery(DeliveryStatus::failed));
        throw;
    }
    if (!self) co_return;
    replaceMessage(pending.id, stored);
    // The task captures the owner, not this conversation, because it may run after the
    // conversation is gone; the QPointer covers the owner's own destruction.
    QPointer<SupportState> state(&owner_);
    common::spawn(
        [state]() -> QCoro::Task<void> {
            if (state) co_await state->refreshList();
        },
        refreshLabel);
}

QCoro::Task<void> TicketConversation::retryReply(QString localId) {
    if (!detail_) co_return;
    // A copy, not a pointer into the list, because a refresh during the wait can replace detail_
    // and its messages.
    std::optional<SupportMessage> found;
    for (const SupportMessage &m : detail_->messages)
        if (m.id == localId) {
            found = m;
            break;
        }
    if (!found) throw std::logic_error("Message not found for retry");
    replaceMessage(localId, found->withDelivery(DeliveryStatus::sending));
    // The copy still has its old delivery state, which does no harm: deliverReply overwrites the
    // entry with either the stored reply or a failed one. It keeps the same id, so the retry
    // reuses the reply's key.
    co_await deliverReply(*found, QStringLiteral("support list after a retried reply"));
}

// Only the ticket part of the detail is replaced by the server's answer; the messages stay. A
// failure passes to the caller and leaves phase_ untouched.
QCoro::Task<void> TicketConversation::close() {
    QPointer<TicketConversation> self(this);
    const QString ticket = id_;
    const SupportTicket closed = co_await owner_.repository().closeTicket(ticket);
    if (!self) co_return;
    if (detail_) {
        detail_->ticket = closed;
        emit changed();
    }
    QPointer<SupportState> state(&owner_);
    common::spawn(
        [state]() -> QCoro::Task<void> {
            if (state) co_await state->refreshList();
        },
        QStringLiteral("support list after a close"));
}

SupportState::SupportState(std::shared_ptr<SupportRepository> repository, QObject *parent)
    : QObject(parent), repository_(std::move(repository)) {
    // Captures the shared repository pointer instead of this, so fetching a page does not depend
    // on SupportState's members.
    const SupportTicketList::Fetch fetch =
        [repository = repository_](SupportFilter filter, int page) -> QCoro::Task<PageAnswer<SupportTicket>> {
        const TicketPage loaded = co_await repository->getTickets(page, filter.searchQuery, filter.status);
        // The page as the repository read it, handed on as the cloud's paging.
        const Json meta = Json::object({{"current_page", loaded.currentPage},
                                        {"last_page", loaded.hasMore ? loaded.currentPage + 1 : loaded.currentPage},
                                        {"total", loaded.total}});
        co_return PageAnswer<SupportTicket>{loaded.items, meta, false};
    };
    list_ = std::make_unique<SupportTicketList>(fetch, PageWithoutMeta::NoMore, filter_);
    list_->watch(
        this, [this] { emit listChanged(); }, false);
    // Every load of the list is followed by the summary, whose counts it may have moved.
    connect(list_.get(), &AsyncStateBase::loadSettled, this, [this] {
        common::spawn(
            [self = QPointer<SupportState>(this)]() -> QCoro::Task<void> {
                if (self) co_await self->refreshSummary();
            },
            QStringLiteral("support summary after the list"));
    });
}

SupportState::~SupportState() = default;

// Before the first load only the filter is recorded, and ensureLoaded applies it later. Setting
// the same status again causes neither a signal nor a reload.
void SupportState::setStatus(const QString &status) {
    if (filter_.status == status) return;
    filter_.status = status;
    emit filterChanged();
    if (started_) common::spawn(list_->setQuery(filter_), QStringLiteral("support list on a filter"));
}

void SupportState::setSearch(const QString &text) {
    // Blank text means no search, so typing only spaces into an empty field triggers nothing.
    // Other text is kept untrimmed, with its outer spaces.
    std::optional<QString> next;
    if (!text.trimmed().isEmpty()) next = text;
    if (next == filter_.searchQuery) return;
    filter_.searchQuery = next;
    emit filterChanged();
    if (started_) common::spawn(list_->setQuery(filter_), QStringLiteral("support list on a search"));
}

void SupportState::ensureLoaded() {
    if (started_) return;
    // Set before the load is spawned so that repeated calls start just one. A failed first load is
    // not repeated from here; refreshList does that.
    started_ = true;
    common::spawn(list_->setQuery(filter_), QStringLiteral("support list"));
}

// An error shows only while nothing is loading, so a retry after a failure reads as loading.
// Fetching a further page stays in the data phase, which keeps the rows already loaded on screen.
LoadPhase SupportState::listPhase() const {
    if (list_->state().hasError() && !list_->isLoading()) return LoadPhase::error;
    if (!list_->valueOrNull() || (list_->isLoading() && !list_->isLoadingMore())) return LoadPhase::loading;
    return LoadPhase::data;
}

// Returns a snapshot of the pages gathered so far, or a default TicketPage while the list has no
// value.
TicketPage SupportState::tickets() const {
    TicketPage page;
    if (const PaginatedState<SupportTicket> *s = list_->valueOrNull()) {
        page.items = s->items;
        page.currentPage = s->currentPage;
        page.hasMore = s->hasMore;
        page.total = s->total;
    }
    return page;
}

// Only the phase changes while loading and after a failure; summary_ keeps the last good counts
// until new ones arrive.
QCoro::Task<void> SupportState::refreshSummary() {
    QPointer<SupportState> self(this);
    summaryPhase_ = LoadPhase::loading;
    emit summaryChanged();
    try {
        const SupportSummary s = co_await repository_->getSummary();
        if (!self) co_return;
        summary_ = s;
        summaryPhase_ = LoadPhase::data;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (!self) co_return;
        summaryPhase_ = LoadPhase::error;
    }
    emit summaryChanged();
}

QCoro::Task<void> SupportState::refreshList() {
    // From here on filter changes reload at once and ensureLoaded does nothing, since this call
    // performs the first load if none has run.
    started_ = true;
    // Page 1 again with the current filter; a failure becomes the list's error.
    if (!(list_->query() == filter_)) {
        // The filter can be ahead of the list's query, for example when it was set before the
        // first load. A plain refresh would then repeat the old query.
        co_await list_->setQuery(filter_);
        co_return;
    }
    co_await list_->refresh();
}

QCoro::Task<void> SupportState::loadMore() { co_await list_->loadMore(); }

// Returns the same object for the same id, so reopening a ticket finds its messages and any unsent
// replies still there. Creating it fetches nothing; the caller starts that with load().
TicketConversation &SupportState::conversation(const QString &ticketId) {
    auto it = conversations_.find(ticketId);
    if (it != conversations_.end()) return **it;
    auto *c = new TicketConversation(*this, ticketId, this);
    conversations_.insert(ticketId, c);
    return *c;
}

} // namespace qiro::app::support
