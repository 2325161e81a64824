/*
 * Declares the widget that shows one message and is kept while that message changes. The owner
 * feeds it newer states through setMessage() and listens to its signals to send a text, follow
 * growing text and learn that typing has ended.
 */
#pragma once

// One chat message: its bubble and, under a finished reply, its cards and chips.

#include "features/assistant/data/ai_chat_models.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"
#include "features/assistant/presentation/ai_thinking_dots.h"
#include "features/assistant/presentation/ai_typewriter_markdown.h"

#include <QWidget>

class QLabel;

namespace qiro::app::assistant {

class AiChatBubble : public QWidget {
    Q_OBJECT
public:
    AiChatBubble(const AiChatMessage &message, bool animate, const AiChatViewDeps &deps, QWidget *parent = nullptr);
    // A newer state of the same message: only what changed is redrawn.
    void setMessage(const AiChatMessage &message, bool animate);
    const AiChatMessage &message() const { return message_; }
    AiTypewriterMarkdown *typewriter() const { return typewriter_; }

signals:
    void sendRequested(const QString &text);
    void textExpanded();
    // Carries the id of the message held at that moment, so the owner can mark it as already
    // typed.
    void typingComplete(const QString &messageId);

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuildExtras();
    void updateBody();
    void restyle();

    // Kept as a member because cards are built later than the constructor, when a reply finishes.
    AiChatViewDeps deps_;
    AiChatMessage message_;
    bool animate_ = false;
    QWidget *bubble_ = nullptr;
    QWidget *errorHeader_ = nullptr;
    AiTypewriterMarkdown *typewriter_ = nullptr;
    AiThinkingDots *dots_ = nullptr;
    QWidget *sending_ = nullptr;
    QWidget *sendingSpinner_ = nullptr;
    QLabel *sendingText_ = nullptr;
    QWidget *extras_ = nullptr;
    // Stays false until the extras have been built once, even if that build added nothing.
    bool extrasBuilt_ = false;
};

} // namespace qiro::app::assistant
