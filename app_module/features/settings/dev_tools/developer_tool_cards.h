#pragma once

// The settings page's two developer cards over `DeveloperTools`: sample
// notifications, and the update controller's mock states with the update
// screens opened on them.

#include "shared/widgets/app_card.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;

namespace qiro::app {
class AppButton;
class AppSelectableChip;
class MandatoryUpdateSplash;
enum class AppUpdateStatus;
} // namespace qiro::app

namespace qiro::app::settings {

class DeveloperTools;

// Both cards, the notification card first; none unless the run is a development one.
QWidget *buildDeveloperToolCards(DeveloperTools *tools, QWidget *parent);

// The previews the update card and the splash's developer sheet both open: a
// mock optional release with the update sheet on it, and a mock breaking
// release with the mandatory screen over `context`'s window (the mock goes
// when the screen does).
void previewOptionalUpdate(DeveloperTools &tools);
void previewMandatoryUpdate(DeveloperTools &tools, QWidget *context);

class NotificationSimulationCard : public AppCard {
    Q_OBJECT
public:
    NotificationSimulationCard(DeveloperTools &tools, QWidget *parent = nullptr);

    void triggerInstantSystemNotification();
    void triggerDelayedSystemNotification();
    void testPermissionPrompt();
    void testSoundOnly();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fitLabels();
    QCoro::Task<bool> permissionStep(QString title, QString message);

    DeveloperTools &tools_;
    QList<AppSelectableChip *> chips_;
    AppButton *instant_ = nullptr;
    AppButton *delayed_ = nullptr;
    AppButton *permission_ = nullptr;
    AppButton *sound_ = nullptr;
};

class AppUpdateSimulationCard : public AppCard {
    Q_OBJECT
public:
    AppUpdateSimulationCard(DeveloperTools &tools, QWidget *parent = nullptr);

    void simulateReadyBanner();
    void previewOptionalBottomSheet();
    void previewMandatorySplash();
    void simulateDownload(bool failure);
    void resetUpdateState();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    DeveloperTools &tools_;
    QLabel *status_ = nullptr;
    QLabel *progress_ = nullptr;
    AppButton *download_ = nullptr;
    AppButton *failure_ = nullptr;
};

// The mandatory update screen shown as a preview over the window, with a way out.
class MandatoryUpdatePreview : public QWidget {
    Q_OBJECT
public:
    MandatoryUpdatePreview(DeveloperTools &tools, QWidget *parent = nullptr);
    MandatoryUpdateSplash *splash() const { return splash_; }

signals:
    void exitRequested();

private:
    MandatoryUpdateSplash *splash_ = nullptr;
};

} // namespace qiro::app::settings
