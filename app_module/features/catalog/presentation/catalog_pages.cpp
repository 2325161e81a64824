#include "features/catalog/presentation/catalog_pages.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/toast_service.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_cards.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::catalog {

namespace {

ThemedLabel *title(const QString &text, QWidget *parent) {
    return new ThemedLabel(
        text, AppTypography::font(20, 700), [](const ThemeData &t) { return t.colors.onSurface; }, parent);
}

ThemedLabel *body(const QString &text, QWidget *parent, bool muted = false) {
    auto *l = new ThemedLabel(
        text, AppTypography::font(14, 400),
        [muted](const ThemeData &t) { return muted ? t.colors.onSurfaceVariant : t.colors.onSurface; }, parent);
    l->setWordWrap(true);
    return l;
}

QString errorText(const std::exception_ptr &e) {
    try {
        std::rethrow_exception(e);
    } catch (const AppError &err) {
        return err.message();
    } catch (const OfflineSyncQueuedException &off) {
        return off.message();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    }
}

void clear(QVBoxLayout *layout) {
    while (auto *item = layout->takeAt(0)) {
        if (auto *w = item->widget()) w->deleteLater();
        delete item;
    }
}

// The page frame: a header row (title and an action), then a scrolling column.
QVBoxLayout *frame(QWidget *page, const QString &heading, QWidget *action) {
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(16, 16, 16, 0);
    outer->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(title(heading, page));
    head->addStretch();
    if (action) head->addWidget(action);
    outer->addLayout(head);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto *list = new QVBoxLayout;
    list->setSpacing(10);
    column->addLayout(list);
    column->addStretch();
    return list;
}

MenuCardData cardOf(const Menu &m) {
    MenuCardData d;
    d.name = m.name;
    d.description = m.description.value_or(QString());
    d.venueName = m.venueName.value_or(QString());
    d.venueId = m.venueId.value_or(QString());
    d.branchMenuCount = m.branchMenus ? static_cast<int>(m.branchMenus->size()) : 0;
    const auto v = m.resolvedVisibility();
    d.visibility = VisibilityBadgeData{v.status, v.importance, v.badgeLabel.value_or(QString())};
    return d;
}

CategoryCardData cardOf(const Category &c) {
    CategoryCardData d;
    d.name = c.name;
    d.description = c.description.value_or(QString());
    d.venueName = c.venueName.value_or(QString());
    d.venueId = c.venueId.value_or(QString());
    if (c.icon) d.iconUrl = c.icon->fileUrl;
    for (const auto &m : c.menus)
        d.menus << m.name;
    d.foodCount = c.foodsCount;
    const auto v = c.resolvedVisibility();
    d.visibility = VisibilityBadgeData{v.status, v.importance, v.badgeLabel.value_or(QString())};
    return d;
}

} // namespace

// ---- menus list ----

MenusListPage::MenusListPage(CatalogPageContext context, QWidget *parent) : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("menusListPage"));
    auto *add = new AppButton(texts::kAddMenu, AppButtonType::primary, AppIcon::add, this);
    add->setObjectName(QStringLiteral("addMenuButton"));
    connect(add, &AppButton::clicked, this, &MenusListPage::addMenu);
    list_ = frame(this, texts::kMenusTitle, add);
    auto &state = ctx_.catalog.state().menus();
    state.watch(this, [this] { render(); });
    state.ensureLoaded();
}

void MenusListPage::render() {
    clear(list_);
    const auto &value = ctx_.catalog.state().menus().state();
    if (!value.hasValue()) {
        if (value.hasError()) {
            auto *retry = new AppButton(texts::kRetry, AppButtonType::outline, AppIcon::none, this);
            connect(retry, &AppButton::clicked, this, [this] { ctx_.catalog.state().menus().invalidate(); });
            list_->addWidget(body(value.errorMessage(), this));
            list_->addWidget(retry, 0, Qt::AlignLeading);
        } else {
            for (int i = 0; i < 3; ++i)
                list_->addWidget(MenuCard::skeleton(i * 0.2, this));
        }
        return;
    }
    const auto &items = value.value().items;
    if (items.isEmpty()) {
        list_->addWidget(new AppEmptyState(
            texts::kNoMenus, QString(), AppIcon::menuBook, texts::kAddMenu, [this] { addMenu(); }, this));
        return;
    }
    for (const auto &menu : items) {
        auto *card = new MenuCard(cardOf(menu), false, this);
        card->setObjectName(QStringLiteral("menuCard_") + menu.id);
        const QString id = menu.id;
        connect(card, &EntityCardFrame::tapped, this, [this, id] {
            if (ctx_.go && !id.startsWith(QLatin1String("temp_"))) ctx_.go(QStringLiteral("/menus/") + id);
        });
        list_->addWidget(card);
    }
}

void MenusListPage::addMenu() {
    // Parameters, not captures: the coroutine outlives this lambda object.
    auto run = [](QPointer<MenusListPage> self) -> QCoro::Task<void> {
        if (!self) co_return;
        CatalogPageContext ctx = self->ctx_;
        const std::optional<QString> none;
        QWidget *host = self;
        const auto result = co_await MenuFormPage::show(host, ctx, none);
        if (!self || !result || !result->canConvert<QString>()) co_return;
        const Json payload = common::json::parseStrict(result->toString().toUtf8());
        try {
            co_await ctx.catalog.menuMutations().createMenu(payload);
        } catch (const OfflineSyncQueuedException &e) {
            if (self && ctx.toasts) ctx.toasts->showMinimal(self, e.message());
        } catch (...) {
            if (self && ctx.toasts)
                ctx.toasts->showError(self, QStringLiteral("خطا"),
                                      texts::kCreateMenuFailed + errorText(std::current_exception()));
        }
    };
    common::spawn(run(QPointer<MenusListPage>(this)), QStringLiteral("MenusListPage.addMenu"));
}

// ---- menu form ----

MenuFormPage::MenuFormPage(CatalogPageContext context, std::optional<QString> menuId, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), menuId_(std::move(menuId)) {
    setObjectName(QStringLiteral("menuFormPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    nameText_ = new AppTextController(QString(), this);
    descriptionText_ = new AppTextController(QString(), this);
    name_ = new AppTextField(nameText_, this);
    name_->setObjectName(QStringLiteral("menuNameField"));
    name_->setLabel(texts::kMenuName);
    name_->setHint(QStringLiteral("مثلاً: منوی اصلی"));
    description_ = new AppTextField(descriptionText_, this);
    description_->setObjectName(QStringLiteral("menuDescriptionField"));
    description_->setLabel(texts::kDescription);
    description_->setMaxLines(3);
    auto *activeRow = new QHBoxLayout;
    activeRow->addWidget(body(texts::kActive, this));
    activeRow->addStretch();
    active_ = new AppSwitch(true, this);
    active_->setObjectName(QStringLiteral("menuActiveSwitch"));
    active_->setOnChanged([this](bool v) {
        active_->setValue(v);
        updateSave();
    });
    activeRow->addWidget(active_);
    save_ = new AppButton(texts::kSave, AppButtonType::primary, AppIcon::none, this);
    save_->setObjectName(QStringLiteral("menuSaveButton"));
    layout->addWidget(name_);
    layout->addWidget(description_);
    layout->addLayout(activeRow);
    layout->addWidget(save_);
    connect(nameText_, &AppTextController::textChanged, this, [this] { updateSave(); });
    connect(descriptionText_, &AppTextController::textChanged, this, [this] { updateSave(); });
    connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("MenuFormPage.save")); });
    updateSave();
    if (menuId_) common::spawn(load(), QStringLiteral("MenuFormPage.load"));
}

QCoro::Task<void> MenuFormPage::load() {
    QPointer<MenuFormPage> self(this);
    const QString id = *menuId_;
    try {
        const auto answer = co_await ctx_.catalog.repository().getMenu(id);
        if (!self) co_return;
        initialName_ = answer.data.name;
        initialDescription_ = answer.data.description.value_or(QString());
        initialActive_ = answer.data.isActive;
        nameText_->setText(initialName_);
        descriptionText_->setText(initialDescription_);
        active_->setValue(initialActive_);
        updateSave();
    } catch (...) {
        if (self && ctx_.toasts)
            ctx_.toasts->showError(self, QStringLiteral("خطا"), errorText(std::current_exception()));
    }
}

bool MenuFormPage::isFormDirty() const {
    return nameText_->text().trimmed() != initialName_ || descriptionText_->text().trimmed() != initialDescription_ ||
           active_->value() != initialActive_;
}

void MenuFormPage::updateSave() {
    save_->setEnabled(isFormDirty() && !saving_);
    if (auto *sheet = qobject_cast<QiroBottomSheet *>(window())) sheet->setHasUnsavedChanges(isFormDirty());
}

QCoro::Task<void> MenuFormPage::save() {
    const QString name = nameText_->text().trimmed();
    if (name.isEmpty()) {
        name_->setErrorText(texts::kNameRequired);
        co_return;
    }
    name_->setErrorText(std::nullopt);
    Json payload = Json::object();
    payload["name"] = name.toStdString();
    const QString description = descriptionText_->text().trimmed();
    payload["description"] = description.isEmpty() ? Json() : Json(description.toStdString());
    payload["is_active"] = active_->value();
    if (!menuId_) {
        // Create mode writes nothing: the opener creates the menu from the payload.
        if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(QString::fromStdString(payload.dump())));
        co_return;
    }
    QPointer<MenuFormPage> self(this);
    saving_ = true;
    updateSave();
    bool done = false;
    try {
        co_await ctx_.catalog.menuMutations().updateMenu(*menuId_, payload);
        done = true;
    } catch (const OfflineSyncQueuedException &e) {
        done = true;
        if (self && ctx_.toasts) ctx_.toasts->showMinimal(self, e.message());
    } catch (...) {
        if (self && ctx_.toasts)
            ctx_.toasts->showError(self, QStringLiteral("خطا"), errorText(std::current_exception()));
    }
    if (!self) co_return;
    saving_ = false;
    if (done) {
        initialName_ = name;
        initialDescription_ = description;
        initialActive_ = active_->value();
        if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(true));
    }
    updateSave();
}

QCoro::Task<std::optional<QVariant>> MenuFormPage::show(QWidget *context, CatalogPageContext ctx,
                                                        std::optional<QString> menuId) {
    auto builder = [ctx, menuId]() -> QWidget * {
        QiroBottomSheet::Params p;
        p.title = menuId ? texts::kEditMenu : texts::kNewMenu;
        p.body = new MenuFormPage(ctx, menuId);
        return new QiroBottomSheet(std::move(p));
    };
    co_return co_await QiroBottomSheet::show(context, builder);
}

// ---- menu detail ----

MenuDetailPage::MenuDetailPage(CatalogPageContext context, QString menuId, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), menuId_(std::move(menuId)) {
    setObjectName(QStringLiteral("menuDetailPage"));
    auto *edit = new AppButton(texts::kEditMenu, AppButtonType::outline, AppIcon::none, this);
    edit->setObjectName(QStringLiteral("editMenuButton"));
    QPointer<MenuDetailPage> self(this);
    connect(edit, &AppButton::clicked, this, [self] {
        auto run = [](QPointer<MenuDetailPage> page) -> QCoro::Task<void> {
            if (!page) co_return;
            CatalogPageContext ctx = page->ctx_;
            const std::optional<QString> id = page->menuId_;
            QWidget *host = page;
            const auto result = co_await MenuFormPage::show(host, ctx, id);
            if (page && result && result->toBool()) co_await page->loadData();
        };
        common::spawn(run(self), QStringLiteral("MenuDetailPage.edit"));
    });
    body_ = frame(this, texts::kMenuDetail, edit);
    auto &cats = ctx_.catalog.state().menuCategories(menuId_);
    cats.watch(
        this, [this] { render(); }, false);
    render();
    common::spawn(loadData(), QStringLiteral("MenuDetailPage.load"));
}

QCoro::Task<void> MenuDetailPage::loadData() {
    QPointer<MenuDetailPage> self(this);
    loading_ = true;
    error_.clear();
    render();
    const QString id = menuId_;
    CatalogModule &catalog = ctx_.catalog;
    try {
        const auto answer = co_await catalog.repository().getMenu(id);
        if (!self) co_return;
        menu_ = answer.data;
    } catch (...) {
        if (!self) co_return;
        error_ = errorText(std::current_exception());
    }
    loading_ = false;
    catalog.state().menuCategories(id).refresh();
    render();
}

void MenuDetailPage::render() {
    clear(body_);
    if (loading_ && !menu_) {
        body_->addWidget(new SectionLoadingView(texts::kLoading, this));
        return;
    }
    if (!error_.isEmpty() && !menu_) {
        body_->addWidget(body(error_, this));
        auto *retry = new AppButton(texts::kRetry, AppButtonType::outline, AppIcon::none, this);
        connect(retry, &AppButton::clicked, this,
                [this] { common::spawn(loadData(), QStringLiteral("MenuDetailPage.retry")); });
        body_->addWidget(retry, 0, Qt::AlignLeading);
        return;
    }
    body_->addWidget(new MenuCard(cardOf(*menu_), false, this));
    body_->addSpacing(8);
    body_->addWidget(new ThemedLabel(
        texts::kMenuCategories, AppTypography::font(16, 600), [](const ThemeData &t) { return t.colors.onSurface; },
        this));
    const auto &cats = ctx_.catalog.state().menuCategories(menuId_).state();
    if (!cats.hasValue()) {
        if (cats.hasError()) {
            body_->addWidget(body(cats.errorMessage(), this));
        } else {
            body_->addWidget(new SectionLoadingView(texts::kLoading, this));
        }
        return;
    }
    if (cats.value().items.isEmpty()) {
        body_->addWidget(body(texts::kNoMenuCategories, this, true));
        return;
    }
    int i = 0;
    for (const auto &c : cats.value().items) {
        auto *card = new CategoryCard(cardOf(c), i++, false, this);
        card->setObjectName(QStringLiteral("menuCategoryCard_") + c.id);
        const QString id = c.id;
        connect(card, &EntityCardFrame::tapped, this, [this, id] {
            if (ctx_.go) ctx_.go(QStringLiteral("/categories/") + id);
        });
        body_->addWidget(card);
    }
}

// ---- categories list ----

CategoriesListPage::CategoriesListPage(CatalogPageContext context, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("categoriesListPage"));
    list_ = frame(this, texts::kCategoriesTitle, nullptr);
    auto &state = ctx_.catalog.state().categories();
    state.watch(this, [this] { render(); });
    state.ensureLoaded();
}

void CategoriesListPage::render() {
    clear(list_);
    const auto &value = ctx_.catalog.state().categories().state();
    if (!value.hasValue()) {
        if (value.hasError()) {
            list_->addWidget(body(value.errorMessage(), this));
        } else {
            for (int i = 0; i < 4; ++i)
                list_->addWidget(CategoryCard::skeleton(i * 0.2, this));
        }
        return;
    }
    const auto &items = value.value().items;
    if (items.isEmpty()) {
        list_->addWidget(new AppEmptyState(texts::kNoCategories, QString(), AppIcon::category, QString(), {}, this));
        return;
    }
    int i = 0;
    for (const auto &c : items) {
        auto *card = new CategoryCard(cardOf(c), i++, false, this);
        card->setObjectName(QStringLiteral("categoryCard_") + c.id);
        list_->addWidget(card);
    }
}

} // namespace qiro::app::catalog
