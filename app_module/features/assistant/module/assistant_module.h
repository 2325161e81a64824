#pragma once

// The assistant: the chat's conversation for the app's life, its sheet and
// the floating button over the shell's pages for users who may use it
// ("ai.access"; owners and administrators always may), and the enhance sheet
// of a food's photo.

#include "features/assistant/presentation/ai_enhance_sheet.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace qiro::app {
class AppRouteTable;
class AppServices;
class FoodsModule;
} // namespace qiro::app

namespace qiro::app::assistant {

class AiChatNotifier;
class AiChatRepository;
class AiImageRepository;
class AiImageTemplates;

class AssistantModule {
public:
    // Also gives the food form its picture enhancement.
    static std::unique_ptr<AssistantModule> install(AppServices &app, FoodsModule &foods);
    ~AssistantModule();
    AssistantModule(const AssistantModule &) = delete;
    AssistantModule &operator=(const AssistantModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    AiChatNotifier &chat() const { return *chat_; }
    AiImageTemplates &imageTemplates() const { return *templates_; }
    // Whether the signed-in user may use the assistant.
    bool hasAccess() const;
    QCoro::Task<void> showChat(QWidget *context);
    QCoro::Task<std::optional<AiImageEnhancementOutcome>> showEnhance(QWidget *context, FoodAiEnhanceRequest request);
    // The floating button (hidden while the user may not use the assistant).
    QWidget *newFloatingButton(QWidget *parent);

private:
    explicit AssistantModule(AppServices &app);

    AppServices &app_;
    FoodsModule *foods_ = nullptr; // the food form the chat's cards open
    std::unique_ptr<AiChatRepository> chatRepo_;
    std::unique_ptr<AiImageRepository> imageRepo_;
    std::unique_ptr<AiChatNotifier> chat_;
    std::unique_ptr<AiImageTemplates> templates_;
};

} // namespace qiro::app::assistant
