#include "server/client/describe_server_error.h"

#include "common/json/lenient_lists.h"

#include <QStringList>

#include <map>

namespace qiro::agent {

namespace {

const char *reasonPhrase(int status) {
    static const std::map<int, const char *> phrases = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {103, "Early Hints"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    auto it = phrases.find(status);
    return it == phrases.end() ? nullptr : it->second;
}

} // namespace

QString statusWithReason(int status) {
    const char *phrase = reasonPhrase(status);
    return QString::number(status) + QLatin1Char(' ') +
           (phrase ? QString::fromLatin1(phrase) : QStringLiteral("<unknown status code>"));
}

QString describeServerError(const QString &context, int status, const QByteArray &body) {
    const QString statusText = statusWithReason(status);
    common::json::Json doc;
    try {
        doc = common::json::parseStrict(body);
    } catch (const common::json::JsonError &) {
        return QStringLiteral("%1 (%2): %3").arg(context, statusText, QString::fromUtf8(body));
    }
    const std::optional<QString> message = common::json::lenient::text(doc, "message");
    if (!message) return QStringLiteral("%1 (%2): %3").arg(context, statusText, QString::fromUtf8(body));

    const QString &text = *message;
    QStringList items;
    if (const common::json::Json *errors = common::json::lenient::object(doc, "errors")) {
        // By member name in byte order.
        std::map<std::string, const common::json::Json *> sorted;
        for (auto it = errors->begin(); it != errors->end(); ++it)
            sorted.emplace(it.key(), &it.value());
        for (const auto &[name, value] : sorted) {
            if (!value->is_array()) continue;
            for (const auto &element : *value) {
                if (element.is_string())
                    items << QStringLiteral("%1: %2").arg(QString::fromStdString(name),
                                                          QString::fromStdString(element.get<std::string>()));
            }
        }
    }
    if (items.isEmpty()) return QStringLiteral("%1 (%2): %3").arg(context, statusText, text);
    return QStringLiteral("%1 (%2): %3 (%4)").arg(context, statusText, text, items.join(QStringLiteral("; ")));
}

} // namespace qiro::agent
