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

class QPlainTextEdit;
class QScrollArea;
class QToolButton;

namespace qiro::app {
class InteractionTracker;
}

namespace qiro::app::assistant {

class AiChatNotifier;

struct AiChatSheetDeps {
    AiChatNotifier &chat;
    AiChatViewDeps view;
    InteractionTracker *tracker = nullptr;
};

class AiChatInputBar : public QWidget {
    Q_OBJECT
public:
    explicit AiChatInputBar(QWidget *parent = nullptr);
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    QPlainTextEdit *field() const { return field_; }
    QAbstractButton *sendButton() const { return send_; }
    void submit();

signals:
    void sendRequested(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    QPlainTextEdit *field_;
    QAbstractButton *send_;
    bool loading_ = false;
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

    AiChatInputBar *inputBar() const { return input_; }
    AiChatBubble *bubbleOf(const QString &messageId) const { return bubbles_.value(messageId); }
    QList<AiChatBubble *> bubbles() const;
    bool isBusy() const;
    QWidget *emptyState() const { return empty_; }
    QScrollArea *messageArea() const { return scroll_; }
    void handleSendMessage(const QString &text);

private:
    void sync();
    void scrollToBottom();
    void followGrowingText();
    bool nearBottom() const;
    QCoro::Task<void> clearConversation();

    AiChatSheetDeps deps_;
    QScrollArea *scroll_ = nullptr;
    QWidget *list_ = nullptr;
    QWidget *empty_ = nullptr;
    QToolButton *clear_ = nullptr;
    AiChatInputBar *input_ = nullptr;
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
