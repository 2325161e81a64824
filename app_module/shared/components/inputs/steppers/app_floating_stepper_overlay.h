#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace qiro::app {

// Where the floating pill (190 x 52) stands for an anchor card inside the
// visible bounds of a window of the given width.
struct FloatingStepperPlacement {
    QRectF rect;
    bool above = false;
};
FloatingStepperPlacement placeFloatingStepper(const QRectF &anchor, const QRectF &viewport, qreal windowWidth);

// The rectangle (window coordinates) in which the pill may stand for a
// caller: the window, below the content inset given or the enclosing header
// scope's, inside the nearest scroll area.
QRectF resolveVisibleViewportBounds(const QWidget *context, std::optional<qreal> headerContentTopInset = std::nullopt);

// The pill itself: delete (or minus), the count with the line price, plus.
// It counts locally from the quantity it was opened with.
class FloatingStepperOverlayView : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QRectF anchorRect;     // window coordinates
        QRectF viewportBounds; // window coordinates
        double unitPrice = 0;
        int initialQuantity = 0;
        std::function<void()> onIncrement, onDecrement;
        std::function<void(int)> onQuantityChanged;
        std::function<void()> onDismiss;
    };
    FloatingStepperOverlayView(Params params, QWidget *window);
    ~FloatingStepperOverlayView() override;

    int quantity() const { return quantity_; }
    bool isAbove() const { return placement_.above; }
    QRectF pillRect() const { return placement_.rect; } // window coordinates
    QString centreText() const;
    QString priceText() const;
    bool decrementEnabled() const { return quantity_ > 0; }
    bool showsDelete() const { return quantity_ == 1; }
    QRectF decrementRect() const; // local coordinates
    QRectF incrementRect() const;
    QVariantAnimation *controller() const { return controller_; }
    bool isDismissing() const { return dismissing_; }

    void handleIncrement();
    void handleDecrement();
    void dismiss();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Params p_;
    FloatingStepperPlacement placement_;
    int quantity_;
    QVariantAnimation *controller_;
    bool dismissing_ = false;
    QPointer<QWidget> window_;
};

// Opens the floating stepper beside a tapped card (anchor in global
// coordinates) above everything in the window, and returns at once. A tap,
// drag start or wheel anywhere else closes it and still reaches the page.
FloatingStepperOverlayView *showFloatingStepperOverlay(QWidget *context, int quantity,
                                                       std::function<void()> onDecrement,
                                                       std::function<void()> onIncrement,
                                                       std::function<void(int)> onQuantityChanged,
                                                       const QRectF &anchorRect, double unitPrice,
                                                       std::optional<qreal> headerContentTopInset = std::nullopt);

} // namespace qiro::app
