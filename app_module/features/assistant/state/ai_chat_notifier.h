#pragma once

// The assistant's conversation for the life of the app: the messages the chat
// shows and the cloud's conversation id. A send shows the question and an
// empty reply at once, grows the reply while pieces arrive and ends every
// failure as a message in the chat.

#include "features/assistant/data/ai_chat_models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace qiro::app {
class CacheInvalidationRegistry;
class HoldOutView;
class InteractionTracker;
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::assistant {

class AiChatRepository;

class AiChatNotifier : public QObject {
    Q_OBJECT
public:
    struct Deps {
        AiChatRepository &repository;
        CacheInvalidationRegistry *invalidation = nullptr;
        InteractionTracker *tracker = nullptr;
        UndoDeleteManager *undo = nullptr;
    };
    explicit AiChatNotifier(Deps deps, QObject *parent = nullptr);
    ~AiChatNotifier() override;

    const QList<AiChatMessage> &messages() const { return messages_; }
    const std::optional<QString> &conversationId() const { return conversationId_; }
    void setConversationId(std::optional<QString> id) { conversationId_ = std::move(id); }
    // A reply is still coming.
    bool isStreaming() const;

    // Ends when the exchange has ended; never throws (but for the app closing).
    QCoro::Task<void> sendMessage(QString text);
    // Empties the chat at once; the cloud forgets the conversation when the undo toast runs out.
    void clearConversationWithUndo(QWidget *context);
    // The account's data on this PC was reset: the chat is the previous
    // account's. It goes at once, with its conversation and a clear waiting
    // for its undo; a reply still coming for it is dropped.
    void forgetAccount();

signals:
    void messagesChanged();

private:
    void setMessages(QList<AiChatMessage> next);
    void replaceById(const QString &id, const std::function<QList<AiChatMessage>(const AiChatMessage &)> &with);
    void invalidateAffected(const QList<AiExecutedAction> &actions);

    Deps deps_;
    QList<AiChatMessage> messages_;
    std::optional<QString> conversationId_;
    quint64 accountEpoch_ = 0; // account resets, for a reply still coming
    // The conversation cleared while its undo runs, to put back on undo.
    struct Cleared {
        std::optional<QString> conversationId;
        QList<AiChatMessage> messages;
    };
    QHash<QString, Cleared> cleared_;
    HoldOutView *conversationView_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::assistant
