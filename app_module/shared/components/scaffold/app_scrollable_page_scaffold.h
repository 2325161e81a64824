#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace qiro::app {

class QiroRefreshIndicator;
class StatusBarSafeZone;

// The frame of list and hub pages: one scroll view that starts with the page
// header and continues with the content, centred at most 1440 wide, with
// pull-to-refresh, load-more near the end, the action button and a bottom
// gap that keeps the last content clear of the bottom navigation.
class AppScrollablePageScaffold : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QWidget *header = nullptr;
        QList<QWidget *> slivers;
        QWidget *child = nullptr; // used when `slivers` is empty
        std::function<QCoro::Task<void>()> onRefresh;
        std::function<void()> onLoadMore;
        QWidget *floatingActionButton = nullptr;
        bool fabAtStartFloat = false; // the start-float location instead of the end
        bool reserveBottomNavigation = false;
        bool fillsViewport = false;
    };

    static constexpr int kMaxWidth = 1440;
    static constexpr int kLoadMoreZone = 200;

    explicit AppScrollablePageScaffold(Params params, QWidget *parent = nullptr);

    QScrollArea *scrollArea() const { return scroll_; }
    QiroRefreshIndicator *refreshIndicator() const { return indicator_; }
    QWidget *header() const { return p_.header; }
    // The bottom gap for the current window (0 with fillsViewport).
    double bottomGap() const;
    int sideInset() const { return side_; }
    static int sideInsetFor(int width) { return width > kMaxWidth ? (width - kMaxWidth) / 2 : 0; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void relayout();

    Params p_;
    QScrollArea *scroll_ = nullptr;
    QiroRefreshIndicator *indicator_ = nullptr;
    StatusBarSafeZone *safeZone_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    QWidget *gap_ = nullptr;
    int side_ = 0;
};

} // namespace qiro::app
