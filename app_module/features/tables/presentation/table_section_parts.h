#pragma once

// The small parts a section's card is drawn with on the tables page.

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

namespace qiro::app::tables {

// A rounded card in the theme's surface colour.
class TablesCard : public QFrame {
public:
    explicit TablesCard(QWidget *parent = nullptr) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.dividerColor, 1));
        p.setBrush(t.colors.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A header that runs `onTap` on a click outside its buttons.
class TablesTapArea : public QWidget {
public:
    explicit TablesTapArea(QWidget *parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    std::function<void()> onTap;

protected:
    // Taken, so the release comes back here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
};

// One of the app's line icons in the muted text colour.
class TablesGlyph : public QWidget {
public:
    TablesGlyph(AppIcon icon, int size, QWidget *parent) : QWidget(parent), icon_(icon) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, icon_, QRectF(rect()), AppTheme::of(this).colors.onSurfaceVariant,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
};

} // namespace qiro::app::tables
