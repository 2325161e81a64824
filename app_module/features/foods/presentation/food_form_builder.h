/*
 * Declares the one object that the form's build steps pass through: inputs are set first, each
 * step leaves its widgets in the fields, and later steps read them from there. The fields are
 * therefore also the order of work, since a step that reads a pointer needs the step that sets it
 * to have run. Widgets are held as plain pointers and belong to their Qt parents, not to this
 * struct. Callbacks made by the steps shown copy what they need, so they don't depend on the
 * builder staying alive.
 */
#pragma once

// The food form's sheet while it is built: the inputs and the widgets its screens share,
// each screen built in a file of its own.

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/network_online_notifier.h"
#include "core/platform/media/image_picker.h"
#include "core/state/paged_list.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_branch_overrides_section.h"
#include "features/foods/presentation/food_form_page.h"
#include "features/foods/presentation/food_image_gallery_picker.h"
#include "features/foods/presentation/food_inventory_section.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/presentation/food_unavailability_section.h"
#include "features/foods/presentation/foods_page_parts.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/foods/state/ai_categorisation_poll.h"
#include "features/foods/state/food_form_state.h"
#include "features/foods/state/toman_amount.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_cards.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using namespace foods_page_parts;

// An aggregate without a constructor: its maker fills in the inputs, and state in particular has
// no default value.
struct FoodFormBuilder {
    // A tile on the advanced screen and the slot its chip goes in.
    struct NavTile {
        // Both pointers are null for a tile that was not built, as happens to the unavailability
        // tile of a new food.
        AppCard *card = nullptr;
        QHBoxLayout *chipSlot = nullptr;
    };

    FoodsPageDeps deps;
    // Not owned, and must be set before any step that reads it. Handlers capture this pointer, and
    // those that wait on a request guard it with a QPointer.
    FoodFormState *state;
    std::vector<Json> categories, tags, modifierGroups;
    std::optional<FoodVenueLists> venues;
    bool tagsFailed = false, groupsFailed = false;
    // manage enables editing of the categories: without it their chips have no remove button and
    // the select's trigger is disabled. editing means an existing food and adds the unavailability
    // tile.
    bool manage = false, editing = false;
    // Makes buildCategories hide the select and the chips and show an error label, while the ids
    // in the state stay as they are.
    bool categoriesFailed = false;

    // The first screen.
    QWidget *essential = nullptr;
    FoodImageGalleryPicker *gallery = nullptr;
    VenueSelectorField *venueField = nullptr;
    AppTextField *name = nullptr, *price = nullptr, *prep = nullptr, *description = nullptr;
    AppSelectInputField *status = nullptr;
    // May be null, in which case wireAiDraft connects nothing.
    QPushButton *aiWrite = nullptr;
    ThemedLabel *counter = nullptr;
    QWidget *catBox = nullptr;
    SearchSelect *categorySelect = nullptr;
    // Two levels to check: the pointer is null until buildCategories runs, and the function inside
    // is emptied when the chip box is destroyed. Test the inner function before calling it.
    std::shared_ptr<std::function<void()>> renderCategoryChips;
    // Builds the list anew from the state's category names on each call, so it includes names
    // added since the form opened.
    std::function<QList<SearchSelectItem>()> categoryItems;
    AppButton *advanced = nullptr, *statistics = nullptr, *deleteButton = nullptr;
    AppDangerZoneSection *dangerZone = nullptr;
    // The advanced screen.
    QWidget *advancedBody = nullptr;
    NavTile unavailabilityTile, inventoryTile, dietaryTile, modifiersTile, branchesTile;
    // The tags and modifier groups screens; their buttons are out of reach while a save runs.
    QWidget *tagsBody = nullptr, *groupsBody = nullptr;
    // Fill this before wireAiDraft, which copies it into its click handler; tags added afterwards
    // are not matched against suggestions.
    std::vector<FoodFormChoice> tagChoices;
    QList<QPair<QString, DietaryTagPill *>> pills;
    QList<AppButton *> choiceButtons;
    // Set once the sheet is made.
    QiroBottomSheet *sheet = nullptr;
    // Becomes null by itself when the section is deleted, unlike the plain pointers above.
    QPointer<FoodInventorySection> inventory;
    // Null until wireAiDraft runs, then true while a request for the description is out.
    std::shared_ptr<bool> drafting;

    void buildEssential();
    // Appends to the caller's column, so the place of the categories among the other fields
    // depends on when this is called.
    void buildCategories(QVBoxLayout *col);
    void buildAdvanced();
    void buildTags();
    void buildModifiers();
    // Needs sheet to be set, as it serves as the connection's context and the parent of the
    // toasts.
    void wireAiDraft();
    std::shared_ptr<std::function<void()>> galleryRenderer();
    std::function<void()> saveAction();
    void wireDelete();
};

} // namespace qiro::app
