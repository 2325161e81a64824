/*
 * Paints two pictures in one box, the generated one to the left of a movable divider and the
 * source one filling the rest. Pointer events become a fraction of the width through setPosition,
 * and painting derives the divider, the clipping and the handle from that fraction. A frame timer
 * turns the spinner and moves the two label opacities towards the values the fraction calls for,
 * then stops itself once nothing moves. The constructor starts the load of the generated picture,
 * and its callback only updates state that the next paint reads.
 */
#include "features/assistant/presentation/ai_before_after_slider.h"
#include "features/assistant/presentation/ai_enhance_parts.h"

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
#include <QPainterPath>

#include <numbers>

namespace qiro::app::assistant {

using namespace enhance_parts;

AiBeforeAfterSlider::AiBeforeAfterSlider(QImage before, QUrl after, common::Clock &clock, QWidget *parent)
    : QWidget(parent),
      before_(std::move(before)),
      clock_(clock),
      frames_(clock.createTimer()),
      started_(clock.steadyNow()),
      lastTick_(started_) {
    setObjectName(QStringLiteral("ai_before_after"));
    setMinimumSize(200, 200);
    setCursor(Qt::SizeHorCursor);
    frames_->onTimeout([this] { tick(); });
    hasUrl_ = after.isValid() && !after.isEmpty();
    if (hasUrl_) {
        // The flag and the frames are set before the load starts, so a callback that runs at once
        // is not overwritten by them.
        loading_ = true;
        animate();
        // The loader may answer after this widget is gone; the guarded pointer turns that late
        // answer into a no-op.
        QPointer<AiBeforeAfterSlider> self(this);
        NetworkImageLoader::shared().load(after, this, [self](const QImage &img) {
            if (!self) return;
            self->after_ = img;
            self->afterFailed_ = img.isNull();
            self->loading_ = false;
            self->update();
        });
    }
}

// Defined here because the header only forward-declares Timer, and unique_ptr needs the full type
// to delete it.
AiBeforeAfterSlider::~AiBeforeAfterSlider() = default;

void AiBeforeAfterSlider::setPosition(qreal p) {
    position_ = std::clamp(p, 0.0, 1.0);
    animate();
    update();
}

// Frames run while the spinner turns or a corner label is still fading.
void AiBeforeAfterSlider::animate() {
    if (frames_->isActive()) return;
    // Time spent with the timer stopped must not count as fade time, or the first tick would jump
    // the label straight to its end.
    lastTick_ = clock_.steadyNow();
    frames_->start(std::chrono::milliseconds(16));
}

// Advances both fades by the time really elapsed, so a late frame takes a larger step: 16 ms moves
// an opacity by about 0.107, 75 ms by 0.5.
void AiBeforeAfterSlider::tick() {
    const auto now = clock_.steadyNow();
    const qreal step = std::chrono::duration<double, std::milli>(now - lastTick_).count() / kLabelFadeMs;
    lastTick_ = now;
    const auto toward = [step](qreal &value, bool shown) {
        value = shown ? std::min(1.0, value + step) : std::max(0.0, value - step);
    };
    // Each label hides when its own side gets narrow. At the initial 0.88 only the left one shows;
    // between 0.22 and 0.78 both do.
    toward(aiLabel_, position_ > 0.22);
    toward(sourceLabel_, position_ < 0.78);
    // Exact comparison works here because min and max land on precisely 1.0 or 0.0. The thresholds
    // must match those used for the fades above.
    const bool settled = aiLabel_ == (position_ > 0.22 ? 1.0 : 0.0) && sourceLabel_ == (position_ < 0.78 ? 1.0 : 0.0);
    if (settled && !loading_) frames_->stop();
    update();
}

void AiBeforeAfterSlider::mousePressEvent(QMouseEvent *e) {
    if (width() > 0) setPosition(e->position().x() / width());
}
// Without mouse tracking, Qt sends moves only while a button is held, which makes this the drag.
void AiBeforeAfterSlider::mouseMoveEvent(QMouseEvent *e) {
    if (width() > 0) setPosition(e->position().x() / width());
}

void AiBeforeAfterSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath clip;
    clip.addRoundedRect(r, 16, 16);
    p.setClipPath(clip);
    p.fillRect(r, Qt::black);
    const auto fill = [&](const QImage &img) {
        if (img.isNull()) return;
        // Covers the box and lets the excess fall outside the clip: a 400x400 picture in a 300x200
        // box becomes 300x300 and is drawn from y = -50.
        const QImage scaled = img.scaled(r.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPointF(r.center().x() - scaled.width() / 2.0, r.center().y() - scaled.height() / 2.0), scaled);
    };
    // A photo's frame: a dark backdrop with faint white glyphs, the same in both themes.
    const ThemeData &media = AppTheme::of(this);
    const QColor photoBackdrop = media.mediaSurface;
    const QColor faint = withOpacity(media.onMedia, 0.43);
    const auto glyph = [&](AppIcon icon, QPointF centre, qreal size) {
        AppIcons::paint(p, icon, QRectF(centre - QPointF(size / 2, size / 2), QSizeF(size, size)), faint, false);
    };
    if (!before_.isNull())
        fill(before_);
    else
        glyph(AppIcon::fastfood, r.center(), 40);
    const qreal x = std::clamp(r.width() * position_, 0.0, r.width());
    p.save();
    // Intersecting keeps the rounded corners while limiting the generated side to the left of the
    // divider; the restore below lifts this limit again.
    p.setClipRect(QRectF(0, 0, x, r.height()), Qt::IntersectClip);
    if (!after_.isNull()) {
        fill(after_);
    } else if (loading_) {
        // A spinner in the middle of the generated side's box while the picture comes.
        p.fillRect(r, photoBackdrop);
        const double ms = std::chrono::duration<double, std::milli>(clock_.steadyNow() - started_).count();
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree and negative means clockwise: 0.36 degrees per
        // millisecond is one turn a second, with a three-quarter arc.
        p.drawArc(QRectF(r.center() - QPointF(14, 14), QSizeF(28, 28)), int(-ms * 0.36 * 16), 270 * 16);
    } else {
        p.fillRect(r, photoBackdrop);
        if (afterFailed_) {
            glyph(AppIcon::noPhotography, r.center() - QPointF(0, 14), 32);
            p.setPen(Qt::white);
            p.setFont(AppTypography::font(12, 600));
            p.drawText(QRectF(0, r.center().y() + 8, r.width(), 24), Qt::AlignCenter,
                       QStringLiteral("خطا در بارگذاری تصویر تولید شده"));
        } else {
            glyph(AppIcon::noPhotography, r.center(), 32);
        }
    }
    p.restore();
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(x, 0), QPointF(x, r.height()));
    // The handle: a strip 48 wide kept whole inside the box, a white disc of 34 with a teal ring at its centre.
    const qreal strip = std::clamp(x - 24, 0.0, std::max(0.0, r.width() - 48));
    const QPointF knob(strip + 24, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(photoScrim(this, 0.16));
    p.drawEllipse(knob + QPointF(0, 2), 18, 18);
    p.setBrush(Qt::white);
    p.setPen(QPen(AppTheme::of(this).colors.primary, 2));
    p.drawEllipse(knob, 17, 17);
    AppIcons::paint(p, AppIcon::swapHoriz, QRectF(knob.x() - 9, knob.y() - 9, 18, 18),
                    AppTheme::of(this).colors.primary, false);
    const QFont labelFont = AppTypography::font(11, 700);
    p.setFont(labelFont);
    const QFontMetricsF fm(labelFont);
    // "هوش مصنوعی" with a sparkle on a purple gradient at the top left; "تصویر اولیه" on dark at the top right.
    if (aiLabel_ > 0) {
        const QString text = QStringLiteral("هوش مصنوعی");
        // The extra 38 holds 26 before the text, where the 14-wide icon sits, and 10 after it,
        // with 2 to spare.
        const QRectF box(10, 10, fm.horizontalAdvance(text) + 38, 24);
        p.setOpacity(aiLabel_);
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, aiPurple(this));
        g.setColorAt(1, AppTheme::of(this).accent.solid);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(box, 12, 12);
        AppIcons::paint(p, AppIcon::sparkle, QRectF(box.left() + 9, box.top() + 5, 14, 14), Qt::white, false);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(26, 0, -10, 0), Qt::AlignCenter, text);
    }
    if (sourceLabel_ > 0) {
        const QString text = QStringLiteral("تصویر اولیه");
        const qreal w = fm.horizontalAdvance(text) + 20;
        const QRectF box(r.width() - w - 10, 10, w, 24);
        p.setOpacity(sourceLabel_);
        p.setPen(Qt::NoPen);
        p.setBrush(photoScrim(this, 0.63));
        p.drawRoundedRect(box, 12, 12);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text);
    }
    p.setOpacity(1);
}

} // namespace qiro::app::assistant
