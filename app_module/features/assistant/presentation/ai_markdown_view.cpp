#include "features/assistant/presentation/ai_markdown_view.h"
#include "features/assistant/presentation/ai_chat_parts.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_status_chip.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace qiro::app::assistant {

using namespace chat_parts;

AiMarkdownView::AiMarkdownView(const AiChatViewDeps &deps, QWidget *parent) : QTextBrowser(parent), deps_(deps) {
    setObjectName(QStringLiteral("ai_markdown"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    applySheet();
    document()->setDocumentMargin(0);
    // Lists stand 16 px in.
    document()->setIndentWidth(16);
    // Each tick replaces the text whole: no undo history may pile up behind it.
    document()->setUndoRedoEnabled(false);
    document()->setDefaultFont(AppTypography::font(14));
    connect(this, &QTextBrowser::anchorClicked, this, &AiMarkdownView::openLink);
}

void AiMarkdownView::setTextColor(const QColor &color) {
    if (color_ == color) return;
    color_ = color;
    applySheet();
    styleBlocks(0);
}

void AiMarkdownView::paintEvent(QPaintEvent *e) {
    QTextBrowser::paintEvent(e);
    // A quote's 3 px bar on its right edge, in the bubble's own colour for it.
    QPainter p(viewport());
    const ThemeData &t = AppTheme::of(this);
    const QColor bar = color_ == t.colors.onPrimary ? withOpacity(t.colors.onPrimary, 0.7) : t.colors.primary;
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int dy = verticalScrollBar()->value();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().property(QTextFormat::BlockQuoteLevel).toInt() <= 0) continue;
        const QRectF r = layout->blockBoundingRect(block).translated(0, -dy);
        p.fillRect(QRectF(viewport()->width() - 3, r.top(), 3, r.height()), bar);
    }
}

void AiMarkdownView::styleBlocks(int from) {
    QTextDocument *doc = document();
    const bool dark = AppTheme::of(this).isDark;
    const QColor onUser = th(dark).colors.onPrimary;
    const bool user = color_ == onUser;
    const QColor secondary = user ? withOpacity(onUser, 0.7) : th(dark).colors.onSurfaceVariant;
    const QColor codeInk = user ? onUser : th(dark).accent.solid;
    const QColor tint = user ? withOpacity(th(dark).colors.shadow, 0.15) : th(dark).colors.surfaceContainerHigh;
    struct Range {
        int at, length;
        QTextCharFormat format;
    };
    for (QTextBlock block = doc->findBlock(std::max(0, from)); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        const int level = bf.headingLevel();
        const bool quote = bf.property(QTextFormat::BlockQuoteLevel).toInt() > 0;
        const bool fence = bf.hasProperty(QTextFormat::BlockCodeFence) || bf.nonBreakableLines();
        if (level >= 1 && level <= 3) {
            static const int above[] = {8, 6, 4}, below[] = {4, 4, 2};
            bf.setTopMargin(above[level - 1]);
            bf.setBottomMargin(below[level - 1]);
            bf.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        } else if (fence) {
            bf.setBackground(tint);
        } else {
            bf.setBottomMargin(6);
            bf.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        }
        if (quote) {
            // The quote stands off the right edge, where its bar would be.
            bf.setRightMargin(11);
            bf.setLeftMargin(0);
        }
        QTextCursor(block).setBlockFormat(bf);
        QList<Range> ranges;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            QTextCharFormat cf = f.charFormat();
            QFont font = cf.font();
            if (level >= 1 && level <= 3) {
                static const int px[] = {16, 15, 14}, weight[] = {800, 700, 700};
                font.setPixelSize(px[level - 1]);
                font.setWeight(QFont::Weight(weight[level - 1]));
            } else if (cf.fontFixedPitch() || fence) {
                font.setFamily(QStringLiteral("monospace"));
                font.setPointSizeF(12.5 * 72 / 96); // 12.5 px at the desktop's 96 dpi
                cf.setForeground(codeInk);
                if (!fence) cf.setBackground(tint);
            } else if (quote) {
                font.setItalic(true);
                font.setPixelSize(13);
                cf.setForeground(secondary);
            } else {
                continue;
            }
            cf.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
            ranges << Range{f.position(), f.length(), cf};
        }
        for (const Range &r : ranges) {
            QTextCursor c(doc);
            c.setPosition(r.at);
            c.setPosition(r.at + r.length, QTextCursor::KeepAnchor);
            c.setCharFormat(r.format);
        }
    }
}

// The bubble paints the background; the theme's input look would hide it.
void AiMarkdownView::applySheet() {
    const QString sheet = QStringLiteral("QTextBrowser { background: transparent; border: none; color: %1; }")
                              .arg((color_.isValid() ? color_ : AppTheme::of(this).colors.onSurface).name());
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

void AiMarkdownView::changeEvent(QEvent *e) {
    QTextBrowser::changeEvent(e);
    if (e->type() == QEvent::StyleChange) applySheet();
}

namespace {

// Model output: no raw HTML, GitHub's dialect otherwise.
constexpr auto kChatMarkdown =
    QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML);

// A line that may carry on the block before a blank line (a list, a quote,
// indented or continued text), so the text before it is not yet final.
bool continuesBlock(QStringView line) {
    if (line.isEmpty()) return true;
    const QChar c = line.front();
    return c.isSpace() || c.isDigit() || c == u'-' || c == u'*' || c == u'+' || c == u'>' || c == u'|';
}

// Where the finished paragraphs of `tail` end: just after the last blank
// line outside a code fence that a plain line follows; 0 when none.
qsizetype finishedMarkdownEnd(const QString &tail) {
    qsizetype end = 0;
    bool fenced = false;
    bool blank = false;
    qsizetype from = 0;
    while (from < tail.size()) {
        const qsizetype nl = tail.indexOf(u'\n', from);
        if (nl < 0) break; // the last line is still growing
        const QStringView line = QStringView(tail).mid(from, nl - from);
        if (line.startsWith(u"```") || line.startsWith(u"~~~")) fenced = !fenced;
        if (!fenced && blank && !continuesBlock(line)) end = from;
        blank = !fenced && line.trimmed().isEmpty();
        from = nl + 1;
    }
    return end;
}

} // namespace

void AiMarkdownView::setMarkdownText(const QString &markdown) {
    if (markdown == markdown_) return;
    QTextDocument *doc = document();
    if (stable_.isEmpty() || !markdown.startsWith(stable_)) {
        stable_.clear();
        stableEnd_ = 0;
        doc->clear();
    }
    const QString tail = markdown.mid(stable_.size());
    const int restyleFrom = stableEnd_;
    const qsizetype done = finishedMarkdownEnd(tail);
    QTextCursor c(doc);
    c.setPosition(stableEnd_);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    auto append = [&c](const QString &part) {
        if (part.isEmpty()) return;
        if (c.position() > 0) c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        c.insertMarkdown(part, kChatMarkdown);
    };
    if (done > 0) {
        append(tail.left(done));
        stable_ += tail.left(done);
        stableEnd_ = c.position();
    }
    append(tail.mid(done));
    styleBlocks(restyleFrom);
    markdown_ = markdown;
    // The view is as tall as its text: a scroll left by the growing text
    // would lift the first line onto the bubble's edge.
    verticalScrollBar()->setValue(0);
    updateGeometry();
}

int AiMarkdownView::heightForWidth(int width) const {
    QTextDocument *doc = document();
    if (doc->textWidth() == width) return int(std::ceil(doc->size().height())) + 2;
    // A layout asks for widths it may not give (the bubble's widest, say): the text is
    // measured there and then laid out again at the view's own width, or a line wider
    // than the view would be cut at its edge.
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height())) + 2;
    doc->setTextWidth(viewport()->width() > 0 ? viewport()->width() : width);
    return height;
}

QSize AiMarkdownView::sizeHint() const {
    // The text's unwrapped width (a width set for an earlier height would narrow it).
    QTextDocument *doc = document();
    const qreal laidOut = doc->textWidth();
    if (laidOut >= 0) doc->setTextWidth(-1);
    const int ideal = int(std::ceil(doc->idealWidth())) + 4;
    if (laidOut >= 0) doc->setTextWidth(laidOut);
    return {ideal, heightForWidth(width() > 0 ? std::min(width(), ideal) : ideal)};
}

void AiMarkdownView::resizeEvent(QResizeEvent *e) {
    QTextBrowser::resizeEvent(e);
    verticalScrollBar()->setValue(0);
    updateGeometry();
}

QVariant AiMarkdownView::loadResource(int type, const QUrl &name) {
    Q_UNUSED(name);
    // Images the text names are never fetched, near or far; a blank stands in.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return {};
}

bool AiMarkdownView::mayOpen(const QUrl &url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

void AiMarkdownView::mouseReleaseEvent(QMouseEvent *e) {
    const bool onLink = !anchorAt(e->position().toPoint()).isEmpty();
    QTextBrowser::mouseReleaseEvent(e);
    if (!onLink) emit pressed();
}

void AiMarkdownView::openLink(const QUrl &url) {
    emit linkPressed(url);
    if (!mayOpen(url) || !deps_.urlLauncher) return; // anything but https stays inert
    QPointer<AiMarkdownView> self(this);
    UrlLauncher *launcher = deps_.urlLauncher;
    common::spawn(
        [self, launcher, url]() -> QCoro::Task<void> {
            if (!self) co_return;
            const QString message =
                QStringLiteral("این پیوند در مرورگر باز می‌شود:\n") + url.toString();
            const bool yes = co_await QiroConfirmBottomSheet::show(self, QStringLiteral("باز کن"), message,
                                                                   QStringLiteral("باز کردن پیوند"));
            if (yes && self) launcher->launch(url);
        },
        QStringLiteral("ai_chat.open_link"));
}

} // namespace qiro::app::assistant
