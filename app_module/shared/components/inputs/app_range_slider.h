#pragma once

#include <QWidget>

#include <functional>

namespace qiro::app {

class ThemedLabel;

struct RangeValues {
    double start = 0;
    double end = 0;
    friend bool operator==(const RangeValues &, const RangeValues &) = default;
};

// The two-thumb track of the range slider: 0 … max in 100 steps. Drag a
// thumb, or move the focused one with the arrow keys (Tab switches thumbs).
class RangeSliderTrack : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDivisions = 100;
    explicit RangeSliderTrack(QWidget *parent = nullptr);

    void setRange(double max, RangeValues shown);
    RangeValues shown() const { return shown_; }
    double max() const { return max_; }
    int activeThumb() const { return active_; } // 0: start, 1: end
    // Centre of a thumb in widget coordinates.
    QPointF thumbCentre(int thumb) const;
    double snap(double value) const;

signals:
    void rangeChanged(qiro::app::RangeValues values);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool focusNextPrevChild(bool next) override;
    QSize sizeHint() const override { return {200, 40}; }

private:
    double valueAt(qreal x) const;
    qreal xFor(double value) const;
    void moveThumb(int thumb, double value);

    double max_ = 1;
    RangeValues shown_;
    int active_ = 0;
    bool dragging_ = false;
};

// Picks a price range between 0 and a maximum, with the chosen ends as
// grouped Persian numbers above the track and the scale's ends below. The
// page owns the values: `onChanged` reports each new range while dragging.
class AppRangeSlider : public QWidget {
    Q_OBJECT
public:
    AppRangeSlider(RangeValues values, double max, std::function<void(RangeValues)> onChanged,
                   QString unit = QStringLiteral("تومان"), QWidget *parent = nullptr);

    void setValues(RangeValues values);
    RangeValues values() const { return values_; }
    RangeSliderTrack *track() const { return track_; }
    QString startText() const;
    QString endText() const;
    QString minLabel() const;
    QString maxLabel() const;

private:
    void refresh();

    RangeValues values_;
    double max_;
    std::function<void(RangeValues)> onChanged_;
    QString unit_;
    RangeSliderTrack *track_;
    ThemedLabel *start_ = nullptr, *end_ = nullptr, *min_ = nullptr, *maxLabel_ = nullptr;
};

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::RangeValues)
