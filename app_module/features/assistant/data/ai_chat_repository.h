#pragma once

// The assistant's chat on the cloud: a message answered as an event stream,
// and the removal of a conversation.

#include "features/assistant/data/ai_sse_parser.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::assistant {

class AiChatRepository {
public:
    explicit AiChatRepository(ApiClient &api) : api_(api) {}

    // Nothing is sent before the events are read; failures of the request
    // arrive as an AppError while reading.
    QCoro::AsyncGenerator<AiSseEvent> streamMessage(QString message, std::optional<QString> conversationId);
    QCoro::Task<void> clearConversation(QString conversationId);

    static Json messageBody(const QString &message, const std::optional<QString> &conversationId);

private:
    ApiClient &api_;
};

} // namespace qiro::app::assistant
