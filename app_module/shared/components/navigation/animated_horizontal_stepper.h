#pragma once

#include "shared/widgets/app_icons.h"

#include <QList>
#include <QWidget>

class QVariantAnimation;

namespace qiro::app {

enum class StepperState { passed, ongoing, inactive };

// A row of step circles joined by lines: steps before the current one are
// passed, the current one ongoing, later ones inactive. The dashes of the line
// into the current step run towards it.
class AnimatedHorizontalStepper : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCircle = 56;
    static constexpr int kDash = 8;
    static constexpr int kDashPeriod = 14;

    AnimatedHorizontalStepper(QList<AppIcon> icons, int currentStep = 0, QMargins padding = {16, 12, 16, 12},
                              QWidget *parent = nullptr);

    void setCurrentStep(int step);
    int currentStep() const { return current_; }
    const QList<AppIcon> &icons() const { return icons_; }
    StepperState stepState(int index) const;
    // The line between step `index` and the next one.
    StepperState connectorState(int index) const;
    // Where the running dashes are, in pixels along the line (0 to -14, by direction).
    qreal dashOffset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<AppIcon> icons_;
    int current_;
    QMargins padding_;
    QVariantAnimation *dashes_;
    QVariantAnimation *change_;
};

} // namespace qiro::app
