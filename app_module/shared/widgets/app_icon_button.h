#pragma once

#include <QAbstractButton>

#include <functional>

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

// The app's icon button: the icon centred in a `box` square that takes the
// taps, no splash. Hover and press lay a round tint of the icon colour over
// the box (8 % and 12 %); keyboard focus shows a ring; Space, Enter and
// Return press it. Disabled, or enabled with no action to run, it shows the
// icon at 38 % and ignores input. The tooltip is also its accessible name.
// Directional icons (arrows) follow the reading direction.
class AppIconButton : public QAbstractButton {
    Q_OBJECT
public:
    using ColorRole = qiro::app::ColorRole;

    static constexpr qreal kHoverOpacity = 0.08;
    static constexpr qreal kPressedOpacity = 0.12;
    static constexpr qreal kDisabledOpacity = 0.38;

    // `color`: the icon colour (the on-surface-variant colour when none).
    AppIconButton(AppIcon icon, int iconSize = 24, int box = 40, ColorRole color = {}, QWidget *parent = nullptr);

    void setIcon(AppIcon icon);
    AppIcon icon() const { return icon_; }
    int iconSize() const { return iconSize_; }
    void setColorRole(ColorRole color);
    // A round fill behind the icon (a "filled" icon button); none: transparent.
    void setFill(ColorRole fill);
    // Tooltip and accessible name in one.
    void setTooltip(const QString &text);
    // The action of a tap; a button made with an action and then given none
    // shows the disabled look, as a control without a handler does.
    void setOnPressed(std::function<void()> onPressed);

    // Turns the icon about its centre, in degrees clockwise (a chevron that flips).
    void setTurn(qreal degrees);
    qreal turn() const { return turn_; }

    // What the button shows now: the icon colour and the tint over it.
    QColor iconColor() const;
    qreal stateLayerOpacity() const;
    bool isInteractive() const;

    QSize sizeHint() const override { return {box_, box_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void refreshCursor();

    AppIcon icon_;
    int iconSize_, box_;
    ColorRole color_;
    ColorRole fill_;
    std::function<void()> onPressed_;
    qreal turn_ = 0;
    bool actionGiven_ = false; // setOnPressed was called
    bool hover_ = false;
    bool keyboardFocus_ = false;
};

// An icon in a colour of the theme, not interactive.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    using ColorRole = qiro::app::ColorRole;
    AppIconView(AppIcon icon, int size, ColorRole color, QWidget *parent = nullptr);
    void setIcon(AppIcon icon);
    AppIcon icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AppIcon icon_;
    ColorRole color_;
};

} // namespace qiro::app
