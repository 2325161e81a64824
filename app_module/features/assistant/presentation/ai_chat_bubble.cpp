/*
 * Builds and paints one chat message as a column of two parts: a bubble holding an error header,
 * the typed text, thinking dots and a sending line, and below it an area for cards and chips. The
 * constructor and setMessage() store the message and let updateBody() pick which rows show, while
 * rebuildExtras() fills the lower area for a reply that no longer streams. The bubble's shape is
 * painted by the outer widget, behind its child and from the child's geometry. A confirmed menu
 * card or a chosen chip leaves as sendRequested, so sending is left to the owner.
 */
#include "features/assistant/presentation/ai_chat_bubble.h"
#include "features/assistant/presentation/ai_action_cards.h"
#include "features/assistant/presentation/ai_chat_parts.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"
#include "features/assistant/presentation/ai_follow_up_chips.h"
#include "features/assistant/presentation/ai_in_chat_confirmation_card.h"
#include "features/assistant/presentation/ai_thinking_dots.h"
#include "features/assistant/presentation/ai_typewriter_markdown.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/assistant/presentation/ai_chat_text.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qiro::app::assistant {

using namespace chat_parts;

namespace {

// The sending line's spinner: a 10 px arc of 1.5 px turning once a second
// on the app's clock, and only while it is shown.
class AiSendingSpinner : public QWidget {
public:
    // The phase counts from construction, so hiding and showing the spinner again does not restart
    // its turn.
    AiSendingSpinner(common::Clock &clock, QWidget *parent)
        : QWidget(parent), clock_(clock), frames_(clock.createTimer()), from_(clock.steadyNow()) {
        setObjectName(QStringLiteral("ai_bubble_sending_spinner"));
        setFixedSize(10, 10);
        frames_->onTimeout([this] { update(); });
    }
    void setColour(const QColor &colour) {
        colour_ = colour;
        update();
    }
    bool turning() const { return frames_->isActive(); }

protected:
    // updateBody() toggles the row around the spinner, and Qt passes the show and hide on to this
    // child, so the timer needs no other switch.
    void showEvent(QShowEvent *) override { frames_->start(std::chrono::milliseconds(16)); }
    void hideEvent(QHideEvent *) override { frames_->stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double ms = std::chrono::duration<double, std::milli>(clock_.steadyNow() - from_).count();
        p.setPen(QPen(colour_, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree and anticlockwise, hence the minus: after 250
        // ms the start is -250 * 0.36 * 16 = -1440, a quarter turn clockwise. The 0.75 px inset is
        // half the pen, which keeps the stroke inside the 10 px square.
        p.drawArc(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), int(-ms * 0.36 * 16), 270 * 16);
    }

private:
    common::Clock &clock_;
    std::unique_ptr<common::Timer> frames_;
    std::chrono::steady_clock::time_point from_;
    QColor colour_{255, 255, 255, 178};
};

} // namespace

AiChatBubble::AiChatBubble(const AiChatMessage &message, bool animate, const AiChatViewDeps &deps, QWidget *parent)
    : QWidget(parent), deps_(deps), message_(message), animate_(animate) {
    setObjectName(QStringLiteral("ai_bubble_") + message.id);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::xs));
    col->setSpacing(AppSpacing::xs);
    bubble_ = new QWidget(this);
    bubble_->setObjectName(QStringLiteral("ai_bubble_body"));
    auto *inner = new QVBoxLayout(bubble_);
    inner->setContentsMargins(AppSpacing::card());
    inner->setSpacing(AppSpacing::xs);
    const QColor warning = AppTheme::of(parent).status.warning;
    // The label is made without a parent; iconLine() puts it in the line's layout, which gives it
    // one.
    errorHeader_ = iconLine(AppIcon::errorOutline, 16, warning,
                            chatLabel(QStringLiteral("خطا در پردازش"), 13, 700, nullptr, warning), bubble_);
    errorHeader_->setObjectName(QStringLiteral("ai_bubble_error_header"));
    inner->addWidget(errorHeader_);
    typewriter_ = new AiTypewriterMarkdown(deps_, bubble_);
    inner->addWidget(typewriter_);
    dots_ = new AiThinkingDots(bubble_);
    inner->addWidget(dots_);
    sending_ = new QWidget(bubble_);
    sending_->setObjectName(QStringLiteral("ai_bubble_sending"));
    auto *sendingRow = new QHBoxLayout(sending_);
    sendingRow->setContentsMargins(0, 0, 0, 0);
    sendingRow->setSpacing(AppSpacing::xs);
    sendingSpinner_ = new AiSendingSpinner(deps_.clock, sending_);
    sendingRow->addWidget(sendingSpinner_, 0, Qt::AlignVCenter);
    sendingText_ = chatLabel(QStringLiteral("در حال ارسال..."), 10, 400, sending_);
    sendingText_->setObjectName(QStringLiteral("ai_bubble_sending_text"));
    sendingRow->addWidget(sendingText_, 0, Qt::AlignVCenter);
    sendingRow->addStretch(1);
    inner->addWidget(sending_);
    const bool user = message_.isUser();
    // The user's bubble at the right end, the assistant's at the left, whatever the direction.
    col->addWidget(bubble_, 0, (user ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    extras_ = new QWidget(this);
    auto *extrasLayout = new QVBoxLayout(extras_);
    extrasLayout->setContentsMargins(0, 0, 0, 0);
    extrasLayout->setSpacing(AppSpacing::xs);
    col->addWidget(extras_);
    connect(typewriter_, &AiTypewriterMarkdown::textExpanded, this, &AiChatBubble::textExpanded);
    connect(typewriter_, &AiTypewriterMarkdown::typingComplete, this, [this] { emit typingComplete(message_.id); });
    // These three run last because they reach into the children made above. rebuildExtras()
    // returns at once for a user's message or a reply still streaming, and then leaves
    // extrasBuilt_ false.
    restyle();
    updateBody();
    rebuildExtras();
}

void AiChatBubble::setMessage(const AiChatMessage &message, bool animate) {
    // Compared before message_ is overwritten, since the old state is needed to notice the end of
    // streaming.
    const bool finished = message_.isStreaming && !message.isStreaming;
    message_ = message;
    animate_ = animate;
    updateBody();
    // While text streams in, the cards and chips are left alone. They are built when streaming
    // ends, or at the first update that allows it; a later change to a finished message does not
    // rebuild them.
    if (finished || !extrasBuilt_) rebuildExtras();
}

// Chooses the text first and derives the visibility of each row from it. Content that is empty
// after cleaning gets a fallback sentence once streaming is over: one for an error, another for a
// reply that has no cards or chips either. A reply with cards or chips, and a user's message, stay
// empty.
void AiChatBubble::updateBody() {
    const bool user = message_.isUser();
    QString text = sanitizeReplyContent(message_.content);
    const bool hasExtras = !message_.visibleExecutedActions().isEmpty() || !message_.followUpSuggestions.isEmpty();
    if (text.isEmpty() && !message_.isStreaming) {
        if (message_.isError)
            text = QStringLiteral("خطا در پردازش درخواست هوش مصنوعی.");
        else if (!user && hasExtras)
            text.clear();
        else if (!user)
            text = QStringLiteral("پاسخی از سمت سرور دریافت نشد. لطفاً مجدداً تلاش نمایید.");
    }
    // An empty bubble stays visible while streaming, because it then holds the dots; otherwise it
    // is hidden and the cards stand alone.
    bubble_->setVisible(!(text.isEmpty() && !message_.isStreaming));
    errorHeader_->setVisible(message_.isError);
    const bool thinking = message_.isStreaming && text.isEmpty();
    dots_->setVisible(thinking);
    typewriter_->setVisible(!thinking);
    // Skipped while the dots show. Typing out is for the assistant's normal replies: a user's text
    // and an error pass false whatever animate_ says.
    if (!thinking) typewriter_->setText(text, message_.isStreaming, !user && !message_.isError && animate_);
    sending_->setVisible(message_.isOptimistic);
}

void AiChatBubble::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The bubble takes at most 88 % of the row.
    bubble_->setMaximumWidth(std::max(120, int((width() - 32) * 0.88)));
}

void AiChatBubble::rebuildExtras() {
    // The early return comes before extrasBuilt_ is set, so a streaming reply still counts as not
    // built and setMessage() tries again.
    if (message_.isUser() || message_.isStreaming) return;
    extrasBuilt_ = true;
    auto *l = static_cast<QVBoxLayout *>(extras_->layout());
    clearLayout(l);
    const auto actions = message_.visibleExecutedActions();
    if (!actions.isEmpty()) l->addWidget(buildDependencyChain(actions, deps_, extras_));
    // A failed reply keeps its action cards and follow-up chips, but its content is not searched
    // for a menu proposal.
    if (!message_.isError) {
        if (const auto proposal = menuProposalOf(message_.content)) {
            auto *card = new AiInChatConfirmationCard(
                QStringLiteral("تایید انتصاب دسته‌بندی به منو"),
                QStringLiteral("برای نمایش غذاهای این دسته در منوی دیجیتال، اتصال آن را تایید کنید:"),
                proposal->category, proposal->menu, QStringList{}, extras_);
            // The category is copied into the handler because the proposal is gone once this block
            // ends. The menu comes from the signal, so the sentence sent uses the card's answer
            // and not the proposed one.
            connect(card, &AiInChatConfirmationCard::confirmed, this,
                    [this, category = proposal->category](const QString &menu) {
                        emit sendRequested(menuAttachSentence({category, menu}));
                    });
            l->addWidget(card);
        }
    }
    if (!message_.followUpSuggestions.isEmpty()) {
        auto *chips = new AiFollowUpChips(message_.followUpSuggestions, extras_);
        connect(chips, &AiFollowUpChips::chosen, this, &AiChatBubble::sendRequested);
        l->addWidget(chips);
    }
    // Hidden when nothing was added, so an empty area takes no room or spacing in the column.
    extras_->setVisible(l->count() > 0);
}

// Sets the colours that the children hold themselves. The bubble's fill and border need nothing
// here, as paintEvent() looks them up each time.
void AiChatBubble::restyle() {
    const bool dark = chatIsDark(this);
    QColor text = message_.isUser() ? th(dark).colors.onPrimary : th(dark).colors.onSurface;
    typewriter_->view()->setTextColor(text);
    QColor faded = message_.isUser() ? withOpacity(th(dark).colors.onPrimary, 0.7) : th(dark).colors.onSurfaceVariant;
    sendingText_->setStyleSheet(QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
    // The cast holds because the constructor is the one place that sets this pointer; the header
    // knows it as a plain QWidget since the spinner's class is local to this source.
    static_cast<AiSendingSpinner *>(sendingSpinner_)->setColour(faded);
}

void AiChatBubble::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) restyle();
}

void AiChatBubble::paintEvent(QPaintEvent *) {
    // With the body hidden there is no shape to draw behind it, and its geometry would be stale.
    if (!bubble_->isVisible()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = chatIsDark(this);
    QColor fill, border;
    if (message_.isUser())
        fill = th(dark).colors.primary;
    else if (message_.isError) {
        fill = th(dark).art.replyErrorSoft;
        border = withOpacity(th(dark).status.warning, 0.4);
    } else {
        fill = th(dark).accent.surface;
        border = th(dark).accent.border;
    }
    // Half a pixel inwards puts the 1 px border on pixel centres and keeps it within the bubble's
    // geometry.
    const QRectF r = QRectF(bubble_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool user = message_.isUser();
    // 16 px corners, but 4 px at the bottom on the speaker's side.
    QPainterPath path;
    const qreal big = 16, small = 4;
    // A user's bubble sits at the right, so its bottom right corner is the small one; a reply's is
    // the bottom left.
    const qreal bl = user ? big : small, br = user ? small : big;
    // The outline runs clockwise from the end of the top left corner. Each arcTo() sweeps -90
    // degrees and first joins itself to the previous corner with a straight line, so the sides
    // need no calls of their own.
    path.moveTo(r.left() + big, r.top());
    path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    // The shadow is the same path moved 2 px down and drawn first, so the fill covers all but its
    // lower edge.
    p.setBrush(withOpacity(th(dark).colors.shadow, 0.04));
    p.drawPath(path.translated(0, 2));
    // The user's branch sets no border, and an invalid colour here means no pen at all.
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawPath(path);
}

} // namespace qiro::app::assistant
