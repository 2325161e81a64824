/*
 * Supplies the small pieces the studio's screens are put together from: helpers for buttons,
 * fonts, badges and switch rows, and two widgets that paint themselves. The helpers that make
 * widgets give them to the passed parent and return the raw pointer for further set-up. The
 * painted widgets take their values at construction and have no setters, so a new selection or
 * list of colours takes a new widget. They read theme colours at each paint, so a repaint is
 * enough to follow the theme.
 */
#pragma once

// What the QR studio, its presets bar and its page share, and the studio's colour swatch and gradient bar.

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/qr_codes/presentation/qr_batch_export_dialog.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app::qr::studio_parts {

// The module key for the vendor's view and manage checks; both must use the same one.
const QString kStudioModule = QStringLiteral("qr_codes");

inline AppButton *studioButton(const QString &text, const QString &name, QWidget *parent,
                               AppButtonType type = AppButtonType::outline, AppIcon icon = AppIcon::none) {
    auto *b = new AppButton(text, type, icon, parent);
    b->setObjectName(name);
    b->setHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Changes a copy, so the base font stays as it is. The pixel size replaces a point size, and bold
// = false also takes the weight off a bold base.
inline QFont sized(const QFont &base, int px, bool bold = false) {
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// A round colour sample; the chosen one has a thick primary ring and a check.
class ColourSwatch : public QWidget {
public:
    ColourSwatch(const QString &hex, int side, bool chosen, bool darkCheck, QColor idleBorder, double idleWidth,
                 double chosenWidth, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          colour_(parseHexColor(hex, Qt::black)),
          side_(side),
          chosen_(chosen),
          darkCheck_(darkCheck),
          idleBorder_(idleBorder),
          idleWidth_(idleWidth),
          chosenWidth_(chosenWidth),
          onTap_(std::move(onTap)) {
        // Six pixels more than the circle: a side of 28 gives a widget of 34, which leaves 3 on
        // each side for the shadow and the ring.
        setFixedSize(side + 6, side + 6);
        setCursor(Qt::PointingHandCursor);
        setToolTip(hex);
        setAccessibleName(hex);
    }
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override { return {side_ + 6, side_ + 6}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle((width() - side_) / 2.0, (height() - side_) / 2.0, side_, side_);
        if (chosen_) {
            p.setPen(Qt::NoPen);
            // Painted first and 1.5 pixels lower, so the disc covers all but its bottom edge.
            p.setBrush(withOpacity(AppTheme::of(this).colors.shadow, 0.094));
            p.drawEllipse(circle.translated(0, 1.5));
        }
        p.setBrush(colour_);
        p.setPen(QPen(chosen_ ? AppTheme::of(this).colors.primary : idleBorder_, chosen_ ? chosenWidth_ : idleWidth_));
        // A pen straddles its path, so with the inset of 1 a ring 2 pixels wide ends exactly at
        // the circle's edge; a wider one runs into the spare margin.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        if (chosen_) {
            const double s = side_ / 2.0;
            QPen pen(darkCheck_ ? Qt::black : Qt::white, 2.2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const QPointF c = circle.center();
            // The check scales with the circle. For a side of 28, s is 14 and the points lie at
            // (-5.6, 0), (-1.4, 4.2) and (5.88, -4.2) from the centre, with y growing downwards.
            p.drawPolyline(QList<QPointF>{c + QPointF(-s * 0.4, 0), c + QPointF(-s * 0.1, s * 0.3),
                                          c + QPointF(s * 0.42, -s * 0.3)});
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Acts on release and only inside the widget, so dragging off before letting go cancels
        // the tap. An empty callback is allowed.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    QColor colour_;
    int side_;
    bool chosen_, darkCheck_;
    QColor idleBorder_;
    double idleWidth_, chosenWidth_;
    std::function<void()> onTap_;
};

// The gradient's colours across a bar.
class GradientBar : public QWidget {
public:
    GradientBar(QStringList colours, QWidget *parent) : QWidget(parent), colours_(std::move(colours)) {
        setFixedHeight(34);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        // Spreads the stops evenly: three colours land at 0, 0.5 and 1. A single colour is put at
        // 0, which avoids dividing by zero.
        for (int i = 0; i < colours_.size(); ++i)
            g.setColorAt(colours_.size() == 1 ? 0 : double(i) / (colours_.size() - 1),
                         parseHexColor(colours_[i], Qt::black));
        p.setBrush(g);
        p.setPen(QPen(withOpacity(AppTheme::of(this).colors.outline, 0.35), 1));
        // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QStringList colours_;
};

inline QLabel *badge(const QString &text, ColorRole tone, double alpha, bool bold, QWidget *parent) {
    auto *b = new QLabel(text, parent);
    b->setFont(sized(b->font(), 11, bold));
    // Text and background come from the same tone, the latter at `alpha`. HexArgb is needed there
    // because the default name() leaves the alpha out.
    styleSheetFromTheme(b, [tone = std::move(tone), alpha](const ThemeData &t) {
        const QColor colour = tone(t);
        return QStringLiteral("QLabel{color:%1;background:%2;border-radius:4px;padding:1px 4px;}")
            .arg(colour.name(), withOpacity(colour, alpha).name(QColor::HexArgb));
    });
    return b;
}

// A switch with its title and a line under it.
inline QWidget *switchRow(QWidget *parent, const QString &name, const QString &title, const QString &hint, bool value,
                          std::function<void(bool)> onChanged) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *t = new ThemedLabel(title, sized(row->font(), 13, true), roles::onSurface, row);
    t->setWordWrap(true);
    texts->addWidget(t);
    if (!hint.isEmpty()) {
        auto *l = new ThemedLabel(hint, sized(row->font(), 11), roles::onSurfaceVariant, row);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    // The texts take all the spare width and wrap within it, while the switch keeps its own size.
    // addLayout also gives the parentless text layout its owner.
    h->addLayout(texts, 1);
    auto *sw = new AppSwitch(value, row);
    // The name goes on the switch, not on the row, so a lookup by name finds the control itself.
    sw->setObjectName(name);
    sw->setOnChanged(std::move(onChanged));
    h->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

} // namespace qiro::app::qr::studio_parts
