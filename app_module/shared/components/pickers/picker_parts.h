#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

class QHBoxLayout;

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class QiroModalRoute;
class AppWheelPicker;
class AppButton;
class AppIconButton;

// Parts shared by the date and time pickers.
namespace picker {

inline constexpr int kDialogWidth = 360;
inline constexpr int kDialogVerticalMargin = 24;

// Opens `dialog` as a centred, barrier-dismissible dialog 360 wide that keeps
// 16 from the window's sides and 24 from its top and bottom.
// `focus` (when given) takes the keyboard once it is open.
QiroModalRoute *openDialog(QWidget *context, QWidget *dialog, QWidget *focus = nullptr);

// The frame the date and time picker dialogs share: the dialog surface, a
// height that follows the width, Enter confirms, and closing the route with
// the result or with nothing.
class PickerDialogFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void confirm() = 0;
    AppButton *cancelButton() const { return cancel_; }
    AppButton *confirmButton() const { return confirm_; }
    AppIconButton *closeButton() const { return close_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

    // The route's result as the dialog's result type.
    template <class Result>
    static std::optional<Result> resultAs(const std::optional<QVariant> &routeResult) {
        if (!routeResult || !routeResult->canConvert<Result>()) return std::nullopt;
        return routeResult->value<Result>();
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    // Pops the dialog's route with `result`, or with nothing (a dismissal).
    void popRoute(const std::optional<QVariant> &result);
    // The close icon button of the header row ("<prefix>_close"); it dismisses.
    AppIconButton *makeCloseButton(const QString &prefix);
    // "انصراف" (dismisses) and "تایید" (confirms) at the end of `row`.
    void addCancelConfirm(QHBoxLayout *row, const QString &prefix, int height, int minWidth);

private:
    AppButton *cancel_ = nullptr;
    AppButton *confirm_ = nullptr;
    AppIconButton *close_ = nullptr;
};

// The local time now, from `clock` when one is given.
QDateTime localNow(const common::Clock *clock);

QString pad2(int value);

// Paints a dialog's own surface: the theme's dialog colour with rounded
// corners and a soft shadow.
void paintDialogSurface(QWidget *dialog);

// The primary-tinted strip under the title: an icon and a line of text, with
// room for a trailing widget.
class SummaryBar : public QWidget {
public:
    SummaryBar(AppIcon icon, QWidget *parent = nullptr);
    QWidget *body() const { return body_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *body_;
};

// The wheel area: a 48 high band across the middle (primary at 8 % with thin
// lines) behind the wheels.
class WheelArea : public QWidget {
public:
    explicit WheelArea(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A small filled pill with an icon and a label that runs `onTap` (mouse,
// Space or Enter).
class PillButton : public QWidget {
public:
    PillButton(AppIcon icon, QString label, std::function<void()> onTap, bool secondary = false,
               QWidget *parent = nullptr);
    QString label() const { return label_; }
    // Draws the icon as in the other reading direction (a forward arrow).
    void setMirroredIcon(bool on) {
        mirrored_ = on;
        update();
    }
    void tap() {
        if (onTap_) onTap_();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    AppIcon icon_;
    QString label_;
    std::function<void()> onTap_;
    bool secondary_;
    bool mirrored_ = false;
};

} // namespace picker
} // namespace qiro::app
