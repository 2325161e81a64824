/*
 * Types a reply out by showing a growing prefix of it on a timer. setText() stores the latest text
 * and decides whether the timer must run, tick() moves the visible count on, and render() hands
 * the balanced prefix to the Markdown view. Counts are in graphemes, so a prefix does not cut a
 * combined character.
 */
#include "features/assistant/presentation/ai_typewriter_markdown.h"
#include "common/async/clock.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"
#include "features/assistant/presentation/ai_markdown_view.h"

#include "common/json/lenient.h"
#include "features/assistant/presentation/ai_chat_text.h"

#include <QVBoxLayout>

namespace qiro::app::assistant {

AiTypewriterMarkdown::AiTypewriterMarkdown(const AiChatViewDeps &deps, QWidget *parent)
    : QWidget(parent), view_(new AiMarkdownView(deps, this)), timer_(deps.clock.createTimer()) {
    setObjectName(QStringLiteral("ai_typewriter"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(view_);
    timer_->onTimeout([this] { tick(); });
    connect(view_, &AiMarkdownView::pressed, this, [this] {
        if (showsCursor()) fastForward();
    });
}

AiTypewriterMarkdown::~AiTypewriterMarkdown() { stopTimer(); }

bool AiTypewriterMarkdown::showsCursor() const { return animate_ && (visible_ < total_ || streaming_); }

void AiTypewriterMarkdown::startTimer() {
    if (!timer_->isActive()) timer_->start(std::chrono::milliseconds(22));
}

void AiTypewriterMarkdown::stopTimer() { timer_->stop(); }

void AiTypewriterMarkdown::setText(const QString &text, bool isStreaming, bool animate) {
    // Null marks that no text was ever set; the next line stores an empty text as non-null, so the
    // count restarts only once.
    const bool first = text_.isNull();
    text_ = text.isNull() ? QStringLiteral("") : text;
    streaming_ = isStreaming;
    animate_ = animate;
    total_ = graphemeCount(text_);
    if (!animate) {
        visible_ = total_;
        completed_ = true;
        stopTimer();
        render();
        return;
    }
    if (first) visible_ = 0;
    // A replacement may be shorter than what is already shown.
    visible_ = std::min(visible_, total_);
    // While streaming, the timer stays on even when all text is visible, waiting for more.
    if (visible_ < total_ || streaming_) {
        completed_ = false;
        startTimer();
    } else {
        stopTimer();
        if (!completed_) {
            completed_ = true;
            emit typingComplete();
        }
    }
    render();
}

void AiTypewriterMarkdown::tick() {
    if (visible_ < total_) {
        if (pauseTicks_ > 0) {
            --pauseTicks_;
            return;
        }
        const qsizetype remaining = total_ - visible_;
        const int step = typewriterStep(remaining);
        const qsizetype next = std::min(total_, visible_ + step);
        // Pauses apply only near the end at slow speed: after a full stop, two ticks pass idle, so
        // the next step comes after 66 ms instead of 22.
        if (step <= 2 && remaining < 40) {
            const QString shown = graphemePrefix(text_, next);
            static const QString pauses = QStringLiteral(".!?،؛:\n");
            if (!shown.isEmpty() && pauses.contains(shown.back())) pauseTicks_ = 2;
        }
        visible_ = next;
        const bool done = next >= total_ && !streaming_;
        if (done) {
            // State is settled before the signals, so a slot reading isCompleted() sees true.
            completed_ = true;
            stopTimer();
        }
        render();
        if (done) emit typingComplete();
        emit textExpanded();
        return;
    }
    if (!streaming_) {
        stopTimer();
        if (!completed_) {
            completed_ = true;
            render();
            emit typingComplete();
        }
    }
}

void AiTypewriterMarkdown::fastForward() {
    // During a stream this shows only what has arrived; a later setText() with more text starts
    // the typing again.
    if (visible_ < total_ || !completed_) {
        stopTimer();
        visible_ = total_;
        completed_ = true;
        render();
        emit textExpanded();
        emit typingComplete();
    }
}

void AiTypewriterMarkdown::render() {
    const QString shown = animate_ ? graphemePrefix(text_, visible_) : text_;
    view_->setMarkdownText(balanceMarkdown(shown, showsCursor()));
}

} // namespace qiro::app::assistant
