/*
 * Paints three dots whose opacity follows one shared looping animation; each animation step only
 * schedules a repaint, and painting reads the current value back.
 */
#include "features/assistant/presentation/ai_thinking_dots.h"

#include "core/theme/app_theme.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_status_chip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <cmath>

namespace qiro::app::assistant {

AiThinkingDots::AiThinkingDots(QWidget *parent) : QWidget(parent), anim_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("ai_thinking_dots"));
    setFixedSize(sizeHint());
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setDuration(1200);
    anim_->setLoopCount(-1);
    connect(anim_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    anim_->start();
}

qreal AiThinkingDots::dotOpacity(qreal value, int index) {
    qreal m = std::fmod(value - 0.2 * index, 1.0);
    // fmod keeps the sign of a negative input, so -0.2 must be lifted to 0.8.
    if (m < 0) m += 1.0;
    const qreal x = std::abs(m - 0.5);
    return ((1 - 2 * x) * 0.5 + 0.5) * 0.7 + 0.3;
}

void AiThinkingDots::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal v = anim_->currentValue().toReal();
    for (int i = 0; i < 3; ++i) {
        QColor c = AppTheme::of(this).colors.tertiary;
        c.setAlphaF(dotOpacity(v, i));
        p.setBrush(c);
        p.drawEllipse(QRectF(2.5 + i * 11, 2, 6, 6));
    }
}

} // namespace qiro::app::assistant
