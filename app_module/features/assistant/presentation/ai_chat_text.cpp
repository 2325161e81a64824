/*
 * Turns raw assistant replies into text fit to show, and supports revealing that text gradually.
 * Sanitizing unwraps a JSON envelope and strips tool names; the grapheme helpers and the step size
 * let a caller reveal a reply in whole visible characters, and the balancer closes markdown left
 * open in a partial text. The last two functions find a menu suggestion in a reply by its Persian
 * keywords and word the matching request. The functions keep no state between calls beyond
 * compiled patterns.
 */
#include "features/assistant/presentation/ai_chat_text.h"

#include "common/json/json.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace qiro::app::assistant {

QString sanitizeReplyContent(const QString &content) {
    QString text = content.trimmed();
    if (text.isEmpty()) return {};
    if (text.startsWith(u'{') && text.contains(QStringLiteral("reply_text"))) {
        bool decoded = false;
        try {
            const auto j = common::json::parseStrict(text.toUtf8());
            // Set before the field is looked up, so valid JSON with a missing or null reply_text
            // keeps its whole text and skips the pattern search below.
            decoded = true;
            if (j.is_object() && j.contains("reply_text") && !j["reply_text"].is_null()) {
                const auto &v = j["reply_text"];
                text = (v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump()))
                           .trimmed();
            }
        } catch (const std::exception &) {
        }
        if (!decoded) {
            // Needs a complete quoted value but not a complete object: {"reply_text": "Hi", "x":
            // still gives Hi, while a value cut before its closing quote does not match and the
            // text stays as it was.
            static const QRegularExpression field(QStringLiteral(R"re("reply_text"\s*:\s*("(?:\\.|[^"\\])*"))re"));
            const auto m = field.match(text);
            if (m.hasMatch()) {
                // Decoded as a JSON string (escapes become characters), else its body as written.
                const QString quoted = m.captured(1);
                QString body = quoted.mid(1, quoted.size() - 2);
                try {
                    const auto s = common::json::parseStrict(quoted.toUtf8());
                    if (s.is_string()) body = QString::fromStdString(s.get<std::string>());
                } catch (const std::exception &) {
                }
                text = body.trimmed();
            }
        }
    }
    // Runs before the bare names are removed; otherwise the Persian words in front of a name would
    // be left behind on their own.
    static const QRegularExpression leaked(
        QStringLiteral(R"re((?:اجرای\s+دستور|فراخوانی\s+ابزار|دستور)\s+[`"]?[A-Za-z0-9_]+[`"]?)re"),
        QRegularExpression::UseUnicodePropertiesOption);
    text.remove(leaked);
    for (const char *tool :
         {"get_app_guide", "query_foods", "create_food", "update_food", "create_category", "attach_category_to_menu"}) {
        const QRegularExpression name(QStringLiteral("`?") + QLatin1String(tool) + QStringLiteral("`?"));
        text.remove(name);
    }
    // Tidied last because the removals above leave gaps; single line breaks and one blank line
    // survive.
    static const QRegularExpression spaces(QStringLiteral("[ \\t]{2,}"));
    static const QRegularExpression breaks(QStringLiteral("\\n{3,}"));
    text.replace(spaces, QStringLiteral(" "));
    text.replace(breaks, QStringLiteral("\n\n"));
    return text.trimmed();
}

qsizetype graphemeCount(const QString &text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString graphemePrefix(const QString &text, qsizetype count) {
    if (count <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 past the end, so a count larger than the text gives all of it.
        if (next < 0) return text;
        at = next;
    }
    return text.left(at);
}

// Characters to reveal per step, larger when more is waiting: 400 left gives 20, 100 gives 4, 30
// gives 2, 5 gives 1. It is at least 1 while anything remains, so a reveal always finishes.
int typewriterStep(qsizetype remaining) {
    const auto ceilDiv = [](qsizetype a, int b) { return int((a + b - 1) / b); };
    if (remaining >= 201) return ceilDiv(remaining, 20);
    if (remaining >= 81) return std::clamp(ceilDiv(remaining, 25), 3, 8);
    if (remaining >= 26) return std::clamp(ceilDiv(remaining, 20), 2, 4);
    if (remaining >= 9) return 2;
    return remaining > 0 ? 1 : 0;
}

namespace {

// Occurrences scanned from the left without overlap: "***" holds one "**".
qsizetype markerRuns(const QString &text, QStringView marker) {
    qsizetype runs = 0;
    for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + marker.size()))
        ++runs;
    return runs;
}

} // namespace

QString balanceMarkdown(const QString &text, bool showCursor) {
    if (text.isEmpty()) return {};
    const QString cursor = showCursor ? QStringLiteral(" ▋") : QString();
    // Fences are checked first, since a ** inside an open code block is literal. The cursor goes
    // before the added closer, so it is drawn inside the block.
    if (markerRuns(text, u"```") % 2 == 1) return text + cursor + QStringLiteral("\n```");
    if (markerRuns(text, u"**") % 2 == 1) return text + cursor + QStringLiteral("**");
    return text + cursor;
}

std::optional<MenuProposal> menuProposalOf(const QString &content) {
    const bool menu = content.contains(QStringLiteral("متصل شود")) || content.contains(QStringLiteral("تخصیص")) ||
                      content.contains(QStringLiteral("منو"));
    const bool category = content.contains(QStringLiteral("دسته"));
    const bool asks = content.contains(QStringLiteral("آیا مایلید")) || content.contains(QStringLiteral("پیشنهاد"));
    if (!menu || !category || !asks) return std::nullopt;
    static const QRegularExpression quoted(QStringLiteral(R"re([«"]([^»"]+)[»"])re"));
    static const QRegularExpression menuName(QStringLiteral(R"re((?:به|منوی)\s+[«"]([^»"]+)[»"])re"));
    MenuProposal p;
    const auto q = quoted.match(content);
    // The category is the first quoted text anywhere; the menu is the first quote right after one
    // of two lead-in words. Either falls back to a generic name.
    p.category = q.hasMatch() ? q.captured(1) : QStringLiteral("دسته‌بندی منتخب");
    const auto m = menuName.match(content);
    p.menu = m.hasMatch() ? m.captured(1) : QStringLiteral("منوی پیشنهادی");
    return p;
}

QString menuAttachSentence(const MenuProposal &proposal) {
    return QStringLiteral("دسته‌بندی «") + proposal.category + QStringLiteral("» را به منوی «") +
           proposal.menu + QStringLiteral("» متصل کن");
}

} // namespace qiro::app::assistant
