#pragma once

// What the chat's widgets reach outside themselves.

#include <functional>

namespace qiro::common {
class Clock;
} // namespace qiro::common

namespace qiro::app {
class InteractionTracker;
class UrlLauncher;
} // namespace qiro::app

namespace qiro::app::assistant {

// What the chat's widgets reach outside themselves.
struct AiChatViewDeps {
    common::Clock &clock;
    UrlLauncher *urlLauncher = nullptr;
    // Opens a food's edit form (the highlight card's shortcut); may be empty.
    std::function<void(const QString &foodId)> openFood;
    // Where the charts report being seen and touched; may be null.
    InteractionTracker *tracker = nullptr;
};

} // namespace qiro::app::assistant
