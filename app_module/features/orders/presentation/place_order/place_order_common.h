/*
 * Gives the place-order files free helpers and two small painted widgets, all defined in the
 * header and therefore inline or class members, so that several source files can include it. The
 * helpers return widgets without a parent, which the caller must put in a layout or under a
 * parent. The two widgets hold one flag each, and a setter repaints only when that flag changes,
 * so they can be set on every refresh.
 */
#pragma once

// What the place-order page's steps share: its text and scrolling, the success
// tone, and the cart bar's badge and arrow.

#include "place_order_page.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <map>
#include <utility>

namespace qiro::app::orders {

// Wraps by default, which suits notes and headings. Callers that want a name cut short call
// setElide on the result.
inline ThemedLabel *text(const QString &t, int size, int weight = 400, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(t, AppTypography::font(size, weight), std::move(role));
    l->setWordWrap(true);
    return l;
}

// The scroll area takes ownership of `content`, so the caller only has to place the returned
// widget.
inline QScrollArea *scrollOf(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns this property on for the widget it is given. Set
    // earlier it would be undone, and the content would paint its own background over the page's.
    content->setAutoFillBackground(false);
    return scroll;
}

// Its signature also fits ThemedLabel::ColorRole, so it can be handed to a label as a colour as
// well as called directly from a paintEvent.
inline QColor successGreen(const ThemeData &t) { return ThemeContextX::successText(t); }

// A round badge with an icon: the accent's tint while `active`, muted otherwise.
class CartBadge : public QWidget {
public:
    explicit CartBadge(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(36, 36); }
    void setActive(bool active) {
        if (active_ == active) return;
        active_ = active;
        update();
    }
    bool isActive() const { return active_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const QColor accent = successGreen(t);
        p.setPen(Qt::NoPen);
        // The tint is twice as strong on a dark theme, 0.28 against 0.14.
        p.setBrush(active_ ? withOpacity(accent, t.isDark ? 0.28 : 0.14) : t.colors.surfaceContainerHighest);
        p.drawEllipse(QRectF(rect()));
        // The 18 pixel icon is centred in the fixed 36 pixel badge: (36 - 18) / 2 = 9. A change to
        // either size needs a new offset.
        AppIcons::paint(p, AppIcon::shoppingBag, QRectF(9, 9, 18, 18), active_ ? accent : t.colors.onSurfaceVariant,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    bool active_ = false;
};

// A small arrow that points up while the cart is closed and down while it is open.
class CartArrow : public QWidget {
public:
    explicit CartArrow(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(18, 18); }
    void setOpen(bool open) {
        if (open_ == open) return;
        open_ = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the theme at each paint, so nothing has to be stored when the
        // theme changes.
        AppIcons::paint(p, open_ ? AppIcon::chevronDown : AppIcon::chevronUp, QRectF(rect()),
                        successGreen(AppTheme::of(this)), layoutDirection() == Qt::RightToLeft);
    }

private:
    bool open_ = false;
};

} // namespace qiro::app::orders
