#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>
#include <functional>

class QVariantAnimation;

namespace qiro::app {

// The pager of the four hubs on narrow windows: dragged sideways by the
// user, moved by code by the shell. Hubs are built the first time they show
// and kept afterwards; only the one or two pages of a transition are shown.
class HubSwipeContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 4;
    using PageFactory = std::function<QWidget *(int index)>;

    HubSwipeContainer(int currentIndex, PageFactory pages, std::function<void(int)> onPageChanged,
                      QWidget *parent = nullptr);
    ~HubSwipeContainer() override;

    // The shell wants another hub shown: animated while tickers run, else at once.
    void setCurrentIndex(int index);
    // Moves at once, without calling onPageChanged.
    void jumpToTab(int index);
    // Moves with an animation and calls onPageChanged once it settles.
    void animateToTab(int index);
    // Animations run only while enabled (the shell turns them off under a page).
    void setTickersEnabled(bool enabled) { tickers_ = enabled; }

    // The drag handlers (local x positions, velocity in pixels per second).
    void onDragStart(qreal x);
    void onDragUpdate(qreal x);
    void onDragEnd(qreal velocityX);
    void onDragCancel();

    int currentPage() const { return currentPage_; }
    int fromPage() const { return fromPage_; }
    int toPage() const { return toPage_; }
    bool isTransitioning() const { return isTransitioning_; }
    bool isSettling() const { return isSettling_; }
    bool isDragging() const { return isDragging_; }
    qreal progress() const { return progress_; }
    const QSet<int> &visitedPages() const { return visited_; }
    QWidget *page(int index) const;
    // The duration of the last animation started, in ms.
    int lastAnimationMs() const { return lastAnimationMs_; }

    static int commitDurationMs(qreal t);
    static int returnDurationMs(qreal t);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensurePage(int index);
    void layoutSlots();
    void setProgress(qreal t);
    void animateTo(qreal target, int ms, std::function<void()> done);
    void settle(int page);
    void cancel();
    qreal directionSign() const;

    PageFactory factory_;
    std::function<void(int)> onPageChanged_;
    std::array<QPointer<QWidget>, kCount> slots_{};
    QSet<int> visited_;
    int given_;
    int currentPage_, fromPage_, toPage_;
    bool isTransitioning_ = false;
    bool isSettling_ = false;
    bool isDragging_ = false;
    bool tickers_ = true;
    int gestureGeneration_ = 0;
    qreal dragStartX_ = 0;
    qreal progress_ = 0;
    int lastAnimationMs_ = 0;
    QVariantAnimation *ctrl_;
    // Pointer tracking for drags that start on a page's children.
    bool pressed_ = false;
    QPointF pressPos_;
    qreal lastX_ = 0;
    qint64 lastT_ = 0;
    qreal velocity_ = 0;
    QElapsedTimer clock_;
};

} // namespace qiro::app
