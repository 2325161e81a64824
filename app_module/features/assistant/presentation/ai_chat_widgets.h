#pragma once

// What one chat message shows: the bubble with its typed-out Markdown or the thinking dots, and under a finished reply the cards of the actions the assistant ran, the confirmation card of a proposed menu link and the follow-up chips.

#include "features/assistant/presentation/ai_action_cards.h"
#include "features/assistant/presentation/ai_chart_card.h"
#include "features/assistant/presentation/ai_chat_bubble.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"
#include "features/assistant/presentation/ai_follow_up_chips.h"
#include "features/assistant/presentation/ai_in_chat_confirmation_card.h"
#include "features/assistant/presentation/ai_markdown_view.h"
#include "features/assistant/presentation/ai_thinking_dots.h"
#include "features/assistant/presentation/ai_typewriter_markdown.h"
