/*
 * Holds the chat's messages and drives one reply from sending to its end. sendMessage() adds the
 * user's message and a streaming placeholder, then rewrites the placeholder by id as events
 * arrive, until it holds the final reply, the partial text or an error. Changes to the list go
 * through setMessages(), which signals them. Two guards cover the waits: the alive flag for a
 * destroyed notifier and the account epoch for a change of account. Clearing the conversation
 * hides it first and leaves the deletion to the undo machinery.
 */
#include "features/assistant/state/ai_chat_notifier.h"

#include "common/async/abandoned.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/assistant/data/ai_chat_repository.h"

#include <QSet>
#include <QWidget>

namespace qiro::app::assistant {

AiChatNotifier::AiChatNotifier(Deps deps, QObject *parent) : QObject(parent), deps_(deps) {}

AiChatNotifier::~AiChatNotifier() { *alive_ = false; }

bool AiChatNotifier::isStreaming() const {
    for (const auto &m : messages_)
        if (m.isStreaming) return true;
    return false;
}

void AiChatNotifier::setMessages(QList<AiChatMessage> next) {
    messages_ = std::move(next);
    emit messagesChanged();
}

// Builds a new list in which the matching message gives way to whatever the callback returns, so
// it can become none, one or several. An id that is no longer there changes nothing, though
// messagesChanged is still emitted.
void AiChatNotifier::replaceById(const QString &id,
                                 const std::function<QList<AiChatMessage>(const AiChatMessage &)> &with) {
    QList<AiChatMessage> next;
    next.reserve(messages_.size() + 1);
    for (const auto &m : messages_) {
        if (m.id == id)
            next << with(m);
        else
            next << m;
    }
    setMessages(std::move(next));
}

QCoro::Task<void> AiChatNotifier::sendMessage(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return;
    // Both guards are taken before the first wait. They live in the coroutine's frame and stay
    // readable after the notifier is gone.
    const std::shared_ptr<bool> alive = alive_;
    const quint64 epoch = accountEpoch_;
    const AiChatMessage userMessage = AiChatMessage::user(trimmed);
    const QString placeholderId = AiChatMessage::newId();
    {
        QList<AiChatMessage> next = messages_;
        // Both messages go in with one update, so listeners do not see the question without its
        // waiting reply.
        next << userMessage << AiChatMessage::streaming(placeholderId);
        setMessages(std::move(next));
    }
    QString accumulated;
    bool doneSeen = false;
    // Used by the two endings that bring a reply; the failure path makes the same change to the
    // user's message in its own rebuild.
    const auto settleUser = [&] {
        replaceById(userMessage.id, [](const AiChatMessage &m) { return QList{m.copyWith(std::nullopt, false)}; });
    };
    std::optional<QString> failure;
    try {
        // These locals live as long as the stream is read, so the arguments stay valid even if the
        // stream holds on to references.
        const QString message = trimmed;
        const std::optional<QString> conversation = conversationId_;
        auto events = deps_.repository.streamMessage(message, conversation);
        auto it = co_await events.begin();
        // After a wait the notifier may be destroyed. Throwing leaves through the rethrow below
        // without touching a member.
        if (!*alive) throw common::WaitAbandoned{};
        // forgetAccount() raises the epoch, so a reply to the former account stops being applied
        // at the next event.
        while (it != events.end() && epoch == accountEpoch_) {
            const AiSseEvent event = *it;
            if (const auto *delta = std::get_if<AiSseDelta>(&event)) {
                accumulated += delta->text;
                // The whole text so far is written each time, not the piece: "Hel" followed by
                // "lo" sets "Hel" and then "Hello".
                const QString content = accumulated;
                replaceById(placeholderId, [&](const AiChatMessage &m) { return QList{m.copyWith(content)}; });
            } else if (const auto *done = std::get_if<AiSseDone>(&event)) {
                // An empty id in the event must not wipe the one already known, or the next
                // message would lose its conversation.
                if (!done->conversationId.isEmpty()) conversationId_ = done->conversationId;
                AiChatMessage reply;
                // The reply keeps the placeholder's id, so it takes the same place in the list.
                reply.id = placeholderId;
                reply.role = QStringLiteral("assistant");
                // The final text from the event wins over the collected pieces, which serve only
                // when it is empty.
                reply.content = done->replyText.isEmpty() ? accumulated : done->replyText;
                reply.executedActions = done->executedActions;
                reply.followUpSuggestions = done->followUpSuggestions;
                reply.pendingClarifications = done->pendingClarifications;
                reply.createdAt = QDateTime::currentDateTime();
                settleUser();
                replaceById(placeholderId, [&](const AiChatMessage &) { return QList{reply}; });
                invalidateAffected(done->executedActions);
                if (deps_.tracker)
                    deps_.tracker->trackAction(QStringLiteral("message_sent"), done->conversationId,
                                               QStringLiteral("ai_chat"));
                doneSeen = true;
            } else if (const auto *error = std::get_if<AiSseError>(&event)) {
                // Thrown so that an error sent inside the stream ends in the same handling as a
                // failed request.
                throw AppError(AppErrorCode::serverError, error->message, 500);
            }
            co_await ++it;
            if (!*alive) throw common::WaitAbandoned{};
        }
        // The stream ended without a final event. Text that did arrive is kept as the reply and
        // marked as settled.
        if (!doneSeen) {
            if (accumulated.isEmpty()) {
                // Neither an answer nor an error: never leave the chat waiting on it.
                failure = kAiGenericFailure;
            } else {
                settleUser();
                replaceById(placeholderId, [](const AiChatMessage &m) {
                    return QList{m.copyWith(std::nullopt, std::nullopt, false)};
                });
            }
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        failure = e.message().isEmpty() ? kAiGenericFailure : e.message();
    } catch (const std::exception &) {
        failure = kAiGenericFailure;
    }
    // A failure that belongs to a forgotten account must not show up in the new chat.
    if (!*alive || epoch != accountEpoch_) co_return;
    if (failure) {
        const AiChatMessage error = AiChatMessage::error(*failure);
        // With partial text, the text stays and the error follows it; without any, the error takes
        // the placeholder's place. One rebuild covers both messages, so listeners are told once.
        const bool partial = !accumulated.isEmpty();
        QList<AiChatMessage> next;
        for (const auto &m : messages_) {
            if (m.id == userMessage.id)
                next << m.copyWith(std::nullopt, false);
            else if (m.id == placeholderId) {
                if (partial) next << m.copyWith(std::nullopt, std::nullopt, false);
                next << error;
            } else
                next << m;
        }
        setMessages(std::move(next));
    }
}

void AiChatNotifier::forgetAccount() {
    // Running streams compare against this number, so raising it cuts them off from the emptied
    // chat.
    ++accountEpoch_;
    // Drops the held conversations too: a late undo then finds nothing to restore and leaves the
    // new account's chat alone.
    cleared_.clear();
    conversationId_.reset();
    setMessages({});
}

// Collects flags over all actions first, so each cache is invalidated at most once per reply. A
// successful create_ingredient marks both inventory and catalog, while a failed delete_food marks
// nothing.
void AiChatNotifier::invalidateAffected(const QList<AiExecutedAction> &actions) {
    static const QSet<QString> catalogTools = {QStringLiteral("create_food"),
                                               QStringLiteral("update_food"),
                                               QStringLiteral("delete_food"),
                                               QStringLiteral("reorder_foods"),
                                               QStringLiteral("create_category"),
                                               QStringLiteral("update_category"),
                                               QStringLiteral("delete_category"),
                                               QStringLiteral("reorder_categories"),
                                               QStringLiteral("attach_category_to_menu"),
                                               QStringLiteral("create_menu"),
                                               QStringLiteral("update_menu"),
                                               QStringLiteral("delete_menu"),
                                               QStringLiteral("attach_dietary_tag_to_food"),
                                               QStringLiteral("attach_modifier_group_to_food"),
                                               QStringLiteral("update_branch_food_override")};
    static const QSet<QString> modifierTools = {
        QStringLiteral("create_modifier_group"), QStringLiteral("update_modifier_group"),
        QStringLiteral("delete_modifier_group"), QStringLiteral("create_modifier_item"),
        QStringLiteral("update_modifier_item"),  QStringLiteral("delete_modifier_item")};
    static const QSet<QString> inventoryTools = {
        QStringLiteral("upsert_food_formula"), QStringLiteral("create_ingredient"), QStringLiteral("update_ingredient"),
        QStringLiteral("delete_ingredient"), QStringLiteral("upsert_modifier_formula")};
    bool catalog = false, modifiers = false, inventory = false;
    for (const auto &a : actions) {
        if (!a.isSuccess()) continue;
        if (catalogTools.contains(a.tool)) catalog = true;
        // Modifier and inventory changes also mark the catalog, so the catalog flag is set
        // whenever one of the others is.
        if (modifierTools.contains(a.tool)) catalog = modifiers = true;
        if (inventoryTools.contains(a.tool)) catalog = inventory = true;
    }
    if (!deps_.invalidation) return;
    AppCacheInvalidationRef hub(*deps_.invalidation);
    if (catalog) hub.invalidateCatalog();
    if (modifiers) hub.invalidateModifiers();
    if (inventory) hub.invalidateInventory();
}

void AiChatNotifier::clearConversationWithUndo(QWidget *context) {
    // The id is read before hiding resets it, because the later deletion needs it.
    const std::optional<QString> saved = conversationId_;
    if (messages_.isEmpty()) return;
    // With no undo manager there is nothing to schedule, so the chat is emptied directly.
    if (!deps_.undo) {
        conversationId_.reset();
        setMessages({});
        return;
    }
    // Created once and reused for later clears; what was hidden is kept apart per id in cleared_.
    if (!conversationView_) {
        HoldOutView::Hooks hooks;
        hooks.hide = [this](const QString &id) {
            // The id and messages must be stored before the next two lines empty them.
            cleared_.insert(id, Cleared{conversationId_, messages_});
            conversationId_.reset();
            setMessages({});
        };
        hooks.unhide = [this](const QString &id, bool restore) {
            // take() removes the entry, so a cleared conversation can come back only once. Without
            // restore, the entry is simply dropped.
            const std::optional<Cleared> was =
                cleared_.contains(id) ? std::optional<Cleared>(cleared_.take(id)) : std::nullopt;
            if (!restore || !was) return;
            // A chat saved before it had an id leaves the current id as it is.
            if (was->conversationId) conversationId_ = was->conversationId;
            setMessages(was->messages);
        };
        conversationView_ = new HoldOutView(std::move(hooks), this);
    }
    AiChatRepository *repo = &deps_.repository;
    DeleteWithUndo request;
    request.entityId = saved.value_or(QStringLiteral("current"));
    request.entityName = QStringLiteral("گفتگو");
    request.entityType = QStringLiteral("ai_conversation");
    // Captures the repository and the id but not this, so the deletion does not need the notifier;
    // the repository must still exist when it runs.
    request.commit = [repo, saved]() -> QCoro::Task<void> {
        // Without an id there is no stored conversation to delete.
        if (!saved) co_return;
        try {
            // A coroutine's frame does not hold the lambda's captures, so the id is copied into a
            // local that lasts through the wait.
            const QString id = *saved;
            co_await repo->clearConversation(id);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            // The chat is already empty here; the next message starts a new conversation.
        }
    };
    scheduleDeleteWithUndo(deps_.undo, context, *conversationView_, std::move(request));
}

} // namespace qiro::app::assistant
