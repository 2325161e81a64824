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
  AppButton(const QString& label, AppButtonType type = AppButtonType::primary,
            AppIcon icon = AppIcon::none, QWidget* parent = nullptr);

  void setType(AppButtonType t) { type_ = t; update(); }
  AppButtonType type() const { return type_; }
  void setLoading(bool loading);
  bool isLoading() const { return loading_; }
  void setLeadingIcon(AppIcon icon) { icon_ = icon; updateGeometry(); update(); }
  void setHeight(int h) { height_ = h; setFixedHeight(h); }
  void setPill(bool pill) { pill_ = pill; update(); }
  void setLabelFont(const QFont& f) { setFont(f); updateGeometry(); }
  // A fill of its own for filled buttons (the GPS banner's amber button).
  void setFillOverride(std::function<QColor(const ThemeData&)> fill) { fill_ = std::move(fill); update(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void nextCheckState() override {}
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  AppButtonType type_;
  AppIcon icon_;
  bool loading_ = false;
  bool pill_ = false;
  int height_ = 48;
  QVariantAnimation* spin_;
  std::function<QColor(const ThemeData&)> fill_;
};

// The filled button of the auth and empty-state views.
class PrimaryButton : public AppButton {
 public:
  explicit PrimaryButton(const QString& label, bool isLoading = false, QWidget* parent = nullptr)
      : AppButton(label, AppButtonType::primary, AppIcon::none, parent) {
    setLoading(isLoading);
  }
};

}  // namespace qiro::app
