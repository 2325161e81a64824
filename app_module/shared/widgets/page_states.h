#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

class QHBoxLayout;

#include <functional>
#include <optional>

#include "shared/widgets/app_icons.h"

namespace qiro::app {

class AppButton;

class EmptyStateSliver;
class EmptyStateScrollable;

// What EmptyStateView::sliver shows: a child of the caller's, or an empty
// state built from the texts; optionally a banner above it.
struct EmptyStateSliverOptions {
    QString title;
    QString description;
    AppIcon icon = AppIcon::none;
    QString actionLabel;
    std::function<void()> onAction;
    QWidget *child = nullptr;
    QWidget *banner = nullptr;
    std::optional<qreal> bottomPadding; // none: the scrolling page's bottom padding
    bool hasFab = true;
};

// What a page or list shows when it has nothing to show: icon, title,
// description and an optional primary action. The app's one empty state.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    // Fills the rest of a scrolling page (it does not scroll by itself).
    static EmptyStateSliver *sliver(EmptyStateSliverOptions options, QWidget *parent = nullptr);
    // Scrolls the child, at least as tall as the space it is given.
    static EmptyStateScrollable *scrollable(QWidget *child, qreal bottomPadding, QWidget *parent = nullptr);

    EmptyStateView(const QString &title, const QString &description, AppIcon icon, const QString &actionLabel = {},
                   std::function<void()> onAction = {}, QWidget *parent = nullptr);
    AppButton *actionButton() const { return action_; }
    QLabel *titleLabel() const { return title_; }
    QLabel *descriptionLabel() const { return description_; }
    // New words for the same view (a search that found nothing, a list never filled).
    void setTexts(const QString &title, const QString &description);
    // A new mark for the same view (a search that found nothing shows its own).
    void setIcon(AppIcon icon);
    AppIcon icon() const;

private:
    QWidget *icon_ = nullptr;
    AppButton *action_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *description_ = nullptr;
};

// What a route shows while its page is made: the page's title over a
// placeholder of its body, under the page's own object name.
struct RouteLoadingPage {
    QString objectName;
    QString title;
    QString titleObjectName; // what pages and tests find the title by
    QWidget *body = nullptr; // none: the title alone
    enum class Fit {
        clipped, // a column that does not scroll: what does not fit is cut at the bottom
        fills,   // the body takes the rest of the page
        natural, // the body at its own height
    } fit = Fit::clipped;
    // The body spans the page's width; only the title keeps the 16 px sides.
    bool fullWidthBody = false;
    int titleWeight = 800;
};
QWidget *routeLoadingPage(RouteLoadingPage params);

// A row holding `w` as wide as the row allows, up to `maxWidth`, centred beyond it.
QHBoxLayout *centredRow(QWidget *w, int maxWidth = 1408);

class AppErrorState : public QWidget {
    Q_OBJECT
public:
    AppErrorState(const QString &title, const QString &message, std::function<void()> onRetry = {},
                  QWidget *parent = nullptr);
    AppButton *retryButton() const { return retry_; }
    void setMessage(const QString &message);

private:
    AppButton *retry_ = nullptr;
    QLabel *message_ = nullptr;
};

// A spinner drawn in the primary colour.
class AppSpinner : public QWidget {
    Q_OBJECT
public:
    explicit AppSpinner(int size = 36, QWidget *parent = nullptr);
    // A small spinner of a fixed colour (the primary colour and a 4 px stroke by default).
    AppSpinner(int size, qreal stroke, QColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;
    // Turns only while shown: a list page keeps its hidden loading state.
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int size_;
    qreal stroke_ = 4;
    QColor color_;
    int angle_ = 0;
    int timer_ = 0;
};

class AppLoadingState : public QWidget {
    Q_OBJECT
public:
    explicit AppLoadingState(QWidget *parent = nullptr);
};

// A spinner, 16 px and the message; only as tall as that.
class SectionLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit SectionLoadingView(const QString &message = QStringLiteral("در حال بارگذاری..."),
                                QWidget *parent = nullptr);
};

// A section loading view centred in the space it is given.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(const QString &message = QStringLiteral("در حال بارگذاری..."), QWidget *parent = nullptr);
};

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBanner(const QString &message, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// Bottom padding of a scrollable page, as QiroBottomNavigationMetrics gives
// it: from 900 wide the inset + 88 with a floating button (+ 16 without);
// narrower the inset + the bar (92) + 64 with a floating button + 16.
qreal scrollableBottomPadding(qreal windowWidth, bool hasFab, qreal bottomInset = 0);

class EmptyStateSliver : public QWidget {
    Q_OBJECT
public:
    EmptyStateSliver(EmptyStateSliverOptions options, QWidget *parent = nullptr);
    qreal bottomPadding() const;
    QWidget *content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void updatePadding();
    EmptyStateSliverOptions o_;
    QWidget *content_;
};

class EmptyStateScrollable : public QScrollArea {
    Q_OBJECT
public:
    EmptyStateScrollable(QWidget *child, qreal bottomPadding, QWidget *parent = nullptr);
    // The least height of the content box: the view's height minus the bottom padding.
    int minContentHeight() const;
    QWidget *child() const { return child_; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *child_;
    QWidget *box_;
    qreal bottom_;
};

} // namespace qiro::app
