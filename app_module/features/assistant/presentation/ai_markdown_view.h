#pragma once

// The chat's Markdown view of model output.

#include "features/assistant/presentation/ai_chat_view_deps.h"
#include <QTextBrowser>
#include <QWidget>

namespace qiro::app::assistant {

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

} // namespace qiro::app::assistant
