#pragma once

#include <QAbstractAnimation>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qiro::app {

class EmptyStateView;

// Defers heavy content until the page's entrance animation has finished:
// the placeholder until then, the built content afterwards (at once when
// there is no animation or it already ended, one event-loop turn later).
class QiroSmoothEntrance : public QWidget {
    Q_OBJECT
public:
    QiroSmoothEntrance(std::function<QWidget *(QWidget *context)> builder, QWidget *placeholder,
                       QAbstractAnimation *routeAnimation = nullptr, QWidget *parent = nullptr);
    bool isReady() const { return ready_; }
    QWidget *content() const { return content_; }

private:
    void becomeReady();
    std::function<QWidget *(QWidget *)> builder_;
    QPointer<QWidget> placeholder_;
    QPointer<QWidget> content_;
    bool ready_ = false;
};

// What a page shows without an internet connection.
class AppOfflineIndicator : public QWidget {
    Q_OBJECT
public:
    static QString defaultTitle();
    static QString defaultMessage();
    explicit AppOfflineIndicator(std::function<void()> onRetry = {}, QString title = defaultTitle(),
                                 QString message = defaultMessage(), QWidget *parent = nullptr);
    EmptyStateView *view() const { return view_; }

private:
    EmptyStateView *view_;
};

// A heading with a subtitle, 8 above and below.
class AppSectionHeader : public QWidget {
public:
    AppSectionHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
};

// The vertical gap between form fields (16, or 24 in a few places).
class AppFormSpacing : public QWidget {
public:
    explicit AppFormSpacing(int height = 16, QWidget *parent = nullptr);
};

} // namespace qiro::app
