/*
 * Draws the support desk's summary card, the card of one ticket and the grey placeholders for
 * both. The summary card copies its summary and sends each channel button to openChannel(), which
 * builds or checks the link, hands it to the launcher and reports trouble as a toast. The ticket
 * card copies its ticket, shows optional parts such as preview, branch and unread count when there
 * is something to show, and emits the ticket's id on a tap. The placeholders pass a running offset
 * from bar to bar, so the order in which bars are made sets the order of their pulses.
 */
#include "features/support/presentation/support_cards.h"

#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/toast_service.h"
#include "features/support/presentation/support_ui.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qiro::app::support {

namespace {

QString supCardMonthDay(const QDateTime &at) { return AppDateFormatter::formatJalaliMonthDay(QVariant(at)); }

// A button that paints itself from one colour: a faint fill, a stronger outline and text shifted
// to stay readable on the theme. Because paintEvent() replaces the style's drawing, the pressed
// look has to come from isDown().
class SupChannelButton : public QPushButton {
public:
    SupChannelButton(const QString &label, QColor colour, const QString &tip, QWidget *parent)
        : QPushButton(label, parent), colour_(colour) {
        setToolTip(tip);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = colour_;
        // Opacity of the fill: 0.25 while pressed in either theme, otherwise 0.16 on dark and 0.08
        // on light.
        fill.setAlphaF(isDown() ? 0.25 : (t.isDark ? 0.16 : 0.08));
        p.setPen(QPen(withOpacity(colour_, 90 / 255.0), 1));
        p.setBrush(fill);
        // The half pixel inset puts the middle of the 1 pixel outline on pixel centres, so it
        // stays sharp and is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // Text in the plain channel colour could be too close to the tinted fill, so it is made
        // lighter on dark themes and darker on light ones.
        p.setPen(t.isDark ? colour_.lighter(130) : colour_.darker(115));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor colour_;
};

} // namespace

// The services struct is copied, but it holds references, so the launcher and the toast service
// must outlive the card. The widgets are built once from the summary; a changed summary needs a
// new card.
SupportHeroCard::SupportHeroCard(SupportSummary summary, HeroCardServices services, QWidget *parent)
    : QWidget(parent), summary_(std::move(summary)), s_(services) {
    setObjectName(QStringLiteral("support_hero_card"));
    // The card's own width hint is ignored, so long contents do not widen the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new SupPanel(this, 16);
    outer->addWidget(panel);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::m);
    auto *status = new QHBoxLayout;
    status->setSpacing(AppSpacing::s);
    auto *online = new SupDot(
        8, [](const ThemeData &t) { return t.status.active; }, panel);
    online->setObjectName(QStringLiteral("support_hero_online_dot"));
    status->addWidget(online, 0, Qt::AlignVCenter);
    status->addWidget(new SupLabel(QStringLiteral("پشتیبانی آنلاین"), panel, SupLabel::Tone::normal, 12, true));
    status->addWidget(new SupDot(
                          4, [](const ThemeData &t) { return t.inputHint; }, panel),
                      0, Qt::AlignVCenter);
    auto *hours = new SupLabel(summary_.workingHours, panel, SupLabel::Tone::muted, 10);
    hours->setObjectName(QStringLiteral("support_hero_hours"));
    // With its width hint ignored and the row's stretch, this label takes what space the pills
    // leave and gives way first when the row is narrow, down to 20 pixels.
    hours->setMinimumWidth(20);
    hours->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(hours, 1);
    // Shown even for zero open tickets, unlike the unread pill below.
    auto *open =
        new SupPill(common::toPersianDigits(QString::number(summary_.openTicketsCount)) + QStringLiteral(" باز"),
                    SupPill::Tone(roles::primary), panel, false);
    open->setObjectName(QStringLiteral("support_hero_open"));
    status->addWidget(open);
    if (summary_.unreadMessagesCount > 0) {
        auto *unread = new SupPill(
            common::toPersianDigits(QString::number(summary_.unreadMessagesCount)) + QStringLiteral(" جدید"),
            [](const ThemeData &t) { return t.status.warning; }, panel, true);
        unread->setObjectName(QStringLiteral("support_hero_unread"));
        status->addWidget(unread);
    }
    v->addLayout(status);
    auto *channels = new QHBoxLayout;
    channels->setSpacing(AppSpacing::xs);
    struct Row {
        const char *key;
        const char *label;
        QColor colour;
        QString tip;
    };
    // WhatsApp and Telegram keep their own brand colours in both themes.
    const Row rows[] = {
        {"phone", "تماس تلفنی", AppTheme::of(this).colors.primary, summary_.hotlinePhone},
        {"whatsapp", "واتساپ", QColor(0x25D366), QStringLiteral("گفتگو در واتساپ")},
        {"telegram", "تلگرام", QColor(0x229ED9), QStringLiteral("پشتیبانی در تلگرام")},
    };
    for (const Row &r : rows) {
        // The labels hold Persian text and need UTF-8 decoding; the keys are plain ASCII, so
        // Latin-1 is enough for them.
        auto *b = new SupChannelButton(QString::fromUtf8(r.label), r.colour, r.tip, panel);
        // One key serves as the end of the object name, the tracked name and the argument of
        // openChannel(). The handler captures this QString by value, as the rows end with the
        // constructor.
        const QString key = QString::fromLatin1(r.key);
        b->setObjectName(QStringLiteral("support_channel_") + key);
        connect(b, &QPushButton::clicked, this, [this, key] { openChannel(key); });
        channels->addWidget(b, 1);
    }
    v->addLayout(channels);
}

// Spaces, dashes and other signs drop out: "021 555-01" becomes "tel:02155501". Persian digits are
// outside the range and drop out too, and a hotline without ASCII digits gives just "tel:".
QString SupportHeroCard::phoneLink(const QString &hotline) {
    QString digits;
    for (const QChar c : hotline)
        if (c >= u'0' && c <= u'9') digits += c;
    return QStringLiteral("tel:") + digits;
}

void SupportHeroCard::openChannel(const QString &channel) {
    // The tracker is optional. The click is counted before the link is tried, so failed attempts
    // count as well.
    if (s_.tracker) s_.tracker->trackClick(QStringLiteral("direct_channel_") + channel, QStringLiteral("support"));
    // Three outcomes: no value shows the error toast, false shows the warning that no program took
    // the link, and true shows nothing.
    std::optional<bool> opened; // none: the channel's link could not be used at all
    try {
        if (channel == QLatin1String("phone")) {
            const QUrl link(phoneLink(summary_.hotlinePhone));
            // A link that fails the check leaves opened without a value, which leads to the error
            // toast.
            if (UrlLauncher::isPhoneLink(link)) opened = s_.launcher.dial(link);
        } else {
            // Every key other than "phone" and "whatsapp" ends up at the telegram link, so a new
            // channel needs its own branch here.
            const QUrl link(channel == QLatin1String("whatsapp") ? summary_.whatsappUrl : summary_.telegramUrl);
            // Only secure web links leave the app from a chat channel.
            if (link.scheme().toLower() == QLatin1String("https") && UrlLauncher::isWebLink(link))
                opened = s_.launcher.launch(link);
        }
    } catch (...) {
        // An exception from the launcher is treated like an unusable link and does not leave the
        // click handler.
        opened.reset();
    }
    if (!opened)
        s_.toasts.showError(this, QStringLiteral("خطا"), QStringLiteral("برقراری ارتباط با این کانال ممکن نشد."));
    else if (!*opened)
        s_.toasts.showWarning(
            this, QStringLiteral("عدم امکان بازگشایی پیوند"),
            QStringLiteral("برنامه‌ای برای اجرای این عملیات یافت نشد."));
}

// Keeps its own copy of the ticket, so the card does not depend on the list's row and tapped can
// send the id later.
SupportTicketCard::SupportTicketCard(const SupportTicket &ticket, QWidget *parent) : QWidget(parent), ticket_(ticket) {
    setObjectName(QStringLiteral("support_ticket_card_") + ticket.id);
    // The list's width decides the card's, never its chips.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::s);
    auto *top = new QHBoxLayout;
    auto *number = new SupPill(ticket.ticketNumber, SupPill::Tone(roles::onSurfaceVariant), this, false);
    number->setObjectName(QStringLiteral("support_ticket_number_") + ticket.id);
    number->setFont([&] {
        QFont f = number->font();
        f.setFamily(QStringLiteral("monospace"));
        return f;
    }());
    top->addWidget(number);
    top->addWidget(new AppIconView(
        supportCategoryIcon(ticket.category), 14, [](const ThemeData &) { return kSupportAccent; }, this));
    top->addWidget(new SupLabel(categoryLabel(ticket.category), this, SupLabel::Tone::accent, 11));
    top->addStretch(1);
    // The date of the last message, or the creation date for a ticket without one.
    top->addWidget(new SupLabel(supCardMonthDay(ticket.lastMessageAt.value_or(ticket.createdAt)), this,
                                SupLabel::Tone::muted, 11));
    v->addLayout(top);
    auto *subject = new SupLabel(ticket.subject, this, SupLabel::Tone::normal, 14, true);
    subject->setWordWrap(true);
    // Limits the wrapped subject to two lines: with a line spacing of 20 that is 2 * 20 + 2 = 42
    // pixels, and further lines are cut.
    subject->setMaximumHeight(subject->fontMetrics().lineSpacing() * 2 + 2);
    v->addWidget(subject);
    if (ticket.latestMessagePreview && !ticket.latestMessagePreview->isEmpty()) {
        auto *preview = new SupLabel({}, this, SupLabel::Tone::muted, 12);
        // Narrow windows cut the preview rather than widen the card.
        preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // simplified() turns line breaks and runs of spaces into single spaces, so a message of
        // several lines fits on one. The text is shortened to 520 pixels whatever the card's
        // width.
        preview->setText(
            preview->fontMetrics().elidedText(ticket.latestMessagePreview->simplified(), Qt::ElideLeft, 520));
        v->addWidget(preview);
    }
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(AppSpacing::xs);
    // The colour is a function of the theme. It captures the status by value, because the ticket
    // reference may be gone when the function runs.
    auto *pill = new SupPill(
        statusLabel(ticket.status), [status = ticket.status](const ThemeData &t) { return statusColour(status, t); },
        this);
    pill->setObjectName(QStringLiteral("support_ticket_status_") + ticket.id);
    bottom->addWidget(pill);
    // Other priorities get no pill. With just two values let through, the one bool below is enough
    // to tell warning from danger.
    if (ticket.priority == TicketPriority::high || ticket.priority == TicketPriority::urgent)
        bottom->addWidget(new SupPill(
            priorityLabel(ticket.priority),
            [high = ticket.priority == TicketPriority::high](const ThemeData &t) {
                return high ? t.status.warning : t.status.danger;
            },
            this, false));
    if (ticket.branchName && !ticket.branchName->isEmpty())
        bottom->addWidget(new SupPill(*ticket.branchName, SupPill::Tone(roles::onSurfaceVariant), this, false));
    bottom->addStretch(1);
    if (ticket.vendorUnreadCount > 0) {
        // The count stays in ASCII digits, as the ticket number beside it.
        auto *badge = new SupPill(
            QString::number(ticket.vendorUnreadCount) + QStringLiteral(" جدید"),
            [](const ThemeData &t) { return t.status.warning; }, this, false);
        badge->setObjectName(QStringLiteral("support_ticket_unread_") + ticket.id);
        bottom->addWidget(badge);
    }
    // A drawn chevron: the text font has no "‹" on every system.
    bottom->addWidget(new AppIconView(
        AppIcon::chevronEnd, 16, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this));
    v->addLayout(bottom);
}

void SupportTicketCard::mouseReleaseEvent(QMouseEvent *event) {
    // A tap counts on release of the left button inside the card, so dragging off before letting
    // go cancels it. The base call still follows, so a slot on tapped must not delete the card
    // directly.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped(ticket_.id);
    QWidget::mouseReleaseEvent(event);
}

void SupportTicketCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.dividerColor, 1));
    p.setBrush(t.colors.surface);
    // The radius of 14 matches the ticket placeholder's panel, so the shape stays the same when
    // the real card takes its place.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

namespace {
// One bar of a placeholder card; each bar's pulse starts 0.05 after the one before.
AppSkeleton *supBar(qreal width, qreal height, qreal &offset, QWidget *parent, int radius = 6) {
    auto *bar =
        new AppSkeleton(width, height, SkeletonShape::roundedRectangle, CornerRadii::all(radius), offset, parent);
    // offset is a reference shared by the bars of a card, so each call moves the start of the next
    // one. Reordering the calls reorders the pulses.
    offset += 0.05;
    return bar;
}

QWidget *supSkeletonCard(QWidget *parent, const QString &name) {
    auto *card = new SupPanel(parent, 14);
    card->setObjectName(name);
    return card;
}
} // namespace

// Five bars with offsets 0, 0.05, 0.10, 0.15 and 0.20: two for the status row, then three for the
// channel buttons.
QWidget *supportHeroCardSkeleton(QWidget *parent) {
    QWidget *card = supSkeletonCard(parent, QStringLiteral("support_hero_skeleton"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::all(AppSpacing::ml));
    v->setSpacing(AppSpacing::md);
    qreal offset = 0;
    auto *status = new QHBoxLayout;
    status->addWidget(supBar(160, 16, offset, card));
    status->addStretch(1);
    status->addWidget(supBar(70, 16, offset, card));
    v->addLayout(status);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 3; ++i)
        buttons->addWidget(supBar(-1, 40, offset, card, 10), 1);
    v->addLayout(buttons);
    return card;
}

QWidget *supportTicketCardSkeleton(QWidget *parent, qreal startOffset) {
    QWidget *card = supSkeletonCard(parent, QStringLiteral("support_ticket_skeleton"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    v->setSpacing(AppSpacing::sm);
    qreal offset = startOffset;
    auto *head = new QHBoxLayout;
    head->addWidget(supBar(90, 14, offset, card));
    head->addWidget(supBar(140, 14, offset, card));
    head->addStretch(1);
    head->addWidget(supBar(60, 14, offset, card));
    v->addLayout(head);
    v->addWidget(supBar(-1, 12, offset, card));
    auto *second = new QHBoxLayout;
    second->addWidget(supBar(-1, 12, offset, card), 2);
    second->addStretch(1);
    v->addLayout(second);
    auto *chips = new QHBoxLayout;
    chips->addWidget(supBar(72, 22, offset, card, 11));
    chips->addWidget(supBar(72, 22, offset, card, 11));
    chips->addStretch(1);
    v->addLayout(chips);
    return card;
}

QWidget *supportSkeleton(QWidget *parent, int height) {
    auto *w = new SupPanel(parent, 14, [](const ThemeData &t) {
        QColor fill = t.colors.onSurfaceVariant;
        // A tint of the text colour rather than a fixed grey, with more opacity on dark themes,
        // where a faint fill is harder to see.
        fill.setAlphaF(t.isDark ? 0.14 : 0.08);
        return qMakePair(fill, QColor());
    });
    w->setObjectName(QStringLiteral("support_skeleton"));
    w->setFixedHeight(height);
    return w;
}

} // namespace qiro::app::support
