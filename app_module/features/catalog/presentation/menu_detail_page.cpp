#include "features/catalog/presentation/catalog_pages.h"

#include "common/async/clock.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_spacing.h"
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
#include "shared/components/app_switch.h"
#include "shared/components/entity_cards.h"
#include "shared/components/navigation/extended_fab.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>

#include <QVBoxLayout>
#include <algorithm>

namespace qiro::app::catalog {

using namespace parts;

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

} // namespace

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
    // A push past the top (or F5) reads the menu again.
    auto *pull = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { co_await loadData(); });
    pull->setObjectName(QStringLiteral("menuDetailRefresh"));
    pull->setChild(scrolling(column));
    outer->addWidget(pull, 1);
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

} // namespace qiro::app::catalog
