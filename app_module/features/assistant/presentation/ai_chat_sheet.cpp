/*
 * Runs the assistant's chat sheet: a header, a list of bubbles or a page of starter questions, and
 * an input bar, plus the floating button painted at the end. A text from the bar, a starter or a
 * bubble goes to handleSendMessage(), which passes it to the chat notifier. The notifier's
 * messagesChanged comes back to sync(), which matches the bubbles to the messages by id and
 * chooses the visible page. Spinners, colour easing and scroll glides take their time from the
 * injected clock, while work put off to the next event loop turn uses QTimer.
 */
#include "features/assistant/presentation/ai_chat_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/assistant/state/ai_chat_notifier.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qiro::app::assistant {

namespace {

// Also the longest wait between two steps of the scroll glide.
constexpr auto kAnimationFrame = std::chrono::milliseconds(16);

// Animations here derive their state from elapsed time and not from a count of frames, so a late
// frame moves further instead of slowing the motion.
double msSince(const common::Clock &clock, std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(clock.steadyNow() - since).count();
}

// Blends each channel linearly: t = 0 gives a, t = 1 gives b. Alpha is not carried over, so the
// result is opaque. share() keeps t within 0 to 1.
QColor mix(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A violet arc turning once a second on the app's clock.
void paintSpinnerArc(QPainter &p, const QRectF &r, const QColor &colour, qreal width, double angle) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The angle is in degrees while Qt wants sixteenths, anticlockwise: 90 becomes -1440, a
    // quarter turn clockwise. The span of 270 * 16 leaves a quarter of the ring open.
    p.drawArc(r, int(-angle * 16), 270 * 16);
}

// The send button: a 36 px circle whose colour eases over 200 ms between
// grey and violet (something to send); a turning spinner while loading.
class AiSendButton : public QAbstractButton {
public:
    AiSendButton(common::Clock &clock, QWidget *parent)
        : QAbstractButton(parent), clock_(clock), frames_(clock.createTimer()) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        frames_->onTimeout([this] {
            // Stops itself once the easing is over and nothing loads. The update() below still
            // runs on that last tick, so the final colour gets painted.
            if (!loading_ && msSince(clock_, changedAt_) >= 200) frames_->stop();
            update();
        });
        // With from_ at 0 and violet_ false, the share is 0 from the start and the button opens in
        // plain grey.
        changedAt_ = spinFrom_ = clock_.steadyNow();
    }
    void setState(bool violet, bool loading) {
        if (violet != violet_) {
            // The current share must be read before violet_ and changedAt_ move, as share()
            // depends on both. Turned grey 100 ms into the change to violet, it starts from 0.5
            // and reaches 0.25 after another 100 ms; without this the colour would jump.
            from_ = share();
            violet_ = violet;
            changedAt_ = clock_.steadyNow();
        }
        // Reset at the start of loading and not on repeated calls, or the arc would jump back
        // whenever the state is refreshed.
        if (loading && !loading_) spinFrom_ = clock_.steadyNow();
        loading_ = loading;
        // Frames run while there is something to animate. A call with nothing new, made after the
        // easing, leaves the timer stopped.
        if (loading_ || msSince(clock_, changedAt_) < 200)
            frames_->start(kAnimationFrame);
        else
            frames_->stop();
        update();
    }
    // 0 grey .. 1 violet.
    double share() const {
        const double target = violet_ ? 1 : 0;
        const double t = std::clamp(msSince(clock_, changedAt_) / 200.0, 0.0, 1.0);
        return from_ + (target - from_) * t;
    }
    // The theme is looked up on each call, so a change of theme shows at the next repaint without
    // extra handling.
    QColor colour() const {
        const ThemeData &t = AppTheme::of(this);
        return mix(t.colors.outline, t.accent.solid, share());
    }
    bool loading() const { return loading_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour());
        p.drawEllipse(rect());
        const QPointF c = QRectF(rect()).center();
        if (loading_) {
            // The arc replaces the arrow, hence the return. The bar passes violet as false while
            // loading, so the circle beneath eases to grey.
            paintSpinnerArc(p, QRectF(c.x() - 8, c.y() - 8, 16, 16), Qt::white, 2.2, msSince(clock_, spinFrom_) * 0.36);
            return;
        }
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(c.x(), c.y() + 7), QPointF(c.x(), c.y() - 7));
        p.drawLine(QPointF(c.x() - 5, c.y() - 2), QPointF(c.x(), c.y() - 7));
        p.drawLine(QPointF(c.x() + 5, c.y() - 2), QPointF(c.x(), c.y() - 7));
    }

private:
    common::Clock &clock_;
    std::unique_ptr<common::Timer> frames_;
    bool violet_ = false;
    bool loading_ = false;
    double from_ = 0;
    std::chrono::steady_clock::time_point changedAt_, spinFrom_;
};

// The centred violet spinner while the sheet comes in.
class AiEntranceSpinner : public QWidget {
public:
    // Unlike the send button, this one starts its frames at once and runs until stop() is called,
    // which the sheet does when its entrance ends.
    AiEntranceSpinner(common::Clock &clock, QWidget *parent)
        : QWidget(parent), clock_(clock), frames_(clock.createTimer()), from_(clock.steadyNow()) {
        setObjectName(QStringLiteral("ai_chat_entrance_spinner"));
        frames_->onTimeout([this] { update(); });
        frames_->start(kAnimationFrame);
    }
    void stop() { frames_->stop(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        paintSpinnerArc(p, QRectF(c.x() - 14, c.y() - 14, 28, 28), AppTheme::of(this).accent.solid, 3,
                        msSince(clock_, from_) * 0.36);
    }

private:
    common::Clock &clock_;
    std::unique_ptr<common::Timer> frames_;
    std::chrono::steady_clock::time_point from_;
};

// A suggested question: a full-width outlined button, its icon at the start and its label wrapping.
class AiStarterButton : public QPushButton {
public:
    AiStarterButton(AppIcon icon, const QString &text, QWidget *parent) : QPushButton(parent) {
        // The button's own text stays empty because the question sits in a child label, so
        // assistive tools need the name set here.
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // QPushButton does not wrap its own text, so it draws just the outline and the child label
        // does the wrapping.
        styleSheetFromTheme(this, [](const ThemeData &t) {
            return QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 10px; background: transparent; }")
                .arg(t.accent.strongBorder.name());
        });
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets the layout ask for a height that fits the given width; with a fixed hint a wrapped
        // question would be cut.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        label_ = new QLabel(text, this);
        label_->setObjectName(QStringLiteral("ai_starter_text"));
        label_->setWordWrap(true);
        label_->setFont(AppTypography::font(13));
        // Clicks on the label and the icon fall through to the button, which would otherwise miss
        // them.
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph_ = new QLabel(this);
        followThemeOf(glyph_, [glyph = glyph_, icon](const ThemeData &t) {
            glyph->setPixmap(AppIcons::icon(icon, 18, t.accent.solid).pixmap(18, 18));
        });
        glyph_->setFixedSize(18, 18);
        glyph_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // Takes off 24 px of side padding and 26 px for the icon and its gap, then adds 20 px
        // above and below. At 300 px the label gets 250; if it needs 40 px there, the button is 60
        // high. These numbers must agree with resizeEvent().
        return std::max(label_->heightForWidth(std::max(40, w - 24 - 26)), 18) + 20;
    }
    // Before the first layout the width may still be 0, and 300 stands in for it.
    QSize sizeHint() const override { return {300, heightForWidth(width() > 0 ? width() : 300)}; }
    QSize minimumSizeHint() const override { return {80, heightForWidth(width() > 0 ? width() : 300)}; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QPushButton::resizeEvent(e);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect in = rect().adjusted(12, 10, -12, -10);
        // QRect::right() is the last pixel inside, so minus 17 sets the 18 px icon flush: in a 300
        // px button it covers 270 to 287. In right-to-left layouts the label gives up its right
        // side instead of its left.
        glyph_->move(rtl ? in.right() - 17 : in.left(), in.top() + 1);
        label_->setGeometry(in.adjusted(rtl ? 0 : 26, 0, rtl ? -26 : 0, 0));
    }

private:
    QLabel *label_;
    QLabel *glyph_;
};

// Built at the first call and kept. The order matters: each place gives its button the number in
// its object name.
const QList<std::pair<AppIcon, QString>> &starterQuestions() {
    static const QList<std::pair<AppIcon, QString>> questions = {
        {AppIcon::print,
         QStringLiteral("چطور پرینتر فیش‌زن آشپزخانه را به شعبه وصل کنم؟")},
        {AppIcon::language, QStringLiteral("نحوه اتصال و تنظیم دامنه اختصاصی برای منو چگونه است؟")},
        {AppIcon::dinnerDining, QStringLiteral("چگونه برای غذاها فرمول رسپی و کسر خودکار انبار تعریف کنم؟")},
        {AppIcon::tv, QStringLiteral("چطور تلویزیون سالن را به منوی دیجیتال وصل کنم؟")},
        {AppIcon::badge, QStringLiteral("چطور دسترسی پرسنل و صندوقدار را به یک شعبه محدود کنم؟")},
        {AppIcon::fastfood, QStringLiteral("یک غذای جدید به نام «برگر دوبل» با قیمت ۲۲۰ هزار تومان بساز")},
    };
    return questions;
}

// The body must exist first, since it creates the clear button shown in the header. Scrolling is
// turned off in the outer sheet because the body brings its own scroll areas and keeps the input
// bar fixed beneath them.
QiroBottomSheet::Params chatSheetParams(AiChatSheet *body) {
    QiroBottomSheet::Params p;
    p.title = QStringLiteral("دستیار هوشمند Qiro");
    p.subtitle = QStringLiteral("راهنمای هوشمند منو و عملیات");
    auto *spark = new QLabel;
    spark->setObjectName(QStringLiteral("ai_chat_header_icon"));
    followThemeOf(spark, [spark](const ThemeData &t) {
        spark->setPixmap(AppIcons::icon(AppIcon::sparkle, 24, t.accent.solid).pixmap(24, 24));
    });
    p.leading = spark;
    p.isFullScreen = true;
    p.disableScroll = true;
    p.showFooter = false;
    p.contentPadding = QMargins(0, 0, 0, 0);
    p.actions = {body->clearButton()};
    p.body = body;
    return p;
}

} // namespace

// ---- input bar ----

AiChatInputBar::AiChatInputBar(common::Clock &clock, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ai_chat_input_bar"));
    auto *row = new QHBoxLayout(this);
    // No on-screen keyboard or bottom inset on the desktop: 24 px below.
    row->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::xxl);
    row->setSpacing(0);
    field_ = new AppTextField(nullptr, this);
    field_->setObjectName(QStringLiteral("ai_chat_input_field"));
    field_->setHint(QStringLiteral("پیام خود را بنویسید (مثلاً: غذای پیتزا مارگاریتا بساز)..."));
    field_->setMinLines(1);
    field_->setMaxLines(4);
    field_->setTextInputAction(AppTextInputAction::send);
    field_->setContentPadding(QMargins(12, 8, 12, 8));
    auto *send = new AiSendButton(clock, this);
    send->setObjectName(QStringLiteral("ai_chat_send"));
    send_ = send;
    field_->setSuffixWidget(send_);
    field()->setObjectName(QStringLiteral("ai_chat_input"));
    // Enter reaches the text editor first, so it has to be caught there by eventFilter().
    field()->installEventFilter(this);
    row->addWidget(field_, 1);
    // Rebuilt only when "something to send" turns.
    connect(field_->controller(), &AppTextController::textChanged, this, [this](const QString &text) {
        // Blanks alone count as nothing to send, the same test that submit() makes. Typing further
        // letters leaves the flag as it is and returns early.
        const bool has = !text.trimmed().isEmpty();
        if (has == hasText_) return;
        hasText_ = has;
        refresh();
    });
    connect(send_, &QAbstractButton::clicked, this, &AiChatInputBar::submit);
    refresh();
}

AiChatInputBar::~AiChatInputBar() {
    // Taken off before the base class deletes the children, so no late event of the editor is
    // filtered through a bar that is being destroyed.
    if (QPlainTextEdit *editor = field()) editor->removeEventFilter(this);
}

QPlainTextEdit *AiChatInputBar::field() const { return field_->plainTextEdit(); }

void AiChatInputBar::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    refresh();
}

QColor AiChatInputBar::sendColour() const { return static_cast<AiSendButton *>(send_)->colour(); }

bool AiChatInputBar::showsSpinner() const { return static_cast<AiSendButton *>(send_)->loading(); }

// Derives the field, the button and its colour from hasText_ and loading_ together, so each change
// of either flag ends here. With text present and loading on, the field is locked and the button
// is disabled, grey and spinning.
void AiChatInputBar::refresh() {
    const bool canSend = hasText_ && !loading_;
    field_->setEnabled(!loading_);
    send_->setEnabled(canSend);
    static_cast<AiSendButton *>(send_)->setState(canSend, loading_);
}

void AiChatInputBar::submit() {
    const QString text = field_->text().trimmed();
    // Enter arrives here without passing through the button, so its disabled state is no
    // protection and both conditions are tested again.
    if (text.isEmpty() || loading_) return;
    // The text was copied above, before the field is emptied, and the signal comes last so that a
    // listener finds the field already cleared.
    field_->controller()->clear();
    emit sendRequested(text);
}

bool AiChatInputBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the main keys or the keypad sends, while Shift with Enter goes on to the editor
        // as a line break. Returning true swallows the key even when submit() refuses, so a plain
        // Enter does not add a line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AiChatInputBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &theme = AppTheme::of(this);
    p.fillRect(rect(), theme.colors.surface);
    // A pen of width 0 is cosmetic: one pixel wide whatever the scale of the painter.
    p.setPen(QPen(theme.dividerColor, 0));
    p.drawLine(0, 0, width(), 0);
}

// ---- sheet ----

QSize AiChatSheet::sizeHint() const { return {QWidget::sizeHint().width(), QWIDGETSIZE_MAX / 4}; }

AiChatSheet::AiChatSheet(AiChatSheetDeps deps, QWidget *parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("ai_chat_sheet"));
    setMinimumHeight(420);
    // A food's form opens in its own sheet over the chat, which stays open beneath.
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("ai_chat_clear"));
    clear_->setIcon(AppIcons::icon(AppIcon::deleteOutline, 22, AppTheme::of(this).colors.onSurfaceVariant));
    clear_->setIconSize(QSize(22, 22));
    clear_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    clear_->setToolTip(QStringLiteral("پاک کردن گفتگو"));
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::PointingHandCursor);
    connect(clear_, &QToolButton::clicked, this,
            [this] { common::spawn(clearConversation(), QStringLiteral("ai_chat.clear")); });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ai_chat_messages"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll_);
    auto *listLayout = new QVBoxLayout(list_);
    listLayout->setContentsMargins(AppSpacing::insets(0, AppSpacing::sm));
    listLayout->setSpacing(0);
    // This stretch stays the last item and pushes a short conversation to the top; sync() inserts
    // bubbles in front of it.
    listLayout->addStretch(1);
    scroll_->setWidget(list_);
    col->addWidget(scroll_, 1);

    // The suggestions scroll when the window is too short for all six.
    auto *emptyScroll = new QScrollArea(this);
    emptyScroll->setObjectName(QStringLiteral("ai_chat_empty_scroll"));
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    emptyScroll->viewport()->setAutoFillBackground(false);
    empty_ = emptyScroll;
    auto *emptyBody = new QWidget(emptyScroll);
    emptyBody->setObjectName(QStringLiteral("ai_chat_empty"));
    emptyBody->setAutoFillBackground(false);
    auto *e = new QVBoxLayout(emptyBody);
    e->setContentsMargins(AppSpacing::all(AppSpacing::xxl));
    e->setSpacing(AppSpacing::m);
    auto *spark = new QLabel(QStringLiteral("✦"), emptyBody);
    spark->setFont(AppTypography::font(44, 700));
    styleSheetFromTheme(spark,
                        [](const ThemeData &t) { return QStringLiteral("color: %1;").arg(t.accent.solid.name()); });
    spark->setAlignment(Qt::AlignCenter);
    e->addWidget(spark);
    auto *heading = new QLabel(QStringLiteral("چگونه می‌توانم کمکتان کنم؟"), emptyBody);
    heading->setFont(AppTypography::font(18, 800));
    heading->setAlignment(Qt::AlignCenter);
    e->addWidget(heading);
    auto *intro = new QLabel(
        QStringLiteral(
            "می‌توانید درباره نحوه کار با هر بخش از اپلیکیشن سؤال بپرسید یا درخواست "
            "ایجاد و تغییر غذاها و دسته‌بندی‌ها را ثبت کنید."),
        emptyBody);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    intro->setFont(AppTypography::font(13));
    e->addWidget(intro);
    auto *caption = new QLabel(QStringLiteral("پیشنهادهای نمونه برای شروع:"), emptyBody);
    caption->setFont(AppTypography::font(12, 700));
    e->addWidget(caption);
    int i = 0;
    for (const auto &[icon, q] : starterQuestions()) {
        // A long question wraps inside its button on a narrow window rather than being cut.
        auto *b = new AiStarterButton(icon, q, emptyBody);
        b->setObjectName(QStringLiteral("ai_starter_%1").arg(i++));
        // Copied because the handler outlives the loop and a structured binding is awkward to
        // capture.
        const QString question = q;
        connect(b, &QPushButton::clicked, this, [this, question] { handleSendMessage(question); });
        e->addWidget(b);
    }
    e->addStretch(1);
    emptyScroll->setWidget(emptyBody);
    // The empty page, the message list and the spinner share the same place in the column: each
    // has stretch 1 and sync() shows one of them at a time.
    col->addWidget(empty_, 1);

    // While the sheet comes in, a spinner stands where the messages will be.
    spinner_ = new AiEntranceSpinner(deps_.view.clock, this);
    col->addWidget(spinner_, 1);
    entrance_ = deps_.view.clock.createTimer();
    entrance_->onTimeout([this] {
        // Must be cleared before sync(), which picks the visible page by it. The list then jumps
        // to its present end, and scrollToBottom() covers what the layout adds once the list is
        // shown.
        entering_ = false;
        static_cast<AiEntranceSpinner *>(spinner_)->stop();
        sync();
        QScrollBar *bar = scroll_->verticalScrollBar();
        bar->setValue(bar->maximum());
        scrollToBottom();
    });
    entrance_->start(std::chrono::milliseconds(300), true);
    scrollGlide_ = deps_.view.clock.createTimer();
    scrollGlide_->onTimeout([this] { scrollStep(); });

    input_ = new AiChatInputBar(deps_.view.clock, this);
    col->addWidget(input_);
    connect(input_, &AiChatInputBar::sendRequested, this, &AiChatSheet::handleSendMessage);
    // Having the sheet as context cuts the connection when it is destroyed, although the notifier
    // lives on.
    connect(&deps_.chat, &AiChatNotifier::messagesChanged, this, [this] {
        sync();
        scrollToBottom();
    });
    // Replies already there when the sheet opens show whole, not typed again.
    initialIds_ = QSet<QString>();
    for (const auto &m : deps_.chat.messages()) {
        initialIds_->insert(m.id);
        // Filled before the first sync(), which would otherwise take the last reply for a new one
        // and type it out.
        animatedIds_.insert(m.id);
    }
    sync();
    scrollToBottom();
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("global_sheet"), QStringLiteral("ai_chat"));
}

AiChatSheet::~AiChatSheet() { *alive_ = false; }

// Walks the messages and not the map, so the result follows the order of the conversation. A
// message without a bubble is skipped.
QList<AiChatBubble *> AiChatSheet::bubbles() const {
    QList<AiChatBubble *> out;
    for (const auto &m : deps_.chat.messages())
        if (auto *b = bubbles_.value(m.id)) out << b;
    return out;
}

// The counter covers sends begun in this sheet until they return; the notifier's flag covers a
// reply that streams for another reason, such as one begun before the sheet opened.
bool AiChatSheet::isBusy() const { return sending_ > 0 || deps_.chat.isStreaming(); }

// Brings the bubbles in line with the messages in three steps: update or create one for each
// message, remove those whose message is gone, then set the visibility of the pages. Bubbles are
// kept by id, so one that is being typed carries on undisturbed.
void AiChatSheet::sync() {
    const auto &messages = deps_.chat.messages();
    if (messages.isEmpty()) animatedIds_.clear();
    auto *layout = static_cast<QVBoxLayout *>(list_->layout());
    QSet<QString> present;
    for (int i = 0; i < messages.size(); ++i) {
        const AiChatMessage &m = messages[i];
        present.insert(m.id);
        bool animate = false;
        // A message not yet typed animates if it streams, or if it is the last one and from the
        // assistant. When three unknown finished messages arrive together, at most the third is
        // typed out.
        if (!animatedIds_.contains(m.id))
            animate = m.isStreaming || (i == messages.size() - 1 && m.role == u"assistant");
        // The four fields compared here decide whether an existing bubble hears of a change; a
        // difference elsewhere in the message does not reach it by itself.
        if (auto *b = bubbles_.value(m.id)) {
            // Only this message's text moves on; nothing else is laid out again.
            if (b->message().content != m.content || b->message().isStreaming != m.isStreaming ||
                b->message().isOptimistic != m.isOptimistic || b->message().isError != m.isError)
                b->setMessage(m, animate);
            continue;
        }
        auto *b = new AiChatBubble(m, animate, deps_.view, list_);
        connect(b, &AiChatBubble::sendRequested, this, &AiChatSheet::handleSendMessage);
        connect(b, &AiChatBubble::textExpanded, this, &AiChatSheet::followGrowingText);
        // From here on the id counts as typed, so later updates of this message pass animate as
        // false.
        connect(b, &AiChatBubble::typingComplete, this, [this](const QString &id) { animatedIds_.insert(id); });
        // The last item is the stretch, so count() - 1 is the furthest place allowed. With two
        // bubbles and the stretch, the third message has i = 2 and goes in at 2, just before it.
        layout->insertWidget(std::min<int>(i, layout->count() - 1), b);
        bubbles_.insert(m.id, b);
    }
    // erase() hands back the next iterator, so the loop steps forward itself only when it keeps an
    // entry. A dropped bubble is hidden at once but deleted later, as one of its own signals may
    // still be running.
    for (auto it = bubbles_.begin(); it != bubbles_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        (*it)->hide();
        (*it)->deleteLater();
        it = bubbles_.erase(it);
    }
    const bool empty = messages.isEmpty();
    // These conditions exclude each other, so exactly one page is set visible: the spinner during
    // the entrance, then the starters or the list.
    spinner_->setVisible(entering_);
    empty_->setVisible(!entering_ && empty);
    scroll_->setVisible(!entering_ && !empty);
    clear_->setVisible(!empty);
    input_->setLoading(isBusy());
}

// True within 80 px of the end: with a maximum of 1000, a value of 930 counts and 900 does not.
// Growing text may thus run slightly ahead without the view losing it.
bool AiChatSheet::nearBottom() const {
    const QScrollBar *bar = scroll_->verticalScrollBar();
    return bar->maximum() - bar->value() <= 80;
}

void AiChatSheet::scrollToBottom() {
    QPointer<AiChatSheet> self(this);
    // Waits one turn of the event loop so the layout can take in new bubbles and widen the scroll
    // range. During the entrance it does nothing, since the list is hidden and the entrance timer
    // scrolls by itself.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->entering_) return;
        // A call during a glide begins a new one from the position reached so far, with no jump.
        self->scrollFrom_ = self->scroll_->verticalScrollBar()->value();
        self->scrollStart_ = self->deps_.view.clock.steadyNow();
        self->scrollGlide_->start(kAnimationFrame, true);
    });
}

void AiChatSheet::scrollStep() {
    QScrollBar *bar = scroll_->verticalScrollBar();
    const double t = std::clamp(msSince(deps_.view.clock, scrollStart_) / 300.0, 0.0, 1.0);
    // Ease out towards the bottom as it stands now: the list may still be growing.
    const double eased = 1 - std::pow(1 - t, 3);
    // From 100 towards a maximum of 500, halfway in time gives 1 - 0.5^3 = 0.875, so the bar
    // stands at 100 + 350 = 450. At t = 1 it is exactly at the maximum.
    bar->setValue(scrollFrom_ + int(std::lround((bar->maximum() - scrollFrom_) * eased)));
    // The last frame lands exactly at 300 ms.
    const double left = 300 - msSince(deps_.view.clock, scrollStart_);
    // Each step orders the next. After 290 ms the wait is 10 ms instead of 16, and the lower bound
    // of 1 keeps a fraction of a millisecond from becoming a zero wait.
    if (t < 1)
        scrollGlide_->start(
            std::chrono::milliseconds(std::clamp(int(std::ceil(left)), 1, int(kAnimationFrame.count()))), true);
}

void AiChatSheet::followGrowingText() {
    // A reader who has scrolled up to older messages is left there.
    if (!nearBottom()) return;
    const QDateTime now = deps_.view.clock.now();
    // At most one jump per 60 ms, however fast the letters come. A call that falls inside this gap
    // is dropped, and the next growth of the text catches up.
    if (lastFollow_.isValid() && lastFollow_.msecsTo(now) < 60) return;
    lastFollow_ = now;
    // Following the typed text jumps, without a glide.
    QPointer<AiChatSheet> self(this);
    QTimer::singleShot(0, this, [self] {
        // Checked again because the reader may have scrolled away, or the range may have changed,
        // since the jump was put off.
        if (!self || !self->nearBottom()) return;
        QScrollBar *bar = self->scroll_->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

void AiChatSheet::handleSendMessage(const QString &text) {
    // A counter and not a flag, since a starter or a chip can begin a send while another runs.
    // With two under way, the first to return leaves 1 and the input bar stays locked.
    ++sending_;
    input_->setLoading(true);
    scrollToBottom();
    // The sheet can be closed while the reply is awaited. The send goes on through the notifier's
    // pointer, so the notifier has to outlive it, and the sheet is touched afterwards only if it
    // still exists.
    QPointer<AiChatSheet> self(this);
    AiChatNotifier *chat = &deps_.chat;
    common::spawn(
        [self, chat, text]() -> QCoro::Task<void> {
            // Copies the text into the coroutine's frame, which lasts across the await; a lambda's
            // captures live in the lambda object instead.
            const QString message = text;
            co_await chat->sendMessage(message);
            if (!self) co_return;
            --self->sending_;
            self->input_->setLoading(self->isBusy());
            self->scrollToBottom();
        },
        QStringLiteral("ai_chat.send"));
}

QCoro::Task<void> AiChatSheet::clearConversation() {
    QPointer<AiChatSheet> self(this);
    const bool yes = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("بله، پاک کن"),
        QStringLiteral("آیا می‌خواهید تاریخچه این گفتگو پاک شود؟"),
        QStringLiteral("پاک کردن گفتگو"), QStringLiteral("انصراف"), true);
    // Covers both a refusal and a sheet destroyed while the question was open; past this point
    // members may be used again.
    if (!yes || !self) co_return;
    self->initialIds_ = QSet<QString>();
    // The marks of typed messages go before the notifier changes the list, so the sync() that
    // follows starts with none.
    self->animatedIds_.clear();
    self->deps_.chat.clearConversationWithUndo(self);
}

QiroBottomSheet *AiChatSheet::build(AiChatSheetDeps deps) {
    // Made without a parent and handed over through the sheet's parameters.
    auto *body = new AiChatSheet(deps);
    return new QiroBottomSheet(chatSheetParams(body));
}

QCoro::Task<void> AiChatSheet::show(QWidget *context, AiChatSheetDeps deps) {
    // The dependencies are captured by value, so the builder does not rely on the caller's
    // variables when it runs.
    const std::function<QWidget *()> builder = [deps]() -> QWidget * { return build(deps); };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    co_await QiroBottomSheet::show(context, builder, options);
}

// ---- floating button ----

AiFloatingActionButton::AiFloatingActionButton(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("ai_fab"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("دستیار هوشمند Qiro"));
    // The fixed size must hold what paintEvent() draws at fixed coordinates: the circle ends at x
    // = 57 and its widest shadow reaches x = 60 and y = 62.
    setFixedSize(sizeHint());
}

void AiFloatingActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(5, 3, 52, 52);
    // The assistant's violet, the same on both themes' pages: the button floats over either.
    const ThemeData &t = AppTheme::of(this);
    const QColor violet = t.colors.tertiary;
    // A soft violet shadow under the circle.
    for (int i = 4; i > 0; --i) {
        // Four faint ellipses are stacked from the largest to the smallest, each a pixel tighter.
        // Where all overlap they add up to about 20 % (1 - 0.945^4), and the outer rim keeps 5.5
        // %, which looks like a blur.
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(violet, 0.055));
        p.drawEllipse(circle.adjusted(-i + 1, i + 1, i - 1, i + 3));
    }
    // Runs from the top left to the bottom right, from a lighter violet to a darker one.
    QLinearGradient g(circle.topLeft(), circle.bottomRight());
    g.setColorAt(0, violet.lighter(125));
    g.setColorAt(1, violet.darker(115));
    p.setBrush(g);
    p.drawEllipse(circle);
    // The pressed look is a thin veil over the circle, drawn before the sparkles so they keep
    // their full colour.
    if (isDown()) {
        p.setBrush(withOpacity(t.colors.onTertiary, 0.16));
        p.drawEllipse(circle);
    }
    // A four-pointed sparkle and a small one beside it.
    const auto sparkle = [&](QPointF c, qreal r) {
        // Joins the four tips with curves whose control point is the centre, which pulls each side
        // inwards and gives the star its hollow flanks.
        QPainterPath path;
        path.moveTo(c.x(), c.y() - r);
        path.quadTo(c, QPointF(c.x() + r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() + r));
        path.quadTo(c, QPointF(c.x() - r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() - r));
        p.drawPath(path);
    };
    p.setBrush(t.colors.onTertiary);
    // The circle's centre is (31, 29), so the large star sits at (29, 31) with tips 12 px out, and
    // the small one at (41, 19) with 5 px.
    sparkle(circle.center() + QPointF(-2, 2), 12);
    sparkle(circle.center() + QPointF(10, -10), 5);
}

} // namespace qiro::app::assistant
