#pragma once

#include <QMargins>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/theme/app_radius.h"
#include "core/theme/color_role.h"

class QVBoxLayout;

namespace qiro::app {

struct ThemeData;

// The app's surface card: rounded, 1 px outline, flat. Put content in
// contentLayout(); it becomes pressable once tap or long-press is enabled.
class AppCard : public QWidget {
    Q_OBJECT
public:
    explicit AppCard(QWidget *parent = nullptr, QMargins padding = {0, 0, 0, 0}, QMargins margin = {0, 0, 0, 0});

    QVBoxLayout *contentLayout() const { return layout_; }
    void setChild(QWidget *child);

    void setTappable(bool tappable);
    void setLongPressable(bool enabled);
    bool isPressable() const { return tappable_ || longPressable_; }

    void setBackgroundColor(std::optional<QColor> c) {
        background_ = c;
        update();
    }
    void setBorderColor(std::optional<QColor> c) {
        border_ = c;
        borderRole_ = nullptr;
        update();
    }
    // A border read from the theme at each paint, so it follows a theme switch.
    void setBorderRole(ColorRole role) {
        border_.reset();
        borderRole_ = std::move(role);
        update();
    }
    void setBorderRadius(std::optional<CornerRadii> r) {
        radius_ = r;
        clipChildren();
        update();
    }
    void setElevation(qreal e) {
        elevation_ = e;
        update();
    }

    CornerRadii effectiveRadius() const;
    QColor effectiveBorderColor() const;
    QColor effectiveBackground() const;
    QRect cardRect() const; // inside the margin

signals:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateCursor();
    // Content clipped to the rounded shape: a child that reaches into a corner
    // gets the card's outline as its mask, one inside the zone none.
    void clipChild(QWidget *child);
    void clipChildren();
    QVBoxLayout *layout_;
    QMargins margin_;
    bool tappable_ = false, longPressable_ = false, pressed_ = false, longFired_ = false;
    std::optional<QColor> background_, border_;
    ColorRole borderRole_;
    std::optional<CornerRadii> radius_;
    qreal elevation_ = 0;
    QTimer longPress_;
};

} // namespace qiro::app
