#pragma once

// The chat's text rules, apart from any widget: cleaning a reply of leaked
// tool syntax, the typewriter's pace and Markdown balancing, counted in
// user-perceived characters, and the category-to-menu proposal a reply makes.

#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app::assistant {

QString sanitizeReplyContent(const QString &content);

// Grapheme clusters: how many, and the first n of them.
qsizetype graphemeCount(const QString &text);
QString graphemePrefix(const QString &text, qsizetype count);

// Characters revealed on one 22 ms tick with `remaining` still hidden.
int typewriterStep(qsizetype remaining);
// Closes an open code fence or bold span of a half-shown text, with the cursor inside.
QString balanceMarkdown(const QString &text, bool showCursor);

struct MenuProposal {
    QString category;
    QString menu;
};
// The category and menu a reply proposes to join, when it asks to.
std::optional<MenuProposal> menuProposalOf(const QString &content);
QString menuAttachSentence(const MenuProposal &proposal);

} // namespace qiro::app::assistant
