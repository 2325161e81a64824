#pragma once

// A reply's Markdown typed out a few characters at a time.

#include "features/assistant/presentation/ai_markdown_view.h"
#include <QWidget>

#include <memory>

namespace qiro::common {
class Timer;
} // namespace qiro::common

namespace qiro::app::assistant {

// Reveals a growing text a few characters a tick (22 ms), balanced and with a
// cursor while it types; a tap shows it whole.
class AiTypewriterMarkdown : public QWidget {
    Q_OBJECT
public:
    AiTypewriterMarkdown(const AiChatViewDeps &deps, QWidget *parent = nullptr);
    ~AiTypewriterMarkdown() override;
    // The whole text as it stands; typing goes on from what is shown.
    void setText(const QString &text, bool isStreaming, bool animate);
    void fastForward();
    qsizetype visibleCount() const { return visible_; }
    bool isCompleted() const { return completed_; }
    bool showsCursor() const;
    AiMarkdownView *view() const { return view_; }
    void tick();

signals:
    void textExpanded();
    void typingComplete();

private:
    void render();
    void startTimer();
    void stopTimer();

    AiMarkdownView *view_;
    std::unique_ptr<common::Timer> timer_;
    QString text_;
    qsizetype total_ = 0;
    qsizetype visible_ = 0;
    int pauseTicks_ = 0;
    bool streaming_ = false;
    bool animate_ = false;
    bool completed_ = false;
};

} // namespace qiro::app::assistant
