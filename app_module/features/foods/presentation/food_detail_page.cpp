/*
 * Shows one food with its price, state, categories and tags, and lets a user with the right to
 * manage menus change it. loadData() fetches the food and render() rebuilds the page from the
 * fields, so changes reach the screen by loading again. The two attach actions share one routine
 * that picks an item and writes the whole list back, while openForm() hands editing to the form
 * with its own save and delete hooks. Work that waits holds a guarded pointer to the page and
 * tests it before going on, since the page may close meanwhile.
 */
#include "features/foods/presentation/food_detail_page.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_form_page.h"
#include "features/foods/presentation/foods_page_parts.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

using Json = common::json::Json;

// Makes a wrapping label; callers that need a single line turn the wrapping off again, as the
// price does.
ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

// A row that wraps by scrolling sideways on narrow windows.
QWidget *chipRow(const QList<QWidget *> &chips) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::s);
    for (QWidget *c : chips) {
        row->addWidget(c);
        // A chip may not shrink below its natural width, or a tight row would squeeze its text.
        c->setMinimumWidth(c->sizeHint().width());
    }
    row->addStretch(1);
    return box;
}

} // namespace

FoodDetailPage::FoodDetailPage(FoodsPageDeps deps, QString foodId, std::optional<QString> categoryId, QWidget *parent)
    : QWidget(parent), deps_(deps), foodId_(std::move(foodId)), categoryId_(std::move(categoryId)) {
    setObjectName(QStringLiteral("food_detail_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    outer->setSpacing(AppSpacing::md);
    // Without the right to view, only the notice is built and nothing is loaded. body_ stays null,
    // which render() takes as the sign to do nothing.
    if (!deps_.context.state().canView(QStringLiteral("menus"))) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("غذاها")));
        loading_ = false;
        return;
    }
    headerHost_ = new QWidget;
    auto *headerRow = new QVBoxLayout(headerHost_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(headerHost_);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, AppSpacing::lg);
    body_->setSpacing(AppSpacing::md);
    scroll->setWidget(content);
    // The refresh action can outlive the page, so it holds a guarded pointer and not this.
    QPointer<FoodDetailPage> self(this);
    auto *refresh = new QiroRefreshIndicator([self]() -> QCoro::Task<void> {
        if (self) co_await self->loadData();
    });
    refresh->setObjectName(QStringLiteral("food_detail_refresh"));
    refresh->setChild(scroll);
    outer->addWidget(refresh, 1);
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("food_detail"), QStringLiteral("catalog"));
    render();
    common::spawn(loadData(), QStringLiteral("food detail"));
}

bool FoodDetailPage::canManage() const { return deps_.context.state().canManage(QStringLiteral("menus")); }

// Any status other than the two named ones, an empty one included, reads as inactive. The icon and
// the colours in render() split the cases the same way and must be changed along with it.
QString FoodDetailPage::availabilityLabel(const QString &status) {
    if (status == QLatin1String("active")) return QStringLiteral("موجود");
    if (status == QLatin1String("out_of_stock")) return QStringLiteral("ناموجود");
    return QStringLiteral("غیرفعال");
}

// Reads the food, then if needed the name of the category the user came from, and renders at the
// start and at the end. It serves the first load, the pull to refresh, the retry button and the
// reload after a change.
QCoro::Task<void> FoodDetailPage::loadData() {
    // Lives in the coroutine frame, so it can still be tested when the page has been destroyed
    // during a wait.
    QPointer<FoodDetailPage> self(this);
    loading_ = true;
    error_.reset();
    render();
    FoodsBackend &backend = deps_.backend;
    const QString id = foodId_;
    std::exception_ptr failure;
    Json food;
    try {
        food = co_await backend.getFood(id);
    } catch (...) {
        // Kept for later: whether the page still exists has to be settled before the error can be
        // stored in it.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // The category the user came from names the chip of a food without its own; unread, the chip is generic.
    if (!failure && categoryId_ && *categoryId_ != QLatin1String("all") && !categoryName_) {
        try {
            // Read at most until a name is found, since categoryName_ is kept between loads. The
            // pseudo category "all" has no name to look up.
            const std::vector<Json> categories = co_await backend.listCategories();
            if (!self) co_return;
            for (const Json &c : categories)
                if (lenient::textOr(c, "id") == *categoryId_) categoryName_ = lenient::textOr(c, "name");
        } catch (const common::WaitAbandoned &) {
            // An abandoned wait ends the load; other failures are dropped, because the food itself
            // has arrived and only a chip's text depends on this list.
            throw;
        } catch (...) {
        }
        if (!self) co_return;
    }
    loading_ = false;
    // On failure food_ is left alone. A failed refresh therefore keeps the food already on screen,
    // as render() shows the error only when there is no food.
    if (failure)
        error_ = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات: ") + kUserErrorFallback);
    else
        food_ = std::move(food);
    render();
    // Sent after failed loads as well, once the page shows the outcome.
    emit loaded();
}

// Rebuilds header and body from the fields. The early returns cover the states without a food;
// past them the card, the analytics and the actions are laid out in turn.
void FoodDetailPage::render() {
    if (!body_) return;
    const bool manage = canManage();
    // Both a value that is not an object and an empty object count as no food yet.
    const bool hasFood = food_.is_object() && !food_.empty();

    // The header is rebuilt too, as its title and edit button depend on whether a food has
    // arrived.
    clearLayout(headerHost_->layout());
    AppButton *edit = nullptr;
    if (hasFood && manage) {
        edit = new AppButton(QString(), AppButtonType::outline, AppIcon::edit);
        edit->setObjectName(QStringLiteral("food_detail_edit"));
        edit->setToolTip(QStringLiteral("ویرایش غذا"));
        edit->setAccessibleName(QStringLiteral("ویرایش غذا"));
        edit->setOnPressed([this] { common::spawn(openForm(0), QStringLiteral("food detail edit")); });
    }
    headerHost_->layout()->addWidget(
        foodsPageHeader(deps_, hasFood ? lenient::textOr(food_, "name") : QStringLiteral("جزئیات غذا"), edit));

    // The analytics card is kept across renders: it reads its figures once.
    if (metric_) {
        // Taken out before the body is cleared, or it would be deleted along with the rest. It is
        // hidden because it stays a child of the content widget and would otherwise remain visible
        // in the loading and error states.
        body_->removeWidget(metric_);
        metric_->hide();
    }
    clearLayout(body_);
    // The row it pointed to belonged to the layout just cleared. resizeEvent() can come before a
    // new row exists and relies on null here.
    actions_ = nullptr;
    // The loading view appears only when there is nothing to show. During a reload the present
    // food stays in place.
    if (loading_ && !hasFood) {
        body_->addWidget(new LoadingView(QStringLiteral("در حال بارگذاری...")));
        body_->addStretch(1);
        return;
    }
    if (error_ && !hasFood) {
        body_->addWidget(new ErrorBanner(*error_));
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
        retry->setObjectName(QStringLiteral("food_detail_retry"));
        retry->setOnPressed([this] { common::spawn(loadData(), QStringLiteral("food detail")); });
        body_->addWidget(retry);
        body_->addStretch(1);
        return;
    }

    auto *card = new AppCard(nullptr, QMargins(16, 16, 16, 16));
    card->setObjectName(QStringLiteral("food_detail_card"));
    QVBoxLayout *col = card->contentLayout();
    col->setSpacing(AppSpacing::m);
    col->addWidget(label(QStringLiteral("جزئیات غذا"), 15, 700));

    // Categories: the food's own, else the one the user came from.
    QList<QWidget *> chips;
    // A food without the key gives an empty array, so the loop adds nothing and the fallback below
    // can apply.
    for (const Json &c : food_.value("categories", Json::array())) {
        auto *chip = new AppSelectableChip(lenient::textOr(c, "name"), false);
        chip->setIcon(AppIcon::category);
        // The chips only inform here, so they are disabled and cannot be picked.
        chip->setEnabled(false);
        chips << chip;
    }
    // Used only when the food lists no category. Coming from "all" names no category, so then the
    // row is left out.
    if (chips.isEmpty() && categoryId_ && *categoryId_ != QLatin1String("all")) {
        auto *chip = new AppSelectableChip(
            categoryName_ && !categoryName_->isEmpty() ? *categoryName_ : QStringLiteral("دسته‌بندی"), false);
        chip->setObjectName(QStringLiteral("food_detail_from_category"));
        chip->setIcon(AppIcon::category);
        chip->setEnabled(false);
        chips << chip;
    }
    if (!chips.isEmpty()) col->addWidget(chipRow(chips));

    QList<QWidget *> pills;
    for (const Json &t : food_.value("dietary_tags", Json::array())) {
        DietaryTagData data;
        data.name = lenient::textOr(t, "name");
        data.colorText = lenient::textOr(t, "color");
        auto *pill = new DietaryTagPill(data, false, false, false);
        pill->setObjectName(QStringLiteral("food_detail_tag_") + lenient::textOr(t, "id"));
        pills << pill;
    }
    if (!pills.isEmpty()) col->addWidget(chipRow(pills));

    const QString description = lenient::textOr(food_, "description");
    if (!description.isEmpty()) col->addWidget(label(description, 13, 400, roles::onSurfaceVariant));

    auto *facts = new QHBoxLayout;
    bool ok = false;
    // The price is read as text and then parsed. "185000" gives 185000, while a missing or
    // unreadable value leaves ok false and shows 0.
    const double price = lenient::textOr(food_, "base_price").toDouble(&ok);
    auto *priceLabel = label(MoneyFormatter::formatPriceWithCurrency(ok ? price : 0.0), 15, 700, roles::primary);
    priceLabel->setObjectName(QStringLiteral("food_detail_price"));
    // An amount broken over two lines would be hard to read.
    priceLabel->setWordWrap(false);
    facts->addWidget(priceLabel);
    facts->addStretch(1);
    const QString status = lenient::textOr(food_, "availability_status");
    // The state's mark beside its words: a check, a minus or a cross.
    const AppIcon mark = status == QLatin1String("active")         ? AppIcon::check
                         : status == QLatin1String("out_of_stock") ? AppIcon::minusCircle
                                                                   : AppIcon::cancelCircle;
    // The status is captured by value because the colour function can run again on a theme change,
    // long after this call has returned.
    auto *markView = new AppIconView(mark, 18, [status](const ThemeData &t) {
        return status == QLatin1String("active")         ? t.status.active
               : status == QLatin1String("out_of_stock") ? t.status.warning
                                                         : t.colors.outline;
    });
    markView->setObjectName(QStringLiteral("food_detail_availability_icon"));
    facts->addWidget(markView);
    auto *availability = new QLabel(availabilityLabel(status));
    availability->setObjectName(QStringLiteral("food_detail_availability"));
    availability->setFont(AppTypography::font(13, 600));
    styleSheetFromTheme(availability, [status](const ThemeData &t) {
        const QColor tint = status == QLatin1String("active")         ? t.status.active
                            : status == QLatin1String("out_of_stock") ? t.status.warning
                                                                      : t.colors.outline;
        // The background is the same tint at 14 percent opacity. HexArgb writes the alpha into the
        // colour text; the plain name() would drop it and give a solid fill.
        return QStringLiteral("color:%1;background:%2;border-radius:10px;padding:3px 10px;")
            .arg(tint.name(), withOpacity(tint, 0.14).name(QColor::HexArgb));
    });
    facts->addWidget(availability);
    col->addLayout(facts);
    body_->addWidget(card);
    // The metrics source is optional; without it the page has no analytics card.
    if (deps_.metrics) {
        if (!metric_) {
            metric_ =
                new EntityMetricView(EntityMetricView::Kind::card, *deps_.metrics, QStringLiteral("foods"), foodId_);
            metric_->setObjectName(QStringLiteral("food_detail_metrics"));
        }
        // Set on each render and not only at creation, since the name may have been edited since
        // the card was made.
        static_cast<EntityMetricView *>(metric_.data())->setEntityName(lenient::textOr(food_, "name"));
        body_->addWidget(metric_);
        // Undoes the hide() from the start of this render.
        metric_->show();
    }

    if (manage) {
        // Side by side on wide windows, one above the other on narrow ones (whole labels).
        auto *row = new QBoxLayout(width() < kNarrow ? QBoxLayout::TopToBottom : QBoxLayout::RightToLeft);
        // Kept so that resizeEvent() can turn the row without building the page again.
        actions_ = row;
        row->setSpacing(AppSpacing::sm);
        auto *groups =
            new AppButton(QStringLiteral("افزودن گزینه‌ها"), AppButtonType::primary, AppIcon::add);
        groups->setObjectName(QStringLiteral("food_detail_add_group"));
        // Without a loader for the groups there is nothing to choose from, so the button is shown
        // but disabled.
        groups->setEnabled(bool(deps_.modifierGroupChoices));
        groups->setOnPressed([this] { common::spawn(attachModifierGroup(), QStringLiteral("food detail group")); });
        auto *tag = new AppButton(QStringLiteral("افزودن برچسب"), AppButtonType::primary, AppIcon::tag);
        tag->setObjectName(QStringLiteral("food_detail_add_tag"));
        tag->setOnPressed([this] { common::spawn(attachDietaryTag(), QStringLiteral("food detail tag")); });
        row->addWidget(groups, 1);
        row->addWidget(tag, 1);
        body_->addLayout(row);
        auto *recipe = new AppButton(QStringLiteral("دستور تهیه و مواد اولیه"), AppButtonType::outline, AppIcon::eco);
        recipe->setObjectName(QStringLiteral("food_detail_recipe"));
        recipe->setFullWidth(true);
        // Opens the same form as the edit button, but on its recipe screen.
        recipe->setOnPressed([this] { common::spawn(openForm(1), QStringLiteral("food detail recipe")); });
        body_->addWidget(recipe);
    }
    auto *note = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    note->contentLayout()->addWidget(label(
        QStringLiteral(
            "گزینه‌های انتخابی، برچسب‌ها و دستور تهیه (مواد اولیه مصرفی) غذا از طریق دکمه‌های بالا مدیریت می‌شوند."),
        12, 400, roles::onSurfaceVariant));
    body_->addWidget(note);
    body_->addStretch(1);
}

void FoodDetailPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The same threshold as in render(), so a row that is built and one that is resized agree.
    // actions_ is null while no row exists, for example without the right to manage.
    if (actions_) actions_->setDirection(width() < kNarrow ? QBoxLayout::TopToBottom : QBoxLayout::RightToLeft);
}

// Supplies attach() with what is particular to tags: how to list them, how to write them, the
// food's key for them and the texts. The callbacks capture the backend and not the page, so they
// do not depend on the page being alive.
QCoro::Task<void> FoodDetailPage::attachDietaryTag() {
    FoodsBackend &backend = deps_.backend;
    co_await attach(Attachment{[&backend] { return backend.listDietaryTags(); },
                               [&backend](QString id, QStringList ids) {
                                   return backend.replaceFoodDietaryTags(std::move(id), std::move(ids));
                               },
                               "dietary_tags", AppIcon::tag, QStringLiteral("جستجوی برچسب..."),
                               QStringLiteral("افزودن برچسب غذایی"),
                               QStringLiteral("خطا در دریافت برچسب‌های غذایی"),
                               QStringLiteral("خطا در اتصال برچسب: ")});
}

QCoro::Task<void> FoodDetailPage::attachModifierGroup() {
    // The button is disabled in this case too, but an empty loader must not reach attach(), which
    // calls it at once.
    if (!deps_.modifierGroupChoices) co_return;
    FoodsBackend &backend = deps_.backend;
    // Every page of the library: a group past the first page can be attached too.
    co_await attach(Attachment{deps_.modifierGroupChoices,
                               [&backend](QString id, QStringList ids) {
                                   return backend.replaceFoodModifierGroups(std::move(id), std::move(ids));
                               },
                               "modifier_groups", AppIcon::settingsTune,
                               QStringLiteral("جستجوی گروه گزینه‌ها..."),
                               QStringLiteral("افزودن گروه گزینه‌ها به غذا"),
                               QStringLiteral("خطا در دریافت گروه‌های گزینه‌ها"),
                               QStringLiteral("خطا در اتصال گزینه‌ها: ")});
}

// Common path for tags and modifier groups: load the choices, let the user pick one, write the
// enlarged list and reload. Each wait is followed by a test that the page still exists.
QCoro::Task<void> FoodDetailPage::attach(Attachment a) {
    QPointer<FoodDetailPage> self(this);
    // Set without a render, so the food stays on screen while the choices load.
    loading_ = true;
    std::vector<Json> choices;
    std::exception_ptr failure;
    try {
        choices = co_await a.choices();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Cleared before the dialog opens; it is set again only for the write.
    loading_ = false;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا"), self, a.loadFailed);
        co_return;
    }
    QList<SearchSelectItem> items;
    // The key decides the look of the rows: only tags carry a colour, so modifier groups keep the
    // plain icon.
    const bool tags = std::string_view(a.key) == "dietary_tags";
    for (const Json &c : choices) {
        SearchSelectItem item{lenient::textOr(c, "id"), lenient::textOr(c, "name"), QString(), a.icon, {}};
        // A tag's row leads with its colour dot.
        if (tags) {
            DietaryTagData data;
            data.name = item.label;
            data.colorText = lenient::textOr(c, "color");
            // The tag data is copied into the callback, as it outlives this turn of the loop.
            item.leading = [data] { return DietaryTagPill::indicator(data); };
        }
        items << item;
    }
    // Nothing is preselected: the dialog adds one more item and does not show those already
    // attached.
    const std::optional<QString> none;
    const std::optional<QString> chosen = co_await SearchSelectDialog::show(this, none, items, a.hint, a.title);
    // Closing the dialog without a choice, or with an empty id, changes nothing.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    // The backend call replaces the whole list, so the ids already on the food must be sent along
    // or they would be lost. With 3 and 7 attached, choosing 9 sends 3, 7, 9; choosing 7 again
    // sends 3, 7. They are read from food_ after the dialog, so a refresh in the meantime is
    // included.
    QStringList ids;
    for (const Json &c : food_.value(a.key, Json::array()))
        ids << lenient::textOr(c, "id");
    if (!ids.contains(*chosen)) ids << *chosen;
    loading_ = true;
    try {
        co_await a.replace(foodId_, ids);
    } catch (...) {
        // The variable can be reused, since a failed load of the choices has already returned
        // above.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        loading_ = false;
        QiroToast::showError(QStringLiteral("خطا"), self, a.attachFailed + userMessage(failure));
        co_return;
    }
    // Shows the result as the server now has it; loadData() also clears loading_.
    co_await loadData();
}

// Opens the form on the given screen, 0 for editing or 1 for the recipe, with copies of the
// dependencies whose save and delete hooks are set for this page. It reloads the food once the
// form reports a result.
QCoro::Task<void> FoodDetailPage::openForm(int screen) {
    QPointer<FoodDetailPage> self(this);
    // The category goes along only for a plain edit and only when it is a real one. The recipe
    // screen and the pseudo category "all" pass none.
    const std::optional<QString> category =
        screen == 0 && categoryId_ && *categoryId_ != QLatin1String("all") ? categoryId_ : std::nullopt;
    const std::optional<QString> id = foodId_;
    FoodsPageDeps formDeps = deps_;
    const QString deleteCategory = category.value_or(QStringLiteral("all"));
    // The hook holds its own copy of the dependencies and a guarded page pointer, because the undo
    // time can run on after the page has closed. Without a real category the delete is filed under
    // "all".
    formDeps.scheduleFoodDelete = [deps = deps_, self, deleteCategory](const QString &food, const QString &name) {
        scheduleFoodDeleteWithUndo(deps, self, deleteCategory, food, name);
    };
    // This page writes what the form saved, over the list the page came from.
    const QString listCategory = categoryId_.value_or(QString());
    const bool recipe = screen == 1;
    // Shared between this coroutine and the save hook, which the form keeps and calls later. A
    // plain local captured by value would not carry the result back.
    auto queued = std::make_shared<bool>(false);
    // The save hook: a normal return tells the form that the save is done, an exception that it
    // failed. The page pointer is needed only for messages, so the write goes ahead without the
    // page.
    formDeps.saveFood = [deps = deps_, self, listCategory, id, recipe, queued](Json result) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await writeFoodFormResult(deps, QPointer<QWidget>(self.data()), listCategory, id, result);
        } catch (const common::WaitAbandoned &) {
            // An abandoned wait is no save error, so it passes on without a message.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) co_return;
        // A change kept for the sync is told as well; the form closes with it kept.
        if (self)
            QiroToast::showError(recipe ? QStringLiteral("خطا") : QStringLiteral("خطا در ویرایش غذا"), self,
                                 recipe ? QStringLiteral("خطا در ذخیره اطلاعات غذا: ") + userMessage(failure)
                                        : userMessage(failure));
        // A change queued while offline ends normally, so the form can close instead of asking for
        // the same save again.
        if (foods_page_parts::isOfflineQueued(failure)) {
            *queued = true;
            co_return;
        }
        // A real failure goes back to the form, after the user has been told.
        std::rethrow_exception(failure);
    };
    const std::optional<QVariant> result = co_await FoodFormPage::show(this, std::move(formDeps), id, category, screen);
    // No result means the form was left without saving. A queued change also skips the reload, as
    // it has only been kept for the sync and not written yet.
    if (!self || !result || *queued) co_return;
    // Saved, or a delete scheduled: read it again (a deleted food stays readable until its undo time ends).
    co_await loadData();
}

} // namespace qiro::app
