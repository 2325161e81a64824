#pragma once

#include <QWidget>

#include <functional>

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app::inputs {

// The mint colours of unit chips, badges and the final-price box.
QColor mintFill(const ThemeData &t);   // the theme's primarySoft
QColor mintBorder(const ThemeData &t); // the theme's primarySoftBorder

// Small marks the shared icon set lacks, drawn in the same line style.
enum class Glyph { payments, percent, calculator, trendingDown, scale, plus, minus };
void paintGlyph(QPainter &p, Glyph glyph, const QRectF &box, const QColor &color);

// A painted row of an icon (shared or own) and a text in a rounded box; taps
// run `onTap` when set.
class Badge : public QWidget {
public:
    struct Look {
        ColorRole fill, border, ink;
        qreal radius = 6;
        QMargins padding{8, 6, 8, 6};
        QFont font;
        int iconSize = 16;
    };
    Badge(Look look, QWidget *parent = nullptr);
    void setIcon(AppIcon icon);
    void setGlyph(Glyph glyph);
    void setText(const QString &text);
    void setTrailingIcon(AppIcon icon);
    void setOnTap(std::function<void()> onTap);
    QString text() const { return text_; }
    void tap() {
        if (onTap_) onTap_();
    }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    Look look_;
    AppIcon icon_ = AppIcon::none;
    std::optional<Glyph> glyph_;
    AppIcon trailing_ = AppIcon::none;
    QString text_;
    std::function<void()> onTap_;
};

} // namespace qiro::app::inputs
