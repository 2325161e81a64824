/*
 * Paints an animated waiting card: a stirring chef over a pulsing glow, with sparkles around it
 * and a captioned pill below. The constructor draws the six poses for both themes into a cache,
 * then starts three timers. One steps the pose, one steps the caption dots, and one only asks for
 * repaints. The paint handler derives the glow, sparkles and fades from the time elapsed on the
 * injected clock, so a late or skipped repaint changes smoothness but not speed.
 */
#include "features/assistant/presentation/ai_cooking_loader.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <cmath>
#include <numbers>

namespace qiro::app::assistant {

QImage AiCookingLoader::chefFrame(int index, int size, bool dark) {
    // Six poses of a round chef stirring a pot: wind up, stir, speed up,
    // splash, flourish, recover. Drawn here; no outside art.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is painted on
    // it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 175 by 175 grid; a size of 350 would simply double them.
    p.scale(size / 175.0, size / 175.0);
    // Line art in one ink on the dark theme; in colour on the light one.
    const ThemeData &t = AppTheme::forBrightness(dark);
    const QColor ink = t.colors.inverseSurface;
    const QColor skin = dark ? ink : QColor(0xF5C9A0); // the chef's face, fixed by the drawing
    const QColor coat = dark ? ink : t.colors.surface;
    const qreal swing[] = {-30, 0, 25, 50, 70, 10};
    const qreal bob[] = {0, -2, -4, -6, -3, 0};
    // This shift is not undone, so the pot and steam bob along with the chef. Negative values lift
    // the drawing: pose 3 sits 6 units higher than pose 0.
    p.translate(0, bob[index % 6]);
    p.setPen(QPen(ink, 3));
    // Hat.
    p.setBrush(coat);
    p.drawEllipse(QRectF(62, 14, 24, 20));
    p.drawEllipse(QRectF(76, 10, 26, 24));
    p.drawEllipse(QRectF(90, 14, 24, 20));
    p.drawRect(QRectF(68, 28, 40, 12));
    // Head.
    p.setBrush(skin);
    p.drawEllipse(QRectF(66, 38, 44, 40));
    p.setBrush(ink);
    p.drawEllipse(QRectF(78, 52, 4, 5));
    p.drawEllipse(QRectF(94, 52, 4, 5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so 200
    // to 340 degrees is the lower curve of the mouth.
    p.drawArc(QRectF(80, 58, 16, 10), 200 * 16, 140 * 16);
    // Body.
    p.setBrush(coat);
    p.drawRoundedRect(QRectF(60, 78, 56, 52), 18, 18);
    // Arm and spoon, swinging.
    p.save();
    // The origin moves to the shoulder so the arm turns about that point; the save and restore
    // around it keep the swing off the pot.
    p.translate(112, 92);
    p.rotate(swing[index % 6]);
    p.drawLine(QPointF(0, 0), QPointF(24, 18));
    p.drawLine(QPointF(24, 18), QPointF(30, 44));
    p.setBrush(ink);
    p.drawEllipse(QRectF(26, 42, 9, 6));
    p.restore();
    // Pot.
    p.setBrush(t.colors.onSurfaceVariant);
    p.drawRoundedRect(QRectF(96, 128, 60, 34), 8, 8);
    p.drawLine(QPointF(92, 132), QPointF(160, 132));
    // Steam and splash grow with the pose.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(dark ? ink : t.colors.outline, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Poses 0 to 5 give 1, 2, 3, 4, 1 and 2 puffs.
    const int puffs = 1 + index % 4;
    for (int i = 0; i < puffs; ++i)
        p.drawArc(QRectF(104 + i * 12, 104 - (i % 2) * 6, 10, 18), 90 * 16, 180 * 16);
    if (index == 3 || index == 4) {
        p.setBrush(t.colors.tertiary);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(140, 112, 6, 6));
        p.drawEllipse(QRectF(150, 104, 5, 5));
        p.drawEllipse(QRectF(100, 108, 5, 5));
    }
    return img;
}

// Members initialise in declaration order, so the class must declare started_ before
// frameChangedAt_, which copies it.
AiCookingLoader::AiCookingLoader(const QString &message, common::Clock &clock, QWidget *parent)
    : QWidget(parent),
      message_(message),
      clock_(clock),
      frames_(clock.createTimer()),
      dots_(clock.createTimer()),
      motion_(clock.createTimer()),
      started_(clock.steadyNow()),
      frameChangedAt_(started_) {
    setObjectName(QStringLiteral("ai_cooking_loader"));
    setMinimumSize(200, 220);
    // Every frame is drawn ahead, so a change never waits for a picture.
    for (int i = 0; i < 6; ++i) {
        // Slot 0 is light and slot 1 dark, because painting indexes the cache with the isDark
        // flag. Holding both lets a theme change take effect on the next paint.
        cache_[0] << chefFrame(i, 175, false);
        cache_[1] << chefFrame(i, 175, true);
    }
    frames_->onTimeout([this] {
        // The outgoing pose is kept for the cross-fade, and the new timestamp restarts it. The 250
        // ms fade fits well inside the 850 ms between poses.
        previousFrame_ = frame_;
        frame_ = (frame_ + 1) % 6;
        frameChangedAt_ = clock_.steadyNow();
        update();
    });
    // This timer changes no state. Without it the glow, sparkles and fades would advance only when
    // a pose or dot changes.
    motion_->onTimeout([this] { update(); });
    motion_->start(std::chrono::milliseconds(33));
    dots_->onTimeout([this] {
        // Cycles 1, 2, 3 and back to 1.
        dotCount_ = dotCount_ % 3 + 1;
        update();
    });
    frames_->start(std::chrono::milliseconds(850));
    dots_->start(std::chrono::milliseconds(450));
}

AiCookingLoader::~AiCookingLoader() {
    // The callbacks capture this, so the timers stop before the members they touch are destroyed.
    frames_->stop();
    dots_->stop();
    motion_->stop();
}

void AiCookingLoader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const bool dark = t.isDark;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(t.colors.outlineVariant, 1));
    p.setBrush(t.scaffoldBackground);
    p.drawRoundedRect(box, 16, 16);
    const double ms = std::chrono::duration<double, std::milli>(clock_.steadyNow() - started_).count();
    // The pulse: 0 to 1 and back, 2400 ms each way.
    const double phase = std::fmod(ms, 4800.0) / 2400.0;
    // Folds the second half back: at 3600 ms the phase is 1.5 and the pulse 0.5, on its way down.
    const double pulse = phase <= 1 ? phase : 2 - phase;
    const QPointF centre(box.center().x(), box.top() + 10 + 87.5);
    const qreal glowR = 110 * (0.95 + 0.1 * pulse);
    QRadialGradient glow(centre, glowR);
    const double alpha = 0.08 + 0.06 * pulse;
    glow.setColorAt(0, withOpacity(t.colors.tertiary, alpha));
    glow.setColorAt(0.55, withOpacity(t.accent.solid, alpha / 2));
    glow.setColorAt(1, withOpacity(t.accent.solid, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, glowR, glowR);
    // Eight sparkles breathing in turn, each by its own phase, over a 2 s turn.
    // Sparkles in the purples and the amber; the white one is softened on the dark theme.
    enum Tone { violet, amber, purple, lilac, white };
    // Positions are fractions of half the box measured from its centre, so x of -0.7 in a 200 px
    // wide box lies 70 px to the left.
    struct Star {
        qreal x, y, size;
        Tone tone;
        double phase;
    };
    static const Star stars[] = {{-0.7, -0.65, 20, violet, 0},    {0.65, -0.7, 16, amber, 0.25},
                                 {-0.82, -0.05, 14, purple, 0.5}, {0.78, -0.15, 22, lilac, 0.75},
                                 {-0.65, 0.55, 17, amber, 0.35},  {0.7, 0.58, 15, violet, 0.6},
                                 {0.1, -0.85, 13, white, 0.15},   {-0.2, 0.75, 16, purple, 0.85}};
    // Indexed by Tone, so the entries must stay in the order of that enum.
    const QColor tones[] = {t.accent.solid, t.status.warning, t.colors.tertiary,
                            dark ? t.accent.ink : t.accent.strongBorder,
                            dark ? withOpacity(t.colors.onPrimary, 0.7) : t.colors.onPrimary};
    const double turn = std::fmod(ms, 2000.0) / 2000.0;
    for (const Star &star : stars) {
        double whole = 0;
        // Only the fractional part counts, so the angle runs from 0 to pi and the sine never goes
        // negative. With a turn of 0.5 and a phase of 0.75 the sum 1.25 becomes 0.25, giving a
        // sine of about 0.71. The wrap is unseen because the sine is zero at both ends.
        const double a = std::numbers::pi * std::modf(turn + star.phase, &whole);
        const double sine = std::sin(a);
        const double opacity = 0.95 * sine;
        if (opacity < 0.05) continue;
        const QColor ink = tones[star.tone];
        const qreal size = star.size * (0.4 + 0.7 * sine);
        const QPointF at(box.center().x() + star.x * box.width() / 2, box.center().y() + star.y * box.height() / 2);
        p.save();
        p.setOpacity(opacity);
        p.translate(at);
        p.rotate(qRadiansToDegrees(a / 2));
        AppIcons::paint(p, AppIcon::sparkle, QRectF(-size / 2, -size / 2, size, size), ink, false);
        p.restore();
    }
    // The chef, breathing with the pulse; a new pose fades in over 250 ms, growing from 0.96.
    const qreal side = std::min<qreal>(175, std::min(box.width(), box.height() - 40)) * (0.98 + 0.04 * pulse);
    const QRectF frame(centre.x() - side / 2, centre.y() - side / 2, side, side);
    const double fade = std::clamp(
        std::chrono::duration<double, std::milli>(clock_.steadyNow() - frameChangedAt_).count() / 250.0, 0.0, 1.0);
    // Cubic ease in and out: a fade of 0.25 gives 0.0625 and 0.75 gives 0.9375.
    const double eased = fade < 0.5 ? 4 * fade * fade * fade : 1 - std::pow(-2 * fade + 2, 3) / 2;
    if (eased < 1 && previousFrame_ != frame_) {
        p.setOpacity(1 - eased);
        p.drawImage(frame, cache_[dark][previousFrame_]);
    }
    // Equal indices mean there is no outgoing pose to blend with, so the current one is drawn
    // opaque.
    p.setOpacity(previousFrame_ != frame_ ? eased : 1.0);
    const qreal grow = 0.96 + 0.04 * eased;
    p.drawImage(QRectF(frame.center().x() - frame.width() * grow / 2, frame.center().y() - frame.height() * grow / 2,
                       frame.width() * grow, frame.height() * grow),
                cache_[dark][frame_]);
    // Opacity stays on the painter, so it is reset before the pill is drawn.
    p.setOpacity(1);
    // The caption on a pill 24 px above the foot, a small sparkle before it.
    const QFont captionFont = AppTypography::font(12, 700);
    const QString caption = message_ + QString(dotCount_, u'.');
    // Measuring with all three dots keeps the pill from changing width as they cycle.
    const QString widest = message_ + QStringLiteral("...");
    const qreal pillW = QFontMetrics(captionFont).horizontalAdvance(widest) + 44;
    const QRectF pill(box.center().x() - pillW / 2, box.bottom() - 24 - 28, pillW, 28);
    p.setPen(QPen(dark ? t.accent.border : withOpacity(t.accent.strongBorder, 0.35), 1));
    p.setBrush(dark ? withOpacity(t.colors.scrim, 0.45) : withOpacity(t.colors.surface, 0.85));
    p.drawRoundedRect(pill, 14, 14);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF sparkRect(rtl ? pill.right() - 26 : pill.left() + 12, pill.center().y() - 7, 14, 14);
    AppIcons::paint(p, AppIcon::sparkle, sparkRect, t.colors.tertiary, rtl);
    p.setPen(dark ? t.colors.onSurface : t.accent.ink);
    p.setFont(captionFont);
    // The text leaves 30 px on the sparkle's side and 10 on the other. AlignAbsolute stops Qt from
    // mirroring left and right again, as the side was already chosen by direction.
    p.drawText(pill.adjusted(rtl ? 10 : 30, 0, rtl ? -30 : -10, 0),
               int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute), caption);
}

} // namespace qiro::app::assistant
