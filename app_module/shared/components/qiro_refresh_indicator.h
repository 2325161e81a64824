#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QVariantAnimation;

namespace qiro::app {

// Pull-to-refresh around a scrolling body. On a desktop the pull is a wheel
// (or touchpad) push past the top of the body, or F5; the spinner stays until
// the refresh task ends. Only one refresh runs at a time.
class QiroRefreshIndicator : public QWidget {
    Q_OBJECT
public:
    // How far a push past the top has to go, in wheel units (two notches).
    static constexpr int kPullThreshold = 240;

    QiroRefreshIndicator(std::function<QCoro::Task<void>()> onRefresh, QWidget *parent = nullptr);

    void setDisplacement(int d) { displacement_ = d; }
    void setStrokeWidth(qreal w) { strokeWidth_ = w; }
    void setEdgeOffset(int o) { edgeOffset_ = o; }
    int displacement() const { return displacement_; }
    qreal strokeWidth() const { return strokeWidth_; }
    int edgeOffset() const { return edgeOffset_; }

    // Replaces the body; a scroll area keeps the scroll offset of the old one.
    void setChild(QWidget *child);
    QWidget *child() const { return child_; }

    // Runs the refresh as a pull would; completes when it has ended (at once
    // when one is already running).
    QCoro::Task<void> refresh();
    bool isRefreshing() const { return refreshing_; }

signals:
    void refreshingChanged(bool refreshing);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    class Spinner;
    void watch(QWidget *w);
    QAbstractScrollArea *scrollArea() const;
    void placeSpinner();

    std::function<QCoro::Task<void>()> onRefresh_;
    QPointer<QWidget> child_;
    Spinner *spinner_;
    int displacement_ = 40;
    qreal strokeWidth_ = 2.6;
    int edgeOffset_ = 0;
    bool refreshing_ = false;
    int pull_ = 0;
    QElapsedTimer lastPull_;
};

} // namespace qiro::app
