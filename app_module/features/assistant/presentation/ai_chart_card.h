#pragma once

// The chart card of an action the assistant ran.

#include "features/assistant/data/ai_chat_models.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"

#include <QWidget>

namespace qiro::app {
struct ThemeData;
} // namespace qiro::app

namespace qiro::app::assistant {

// A chart entry's colour in the given theme: its token (exact), else the palette's colour for its place.
QColor aiChartColour(const ThemeData &theme, const QString &token, int index);
struct AiChartAnimation {
    static constexpr int kDurationMs = 150;
};
QWidget *buildChartCard(const AiExecutedAction &action, const AiChatViewDeps &deps, QWidget *parent);

} // namespace qiro::app::assistant
