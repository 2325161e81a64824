#pragma once

#include <QTest>
#include <QWidget>

#include "core/theme/app_theme.h"
#include "shared/components/qiro_modal_route.h"

// A light, right-to-left window shown at the given size, for sheets and
// dialogs to open over.
struct SheetTestWindow {
    QWidget w;
    explicit SheetTestWindow(int width, int height = 800) {
        w.setLayoutDirection(Qt::RightToLeft);
        qiro::app::AppTheme::apply(&w, qiro::app::AppTheme::light());
        w.resize(width, height);
        w.show();
    }
};

// A click on the dimmed area outside the content.
inline void clickBarrier(qiro::app::QiroModalRoute *r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(3, 3)); }
