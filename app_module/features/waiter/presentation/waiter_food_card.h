#pragma once

// The order sheet's food card and its trailing control's fade.

#include "features/waiter/presentation/waiter_pages.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_skeleton.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

namespace qiro::app::waiter {

// A food's card: the whole card is one tap target; its own controls take their taps.

// The ease of a control coming in (ease-out) and of one going (ease-in).
inline QEasingCurve controlEase(bool incoming) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    if (incoming)
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    else
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return c;
}

inline QColor mixed(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A card's trailing control. When the control is of another kind than the
// one shown before the sheet was drawn again, the old one (a picture of it)
// fades out while the new one fades in, both at the end of the row.
class WaiterControlFade : public QWidget {
public:
    WaiterControlFade(QWidget *control, QWidget *parent) : QWidget(parent), control_(control) {
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(control, 0, Qt::AlignTrailing | Qt::AlignVCenter);
        setProperty("incomingOpacity", 1.0);
        setProperty("outgoingOpacity", 0.0);
    }
    QString key() const { return control_ ? control_->objectName() : QString(); }
    QPixmap picture() { return grab(); }
    // A fade under way: the picture going and how far it has come (0 to 1).
    const QPixmap &fadingFrom() const { return old_; }
    double progress() const { return anim_ ? anim_->currentValue().toDouble() : 1.0; }
    // From `from` of the way on, in the part of `ms` that is left.
    void fadeFrom(const QPixmap &old, int ms, double from = 0) {
        ms = int(std::round(ms * (1.0 - from)));
        if (old.isNull() || ms <= 0) return;
        old_ = old;
        const QSize was = old.deviceIndependentSize().toSize();
        setMinimumSize(minimumSize().expandedTo(was));
        effect_ = new QGraphicsOpacityEffect(control_);
        effect_->setOpacity(0);
        control_->setGraphicsEffect(effect_);
        auto *anim = new QVariantAnimation(this);
        anim_ = anim;
        anim->setObjectName(QStringLiteral("waiter_control_fade"));
        anim->setStartValue(from);
        anim->setEndValue(1.0);
        anim->setDuration(ms);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { place(v.toDouble()); });
        connect(anim, &QVariantAnimation::finished, this, [this, anim] {
            old_ = QPixmap();
            if (control_) control_->setGraphicsEffect(nullptr); // deletes the effect
            effect_ = nullptr;
            setMinimumSize(fixed_ ? size() : QSize());
            place(1.0);
            anim->deleteLater();
        });
        place(from);
        anim->start();
    }
    void setFixedBox(const QSize &box) {
        fixed_ = true;
        setFixedSize(box);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const double out = property("outgoingOpacity").toDouble();
        if (old_.isNull() || out <= 0) return;
        QPainter p(this);
        p.setOpacity(out);
        const QSize s = old_.deviceIndependentSize().toSize();
        // At the end of the row, as the new control.
        const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - s.width();
        p.drawPixmap(QPoint(x, (height() - s.height()) / 2), old_);
    }

private:
    void place(double v) {
        const double in = controlEase(true).valueForProgress(v);
        const double out = old_.isNull() ? 0.0 : 1.0 - controlEase(false).valueForProgress(v);
        setProperty("incomingOpacity", in);
        setProperty("outgoingOpacity", out);
        if (effect_) effect_->setOpacity(in);
        update();
    }
    QPointer<QWidget> control_;
    QPixmap old_;
    QGraphicsOpacityEffect *effect_ = nullptr;
    QPointer<QVariantAnimation> anim_;
    bool fixed_ = false;
};

// How a food card is drawn: its background, its border and the border's width.
struct WaiterCardLook {
    QColor background, border;
    double borderWidth = 1;
    bool operator==(const WaiterCardLook &) const = default;
};

class WaiterFoodCard : public QFrame {
public:
    static constexpr int kLookMs = 180;
    using QFrame::QFrame;
    std::function<void()> onTap;
    // Held (or a right click): only on a narrow window.
    std::function<void()> onLongPress;
    WaiterControlFade *control = nullptr;

    const WaiterCardLook &look() const { return look_; }
    // Takes `to`, easing from `from` (the look drawn before) when they differ.
    void setLook(const WaiterCardLook &to, const std::optional<WaiterCardLook> &from, int ms) {
        target_ = to;
        if (!from || *from == to || ms <= 0) {
            paintLook(to);
            return;
        }
        start_ = *from;
        paintLook(*from);
        auto *anim = new QVariantAnimation(this);
        anim->setObjectName(QStringLiteral("waiter_card_look"));
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        anim->setDuration(ms);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            const double k = v.toDouble();
            paintLook({mixed(start_.background, target_.background, k), mixed(start_.border, target_.border, k),
                       start_.borderWidth + (target_.borderWidth - start_.borderWidth) * k});
        });
        connect(anim, &QVariantAnimation::finished, anim, &QObject::deleteLater);
        anim->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = look_.borderWidth;
        p.setPen(QPen(look_.border, w));
        p.setBrush(look_.background);
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
    }
    // Taken, so the release comes back here.
    void mousePressEvent(QMouseEvent *event) override {
        pressedAt_ = event->timestamp();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        if (!rect().contains(event->position().toPoint())) return;
        const bool held = event->timestamp() - pressedAt_ >= WaiterFloorGrid::kLongPressMs;
        if (onLongPress && (event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && held))) {
            onLongPress();
            return;
        }
        if (event->button() == Qt::LeftButton && onTap) onTap();
    }

private:
    void paintLook(const WaiterCardLook &look) {
        look_ = look;
        setProperty("lookBorder", look.border);
        setProperty("lookBackground", look.background);
        setProperty("lookBorderWidth", look.borderWidth);
        update();
    }
    quint64 pressedAt_ = 0;
    WaiterCardLook look_, start_, target_;
};

} // namespace qiro::app::waiter
