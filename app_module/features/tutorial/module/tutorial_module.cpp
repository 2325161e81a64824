#include "features/tutorial/module/tutorial_module.h"

#include "common/async/spawn.h"
#include "core/networking/foundation_providers.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tutorial/data/tutorial_config.h"
#include "features/tutorial/data/tutorial_progress.h"
#include "features/tutorial/presentation/tutorial_overlay.h"
#include "features/tutorial/state/tutorial_controller.h"
#include "shared/components/navigation/tutorial_target.h"

#include <QPointer>

namespace qiro::app::tutorial {

TutorialModule::TutorialModule(AppServices &app) : app_(app) {}

std::unique_ptr<TutorialModule> TutorialModule::install(AppServices &app, std::function<bool()> enabled) {
    std::unique_ptr<TutorialModule> m(new TutorialModule(app));
    m->enabled_ = enabled ? std::move(enabled) : [] { return enabledByDefault(); };
    m->remote_ = std::make_unique<TutorialRemoteApi>(app.cloud().apiClient());
    AuthController *auth = &app.authController();
    m->repository_ =
        std::make_unique<TutorialRepository>(*m->remote_, app.sharedPreferences(), [auth]() -> std::optional<QString> {
            const auto &session = auth->session();
            if (!session || !session->user) return std::nullopt;
            return session->user->id;
        });
    TutorialModule *self = m.get();
    VendorContextController *context = &app.vendorContext();
    TutorialController::Deps deps;
    deps.enabled = [self] { return self->enabled_(); };
    deps.repository = [self]() -> TutorialRepository & { return *self->repository_; };
    deps.context = [context]() -> const VendorContextState & { return context->state(); };
    // With the switch off no file is read.
    deps.configs = [self] { return self->enabled_() ? self->allConfigs() : QList<TutorialConfig>{}; };
    m->controller_ = std::make_unique<TutorialController>(std::move(deps));
    TutorialController *controller = m->controller_.get();
    app.tutorialKeys().setTutorialsEnabled([self] { return self->enabled_(); });
    UiPresentationQueue *queue = &app.presentationQueue();
    QObject::connect(&app.tutorialKeys(), &TutorialKeyRegistry::pageViewed, controller,
                     [controller, queue](const QString &path, QWidget *page) {
                         if (!controller->isTutorialEnabled()) return;
                         QPointer<QWidget> context(page);
                         common::spawn(
                             [controller, queue, path, context]() -> QCoro::Task<void> {
                                 const QString route = path;
                                 co_await controller->evaluatePageView(route, *queue, context.data());
                             },
                             QStringLiteral("tutorial page view"));
                     });
    // Each sign-in starts from the user's own progress; a sign-out forgets it here.
    auto lastUser = std::make_shared<std::optional<QString>>();
    QObject::connect(auth, &StateBase::changed, controller, [self, auth, lastUser] {
        const auto &session = auth->session();
        const std::optional<QString> user = session && session->user ? session->user->id : std::nullopt;
        if (user == *lastUser) return;
        *lastUser = user;
        if (!user) {
            self->repository_->clearSession();
            if (self->controller_->isActive()) self->controller_->dismissWithoutSaving();
            return;
        }
        common::spawn(self->controller_->initialize(user), QStringLiteral("tutorial progress"));
    });
    return m;
}

TutorialModule::~TutorialModule() { app_.tutorialKeys().setTutorialsEnabled({}); }

const QList<TutorialConfig> &TutorialModule::allConfigs() const {
    if (!configs_) configs_ = std::make_unique<QList<TutorialConfig>>(TutorialConfigLoader().loadAllConfigs());
    return *configs_;
}

QCoro::Task<void> TutorialModule::resetAllTutorials() {
    QStringList ids;
    for (const TutorialConfig &c : allConfigs()) {
        ids << c.id;
        for (const TutorialStep &s : c.steps)
            ids << s.stepId;
    }
    co_await repository_->resetMultiple(ids);
}

QCoro::Task<void> TutorialModule::resetTutorials(QStringList ids) {
    co_await repository_->resetMultiple(std::move(ids));
}

TutorialHost &TutorialModule::host() const { return *controller_; }

void TutorialModule::attachOverlay(QWidget *area, UiModalObserver *modals) {
    if (overlayHost_ || !area) return;
    overlayHost_ = new TutorialOverlayHost(*controller_, app_.tutorialKeys(), app_.clock(), modals, area);
}

} // namespace qiro::app::tutorial
