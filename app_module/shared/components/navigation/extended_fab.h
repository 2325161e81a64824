#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "shared/widgets/app_icons.h"

class QVariantAnimation;

namespace qiro::app {

// A page's own floating action with an icon and a label, in the primary
// colour, kept at the bottom end corner of the widget it floats over (the
// bottom left in a right-to-left page) and above a narrow window's bottom
// bar. It appears with a short grow.
class ExtendedFloatingButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kMargin = 16;
    static constexpr int kWideBottom = 24;
    static constexpr int kShowMs = 200;

    ExtendedFloatingButton(AppIcon icon, const QString &label, QWidget *host);

    AppIcon icon() const { return icon_; }
    const QVariantAnimation *growAnimation() const { return grow_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The room a scrolling body leaves at its end for the button.
    static int bodyBottomRoom(const QWidget *host);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void place();
    AppIcon icon_;
    QPointer<QWidget> host_;
    QVariantAnimation *grow_;
    bool hovered_ = false;
};

} // namespace qiro::app
