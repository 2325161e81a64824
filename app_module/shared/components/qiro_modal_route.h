#pragma once

#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qiro::app {

// The barrier colour of a sheet route: fades in with the sheet, holds while
// the sheet is dragged, and on closing fades only after the sheet has
// travelled the first 56 % of its way out.
class QiroBarrierColorAnimation {
public:
    static constexpr qreal kClosingThreshold = 0.44;
    explicit QiroBarrierColorAnimation(QColor target) : target_(target) {}
    // The colour for the route's raw animation value (0..1).
    QColor value(qreal v, bool closing);
    bool reachedEnd() const { return reachedEnd_; }

private:
    QColor target_;
    bool reachedEnd_ = false;
};

// overlay: the content covers the whole window and draws its own dimming.
enum class QiroModalPresentation { sheet, dialog, overlay };

struct QiroModalOptions {
    QiroModalPresentation presentation = QiroModalPresentation::sheet;
    bool isDismissible = true;
    bool isFullScreen = false;
    bool enableDrag = true;
    // The dimming behind the content; left unset, the window theme's scrim at half.
    QColor barrier;
    int dialogMaxWidth = 560;
    qreal dialogMaxHeightFactor = 0.92;
    // Sheets: the share of the window the content may take. A sheet frame that
    // limits its own height (and adds the keyboard below it) passes 1.
    qreal sheetMaxHeightFactor = 0.9;
    int dialogMargin = 16;
    // Dialogs: the space kept from the window's top and bottom; below 0 the same as dialogMargin.
    int dialogVerticalMargin = -1;
    bool clipDialog = false; // mask the content to 16 px corners (content paints its own shape)
    // Entry and exit times; a sheet's are 360 and 440 ms, an overlay may ask for its own.
    int enterMs = 360;
    int exitMs = 440;
};

// Content that may hold back a pop (back key, barrier tap): it is asked
// through handlePop() and closes its route itself when it agrees.
class QiroPopGuard {
public:
    virtual ~QiroPopGuard() = default;
    virtual bool canPop() const = 0;
    virtual void handlePop(std::optional<QVariant> result) = 0;
};

// One modal on top of a window: a barrier and the content, shown as a
// bottom sheet or a centred dialog. Completes with the value it was popped
// with (none when dismissed).
class QiroModalRoute : public QWidget {
    Q_OBJECT
public:
    QiroModalRoute(QWidget *window, QWidget *content, QiroModalOptions options);
    ~QiroModalRoute() override;

    QWidget *content() const { return content_; }
    const QiroModalOptions &options() const { return options_; }
    bool isClosing() const { return closing_; }
    QRect contentGeometry() const;
    qreal animationValue() const { return value_; }
    QColor barrierColor() const { return barrierColor_; }

    // Pops with a result (the content's own buttons) — always closes.
    void pop(std::optional<QVariant> result = std::nullopt);
    // A pop request from the back key or a barrier tap: content may refuse.
    void maybePop(std::optional<QVariant> result = std::nullopt);
    void tapBarrier();
    // Lays the content out again (its height may have changed).
    void relayout() { layoutContent(); }

    QCoro::Task<std::optional<QVariant>> result();

    // The route a widget sits in, and the topmost route of a window.
    static QiroModalRoute *of(const QWidget *w);
    static QiroModalRoute *top(const QWidget *window);
    static QList<QiroModalRoute *> routes(const QWidget *window);

signals:
    void finished(QVariant result);
    // The route's raw animation value (0..1), on opening and on closing; an
    // overlay that draws its own transition follows it.
    void animationValueChanged(qreal value);
    // Another route of the window opened or started closing.
    void stackChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void layoutContent();
    // Which route is current changed: the others lay out again (a sheet only
    // rides above the keyboard while it is the current one).
    void relayoutSiblings();
    void setValue(qreal v);
    void complete();
    // The last route to close hands the keyboard back to what had it before.
    void restoreFocusBelow();
    QWidget *window_;
    QPointer<QWidget> focusBefore_;
    QWidget *frame_; // holds the content, clipped for dialogs
    QWidget *content_;
    QiroModalOptions options_;
    QVariantAnimation *anim_;
    QiroBarrierColorAnimation barrierAnim_;
    QColor barrierColor_;
    qreal value_ = 0;
    bool closing_ = false, completed_ = false, pressOnBarrier_ = false, dragging_ = false;
    qreal dragStartY_ = 0, dragStartValue_ = 0;
    std::optional<QVariant> result_;
};

} // namespace qiro::app
