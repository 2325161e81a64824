#pragma once

// The cards of the actions the assistant ran: each outcome with its result cards, several as a chain.

#include "features/assistant/data/ai_chat_models.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"

#include <QWidget>

namespace qiro::app::assistant {

// One executed action, with its outcome and result cards; several as a chain.
QWidget *buildDependencyChain(const QList<AiExecutedAction> &actions, const AiChatViewDeps &deps, QWidget *parent);
QWidget *buildActionCard(const AiExecutedAction &action, const AiChatViewDeps &deps, QWidget *parent);

} // namespace qiro::app::assistant
