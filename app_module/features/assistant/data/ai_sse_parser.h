#pragma once

// Server-sent events of the assistant's answer, read from the lines of the
// streamed body (the client has already split them at LF, CR LF or CR, also
// across chunks, so this never sees a raw chunk).

#include "features/assistant/data/ai_chat_models.h"

#include <QCoro/QCoroAsyncGenerator>

#include <optional>

namespace qiro::app::assistant {

class AiSseParser {
public:
    // Takes one line (without its line break). An empty line closes the block
    // and gives its event, if it makes one.
    std::optional<AiSseEvent> feed(const QString &line);

    // The events of a line stream; a block the stream leaves open is dropped.
    static QCoro::AsyncGenerator<AiSseEvent> parse(QCoro::AsyncGenerator<QString> lines);

private:
    std::optional<AiSseEvent> dispatch();

    QString event_ = QStringLiteral("message");
    QStringList data_;
};

} // namespace qiro::app::assistant
