#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

#include <functional>
#include <optional>

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

class QBoxLayout;

namespace qiro::app {

// The styles of the app's button; the order is the one the design numbers.
enum class AppButtonType { primary, secondary, outline, text, danger, dangerText, dangerOutline, success, ai };

// The one button of all screens: nine styles, leading and trailing icons,
// a loading state that keeps the size and ignores taps, and width rules
// (full width, a maximum width, and where a limited button sits).
class AppButton : public QAbstractButton {
    Q_OBJECT
public:
    AppButton(const QString &label, AppButtonType type = AppButtonType::primary, AppIcon icon = AppIcon::none,
              QWidget *parent = nullptr);

    void setType(AppButtonType t) {
        type_ = t;
        update();
    }
    AppButtonType type() const { return type_; }
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    // The tap action; none gives the disabled look. Callers may also connect
    // clicked() themselves (it is not emitted while loading).
    void setOnPressed(std::function<void()> onPressed);
    void setLeadingIcon(AppIcon icon) {
        icon_ = icon;
        updateGeometry();
        update();
    }
    AppIcon leadingIcon() const { return icon_; }
    void setTrailingIcon(AppIcon icon) {
        trailing_ = icon;
        updateGeometry();
        update();
    }
    AppIcon trailingIcon() const { return trailing_; }
    void setHeight(int h) {
        height_ = h;
        setFixedHeight(h);
    }
    void setPill(bool pill) {
        pill_ = pill;
        update();
    }
    void setLabelFont(const QFont &f) {
        setFont(f);
        updateGeometry();
    }
    // A fill of its own for filled buttons (the GPS banner's amber button).
    void setFillOverride(ColorRole fill) {
        fill_ = std::move(fill);
        update();
    }
    // A border of its own for outlined buttons (a date button that holds a date).
    void setBorderOverride(ColorRole border) {
        border_ = std::move(border);
        update();
    }
    // A colour of its own for the icons of an enabled button (an accent icon on an outlined one).
    void setIconColorOverride(ColorRole color) {
        iconColor_ = std::move(color);
        update();
    }

    // Width rules: full width takes all the space given; a maximum width
    // limits it after that; the alignment places a limited button (and is
    // ignored without a maximum width).
    void setFullWidth(bool fullWidth);
    bool isFullWidth() const { return fullWidth_; }
    void setMaxWidth(std::optional<int> maxWidth);
    std::optional<int> maxWidth() const { return maxWidth_; }
    void setAlignment(std::optional<Qt::Alignment> alignment) { alignment_ = alignment; }
    // The alignment a layout should give the button (none without a maximum width).
    Qt::Alignment layoutAlignment() const;
    // Adds the button to a layout with its width rules.
    static void addTo(QBoxLayout *layout, AppButton *button, int stretch = 0);

    // Changes the label with a cross-fade: the old one fades out while the
    // new one fades in.
    void setLabelAnimated(const QString &label, int durationMs = 200);
    bool isLabelFading() const;

    // Colours of the current style and state (tests read them).
    QColor backgroundColor() const;
    QColor foregroundColor() const;
    QColor borderColor() const;
    QColor spinnerColor() const;
    QColor iconColor() const;
    // Where the label is drawn, and whether it had to be cut.
    QRectF labelRect() const;
    bool isLabelElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void setSpinnerStroke(qreal width) { spinnerStroke_ = width; }
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override {}
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct Colors {
        QColor bg, fg, border, spinner;
    };
    Colors colors() const;
    qreal iconsWidth() const;
    AppButtonType type_;
    AppIcon icon_;
    AppIcon trailing_ = AppIcon::none;
    bool loading_ = false;
    bool pill_ = false;
    bool fullWidth_ = false;
    std::optional<int> maxWidth_;
    std::optional<Qt::Alignment> alignment_;
    int height_ = 48;
    QVariantAnimation *spin_;
    QVariantAnimation *labelFade_ = nullptr;
    QString fadingLabel_;
    qreal spinnerStroke_ = 2;
    ColorRole fill_;
    ColorRole border_;
    ColorRole iconColor_;
    std::function<void()> onPressed_;
    bool hasOnPressed_ = false;
};

// The filled button of the auth and empty-state views: white text, at least
// 64 x 48, a 20 px white spinner while loading.
class PrimaryButton : public AppButton {
public:
    // The caller connects clicked() itself.
    explicit PrimaryButton(const QString &label, bool isLoading = false, QWidget *parent = nullptr);
    // A tap calls `onPressed`; without one the button is disabled.
    PrimaryButton(const QString &label, std::function<void()> onPressed, bool isLoading = false,
                  QWidget *parent = nullptr);

    // A new label fades in over 200 ms while the old one fades out.
    void setLabel(const QString &label) { setLabelAnimated(label, 200); }
};

} // namespace qiro::app
