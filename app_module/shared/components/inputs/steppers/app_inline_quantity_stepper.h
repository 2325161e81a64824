#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace qiro::app {

// The quantity control at the end of a food card: a lone plus button while
// the food is not in the cart, growing into delete/minus, the count and plus
// once it is. It only reports taps; the page feeds the new quantity back.
class AppInlineQuantityStepper : public QWidget {
    Q_OBJECT
public:
    AppInlineQuantityStepper(int quantity, std::function<void()> onIncrement, std::function<void()> onDecrement,
                             QString addTooltip = QStringLiteral("افزودن یک عدد"), QWidget *parent = nullptr);

    void setQuantity(int quantity);
    int quantity() const { return quantity_; }
    bool isExpanded() const { return quantity_ > 0; }
    // The count on show: the quantity, or the last one above 0 while collapsing.
    int shownCount() const { return quantity_ > 0 ? quantity_ : lastVisible_; }
    bool showsDelete() const { return shownCount() < 2; }
    // The count as drawn: Persian digits, as every figure on screen.
    QString countText() const;
    QString decrementTooltip() const;
    QString addTooltip() const { return addTooltip_; }

    qreal expandValue() const;
    qreal fadeValue() const;
    QVariantAnimation *animation() const { return controller_; }
    QRectF plusRect() const;
    QRectF decrementRect() const;
    QRectF containerRect() const;

    QSize sizeHint() const override { return {116, 42}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    bool event(QEvent *) override;

private:
    int quantity_;
    int lastVisible_;
    std::function<void()> onIncrement_, onDecrement_;
    QString addTooltip_;
    QVariantAnimation *controller_;
    bool forward_ = true;
};

} // namespace qiro::app
