/*
 * Draws the feedback banner as one large painted button: shadow, frame, faded picture, headline, a
 * pill with a label, and a wash while hovered or pressed. The picture is vector art in a fixed 220
 * x 138 box; feedbackBannerPicture scales it into an image and fades one side with an alpha mask,
 * and paintEvent clips that image to the rounded frame. The mouse handlers flip two flags and ask
 * for a repaint, and a release inside the card reports the tap. The pill is paint only; the whole
 * card is the target.
 */
#include "features/dashboard/presentation/dashboard_card_paint.h"
#include "features/dashboard/presentation/dashboard_cards.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qiro::app::dashboard {

namespace {

// The banner's picture, drawn here: a speech bubble with a light bulb of
// ideas over it, a smaller bubble with a bug for fault reports, and a few
// sparks. Drawn in a 220 x 138 box, scaled to cover its side of the card and anchored at
// the middle of its left edge.
void paintFeedbackArt(QPainter &p, bool dark) {
    const ThemeData &t = AppTheme::forBrightness(dark);
    const QColor green = t.colors.primary;
    const QColor wash = dark ? t.colors.surfaceContainerHigh : withOpacity(green, 0.12);
    const QColor bubble = t.art.bubble;
    const QColor line = t.art.bubbleLine;
    const QColor ink = t.art.ink;
    p.fillRect(QRectF(0, 0, 220, 138), wash);
    // Soft rings behind everything.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(green, dark ? 0.16 : 0.14));
    p.drawEllipse(QPointF(92, 70), 64, 64);
    // This wider disc is translucent and lies over the first, so the middle looks stronger than
    // the outer ring.
    p.setBrush(withOpacity(green, dark ? 0.10 : 0.09));
    p.drawEllipse(QPointF(92, 70), 86, 86);
    // The large bubble with three lines of text.
    QPainterPath big;
    big.addRoundedRect(QRectF(34, 44, 104, 62), 14, 14);
    QPainterPath tail;
    // The tail starts at y = 104, 2 px above the bubble's lower edge at 106, so that the two
    // shapes overlap and join without a gap.
    tail.moveTo(52, 104);
    tail.lineTo(46, 120);
    tail.lineTo(70, 104);
    tail.closeSubpath();
    // Uniting gives one outline. Two overlapping subpaths in one path would, under the default
    // odd-even fill, leave a hole where they cross.
    big = big.united(tail);
    p.setBrush(withOpacity(Qt::black, dark ? 0.25 : 0.06));
    p.drawPath(big.translated(0, 3));
    p.setBrush(bubble);
    p.drawPath(big);
    p.setBrush(line);
    p.drawRoundedRect(QRectF(48, 60, 76, 7), 3.5, 3.5);
    p.drawRoundedRect(QRectF(48, 74, 60, 7), 3.5, 3.5);
    p.setBrush(green);
    p.drawRoundedRect(QRectF(48, 88, 38, 7), 3.5, 3.5);
    // The light bulb over the bubble's corner, with its rays.
    const QPointF bulb(132, 34);
    p.setPen(QPen(withOpacity(t.art.bulbGlow, 0.9), 2.4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        // y grows downwards, so negative angles point up. The five rays stand at -160, -125, -90,
        // -55 and -20 degrees, a fan that is symmetric about straight up.
        const double a = qDegreesToRadians(-160.0 + i * 35.0);
        p.drawLine(bulb + QPointF(std::cos(a) * 20, std::sin(a) * 20),
                   bulb + QPointF(std::cos(a) * 27, std::sin(a) * 27));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(t.art.bulbLight);
    p.drawEllipse(bulb, 14, 14);
    p.setBrush(t.art.bulbGlow);
    p.drawRoundedRect(QRectF(bulb.x() - 7, bulb.y() + 11, 14, 6), 2, 2);
    p.setBrush(t.art.bulbBase);
    p.drawRoundedRect(QRectF(bulb.x() - 6, bulb.y() + 17, 12, 6), 2.5, 2.5);
    p.setPen(QPen(withOpacity(t.onMedia, 200 / 255.0), 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc takes sixteenths of a degree, counted anticlockwise from three o'clock: the glint
    // runs from 100 to 170 degrees, on the bulb's upper left.
    p.drawArc(QRectF(bulb.x() - 8, bulb.y() - 8, 12, 12), 100 * 16, 70 * 16);
    // The small bubble with a bug.
    QPainterPath small;
    small.addRoundedRect(QRectF(150, 74, 50, 40), 12, 12);
    QPainterPath smallTail;
    smallTail.moveTo(186, 112);
    smallTail.lineTo(194, 124);
    smallTail.lineTo(176, 112);
    smallTail.closeSubpath();
    // United for the same reason as the large bubble; this tail starts at 112 and the bubble ends
    // at 114.
    small = small.united(smallTail);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPath(small);
    const QPointF bug(175, 94);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    // `side` mirrors the legs and feelers. On the right, the lowest leg (leg = 1) runs from (5, 4)
    // to (11, 4) and the uppermost from (5, -4) to (11, -6), measured from the bug's centre.
    for (int side : {-1, 1}) {
        for (int leg = -1; leg <= 1; ++leg)
            p.drawLine(bug + QPointF(side * 5, leg * 4), bug + QPointF(side * 11, leg * 5 - 1));
        p.drawLine(bug + QPointF(side * 2, -8), bug + QPointF(side * 5, -13));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(bug + QPointF(0, 1), 6, 8);
    p.drawEllipse(bug + QPointF(0, -7), 4, 3.5);
    p.setBrush(green);
    p.drawRect(QRectF(bug.x() - 0.6, bug.y() - 4, 1.2, 12));
    // Sparks.
    const auto spark = [&p](QPointF c, qreal r, const QColor &colour) {
        QPainterPath path;
        path.moveTo(c.x(), c.y() - r);
        path.quadTo(c, QPointF(c.x() + r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() + r));
        path.quadTo(c, QPointF(c.x() - r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() - r));
        p.setBrush(colour);
        p.drawPath(path);
    };
    p.setPen(Qt::NoPen);
    spark(QPointF(24, 30), 6, withOpacity(green, 0.8));
    spark(QPointF(196, 40), 5, withOpacity(t.art.bulbGlow, 0.9));
    spark(QPointF(120, 124), 4, withOpacity(ink, 0.5));
}

} // namespace

QImage feedbackBannerPicture(const QSize &size, bool dark, bool rightToLeft) {
    // Painting needs an image of at least one pixel; an empty size would give a null image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Cover the picture side, anchored at the middle of its left edge.
    const qreal scale = std::max(size.width() / 220.0, size.height() / 138.0);
    // Taking the larger scale covers the area and crops the rest. For 224 x 138 the scale is 224 /
    // 220, about 1.018; the art becomes about 140.5 px high, and moving it up by about 1.25 px
    // crops top and bottom alike.
    p.translate(0, (size.height() - 138 * scale) / 2);
    p.scale(scale, scale);
    paintFeedbackArt(p, dark);
    // The mask is given in image pixels, so the scale and offset of the art have to go first.
    p.resetTransform();
    // Opaque over 82 % from the side away from the text, fading out next to it.
    QLinearGradient mask(rightToLeft ? QPointF(0, 0) : QPointF(size.width(), 0),
                         rightToLeft ? QPointF(size.width(), 0) : QPointF(0, 0));
    mask.setColorAt(0, Qt::black);
    mask.setColorAt(0.82, Qt::black);
    mask.setColorAt(1, Qt::transparent);
    // DestinationIn keeps the colours already painted and multiplies them by the mask's alpha, so
    // the black of the gradient never shows.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(image.rect(), mask);
    return image;
}

DashboardFeedbackCard::DashboardFeedbackCard(bool wide, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), wide_(wide), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("dashboardFeedbackCard"));
    // The same two heights as in sizeHint(); they have to change together.
    setFixedHeight(wide ? 138 : 124);
    if (wide) setMaximumWidth(560);
    setCursor(Qt::PointingHandCursor);
}

// The press is not passed on to QWidget, whose handler would ignore it; it stays accepted, and so
// the release is delivered here.
void DashboardFeedbackCard::mousePressEvent(QMouseEvent *) {
    pressed_ = true;
    update();
}

void DashboardFeedbackCard::mouseReleaseEvent(QMouseEvent *e) {
    pressed_ = false;
    update();
    // Letting go outside the card cancels the tap. The callback comes last, after the flag and the
    // repaint, so nothing here touches the card once it has run.
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void DashboardFeedbackCard::enterEvent(QEnterEvent *) {
    hovered_ = true;
    update();
}

void DashboardFeedbackCard::leaveEvent(QEvent *) {
    // A press is dropped along with the hover, so its wash does not stay behind when the pointer
    // has left.
    hovered_ = pressed_ = false;
    update();
}

void DashboardFeedbackCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor green = t.colors.primary;
    QPainterPath frame;
    // A soft shadow 2 px under the card.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5), kRadius, kRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.colors.shadow, t.isDark ? 0.16 : 0.05));
    // The frame ends 2.5 px above the widget's bottom, which leaves room for the shadow drawn 2 px
    // lower.
    p.drawPath(frame.translated(0, 2));
    p.setPen(QPen(t.art.bannerBorder, 1));
    p.setBrush(t.art.bannerFill);
    p.drawPath(frame);
    // The picture side, faded towards the text.
    const int textW = width() * 6 / 10;
    // The text side takes 60 % and the picture the rest: a card 560 px wide splits into 336 and
    // 224.
    const QRect pic = fromStart(rect(), textW, width() - textW, 0, height(), rtl);
    p.save();
    p.setClipPath(frame);
    p.drawImage(pic.topLeft(), feedbackBannerPicture(pic.size(), t.isDark, rtl));
    p.restore();
    // Starts 16 px in and is 24 px narrower than its side, which leaves 8 px between the text and
    // the picture.
    const QRect text = fromStart(rect(), 16, textW - 24, 16, height() - 32, rtl);
    QFont hf = fontOf(t, wide_ ? 14 : 13, 800);
    p.setFont(hf);
    p.setPen(t.colors.onSurface);
    const QString headline =
        wide_ ? QStringLiteral("ایده، پیشنهاد یا گزارش باگ؟") : QStringLiteral("ایده، پیشنهاد\nیا گزارش باگ؟");
    // The 36 px kept free at the bottom are the pill's 28 and a gap of 8.
    p.drawText(QRect(text.left(), text.top(), text.width(), text.height() - 36),
               int(startOf(rtl) | Qt::AlignTop | Qt::TextWordWrap | Qt::AlignAbsolute), headline);
    const QFont pf = fontOf(t, 11, 700);
    const QString label = QStringLiteral("ثبت نظر یا گزارش");
    // Of the 40 px, 12 go before the label and the rest hold the chevron and the space around it.
    // A label too long for the card is capped at the text width and then elided by drawText.
    const int pw = std::min(QFontMetrics(pf).horizontalAdvance(label) + 40, text.width());
    // bottom() is the last pixel inside, so a top of bottom() - 27 sets a pill of 28 px flush with
    // the text area.
    const QRect pr = fromStart(text, 0, pw, text.bottom() - 27, 28, rtl);
    pill(p, QRectF(pr).translated(0, 2), withOpacity(green, 0.25)); // its faint green shadow
    pill(p, pr, green);
    drawText(p, fromStart(pr, 12, pw - 32, pr.top(), pr.height(), rtl), label, pf, Qt::white, startOf(rtl));
    AppIcons::paint(p, AppIcon::chevronEnd, fromStart(pr, pw - 22, 14, pr.center().y() - 7, 14, rtl), Qt::white, rtl);
    // The green wash of a press (10 %) or of the pointer over it (5 %).
    if (pressed_ || hovered_) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(green, pressed_ ? 0.10 : 0.05));
        p.drawPath(frame);
    }
}

} // namespace qiro::app::dashboard
