#include "features/foods/presentation/food_form_page.h"
#include "features/auth/state/vendor_context_controller.h"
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

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using namespace foods_page_parts;

namespace {

// The field's message, drawn under it and read out by screen readers.
void showFieldError(AppTextField *field, const std::optional<QString> &error) {
    field->setErrorText(error);
    field->setAccessibleDescription(error.value_or(QString()));
}

struct StatusOption {
    const char *value, *label, *description;
    AppIcon icon;
    QRgb colour;
};
const StatusOption kStatuses[] = {
    {"active", "موجود", "آیتم موجود و قابل سفارش است", AppIcon::checkCircleFilled, 0x2E9C8C},
    {"out_of_stock", "ناموجود", "آیتم موقتاً تمام شده است", AppIcon::minusCircle, 0xF59E0B},
    {"unavailable", "غیرفعال", "آیتم در منو نمایش داده نمی‌شود", AppIcon::close, 0xEF4444}};

// One chosen modifier group for reading: its name (and "اجباری" when required),
// its items with their price, and under each item the groups it opens, each
// level 16 px further in from the reading start.
QWidget *modifierGroupTree(const Json &group, int depth) {
    auto *box = new AppCard(nullptr, QMargins(AppSpacing::md, AppSpacing::sm, AppSpacing::md, AppSpacing::sm),
                            QMargins(0, 0, depth * 16, 0));
    box->setObjectName(QStringLiteral("food_form_modifier_tree_") + lenient::textOr(group, "id"));
    QVBoxLayout *col = box->contentLayout();
    col->setSpacing(AppSpacing::xs);
    auto *head = new QHBoxLayout;
    head->addWidget(label(lenient::textOr(group, "name"), 14, 700), 1);
    if (lenient::flagOr(group, "is_required", false))
        head->addWidget(label(QStringLiteral("اجباری"), 12, 600, [](const ThemeData &t) { return t.status.success; }));
    col->addLayout(head);
    const Json items = group.value("items", Json::array());
    if (!items.is_array()) return box;
    for (const Json &item : items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::xs);
        row->addWidget(new AppIconView(AppIcon::chevronStart, 16, roles::onSurfaceVariant));
        row->addWidget(label(lenient::textOr(item, "name"), 13, 400), 1);
        const QString adjustment = lenient::textFormOr(item, "price_adjustment");
        if (!adjustment.isEmpty() && adjustment != QLatin1String("0"))
            row->addWidget(
                label(MoneyFormatter::formatPrice(QVariant(adjustment.toDouble())) + QStringLiteral(" تومان"), 13, 500,
                      roles::onSurfaceVariant));
        col->addLayout(row);
        const Json children = item.value("child_modifier_groups", Json::array());
        if (children.is_array())
            for (const Json &child : children)
                if (child.is_object()) col->addWidget(modifierGroupTree(child, depth + 1));
    }
    return box;
}

} // namespace

QCoro::Task<std::optional<QVariant>> FoodFormPage::show(QWidget *context, FoodsPageDeps deps,
                                                        std::optional<QString> foodId,
                                                        std::optional<QString> categoryId, int initialScreen,
                                                        bool savesRecipe) {
    // Without the right to see the menus the host shows its notice; the food is not read.
    if (!deps.context.state().canView(kMenus)) co_return std::nullopt;
    QPointer<QWidget> ctx(context);
    Json food;
    std::vector<Json> categories, tags;
    std::exception_ptr failure;
    // A food read in the last minutes opens at once; the cloud's answer follows into
    // the form while it is untouched, or into the form still to be built.
    struct FreshFood {
        std::optional<Json> food;
        QPointer<FoodFormState> state;
    };
    auto fresh = std::make_shared<FreshFood>();
    const FoodsBackend::FreshFood onFresh = [fresh](const Json &newer) {
        if (fresh->state)
            fresh->state->refreshFrom(newer);
        else
            fresh->food = newer;
    };
    // A failed read shows its reason on a sheet of its own; its retry reads again.
    for (;;) {
        failure = nullptr;
        try {
            if (foodId) {
                const QString id = *foodId;
                food = co_await deps.backend.getFoodForForm(id, onFresh);
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!ctx) co_return std::nullopt;
        if (!failure) break;
        const bool retry = co_await showLoadError(
            ctx, userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات")), deps.offline);
        if (!ctx || !retry) co_return std::nullopt;
    }
    // The choices are optional: without them the form still edits the food's own.
    bool tagsFailed = false;
    try {
        categories = co_await deps.backend.listCategories();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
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
    auto builder = [deps, foodId, categoryId, food, categories, tags, groups, initialScreen, venues, overrides,
                    overridesRead, tagsFailed, groupsFailed, savesRecipe, fresh]() -> QWidget * {
        auto *state = new FoodFormState(foodId, categoryId);
        state->savesRecipe = savesRecipe;
        fresh->state = state;
        if (foodId) {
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
            state->applyDefaultVenue(ids, deps.context.state().selectedVenueId);
        }
        QiroBottomSheet *sheet = build(deps, state, categories, tags, groups, venues, tagsFailed, groupsFailed);
        state->setParent(sheet);
        // Only the first screens are asked for by callers; a larger index starts at the inventory's.
        if (initialScreen > 0) sheet->setCurrentScreenIndex(std::min(initialScreen, 2));
        return sheet;
    };
    const QiroBottomSheetShowOptions options{true, true};
    co_return co_await QiroBottomSheet::show(ctx, builder, options);
}

QCoro::Task<bool> FoodFormPage::showLoadError(QWidget *context, QString message, IsOfflineState *offline) {
    QPointer<QWidget> ctx(context);
    for (;;) {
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
                col->addWidget(new AppOfflineIndicator([sheet] { sheet->closeWith(QVariant(true)); },
                                                       QStringLiteral("عدم اتصال به اینترنت"),
                                                       QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره "
                                                                      "تلاش کنید.")));
                // Back online the reason is shown with its retry.
                QObject::connect(offline, &StateBase::changed, sheet, [sheet, offline] {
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
        if (!ctx || !result) co_return false;
        if (result->typeId() == QMetaType::QString) continue; // online again: the error sheet
        co_return result->typeId() == QMetaType::Bool && result->toBool();
    }
}

QiroBottomSheet *FoodFormPage::build(FoodsPageDeps deps, FoodFormState *state, std::vector<Json> categories,
                                     std::vector<Json> tags, std::vector<Json> modifierGroups,
                                     std::optional<FoodVenueLists> venues, bool tagsFailed, bool groupsFailed) {
    const bool manage = deps.context.state().canManage(kMenus);
    const bool editing = state->isEditing();
    for (const Json &c : categories)
        state->categoryNames.insert(lenient::textOr(c, "id"), lenient::textOr(c, "name"));

    // ---- essential screen
    auto *essential = new QWidget;
    auto *col = new QVBoxLayout(essential);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::md);

    auto *gallery = new FoodImageGalleryPicker;
    col->addWidget(gallery);
    // The food's venue, offered when the vendor has more than one.
    VenueSelectorField *venueField = nullptr;
    if (venues) {
        VenueSelectorField::Params vp;
        for (const FoodVenueChoice &v : venues->selectable)
            vp.venues << VenueChoice{v.id, v.name, int(v.branches.size())};
        vp.selectedVenueId = state->venueId;
        vp.enabled = manage;
        vp.onChanged = [state](const QString &id) {
            if (state->isSaving || state->venueId == id) return;
            state->venueId = id;
            state->fieldErrors.remove(QStringLiteral("venue_id"));
            state->touch();
        };
        venueField = new VenueSelectorField(vp);
        venueField->setObjectName(QStringLiteral("food_form_venue"));
        col->addWidget(venueField);
    }

    auto *name = new AppTextField;
    name->setObjectName(QStringLiteral("food_form_name"));
    name->setLabel(QStringLiteral("نام آیتم *"));
    name->controller()->setText(state->name);
    col->addWidget(name);

    auto *priceRow = new QHBoxLayout;
    auto *price = new AppTextField;
    price->setObjectName(QStringLiteral("food_form_price"));
    price->setLabel(QStringLiteral("قیمت پایه (تومان) *"));
    price->setKeyboardType(AppKeyboardType::number);
    price->setTextDirection(Qt::LeftToRight);
    price->setInputFont(AppTypography::figures(15));
    price->controller()->setText(state->price);
    priceRow->addWidget(price, 3);
    // The status is a select beside the price, its dialog telling what each status means.
    auto *status = new AppSelectInputField;
    status->setObjectName(QStringLiteral("food_form_status"));
    status->setLabel(QStringLiteral("وضعیت"));
    status->setTitle(QStringLiteral("انتخاب وضعیت دسترسی آیتم"));
    status->setShowSearch(false);
    status->setShowClear(false);
    QList<SearchSelectItem> statusItems;
    for (const auto &st : kStatuses) {
        SearchSelectItem item;
        item.value = QString::fromLatin1(st.value);
        item.label = QString::fromUtf8(st.label);
        item.subtitle = QString::fromUtf8(st.description);
        const AppIcon icon = st.icon;
        const QColor colour(st.colour);
        item.leading = [icon, colour]() -> QWidget * {
            return new AppIconView(icon, 20, [colour](const ThemeData &) { return colour; });
        };
        statusItems << item;
    }
    status->setItems(statusItems);
    status->setValue(state->availabilityStatus);
    status->setEnabled(manage);
    if (manage)
        status->setOnChanged([state](const std::optional<QString> &value) {
            if (state->isSaving || !value || value->isEmpty()) return;
            state->availabilityStatus = *value;
            state->touch();
        });
    priceRow->addWidget(status, 2);
    col->addLayout(priceRow);

    auto *prep = new AppTextField;
    prep->setObjectName(QStringLiteral("food_form_prep_time"));
    prep->setLabel(QStringLiteral("مدت زمان تقریبی آماده‌سازی (دقیقه)"));
    prep->setHint(QStringLiteral("مثال: ۱۵"));
    prep->setKeyboardType(AppKeyboardType::number);
    prep->setTextDirection(Qt::LeftToRight);
    prep->controller()->setText(MoneyFormatter::convertEnglishToPersianNumbers(state->prepTime));
    col->addWidget(prep);

    auto *descriptionHead = new QHBoxLayout;
    descriptionHead->addWidget(label(QStringLiteral("توضیحات"), 14, 600), 1);
    // The AI writes a description (and suggests dietary tags) from the name.
    QPushButton *aiWrite = nullptr;
    if (manage) {
        aiWrite = new QPushButton(QStringLiteral("✦ نگارش با هوش مصنوعی"));
        aiWrite->setObjectName(QStringLiteral("food_form_ai_description"));
        aiWrite->setCursor(Qt::PointingHandCursor);
        aiWrite->setFont(AppTypography::font(12, 600));
        styleSheetFromTheme(aiWrite, [](const ThemeData &t) {
            return QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                  "border-radius: 12px; padding: 4px 12px; }"
                                  "QPushButton:disabled { color: %3; }")
                .arg(t.accent.ink.name(), t.accent.soft.name(QColor::HexArgb),
                     withOpacity(t.accent.solid, 0.55).name(QColor::HexArgb));
        });
        aiWrite->setMinimumWidth(aiWrite->sizeHint().width());
        descriptionHead->addWidget(aiWrite);
    }
    col->addLayout(descriptionHead);
    auto *description = new AppTextField;
    description->setObjectName(QStringLiteral("food_form_description"));
    description->setHint(QStringLiteral("توضیحات جذاب و جزئیات آیتم..."));
    description->setMaxLines(4);
    description->setMinLines(4);
    description->controller()->setText(state->description);
    col->addWidget(description);
    // A newer copy of the food reached a form still untouched: its fields show it.
    QObject::connect(state, &FoodFormState::repopulated, description, [=] {
        name->controller()->setText(state->name);
        price->controller()->setText(state->price);
        prep->controller()->setText(MoneyFormatter::convertEnglishToPersianNumbers(state->prepTime));
        description->controller()->setText(state->description);
        status->setValue(state->availabilityStatus);
    });
    auto *counter = label(QString(), 11, 400, roles::onSurfaceVariant);
    counter->setAlignment(Qt::AlignLeft);
    col->addWidget(counter);

    auto *catHead = new QHBoxLayout;
    catHead->addWidget(label(QStringLiteral("دسته‌بندی‌ها"), 13, 700), 1);
    AppIconButton *quickCategory = nullptr;
    if (manage && deps.quickCreateCategory) {
        quickCategory = new AppIconButton(AppIcon::add, 20, 32, roles::primary);
        quickCategory->setObjectName(QStringLiteral("food_form_category_quick_create"));
        quickCategory->setToolTip(QStringLiteral("افزودن دسته‌بندی جدید"));
        catHead->addWidget(quickCategory);
    }
    col->addLayout(catHead);
    // The chosen categories, one chip each, wrapped over as many rows as they need.
    auto *catBox = new QWidget;
    catBox->setObjectName(QStringLiteral("food_form_categories"));
    auto *catFlow = new FlowLayout(catBox, AppSpacing::sm);
    catFlow->setContentsMargins(0, 0, 0, 0);
    auto renderCategoryChips = std::make_shared<std::function<void()>>();
    *renderCategoryChips = [catBox, catFlow, state, manage] {
        clearLayout(catFlow);
        for (const QString &id : state->categoryIds) {
            const QString title = state->categoryNames.value(id, QStringLiteral("دسته‌بندی"));
            auto *chip = new AppSelectableChip(title, true);
            chip->setObjectName(QStringLiteral("food_form_category_") + id);
            if (manage) {
                auto *remove = new AppIconButton(AppIcon::close, 14, 20, roles::primary);
                remove->setObjectName(QStringLiteral("food_form_category_remove_") + id);
                remove->setToolTip(QStringLiteral("حذف"));
                remove->setOnPressed([state, id] {
                    // Once the press is done with the button: the chips are drawn again without it.
                    QTimer::singleShot(0, state, [state, id] {
                        if (state->isSaving) return;
                        state->categoryIds.removeAll(id);
                        state->touch();
                    });
                });
                chip->setTrailing(remove);
            }
            chip->setEnabled(manage);
            catFlow->addWidget(chip);
        }
        catBox->setProperty("shownIds", state->categoryIds);
        catBox->setVisible(!state->categoryIds.isEmpty());
        catBox->updateGeometry();
    };
    (*renderCategoryChips)();
    QObject::connect(catBox, &QObject::destroyed, [renderCategoryChips] { *renderCategoryChips = nullptr; });
    auto addCategoryChip = [renderCategoryChips](const QString &, const QString &) {
        if (*renderCategoryChips) (*renderCategoryChips)();
    };
    // A vendor with many categories searches them: a multi-select with the
    // quick create, whose choice the chips above show.
    auto *categorySelect = new SearchSelect;
    categorySelect->setObjectName(QStringLiteral("food_form_category_select"));
    categorySelect->setMultiSelect(true);
    categorySelect->setTitle(QStringLiteral("انتخاب دسته‌بندی"));
    categorySelect->setSearchHint(QStringLiteral("جستجوی دسته‌بندی..."));
    const QString categoryTrigger = state->categoryNames.isEmpty()
                                        ? QStringLiteral("افزودن یا انتخاب دسته‌بندی...")
                                        : QStringLiteral("انتخاب دسته‌بندی...");
    categorySelect->setBuilder([categoryTrigger, manage](QWidget *parent, std::function<void()> open) -> QWidget * {
        auto *trigger = new AppButton(categoryTrigger, AppButtonType::outline, AppIcon::add, parent);
        trigger->setObjectName(QStringLiteral("food_form_category_select_trigger"));
        trigger->setFullWidth(true);
        trigger->setEnabled(manage);
        trigger->setOnPressed(std::move(open));
        return trigger;
    });
    col->addWidget(categorySelect);
    col->addWidget(catBox);
    if (quickCategory) {
        const auto quickCreate = deps.quickCreateCategory;
        quickCategory->setOnPressed([=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QWidget> self(catBox);
                    const std::optional<QString> noSearch;
                    const std::optional<QString> venue = state->venueId;
                    QWidget *context = catBox;
                    const std::optional<SearchSelectItem> made = co_await quickCreate(context, noSearch, venue);
                    if (!self || !made || made->value.isEmpty()) co_return;
                    // Chosen at once, its chip named before the category list reloads.
                    state->categoryNames.insert(made->value, made->label);
                    if (!state->categoryIds.contains(made->value)) state->categoryIds << made->value;
                    addCategoryChip(made->value, made->label);
                    state->touch();
                },
                QStringLiteral("category quick create"));
        });
    }

    const auto categoryItems = [state] {
        QList<SearchSelectItem> items;
        for (auto it = state->categoryNames.cbegin(); it != state->categoryNames.cend(); ++it)
            items << SearchSelectItem{it.key(), it.value()};
        return items;
    };
    categorySelect->setItems(categoryItems());
    categorySelect->setSelectedValues(state->categoryIds);
    categorySelect->setOnChanged([state, addCategoryChip](const QStringList &ids) {
        if (state->isSaving) return;
        state->categoryIds = ids;
        state->touch();
        addCategoryChip(QString(), QString());
    });
    if (manage && deps.quickCreateCategory) {
        const auto quickCreate = deps.quickCreateCategory;
        categorySelect->setQuickCreateTooltip(QStringLiteral("افزودن دسته‌بندی جدید"));
        categorySelect->setOnQuickCreate(
            [quickCreate, state](QWidget *context, QString searchText) -> QCoro::Task<std::optional<SearchSelectItem>> {
                QPointer<FoodFormState> alive(state);
                const std::optional<QString> search =
                    searchText.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(searchText.trimmed());
                const std::optional<QString> venue = state->venueId;
                const std::optional<SearchSelectItem> made = co_await quickCreate(context, search, venue);
                if (alive && made && !made->value.isEmpty()) alive->categoryNames.insert(made->value, made->label);
                co_return made;
            });
    }

    auto *advanced = new AppButton(QStringLiteral("تنظیمات پیشرفته"), AppButtonType::outline, AppIcon::settings);
    advanced->setObjectName(QStringLiteral("food_form_advanced"));
    col->addWidget(advanced);
    AppButton *statistics = nullptr;
    if (editing && deps.metrics) {
        statistics =
            new AppButton(QStringLiteral("مشاهده آمار و کارایی عملکرد"), AppButtonType::outline, AppIcon::analytics);
        statistics->setObjectName(QStringLiteral("food_form_statistics"));
        col->addWidget(statistics);
    }

    AppButton *deleteButton = nullptr;
    AppDangerZoneSection *dangerZone = nullptr;
    if (editing && manage) {
        dangerZone = new AppDangerZoneSection(
            QStringLiteral("حذف غذا"),
            QStringLiteral(
                "با حذف این آیتم غذایی، تمام اطلاعات، فرمولاسیون و تنظیمات مرتبط با آن حذف خواهند شد. این عملیات غیرقابل بازگشت است."),
            QStringLiteral("حذف غذا"), nullptr);
        dangerZone->setObjectName(QStringLiteral("food_form_danger_zone"));
        deleteButton = dangerZone->button();
        deleteButton->setObjectName(QStringLiteral("food_form_delete"));
        col->addWidget(dangerZone);
    }
    col->addStretch(1);

    // ---- advanced screen: one tile per further screen
    auto *advancedBody = new QWidget;
    auto *advancedCol = new QVBoxLayout(advancedBody);
    advancedCol->setContentsMargins(0, 0, 0, 0);
    advancedCol->setSpacing(AppSpacing::sm);
    struct NavTile {
        AppCard *card = nullptr;
        QHBoxLayout *chipSlot = nullptr;
    };
    auto makeTile = [advancedCol](const char *key, AppIcon icon, ThemedLabel::ColorRole accent, const QString &title,
                                  const QString &subtitle) {
        NavTile tile;
        tile.card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
        tile.card->setObjectName(QStringLiteral("food_form_advanced_tile_") + QLatin1String(key));
        tile.card->setTappable(true);
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::m);
        auto *box = new foodsections::TintBox(
            [accent](const ThemeData &t) { return withOpacity(accent(t), t.isDark ? 0.18 : 0.10); },
            [](const ThemeData &) -> QColor { return Qt::transparent; });
        box->setFixedSize(40, 40);
        box->content()->setContentsMargins(0, 0, 0, 0);
        box->content()->addWidget(new AppIconView(icon, 20, accent), 0, Qt::AlignCenter);
        row->addWidget(box);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        texts->addWidget(label(title, 14, 600));
        auto *sub = label(subtitle, 12, 400, roles::onSurfaceVariant);
        sub->setElide(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        tile.chipSlot = new QHBoxLayout;
        row->addLayout(tile.chipSlot);
        row->addWidget(new AppIconView(AppIcon::chevronEnd, 18, roles::onSurfaceVariant));
        tile.card->contentLayout()->addLayout(row);
        advancedCol->addWidget(tile.card);
        return tile;
    };
    NavTile unavailabilityTile, inventoryTile;
    if (deps.sections) {
        if (editing)
            unavailabilityTile = makeTile(
                "unavailability", AppIcon::timer, [](const ThemeData &t) { return t.status.warning; },
                QStringLiteral("عدم موجودی و زمان‌بندی"),
                QStringLiteral("توقف موقت فروش و زمان‌بندی بازه‌ها"));
        inventoryTile = makeTile(
            "inventory", AppIcon::inventory, [](const ThemeData &t) { return t.status.active; },
            QStringLiteral("انبار و فرمول مواد اولیه"), QStringLiteral("کسر خودکار و فرمول مصرف مواد"));
    }
    const NavTile dietaryTile = makeTile(
        "dietary", AppIcon::eco, [](const ThemeData &t) { return t.hues.green; },
        QStringLiteral("برچسب‌های غذایی"),
        QStringLiteral("ویژگی‌ها مثل تند، گیاهی و رژیمی"));
    const NavTile modifiersTile = makeTile(
        "modifiers", AppIcon::settingsTune, [](const ThemeData &t) { return t.accent.solid; },
        QStringLiteral("گزینه‌های انتخابی و افزودنی‌ها"),
        QStringLiteral("گزینه‌ها و انتخاب‌های مشتری"));
    const NavTile branchesTile = makeTile(
        "branches", AppIcon::storefront, [](const ThemeData &t) { return t.status.info; },
        QStringLiteral("تنظیمات شعب"), QStringLiteral("قیمت و وضعیت مجزا برای هر شعبه"));
    advancedCol->addSpacing(48);
    advancedCol->addStretch(1);

    // ---- dietary tags screen
    auto *tagsBody = new QWidget;
    auto *tagsCol = new QVBoxLayout(tagsBody);
    tagsCol->setContentsMargins(0, 0, 0, 0);
    tagsCol->setSpacing(AppSpacing::sm);
    // ---- modifier groups screen
    auto *groupsBody = new QWidget;
    auto *groupsCol = new QVBoxLayout(groupsBody);
    groupsCol->setContentsMargins(0, 0, 0, 0);
    groupsCol->setSpacing(AppSpacing::sm);
    std::vector<FoodFormChoice> tagChoices;
    for (const Json &t : tags)
        tagChoices.push_back({lenient::textOr(t, "id"), lenient::textOr(t, "name"), lenient::textOr(t, "color")});
    for (const auto &own : state->dietaryTags) {
        bool known = false;
        for (const auto &c : tagChoices)
            known = known || c.id == own.id;
        if (!known) tagChoices.push_back(own);
    }
    QList<QPair<QString, DietaryTagPill *>> pills;
    // Out of reach while a save runs, as the fields are.
    QList<AppButton *> choiceButtons;
    if (tagsFailed)
        tagsCol->addWidget(label(QStringLiteral("خطا در دریافت تگ‌ها"), 13, 400, roles::error));
    else if (tagChoices.empty())
        tagsCol->addWidget(label(QStringLiteral("هیچ تگ رژیمی یافت نشد"), 13, 400));
    auto *pillRow = new QHBoxLayout;
    pillRow->setSpacing(AppSpacing::sm);
    for (const auto &choice : tagChoices) {
        DietaryTagData data;
        data.name = choice.name;
        data.colorText = choice.color;
        bool selected = false;
        for (const auto &t : state->dietaryTags)
            selected = selected || t.id == choice.id;
        auto *pill = new DietaryTagPill(data, selected, true, manage);
        pill->setObjectName(QStringLiteral("food_form_tag_") + choice.id);
        pillRow->addWidget(pill);
        pills << qMakePair(choice.id, pill);
        QObject::connect(pill, &DietaryTagPill::tapped, pill, [state, choice] {
            if (state->isSaving) return;
            auto &list = state->dietaryTags;
            auto it = std::find_if(list.begin(), list.end(), [&](const auto &t) { return t.id == choice.id; });
            if (it != list.end())
                list.erase(it);
            else
                list.push_back(choice);
            state->touch();
        });
    }
    pillRow->addStretch(1);
    tagsCol->addLayout(pillRow);
    // A long list of tags is easier searched than scanned.
    if (tags.size() > 8) {
        auto *searchTags =
            new AppButton(QStringLiteral("جستجو در تگ‌ها..."), AppButtonType::text, AppIcon::search);
        searchTags->setObjectName(QStringLiteral("food_form_tags_search"));
        searchTags->setEnabled(manage);
        choiceButtons << searchTags;
        tagsCol->addWidget(searchTags, 0, Qt::AlignRight);
        std::vector<FoodFormChoice> listed;
        for (const Json &t : tags)
            listed.push_back({lenient::textOr(t, "id"), lenient::textOr(t, "name"), lenient::textOr(t, "color")});
        searchTags->setOnPressed([state, listed, searchTags] {
            if (state->isSaving) return;
            common::spawnCallable(
                [state, listed, searchTags]() -> QCoro::Task<void> {
                    QPointer<FoodFormState> alive(state);
                    QStringList chosen;
                    for (const auto &t : state->dietaryTags)
                        chosen << t.id;
                    QList<SearchSelectItem> items;
                    for (const auto &t : listed) {
                        SearchSelectItem item{t.id, t.name};
                        DietaryTagData dot;
                        dot.name = t.name;
                        dot.colorText = t.color;
                        item.leading = [dot] { return DietaryTagPill::indicator(dot); };
                        items << item;
                    }
                    QWidget *context = searchTags;
                    const std::optional<QStringList> picked =
                        co_await SearchSelectDialog::showMulti(context, chosen, items, QStringLiteral("جستجوی تگ..."),
                                                               QStringLiteral("انتخاب تگ‌های رژیمی"));
                    if (!alive || !picked) co_return;
                    // In the list's order; a chosen tag the list lacks is dropped.
                    alive->dietaryTags.clear();
                    for (const auto &t : listed)
                        if (picked->contains(t.id)) alive->dietaryTags.push_back(t);
                    alive->touch();
                },
                QStringLiteral("food tags search"));
        });
    }

    // The modifier groups the food offers (a size, a milk...), from the modifier library.
    if (groupsFailed) {
        groupsCol->addWidget(label(QStringLiteral("خطا در دریافت گروه‌های گزینه‌ها"), 13,
                                   400, roles::error));
    } else if (modifierGroups.empty()) {
        groupsCol->addWidget(label(QStringLiteral("هیچ گروه گزینه‌ای یافت نشد"), 13, 400));
    } else {
        auto *pick = new AppButton(QStringLiteral("افزودن گروه گزینه‌ها..."), AppButtonType::outline,
                                   AppIcon::add);
        pick->setObjectName(QStringLiteral("food_form_modifier_groups_pick"));
        pick->setEnabled(manage);
        choiceButtons << pick;
        groupsCol->addWidget(pick, 0, Qt::AlignRight);
        auto *tree = new QWidget;
        tree->setObjectName(QStringLiteral("food_form_modifier_tree"));
        auto *treeCol = new QVBoxLayout(tree);
        treeCol->setContentsMargins(0, 0, 0, 0);
        treeCol->setSpacing(AppSpacing::sm);
        groupsCol->addWidget(tree);
        // The chosen groups as the library holds them, with their items and the groups each item opens.
        auto drawTree = [state, modifierGroups, treeCol] {
            clearLayout(treeCol, ClearedWidgets::detached);
            for (const auto &chosen : state->modifierGroups) {
                const auto listed = std::find_if(modifierGroups.begin(), modifierGroups.end(),
                                                 [&](const Json &g) { return lenient::textOr(g, "id") == chosen.id; });
                Json group =
                    listed != modifierGroups.end() ? *listed : Json::object({{"name", chosen.name.toStdString()}});
                treeCol->addWidget(modifierGroupTree(group, 0));
            }
        };
        drawTree();
        QObject::connect(state, &FoodFormState::repopulated, tree, drawTree);
        pick->setOnPressed([state, modifierGroups, pick, drawTree] {
            if (state->isSaving) return;
            common::spawnCallable(
                [state, modifierGroups, pick, drawTree]() -> QCoro::Task<void> {
                    QPointer<FoodFormState> alive(state);
                    QPointer<AppButton> button(pick);
                    QStringList chosen;
                    for (const auto &g : state->modifierGroups)
                        chosen << g.id;
                    QList<SearchSelectItem> items;
                    for (const Json &g : modifierGroups)
                        items << SearchSelectItem{lenient::textOr(g, "id"), lenient::textOr(g, "name")};
                    QWidget *context = pick;
                    const std::optional<QStringList> picked = co_await SearchSelectDialog::showMulti(
                        context, chosen, items, QStringLiteral("جستجوی گروه..."),
                        QStringLiteral("انتخاب گروه‌های گزینه‌ها"));
                    if (!alive || !button || !picked) co_return;
                    // In the library's order, not the order of picking.
                    alive->modifierGroups.clear();
                    for (const Json &g : modifierGroups)
                        if (picked->contains(lenient::textOr(g, "id")))
                            alive->modifierGroups.push_back(
                                {lenient::textOr(g, "id"), lenient::textOr(g, "name"), QString()});
                    drawTree();
                    alive->touch();
                },
                QStringLiteral("food modifier groups"));
        });
    }
    groupsCol->addStretch(1);
    tagsCol->addStretch(1);

    // ---- footer and sheet
    auto makeFooter = [manage](const QString &name) {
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
    auto [footer0, save0] = makeFooter(QStringLiteral("food_form_save"));
    auto [footerA, saveA] = makeFooter(QStringLiteral("food_form_save_advanced"));
    auto [footer1, save1] = makeFooter(QStringLiteral("food_form_save_tags"));
    auto [footerG, saveG] = makeFooter(QStringLiteral("food_form_save_modifiers"));
    QList<AppButton *> saveButtons{save0, saveA, save1, saveG};

    // A screen header's chip, the same as its tile's; renderTiles fills it.
    const auto makeChipSlot = [](QWidget *&holder) {
        holder = new QWidget;
        auto *slot = new QHBoxLayout(holder);
        slot->setContentsMargins(0, 0, 0, 0);
        return slot;
    };
    QWidget *essentialChip = nullptr, *unavailabilityChip = nullptr, *tagsChip = nullptr, *groupsChip = nullptr;
    QHBoxLayout *essentialChipSlot = makeChipSlot(essentialChip);
    QHBoxLayout *tagsChipSlot = makeChipSlot(tagsChip);
    QHBoxLayout *groupsChipSlot = makeChipSlot(groupsChip);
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
    p.screens = {s0, sA};
    // The out-of-stock windows (an existing food only) and the stock link.
    QPointer<FoodInventorySection> inventory;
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
    if (statistics) {
        QiroBottomSheetScreen sM;
        sM.title = QStringLiteral("آمار و کارایی غذا");
        sM.subtitle = state->name;
        statisticsBody = new QWidget;
        statisticsBody->setObjectName(QStringLiteral("food_form_statistics_screen"));
        auto *statisticsCol = new QVBoxLayout(statisticsBody);
        statisticsCol->setContentsMargins(0, 0, 0, 0);
        sM.body = statisticsBody;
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
    if (statisticsScreen >= 0) nameSubtitles.emplace_back(statisticsScreen, QString());
    for (const auto &[index, fallback] : nameSubtitles)
        p.screens[size_t(index)].subtitle = state->name.isEmpty() ? fallback : state->name;
    const QString newTitle = editing ? QStringLiteral("ویرایش غذا") : QStringLiteral("افزودن غذا");
    p.screens[0].title = state->name.isEmpty() ? newTitle : state->name;
    QStringList screenTitles;
    for (const auto &screen : p.screens)
        screenTitles << screen.title;
    auto *sheet = new QiroBottomSheet(std::move(p));
    sheet->setObjectName(QStringLiteral("food_form_sheet"));
    QPointer<QiroBottomSheet> guard(sheet);
    advanced->setOnPressed([sheet] { sheet->setCurrentScreenIndex(1); });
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
        const QString foodId = state->foodId().value_or(QString());
        EntityMetricSource *metrics = deps.metrics;
        InteractionTracker *tracker = deps.tracker;
        statistics->setOnPressed([sheet, statisticsBody, statisticsScreen, metrics, foodId, tracker] {
            if (!statisticsBody->findChild<EntityMetricView *>()) {
                MetricViewTracker report;
                if (tracker)
                    report = [tracker](const QString &id, const QString &type, const QJsonObject &meta) {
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
        if (!tile.chipSlot) {
            delete chip;
            return;
        }
        clearLayout(tile.chipSlot);
        if (chip) tile.chipSlot->addWidget(chip);
    };
    const QLocale faTiles(QLocale::Persian, QLocale::Iran);
    auto renderTiles = [=] {
        // Each chip twice: on the advanced screen's tile and over the screen it opens.
        const auto both = [&](const NavTile &tile, QHBoxLayout *header, const std::function<AppStatusChip *()> &chip) {
            setChip(tile, chip());
            setChip(NavTile{nullptr, header}, chip());
        };
        const QString status = state->availabilityStatus;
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
        state->name = t;
        state->touch();
    });
    QObject::connect(price->controller(), &AppTextController::textChanged, sheet, [state, price](const QString &t) {
        state->price = t;
        const QString shown = TomanAmount::formatForField(t);
        if (shown != t) {
            // Regrouped once the field has finished its own edit; comes back here with the new text.
            QPointer<AppTextField> field(price);
            QTimer::singleShot(0, price, [field, t, shown] {
                if (field && field->controller()->text() == t) field->controller()->setText(shown);
            });
        }
        state->fieldErrors.remove(QStringLiteral("base_price"));
        state->touch();
    });
    QObject::connect(prep->controller(), &AppTextController::textChanged, sheet, [state, prep](const QString &t) {
        // Shown in Persian digits, kept as the number it is.
        state->prepTime = MoneyFormatter::cleanPersianAndArabicToEnglish(t);
        const QString shown = MoneyFormatter::convertEnglishToPersianNumbers(t);
        if (shown != t) {
            QPointer<AppTextField> field(prep);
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
    auto drafting = std::make_shared<bool>(false);
    if (aiWrite) {
        QObject::connect(aiWrite, &QPushButton::clicked, sheet, [=] {
            if (*drafting) return;
            const QString name = state->name.trimmed();
            if (name.isEmpty()) {
                QiroToast::showError(
                    QStringLiteral("نام آیتم نامشخص"), sheet,
                    QStringLiteral(
                        "لطفاً ابتدا نام آیتم را وارد کنید تا هوش مصنوعی بر اساس آن توضیحات را پیشنهاد دهد."));
                return;
            }
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    QPointer<FoodFormState> alive(state);
                    Json body = Json::object();
                    body["name"] = name.toStdString();
                    if (!state->categoryIds.isEmpty()) body["category_id"] = state->categoryIds.front().toStdString();
                    if (state->venueId && !state->venueId->isEmpty()) body["venue_id"] = state->venueId->toStdString();
                    const QString existing = state->description.trimmed();
                    if (!existing.isEmpty()) body["existing_description"] = existing.toStdString();
                    *drafting = true;
                    state->touch();
                    Json answer;
                    std::exception_ptr failure;
                    try {
                        answer = co_await deps.backend.draftFoodAssist(body);
                    } catch (const common::WaitAbandoned &) {
                        throw;
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!self || !alive) co_return;
                    *drafting = false;
                    if (failure) {
                        alive->touch();
                        QiroToast::showError(QStringLiteral("خطا در ارتباط با هوش مصنوعی"), self, userMessage(failure));
                        co_return;
                    }
                    const QString text = lenient::textOr(answer, "description");
                    if (!text.isEmpty()) description->controller()->setText(text);
                    QStringList wanted;
                    const Json suggested = answer.value("suggested_dietary_tags", Json::array());
                    if (suggested.is_array())
                        for (const Json &t : suggested)
                            wanted << (t.is_string() ? QString::fromStdString(t.get<std::string>())
                                                     : QString::fromStdString(t.dump()))
                                          .toLower();
                    // A tag matches when its name equals, holds or is held by a suggestion.
                    for (const FoodFormChoice &choice : tagChoices) {
                        const QString tagName = choice.name.toLower();
                        const bool match = std::any_of(wanted.begin(), wanted.end(), [&](const QString &w) {
                            return !w.isEmpty() && (tagName == w || tagName.contains(w) || w.contains(tagName));
                        });
                        const bool chosen = std::any_of(alive->dietaryTags.begin(), alive->dietaryTags.end(),
                                                        [&](const auto &t) { return t.id == choice.id; });
                        if (match && !chosen) alive->dietaryTags.push_back(choice);
                    }
                    alive->touch();
                },
                QStringLiteral("food draft assist"));
        });
    }

    // Gallery: the picker shows the state's images; its callbacks edit the state.
    auto pickImage = [=] {
        common::spawnCallable(
            [=]() -> QCoro::Task<void> {
                QPointer<QiroBottomSheet> self(sheet);
                const std::optional<PickedImageFile> file = co_await AppImagePickerSheet::show(sheet, false);
                if (!self || !file || file->path.isEmpty()) co_return;
                QFile source(file->path);
                if (!source.open(QIODevice::ReadOnly)) {
                    QiroToast::showError(QStringLiteral("خطا"), self,
                                         QStringLiteral("خطا در بارگذاری تصویر: ") + source.errorString());
                    co_return;
                }
                const QByteArray bytes = source.readAll();
                const quint64 key = state->addLocalImage(bytes);
                QPointer<FoodFormState> alive(state);
                const std::function<void(double)> progress = [alive, key](double share) {
                    if (alive) alive->setUploadProgress(key, share);
                };
                FoodsBackend &backend = deps.backend;
                std::exception_ptr failure;
                QString uploadId;
                try {
                    uploadId = co_await backend.uploadImage(bytes, progress);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!self || !alive) co_return;
                if (failure) {
                    if (alive->dropFailedUpload(key))
                        QiroToast::showError(QStringLiteral("خطا"), self,
                                             QStringLiteral("خطا در بارگذاری تصویر: ") + userMessage(failure));
                    co_return;
                }
                alive->finishUpload(key, uploadId);
            },
            QStringLiteral("food image upload"));
    };
    // A saved food's picture at an index is enhanced; the result joins the gallery and goes with the next save.
    std::function<void(int)> enhanceAt;
    if (deps.enhanceImage && manage) {
        const FoodImageEnhancer enhancer = deps.enhanceImage;
        enhanceAt = [=](int index) {
            if (!state->isEditing()) {
                // The enhanced picture is kept with the food: there is none yet.
                QiroToast::showError(QStringLiteral("خطا"), sheet,
                                     QStringLiteral("برای ارتقای تصویر با هوش مصنوعی، ابتدا غذا را ذخیره فرمایید."));
                return;
            }
            if (index < 0 || index >= int(state->gallery.size())) return;
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    QPointer<FoodFormState> alive(state);
                    FoodImageEnhanceRequest request;
                    request.foodId = state->foodId().value_or(QString());
                    const QString trimmed = state->name.trimmed();
                    request.foodName = trimmed.isEmpty() ? QStringLiteral("غذا") : trimmed;
                    const FoodGalleryItem &shown = state->gallery[size_t(index)];
                    request.bytes = shown.bytes;
                    request.stagedUploadId = shown.stagedUploadId;
                    if (!shown.url.isEmpty()) request.url = shown.url;
                    const std::optional<EnhancedFoodImage> image = co_await enhancer(sheet, request);
                    if (!self || !alive || !image) co_return;
                    FoodGalleryItem item;
                    item.url = image->url;
                    item.thumbnailUrl = image->url;
                    item.stagedUploadId = image->stagedUploadId;
                    if (image->asMainImage) {
                        alive->gallery.insert(alive->gallery.begin(), item);
                        alive->primaryImageIndex = 0;
                        alive->currentImageIndex = 0;
                    } else {
                        // Added at the end, and shown.
                        alive->gallery.push_back(item);
                        alive->currentImageIndex = int(alive->gallery.size()) - 1;
                    }
                    alive->touch();
                },
                QStringLiteral("food image enhancement"));
        };
    }
    auto renderGallery = std::make_shared<std::function<void()>>();
    *renderGallery = [=] {
        FoodImageGalleryPicker::Params params;
        params.items = state->gallery;
        params.currentIndex = state->currentImageIndex;
        params.primaryIndex = state->primaryImageIndex;
        params.onCurrentIndexChanged = [state](int i) {
            state->currentImageIndex = i;
            state->touch();
        };
        if (manage && !state->isSaving) {
            params.onSetPrimary = [state](int i) {
                state->primaryImageIndex = i;
                state->touch();
            };
            params.onDelete = [state](int i) { state->deleteImage(i); };
            params.onAdd = pickImage;
            params.onAiEnhance = enhanceAt;
        }
        gallery->setParams(std::move(params));
    };
    // Everything that follows the state: errors, chips, counter, save buttons.
    auto sync = [=] {
        if (!guard) return;
        (*renderGallery)();
        renderTiles();
        const bool editable = manage && !state->isSaving;
        for (auto *f : {name, price, prep})
            f->setEnabled(editable);
        description->setEnabled(editable && !*drafting);
        if (aiWrite) {
            aiWrite->setEnabled(!*drafting);
            aiWrite->setText(*drafting ? QStringLiteral("در حال نگارش...") : QStringLiteral("✦ نگارش با هوش مصنوعی"));
        }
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
        if (catBox->property("shownIds").toStringList() != state->categoryIds && *renderCategoryChips)
            (*renderCategoryChips)();
        categorySelect->setItems(categoryItems());
        categorySelect->setSelectedValues(state->categoryIds);
        if (QWidget *trigger = categorySelect->trigger()) trigger->setEnabled(editable);
        for (const auto &[id, pill] : pills) {
            bool on = false;
            for (const auto &t : state->dietaryTags)
                on = on || t.id == id;
            pill->setSelected(on);
            pill->setEnabled(editable);
        }
        for (AppButton *b : choiceButtons)
            b->setEnabled(editable);
        counter->setText(MoneyFormatter::convertEnglishToPersianNumbers(QString::number(state->description.size())) +
                         QStringLiteral("/۲۵۰"));
        const bool canSave = manage && !state->isSaving && state->isFormDirty();
        for (AppButton *b : saveButtons) {
            b->setEnabled(canSave);
            b->setLoading(state->isSaving);
        }
        if (dangerZone) dangerZone->setBusy(state->isSaving);
        if (venueField) {
            const auto error = err("venue_id");
            const auto &shown = venueField->params();
            if (shown.enabled != editable || shown.errorText != error || shown.selectedVenueId != state->venueId) {
                VenueSelectorField::Params vp = shown;
                vp.enabled = editable;
                vp.errorText = error;
                vp.selectedVenueId = state->venueId;
                venueField->setParams(vp);
            }
        }
        sheet->setHasUnsavedChanges(state->isFormDirty() && !state->isSaving);
        // The titles follow the typed name.
        sheet->setScreenTitle(0, state->name.isEmpty() ? newTitle : state->name, s0subtitle);
        for (const auto &[index, fallback] : nameSubtitles)
            sheet->setScreenTitle(index, screenTitles.value(index), state->name.isEmpty() ? fallback : state->name);
    };
    state->watch(sheet, sync);

    // Save: checks, then the write; the sheet stays open with the input when the cloud refuses it.
    auto save = [=] {
        if (state->isUploadingImages()) {
            // Saved now, the image still on its way would be left out of the food.
            QiroToast::showError(QStringLiteral("خطا"), sheet,
                                 QStringLiteral("لطفاً تا پایان بارگذاری تصویر صبر کنید."));
            return;
        }
        if (!state->validate()) {
            sheet->setCurrentScreenIndex(0);
            return;
        }
        common::spawnCallable(
            [=]() -> QCoro::Task<void> {
                QPointer<QiroBottomSheet> self(sheet);
                state->isSaving = true;
                state->touch();
                if (inventory) {
                    // New ingredients of the recipe are created first; the checks may stop the save.
                    QPointer<FoodInventorySection> section = inventory;
                    const bool ready = co_await section->prepareFormulaForSave();
                    if (!self) co_return;
                    if (!ready) {
                        state->isSaving = false;
                        state->touch();
                        co_return;
                    }
                }
                // The cloud replaces a food's pictures with the media its save names, so a picture
                // it knows only by address goes up as one of them, or would be lost to the new ones.
                if (const int linked = state->linkedPictureToUpload(); linked >= 0) {
                    const QString url = state->gallery[size_t(linked)].url;
                    const QUrl full(AppFoodImage::fullUrl(url));
                    std::optional<QString> uploaded;
                    QString why;
                    try {
                        const std::optional<QByteArray> bytes = co_await NetworkImageLoader::shared().fetchBytes(full);
                        if (bytes) {
                            const std::function<void(double)> noProgress;
                            uploaded = co_await deps.backend.uploadImage(*bytes, noProgress);
                        }
                    } catch (const common::WaitAbandoned &) {
                        throw;
                    } catch (...) {
                        why = userMessage(std::current_exception());
                    }
                    if (!self) co_return;
                    if (!uploaded) {
                        state->isSaving = false;
                        state->touch();
                        QString message = QStringLiteral(
                            "تصویر فعلی غذا برای ماندن در کنار تصاویر جدید بارگذاری نشد. دوباره تلاش کنید، یا اگر "
                            "نمی‌خواهید بماند، آن را از گالری حذف کنید.");
                        if (!why.isEmpty()) message += u'\n' + why;
                        QiroToast::showError(QStringLiteral("خطا"), self, message);
                        co_return;
                    }
                    state->keepLinkedPicture(url, *uploaded);
                }
                const Json result = state->buildResult();
                const QString category = state->categoryId().value_or(QStringLiteral("all"));
                std::exception_ptr failure;
                QString savedId = state->foodId().value_or(QString());
                try {
                    if (state->isEditing())
                        co_await deps.backend.updateFood(category, *state->foodId(), result);
                    else
                        savedId = co_await deps.backend.createFood(category, result);
                } catch (...) {
                    failure = std::current_exception();
                }
                // The branches' own settings follow the food; a failure leaves the food saved and says so.
                std::optional<QString> branchesFailure;
                const Json branchEntries = result.value("branchOverrides", Json::array());
                if (!failure && !branchEntries.empty() && !savedId.isEmpty() &&
                    !savedId.startsWith(QLatin1String("temp_"))) {
                    try {
                        co_await deps.backend.replaceFoodBranchOverrides(savedId, branchEntries);
                    } catch (const common::WaitAbandoned &) {
                        throw;
                    } catch (...) {
                        branchesFailure = userMessage(std::current_exception());
                    }
                    if (!self) co_return;
                }
                if (!failure && deps.sections && !savedId.isEmpty() && !savedId.startsWith(QLatin1String("temp_"))) {
                    // The recipe follows the food; its failure leaves the food saved without it.
                    FoodSectionsBackend *sections = deps.sections;
                    try {
                        if (result.contains("formulaPayload")) {
                            const Json formula = result["formulaPayload"];
                            co_await sections->upsertFoodFormula(savedId, formula);
                        } else if (result.contains("deleteFormula")) {
                            co_await sections->deleteFoodFormula(savedId);
                        }
                    } catch (const std::exception &e) {
                        qWarning("food formula not saved: %s", e.what());
                    }
                    if (!self) co_return;
                }
                if (!self) co_return;
                if (failure && !isOfflineQueued(failure)) {
                    state->isSaving = false;
                    try {
                        std::rethrow_exception(failure);
                    } catch (const AppError &e) {
                        for (const auto &[field, message] : e.errors().entries())
                            state->fieldErrors[field] = message;
                    } catch (...) {
                    }
                    if (!state->fieldErrors.isEmpty()) sheet->setCurrentScreenIndex(0);
                    state->touch();
                    if (state->savesRecipe)
                        QiroToast::showError(QStringLiteral("خطا"), self,
                                             QStringLiteral("خطا در ذخیره اطلاعات غذا: ") + userMessage(failure));
                    else
                        QiroToast::showError(
                            state->isEditing() ? QStringLiteral("خطا در ویرایش غذا") : QStringLiteral("خطا"), self,
                            state->isEditing() ? userMessage(failure)
                                               : QStringLiteral("خطا در ایجاد غذا: ") + userMessage(failure));
                    co_return;
                }
                if (deps.tracker)
                    deps.tracker->trackAction(state->isEditing() ? QStringLiteral("update_food")
                                                                 : QStringLiteral("create_food"),
                                              state->foodId().value_or(QString()), QStringLiteral("catalog"));
                if (branchesFailure)
                    QiroToast::showError(QStringLiteral("تنظیمات شعب ذخیره نشد"), self,
                                         QStringLiteral("غذا ذخیره شد، اما قیمت و وضعیت شعب ذخیره نشد: ") +
                                             *branchesFailure);
                else if (!failure)
                    // Said over the list: the sheet closes with it. A change kept for the sync says nothing yet.
                    QiroToast::showSuccess(
                        self,
                        state->isEditing() ? QStringLiteral("تغییرات غذا با موفقیت ذخیره شد.")
                                           : QStringLiteral("غذای «%1» با موفقیت ایجاد شد.").arg(state->name.trimmed()),
                        QStringLiteral("ذخیره شد"));
                sheet->closeWith(QVariant(QString::fromStdString(result.dump())));
            },
            QStringLiteral("food save"));
    };
    for (AppButton *b : saveButtons)
        b->setOnPressed(save);

    if (deleteButton) {
        deleteButton->setOnPressed([=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    const bool ok = co_await AppConfirmDialog::show(
                        sheet, QStringLiteral("حذف غذا"),
                        QStringLiteral(
                            "آیا از حذف این آیتم غذایی اطمینان دارید؟ تمام فرمولاسیون و تنظیمات متصل به آن حذف خواهند شد."),
                        QStringLiteral("حذف غذا"), QStringLiteral("انصراف"), true);
                    if (!ok || !self) co_return;
                    state->isSaving = true;
                    state->touch();
                    std::exception_ptr failure;
                    try {
                        co_await deps.backend.deleteFood(state->categoryId().value_or(QStringLiteral("all")),
                                                         *state->foodId());
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!self) co_return;
                    if (failure && !isOfflineQueued(failure)) {
                        state->isSaving = false;
                        state->touch();
                        QiroToast::showError(QStringLiteral("خطا"), self, userMessage(failure));
                        co_return;
                    }
                    sheet->closeWith(QVariant(true));
                },
                QStringLiteral("food delete"));
        });
    }
    return sheet;
}

} // namespace qiro::app
