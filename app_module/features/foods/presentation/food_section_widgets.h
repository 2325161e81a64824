#pragma once

#include "core/theme/app_theme.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QWidget>

#include <exception>
#include <functional>

class QLayout;
class QVBoxLayout;

namespace qiro::app {

namespace foodsections {

using ColorFn = ColorRole;

// A rounded box in the theme's colours: its fill, its border (none: no border).
class TintBox : public QWidget {
public:
    TintBox(ColorFn fill, ColorFn border = {}, int radius = 12, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return layout_; }
    // A tap on the box runs it (a pointing hand shows it can be tapped).
    void setOnTap(std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    std::function<void()> onTap_;
    ColorFn fill_, border_;
    int radius_;
    QVBoxLayout *layout_;
};

// A small rounded pill with an optional icon.
class Pill : public QWidget {
public:
    Pill(const QString &text, ColorFn fill, ColorFn ink, AppIcon icon = AppIcon::none, QWidget *parent = nullptr);
    QString text() const { return text_; }
    AppIcon icon() const { return icon_; }
    // The icon in a colour of its own; the text's when not given.
    void setIconInk(ColorFn ink) { iconInk_ = std::move(ink); }
    QColor iconColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString text_;
    ColorFn fill_, ink_, iconInk_;
    AppIcon icon_;
};

// A themed icon of a fixed size.
class IconView : public QWidget {
public:
    IconView(AppIcon icon, int size, ColorFn color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AppIcon icon_;
    ColorFn color_;
};

ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface);
ColorFn fixed(const QColor &color);
// Empties a layout: widgets are hidden at once (a deferred delete leaves them painted meanwhile).
QWidget *divider();

} // namespace foodsections

} // namespace qiro::app
