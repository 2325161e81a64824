#pragma once

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

class QVariantAnimation;

namespace qiro::app {

// One tab: what it stands for, its label, an optional icon and badge.
struct AppTabItem {
    QVariant value;
    QString label;
    AppIcon icon = AppIcon::none;
    QWidget *badge = nullptr; // the bar takes it
};

// The app's segmented control: a rounded track with one equal-width segment
// per tab and a raised indicator that slides under the selected one. It only
// reports taps; the page sets the selection back.
class AppSlidingTabBar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QList<AppTabItem> items;
        QVariant selectedValue;
        std::function<void(const QVariant &)> onChanged;
        int height = 44;
        std::optional<qreal> borderRadius; // none: 12
        int padding = 4;
        int indicatorDurationMs = 250;
        int labelDurationMs = 150;
        int iconSize = 18;
        bool iconOnly = false;
        bool showSelectedLabel = false;
        bool compactIconTabs = true;
        int compactTabWidth = 56;
        int selectedLabelSpacing = 6;
    };

    explicit AppSlidingTabBar(Params params, QWidget *parent = nullptr);
    // The form that sits in a page header's tab row.
    static AppSlidingTabBar *attachedHeader(QList<AppTabItem> items, QVariant selectedValue,
                                            std::function<void(const QVariant &)> onChanged, QWidget *parent = nullptr);

    void setSelectedValue(const QVariant &value);
    QVariant selectedValue() const { return p_.selectedValue; }
    int selectedIndex() const;
    const Params &params() const { return p_; }

    // Geometry for the current width: the bar, a segment, and the indicator's
    // alignment (-1 left edge .. +1 right edge) now and at rest.
    QRectF barRect() const;
    QRectF segmentRect(int index) const;
    QRectF indicatorRect() const;
    qreal indicatorAlignment() const { return indicatorAlign_; }
    qreal targetAlignment() const;
    QVariantAnimation *indicatorAnimation() const { return indicatorAnim_; }
    QVariantAnimation *labelSwapAnimation() const { return labelSwap_; }
    QColor trackColor() const;
    QColor indicatorColor() const;
    QColor segmentColor(bool selected) const;

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;
    bool event(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    int segmentAt(const QPointF &pos) const;
    void tap(int index);
    void placeBadges();
    qreal radius() const { return p_.borderRadius.value_or(12); }
    int selectedLabelHeight() const;

    Params p_;
    qreal indicatorAlign_ = 0;
    QVariantAnimation *indicatorAnim_;
    QVariantAnimation *labelAnim_; // selected-segment style (0 old .. 1 new)
    QVariantAnimation *labelSwap_; // the label under the bar
    int previousIndex_ = -1;
    QString previousLabel_;
    bool keyboardFocus_ = false; // the ring only when reached by keyboard
};

// The side-by-side slide of content that changes with a tab or a step.
struct AppTabTransitions {
    // Horizontal shift, in child widths, of the incoming and the outgoing
    // child at animation value v (0..1); positive moves to the right.
    struct Slide {
        int sign = 1;
        qreal incomingShift(qreal v) const;
        qreal outgoingShift(qreal v) const;
    };
    static constexpr qreal kTravel = 1.08;
    static Slide contiguousSideSlide(bool forward, bool isRtl);
};

// A container that shows one child and slides to the next one with the
// contiguous side slide (the outgoing child stays until the slide ends).
class AppSlideSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit AppSlideSwitcher(QWidget *parent = nullptr);
    // Shows `child` (the switcher takes it); the previous one slides out.
    void switchTo(QWidget *child, bool forward, int durationMs = 340);
    QWidget *current() const { return current_; }
    QWidget *outgoing() const { return outgoing_; }
    QVariantAnimation *animation() const { return anim_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place(qreal v);
    QPointer<QWidget> current_, outgoing_;
    QVariantAnimation *anim_;
    AppTabTransitions::Slide slide_;
};

} // namespace qiro::app
