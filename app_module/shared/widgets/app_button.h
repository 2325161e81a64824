#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

#include <functional>

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

enum class AppButtonType { primary, secondary, outline, text, danger };

// The app's button: filled, outlined or text, with an optional leading icon
// and a loading state in which presses do nothing.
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
    void setLeadingIcon(AppIcon icon) {
        icon_ = icon;
        updateGeometry();
        update();
    }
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
    void setFillOverride(std::function<QColor(const ThemeData &)> fill) {
        fill_ = std::move(fill);
        update();
    }

    // Changes the label with a cross-fade: the old one fades out while the
    // new one fades in.
    void setLabelAnimated(const QString &label, int durationMs = 200);
    bool isLabelFading() const;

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
    AppButtonType type_;
    AppIcon icon_;
    bool loading_ = false;
    bool pill_ = false;
    int height_ = 48;
    QVariantAnimation *spin_;
    QVariantAnimation *labelFade_ = nullptr;
    QString fadingLabel_;
    qreal spinnerStroke_ = 2.2;
    std::function<QColor(const ThemeData &)> fill_;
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

    void setOnPressed(std::function<void()> onPressed);
    // A new label fades in over 200 ms while the old one fades out.
    void setLabel(const QString &label) { setLabelAnimated(label, 200); }

private:
    std::function<void()> onPressed_;
};

} // namespace qiro::app
