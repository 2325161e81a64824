#pragma once

// What the delivery page and its cards share: the rounded card and the page's text.

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace qiro::app::delivery::card_parts {

// A rounded card; a tap runs its action.
class DeliveryCard : public QWidget {
public:
    DeliveryCard(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
        if (onTap_) setCursor(Qt::PointingHandCursor);
        setMaximumWidth(1408);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 14, t.colors.surface, t.dividerColor);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

ThemedLabel *pageText(const QString &text, int size, int weight, ThemedLabel::ColorRole role, QWidget *parent);

} // namespace qiro::app::delivery::card_parts
