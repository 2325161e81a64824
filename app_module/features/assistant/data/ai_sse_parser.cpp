#include "features/assistant/data/ai_sse_parser.h"
#include "common/json/lenient.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::assistant {

std::optional<AiSseEvent> AiSseParser::feed(const QString &raw) {
    // Lines are read trimmed: a line of spaces ends a block like an empty one,
    // and a field's value loses the spaces around it (the payloads are JSON,
    // whose texts keep their own spaces).
    const QString line = raw.trimmed();
    if (line.isEmpty()) {
        auto event = dispatch();
        event_ = QStringLiteral("message");
        data_.clear();
        return event;
    }
    if (line.startsWith(QLatin1Char(':'))) return std::nullopt;
    if (line.startsWith(u"event:"))
        event_ = line.mid(6).trimmed();
    else if (line.startsWith(u"data:"))
        data_ << line.mid(5).trimmed();
    // "id", "retry" and unknown fields carry nothing for the chat.
    return std::nullopt;
}

std::optional<AiSseEvent> AiSseParser::dispatch() {
    if (data_.isEmpty()) return std::nullopt;
    const QString payload = data_.join(QLatin1Char('\n'));
    data_.clear();
    Json object;
    try {
        object = common::json::parseStrict(payload.toUtf8());
    } catch (const std::exception &) {
        if (event_ == u"delta" && !payload.isEmpty()) return AiSseDelta{payload};
        return std::nullopt;
    }
    if (!object.is_object()) return std::nullopt;
    if (event_ == u"delta") {
        const QString text =
            object.contains("text") ? lenient::textFormValue(object["text"]).value_or(QString()) : QString();
        if (text.isEmpty()) return std::nullopt;
        return AiSseDelta{text};
    }
    if (event_ == u"done") return AiSseDone::fromJson(object);
    if (event_ == u"error") {
        AiSseError e;
        e.message = object.contains("message") && !object["message"].is_null()
                        ? lenient::textFormValue(object["message"]).value_or(QString())
                        : kAiServerFailure;
        if (object.contains("code") && !object["code"].is_null())
            e.code = lenient::textFormValue(object["code"]).value_or(QString());
        return e;
    }
    if (object.contains("text")) return AiSseDelta{lenient::textFormValue(object["text"]).value_or(QString())};
    if (object.contains("reply_text")) return AiSseDone::fromJson(object);
    return std::nullopt;
}

QCoro::AsyncGenerator<AiSseEvent> AiSseParser::parse(QCoro::AsyncGenerator<QString> lines) {
    AiSseParser parser;
    auto it = co_await lines.begin();
    while (it != lines.end()) {
        const QString line = *it;
        if (auto event = parser.feed(line)) co_yield *event;
        co_await ++it;
    }
}

} // namespace qiro::app::assistant
