#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

namespace qiro::app {

class AppButton;

// What a list page shows when it has nothing to show.
class AppEmptyState : public QWidget {
 public:
  AppEmptyState(const QString& title, const QString& message, AppIcon icon,
                const QString& actionLabel = {}, std::function<void()> onAction = {},
                QWidget* parent = nullptr);
  AppButton* actionButton() const { return action_; }

 private:
  AppButton* action_ = nullptr;
};

class EmptyStateView : public QWidget {
 public:
  EmptyStateView(const QString& title, const QString& description, AppIcon icon,
                 const QString& actionLabel = {}, std::function<void()> onAction = {},
                 QWidget* parent = nullptr);
  AppButton* actionButton() const { return action_; }

 private:
  AppButton* action_ = nullptr;
};

class AppErrorState : public QWidget {
 public:
  AppErrorState(const QString& title, const QString& message, std::function<void()> onRetry = {},
                QWidget* parent = nullptr);
  AppButton* retryButton() const { return retry_; }

 private:
  AppButton* retry_ = nullptr;
};

// A spinner drawn in the primary colour.
class AppSpinner : public QWidget {
 public:
  explicit AppSpinner(int size = 32, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void timerEvent(QTimerEvent*) override;

 private:
  int size_;
  int angle_ = 0;
};

class AppLoadingState : public QWidget {
 public:
  explicit AppLoadingState(QWidget* parent = nullptr);
};

class LoadingView : public QWidget {
 public:
  explicit LoadingView(const QString& message = QStringLiteral("در حال بارگذاری..."),
                       QWidget* parent = nullptr);
};

using SectionLoadingView = LoadingView;

class ErrorBanner : public QWidget {
 public:
  explicit ErrorBanner(const QString& message, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Bottom padding of a scrollable page: the bottom navigation (92) is there
// below 900 wide, plus 16; `hasFab` leaves room for the floating button.
qreal scrollableBottomPadding(qreal windowWidth, bool hasFab, qreal bottomInset = 0);

}  // namespace qiro::app
