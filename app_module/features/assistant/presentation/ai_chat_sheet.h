#pragma once

// The assistant's screen: a full-height sheet (a centred dialog on wide
// windows) with the conversation, the empty state's suggested questions, the
// clear button and the input bar; and the floating button that opens it.

#include "features/assistant/presentation/ai_chat_widgets.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <chrono>
#include <memory>

class QPlainTextEdit;
class QScrollArea;
class QToolButton;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {
class AppTextField;
class InteractionTracker;
} // namespace qiro::app

namespace qiro::app::assistant {

class AiChatNotifier;

struct AiChatSheetDeps {
    AiChatNotifier &chat;
    AiChatViewDeps view;
    InteractionTracker *tracker = nullptr;
};

// The field (one line growing to four) with the send button inside its end:
// violet while there is text to send, grey otherwise, a spinner while a reply
// is on its way. Enter sends, Shift+Enter starts a new line.
class AiChatInputBar : public QWidget {
    Q_OBJECT
public:
    explicit AiChatInputBar(common::Clock &clock, QWidget *parent = nullptr);
    ~AiChatInputBar() override;
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    // The trimmed text is not empty.
    bool hasText() const { return hasText_; }
    AppTextField *textField() const { return field_; }
    // The field's editor.
    QPlainTextEdit *field() const;
    QAbstractButton *sendButton() const { return send_; }
    // The send button's colour now (it eases over 200 ms) and whether it shows the spinner.
    QColor sendColour() const;
    bool showsSpinner() const;
    void submit();

signals:
    void sendRequested(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    AppTextField *field_;
    QAbstractButton *send_;
    bool loading_ = false;
    bool hasText_ = false;
};

// The sheet's body: the conversation and the input bar.
class AiChatSheet : public QWidget {
    Q_OBJECT
public:
    explicit AiChatSheet(AiChatSheetDeps deps, QWidget *parent = nullptr);
    ~AiChatSheet() override;

    // Opens the sheet over `context`; ends when it closes.
    static QCoro::Task<void> show(QWidget *context, AiChatSheetDeps deps);
    // The sheet frame around a new chat body (what `show` presents).
    static QiroBottomSheet *build(AiChatSheetDeps deps);

    QToolButton *clearButton() const { return clear_; }
    // As tall as the window lets it be, whatever it shows: as a dialog it keeps
    // one height when the messages replace the suggestions.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    AiChatInputBar *inputBar() const { return input_; }
    AiChatBubble *bubbleOf(const QString &messageId) const { return bubbles_.value(messageId); }
    QList<AiChatBubble *> bubbles() const;
    bool isBusy() const;
    QWidget *emptyState() const { return empty_; }
    QScrollArea *messageArea() const { return scroll_; }
    // The spinner stands in for the messages while the sheet comes in (300 ms).
    bool isEntering() const { return entering_; }
    QWidget *entranceSpinner() const { return spinner_; }
    void handleSendMessage(const QString &text);
    // After the current frame, glides to the newest message over 300 ms.
    void scrollToBottom();

private:
    void sync();
    void scrollStep();
    void followGrowingText();
    bool nearBottom() const;
    QCoro::Task<void> clearConversation();

    AiChatSheetDeps deps_;
    QScrollArea *scroll_ = nullptr;
    QWidget *list_ = nullptr;
    QWidget *empty_ = nullptr;
    QToolButton *clear_ = nullptr;
    AiChatInputBar *input_ = nullptr;
    QWidget *spinner_ = nullptr;
    std::unique_ptr<common::Timer> entrance_;
    bool entering_ = true;
    // The glide to the bottom: from where, since when.
    std::unique_ptr<common::Timer> scrollGlide_;
    int scrollFrom_ = 0;
    std::chrono::steady_clock::time_point scrollStart_;
    QHash<QString, AiChatBubble *> bubbles_;
    std::optional<QSet<QString>> initialIds_;
    QSet<QString> animatedIds_;
    QDateTime lastFollow_;
    int sending_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The 52 px violet button over the shell's pages.
class AiFloatingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AiFloatingActionButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {62, 62}; }

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace qiro::app::assistant
