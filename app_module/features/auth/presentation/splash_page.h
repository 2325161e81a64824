#pragma once

#include "features/auth/presentation/auth_page_context.h"

#include <QWidget>

#include <chrono>
#include <memory>

namespace qiro::common {
class Timer;
}

namespace qiro::app {

// The page of "/": a short animated intro of the brand logo while the app
// warms up, then the splash is marked completed (after the 1500 ms intro, at
// the latest after 2500 ms); the route guards then move the user on. The
// animation runs on the page's clock, so tests drive it in virtual time.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIntroMs = 1500;
    static constexpr int kSafetyMs = 2500;
    static constexpr int kFloatMs = 3200;
    static constexpr int kPulseMs = 2600;
    static constexpr int kLongPressMs = 500;

    // Every animated value at one moment of the page's life.
    struct Frame {
        qreal progress = 0;    // the intro, 0..1
        qreal logoFade = 0;    // 0..1 over the first 255 ms
        qreal logoScale = 1;   // a dip to 0.88 and back between 495 and 945 ms
        qreal bloom = 1;       // the teal circle, 1 (whole page) to 0 (gone) between 195 and 945 ms
        qreal glowFade = 0;    // 0..1 over the first 225 ms
        qreal bottomFade = 0;  // the loader and version, 0..1 over the first 270 ms
        qreal floatOffset = 0; // 0 to -4.5 and back every 3200 ms
        qreal floatScale = 1;  // 1 to 1.015 and back
        qreal pulse = 0;       // the glow's breathing, 0..1 and back every 2600 ms
    };
    static Frame frameAt(std::chrono::milliseconds elapsed);

    explicit SplashPage(AuthPageContext context, QWidget *parent = nullptr);
    ~SplashPage() override;

    // "نسخه " and the version in Persian digits.
    static QString versionLabel(const QString &version);
    Frame currentFrame() const;
    QString shownVersion() const { return version_; }
    // Where the version label stands (its long press opens the developers' sheet).
    QRect versionRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void paintTeal(QPainter &p, qreal radius);
    void paintWave(QPainter &p, qreal bloom);
    void paintGlow(QPainter &p, qreal opacity, qreal pulse);
    void paintLogo(QPainter &p, const Frame &f, qreal radius);
    void paintBottom(QPainter &p, const Frame &f);
    // Marks the splash completed unless a breaking release holds the app.
    void complete();
    void showDevUpdateModal();

    AuthPageContext ctx_;
    QString version_;
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<common::Timer> ticker_;
    std::unique_ptr<common::Timer> longPress_;
};

} // namespace qiro::app
