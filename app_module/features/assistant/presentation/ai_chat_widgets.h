#pragma once

// What one chat message shows: the bubble with its typed-out Markdown or the
// thinking dots, and under a finished reply the cards of the actions the
// assistant ran (charts, sales, popular items, stock, a highlighted food, a
// food carousel), the confirmation card of a proposed menu link and the
// follow-up chips.

#include "features/assistant/data/ai_chat_models.h"

#include <QPointer>
#include <QTextBrowser>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {
class InteractionTracker;
struct ThemeData;
class UrlLauncher;
} // namespace qiro::app

namespace qiro::app::assistant {

// What the chat's widgets reach outside themselves.
struct AiChatViewDeps {
    common::Clock &clock;
    UrlLauncher *urlLauncher = nullptr;
    // Opens a food's edit form (the highlight card's shortcut); may be empty.
    std::function<void(const QString &foodId)> openFood;
    // Where the charts report being seen and touched; may be null.
    InteractionTracker *tracker = nullptr;
};

// Markdown of model output: raw HTML is not read, images are never loaded and
// a link opens only when it is https and the user confirms it.
class AiMarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    AiMarkdownView(const AiChatViewDeps &deps, QWidget *parent = nullptr);
    void setMarkdownText(const QString &markdown);
    const QString &markdownText() const { return markdown_; }
    void setTextColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 20}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The link the user last pressed and whether it was allowed to open.
    static bool mayOpen(const QUrl &url);

signals:
    void linkPressed(const QUrl &url);
    void pressed();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void changeEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void openLink(const QUrl &url);
    void applySheet();
    // The chat's look for the blocks from `from` on: spacing, headings, code, quotes.
    void styleBlocks(int from);

    AiChatViewDeps deps_;
    QString markdown_;
    // The finished paragraphs at the text's start, already laid out up to
    // stableEnd_ in the document: a growing text re-renders only what follows.
    QString stable_;
    int stableEnd_ = 0;
    QColor color_;
};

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

// Three violet dots pulsing one after the other while no text has come.
class AiThinkingDots : public QWidget {
    Q_OBJECT
public:
    explicit AiThinkingDots(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 10}; }
    static qreal dotOpacity(qreal value, int index);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVariantAnimation *anim_;
};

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
    void typingComplete(const QString &messageId);

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuildExtras();
    void updateBody();
    void restyle();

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
    bool extrasBuilt_ = false;
};

// One executed action, with its outcome and result cards; several as a chain.
QWidget *buildDependencyChain(const QList<AiExecutedAction> &actions, const AiChatViewDeps &deps, QWidget *parent);
QWidget *buildActionCard(const AiExecutedAction &action, const AiChatViewDeps &deps, QWidget *parent);
QWidget *buildChartCard(const AiExecutedAction &action, const AiChatViewDeps &deps, QWidget *parent);
// A chart entry's colour in the given theme: its token (exact), else the palette's colour for its place.
QColor aiChartColour(const ThemeData &theme, const QString &token, int index);
struct AiChartAnimation {
    static constexpr int kDurationMs = 150;
};

class AiFollowUpChips : public QWidget {
    Q_OBJECT
public:
    AiFollowUpChips(const QStringList &suggestions, QWidget *parent = nullptr);
signals:
    void chosen(const QString &text);
};

class AiInChatConfirmationCard : public QWidget {
    Q_OBJECT
public:
    AiInChatConfirmationCard(QString title, QString description, QString category, QString suggestedMenu,
                             QStringList otherMenus, QWidget *parent = nullptr);
    bool isSubmitted() const { return submitted_; }
    const QString &selectedMenu() const { return selected_; }
    // Violet while waiting, green once sent.
    QColor borderColor() const;
signals:
    void confirmed(const QString &menu);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void build();
    QString title_, description_, category_, selected_;
    QStringList options_;
    bool submitted_ = false;
};

} // namespace qiro::app::assistant
