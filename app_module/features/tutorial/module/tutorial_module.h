#pragma once

// The guided tutorial: its files, each user's progress, the controller and
// the page views that start a tutorial. The tutorial is switched off in this
// build (nothing starts or shows), but progress and its reset work.

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace qiro::app {
class AppServices;
class TutorialHost;
class UiModalObserver;
} // namespace qiro::app

namespace qiro::app::tutorial {

struct TutorialConfig;
class TutorialController;
class TutorialOverlayHost;
class TutorialRemoteApi;
class TutorialRepository;

class TutorialModule {
public:
    // `enabled` overrides the build's switch (tests); empty: off.
    static std::unique_ptr<TutorialModule> install(AppServices &app, std::function<bool()> enabled = {});
    ~TutorialModule();
    TutorialModule(const TutorialModule &) = delete;
    TutorialModule &operator=(const TutorialModule &) = delete;

    static bool enabledByDefault() { return false; }

    TutorialRepository &repository() const { return *repository_; }
    TutorialController &controller() const { return *controller_; }
    // Every tutorial's files, read once.
    const QList<TutorialConfig> &allConfigs() const;
    // Forgets every tutorial and step this user completed, here and in the
    // cloud: each tutorial is offered again.
    QCoro::Task<void> resetAllTutorials();
    // Forgets that these tutorials were completed, here and on the cloud.
    QCoro::Task<void> resetTutorials(QStringList ids);
    // The controller as the presentation queue starts tutorials through it.
    TutorialHost &host() const;
    // Lays the overlay over `area` while a tutorial runs.
    void attachOverlay(QWidget *area, UiModalObserver *modals = nullptr);
    TutorialOverlayHost *overlayHost() const { return overlayHost_; }

private:
    explicit TutorialModule(AppServices &app);

    AppServices &app_;
    std::function<bool()> enabled_;
    std::unique_ptr<TutorialRemoteApi> remote_;
    std::unique_ptr<TutorialRepository> repository_;
    std::unique_ptr<TutorialController> controller_;
    mutable std::unique_ptr<QList<TutorialConfig>> configs_;
    TutorialOverlayHost *overlayHost_ = nullptr;
};

} // namespace qiro::app::tutorial
