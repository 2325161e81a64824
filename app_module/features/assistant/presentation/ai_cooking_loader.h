#pragma once

// The chef at the stove shown while the cloud enhances a photo.

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app::assistant {

// A chef at the stove, six frames drawn here, changing every 850 ms.
class AiCookingLoader : public QWidget {
    Q_OBJECT
public:
    AiCookingLoader(const QString &message, common::Clock &clock, QWidget *parent = nullptr);
    ~AiCookingLoader() override;
    int frameIndex() const { return frame_; }
    static QImage chefFrame(int index, int size, bool dark);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString message_;
    common::Clock &clock_;
    std::unique_ptr<common::Timer> frames_;
    std::unique_ptr<common::Timer> dots_;
    // Redraws the pulse, the stars and a frame's cross-fade.
    std::unique_ptr<common::Timer> motion_;
    std::chrono::steady_clock::time_point started_, frameChangedAt_;
    int frame_ = 0;
    int previousFrame_ = 0;
    int dotCount_ = 1;
    QList<QImage> cache_[2];
};

} // namespace qiro::app::assistant
