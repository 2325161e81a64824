#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "shared/widgets/app_icons.h"

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {

enum class ToastKind { success, info, warning, error, minimal, undo };

// A toast on screen; dismiss() removes it early without running any action.
class QiroToastItem : public QWidget {
    Q_OBJECT
public:
    QiroToastItem(ToastKind kind, std::chrono::milliseconds duration, QWidget *window);
    ~QiroToastItem() override;

    ToastKind kind() const { return kind_; }
    std::chrono::milliseconds duration() const { return duration_; }
    // Remaining share of the display time, 1 -> 0.
    qreal remainingFraction() const;
    bool isPaused() const { return paused_; }
    // Ended (by time, user or code); an undo bar may still be on its way out.
    bool isFinished() const { return finished_; }
    QVariantAnimation *exitAnimation() const { return exit_; }
    // The undo bar's entry rise, added to its place in the stack.
    int slideOffset() const { return slideOffset_; }

    void dismiss(); // from code: runs no action
    void setOnTimeout(std::function<void()> f) { onTimeout_ = std::move(f); }
    void setOnUserDismiss(std::function<void()> f) { onUserDismiss_ = std::move(f); }
    void start();

signals:
    void closed();

protected:
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void userClose(); // the close button

    ToastKind kind_;
    std::chrono::milliseconds duration_;
    bool hovered_ = false;

private:
    void finish();
    void timeout();
    bool pausesOnHover() const { return kind_ != ToastKind::undo && kind_ != ToastKind::minimal; }
    std::unique_ptr<common::Timer> timer_;
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::milliseconds remainingAtPause_{0};
    bool paused_ = false, finished_ = false;
    std::function<void()> onTimeout_, onUserDismiss_;
    QPointer<QVariantAnimation> exit_;
    int slideOffset_ = 0;
    friend class QiroToast;
};

// The content of the undo toast: a dark pill with the message and a round
// undo button inside a countdown ring.
class QiroUndoToastWidget : public QWidget {
    Q_OBJECT
public:
    QiroUndoToastWidget(QString message, std::function<void()> onUndo, std::chrono::milliseconds duration,
                        QWidget *parent = nullptr);
    // The ring's value: 1 when shown, 0 when the duration has passed.
    qreal ringValue() const;
    QRect undoButtonRect() const;
    QString message() const { return message_; }
    QWidget *undoButton() const { return button_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString message_;
    QWidget *button_ = nullptr;
    std::function<void()> onUndo_;
    std::chrono::milliseconds duration_;
    std::chrono::steady_clock::time_point shownAt_;
};

// Short non-blocking messages, drawn above everything in the window.
class QiroToast {
public:
    QiroToast() = delete;

    static void showSuccess(QWidget *context, const std::optional<QString> &message, const QString &title);
    static void showInfo(const QString &title, QWidget *context = nullptr,
                         const std::optional<QString> &message = std::nullopt);
    static void showWarning(const QString &message, const QString &title, QWidget *context = nullptr,
                            std::chrono::milliseconds duration = std::chrono::seconds(5));
    static void showError(const QString &title, QWidget *context = nullptr,
                          const std::optional<QString> &message = std::nullopt);
    static void showMinimal(const QString &title, QWidget *context = nullptr,
                            std::chrono::milliseconds duration = std::chrono::seconds(2));
    static QiroToastItem *showUndo(QWidget *context, const QString &message, std::function<void()> onUserDismiss,
                                   std::function<void()> onTimeout, std::function<void()> onUndo);

    static std::optional<QString> sanitizeMessage(const std::optional<QString> &text);

    // The window used when the caller's context is gone (the root navigator's).
    static void setRootWindow(QWidget *window);
    // Time source for display durations (tests pass a fake clock).
    static void setClock(common::Clock *clock);
    static common::Clock &clock();
    // Toasts currently shown in a window, oldest first.
    static QList<QiroToastItem *> visibleToasts(QWidget *window);

private:
    static QWidget *resolveWindow(QWidget *context);
    static void showStandard(QWidget *context, std::chrono::milliseconds duration, AppIcon icon,
                             const std::optional<QString> &message, QColor accent, const QString &title,
                             ToastKind kind);
};

} // namespace qiro::app
