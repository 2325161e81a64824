#pragma once

// The analytics charts, painted here rather than through a chart library so
// that they grow in, follow the pointer and show their own tooltips.

#include "features/inventory/data/inventory_models.h"
#include "features/inventory/presentation/inventory_cards.h"

#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace qiro::app::inventory {

// Colour `index` of the value palette, round again after the sixth.
QColor valuePaletteColour(int index, const ThemeData &theme);

// The stock's value as a ring of sections that grows in from the top.
class InventoryValuePie : public QWidget {
    Q_OBJECT
public:
    struct Section {
        double value = 0;
        double share = 0; // percent of the whole stock value
    };
    explicit InventoryValuePie(std::vector<Section> sections, QWidget *parent = nullptr);

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    double progress() const { return progress_; }
    // The item under a point, or -1 for the filler, the hole or outside.
    int sectionAt(const QPointF &point) const;
    // The centre label ("۴۲٪"), empty without a selection.
    QString centreText() const;
    QSize sizeHint() const override { return {200, 176}; }

signals:
    void selectedIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    struct Arc {
        double start = 0; // degrees clockwise from the top
        double sweep = 0;
        int item = -1; // -1 for the grey filler
    };
    std::vector<Arc> arcs() const;
    QPointF centre() const { return QRectF(rect()).center(); }

    std::vector<Section> sections_;
    int selected_ = -1;
    double progress_ = 0;
    QVariantAnimation *growth_;
};

// Two rounded bars per day, consumption and waste, left to right in the
// points' order whatever the text direction.
class InventoryTrendBars : public QWidget {
    Q_OBJECT
public:
    explicit InventoryTrendBars(std::vector<InventoryTrendPoint> kept, QWidget *parent = nullptr);

    int selectedIndex() const { return selected_; }
    double progress() const { return progress_; }
    double axisTop() const { return top_; }
    // The group under a point and which of its bars (0 consumption, 1 waste, -1 between them).
    std::pair<int, int> barAt(const QPointF &point) const;
    // The tooltip now drawn, empty when none.
    QString tooltipText() const;
    QSize sizeHint() const override { return {320, 190}; }

signals:
    void selectedIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QRectF plotRect() const;
    QRectF barRect(int group, int bar, double progress) const;
    void pointAt(const QPointF &point);

    std::vector<InventoryTrendPoint> points_;
    QStringList labels_;
    double top_ = 120;
    int selected_ = -1;
    int touchedBar_ = -1;
    double progress_ = 0;
    QVariantAnimation *growth_;
};

// The split of all stock that left: a teal part for consumption and a red
// one for waste, growing in from the start.
class InventorySplitBar : public QWidget {
    Q_OBJECT
public:
    InventorySplitBar(double consumptionShare, double wasteShare, QWidget *parent = nullptr);
    // The two parts' flex weights at the current progress; 0 leaves a part out.
    std::pair<int, int> weights() const;
    double progress() const { return progress_; }
    QSize sizeHint() const override { return {200, 10}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    double useShare_, wasteShare_;
    double progress_ = 0;
    QVariantAnimation *growth_;
};

// One button of the velocity toggle: filled in its colour with white text
// and icon when active, transparent with muted text otherwise.
class VelocityToggleButton : public QWidget {
    Q_OBJECT
public:
    enum class Glyph { rising, hourglass };
    VelocityToggleButton(const QString &label, Glyph glyph, InventoryRole colour, QWidget *parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return active_; }
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    // How far the look has moved to active (0..1).
    double activeness() const { return look_; }
    QColor fillColour() const;
    QColor textColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QString label_;
    Glyph glyph_;
    InventoryRole colour_;
    bool active_ = false;
    double look_ = 0;
    QVariantAnimation *fade_;
    std::function<void()> onTap_;
};

// An outlined pie, the value card's icon.
class PieGlyph : public QWidget {
    Q_OBJECT
public:
    PieGlyph(int size, InventoryRole colour, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    InventoryRole colour_;
};

} // namespace qiro::app::inventory
