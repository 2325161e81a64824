#pragma once

#include <QWidget>

#include <functional>

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class QiroModalRoute;
class AppWheelPicker;

// Parts shared by the date and time pickers.
namespace picker {

inline constexpr int kDialogWidth = 360;

// Opens `dialog` as a centred, barrier-dismissible dialog 360 wide that keeps
// 16 from the window's sides and 24 from its top and bottom.
QiroModalRoute *openDialog(QWidget *context, QWidget *dialog);

// The local time now, from `clock` when one is given.
QDateTime localNow(const common::Clock *clock);

QString persianDigits(const QString &text);
QString pad2(int value);

// Paints a dialog's own surface: the theme's dialog colour with rounded
// corners and a soft shadow.
void paintDialogSurface(QWidget *dialog);

// The primary-tinted strip under the title: an icon and a line of text, with
// room for a trailing widget.
class SummaryBar : public QWidget {
public:
    SummaryBar(AppIcon icon, QWidget *parent = nullptr);
    QWidget *body() const { return body_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *body_;
};

// The wheel area: a 48 high band across the middle (primary at 8 % with thin
// lines) behind the wheels.
class WheelArea : public QWidget {
public:
    explicit WheelArea(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A small filled pill with an icon and a label that runs `onTap` (mouse,
// Space or Enter).
class PillButton : public QWidget {
public:
    PillButton(AppIcon icon, QString label, std::function<void()> onTap, bool secondary = false,
               QWidget *parent = nullptr);
    QString label() const { return label_; }
    // Draws the icon as in the other reading direction (a forward arrow).
    void setMirroredIcon(bool on) {
        mirrored_ = on;
        update();
    }
    void tap() {
        if (onTap_) onTap_();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    AppIcon icon_;
    QString label_;
    std::function<void()> onTap_;
    bool secondary_;
    bool mirrored_ = false;
};

// One icon in a colour of the theme.
class IconView : public QWidget {
public:
    using Color = std::function<QColor(const ThemeData &)>;
    IconView(AppIcon icon, int size, Color color, QWidget *parent = nullptr);
    void setIcon(AppIcon icon) {
        icon_ = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AppIcon icon_;
    Color color_;
};

} // namespace picker
} // namespace qiro::app
