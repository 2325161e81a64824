#include "features/assistant/module/assistant_module.h"

#include "core/ui_presentation/modal_observer.h"
#include "core/ui_presentation/presentation_queue.h"
#include "core/ui_presentation/router.h"

#include "common/async/spawn.h"
#include "core/networking/foundation_providers.h"
#include "features/assistant/data/ai_chat_repository.h"
#include "features/assistant/data/ai_image_repository.h"
#include "features/assistant/presentation/ai_chat_sheet.h"
#include "features/assistant/state/ai_chat_notifier.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/foods/module/foods_module.h"
#include "features/foods/presentation/foods_pages.h"

#include <QPointer>

#include <functional>

namespace qiro::app::assistant {

namespace {

// The form's result is not needed here: the food's lists follow its own writes.
QCoro::Task<void> openFoodForm(FoodsModule *foods, QPointer<QWidget> host, QString foodId) {
    if (!foods || !host) co_return;
    (void)co_await foods->showFoodForm(host, foodId);
}

} // namespace

AssistantModule::AssistantModule(AppServices &app) : app_(app) {}

std::unique_ptr<AssistantModule> AssistantModule::install(AppServices &app, FoodsModule &foods) {
    std::unique_ptr<AssistantModule> m(new AssistantModule(app));
    m->foods_ = &foods;
    m->chatRepo_ = std::make_unique<AiChatRepository>(app.cloud().apiClient());
    m->imageRepo_ = std::make_unique<AiImageRepository>(app.cloud().apiClient());
    m->chat_ = std::make_unique<AiChatNotifier>(AiChatNotifier::Deps{
        *m->chatRepo_, &app.cloud().cacheInvalidation(), &app.interactionTracker(), &app.undoDeleteManager()});
    m->templates_ = std::make_unique<AiImageTemplates>(*m->imageRepo_);
    // The account reset leaves no conversation of the previous account.
    auto &afterReset = app.localAccountData().hooks().afterReset;
    afterReset = [chat = QPointer<AiChatNotifier>(m->chat_.get()), rest = afterReset] {
        if (chat) chat->forgetAccount();
        if (rest) rest();
    };
    AssistantModule *self = m.get();
    foods.setImageEnhancer(
        [self](QWidget *context, FoodImageEnhanceRequest request) -> QCoro::Task<std::optional<EnhancedFoodImage>> {
            FoodAiEnhanceRequest asked;
            asked.foodId = request.foodId;
            asked.foodName = request.foodName;
            if (!request.bytes.isEmpty()) asked.sourceImageBytes = request.bytes;
            asked.sourceStagedUploadId = request.stagedUploadId;
            asked.sourceImageUrl = request.url;
            const std::optional<AiImageEnhancementOutcome> outcome = co_await self->showEnhance(context, asked);
            if (!outcome) co_return std::nullopt;
            co_return EnhancedFoodImage{outcome->imageUrl, outcome->stagedId,
                                        outcome->action == AiImageEnhancementAction::replaceMain};
        });
    return m;
}

AssistantModule::~AssistantModule() = default;

bool AssistantModule::hasAccess() const {
    return app_.vendorContext().state().hasPermission(QStringLiteral("ai.access"));
}

QCoro::Task<void> AssistantModule::showChat(QWidget *context) {
    // The highlight and the food cards open the food's form in its full-screen
    // sheet over the chat; the chat stays open beneath it.
    FoodsModule *foods = foods_;
    QPointer<QWidget> host(context);
    const std::function<void(const QString &)> openFood = [foods, host](const QString &foodId) {
        if (!foods || !host) return;
        common::spawn(openFoodForm(foods, host, foodId), QStringLiteral("assistant food form"));
    };
    AiChatViewDeps view{app_.clock(), &app_.urlLauncher(), openFood, &app_.interactionTracker()};
    AiChatSheetDeps deps{*chat_, view, &app_.interactionTracker()};
    co_await AiChatSheet::show(context, deps);
}

QCoro::Task<std::optional<AiImageEnhancementOutcome>> AssistantModule::showEnhance(QWidget *context,
                                                                                   FoodAiEnhanceRequest request) {
    FoodAiEnhanceDeps deps{*templates_, app_.clock(), &app_.interactionTracker()};
    co_return co_await FoodAiEnhanceSheet::show(context, deps, request);
}

QWidget *AssistantModule::newFloatingButton(QWidget *parent) {
    auto *button = new AiFloatingActionButton(parent);
    QPointer<AiFloatingActionButton> guard(button);
    // Off while the chat or another modal route is open: the button would stand over it, undimmed.
    UiModalObserver &modals = app_.presentationQueue().modalObserver();
    const std::function<void()> follow = [this, guard, &modals] {
        if (guard)
            guard->setProperty("assistantAllowed",
                               hasAccess() && !guard->property("chatOpen").toBool() && !modals.hasActiveModalRoute());
    };
    follow();
    QObject::connect(&app_.vendorContext(), &StateBase::changed, button, follow);
    QObject::connect(&modals, &StateBase::changed, button, follow);
    QObject::connect(button, &QAbstractButton::clicked, button, [this, guard, follow] {
        if (!guard) return;
        guard->setProperty("chatOpen", true);
        follow();
        common::spawn(
            [](AssistantModule *self, QPointer<AiFloatingActionButton> fab,
               std::function<void()> after) -> QCoro::Task<void> {
                co_await self->showChat(fab->window());
                if (!fab) co_return;
                fab->setProperty("chatOpen", false);
                after();
            }(this, guard, follow),
            QStringLiteral("assistant.open_chat"));
    });
    return button;
}

void AssistantModule::installRoutes(AppRouteTable &routes) {
    routes.shell()->assistantButton = [this](QWidget *parent) { return newFloatingButton(parent); };
}

} // namespace qiro::app::assistant
