#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace qiro::app {

// An item-snapping wheel of fixed-height rows: drag, fling by one item, the
// mouse wheel and the arrow keys turn it; it reports every item that passes
// the centre line. Optional bounds (read through callbacks whenever needed,
// so they follow the owner's state) keep it from settling outside them.
class AppWheelPicker : public QWidget {
    Q_OBJECT
public:
    // Paints one item into its row. `emphasis` is 1 for the item on the centre
    // line and 0 for the others; while the selected style moves from one item
    // to the next it runs between them.
    using ItemPainter = std::function<void(QPainter &p, const QRectF &row, int index, qreal emphasis)>;

    static constexpr int kItemExtent = 48;
    static constexpr int kMoveMs = 240;

    explicit AppWheelPicker(QWidget *parent = nullptr);

    void setItemCount(int count);
    int itemCount() const { return count_; }
    void setItemPainter(ItemPainter painter);
    // Lowest and highest item the wheel may settle on; none: the whole list.
    void setBounds(std::function<int()> minIndex, std::function<int()> maxIndex);
    // How long the selected style takes to move to a newly centred item (ease
    // in-out), read at each change; none or 0: at once.
    void setStyleDuration(std::function<int()> durationMs);
    qreal itemEmphasis(int index) const;
    QVariantAnimation *styleAnimation() const { return styleAnim_; }
    int minIndex() const;
    int maxIndex() const;

    // The item on the centre line now.
    int selectedItem() const { return centred_; }
    qreal offset() const { return offset_; }
    bool isAnimating() const;
    // Moves to an item over 240 ms with an ease-out-cubic curve (0 ms: at once).
    void animateToItem(int index, int durationMs = kMoveMs);
    void jumpToItem(int index);
    // Runs once when the current move has ended (at once when none runs).
    void whenSettled(std::function<void()> done);

    QSize sizeHint() const override { return {80, 200}; }

signals:
    void selectedItemChanged(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    void setOffset(qreal offset);
    void settle(qreal velocity);
    void step(int items);
    qreal minOffset() const { return minIndex() * qreal(kItemExtent); }
    qreal maxOffset() const { return maxIndex() * qreal(kItemExtent); }

    int count_ = 0;
    ItemPainter painter_;
    std::function<int()> minFn_, maxFn_;
    qreal offset_ = 0;
    int centred_ = 0;
    QVariantAnimation *anim_;
    QVariantAnimation *styleAnim_;
    std::function<int()> styleDuration_;
    int fading_ = -1; // the item losing the selected style
    int target_ = -1; // the item the running move ends on
    std::function<void()> settled_;
    bool dragging_ = false;
    qreal dragY_ = 0, dragOffset_ = 0, lastY_ = 0;
    qint64 lastT_ = 0;
    qreal velocity_ = 0; // px per second, in offset direction
    bool keyboardFocus_ = false;
};

} // namespace qiro::app
