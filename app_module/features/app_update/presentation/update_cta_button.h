#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace qiro::app {

class AppUpdateNotifier;
class UpdateOverlayHost;

enum class TelegramUpdateCtaVariant { mobileBottomDock, desktopSidebar };

// "mobileBottomDock" or "desktopSidebar": part of the usage-event ids.
QString telegramUpdateCtaVariantName(TelegramUpdateCtaVariant variant);

// The call to install a downloaded update: a gradient bar that exists only
// while an update is ready to install, under the narrow window's bottom bar
// or at the foot of the wide window's side bar. One tap installs it; a soft
// light sweeps across it when a version is first shown and on mouse entry.
class TelegramUpdateCtaButton : public QWidget {
    Q_OBJECT
public:
    TelegramUpdateCtaButton(AppUpdateNotifier &notifier, TelegramUpdateCtaVariant variant, QWidget *parent = nullptr);
    ~TelegramUpdateCtaButton() override;

    TelegramUpdateCtaVariant variant() const { return variant_; }
    QString label() const;
    bool isInstalling() const;
    // The sweep's position, 0 to 1 (0 or 1: not painted).
    qreal sheenValue() const;
    bool isHovered() const { return hovered_; }
    // How far the gradient has swapped its ends for the hover: 0 at rest, 1 hovered.
    qreal hoverMix() const;
    QSize sizeHint() const override;

signals:
    // The installation could not start: the controller's message, for a toast.
    void installFailed(const QString &message);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void sync();
    void tellOverlay();
    void triggerSheenIfAllowed();
    // From where the swap stands, towards the hover state just set.
    void animateHover(qreal from);
    void triggerInstall();
    int barHeight() const;

    AppUpdateNotifier &notifier_;
    TelegramUpdateCtaVariant variant_;
    QVariantAnimation sheen_;
    QVariantAnimation spin_;
    QVariantAnimation swap_; // the hover's gradient swap, 180 ms
    bool hovered_ = false;
    QString announced_; // the version whose view was recorded and sheen played
    QPointer<UpdateOverlayHost> overlay_;
};

} // namespace qiro::app
