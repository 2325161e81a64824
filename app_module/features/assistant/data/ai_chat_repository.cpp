#include "features/assistant/data/ai_chat_repository.h"

#include "core/networking/api_client.h"

namespace qiro::app::assistant {

Json AiChatRepository::messageBody(const QString &message, const std::optional<QString> &conversationId) {
    Json body = Json::object({{"message", message.toStdString()}});
    if (conversationId && !conversationId->isEmpty()) body["conversation_id"] = conversationId->toStdString();
    return body;
}

QCoro::AsyncGenerator<AiSseEvent> AiChatRepository::streamMessage(QString message,
                                                                  std::optional<QString> conversationId) {
    const QString path = QStringLiteral("/v1/vendor/ai/chat/stream");
    const Json body = messageBody(message, conversationId);
    return AiSseParser::parse(api_.postStream(path, body));
}

QCoro::Task<void> AiChatRepository::clearConversation(QString conversationId) {
    const QString path = QStringLiteral("/v1/vendor/ai/chat/conversation/") + conversationId;
    co_await api_.del(path);
}

} // namespace qiro::app::assistant
