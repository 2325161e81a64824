#pragma once

// The source and the generated photo split by a handle the user drags.

#include <QImage>
#include <QWidget>

#include <memory>

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app::assistant {

// The source and the generated picture split by a handle the user drags.
class AiBeforeAfterSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelFadeMs = 150;

    AiBeforeAfterSlider(QImage before, QUrl after, common::Clock &clock, QWidget *parent = nullptr);
    ~AiBeforeAfterSlider() override;
    qreal position() const { return position_; }
    void setPosition(qreal p);
    bool hasAfter() const { return !after_.isNull(); }
    // The generated picture is still on its way (a spinner turns over its side).
    bool isLoadingAfter() const { return loading_; }
    bool afterFailed() const { return afterFailed_; }
    // How much each corner label shows now (0 hidden .. 1 shown); they fade over kLabelFadeMs.
    qreal aiLabelOpacity() const { return aiLabel_; }
    qreal sourceLabelOpacity() const { return sourceLabel_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void tick();
    void animate();
    QImage before_;
    QImage after_;
    bool afterFailed_ = false;
    bool loading_ = false;
    bool hasUrl_ = false;
    // The generated picture covers most of the box at first.
    qreal position_ = 0.88;
    qreal aiLabel_ = 1;
    qreal sourceLabel_ = 0;
    common::Clock &clock_;
    std::unique_ptr<common::Timer> frames_;
    std::chrono::steady_clock::time_point started_, lastTick_;
};

} // namespace qiro::app::assistant
