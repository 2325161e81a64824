#pragma once

// The tutorial's drawing: the dimmed screen with its rounded hole, glow and
// rim; the tooltip card beside the spotlight; and where that card goes. The
// ring of the theme switch is the reveal host's RippleWavePainter.

#include "features/tutorial/data/tutorial_config.h"

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPainter;
class QPushButton;

namespace qiro::app::tutorial {

struct SpotlightLook {
    std::optional<QRectF> targetRect;
    double borderRadius = 14;
    QColor overlayColor;
    QColor glowColor;
    double glowValue = 0;
    bool operator==(const SpotlightLook &) const = default;
};

// The glow's strength and how far it stands outside the hole.
inline double spotlightGlowOpacity(double glowValue) { return std::clamp(glowValue * 0.35 + 0.35, 0.0, 1.0); }
inline double spotlightGlowOutset(double glowValue) { return glowValue * 2 + 2; }
void paintSpotlight(QPainter &p, const QSizeF &size, const SpotlightLook &look);
bool spotlightNeedsRepaint(const SpotlightLook &before, const SpotlightLook &now);

struct TooltipPlacement {
    double left = 0;
    double top = 0;
    double width = 0;
};
TooltipPlacement placeTooltip(const QRectF &target, TooltipPosition position, const QMarginsF &safeArea,
                              const QSizeF &screen);

// The card beside the spotlight: the step counter, title, message and buttons.
class TutorialTooltip : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        TutorialStep step;
        int currentIndex = 0;
        int totalSteps = 1;
        std::function<void()> onNext;
        std::function<void()> onSkip;
        std::function<void()> onPrevious;
        bool showPrevious = false;
    };
    TutorialTooltip(Inputs inputs, QWidget *parent = nullptr);
    // 1 at full size; below it while the row is too narrow for the buttons.
    qreal navigationScale() const { return navScale_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scaleNavigation(qreal scale);
    QList<QPushButton *> nav_; // previous (when shown), then next
    QStringList navStyles_;
    QList<int> naturalWidths_;
    QHBoxLayout *buttons_ = nullptr;
    QPushButton *skip_ = nullptr;
    QLabel *title_ = nullptr;
    QString fullTitle_;
    qreal navScale_ = 1.0;
};

} // namespace qiro::app::tutorial
