#include "features/catalog/presentation/catalog_pages.h"

#include "core/networking/api_path.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/cached_api_client.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/menu_sheets.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_cards.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/extended_fab.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace qiro::app::catalog {

using namespace parts;

bool CatalogPageContext::canView() const {
    return !vendorContext || vendorContext->state().canView(QStringLiteral("menus"));
}
bool CatalogPageContext::canManage() const {
    return !vendorContext || vendorContext->state().canManage(QStringLiteral("menus"));
}
std::optional<QString> CatalogPageContext::selectedVenueId() const {
    return vendorContext ? vendorContext->state().selectedVenueId : std::nullopt;
}
std::optional<QString> CatalogPageContext::selectedBranchId() const {
    return vendorContext ? vendorContext->state().selectedBranchId : std::nullopt;
}

QWidget *catalogPageHeader(const CatalogPageContext &ctx, const QString &title, const QString &route,
                           QList<QWidget *> actions, bool listPage) {
    auto *head = new QWidget;
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::sm);
    AppPageHeaderTopBar::Params params;
    params.title = title;
    params.leadingType = AppPageHeaderLeadingType::automatic;
    params.backFallbackPath = route;
    params.services = ctx.headerServices;
    params.location = ctx.location;
    params.insets = QMargins();
    auto *bar = new AppPageHeaderTopBar(std::move(params));
    bar->setObjectName(QStringLiteral("catalog_page_header"));
    row->addWidget(bar, 1);
    if (listPage) row->addWidget(catalogSidebarButton(route, ctx.go));
    for (QWidget *a : actions)
        row->addWidget(a);
    return head;
}

namespace {

QScrollArea *scrolling(QVBoxLayout *&column) {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, AppSpacing::lg);
    column->setSpacing(AppSpacing::sm);
    scroll->setWidget(content);
    return scroll;
}

AppTextField *searchField(const QString &name, const QString &hint) {
    auto *field = new AppTextField;
    field->setObjectName(name);
    field->setHint(hint);
    return field;
}

// The status filter sheet of the two lists: none when dismissed, else the new filter.
QCoro::Task<std::optional<std::optional<bool>>> statusFilter(QWidget *context, QString title, QString subtitle,
                                                             QString label, std::optional<bool> current) {
    auto field = std::make_shared<ChoiceFilterField>();
    field->key = QStringLiteral("status");
    field->label = label;
    field->initialValue = current ? QVariant(*current) : QVariant();
    field->options = {FilterOption{QStringLiteral("همه"), QVariant(), AppIcon::none},
                      FilterOption{QStringLiteral("فعال"), QVariant(true), AppIcon::none},
                      FilterOption{QStringLiteral("غیرفعال"), QVariant(false), AppIcon::none}};
    FilterFields fields{field};
    const auto result = co_await QiroFilterBottomSheet::show(context, fields, title, subtitle);
    if (!result) co_return std::nullopt;
    if (QiroFilterBottomSheet::isReset(*result)) co_return std::optional<bool>();
    const QVariant v = result->value(QStringLiteral("status"));
    if (!v.isValid() || v.isNull()) co_return std::optional<bool>();
    co_return std::optional<bool>(v.toBool());
}

QString filteredCount(int shown, int total, bool narrowed, const QString &unit) {
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    if (!narrowed) return fa.toString(total) + unit;
    return fa.toString(shown) + QStringLiteral(" از ") + fa.toString(total) + unit;
}

} // namespace

// ---- menus list ----

MenusListPage::MenusListPage(CatalogPageContext context, QWidget *parent) : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("menusListPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    outer->setSpacing(AppSpacing::md);
    if (!ctx_.canView()) {
        outer->addWidget(new UnauthorizedPageView(texts::kMenusTitle));
        list_ = nullptr;
        return;
    }
    // Adding is the speed dial's one action, for a role that manages the menus.
    if (ctx_.speedDial && ctx_.canManage()) {
        const SpeedDialOption add{NavGlyph::restaurantMenu, texts::kAddMenu, [this] { addMenu(); }};
        auto *dial = SpeedDialRegistrar::options(*ctx_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("menusSpeedDial"));
    }
    outer->addWidget(catalogPageHeader(ctx_, texts::kMenusTitle, QStringLiteral("/menus"), {}, true));
    if (ctx_.canManage()) {
        // A whole catalog at once: typed in the wizard, or read from a menu's picture.
        auto *wizard = new AppButton(QStringLiteral("ساخت سریع کاتالوگ"), AppButtonType::outline, AppIcon::grid);
        wizard->setObjectName(QStringLiteral("catalogWizardButton"));
        connect(wizard, &AppButton::clicked, this, [this] { common::spawn(openWizard(), QStringLiteral("wizard")); });
        auto *import = new AppButton(QStringLiteral("واردسازی هوشمند"), AppButtonType::ai, AppIcon::sparkle);
        import->setObjectName(QStringLiteral("catalogImportButton"));
        import->setMinimumWidth(import->sizeHint().width() + 32);
        connect(import, &AppButton::clicked, this, [this] { common::spawn(openImport(), QStringLiteral("import")); });
        outer->addWidget(buttonRow({wizard, import}, Qt::AlignLeading));
    }
    auto *searchRow = new QHBoxLayout;
    auto *search = searchField(QStringLiteral("menusSearch"), QStringLiteral("جستجو در منوها..."));
    connect(search->controller(), &AppTextController::textChanged, this,
            [this](const QString &t) { setSearchQuery(t); });
    searchRow->addWidget(search, 1);
    auto *filter = new AppFilterButton([this] {
        QPointer<MenusListPage> self(this);
        auto run = [](QPointer<MenusListPage> page) -> QCoro::Task<void> {
            if (!page) co_return;
            const auto chosen = co_await statusFilter(page, QStringLiteral("فیلتر منوها"),
                                                      QStringLiteral("محدودسازی لیست منوها بر اساس وضعیت فعالیت"),
                                                      QStringLiteral("وضعیت منو"), page->status_);
            if (page && chosen) page->setStatusFilter(*chosen);
        };
        common::spawn(run(self), QStringLiteral("menus filter"));
    });
    filter->setObjectName(QStringLiteral("menusFilterButton"));
    filterButton_ = filter;
    searchRow->addWidget(filter);
    outer->addLayout(searchRow);
    // The header's branch choice filters this list: the row says so, and offers the switch itself.
    branchRow_ = new QVBoxLayout;
    branchRow_->setContentsMargins(0, 0, 0, 0);
    branchRow_->setSpacing(AppSpacing::s);
    outer->addLayout(branchRow_);
    // The count of the menus shown, above the cards only.
    count_ = new AppListCountHeader(QString());
    count_->setObjectName(QStringLiteral("menusCount"));
    PagedListPage::Params lp;
    lp.name = QStringLiteral("menus");
    lp.rowsHeader = count_;
    lp.loadingView = new MenusListSkeleton;
    lp.errorTitle = QStringLiteral("خطا در دریافت منوها");
    lp.emptyTitle = QStringLiteral("منویی یافت نشد");
    lp.emptyDescription = QStringLiteral("هنوز منویی در این بخش ثبت نشده است.");
    lp.filteredEmptyDescription = QStringLiteral("منویی با این فیلتر یا جستجو پیدا نشد.");
    lp.emptyIcon = AppIcon::menuBook;
    if (ctx_.canManage()) {
        lp.emptyActionLabel = texts::kAddMenu;
        lp.onEmptyAction = [this] { addMenu(); };
    }
    lp.moreLabel = QString(); // the whole list comes in one answer
    // Two columns of cards 168 tall from 900 px; one column of cards at most 1408 wide below.
    lp.columnsFor = [](int width) { return width >= 900 ? 2 : 1; };
    lp.spacing = 8;
    lp.columnSpacing = 12;
    lp.margins = QMargins(0, 0, 0, 16);
    lp.reserveBottomNavigation = true; // the last card clears the narrow window's bottom bar
    PagedListPage::Rows<Menu> rows;
    rows.create = [this](const Menu &menu) { return newMenuCard(menu); };
    rows.listed = [this](const QList<Menu> &all) {
        QList<Menu> out;
        for (const Menu &menu : all)
            if (passesFilters(menu)) out << menu;
        return out;
    };
    auto &state = ctx_.catalog.state().menus();
    list_ = new PagedListPage(std::move(lp), state, std::move(rows));
    // Room for the shell's speed dial over the list's end.
    if (ctx_.speedDial && ctx_.canManage()) list_->setBottomSpace(64);
    // A push past the list's top (or F5) reads the menus again.
    if (auto *pull = list_->scaffold()->refreshIndicator()) pull->setObjectName(QStringLiteral("menusRefresh"));
    outer->addWidget(list_, 1);
    connect(list_, &PagedListPage::synced, this, [this] { fitCards(); });
    if (ctx_.vendorContext)
        connect(ctx_.vendorContext, &StateBase::changed, this, [this] {
            renderBranchRow();
            list_->sync(true); // the manage right on each card may have changed
        });
    if (BranchVenueContext *branches = ctx_.branchSwitch ? ctx_.branchSwitch() : nullptr)
        branches->addListener(this, [this] { renderBranchRow(); });
    renderBranchRow();
    fitCards();
}

void MenusListPage::renderBranchRow() {
    if (!branchRow_) return;
    clearLayout(branchRow_, ClearedWidgets::detached);
    BranchVenueContext *branches = ctx_.branchSwitch ? ctx_.branchSwitch() : nullptr;
    if (branches && (branches->hasMultipleVenues() || branches->branches().size() > 1)) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(AppSpacing::sm);
        auto *selector = new AppBranchVenueSelector(*branches);
        selector->setObjectName(QStringLiteral("menusBranchVenueSelector"));
        chips->addWidget(selector);
        chips->addStretch(1);
        branchRow_->addLayout(chips);
    }
    const auto branch = ctx_.selectedBranchId();
    if (branch && !branch->isEmpty() && *branch != QLatin1String("all")) {
        QString name;
        if (branches)
            for (const auto &b : branches->branches())
                if (b.id == *branch) name = b.name;
        auto *note =
            text(name.isEmpty()
                     ? QStringLiteral(
                           "فقط منوهای شعبه انتخاب‌شده نمایش داده می‌شوند.")
                     : QStringLiteral("فقط منوهای شعبه «") + name +
                           QStringLiteral("» نمایش داده می‌شوند."),
                 12, 500, true);
        note->setObjectName(QStringLiteral("menusBranchFilterNote"));
        note->setWordWrap(true);
        branchRow_->addWidget(note);
    }
}

void MenusListPage::setSearchQuery(const QString &query) {
    if (query == query_) return;
    query_ = query;
    if (list_) list_->sync();
}

void MenusListPage::setStatusFilter(std::optional<bool> active) {
    status_ = active;
    if (auto *f = qobject_cast<AppFilterButton *>(filterButton_)) f->setActive(status_.has_value());
    if (list_) list_->sync();
}

bool MenusListPage::passesFilters(const Menu &m) const {
    const QString q = query_.trimmed().toLower();
    if (!q.isEmpty() && !m.name.toLower().contains(q) && !m.description.value_or(QString()).toLower().contains(q))
        return false;
    if (status_ && m.isActive != *status_) return false;
    const auto branch = ctx_.selectedBranchId();
    return !(branch && !branch->isEmpty() && *branch != QLatin1String("all") && !menuServesBranch(m, *branch));
}

QList<Menu> MenusListPage::shownMenus() const {
    QList<Menu> out;
    const auto *value = ctx_.catalog.state().menus().valueOrNull();
    if (!value) return out;
    for (const Menu &m : value->items)
        if (passesFilters(m)) out << m;
    return out;
}

QWidget *MenusListPage::newMenuCard(const Menu &menu) {
    auto *card = new MenuCard(menuCard(menu), ctx_.canManage());
    card->setObjectName(QStringLiteral("menuCard_") + menu.id);
    card->setMaximumWidth(1408);
    const QString id = menu.id;
    // A tap opens the menu's edit sheet over the list (a menu still on its way to the cloud has none yet).
    connect(card, &EntityCardFrame::tapped, this, [this, id] {
        if (!id.startsWith(QLatin1String("temp_"))) common::spawn(editMenu(id), QStringLiteral("menu edit"));
    });
    QPointer<MenuCard> cardPtr(card);
    connect(card, &EntityCardFrame::optionsTapped, this, [this, menu, cardPtr] {
        auto run = [](QPointer<MenusListPage> page, QPointer<MenuCard> c, Menu m) -> QCoro::Task<void> {
            if (!page || !c) co_return;
            const auto choice = co_await showMenuCardOptionsOverlay(page, c, menuCard(m));
            if (!page || !choice) co_return;
            co_await page->runOption(m, int(*choice));
        };
        common::spawn(run(QPointer<MenusListPage>(this), cardPtr, menu), QStringLiteral("menu options"));
    });
    return card;
}

void MenusListPage::fitCards() {
    if (!list_) return;
    const QStringList ids = list_->rowIds();
    count_->label()->setText(common::toPersianDigits(QString::number(ids.size())) + QStringLiteral(" منو"));
    // Cards side by side keep one height; a single column lets each take its own.
    const bool twoColumns = width() >= 900;
    for (const QString &id : ids) {
        QWidget *card = list_->row(id);
        if (!card) continue;
        if (twoColumns) {
            card->setFixedHeight(168);
        } else {
            card->setMinimumHeight(0);
            card->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }
}

void MenusListPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    fitCards();
}

QCoro::Task<void> MenusListPage::runOption(Menu menu, int option) {
    QPointer<MenusListPage> self(this);
    CatalogPageContext ctx = ctx_;
    switch (MenuCardOption(option)) {
    case MenuCardOption::edit: co_await editMenu(menu.id); break;
    case MenuCardOption::branchAssignments: {
        const auto result = co_await MenuBranchAssignmentSheet::show(this, ctx, menu);
        if (self && result && result->toBool()) ctx.catalog.state().menus().invalidate();
        break;
    }
    case MenuCardOption::operatingHours: {
        const auto result = co_await MenuServeHoursSheet::show(this, ctx, menu.id);
        if (self && result && result->toBool()) ctx.catalog.state().menus().invalidate();
        break;
    }
    case MenuCardOption::delete_: {
        if (menu.categoriesCount > 0 || menu.foodsCount > 0) {
            // A menu with categories or foods is never deleted: say what holds it.
            co_await showMenuDeleteBlockedDialog(this, menu.categoriesCount, menu.foodsCount, menu.name);
            break;
        }
        const QString question = QStringLiteral("آیا از حذف منوی \"") + menu.name + QStringLiteral("\" اطمینان دارید؟");
        const bool ok = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("حذف"), question, QStringLiteral("حذف منو"), QStringLiteral("انصراف"), true);
        if (self && ok) ctx.catalog.menuMutations().deleteMenuWithUndo(this, menu.id, menu.name);
        break;
    }
    }
}

QCoro::Task<void> MenusListPage::editMenu(QString menuId) {
    QPointer<MenusListPage> self(this);
    CatalogPageContext ctx = ctx_;
    const std::optional<QString> id = menuId;
    const auto result = co_await MenuFormPage::show(this, ctx, id);
    if (self && result && result->toBool()) ctx.catalog.state().menus().invalidate();
}

QCoro::Task<void> MenusListPage::openWizard() {
    QPointer<MenusListPage> self(this);
    const auto result = co_await CatalogSetupWizardPage::show(this, ctx_);
    if (self && result && result->toBool()) ctx_.catalog.state().menus().invalidate();
}

QCoro::Task<void> MenusListPage::openImport() {
    QPointer<MenusListPage> self(this);
    const auto result = co_await CatalogImportPage::show(this, ctx_);
    if (self && result && result->toBool()) ctx_.catalog.state().menus().invalidate();
}

void MenusListPage::addMenu() {
    // Parameters, not captures: the coroutine outlives this lambda object.
    auto run = [](QPointer<MenusListPage> self) -> QCoro::Task<void> {
        if (!self) co_return;
        CatalogPageContext ctx = self->ctx_;
        const std::optional<QString> none;
        QWidget *host = self;
        const auto result = co_await MenuFormPage::show(host, ctx, none);
        if (!self || !result || !result->canConvert<QString>() || result->typeId() == QMetaType::Bool) co_return;
        const Json payload = common::json::parseStrict(result->toString().toUtf8());
        try {
            co_await ctx.catalog.menuMutations().createMenu(payload);
            if (self)
                QiroToast::showSuccess(self, QStringLiteral("منوی جدید با موفقیت ایجاد شد."),
                                       QStringLiteral("ذخیره شد"));
        } catch (...) {
            if (self)
                QiroToast::showError(QStringLiteral("خطا در ایجاد"), self,
                                     texts::kCreateMenuFailed + userMessage(std::current_exception()));
            if (self) ctx.catalog.state().menus().invalidate();
        }
    };
    common::spawn(run(QPointer<MenusListPage>(this)), QStringLiteral("MenusListPage.addMenu"));
}

// ---- menu form ----

// The venues to choose from and their branches, from the grouped-branches request.
struct MenuFormPage::Choices {
    QList<VenueChoice> venues;
    QList<BranchLookupItem> branches;
};

namespace {

const QString kMenuActiveOn = QStringLiteral("این منو برای مشتریان فعال و قابل نمایش است");
const QString kMenuActiveOff = QStringLiteral("این منو غیرفعال و در کاتالوگ پنهان است");

QSet<QString> asSet(const QStringList &l) { return QSet<QString>(l.begin(), l.end()); }

} // namespace

MenuFormPage::MenuFormPage(CatalogPageContext context, std::optional<QString> menuId, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), menuId_(std::move(menuId)), choices_(std::make_unique<Choices>()) {
    setObjectName(QStringLiteral("menuFormPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!ctx_.canView()) {
        layout->addWidget(new UnauthorizedPageView(texts::kMenusTitle));
        return;
    }
    const bool manage = ctx_.canManage();

    skeleton_ = menuFormSkeleton(this);
    layout->addWidget(skeleton_);

    errorBox_ = new QWidget(this);
    errorBox_->setObjectName(QStringLiteral("menuFormError"));
    new QVBoxLayout(errorBox_);
    errorBox_->layout()->setContentsMargins(AppSpacing::insets(0, AppSpacing::xxl));
    errorBox_->layout()->setSpacing(AppSpacing::lg);
    layout->addWidget(errorBox_);

    form_ = new QWidget(this);
    auto *f = new QVBoxLayout(form_);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(AppSpacing::lg);
    VenueSelectorField::Params vp;
    vp.onChanged = [this](const QString &id) { setVenueId(id); };
    venueField_ = new VenueSelectorField(vp, form_);
    venueField_->setObjectName(QStringLiteral("menuVenueField"));
    f->addWidget(venueField_);
    name_ = new AppTextField(nullptr, form_);
    name_->setObjectName(QStringLiteral("menuNameField"));
    name_->setLabel(QStringLiteral("نام منو *"));
    name_->setHint(QStringLiteral("مثلاً: منوی اصلی"));
    f->addWidget(name_);
    description_ = new AppTextField(nullptr, form_);
    description_->setObjectName(QStringLiteral("menuDescriptionField"));
    description_->setLabel(texts::kDescription);
    description_->setMaxLines(3);
    f->addWidget(description_);
    BranchSelectorField::Params bp;
    bp.isMulti = true;
    bp.branches = QList<BranchLookupItem>();
    bp.selectedBranchIds = QStringList();
    bp.onMultiChanged = [this](const QStringList &ids) { setSelectedBranchIds(ids); };
    branchField_ = new BranchSelectorField(bp, nullptr, form_);
    branchField_->setObjectName(QStringLiteral("menuBranchField"));
    f->addWidget(branchField_);
    active_ = new AppSwitchCard(QStringLiteral("وضعیت فعال بودن"), kMenuActiveOn, true, form_);
    active_->setObjectName(QStringLiteral("menuActiveSwitch"));
    active_->setOnChanged([this](bool v) {
        if (!ctx_.canManage() || saving_) return;
        active_->setValue(v);
        refresh();
    });
    f->addWidget(active_);
    if (menuId_ && manage) {
        f->addSpacing(8);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف منو"),
            QStringLiteral(
                "با حذف این منو، دسته‌بندی‌ها و غذاهای داخل آن حذف نمی‌شوند اما از این منو جدا خواهند شد. این عملیات غیرقابل بازگشت است."),
            QStringLiteral("حذف منو"), [this] { common::spawn(remove(), QStringLiteral("menu delete")); });
        danger->setObjectName(QStringLiteral("menuDangerZone"));
        danger_ = danger;
        f->addWidget(danger);
    }
    layout->addWidget(form_);

    // The sheet's footer and header chip; the sheet takes them over.
    footer_ = new QWidget;
    footer_->setObjectName(QStringLiteral("menuFormFooter"));
    footer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *fl = new QVBoxLayout(footer_);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(AppSpacing::s);
    save_ = new AppButton(QStringLiteral("ذخیره منو"), AppButtonType::primary, AppIcon::none, footer_);
    save_->setObjectName(QStringLiteral("menuSaveButton"));
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fl->addWidget(save_);
    if (!manage) {
        auto *note = new ThemedLabel(texts::kNoEditRight, AppTypography::font(12), roles::error, footer_);
        note->setAlignment(Qt::AlignCenter);
        fl->addWidget(note);
    }
    chipBox_ = new QWidget;
    chipBox_->setObjectName(QStringLiteral("menuFormStatusChip"));
    new QHBoxLayout(chipBox_);
    chipBox_->layout()->setContentsMargins(0, 0, 0, 0);

    connect(name_->controller(), &AppTextController::textChanged, this, [this] {
        name_->setErrorText(std::nullopt);
        refresh();
    });
    connect(description_->controller(), &AppTextController::textChanged, this, [this] { refresh(); });
    connect(save_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("MenuFormPage.save")); });
    refreshFields();
    refresh();
    common::spawn(loadChoices(), QStringLiteral("MenuFormPage.choices"));
    if (menuId_) common::spawn(load(), QStringLiteral("MenuFormPage.load"));
}

MenuFormPage::~MenuFormPage() {
    *alive_ = false;
    // Not yet handed to a sheet: ours to free.
    if (footer_ && !footer_->parent()) delete footer_;
    if (chipBox_ && !chipBox_->parent()) delete chipBox_;
}

QCoro::Task<void> MenuFormPage::loadChoices() {
    const auto alive = alive_;
    VenuesFeature *venues = ctx_.venues;
    if (venues) {
        try {
            const auto grouped = co_await venues->api().getAllGroupedBranches();
            if (!*alive) co_return;
            for (const Venue &v : grouped.data) {
                choices_->venues << VenueChoice{v.id, v.name, int(v.branches.size())};
                for (const Branch &b : v.branches)
                    choices_->branches << BranchLookupItem{b.id, b.name, v.id, v.name};
            }
        } catch (...) {
            if (!*alive) co_return;
        }
    }
    choicesLoaded_ = true;
    applyDefaults();
    refreshFields();
    refresh();
    emit changed();
}

void MenuFormPage::applyDefaults() {
    if (menuId_ || !choicesLoaded_) return;
    // A new menu takes the selected venue when it is listed, else the first one.
    if ((!venueId_ || venueId_->isEmpty()) && !choices_->venues.isEmpty()) {
        const auto selected = ctx_.selectedVenueId();
        venueId_ = choices_->venues.first().id;
        for (const auto &v : std::as_const(choices_->venues))
            if (selected && v.id == *selected) venueId_ = v.id;
    }
    // And the venue's only branch, when it has exactly one.
    if (branchIds_.isEmpty()) {
        QStringList offered;
        for (const auto &b : std::as_const(choices_->branches))
            if (!venueId_ || venueId_->isEmpty() || b.venueId == *venueId_) offered << b.id;
        if (offered.size() == 1) branchIds_ = offered;
    }
}

QCoro::Task<void> MenuFormPage::load() {
    const auto alive = alive_;
    loading_ = true;
    error_.clear();
    refresh();
    const QString id = *menuId_;
    CatalogRepository &repo = ctx_.catalog.repository();
    std::optional<Menu> menu;
    std::exception_ptr failure;
    try {
        menu = (co_await repo.getMenu(id)).data;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    loading_ = false;
    if (failure) {
        error_ = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات"));
    } else {
        initialName_ = menu->name;
        initialDescription_ = menu->description.value_or(QString());
        initialActive_ = menu->isActive;
        initialVenueId_ = venueId_ = menu->venueId;
        categoriesCount_ = menu->categoriesCount;
        foodsCount_ = menu->foodsCount;
        branchIds_.clear();
        if (menu->branchMenus && menu->branchMenus->is_array())
            for (const Json &entry : *menu->branchMenus)
                if (entry.is_object() && entry.contains("branch_id") && entry["branch_id"].is_string())
                    branchIds_ << QString::fromStdString(entry["branch_id"].get<std::string>());
        initialBranchIds_ = branchIds_;
        name_->controller()->setText(initialName_);
        description_->controller()->setText(initialDescription_);
        active_->setValue(initialActive_);
        refreshFields();
    }
    refresh();
    emit changed();
}

void MenuFormPage::setVenueId(const QString &venueId) {
    if (venueId_ == venueId) return;
    venueId_ = venueId;
    // The branch choice stays as it is; the field offers the venue's branches.
    refreshFields();
    refresh();
}

void MenuFormPage::setSelectedBranchIds(const QStringList &ids) {
    if (ids == branchIds_) return;
    branchIds_ = ids;
    refreshFields();
    refresh();
}

void MenuFormPage::setFieldErrors(const QMap<QString, QString> &errors) {
    fieldErrors_ = errors;
    name_->setErrorText(fieldError("name"));
    description_->setErrorText(fieldError("description"));
    refreshFields();
}

std::optional<QString> MenuFormPage::fieldError(const char *key) const {
    const QString k = QString::fromLatin1(key);
    return fieldErrors_.contains(k) ? std::optional<QString>(fieldErrors_.value(k)) : std::nullopt;
}

void MenuFormPage::refreshFields() {
    if (!form_) return;
    const bool editable = ctx_.canManage() && !saving_;
    auto *venue = static_cast<VenueSelectorField *>(venueField_);
    VenueSelectorField::Params vp = venue->params();
    vp.venues = choices_->venues;
    vp.selectedVenueId = venueId_;
    vp.errorText = fieldError("venue_id");
    vp.enabled = editable;
    venue->setParams(vp);
    // One venue: no field and no space for it.
    venue->setVisible(choices_->venues.size() >= 2);
    auto *branches = static_cast<BranchSelectorField *>(branchField_);
    BranchSelectorField::Params bp = branches->params();
    bp.branches = choices_->branches;
    bp.venueId = venueId_;
    bp.selectedBranchIds = branchIds_;
    bp.errorText = fieldError("branch_ids");
    bp.enabled = editable;
    branches->setParams(bp);
    name_->setEnabled(editable);
    description_->setEnabled(editable);
    active_->setEnabled(editable);
}

void MenuFormPage::refresh() {
    if (!form_) return;
    skeleton_->setVisible(loading_);
    errorBox_->setVisible(!loading_ && !error_.isEmpty());
    form_->setVisible(!loading_ && error_.isEmpty());
    if (errorBox_->isVisible() && !errorBox_->findChild<ErrorBanner *>()) {
        auto *banner = new ErrorBanner(error_, errorBox_);
        errorBox_->layout()->addWidget(banner);
        auto *retry = new AppButton(texts::kRetry, AppButtonType::primary, AppIcon::none, errorBox_);
        retry->setObjectName(QStringLiteral("menuFormRetry"));
        connect(retry, &AppButton::clicked, this, [this] {
            clearLayout(errorBox_->layout(), ClearedWidgets::detached);
            if (menuId_)
                common::spawn(load(), QStringLiteral("MenuFormPage.retry"));
            else {
                error_.clear();
                refresh();
            }
        });
        errorBox_->layout()->addWidget(retry);
    }
    active_->setDescription(active_->value() ? kMenuActiveOn : kMenuActiveOff);
    clearLayout(chipBox_->layout(), ClearedWidgets::detached);
    chipBox_->layout()->addWidget(active_->value() ? AppStatusChip::success(texts::kActive)
                                                   : AppStatusChip::inactive(texts::kInactive));
    const bool dirty = isFormDirty();
    save_->setEnabled(ctx_.canManage() && dirty && !saving_ && !loading_ && error_.isEmpty());
    save_->setLoading(saving_);
    if (danger_) static_cast<AppDangerZoneSection *>(danger_)->setBusy(saving_);
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<QiroBottomSheet *>(w)) {
            sheet->setHasUnsavedChanges(dirty);
            // The title follows the name as it is typed.
            const QString typed = name_->text();
            if (auto *title = sheet->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_title")))
                title->setText(!typed.isEmpty() ? typed : menuId_ ? texts::kEditMenu : texts::kAddMenu);
            break;
        }
}

bool MenuFormPage::isFormDirty() const {
    if (!name_) return false;
    return name_->text() != initialName_ || description_->text() != initialDescription_ ||
           active_->value() != initialActive_ || venueId_ != initialVenueId_ ||
           asSet(branchIds_) != asSet(initialBranchIds_);
}

Json MenuFormPage::payload() const {
    Json body = Json::object();
    body["name"] = name_->text().trimmed().toStdString();
    if (venueId_ && !venueId_->isEmpty()) body["venue_id"] = venueId_->toStdString();
    const QString description = description_->text().trimmed();
    body["description"] = description.isEmpty() ? Json() : Json(description.toStdString());
    body["is_active"] = active_->value();
    Json branches = Json::array();
    for (const QString &id : branchIds_)
        branches.push_back(id.toStdString());
    body["branch_ids"] = branches;
    return body;
}

QCoro::Task<void> MenuFormPage::save() {
    if (saving_ || !form_) co_return;
    saving_ = true;
    setFieldErrors({});
    refresh();
    const Json body = payload();
    if (!menuId_) {
        // Create mode writes nothing: the opener creates the menu from the payload.
        if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(QString::fromStdString(body.dump())));
        co_return;
    }
    const auto alive = alive_;
    const QString id = *menuId_;
    MenuMutations &mutations = ctx_.catalog.menuMutations();
    std::exception_ptr failure;
    try {
        co_await mutations.updateMenu(id, body);
    } catch (...) {
        // A write kept for later counts as saved: the sync sends it.
        if (!isOfflineQueued(std::current_exception())) failure = std::current_exception();
    }
    if (!*alive) co_return;
    saving_ = false;
    if (!failure) {
        initialName_ = name_->text();
        initialDescription_ = description_->text();
        initialActive_ = active_->value();
        initialVenueId_ = venueId_;
        initialBranchIds_ = branchIds_;
        refresh();
        // Said over the list: the sheet closes with it.
        QWidget *host = window() && window()->parentWidget() ? window()->parentWidget() : this;
        QiroToast::showSuccess(host, QStringLiteral("تغییرات منو با موفقیت ذخیره شد."), QStringLiteral("ذخیره شد"));
        if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(true));
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &err) {
        if (err.code() == AppErrorCode::validation) {
            QMap<QString, QString> errors;
            for (const char *key : {"venue_id", "name", "description", "branch_ids"})
                if (auto m = err.errors()[QString::fromLatin1(key)]) errors.insert(QString::fromLatin1(key), *m);
            setFieldErrors(errors);
        } else {
            error_ = err.message();
        }
    } catch (...) {
        error_ = QStringLiteral("خطای سیستمی در ذخیره اطلاعات");
    }
    refreshFields();
    refresh();
}

QCoro::Task<void> MenuFormPage::remove() {
    if (!menuId_ || saving_) co_return;
    const auto alive = alive_;
    const QString trimmed = name_->text().trimmed();
    const QString display = trimmed.isEmpty() ? QStringLiteral("منو") : trimmed;
    if (categoriesCount_ > 0 || foodsCount_ > 0) {
        co_await showMenuDeleteBlockedDialog(this, categoriesCount_, foodsCount_, display);
        co_return;
    }
    const QString question = QStringLiteral("آیا از حذف منوی «") + display + QStringLiteral("» اطمینان دارید؟");
    const bool ok = co_await AppConfirmDialog::show(this, QStringLiteral("حذف منو"), question,
                                                    QStringLiteral("حذف منو"), texts::kCancel, true);
    if (!*alive || !ok) co_return;
    const std::optional<QString> label = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    QWidget *host = window() && window()->parentWidget() ? window()->parentWidget() : this;
    ctx_.catalog.menuMutations().deleteMenuWithUndo(host, *menuId_, label);
    if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(true));
}

QCoro::Task<std::optional<QVariant>> MenuFormPage::show(QWidget *context, CatalogPageContext ctx,
                                                        std::optional<QString> menuId) {
    auto builder = [ctx, menuId]() -> QWidget * {
        auto *page = new MenuFormPage(ctx, menuId);
        QiroBottomSheet::Params p;
        p.title = menuId ? texts::kEditMenu : texts::kAddMenu;
        p.subtitle = menuId ? QStringLiteral("مدیریت و ویرایش مشخصات منو") : QStringLiteral("ایجاد منوی جدید در سیستم");
        p.body = page;
        if (page->footer()) p.footer = page->footer();
        if (page->headerChip()) p.trailing = page->headerChip();
        p.hasUnsavedChanges = page->isFormDirty();
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("menuFormSheet"));
        return sheet;
    };
    co_return co_await QiroBottomSheet::show(context, builder);
}

namespace {

// One thing that holds the menu: its icon, the count (when there is one) and a label.
QWidget *dependencyPill(AppIcon icon, std::optional<int> count, const QString &label) {
    auto *pill = new AppCard(nullptr, QMargins(10, 6, 10, 6));
    pill->setObjectName(QStringLiteral("menuDependencyPill"));
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::s);
    row->addWidget(new AppIconView(icon, 16, [](const ThemeData &t) { return t.status.warning; }));
    if (count) row->addWidget(text(QLocale(QLocale::Persian, QLocale::Iran).toString(*count), 13, 700));
    row->addWidget(text(label, 12, 600, true));
    pill->contentLayout()->addLayout(row);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

} // namespace

QCoro::Task<void> showMenuDeleteBlockedDialog(QWidget *context, int categoriesCount, int foodsCount,
                                              QString displayName) {
    auto builder = [categoriesCount, foodsCount, displayName]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("menuDeleteBlocked"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        auto *head = new QHBoxLayout;
        head->setSpacing(AppSpacing::sm);
        head->addWidget(
            new AppIconView(AppIcon::warningRounded, 22, [](const ThemeData &t) { return t.status.warning; }));
        auto *title = text(QStringLiteral("حذف «") + displayName + QStringLiteral("» ممکن نیست"), 15, 700);
        title->setObjectName(QStringLiteral("menuDeleteBlockedTitle"));
        // One line: a long name is cut at its end rather than wrapped.
        title->setElide(true);
        head->addWidget(title, 1);
        col->addLayout(head);
        auto *box = new AppCard(nullptr, QMargins(12, 12, 12, 12));
        // The pills wrap onto further rows on a narrow sheet.
        auto *pillHolder = new QWidget;
        pillHolder->setObjectName(QStringLiteral("menuDependencyPills"));
        auto *pills = new FlowLayout(pillHolder, 8, 8);
        pills->setContentsMargins(0, 0, 0, 0);
        if (categoriesCount > 0)
            pills->addWidget(
                dependencyPill(AppIcon::category, categoriesCount, QStringLiteral("دسته‌بندی متصل")));
        if (foodsCount > 0)
            pills->addWidget(dependencyPill(AppIcon::fastfood, foodsCount, QStringLiteral("غذای متصل")));
        if (categoriesCount <= 0 && foodsCount <= 0)
            pills->addWidget(dependencyPill(AppIcon::link, std::nullopt,
                                            QStringLiteral("دارای دسته‌بندی یا غذای متصل")));
        box->contentLayout()->addWidget(pillHolder);
        col->addWidget(box);
        col->addWidget(text(QStringLiteral("ابتدا موارد متصل را از این منو جدا یا حذف کنید."), 13, 400, true));
        auto *footer = new QWidget;
        auto *fl = new QVBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        auto *ok = new AppButton(QStringLiteral("متوجه شدم"), AppButtonType::primary, AppIcon::none, footer);
        ok->setObjectName(QStringLiteral("menuDeleteBlockedOk"));
        ok->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fl->addWidget(ok);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("حذف منو ممکن نیست");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        QObject::connect(ok, &AppButton::clicked, sheet, [sheet] { sheet->closeWith(std::nullopt); });
        return sheet;
    };
    co_await QiroBottomSheet::show(context, builder);
}

// ---- menu detail ----

MenuDetailPage::MenuDetailPage(CatalogPageContext context, QString menuId, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)), menuId_(std::move(menuId)) {
    setObjectName(QStringLiteral("menuDetailPage"));
    QVBoxLayout *outer = nullptr;
    actions_ = detailPageFrame(this, ctx_.canView(), texts::kMenusTitle, outer);
    if (!actions_) {
        body_ = nullptr;
        return;
    }
    QVBoxLayout *column = nullptr;
    outer->addWidget(scrolling(column), 1);
    body_ = column;
    body_->setSpacing(AppSpacing::md);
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
    ++reloads_;
    render();
    const QString id = menuId_;
    CatalogModule &catalog = ctx_.catalog;
    try {
        const auto answer = co_await catalog.repository().getMenu(id);
        if (!self) co_return;
        menu_ = answer.data;
    } catch (...) {
        if (!self) co_return;
        error_ = userMessage(std::current_exception(), QStringLiteral("خطای سیستمی در دریافت اطلاعات منو"));
    }
    loading_ = false;
    // Each load of the menu loads its categories again.
    catalog.state().menuCategories(id).refresh();
    render();
    emit loaded();
}

void MenuDetailPage::render() {
    if (!body_) return;
    clearLayout(actions_->layout(), ClearedWidgets::detached);
    QList<QWidget *> actions;
    if (menu_ && ctx_.canManage()) {
        QPointer<MenuDetailPage> self(this);
        auto *assign = new AppButton(QStringLiteral("تخصیص به شعب و میزها"), AppButtonType::outline, AppIcon::store);
        assign->setObjectName(QStringLiteral("menuAssignButton"));
        connect(assign, &AppButton::clicked, this, [self] {
            auto run = [](QPointer<MenuDetailPage> page) -> QCoro::Task<void> {
                if (!page || !page->menu_) co_return;
                const auto result = co_await MenuBranchAssignmentSheet::show(page, page->ctx_, *page->menu_);
                if (page && result && result->toBool()) co_await page->loadData();
            };
            common::spawn(run(self), QStringLiteral("menu assignment"));
        });
        auto *edit = new AppButton(texts::kEditMenu, AppButtonType::outline, AppIcon::edit);
        edit->setObjectName(QStringLiteral("editMenuButton"));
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
        actions << assign << edit;
    }
    actions_->layout()->addWidget(
        catalogPageHeader(ctx_, menu_ ? menu_->name : texts::kMenuDetail, QStringLiteral("/menus"), actions));
    // Made once, so a reload does not play its grow again.
    const bool canAttach = menu_ && ctx_.canManage();
    if (canAttach && !attach_) {
        attach_ = new ExtendedFloatingButton(AppIcon::link, texts::kAddCategory, this);
        attach_->setObjectName(QStringLiteral("menuAttachCategory"));
        connect(attach_, &QAbstractButton::clicked, this,
                [this] { common::spawn(attachCategory(), QStringLiteral("menu attach category")); });
        attach_->show();
    } else if (!canAttach && attach_) {
        delete attach_;
    }
    // The list's end stays clear of the floating button.
    body_->setContentsMargins(0, 0, 0, attach_ ? ExtendedFloatingButton::bodyBottomRoom(this) : AppSpacing::lg);

    clearLayout(body_, ClearedWidgets::detached);
    if (loading_ && !menu_) {
        body_->addWidget(new SectionLoadingView(texts::kLoading));
        body_->addStretch();
        return;
    }
    if (!error_.isEmpty() && !menu_) {
        QPointer<MenuDetailPage> self(this);
        addLoadError(body_, error_, QString(), false, [self] {
            if (self) common::spawn(self->loadData(), QStringLiteral("MenuDetailPage.retry"));
        });
        return;
    }
    body_->addWidget(
        detailCard(QStringLiteral("menuDetailCard"), texts::kMenuDetail, menu_->description, menu_->isActive));
    body_->addWidget(heading(texts::kMenuCategories));
    renderCategories();
    body_->addStretch();
}

void MenuDetailPage::renderCategories() {
    const auto &cats = ctx_.catalog.state().menuCategories(menuId_).state();
    // Each load shows itself and its failure, even over rows loaded before.
    if (!cats.hasValue() || cats.isLoading() || cats.hasError()) {
        if (cats.hasError() && !cats.isLoading()) {
            // An AppError says what went wrong; anything else gets the general sentence.
            const QString message = userMessage(
                cats.error(),
                QStringLiteral("دریافت دسته‌بندی‌های منو با خطا مواجه شد."));
            const bool missing = message.contains(QStringLiteral("پیدا نشد")) ||
                                 message.contains(QStringLiteral("not found"), Qt::CaseInsensitive);
            body_->addWidget(
                new ErrorBanner(missing ? QStringLiteral("این منو پیدا نشد یا دیگر در دسترس نیست.") : message));
            auto *retry = new AppButton(texts::kRetry, AppButtonType::outline, AppIcon::none);
            connect(retry, &AppButton::clicked, this,
                    [this] { ctx_.catalog.state().menuCategories(menuId_).refresh(); });
            body_->addWidget(retry, 0, Qt::AlignLeading);
        } else {
            body_->addWidget(new SectionLoadingView(texts::kLoading));
        }
        return;
    }
    auto *box = new AppCard(nullptr, QMargins(16, 8, 16, 8));
    box->setObjectName(QStringLiteral("menuCategoriesCard"));
    if (cats.value().items.isEmpty()) {
        auto *none = text(texts::kNoMenuCategories, 14, 400, true);
        none->setAlignment(Qt::AlignCenter);
        box->contentLayout()->addWidget(none);
        body_->addWidget(box);
        return;
    }
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    bool first = true;
    for (const auto &c : cats.value().items) {
        if (!first) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60); background: rgba(128,128,128,60);"));
            box->contentLayout()->addWidget(line);
        }
        first = false;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("menuCategoryCard_") + c.id);
        row->setCursor(Qt::PointingHandCursor);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(AppSpacing::insets(0, AppSpacing::sm));
        auto *col = new QVBoxLayout;
        col->setSpacing(AppSpacing::xxs);
        col->addWidget(text(c.name, 15, 600));
        const QString d = c.description.value_or(QString()).trimmed();
        if (!d.isEmpty()) col->addWidget(text(d, 13, 400, true));
        h->addLayout(col, 1);
        if (c.sortOrderGiven) h->addWidget(text(texts::kOrder + fa.toString(c.sortOrder), 12, 400, true));
        h->addWidget(activeLine(c.isActive));
        box->contentLayout()->addWidget(row);
    }
    body_->addWidget(box);
}

QCoro::Task<void> MenuDetailPage::attachCategory() {
    QPointer<MenuDetailPage> self(this);
    CatalogRepository &repo = ctx_.catalog.repository();
    const QString id = menuId_;
    AttachCandidates candidates = [&repo]() -> QCoro::Task<QList<SearchSelectItem>> {
        const auto page = co_await repo.getCategories(1);
        co_return searchItems(page.data, AppIcon::category);
    };
    AttachCall attach = [&repo, id](Json body) -> QCoro::Task<void> { co_await repo.attachCategoryToMenu(id, body); };
    AttachTexts texts{QStringLiteral("افزودن دسته‌بندی به منو"),
                      QStringLiteral("جستجوی دسته‌بندی..."),
                      QStringLiteral("خطا در دریافت لیست دسته‌بندی‌ها"),
                      QStringLiteral("خطا در اتصال دسته‌بندی: "), "category_id"};
    const bool attached = co_await pickAndAttach(this, candidates, attach, texts);
    if (!self || !attached) co_return;
    ctx_.catalog.state().invalidateCatalog(id);
    co_await loadData();
}

// ---- categories list ----

CategoriesListPage::CategoriesListPage(CatalogPageContext context, QWidget *parent)
    : QWidget(parent), ctx_(std::move(context)) {
    setObjectName(QStringLiteral("categoriesListPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, AppSpacing::none);
    outer->setSpacing(AppSpacing::m);
    if (!ctx_.canView()) {
        outer->addWidget(new UnauthorizedPageView(texts::kCategoriesTitle));
        return;
    }
    if (ctx_.speedDial && ctx_.canManage()) {
        const SpeedDialOption add{NavGlyph::category, texts::kAddCategory,
                                  [this] { common::spawn(addCategory(), QStringLiteral("add category")); }};
        auto *dial = SpeedDialRegistrar::options(*ctx_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("categoriesSpeedDial"));
    }
    outer->addWidget(catalogPageHeader(ctx_, texts::kCategoriesTitle, QStringLiteral("/categories"), {}, true));
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(AppSpacing::sm);
    auto *search = searchField(QStringLiteral("categoriesSearch"),
                               QStringLiteral("جستجو در دسته‌بندی‌ها..."));
    connect(search->controller(), &AppTextController::textChanged, this,
            [this](const QString &t) { setSearchQuery(t); });
    searchRow->addWidget(search, 1);
    auto *filter = new AppFilterButton([this] {
        auto run = [](QPointer<CategoriesListPage> page) -> QCoro::Task<void> {
            if (!page) co_return;
            const auto chosen = co_await statusFilter(
                page, QStringLiteral("فیلتر دسته‌بندی‌ها"),
                QStringLiteral(
                    "محدودسازی لیست دسته‌بندی‌ها بر اساس وضعیت فعالیت"),
                QStringLiteral("وضعیت دسته‌بندی"), page->status_);
            if (page && chosen) page->setStatusFilter(*chosen);
        };
        common::spawn(run(QPointer<CategoriesListPage>(this)), QStringLiteral("categories filter"));
    });
    filter->setObjectName(QStringLiteral("categoriesFilterButton"));
    filterButton_ = filter;
    searchRow->addWidget(filter);
    outer->addLayout(searchRow);
    // The menu chips scroll sideways when a vendor's menus outgrow the width.
    auto *chipScroll = new ChipRow(QStringLiteral("categoriesMenuChips"));
    chips_ = chipScroll->content();
    outer->addWidget(chipScroll);

    // One drag-to-reorder list for the page's life; it shows the listed categories of the chosen menu.
    count_ = new AppListCountHeader(QString());
    count_->setObjectName(QStringLiteral("categoriesCount"));
    reorderList_ = new AppReorderableList(ctx_.dragState);
    reorderList_->setObjectName(QStringLiteral("categoriesReorderList"));
    reorderList_->setContentPadding({AppSpacing::none, AppSpacing::xs, AppSpacing::none, AppSpacing::lg});
    reorderList_->setGridItemHeight(168);
    reorderList_->setHeader(nullptr, count_);
    connect(reorderList_, &AppReorderableList::reordered, this, [this](int from, int to) { onReorder(from, to); });
    // The whole list of all categories may come in pages; a menu's comes in one answer.
    const QPointer<CategoriesListPage> self(this);
    const auto more = [self] {
        if (self && self->menu_ == QLatin1String("all"))
            common::spawn(self->ctx_.catalog.state().categories().loadMore(), QStringLiteral("categories more"));
    };
    reorderList_->setOnNearEnd(more);
    QScrollBar *bar = reorderList_->view()->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [more, bar](int v) {
        if (bar->maximum() > 0 && v >= bar->maximum() - AppScrollablePageScaffold::kLoadMoreZone) more();
    });

    // "None yet" and "none matches the search" are two views, each built once.
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    noneYet_ =
        new EmptyStateView(QStringLiteral("دسته‌بندی یافت نشد"),
                           QStringLiteral("هنوز دسته‌بندی در این بخش ثبت نشده است."),
                           AppIcon::category, ctx_.canManage() ? texts::kAddCategory : QString(),
                           [this] { common::spawn(addCategory(), QStringLiteral("add category")); });
    noneYet_->setObjectName(QStringLiteral("categories_empty"));
    noMatch_ = new EmptyStateView(
        QStringLiteral("دسته‌بندی مورد نظر یافت نشد"),
        QStringLiteral("هیچ دسته‌بندی‌ای با عبارت جستجو شده مطابقت ندارد."),
        AppIcon::category);
    noMatch_->setObjectName(QStringLiteral("categories_no_match"));
    emptyColumn->addWidget(noneYet_);
    emptyColumn->addWidget(noMatch_);

    PagedListPage::Params lp;
    lp.name = QStringLiteral("categories");
    lp.loadingView = categoriesListSkeleton();
    lp.errorTitle = QStringLiteral("خطا در دریافت لیست دسته‌بندی‌ها");
    lp.unreachedText = texts::kCategoriesUnreached;
    lp.emptyContent = empty;
    lp.moreLabel = QString(); // the list loads its next page near its end
    lp.margins = QMargins();
    lp.rowsView = reorderList_;
    // A push past the list's top (or F5) and the retry read the menus and the shown categories again.
    lp.refresh = [this]() -> QCoro::Task<void> {
        CatalogState &state = ctx_.catalog.state();
        const QString menu = menu_;
        state.menus().invalidate();
        if (menu == QLatin1String("all"))
            co_await state.categories().forceRefresh();
        else
            co_await state.menuCategories(menu).refresh();
    };
    list_ = new PagedListPage(std::move(lp), ctx_.catalog.state().categories(), rowsOf());
    for (auto *pull : list_->findChildren<QiroRefreshIndicator *>())
        pull->setObjectName(QStringLiteral("categoriesRefresh"));
    connect(list_, &PagedListPage::synced, this, [this] { showStates(); });
    outer->addWidget(list_, 1);

    ctx_.catalog.state().menus().watch(this, [this] { renderChips(); });
    ctx_.catalog.state().menus().ensureLoaded();
    showStates();
}

CategoriesListPage::~CategoriesListPage() {
    // A wait that has not run out sends nothing once the page is gone.
    for (auto *t : std::as_const(timers_))
        delete t;
    // The rows' page goes first: it reads the list until it is gone.
    delete list_;
}

void CategoriesListPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The last card scrolls clear of the floating buttons (the speed dial, the assistant's),
    // which stand above the bottom bar on a narrow window.
    if (reorderList_)
        reorderList_->setContentPadding(
            {AppSpacing::none, AppSpacing::xs, AppSpacing::none,
             int(QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(this), 0))});
}

PagedListPage::Rows<Category> CategoriesListPage::rowsOf() {
    PagedListPage::Rows<Category> rows;
    rows.listed = [this](const QList<Category> &items) {
        return listedOf(localOrders_.contains(menu_) ? localOrders_.value(menu_) : items);
    };
    rows.show = [this](const QList<Category> &listed) { showCards(listed); };
    return rows;
}

void CategoriesListPage::renderChips() {
    if (!chips_) return;
    clearLayout(chips_->layout(), ClearedWidgets::detached);
    auto *row = static_cast<QHBoxLayout *>(chips_->layout());
    const auto &menus = ctx_.catalog.state().menus().state();
    if (!menus.hasValue()) {
        if (menus.hasError()) return;
        int i = 0;
        for (int w : {60, 80, 100, 70})
            row->addWidget(AppSelectableChip::skeleton((i++) * 0.1, w));
        row->addStretch();
        return;
    }
    auto add = [this, row](const QString &id, const QString &label, AppIcon icon) {
        auto *chip = new AppSelectableChip(label, id == menu_);
        chip->setObjectName(QStringLiteral("categoriesMenuChip_") + id);
        chip->setIcon(icon);
        chip->setOnSelected([this, id, chip](bool) {
            if (id == menu_) {
                chip->setSelected(true); // a selected chip stays selected
                return;
            }
            QTimer::singleShot(0, this, [this, id] { selectMenu(id); });
        });
        row->addWidget(chip);
    };
    add(QStringLiteral("all"), QStringLiteral("همه دسته‌بندی‌ها"), AppIcon::category);
    for (const Menu &m : menus.value().items)
        add(m.id, m.name, AppIcon::menuBook);
    row->addStretch();
    chips_->setMinimumWidth(chips_->sizeHint().width());
}

PagedList<Category> &CategoriesListPage::shownList() const {
    CatalogState &state = ctx_.catalog.state();
    return menu_ == QLatin1String("all") ? state.categories() : state.menuCategories(menu_);
}

void CategoriesListPage::selectMenu(const QString &menuId) {
    if (menuId == menu_ || !list_) return;
    menu_ = menuId;
    renderChips();
    PagedList<Category> &list = shownList();
    // A menu's categories are read afresh each time it is chosen.
    if (menu_ != QLatin1String("all")) list.invalidate();
    list_->showList(list, rowsOf());
}

void CategoriesListPage::setSearchQuery(const QString &query) {
    if (query == query_) return;
    query_ = query;
    if (list_) list_->sync();
}

void CategoriesListPage::setStatusFilter(std::optional<bool> active) {
    status_ = active;
    if (auto *f = qobject_cast<AppFilterButton *>(filterButton_)) f->setActive(status_.has_value());
    if (list_) list_->sync();
}

QList<Category> CategoriesListPage::sourceItems() const {
    if (localOrders_.contains(menu_)) return localOrders_.value(menu_);
    const PaginatedState<Category> *value = shownList().valueOrNull();
    return value ? value->items : QList<Category>();
}

QList<Category> CategoriesListPage::listedOf(const QList<Category> &items) const {
    QList<Category> out;
    const QString q = query_.trimmed().toLower();
    for (const Category &c : items) {
        if (status_ && c.isActive != *status_) continue;
        if (!q.isEmpty() && !c.name.toLower().contains(q) && !c.description.value_or(QString()).toLower().contains(q))
            continue;
        out << c;
    }
    return out;
}

QList<Category> CategoriesListPage::shownCategories() const { return listedOf(sourceItems()); }

void CategoriesListPage::showStates() {
    if (!count_) return;
    const bool searched = !query_.trimmed().isEmpty();
    noneYet_->setVisible(!searched);
    noMatch_->setVisible(searched);
    const PaginatedState<Category> *value = shownList().valueOrNull();
    const int listed = int(shown_.size());
    const int total = value && value->total > 0 ? value->total : listed;
    const bool narrowed = searched || status_.has_value();
    const QString text = filteredCount(listed, total, narrowed, QStringLiteral(" دسته‌بندی"));
    if (count_->label()->text() != text) count_->label()->setText(text);
}

void CategoriesListPage::showCards(const QList<Category> &listed) {
    shown_ = listed;
    reorderList_->setReorderEnabled(ctx_.canManage());
    const QPointer<CategoriesListPage> self(this);
    reorderList_->setItems(int(shown_.size()), [self](int i) -> QWidget * {
        if (!self || i < 0 || i >= self->shown_.size()) return new QWidget;
        const Category c = self->shown_.at(i);
        auto *card = new CategoryCard(categoryCard(c), i, self->ctx_.canManage());
        card->setObjectName(QStringLiteral("categoryCard_") + c.id);
        const QString id = c.id;
        connect(card, &EntityCardFrame::tapped, self, [self, id] {
            if (self && !id.startsWith(QLatin1String("temp_")))
                common::spawn(self->editCategory(id), QStringLiteral("edit category"));
        });
        QPointer<CategoryCard> ptr(card);
        connect(card, &EntityCardFrame::optionsTapped, self, [self, c, ptr, i] {
            auto run = [](QPointer<CategoriesListPage> page, QPointer<CategoryCard> cardPtr, Category cat,
                          int index) -> QCoro::Task<void> {
                if (!page || !cardPtr) co_return;
                const auto choice = co_await showCategoryCardOptionsOverlay(page, cardPtr, categoryCard(cat), index);
                if (!page || !choice) co_return;
                co_await page->runOption(cat, int(*choice));
            };
            common::spawn(run(self, ptr, c, i), QStringLiteral("category options"));
        });
        return card;
    });
}

void CategoriesListPage::onReorder(int oldIndex, int newIndex) {
    const QList<Category> shown = shownCategories();
    if (shown.isEmpty() || oldIndex < 0 || oldIndex >= shown.size()) return;
    int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    target = std::clamp(target, 0, int(shown.size()) - 1);
    if (target == oldIndex) return;
    QList<Category> moved = shown;
    moved.move(oldIndex, target);
    const QString key = menu_;
    // The shown categories take the places shown ones held; hidden ones keep theirs.
    QList<Category> full = sourceItems();
    QStringList fullIds, movedIds;
    for (const auto &c : full)
        fullIds << c.id;
    for (const auto &c : moved)
        movedIds << c.id;
    const QStringList merged = mergeShownOrder(fullIds, movedIds);
    QList<Category> ordered;
    for (const QString &id : merged)
        for (const auto &c : full)
            if (c.id == id) {
                ordered << c;
                break;
            }
    localOrders_.insert(key, ordered);
    if (key == QLatin1String("all")) ctx_.catalog.state().categories().applyOrder(merged);
    const int generation = generations_.value(key) + 1;
    generations_.insert(key, generation);
    common::Timer *timer = timers_.value(key);
    if (!timer) {
        if (!ctx_.clock) return;
        timer = ctx_.clock->createTimer().release();
        timers_.insert(key, timer);
    }
    timer->stop();
    QObject::disconnect(timer, nullptr, this, nullptr);
    connect(timer, &common::Timer::timeout, this,
            [this, key, generation] { common::spawn(saveOrder(key, generation), QStringLiteral("categories order")); });
    timer->start(kReorderWait, true);
    if (list_) list_->sync();
}

QCoro::Task<void> CategoriesListPage::saveOrder(QString menuKey, int generation) {
    QPointer<CategoriesListPage> self(this);
    const QList<Category> order = localOrders_.value(menuKey);
    Json items = Json::array();
    QSet<QString> taken;
    int position = 0;
    for (const Category &c : order) {
        if (c.id.startsWith(QLatin1String("temp_")) || taken.contains(c.id)) continue;
        taken.insert(c.id);
        Json item = Json::object();
        item["category_id"] = c.id.toStdString();
        item["sort_order"] = position++;
        items.push_back(item);
    }
    if (items.empty()) co_return;
    Json body = Json::object();
    body["items"] = items;
    const auto branch = ctx_.selectedBranchId();
    CatalogModule &catalog = ctx_.catalog;
    std::exception_ptr failure;
    try {
        if (menuKey == QLatin1String("all") && branch && !branch->isEmpty() && *branch != QLatin1String("all")) {
            // The selected branch keeps its own order of the categories.
            co_await catalog.api().client().put(
                apiPath(QStringLiteral("/v1/vendor/branches/%1/categories/reorder"), *branch), body);
            catalog.api().invalidateCacheGroup(groups::kCategories);
        } else {
            if (menuKey != QLatin1String("all")) body["menu_id"] = menuKey.toStdString();
            co_await catalog.repository().reorderCategories(body);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا در تغییر ترتیب دسته‌بندی‌ها"), this);
        if (menuKey == QLatin1String("all"))
            catalog.state().categories().invalidate();
        else
            catalog.state().menuCategories(menuKey).refresh();
    } else if (menuKey != QLatin1String("all")) {
        catalog.state().menuCategories(menuKey).refresh();
    }
    if (generations_.value(menuKey) == generation) {
        localOrders_.remove(menuKey);
        if (list_) list_->sync();
    }
}

QCoro::Task<void> CategoriesListPage::addCategory() {
    QPointer<CategoriesListPage> self(this);
    CatalogPageContext ctx = ctx_;
    const std::optional<QString> none;
    const std::optional<QString> menu = menu_ == QLatin1String("all") ? std::nullopt : std::optional<QString>(menu_);
    const auto result = co_await CategoryFormPage::show(this, ctx, none, menu);
    if (!self || !result || result->typeId() != QMetaType::QString) co_return;
    const Json body = common::json::parseStrict(result->toString().toUtf8());
    try {
        co_await ctx.catalog.categoryMutations().createCategory(body);
        if (self)
            QiroToast::showSuccess(self,
                                   QStringLiteral("دسته‌بندی جدید با موفقیت ایجاد شد."),
                                   QStringLiteral("ذخیره شد"));
    } catch (...) {
        if (self && !isOfflineQueued(std::current_exception()))
            QiroToast::showError(QStringLiteral("خطا"), self, texts::kCreateCategoryFailed);
    }
    if (self && menu) ctx.catalog.state().menuCategories(*menu).refresh();
}

QCoro::Task<void> CategoriesListPage::editCategory(QString categoryId) {
    const std::optional<QString> id = categoryId;
    co_await CategoryFormPage::show(this, ctx_, id, std::nullopt);
}

QCoro::Task<void> CategoriesListPage::runOption(Category category, int option) {
    QPointer<CategoriesListPage> self(this);
    if (CategoryCardOption(option) == CategoryCardOption::edit) {
        co_await editCategory(category.id);
        co_return;
    }
    const QString question = QStringLiteral("آیا از حذف \"") + category.name + QStringLiteral("\" اطمینان دارید؟");
    const bool ok = co_await QiroConfirmBottomSheet::show(this, QStringLiteral("حذف"), question, texts::kDeleteCategory,
                                                          QStringLiteral("انصراف"), true);
    if (!self || !ok) co_return;
    const std::optional<QString> menu = menu_ == QLatin1String("all") ? std::nullopt : std::optional<QString>(menu_);
    ctx_.catalog.categoryMutations().deleteCategoryWithUndo(category.name, this, category.id, menu);
}

} // namespace qiro::app::catalog
