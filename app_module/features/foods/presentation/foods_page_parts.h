/*
 * Gives the foods screens one set of small helpers and the includes they have in common. Sources
 * here open the namespace with a using directive, so a name added to it can clash with theirs.
 */
#pragma once

// What the foods list, its filter sheet and the food form share.

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_typography.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_branch_overrides_section.h"
#include "features/foods/presentation/food_inventory_section.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/state/ai_categorisation_poll.h"
#include "features/foods/state/food_form_state.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/themed_label.h"

#include "shared/widgets/section_cards.h"

namespace qiro::app::foods_page_parts {

using Json = common::json::Json;

// The key the list page hands to its permission checks, for viewing as well as managing.
const QString kMenus = QStringLiteral("menus");

// The label has no parent until the caller adds it to a layout. Wrapping is on, so long text grows
// in height.
inline ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

// Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null, so
// callers test it first, as setAvailability() does.
inline bool isOfflineQueued(const std::exception_ptr &e) {
    try {
        std::rethrow_exception(e);
    } catch (const OfflineSyncQueuedException &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace qiro::app::foods_page_parts
