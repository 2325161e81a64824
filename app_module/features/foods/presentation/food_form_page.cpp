/*
 * Opens the food form as a bottom sheet. It first reads the food and then the lists the form
 * offers; a failed read of the food stops at an error sheet with a retry, while the other reads
 * may fail and leave their part empty or marked. The form's state is then filled, and the
 * builder's screens are joined into one sheet whose widgets share that state. Edits flow from the
 * fields into the state, and a single sync function carries the state back to errors, chips,
 * titles and buttons. The sheet owns the state, and each wait is followed by a check that the
 * widgets still exist.
 */
#include "features/foods/presentation/food_form_page.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/presentation/food_form_builder.h"
#include "features/foods/presentation/foods_page_parts.h"
#include "features/foods/presentation/foods_pages.h"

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
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_branch_overrides_section.h"
#include "features/foods/presentation/food_image_gallery_picker.h"
#include "features/foods/presentation/food_inventory_section.h"
#include "features/foods/presentation/food_section_widgets.h"
#include "features/foods/presentation/food_unavailability_section.h"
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
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QFile>

#include "shared/utils/flow_layout.h"
#include "shared/widgets/section_cards.h"
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace qiro::app {

namespace {

// The field's message, drawn under it and read out by screen readers.
void showFieldError(AppTextField *field, const std::optional<QString> &error) {
    // No error clears both: the text under the field, and the description, which becomes empty.
    field->setErrorText(error);
    field->setAccessibleDescription(error.value_or(QString()));
}

} // namespace

// Reads everything the form needs one after the other, then builds the sheet and returns what it
// was closed with. The result is empty when the user may not see menus, when the calling widget
// disappears during a wait, or when the user gives up after a failed read.
QCoro::Task<std::optional<QVariant>> FoodFormPage::show(QWidget *context, FoodsPageDeps deps,
                                                        std::optional<QString> foodId,
                                                        std::optional<QString> categoryId, int initialScreen) {
    // Without the right to see the menus the host shows its notice; the food is not read.
    if (!deps.context.state().canView(kMenus)) co_return std::nullopt;
    // The caller's widget can be destroyed during any of the waits below, so it is held by a
    // guarded pointer and tested after each one.
    QPointer<QWidget> ctx(context);
    Json food;
    std::vector<Json> categories, tags;
    std::exception_ptr failure;
    // A food read in the last minutes opens at once; the cloud's answer follows into
    // the form while it is untouched, or into the form still to be built.
    struct FreshFood {
        // Holds an answer that comes before the form is built; the builder then prefers it to the
        // older copy.
        std::optional<Json> food;
        QPointer<FoodFormState> state;
    };
    // Shared by the backend's callback and the builder, because either may be the last to need it.
    // Once the form is closed the guarded state pointer is null again, and a late answer is just
    // stored here.
    auto fresh = std::make_shared<FreshFood>();
    const FoodsBackend::FreshFood onFresh = [fresh](const Json &newer) {
        if (fresh->state)
            fresh->state->refreshFrom(newer);
        else
            fresh->food = newer;
    };
    // A failed read shows its reason on a sheet of its own; its retry reads again.
    for (;;) {
        // Cleared for each round, or the error of the first try would still count after a
        // successful retry.
        failure = nullptr;
        try {
            // For a new food there is nothing to read: the first round ends without a failure and
            // food stays unset.
            if (foodId) {
                const QString id = *foodId;
                food = co_await deps.backend.getFoodForForm(id, onFresh);
            }
        } catch (const common::WaitAbandoned &) {
            // An abandoned wait is not a failed read. It is passed on to end the whole call; the
            // general handler below would turn it into an error sheet. The reads further down
            // follow the same rule.
            throw;
        } catch (...) {
            // C++ does not allow co_await inside a catch block, so the error is kept and its sheet
            // is opened after it.
            failure = std::current_exception();
        }
        if (!ctx) co_return std::nullopt;
        if (!failure) break;
        // Waits until the user decides. A retry goes round the loop again; anything else ends the
        // call without a form.
        const bool retry = co_await showLoadError(
            ctx, userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات")), deps.offline);
        if (!ctx || !retry) co_return std::nullopt;
    }
    // The choices are optional: without them the form still edits the food's own.
    bool tagsFailed = false, categoriesFailed = false;
    // From here on a failure no longer stops the form. The flag lets the screens tell "could not
    // be read" from a list that is really empty.
    try {
        categories = co_await deps.backend.listCategories();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        categoriesFailed = true;
    }
    if (!ctx) co_return std::nullopt;
    try {
        tags = co_await deps.backend.listDietaryTags();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        tagsFailed = true;
    }
    if (!ctx) co_return std::nullopt;
    std::vector<Json> groups;
    bool groupsFailed = false;
    // Without a source for the groups the list stays empty and groupsFailed stays false, so the
    // screen says that no group was found and shows no error.
    if (deps.modifierGroupChoices) {
        try {
            groups = co_await deps.modifierGroupChoices();
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            groupsFailed = true;
        }
        if (!ctx) co_return std::nullopt;
    }
    // The venues and their branches: without them the venue stays the food's own
    // and the branches screen offers to read them again.
    std::optional<FoodVenueLists> venues;
    // A missing source and a failed read end alike: venues has no value, and the form gets no
    // venue field.
    if (deps.venues) {
        try {
            venues = co_await deps.venues();
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
        if (!ctx) co_return std::nullopt;
    }
    // The food's stored settings per branch; unread, the save leaves them alone.
    Json overrides;
    // Kept apart from the data itself, since a food without branch settings also gives an answer
    // with nothing in it.
    bool overridesRead = false;
    if (foodId) {
        try {
            const QString id = *foodId;
            overrides = co_await deps.backend.getFoodBranchOverrides(id);
            overridesRead = true;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
        if (!ctx) co_return std::nullopt;
    }
    // Runs when the sheet is opened. It owns copies of all that was read, and sets up the state
    // before build() creates the fields that show it.
    auto builder = [deps, foodId, categoryId, food, categories, tags, groups, initialScreen, venues, overrides,
                    overridesRead, tagsFailed, groupsFailed, categoriesFailed, fresh]() -> QWidget * {
        auto *state = new FoodFormState(foodId, categoryId);
        // From now on the backend's newer answer goes straight into the form's state and no longer
        // into the holder.
        fresh->state = state;
        if (foodId) {
            // If the newer copy arrived while the lists were being read, the form starts from it
            // and not from the first one.
            state->populate(fresh->food.value_or(food));
            if (overridesRead)
                state->loadBranchOverrides(overrides);
            else
                state->branchOverridesKnown = false;
        }
        if (venues) {
            QStringList ids;
            for (const FoodVenueChoice &v : venues->selectable)
                ids << v.id;
            // Runs after populate(), so the state already holds the food's own venue when the
            // default is worked out.
            state->applyDefaultVenue(ids, deps.context.state().selectedVenueId);
        }
        QiroBottomSheet *sheet =
            build(deps, state, categories, tags, groups, venues, tagsFailed, groupsFailed, categoriesFailed);
        // The state was created without a parent. The sheet takes it over here, so both go away
        // together and the guarded pointers to the state become null.
        state->setParent(sheet);
        // Only the first screens are asked for by callers; a larger index starts at the inventory's.
        if (initialScreen > 0) sheet->setCurrentScreenIndex(std::min(initialScreen, 2));
        return sheet;
    };
    const QiroBottomSheetShowOptions options{true, true};
    co_return co_await QiroBottomSheet::show(ctx, builder, options);
}

// Shows why a read failed and returns true when the user asks for another try. While offline it
// shows the offline sheet first; if the connection returns, that sheet closes itself and the loop
// comes round to show the error with its retry button. Closing the sheet without a choice counts
// as giving up.
QCoro::Task<bool> FoodFormPage::showLoadError(QWidget *context, QString message, IsOfflineState *offline) {
    QPointer<QWidget> ctx(context);
    for (;;) {
        // Read anew in each round, as the connection may have changed since the last one. Without
        // an offline state the user counts as online.
        const bool isOffline = offline && offline->value();
        const std::function<QWidget *()> builder = [message, offline, isOffline]() -> QWidget * {
            auto *body = new QWidget;
            auto *col = new QVBoxLayout(body);
            col->setContentsMargins(0, 0, 0, 0);
            QiroBottomSheet::Params p;
            p.title = isOffline ? QStringLiteral("آفلاین") : QStringLiteral("خطا");
            p.body = body;
            auto *sheet = new QiroBottomSheet(std::move(p));
            if (isOffline) {
                body->setObjectName(QStringLiteral("food_form_offline"));
                sheet->setObjectName(QStringLiteral("food_form_offline_sheet"));
                // Closes with the same value as the retry button of the error sheet, so both lead
                // to a new read.
                col->addWidget(new AppOfflineIndicator([sheet] { sheet->closeWith(QVariant(true)); },
                                                       QStringLiteral("عدم اتصال به اینترنت"),
                                                       QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره "
                                                                      "تلاش کنید.")));
                // Back online the reason is shown with its retry.
                QObject::connect(offline, &StateBase::changed, sheet, [sheet, offline] {
                    // Closes with a text and not a bool, so that the loop can tell a returned
                    // connection from the user's wish to retry.
                    if (!offline->value()) sheet->closeWith(QVariant(QStringLiteral("online")));
                });
                return sheet;
            }
            body->setObjectName(QStringLiteral("food_form_load_error"));
            col->setSpacing(AppSpacing::lg);
            col->addStretch();
            col->addWidget(new ErrorBanner(message));
            auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::primary, AppIcon::none);
            retry->setObjectName(QStringLiteral("food_form_load_retry"));
            col->addWidget(retry, 0, Qt::AlignHCenter);
            col->addStretch();
            sheet->setObjectName(QStringLiteral("food_form_error_sheet"));
            QObject::connect(retry, &AppButton::clicked, sheet, [sheet] { sheet->closeWith(QVariant(true)); });
            return sheet;
        };
        const std::optional<QVariant> result = co_await QiroBottomSheet::show(ctx, builder);
        // No result means the sheet was dismissed without a choice.
        if (!ctx || !result) co_return false;
        if (result->typeId() == QMetaType::QString) continue; // online again: the error sheet
        // The type is tested before the value because toBool() converts: a non-empty text such as
        // "online" would also come out as true.
        co_return result->typeId() == QMetaType::Bool && result->toBool();
    }
}

// Puts the sheet together in a fixed order: the builder makes the bodies, these become screens
// with footers and chips, the sheet is created, and then the tiles, fields and buttons are
// connected. Some steps need the sheet and so have to come after it. The state stays the caller's,
// who makes the sheet its parent.
QiroBottomSheet *FoodFormPage::build(FoodsPageDeps deps, FoodFormState *state, std::vector<Json> categories,
                                     std::vector<Json> tags, std::vector<Json> modifierGroups,
                                     std::optional<FoodVenueLists> venues, bool tagsFailed, bool groupsFailed,
                                     bool categoriesFailed) {
    const bool manage = deps.context.state().canManage(kMenus);
    const bool editing = state->isEditing();
    for (const Json &c : categories)
        state->categoryNames.insert(lenient::textOr(c, "id"), lenient::textOr(c, "name"));

    using NavTile = FoodFormBuilder::NavTile;
    // The values are matched to the builder's members by position, so their order here has to
    // follow the order of declaration.
    FoodFormBuilder form{deps,   state,      categories,   tags,   modifierGroups,
                         venues, tagsFailed, groupsFailed, manage, editing};
    // Has to be set before buildEssential(), which builds the categories as one of its steps.
    form.categoriesFailed = categoriesFailed;
    form.buildEssential();
    form.buildAdvanced();
    form.buildTags();
    form.buildModifiers();
    // Copied out of the builder because the lambdas below live as long as the sheet, while the
    // builder ends with this function. The lists are copied here, after all four build steps, so
    // that they hold what those steps added.
    const auto essential = form.essential;
    const auto venueField = form.venueField;
    const auto name = form.name;
    const auto price = form.price;
    const auto prep = form.prep;
    const auto status = form.status;
    const auto aiWrite = form.aiWrite;
    const auto description = form.description;
    const auto counter = form.counter;
    const auto advanced = form.advanced;
    const auto statistics = form.statistics;
    const auto dangerZone = form.dangerZone;
    const auto catBox = form.catBox;
    const auto categorySelect = form.categorySelect;
    const auto renderCategoryChips = form.renderCategoryChips;
    const auto categoryItems = form.categoryItems;
    const auto advancedBody = form.advancedBody;
    const auto unavailabilityTile = form.unavailabilityTile;
    const auto inventoryTile = form.inventoryTile;
    const auto dietaryTile = form.dietaryTile;
    const auto modifiersTile = form.modifiersTile;
    const auto branchesTile = form.branchesTile;
    const auto tagsBody = form.tagsBody;
    const auto groupsBody = form.groupsBody;
    const auto pills = form.pills;
    const auto choiceButtons = form.choiceButtons;

    // ---- footer and sheet
    auto makeFooter = [manage](const QString &name) {
        // Returns the footer box along with its button, as the button still has to be listed for
        // sync and for the save action. A reader gets the same button and a note below it; sync
        // keeps that button disabled.
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(AppSpacing::xs);
        auto *save = new AppButton(QStringLiteral("ذخیره غذا"));
        save->setObjectName(name);
        save->setFullWidth(true);
        l->addWidget(save);
        if (!manage) {
            auto *note = label(QStringLiteral("شما دسترسی ویرایش ندارید"), 12, 400, roles::error);
            note->setAlignment(Qt::AlignCenter);
            l->addWidget(note);
        }
        return std::make_pair(box, save);
    };
    // Each screen gets a footer of its own, because a widget can sit in just one place.
    auto [footer0, save0] = makeFooter(QStringLiteral("food_form_save"));
    auto [footerA, saveA] = makeFooter(QStringLiteral("food_form_save_advanced"));
    auto [footer1, save1] = makeFooter(QStringLiteral("food_form_save_tags"));
    auto [footerG, saveG] = makeFooter(QStringLiteral("food_form_save_modifiers"));
    // Every save button has to be in this list: sync enables them and the save action is attached
    // by going through it. The optional screens below add theirs.
    QList<AppButton *> saveButtons{save0, saveA, save1, saveG};

    // A screen header's chip, the same as its tile's; renderTiles fills it.
    const auto makeChipSlot = [](QWidget *&holder) {
        // Hands back the layout for renderTiles and gives the widget around it to the caller, who
        // sets it as the screen's trailing part.
        holder = new QWidget;
        auto *slot = new QHBoxLayout(holder);
        slot->setContentsMargins(0, 0, 0, 0);
        return slot;
    };
    QWidget *essentialChip = nullptr, *unavailabilityChip = nullptr, *tagsChip = nullptr, *groupsChip = nullptr;
    QHBoxLayout *essentialChipSlot = makeChipSlot(essentialChip);
    QHBoxLayout *tagsChipSlot = makeChipSlot(tagsChip);
    QHBoxLayout *groupsChipSlot = makeChipSlot(groupsChip);
    // Stays null for a new food, which has no such screen; setChip then deletes the chip made for
    // it.
    QHBoxLayout *unavailabilityChipSlot = nullptr;

    QiroBottomSheet::Params p;
    QiroBottomSheetScreen s0;
    s0.title = editing ? QStringLiteral("ویرایش غذا") : QStringLiteral("افزودن غذا");
    const QString s0subtitle = editing ? QStringLiteral("ویرایش آیتم منو") : QStringLiteral("افزودن آیتم منو");
    s0.subtitle = s0subtitle;
    s0.body = essential;
    s0.footer = footer0;
    s0.trailing = essentialChip;
    QiroBottomSheetScreen sA;
    sA.title = QStringLiteral("تنظیمات پیشرفته");
    sA.subtitle =
        QStringLiteral("اتصال به انبار، برچسب‌ها، گزینه‌های انتخابی و شعب");
    sA.body = advancedBody;
    sA.footer = footerA;
    // These two have the fixed indexes 0 and 1. The screens after them depend on the food and on
    // what the app offers.
    p.screens = {s0, sA};
    // The out-of-stock windows (an existing food only) and the stock link.
    QPointer<FoodInventorySection> inventory;
    // -1 means that the screen does not exist. The others take their index from the list's size
    // just before they are added: a saved food with sections gets unavailability 2, inventory 3,
    // tags 4, groups 5 and branches 6, while a new one gets inventory 2, tags 3, groups 4 and
    // branches 5.
    int inventoryScreen = -1, unavailabilityScreen = -1;
    if (deps.sections) {
        if (editing) {
            QiroBottomSheetScreen s2;
            s2.title = QStringLiteral("عدم موجودی و زمان‌بندی");
            s2.subtitle = state->name.isEmpty()
                              ? QStringLiteral("توقف موقت فروش و زمان‌بندی بازه‌ها")
                              : state->name;
            s2.body = new FoodUnavailabilitySection(deps, *state->foodId(), state->categoryId(), manage);
            unavailabilityChipSlot = makeChipSlot(unavailabilityChip);
            s2.trailing = unavailabilityChip;
            auto [footer2, save2] = makeFooter(QStringLiteral("food_form_save_unavailability"));
            s2.footer = footer2;
            saveButtons << save2;
            unavailabilityScreen = int(p.screens.size());
            p.screens.push_back(s2);
        }
        QiroBottomSheetScreen s3;
        s3.title = QStringLiteral("انبار و فرمول مواد اولیه");
        s3.subtitle = state->name.isEmpty() ? QStringLiteral("کسر خودکار و فرمول مصرف مواد") : state->name;
        inventory = new FoodInventorySection(deps, state, manage);
        s3.body = inventory;
        auto [footer3, save3] = makeFooter(QStringLiteral("food_form_save_inventory"));
        s3.footer = footer3;
        saveButtons << save3;
        inventoryScreen = int(p.screens.size());
        p.screens.push_back(s3);
    }
    QiroBottomSheetScreen s1;
    s1.title = QStringLiteral("برچسب‌های غذایی");
    s1.subtitle = QStringLiteral("ویژگی‌ها مثل تند، گیاهی و رژیمی");
    s1.body = tagsBody;
    s1.footer = footer1;
    s1.trailing = tagsChip;
    const int tagsScreen = int(p.screens.size());
    p.screens.push_back(s1);
    QiroBottomSheetScreen sG;
    sG.title = QStringLiteral("گزینه‌های انتخابی و افزودنی‌ها");
    sG.subtitle = QStringLiteral("گزینه‌ها و انتخاب‌های مشتری");
    sG.body = groupsBody;
    sG.footer = footerG;
    sG.trailing = groupsChip;
    const int groupsScreen = int(p.screens.size());
    p.screens.push_back(sG);
    // Each branch's own availability and price.
    QiroBottomSheetScreen sB;
    sB.title = QStringLiteral("تنظیمات شعب");
    sB.subtitle = state->name.isEmpty() ? QStringLiteral("قیمت و وضعیت مجزا برای هر شعبه") : state->name;
    // Stays without a value when the venues could not be read, which the section can tell apart
    // from a list with no venues.
    std::optional<QList<FoodVenueChoice>> branchVenues;
    if (venues) branchVenues = venues->withBranches;
    sB.body = new FoodBranchOverridesSection(deps, state, manage, branchVenues);
    auto *branchesChip = new QWidget;
    auto *branchesChipSlot = new QHBoxLayout(branchesChip);
    branchesChipSlot->setContentsMargins(0, 0, 0, 0);
    sB.trailing = branchesChip;
    auto [footerB, saveB] = makeFooter(QStringLiteral("food_form_save_branches"));
    sB.footer = footerB;
    saveButtons << saveB;
    const int branchesScreen = int(p.screens.size());
    p.screens.push_back(sB);
    // A saved food's figures, read the first time the screen opens.
    int statisticsScreen = -1;
    QWidget *statisticsBody = nullptr;
    // The button exists just for a saved food with a source of figures, so it also decides whether
    // there is a screen for them.
    if (statistics) {
        QiroBottomSheetScreen sM;
        sM.title = QStringLiteral("آمار و کارایی غذا");
        sM.subtitle = state->name;
        // Left empty for now; the first press on the statistics button puts the view in.
        statisticsBody = new QWidget;
        statisticsBody->setObjectName(QStringLiteral("food_form_statistics_screen"));
        auto *statisticsCol = new QVBoxLayout(statisticsBody);
        statisticsCol->setContentsMargins(0, 0, 0, 0);
        sM.body = statisticsBody;
        // There is nothing to save here, so the screen has no footer, and its save button is
        // missing from the list on purpose.
        sM.showFooter = false;
        statisticsScreen = int(p.screens.size());
        p.screens.push_back(sM);
    }
    // The screens whose subtitle is the typed name, else their own text.
    std::vector<std::pair<int, QString>> nameSubtitles{
        {1, QStringLiteral(
                "اتصال به انبار، برچسب‌ها، گزینه‌های انتخابی و شعب")},
        {tagsScreen, QStringLiteral("ویژگی‌ها مثل تند، گیاهی و رژیمی")},
        {groupsScreen, QStringLiteral("گزینه‌ها و انتخاب‌های مشتری")},
        {branchesScreen, QStringLiteral("قیمت و وضعیت مجزا برای هر شعبه")}};
    if (unavailabilityScreen >= 0)
        nameSubtitles.emplace_back(unavailabilityScreen,
                                   QStringLiteral("توقف موقت فروش و زمان‌بندی بازه‌ها"));
    if (inventoryScreen >= 0)
        nameSubtitles.emplace_back(inventoryScreen, QStringLiteral("کسر خودکار و فرمول مصرف مواد"));
    // The fallback is empty because this screen has no text of its own to show in place of the
    // name.
    if (statisticsScreen >= 0) nameSubtitles.emplace_back(statisticsScreen, QString());
    // Done while the screens are still in p, so that the sheet opens with the right subtitles
    // before the first sync. The same list serves sync later.
    for (const auto &[index, fallback] : nameSubtitles)
        p.screens[size_t(index)].subtitle = state->name.isEmpty() ? fallback : state->name;
    const QString newTitle = editing ? QStringLiteral("ویرایش غذا") : QStringLiteral("افزودن غذا");
    p.screens[0].title = state->name.isEmpty() ? newTitle : state->name;
    // The titles are copied now because p is moved into the sheet next and must not be read after
    // that. Sync needs them, since it sets title and subtitle together.
    QStringList screenTitles;
    for (const auto &screen : p.screens)
        screenTitles << screen.title;
    auto *sheet = new QiroBottomSheet(std::move(p));
    sheet->setObjectName(QStringLiteral("food_form_sheet"));
    QPointer<QiroBottomSheet> guard(sheet);
    advanced->setOnPressed([sheet] { sheet->setCurrentScreenIndex(1); });
    // A tile without a card or a screen with index -1 is left unconnected, as the unavailability
    // tile is for a new food.
    const auto openOnTap = [sheet](const NavTile &tile, int screen) {
        if (tile.card && screen >= 0)
            QObject::connect(tile.card, &AppCard::tapped, sheet,
                             [sheet, screen] { sheet->setCurrentScreenIndex(screen); });
    };
    openOnTap(unavailabilityTile, unavailabilityScreen);
    openOnTap(inventoryTile, inventoryScreen);
    openOnTap(dietaryTile, tagsScreen);
    openOnTap(modifiersTile, groupsScreen);
    openOnTap(branchesTile, branchesScreen);
    if (statistics) {
        // Taken by value now, so the press handler does not need the state or deps.
        const QString foodId = state->foodId().value_or(QString());
        EntityMetricSource *metrics = deps.metrics;
        InteractionTracker *tracker = deps.tracker;
        statistics->setOnPressed([sheet, statisticsBody, statisticsScreen, metrics, foodId, tracker] {
            // The view is created on the first press and found again on later ones, which then
            // just change the screen. This keeps the figures from being read when nobody looks at
            // them.
            if (!statisticsBody->findChild<EntityMetricView *>()) {
                // Without a tracker this stays an empty function.
                MetricViewTracker report;
                if (tracker)
                    report = [tracker](const QString &id, const QString &type, const QJsonObject &meta) {
                        // Qt's JSON object and Json are types of two libraries; the data crosses
                        // from one to the other as text.
                        tracker->trackView(id, type, Json::parse(QJsonDocument(meta).toJson().toStdString()));
                    };
                auto *view = new EntityMetricView(EntityMetricView::Kind::tab, *metrics, QStringLiteral("foods"),
                                                  foodId, report);
                view->setObjectName(QStringLiteral("food_form_statistics_view"));
                statisticsBody->layout()->addWidget(view);
            }
            sheet->setCurrentScreenIndex(statisticsScreen);
        });
    }
    // The tiles' chips follow the state: stock, the link to stock, the chosen tags and groups.
    const auto setChip = [](const NavTile &tile, AppStatusChip *chip) {
        // Without a slot nobody would take over the chip, so it is deleted here. Deleting a null
        // chip does nothing.
        if (!tile.chipSlot) {
            delete chip;
            return;
        }
        // The old chip goes in any case. A null chip therefore means an empty slot, as when the
        // last tag has been removed.
        clearLayout(tile.chipSlot);
        if (chip) tile.chipSlot->addWidget(chip);
    };
    // Writes the counts in Persian digits, 3 as "۳".
    const QLocale faTiles(QLocale::Persian, QLocale::Iran);
    auto renderTiles = [=] {
        // Each chip twice: on the advanced screen's tile and over the screen it opens.
        const auto both = [&](const NavTile &tile, QHBoxLayout *header, const std::function<AppStatusChip *()> &chip) {
            // The chip is passed as a function and made twice, since one widget cannot sit on the
            // tile and in the header at once.
            setChip(tile, chip());
            setChip(NavTile{nullptr, header}, chip());
        };
        const QString status = state->availabilityStatus;
        // Any status other than the two named ones is shown as inactive.
        setChip(NavTile{nullptr, essentialChipSlot},
                status == QLatin1String("active")
                    ? new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success)
                : status == QLatin1String("out_of_stock")
                    ? AppStatusChip::warning(QStringLiteral("ناموجود"))
                    : new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::neutral));
        both(unavailabilityTile, unavailabilityChipSlot, [&]() -> AppStatusChip * {
            return status != QLatin1String("active") ? AppStatusChip::warning(QStringLiteral("ناموجود")) : nullptr;
        });
        // The inventory screen shows its chip beside its own title (over the sheet it cut the title short).
        setChip(inventoryTile, [&]() -> AppStatusChip * {
            // A formula with four ingredients shows "۴" in its chip. The mode without a link
            // leaves the switch and gets the neutral chip below.
            switch (state->formula.mode) {
            case FoodInventoryMode::formula:
                return new AppStatusChip(QStringLiteral("فرمول ساخت (") +
                                             faTiles.toString(int(state->formula.lines.size())) + QStringLiteral(")"),
                                         AppStatusChipType::success);
            case FoodInventoryMode::automatic:
                return new AppStatusChip(QStringLiteral("کالای مستقیم"), AppStatusChipType::success);
            case FoodInventoryMode::none: break;
            }
            return new AppStatusChip(QStringLiteral("غیرمتصل"), AppStatusChipType::neutral);
        }());
        const int tagCount = int(state->dietaryTags.size());
        both(dietaryTile, tagsChipSlot, [&]() -> AppStatusChip * {
            return tagCount > 0 ? new AppStatusChip(faTiles.toString(tagCount) + QStringLiteral(" برچسب"),
                                                    AppStatusChipType::info)
                                : nullptr;
        });
        const int groupCount = int(state->modifierGroups.size());
        both(modifiersTile, groupsChipSlot, [&]() -> AppStatusChip * {
            return groupCount > 0 ? new AppStatusChip(faTiles.toString(groupCount) + QStringLiteral(" گروه"),
                                                      AppStatusChipType::info)
                                  : nullptr;
        });
        // The branches with an entry of their own.
        const int branchCount = int(state->branchOverrides.size());
        both(branchesTile, branchesChipSlot, [&]() -> AppStatusChip * {
            return branchCount > 0 ? AppStatusChip::warning(faTiles.toString(branchCount) + QStringLiteral(" شعبه"))
                                   : nullptr;
        });
    };

    // Field edits into the state.
    QObject::connect(name->controller(), &AppTextController::textChanged, sheet, [state](const QString &t) {
        // Each edit is stored and followed by touch(), which brings sync to run. Sync does not
        // write these texts back, so the cursor is left in peace while typing.
        state->name = t;
        state->touch();
    });
    QObject::connect(price->controller(), &AppTextController::textChanged, sheet, [state, price](const QString &t) {
        // The typed text is stored at once, even if it still has to be regrouped, so a save
        // straight after the key press does not miss it.
        state->price = t;
        const QString shown = TomanAmount::formatForField(t);
        if (shown != t) {
            // Regrouped once the field has finished its own edit; comes back here with the new text.
            QPointer<AppTextField> field(price);
            // The change waits for the next turn of the event loop. By then the field may be gone
            // or hold newer text; it is rewritten only if it still shows what was typed. Once a
            // text equals its own formatted form, no further change is queued.
            QTimer::singleShot(0, price, [field, t, shown] {
                if (field && field->controller()->text() == t) field->controller()->setText(shown);
            });
        }
        // The message of the last check belongs to the old price and goes away as soon as a new
        // one is typed.
        state->fieldErrors.remove(QStringLiteral("base_price"));
        state->touch();
    });
    QObject::connect(prep->controller(), &AppTextController::textChanged, sheet, [state, prep](const QString &t) {
        // Shown in Persian digits, kept as the number it is.
        state->prepTime = MoneyFormatter::cleanPersianAndArabicToEnglish(t);
        // Typing "15" stores "15" and queues "۱۵" for the field. That change comes back here, is
        // cleaned to "15" again and already equals its shown form, so it ends there.
        const QString shown = MoneyFormatter::convertEnglishToPersianNumbers(t);
        if (shown != t) {
            QPointer<AppTextField> field(prep);
            // Delayed and guarded in the same way as the price, so that newer typing is not
            // overwritten.
            QTimer::singleShot(0, prep, [field, t, shown] {
                if (field && field->controller()->text() == t) field->controller()->setText(shown);
            });
        }
        state->touch();
    });
    QObject::connect(description->controller(), &AppTextController::textChanged, sheet, [state](const QString &t) {
        state->description = t;
        state->touch();
    });
    // The builder needs the sheet and the inventory section for the steps that follow;
    // galleryRenderer() copies the sheet pointer, so a later assignment would not reach it.
    form.sheet = sheet;
    form.inventory = inventory;
    form.wireAiDraft();
    // Read after wireAiDraft(). It is a pointer to a flag, so sync sees the value of the moment
    // and not the one from now.
    const auto drafting = form.drafting;
    const auto renderGallery = form.galleryRenderer();
    // Everything that follows the state: errors, chips, counter, save buttons.
    auto sync = [=] {
        // A state change can still arrive when the sheet is already gone, and the widgets captured
        // below would be gone with it.
        if (!guard) return;
        (*renderGallery)();
        renderTiles();
        // During a save all fields are locked, so that what is sent and what is shown stay the
        // same.
        const bool editable = manage && !state->isSaving;
        for (auto *f : {name, price, prep})
            f->setEnabled(editable);
        // Also locked while the AI writes, or the draft and the user's typing would overwrite each
        // other.
        description->setEnabled(editable && !*drafting);
        if (aiWrite) {
            aiWrite->setEnabled(!*drafting);
            aiWrite->setText(*drafting ? QStringLiteral("در حال نگارش...") : QStringLiteral("✦ نگارش با هوش مصنوعی"));
        }
        // Looks up the message under a field's key. No entry gives no value, which clears the
        // message shown before.
        auto err = [state](const char *key) -> std::optional<QString> {
            const QString k = QString::fromLatin1(key);
            return state->fieldErrors.contains(k) ? std::optional<QString>(state->fieldErrors[k]) : std::nullopt;
        };
        showFieldError(name, err("name"));
        showFieldError(price, err("base_price"));
        showFieldError(prep, err("prep_time_minutes"));
        showFieldError(description, err("description"));
        status->setValue(state->availabilityStatus);
        status->setEnabled(editable);
        // Sync runs on every edit, key presses included. Comparing the ids on show with those of
        // the state saves rebuilding the chips when nothing about them has changed.
        if (catBox->property("shownIds").toStringList() != state->categoryIds && *renderCategoryChips)
            (*renderCategoryChips)();
        categorySelect->setItems(categoryItems());
        categorySelect->setSelectedValues(state->categoryIds);
        if (QWidget *trigger = categorySelect->trigger()) trigger->setEnabled(editable);
        for (const auto &[id, pill] : pills) {
            // A pill is on when one of the chosen tags has its id; this also covers tags that were
            // not chosen by tapping the pill.
            bool on = false;
            for (const auto &t : state->dietaryTags)
                on = on || t.id == id;
            pill->setSelected(on);
            pill->setEnabled(editable);
        }
        for (AppButton *b : choiceButtons)
            b->setEnabled(editable);
        // A description of 37 characters shows "۳۷/۲۵۰". The size counts UTF-16 units, so an emoji
        // usually counts as two or more.
        counter->setText(MoneyFormatter::convertEnglishToPersianNumbers(QString::number(state->description.size())) +
                         QStringLiteral("/۲۵۰"));
        // Saving needs the right to edit, no save under way and a real change, so an untouched
        // form cannot be sent.
        const bool canSave = manage && !state->isSaving && state->isFormDirty();
        for (AppButton *b : saveButtons) {
            b->setEnabled(canSave);
            // Every button shows the progress, whichever screen the save was started from.
            b->setLoading(state->isSaving);
        }
        if (dangerZone) dangerZone->setBusy(state->isSaving);
        if (venueField) {
            const auto error = err("venue_id");
            const auto &shown = venueField->params();
            // The field gets new parameters just when one of these three differs, so ordinary
            // typing in other fields does not set it up again.
            if (shown.enabled != editable || shown.errorText != error || shown.selectedVenueId != state->venueId) {
                // A copy of the present parameters, so the venue list and the callback from
                // buildEssential() are kept.
                VenueSelectorField::Params vp = shown;
                vp.enabled = editable;
                vp.errorText = error;
                vp.selectedVenueId = state->venueId;
                venueField->setParams(vp);
            }
        }
        // While a save runs the form does not count as unsaved; if it fails and the state is still
        // changed, the next sync sets the mark again.
        sheet->setHasUnsavedChanges(state->isFormDirty() && !state->isSaving);
        // The titles follow the typed name.
        sheet->setScreenTitle(0, state->name.isEmpty() ? newTitle : state->name, s0subtitle);
        // The title stays the screen's own and the typed name becomes the subtitle, while screen 0
        // above has the name as its title.
        for (const auto &[index, fallback] : nameSubtitles)
            sheet->setScreenTitle(index, screenTitles.value(index), state->name.isEmpty() ? fallback : state->name);
    };
    // Registered after everything sync uses has been made: the gallery renderer, the tiles, the
    // drafting flag and the complete list of save buttons.
    state->watch(sheet, sync);

    // One action shared by all the buttons, so a save does the same from every screen. It is taken
    // after the builder has been given the sheet and the inventory section.
    const std::function<void()> save = form.saveAction();
    for (AppButton *b : saveButtons)
        b->setOnPressed(save);

    form.wireDelete();
    // The builder ends here. What goes on living are the widgets in the sheet and the copies held
    // by the lambdas.
    return sheet;
}

} // namespace qiro::app
