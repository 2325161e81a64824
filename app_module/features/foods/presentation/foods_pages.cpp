#include "features/foods/presentation/foods_pages.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/state/food_form_state.h"
#include "features/foods/state/toman_amount.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QFile>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace qiro::app {

namespace {

using Json = common::json::Json;

// The field's message, drawn under it and read out by screen readers.
void showFieldError(AppTextField *field, const std::optional<QString> &error) {
    field->setErrorText(error);
    field->setAccessibleDescription(error.value_or(QString()));
}

const QString kMenus = QStringLiteral("menus");

QString str(const Json &j, const char *key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return {};
    return QString::fromStdString(j[key].get<std::string>());
}

void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        if (QLayout *l = item->layout()) clearLayout(l);
        delete item;
    }
}

ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

QString errorText(const std::exception_ptr &e) {
    try {
        std::rethrow_exception(e);
    } catch (const AppError &a) {
        return a.message();
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
    }
    return QStringLiteral("خطای ناشناخته");
}

bool isOfflineQueued(const std::exception_ptr &e) {
    try {
        std::rethrow_exception(e);
    } catch (const OfflineSyncQueuedException &) {
        return true;
    } catch (...) {
    }
    return false;
}

struct StatusOption {
    const char *value, *label;
};
const StatusOption kStatuses[] = {{"active", "موجود"}, {"out_of_stock", "ناموجود"}, {"unavailable", "غیرفعال"}};

FoodCardData cardData(const Json &food) {
    FoodCardData d;
    d.name = str(food, "name");
    d.description = str(food, "description");
    d.venueName = str(food, "venue_name");
    d.venueId = str(food, "venue_id");
    QString price = str(food, "base_price");
    d.priceText = price; // the card writes the amount in words and digits itself
    for (const Json &c : food.value("categories", Json::array()))
        d.categories << str(c, "name");
    for (const Json &t : food.value("dietary_tags", Json::array()))
        d.dietaryTags << str(t, "name");
    const QString thumb = str(food, "thumbnail_url"), image = str(food, "image_url");
    if (!thumb.isEmpty()) d.image.thumbnailUrl = thumb;
    if (!image.isEmpty()) d.image.imageUrl = image;
    d.image.venueId = d.venueId;
    return d;
}

} // namespace

// ---------------------------------------------------------------- foods list

QWidget *foodsPageHeader(const FoodsPageDeps &deps, const QString &title, QWidget *action) {
    auto *head = new QWidget;
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    AppPageHeaderTopBar::Params params;
    params.title = title;
    params.leadingType = AppPageHeaderLeadingType::automatic;
    params.services = deps.headerServices;
    params.location = deps.location;
    params.insets = QMargins();
    auto *bar = new AppPageHeaderTopBar(std::move(params));
    bar->setObjectName(QStringLiteral("foods_page_header"));
    row->addWidget(bar, 1);
    if (action) row->addWidget(action);
    return head;
}

FoodsListPage::FoodsListPage(FoodsPageDeps deps, QWidget *parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("foods_list_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 0);
    outer->setSpacing(12);
    if (!deps_.context.state().canView(kMenus)) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("منو و غذاها")));
        loading_ = false;
        return;
    }
    AppButton *add = nullptr;
    if (canManage()) {
        add = new AppButton(QStringLiteral("افزودن غذا"), AppButtonType::primary, AppIcon::add);
        add->setObjectName(QStringLiteral("foods_add_button"));
        add->setOnPressed([this] { common::spawn(openFoodForm(std::nullopt), QStringLiteral("food form")); });
    }
    outer->addWidget(foodsPageHeader(deps_, QStringLiteral("غذاها"), add));
    searchField_ = new AppTextField;
    searchField_->setObjectName(QStringLiteral("foods_search"));
    searchField_->setHint(QStringLiteral("جستجو در غذاها..."));
    connect(searchField_, &AppTextField::changed, this, [this](const QString &t) { setSearchQuery(t); });
    outer->addWidget(searchField_);
    chips_ = new QWidget;
    auto *chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    // The category filter scrolls sideways when a vendor's categories outgrow the width.
    auto *chipScroll = new QScrollArea;
    chipScroll->setObjectName(QStringLiteral("foods_category_filter"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    chipScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    chipScroll->setWidget(chips_);
    chipScroll_ = chipScroll;
    outer->addWidget(chipScroll);
    count_ = label(QString(), 13, 500, roles::onSurfaceVariant);
    count_->setObjectName(QStringLiteral("foods_count"));
    outer->addWidget(count_);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 16);
    listLayout_->setSpacing(8);
    scroll->setWidget(list_);
    outer->addWidget(scroll, 1);
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("foods_list"), QStringLiteral("catalog"));
    render();
    common::spawn(refresh(), QStringLiteral("foods list"));
}

bool FoodsListPage::canManage() const { return deps_.context.state().canManage(kMenus); }

QCoro::Task<void> FoodsListPage::refresh() {
    QPointer<FoodsListPage> self(this);
    loading_ = true;
    std::exception_ptr failure;
    std::vector<Json> foods, categories;
    // The page may close while a read runs: nothing of it is touched until it is known to be alive.
    FoodsBackend &backend = deps_.backend;
    const QString category = selectedCategory_;
    try {
        foods = co_await backend.listFoods(category);
        if (!self) co_return;
        categories = co_await backend.listCategories();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    loading_ = false;
    if (failure) {
        error_ = errorText(failure);
    } else {
        error_.reset();
        foods_ = std::move(foods);
        categories_ = std::move(categories);
    }
    render();
    emit loaded();
}

void FoodsListPage::setSearchQuery(const QString &query) {
    if (query == search_) return;
    search_ = query;
    render();
}

void FoodsListPage::selectCategory(const QString &categoryId) {
    if (categoryId == selectedCategory_) return;
    if (deps_.tracker) deps_.tracker->trackClick(categoryId, QStringLiteral("catalog_category"));
    selectedCategory_ = categoryId;
    common::spawn(refresh(), QStringLiteral("foods list"));
}

void FoodsListPage::render() {
    if (!listLayout_) return;
    // Category chips.
    clearLayout(chips_->layout());
    auto addChip = [this](const QString &id, const QString &name) {
        auto *chip = new AppSelectableChip(name, id == selectedCategory_);
        chip->setObjectName(QStringLiteral("foods_chip_") + id);
        chip->setOnSelected([this, id](bool) { selectCategory(id); });
        chips_->layout()->addWidget(chip);
    };
    addChip(QStringLiteral("all"), QStringLiteral("همه"));
    for (const Json &c : categories_)
        addChip(str(c, "id"), str(c, "name"));
    static_cast<QHBoxLayout *>(chips_->layout())->addStretch(1);
    chips_->setMinimumWidth(chips_->sizeHint().width()); // whole names; the row scrolls
    // Chips are measured before they are polished: never shorter than a chip's usual height.
    chipScroll_->setFixedHeight(std::max(chips_->sizeHint().height(), 44) +
                                chipScroll_->horizontalScrollBar()->sizeHint().height() + 4);

    clearLayout(listLayout_);
    shown_.clear();
    const QString q = search_.trimmed().toLower();
    for (const Json &f : foods_) {
        if (!q.isEmpty() && !str(f, "name").toLower().contains(q) && !str(f, "description").toLower().contains(q))
            continue;
        shown_.push_back(f);
    }
    const QString total = QString::number(foods_.size());
    count_->setText(q.isEmpty() ? total + QStringLiteral(" غذا")
                                : QStringLiteral("%1 از %2 غذا").arg(shown_.size()).arg(total));
    if (loading_ && foods_.empty()) {
        for (int i = 0; i < 3; ++i)
            listLayout_->addWidget(FoodCard::skeleton(i * 0.1));
    } else if (error_ && foods_.empty()) {
        listLayout_->addWidget(new ErrorBanner(*error_));
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
        retry->setObjectName(QStringLiteral("foods_retry"));
        retry->setOnPressed([this] { common::spawn(refresh(), QStringLiteral("foods list")); });
        listLayout_->addWidget(retry);
    } else if (shown_.empty()) {
        auto *empty =
            new EmptyStateView(QStringLiteral("غذایی یافت نشد"), QStringLiteral("هنوز غذایی در این دسته ثبت نشده است."),
                               AppIcon::fastfood, canManage() ? QStringLiteral("افزودن غذا") : QString(),
                               [this] { common::spawn(openFoodForm(std::nullopt), QStringLiteral("food form")); });
        listLayout_->addWidget(empty);
    } else {
        for (const Json &f : shown_) {
            const QString id = str(f, "id");
            auto *card = new FoodCard(cardData(f), false);
            card->setObjectName(QStringLiteral("food_card_") + id);
            connect(card, &EntityCardFrame::tapped, this,
                    [this, id] { common::spawn(openFoodForm(id), QStringLiteral("food form")); });
            listLayout_->addWidget(card);
        }
    }
    listLayout_->addStretch(1);
}

QCoro::Task<void> FoodsListPage::openFoodForm(std::optional<QString> foodId) {
    QPointer<FoodsListPage> self(this);
    const std::optional<QString> category =
        selectedCategory_ == QLatin1String("all") ? std::nullopt : std::optional<QString>(selectedCategory_);
    const std::optional<QVariant> result = co_await FoodFormPage::show(this, deps_, foodId, category);
    if (!self || !result) co_return;
    co_await refresh();
}

// ---------------------------------------------------------------- food form

QCoro::Task<std::optional<QVariant>> FoodFormPage::show(QWidget *context, FoodsPageDeps deps,
                                                        std::optional<QString> foodId,
                                                        std::optional<QString> categoryId) {
    QPointer<QWidget> ctx(context);
    Json food;
    std::vector<Json> categories, tags;
    std::exception_ptr failure;
    try {
        if (foodId) food = co_await deps.backend.getFood(*foodId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ctx) co_return std::nullopt;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا"), ctx, errorText(failure));
        co_return std::nullopt;
    }
    // The choices are optional: without them the form still edits the food's own.
    try {
        categories = co_await deps.backend.listCategories();
        tags = co_await deps.backend.listDietaryTags();
    } catch (...) {
    }
    if (!ctx) co_return std::nullopt;
    auto builder = [deps, foodId, categoryId, food, categories, tags]() -> QWidget * {
        auto *state = new FoodFormState(foodId, categoryId);
        if (foodId) state->populate(food);
        QiroBottomSheet *sheet = build(deps, state, categories, tags);
        state->setParent(sheet);
        return sheet;
    };
    co_return co_await QiroBottomSheet::show(ctx, builder, QiroBottomSheetShowOptions{true, true});
}

QiroBottomSheet *FoodFormPage::build(FoodsPageDeps deps, FoodFormState *state, std::vector<Json> categories,
                                     std::vector<Json> tags) {
    const bool manage = deps.context.state().canManage(kMenus);
    const bool editing = state->isEditing();
    for (const Json &c : categories)
        state->categoryNames.insert(str(c, "id"), str(c, "name"));

    // ---- essential screen
    auto *essential = new QWidget;
    auto *col = new QVBoxLayout(essential);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto *gallery = new QWidget;
    auto *galleryRow = new QHBoxLayout(gallery);
    galleryRow->setContentsMargins(0, 0, 0, 0);
    galleryRow->setSpacing(8);
    col->addWidget(gallery);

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
    auto *statusBox = new QWidget;
    auto *statusCol = new QVBoxLayout(statusBox);
    statusCol->setContentsMargins(0, 0, 0, 0);
    statusCol->addWidget(label(QStringLiteral("وضعیت"), 13, 500, roles::onSurfaceVariant));
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    QList<AppSelectableChip *> statusChips;
    for (const auto &s : kStatuses) {
        auto *chip = new AppSelectableChip(QString::fromUtf8(s.label), state->availabilityStatus == s.value);
        chip->setObjectName(QStringLiteral("food_form_status_") + QLatin1String(s.value));
        const QString value = QString::fromLatin1(s.value);
        chip->setOnSelected([state, value](bool) {
            if (state->isSaving) return;
            state->availabilityStatus = value;
            state->touch();
        });
        chip->setEnabled(manage);
        statusRow->addWidget(chip);
        statusChips << chip;
    }
    statusCol->addLayout(statusRow);
    priceRow->addWidget(statusBox, 2);
    col->addLayout(priceRow);

    auto *prep = new AppTextField;
    prep->setObjectName(QStringLiteral("food_form_prep_time"));
    prep->setLabel(QStringLiteral("مدت زمان تقریبی آمادهسازی (دقیقه)"));
    prep->setHint(QStringLiteral("مثال: ۱۵"));
    prep->setKeyboardType(AppKeyboardType::number);
    prep->setTextDirection(Qt::LeftToRight);
    prep->controller()->setText(state->prepTime);
    col->addWidget(prep);

    col->addWidget(label(QStringLiteral("توضیحات"), 14, 600));
    auto *description = new AppTextField;
    description->setObjectName(QStringLiteral("food_form_description"));
    description->setHint(QStringLiteral("توضیحات جذاب و جزئیات آیتم..."));
    description->setMaxLines(4);
    description->setMinLines(4);
    description->controller()->setText(state->description);
    col->addWidget(description);
    auto *counter = label(QString(), 11, 400, roles::onSurfaceVariant);
    counter->setAlignment(Qt::AlignLeft);
    col->addWidget(counter);

    col->addWidget(label(QStringLiteral("دستهبندیها"), 13, 700));
    auto *catBox = new QWidget;
    auto *catRow = new QHBoxLayout(catBox);
    catRow->setContentsMargins(0, 0, 0, 0);
    catRow->setSpacing(6);
    QList<QPair<QString, AppSelectableChip *>> catChips;
    for (auto it = state->categoryNames.cbegin(); it != state->categoryNames.cend(); ++it) {
        const QString id = it.key();
        auto *chip = new AppSelectableChip(it.value(), state->categoryIds.contains(id));
        chip->setObjectName(QStringLiteral("food_form_category_") + id);
        chip->setShowCheckmark(true);
        chip->setEnabled(manage);
        chip->setOnSelected([state, id](bool on) {
            if (state->isSaving) return;
            if (on && !state->categoryIds.contains(id)) state->categoryIds << id;
            if (!on) state->categoryIds.removeAll(id);
            state->touch();
        });
        catRow->addWidget(chip);
        catChips << qMakePair(id, chip);
    }
    catRow->addStretch(1);
    // A vendor's categories can outgrow a narrow sheet: the row scrolls sideways instead of widening the form.
    auto *catScroll = new QScrollArea;
    catScroll->setObjectName(QStringLiteral("food_form_categories"));
    catScroll->setFrameShape(QFrame::NoFrame);
    catScroll->setWidgetResizable(true);
    catScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    catScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    catScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    catScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    catScroll->viewport()->setAutoFillBackground(false);
    catBox->setAutoFillBackground(false);
    catBox->setMinimumWidth(catBox->sizeHint().width()); // whole names; the row scrolls
    catScroll->setWidget(catBox);
    catScroll->setFixedHeight(catBox->sizeHint().height() + catScroll->horizontalScrollBar()->sizeHint().height() + 4);
    col->addWidget(catScroll);

    auto *advanced = new AppButton(QStringLiteral("تنظیمات پیشرفته"), AppButtonType::outline, AppIcon::settings);
    advanced->setObjectName(QStringLiteral("food_form_advanced"));
    col->addWidget(advanced);

    AppButton *deleteButton = nullptr;
    if (editing && manage) {
        col->addWidget(label(QStringLiteral("حذف غذا"), 14, 700, roles::error));
        col->addWidget(label(QStringLiteral("با حذف این آیتم غذایی، تمام اطلاعات، فرمولاسیون و تنظیمات مرتبط با آن حذف "
                                            "خواهند شد. این عملیات غیرقابل بازگشت است."),
                             12, 400, roles::onSurfaceVariant));
        deleteButton = new AppButton(QStringLiteral("حذف غذا"), AppButtonType::dangerOutline, AppIcon::none);
        deleteButton->setObjectName(QStringLiteral("food_form_delete"));
        col->addWidget(deleteButton);
    }
    col->addStretch(1);

    // ---- dietary tags screen
    auto *tagsBody = new QWidget;
    auto *tagsCol = new QVBoxLayout(tagsBody);
    tagsCol->setContentsMargins(0, 0, 0, 0);
    tagsCol->setSpacing(8);
    std::vector<FoodFormChoice> tagChoices;
    for (const Json &t : tags)
        tagChoices.push_back({str(t, "id"), str(t, "name"), str(t, "color")});
    for (const auto &own : state->dietaryTags) {
        bool known = false;
        for (const auto &c : tagChoices)
            known = known || c.id == own.id;
        if (!known) tagChoices.push_back(own);
    }
    QList<QPair<QString, DietaryTagPill *>> pills;
    if (tagChoices.empty()) tagsCol->addWidget(label(QStringLiteral("هیچ تگ رژیمی یافت نشد"), 13, 400));
    auto *pillRow = new QHBoxLayout;
    pillRow->setSpacing(8);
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
    tagsCol->addStretch(1);

    // ---- footer and sheet
    auto makeFooter = [manage](const QString &name) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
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
    auto [footer1, save1] = makeFooter(QStringLiteral("food_form_save_tags"));

    QiroBottomSheet::Params p;
    QiroBottomSheetScreen s0;
    s0.title = editing ? QStringLiteral("ویرایش غذا") : QStringLiteral("افزودن غذا");
    s0.subtitle = editing ? QStringLiteral("ویرایش آیتم منو") : QStringLiteral("افزودن آیتم منو");
    s0.body = essential;
    s0.footer = footer0;
    QiroBottomSheetScreen s1;
    s1.title = QStringLiteral("برچسبهای غذایی");
    s1.subtitle = QStringLiteral("ویژگیها مثل تند، گیاهی و رژیمی");
    s1.body = tagsBody;
    s1.footer = footer1;
    p.screens = {s0, s1};
    auto *sheet = new QiroBottomSheet(std::move(p));
    sheet->setObjectName(QStringLiteral("food_form_sheet"));
    QPointer<QiroBottomSheet> guard(sheet);
    advanced->setOnPressed([sheet] { sheet->setCurrentScreenIndex(1); });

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
    QObject::connect(prep->controller(), &AppTextController::textChanged, sheet, [state](const QString &t) {
        state->prepTime = t;
        state->touch();
    });
    QObject::connect(description->controller(), &AppTextController::textChanged, sheet, [state](const QString &t) {
        state->description = t;
        state->touch();
    });

    // Gallery: one tile per image and the add button.
    auto renderGallery = std::make_shared<std::function<void()>>();
    *renderGallery = [=] {
        clearLayout(galleryRow);
        for (int i = 0; i < int(state->gallery.size()); ++i) {
            const FoodGalleryItem &item = state->gallery[i];
            auto *tile = new QLabel;
            tile->setObjectName(QStringLiteral("food_form_image_%1").arg(i));
            tile->setFixedSize(72, 72);
            tile->setAlignment(Qt::AlignCenter);
            tile->setAccessibleName(item.isUploading ? QStringLiteral("در حال بارگذاری تصویر")
                                                     : QStringLiteral("تصویر %1").arg(i + 1));
            QPixmap pix;
            if (!item.bytes.isEmpty() && pix.loadFromData(item.bytes))
                tile->setPixmap(pix.scaled(72, 72, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            else
                tile->setText(item.isUploading ? QStringLiteral("%1٪").arg(int(item.uploadProgress * 100))
                                               : QStringLiteral("تصویر %1").arg(i + 1));
            tile->setStyleSheet(i == state->primaryImageIndex
                                    ? QStringLiteral("border:2px solid #2E9C8C;border-radius:8px")
                                    : QStringLiteral("border:1px solid #9CA3AF;border-radius:8px"));
            galleryRow->addWidget(tile);
            if (manage) {
                auto *remove = new AppButton(QStringLiteral("حذف"), AppButtonType::dangerText);
                remove->setObjectName(QStringLiteral("food_form_image_remove_%1").arg(i));
                remove->setOnPressed([state, i] { state->deleteImage(i); });
                galleryRow->addWidget(remove);
            }
        }
        galleryRow->addStretch(1);
    };

    // Everything that follows the state: errors, chips, counter, save buttons.
    auto sync = [=] {
        if (!guard) return;
        (*renderGallery)();
        const bool editable = manage && !state->isSaving;
        for (auto *f : {name, price, prep, description})
            f->setEnabled(editable);
        auto err = [state](const char *key) -> std::optional<QString> {
            const QString k = QString::fromLatin1(key);
            return state->fieldErrors.contains(k) ? std::optional<QString>(state->fieldErrors[k]) : std::nullopt;
        };
        showFieldError(name, err("name"));
        showFieldError(price, err("base_price"));
        showFieldError(prep, err("prep_time_minutes"));
        showFieldError(description, err("description"));
        for (int i = 0; i < statusChips.size(); ++i)
            statusChips[i]->setSelected(state->availabilityStatus == QLatin1String(kStatuses[i].value));
        for (const auto &[id, chip] : catChips)
            chip->setSelected(state->categoryIds.contains(id));
        for (const auto &[id, pill] : pills) {
            bool on = false;
            for (const auto &t : state->dietaryTags)
                on = on || t.id == id;
            pill->setSelected(on);
        }
        counter->setText(MoneyFormatter::convertEnglishToPersianNumbers(QString::number(state->description.size())) +
                         QStringLiteral("/۲۵۰"));
        const bool canSave = manage && !state->isSaving && state->isFormDirty();
        for (AppButton *b : {save0, save1}) {
            b->setEnabled(canSave);
            b->setLoading(state->isSaving);
        }
        if (deleteButton) deleteButton->setEnabled(!state->isSaving);
        sheet->setHasUnsavedChanges(state->isFormDirty() && !state->isSaving);
    };
    state->watch(sheet, sync);

    // Save: checks, then the write; the sheet stays open with the input when the cloud refuses it.
    auto save = [=] {
        if (!state->validate()) {
            sheet->setCurrentScreenIndex(0);
            return;
        }
        common::spawnCallable(
            [=]() -> QCoro::Task<void> {
                QPointer<QiroBottomSheet> self(sheet);
                state->isSaving = true;
                state->touch();
                const Json result = state->buildResult();
                const QString category = state->categoryId().value_or(QStringLiteral("all"));
                std::exception_ptr failure;
                try {
                    if (state->isEditing())
                        co_await deps.backend.updateFood(category, *state->foodId(), result);
                    else
                        co_await deps.backend.createFood(category, result);
                } catch (...) {
                    failure = std::current_exception();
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
                    QiroToast::showError(
                        state->isEditing() ? QStringLiteral("خطا در ویرایش غذا") : QStringLiteral("خطا"), self,
                        state->isEditing() ? errorText(failure)
                                           : QStringLiteral("خطا در ایجاد غذا: ") + errorText(failure));
                    co_return;
                }
                if (deps.tracker)
                    deps.tracker->trackAction(state->isEditing() ? QStringLiteral("update_food")
                                                                 : QStringLiteral("create_food"),
                                              state->foodId().value_or(QString()), QStringLiteral("catalog"));
                sheet->closeWith(QVariant(QString::fromStdString(result.dump())));
            },
            QStringLiteral("food save"));
    };
    save0->setOnPressed(save);
    save1->setOnPressed(save);

    if (deleteButton) {
        deleteButton->setOnPressed([=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    const bool ok = co_await AppConfirmDialog::show(
                        sheet, QStringLiteral("حذف غذا"),
                        QStringLiteral("آیا از حذف این آیتم غذایی اطمینان دارید؟ تمام فرمولاسیون و تنظیمات متصل به آن "
                                       "حذف خواهند شد."),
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
                        QiroToast::showError(QStringLiteral("خطا"), self, errorText(failure));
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
