#pragma once

#include <QWidget>

#include <functional>

#include "shared/components/sheets/filter/filter_field.h"

namespace qiro::app {

// The two-thumb range control of the filter sheet: a scale from 0 to `max`
// in 100 steps, with the chosen range written above it in grouped Persian
// digits and the unit.
class FilterRangeSlider : public QWidget {
    Q_OBJECT
public:
    FilterRangeSlider(double max, QString unit, FilterRange value, QWidget *parent = nullptr);

    void setValue(FilterRange value);
    FilterRange value() const { return value_; }
    void setOnChanged(std::function<void(FilterRange)> onChanged) { onChanged_ = std::move(onChanged); }
    QString valueText() const;
    // Centre of a thumb (0 start, 1 end) in widget coordinates.
    QPointF thumbCenter(int thumb) const;

    QSize sizeHint() const override { return {240, 64}; }
    QSize minimumSizeHint() const override { return {120, 64}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QRectF trackRect() const;
    double valueAt(qreal x) const;
    qreal xOf(double v) const;
    void moveThumb(qreal x);
    double max_;
    QString unit_;
    FilterRange value_;
    std::function<void(FilterRange)> onChanged_;
    int dragging_ = -1;
};

} // namespace qiro::app
