#pragma once

#include <QAbstractButton>

#include <functional>

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

// A compact round icon button without splash, with a click cursor.
class AppIconButton : public QAbstractButton {
public:
    AppIconButton(AppIcon icon, int iconSize = 22, int box = 36, std::function<QColor(const ThemeData &)> color = {},
                  QWidget *parent = nullptr);
    void setIcon(AppIcon icon) {
        icon_ = icon;
        update();
    }
    void setColorRole(std::function<QColor(const ThemeData &)> c) {
        color_ = std::move(c);
        update();
    }
    QSize sizeHint() const override { return {box_, box_}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override {
        hover_ = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        hover_ = false;
        update();
    }

private:
    AppIcon icon_;
    int iconSize_, box_;
    std::function<QColor(const ThemeData &)> color_;
    bool hover_ = false;
};

} // namespace qiro::app
