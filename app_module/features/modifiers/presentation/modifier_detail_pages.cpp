/*
 * Builds two detail pages, one for a modifier group with its items and one for a single item with
 * its stock formula and child groups. On both, loadData() sets the loading state, awaits its reads
 * into locals, stores the results in members and calls render(), which rebuilds the header and
 * body from those members alone. The coroutines behind the buttons open a form, page or
 * confirmation first, and load again when the outcome calls for it. Such a wait can outlast the
 * page, so each coroutine holds a QPointer to it and tests that before using members again. The
 * add button floats outside the layouts, so it survives each rebuild and is placed by hand.
 */
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/modifiers/presentation/modifier_pages.h"
#include "features/modifiers/presentation/modifier_widgets.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::modifiers {

namespace {

// Both pages ask the vendor context for view and manage rights under this one key, so they open up
// or lock together.
const QString kDetailModule = QStringLiteral("menus");

// The page's scrolling body inside a pull to refresh that loads the page again.
QVBoxLayout *scrollingBody(QWidget *page, QVBoxLayout *outer, std::function<QCoro::Task<void>()> reload) {
    // Pulling down runs the reload task. The nesting is indicator, scroll area, content widget,
    // and the returned layout belongs to the content widget, so clearing that layout rebuilds the
    // cards without touching the scroll area or the indicator.
    auto *pull = new QiroRefreshIndicator(std::move(reload));
    pull->setObjectName(QStringLiteral("modifier_detail_refresh"));
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    // The bottom margin is inside the scrolled content: it adds empty space after the last card,
    // in the part of the page where the floating button lies over the list.
    body->setContentsMargins(0, AppSpacing::sm, 0, 92);
    body->setSpacing(AppSpacing::m);
    scroll->setWidget(content);
    pull->setChild(scroll);
    outer->addWidget(pull, 1);
    return body;
}

QString quantityText(double q) {
    QString t = QString::number(q, 'f', 6);
    // The zeros must go before the point. The fixed six decimals guarantee a point in the text, so
    // this pattern stops there and cannot eat the zeros of a whole number such as 100.
    t.remove(QRegularExpression(QStringLiteral("0+$")));
    t.remove(QRegularExpression(QStringLiteral("\\.$")));
    return common::toPersianDigits(t);
}

// Turns the raw price text into the chip's words. Empty text, text that is not a number, and zero
// in forms such as "0" or "0.00" all read as free of charge; " 1500 " is trimmed and formatted as
// an amount with its currency.
QString priceChipText(const QString &priceText) {
    bool ok = false;
    const double v = priceText.trimmed().toDouble(&ok);
    if (!ok || v == 0) return QStringLiteral("بدون هزینه");
    return MoneyFormatter::formatPriceWithCurrency(v);
}

} // namespace

// ---------------------------------------------------------------- group detail

ModifierGroupDetailPage::ModifierGroupDetailPage(ModifierPageDeps deps, QString groupId, QWidget *parent)
    : QWidget(parent), deps_(deps), groupId_(std::move(groupId)) {
    setObjectName(QStringLiteral("modifier_group_detail_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    // Without the view right the page holds just the notice. header_, body_ and fab_ are not set
    // up on this path and no load starts, so loaded() is not emitted from here; render() and
    // placeFab() return early when they find no body or button.
    if (!deps_.context.state().canView(kDetailModule)) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("گروه گزینه‌ها")));
        loading_ = false;
        return;
    }
    header_ = new QVBoxLayout;
    outer->addLayout(header_);
    // The lambda awaits loadData() instead of spawning it, so the refresh indicator's task lasts
    // as long as the load itself.
    body_ = scrollingBody(this, outer, [this]() -> QCoro::Task<void> { co_await loadData(); });
    render();
    common::spawn(loadData(), QStringLiteral("modifier group detail"));
}

// Reads the group and its items together and publishes them together: if either read fails,
// neither member changes. After a failed refresh the last good group therefore stays on the page,
// because render() shows the banner only while there is no group at all.
QCoro::Task<void> ModifierGroupDetailPage::loadData() {
    QPointer<ModifierGroupDetailPage> self(this);
    loading_ = true;
    error_.reset();
    render();
    ModifiersRepository &repository = deps_.repository();
    const QString id = groupId_;
    // The first error is kept here and dealt with after both reads have ended. A catch block
    // cannot contain co_await, and leaving early would skip the wait for the second read.
    std::exception_ptr failure;
    ModifierGroup group;
    QList<ModifierItem> items;
    // Both reads start before either is awaited; both are awaited.
    QCoro::Task<ApiResponse<ModifierGroup>> groupRead = repository.api().getModifierGroup(id);
    QCoro::Task<QList<ModifierItem>> itemsRead = repository.getAllModifierItems(id);
    try {
        group = (co_await std::move(groupRead)).data;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        items = co_await std::move(itemsRead);
    } catch (...) {
        // When both reads fail, the group's error is the one reported.
        if (!failure) failure = std::current_exception();
    }
    // Between the first wait and this test the code uses locals only, since the page may be gone
    // by now. Any member access has to stay below this line.
    if (!self) co_return;
    loading_ = false;
    if (failure) {
        error_ = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات گروه"));
    } else {
        group_ = group;
        // A stable sort keeps items with the same sortOrder in the order they were received:
        // orders 2, 1, 1 give the two 1s as they came, then the 2.
        std::stable_sort(items.begin(), items.end(),
                         [](const ModifierItem &a, const ModifierItem &b) { return a.sortOrder < b.sortOrder; });
        items_ = items;
    }
    render();
    // Emitted after a failed load as well as a good one, once the page already shows the outcome.
    emit loaded();
}

// Rebuilds the page from the members, and can be called at any time. A load calls it twice, at the
// start and at the end. The body shows one of three states: the loading view, the error with a
// retry button, or the group. The first two appear only while no group has been loaded, so a
// refresh keeps the old content visible.
void ModifierGroupDetailPage::render() {
    // body_ is null when the page was built without the view right, and header_ with it.
    if (!body_) return;
    clearLayout(header_);
    clearLayout(body_);
    const bool manage = deps_.context.state().canManage(kDetailModule);
    AppPageHeaderTopBar::Params params;
    params.title = group_ ? group_->name : QStringLiteral("جزئیات گروه");
    params.leadingType = AppPageHeaderLeadingType::back;
    params.backFallbackPath = QStringLiteral("/modifier-groups");
    params.services = deps_.headerServices;
    params.location = deps_.location;
    params.insets = QMargins();
    // The edit and delete icons sit in the bar's own actions and the add button
    // floats over the list: beside the title they left a narrow window no room for it.
    if (group_ && manage) {
        auto *edit = new AppIconButton(AppIcon::edit, 20, 36);
        edit->setObjectName(QStringLiteral("modifier_group_detail_edit"));
        edit->setTooltip(QStringLiteral("ویرایش گروه"));
        edit->setOnPressed([this] { common::spawn(editGroup(), QStringLiteral("modifier group edit")); });
        auto *remove = new AppIconButton(AppIcon::deleteOutline, 20, 36, roles::error);
        remove->setObjectName(QStringLiteral("modifier_group_detail_delete"));
        remove->setTooltip(QStringLiteral("حذف گروه"));
        remove->setOnPressed([this] { common::spawn(deleteGroup(), QStringLiteral("modifier group delete")); });
        params.actions = {edit, remove};
    }
    auto *bar = new AppPageHeaderTopBar(std::move(params));
    bar->setObjectName(QStringLiteral("modifier_group_detail_header"));
    header_->addWidget(bar);
    // Made once, on the first render that has both a group and the manage right. Its parent is the
    // page and not a layout, so clearLayout() leaves it alone and the test on fab_ prevents a
    // second one.
    if (group_ && manage && !fab_) {
        fab_ = new AppButton(QStringLiteral("افزودن گزینه"), AppButtonType::primary, AppIcon::add, this);
        fab_->setObjectName(QStringLiteral("modifier_group_detail_add_item"));
        fab_->setOnPressed([this] { common::spawn(openItemForm({}), QStringLiteral("modifier item form")); });
    }
    if (fab_) {
        // Needed on creation too: Qt keeps a child added to an already visible widget hidden until
        // it is shown. On later renders it hides the button if the manage right has gone.
        fab_->setVisible(group_ && manage);
        placeFab();
    }

    if (loading_ && !group_) {
        body_->addWidget(new LoadingView(QStringLiteral("در حال بارگذاری...")));
        return;
    }
    if (error_ && !group_) {
        body_->addSpacing(60);
        body_->addWidget(new ErrorBanner(*error_));
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
        retry->setObjectName(QStringLiteral("modifier_group_detail_retry"));
        retry->setOnPressed([this] { common::spawn(loadData(), QStringLiteral("modifier group detail")); });
        body_->addWidget(retry);
        body_->addStretch(1);
        return;
    }
    // Guards the dereference below for a state that is neither loading nor failed yet has no
    // group.
    if (!group_) return;
    const ModifierGroup &g = *group_;
    auto *summary = new AppCard(nullptr, QMargins(16, 14, 16, 14));
    summary->setObjectName(QStringLiteral("modifier_group_detail_summary"));
    summary->contentLayout()->addWidget(modifierLabel(QStringLiteral("جزئیات گروه"), 15, 700));
    if (g.description && !g.description->isEmpty())
        summary->contentLayout()->addWidget(modifierLabel(*g.description, 13, 400, roles::onSurfaceVariant));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::ml);
    chips->addWidget(modifierInfoChip(g.isRequired ? QStringLiteral("اجباری") : QStringLiteral("اختیاری"),
                                      AppIcon::settingsTune, {}, QStringLiteral("modifier_group_detail_rule")));
    chips->addWidget(modifierInfoChip(QStringLiteral("حداقل: ") + common::toPersianDigits(g.minSelections),
                                      AppIcon::remove, {}, QStringLiteral("modifier_group_detail_min")));
    chips->addWidget(modifierInfoChip(QStringLiteral("حداکثر: ") + common::toPersianDigits(g.maxSelections),
                                      AppIcon::add, {}, QStringLiteral("modifier_group_detail_max")));
    chips->addWidget(g.isActive ? modifierInfoChip(QStringLiteral("فعال"), AppIcon::checkCircleOutline, tones::active,
                                                   QStringLiteral("modifier_group_detail_status"))
                                : modifierInfoChip(QStringLiteral("غیرفعال"), AppIcon::cancelCircle, {},
                                                   QStringLiteral("modifier_group_detail_status")));
    chips->addStretch(1);
    summary->contentLayout()->addLayout(chips);
    body_->addWidget(summary);
    body_->addWidget(modifierLabel(QStringLiteral("گزینه‌ها (") +
                                       common::toPersianDigits(QString::number(items_.size())) + QStringLiteral(")"),
                                   15, 700));
    // The heading above still shows its count, zero in this case, and this line takes the place of
    // the cards.
    if (items_.isEmpty()) {
        auto *none =
            modifierLabel(QStringLiteral("هیچ گزینه‌ای در این گروه ثبت نشده است."), 13,
                          500, roles::onSurfaceVariant);
        none->setAlignment(Qt::AlignCenter);
        body_->addWidget(none);
    }
    for (const ModifierItem &item : items_) {
        auto *card = new AppCard(nullptr, QMargins(14, 10, 14, 10));
        card->setObjectName(QStringLiteral("modifier_group_detail_item_") + item.id);
        card->setTappable(true);
        // The handlers below need their own copy of the id: item refers into items_, which the
        // next load replaces while a handler may still be waiting.
        const QString id = item.id;
        connect(card, &AppCard::tapped, this,
                [this, id] { common::spawn(openItemForm(id), QStringLiteral("modifier item form")); });
        auto *r = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(modifierLabel(item.name, 14, 700));
        const double price = item.price();
        auto *priceLabel = price == 0
                               ? modifierLabel(QStringLiteral("بدون هزینه"), 12, 500, roles::onSurfaceVariant)
                               : modifierLabel(MoneyFormatter::formatPriceWithCurrency(price), 12, 700, tones::info);
        // Only real amounts take the figures font; the free of charge text keeps the font
        // modifierLabel() gave it.
        if (price != 0) priceLabel->setFont(AppTypography::figures(12, 700));
        texts->addWidget(priceLabel);
        r->addLayout(texts, 1);
        if (!item.childModifierGroups.empty())
            r->addWidget(modifierPill(common::toPersianDigits(QString::number(item.childModifierGroups.size())) +
                                          QStringLiteral(" زیرگروه"),
                                      tones::teal, tones::tealSoft));
        r->addWidget(modifierStatusIcon(item.isActive, QStringLiteral("modifier_group_detail_item_status_") + item.id));
        // The row opens the item's form; this opens its own page (inventory, child groups).
        auto *open = new AppIconButton(AppIcon::chevronEnd, 18, 32, roles::onSurfaceVariant);
        open->setObjectName(QStringLiteral("modifier_group_detail_item_open_") + item.id);
        open->setTooltip(QStringLiteral("جزئیات گزینه"));
        open->setOnPressed([this, id] { common::spawn(openItemPage(id), QStringLiteral("modifier item page")); });
        r->addWidget(open);
        card->contentLayout()->addLayout(r);
        body_->addWidget(card);
    }
    body_->addStretch(1);
}

// No layout moves the floating button, so each change of the page's size has to place it again.
void ModifierGroupDetailPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFab();
}

// The floating add button: at the list's end corner, above the bottom bar of a narrow window.
void ModifierGroupDetailPage::placeFab() {
    if (!fab_) return;
    const QSize size = fab_->sizeHint();
    // The gap below the button is the page's bottom padding less the button's height and 8, but at
    // least 16. With a padding of 100 and a button 44 high the gap is 48; with a padding of 60 it
    // would be 8, so 16 is used.
    const int bottom = int(scrollableBottomPadding(AppBreakpoints::windowWidth(this), true)) - size.height() - 8;
    fab_->setGeometry(16, height() - size.height() - std::max(16, bottom), size.width(), size.height());
    // The scroll area covers the same spot, so the button is raised above its siblings to stay
    // visible and clickable.
    fab_->raise();
}

// Serves both adding and editing: the add button passes no id, a tapped card passes its item's id.
QCoro::Task<void> ModifierGroupDetailPage::openItemForm(std::optional<QString> itemId) {
    QPointer<ModifierGroupDetailPage> self(this);
    const QString group = groupId_;
    const auto result = co_await showModifierItemForm(this, deps_, group, itemId);
    // A form closed without a result and a form that returns false both leave the page as it is;
    // only a true result costs a new load.
    if (!self || !result || !result->toBool()) co_return;
    co_await loadData();
}

// Pushes the item's page and waits until the router hands back control. The result is ignored and
// the group is always loaded again, since that page offers changes of its own that need not come
// back as a true result. Without a router the button does nothing.
QCoro::Task<void> ModifierGroupDetailPage::openItemPage(QString itemId) {
    QPointer<ModifierGroupDetailPage> self(this);
    if (!deps_.router) co_return;
    Router *router = deps_.router;
    co_await router->push(QStringLiteral("/modifier-items/") + groupId_ + QLatin1Char('/') + itemId);
    // The item's page may have changed or deleted it.
    if (self) co_await loadData();
}

QCoro::Task<void> ModifierGroupDetailPage::editGroup() {
    QPointer<ModifierGroupDetailPage> self(this);
    // Copied into a local so that the form's argument does not depend on the page's member during
    // the wait.
    const std::optional<QString> id = groupId_;
    const auto result = co_await showModifierGroupForm(this, deps_, id);
    if (!self || !result || !result->toBool()) co_return;
    co_await loadData();
}

// Asks first, then hands the deletion to the shared state and leaves the page at once without
// awaiting it. That call offers an undo, so the page neither reloads nor reports a result itself.
QCoro::Task<void> ModifierGroupDetailPage::deleteGroup() {
    QPointer<ModifierGroupDetailPage> self(this);
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف"),
        QStringLiteral(
            "آیا از حذف این گروه و تمام گزینه‌های آن اطمینان دارید؟"),
        QStringLiteral("حذف گروه"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    deps_.state.deleteModifierGroupWithUndo(this, groupId_);
    // Popping with true tells a caller that awaits the push that something changed. If there is
    // nothing to go back to, for instance when the page was the first one opened, the router goes
    // to the group list instead.
    if (deps_.router && deps_.router->canPop())
        deps_.router->pop(QVariant(true));
    else if (deps_.router)
        deps_.router->go(QStringLiteral("/modifier-groups"));
}

// ---------------------------------------------------------------- item detail

ModifierItemDetailPage::ModifierItemDetailPage(ModifierPageDeps deps, QString groupId, QString itemId, QWidget *parent)
    : QWidget(parent), deps_(deps), groupId_(std::move(groupId)), itemId_(std::move(itemId)) {
    setObjectName(QStringLiteral("modifier_item_detail_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    // As on the group's page, this path leaves header_, body_ and fab_ unset and starts no load.
    if (!deps_.context.state().canView(kDetailModule)) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("گزینه انتخابی")));
        loading_ = false;
        return;
    }
    header_ = new QVBoxLayout;
    outer->addLayout(header_);
    body_ = scrollingBody(this, outer, [this]() -> QCoro::Task<void> { co_await loadData(); });
    render();
    common::spawn(loadData(), QStringLiteral("modifier item detail"));
}

// Gathers the item, its child groups and its formula. The first two are required, and a failure of
// either leaves item_ and formula_ as they were; the formula is optional and cannot fail the page.
QCoro::Task<void> ModifierItemDetailPage::loadData() {
    QPointer<ModifierItemDetailPage> self(this);
    loading_ = true;
    error_.reset();
    render();
    ModifiersRepository &repository = deps_.repository();
    ModifierInventory &inventory = deps_.inventory;
    const QString id = itemId_;
    std::exception_ptr failure;
    ModifierItem item;
    QList<ModifierGroup> children;
    std::optional<ModifierFormula> formula;
    // The three reads run side by side; each is awaited, so none outlives the page's wait.
    QCoro::Task<ApiResponse<ModifierItem>> itemRead = repository.api().getModifierItem(id);
    QCoro::Task<ApiResponse<QList<ModifierGroup>>> childRead = repository.api().getChildGroups(id);
    QCoro::Task<std::optional<ModifierFormula>> formulaRead = inventory.getModifierFormula(id);
    try {
        item = (co_await std::move(itemRead)).data;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        children = (co_await std::move(childRead)).data;
    } catch (...) {
        // The item's error comes first: a failed child read is reported only if the item itself
        // was read.
        if (!failure) failure = std::current_exception();
    }
    try {
        formula = co_await std::move(formulaRead);
    } catch (...) {
        formula.reset(); // a formula that cannot be read shows as none
    }
    if (!self) co_return;
    loading_ = false;
    if (failure) {
        error_ = userMessage(failure, QStringLiteral("خطای سیستمی در دریافت اطلاعات"));
    } else {
        sortBySortOrder(children);
        // The child list shown is the one from the separate read, in sort order. It replaces
        // whatever list came inside the item, and this must happen before the item is copied into
        // item_.
        item.childModifierGroups.assign(children.begin(), children.end());
        item_ = item;
        formula_ = formula;
    }
    render();
    emit loaded();
}

// Rebuilds the header and the three body sections: details, stock and child groups. The loading
// and error views appear only while there is no item, so a reload keeps the previous one on
// screen. It also runs from resizeEvent(), so it must depend on nothing but the members and the
// current width.
void ModifierItemDetailPage::render() {
    if (!body_) return;
    clearLayout(header_);
    clearLayout(body_);
    const bool manage = deps_.context.state().canManage(kDetailModule);
    auto *row = new QHBoxLayout;
    AppPageHeaderTopBar::Params params;
    params.title = item_ ? item_->name : QStringLiteral("جزئیات آیتم");
    params.leadingType = AppPageHeaderLeadingType::back;
    params.backFallbackPath = QStringLiteral("/modifier-groups/") + groupId_;
    params.services = deps_.headerServices;
    params.location = deps_.location;
    params.insets = QMargins();
    row->addWidget(new AppPageHeaderTopBar(std::move(params)), 1);
    if (item_ && manage) {
        auto *edit = new AppIconButton(AppIcon::edit, 20, 36);
        edit->setObjectName(QStringLiteral("modifier_item_detail_edit"));
        edit->setTooltip(QStringLiteral("ویرایش گزینه"));
        edit->setOnPressed([this] { common::spawn(openBelow(QStringLiteral("/edit")), QStringLiteral("item edit")); });
        row->addWidget(edit);
        auto *remove = new AppIconButton(AppIcon::deleteOutline, 20, 36, roles::error);
        remove->setObjectName(QStringLiteral("modifier_item_detail_delete"));
        remove->setTooltip(QStringLiteral("حذف گزینه"));
        remove->setOnPressed([this] { common::spawn(deleteItem(), QStringLiteral("item delete")); });
        row->addWidget(remove);
    }
    header_->addLayout(row);
    // Linking a child group is the page's floating button, as on the group's page.
    if (item_ && manage && !fab_) {
        fab_ = new AppButton(QStringLiteral("افزودن زیرگروه"), AppButtonType::primary, AppIcon::link, this);
        fab_->setObjectName(QStringLiteral("modifier_item_detail_add_child"));
        fab_->setOnPressed(
            [this] { common::spawn(openBelow(QStringLiteral("/child-groups/new")), QStringLiteral("child link")); });
    }
    if (fab_) {
        fab_->setVisible(item_ && manage);
        placeFab();
    }
    if (loading_ && !item_) {
        body_->addWidget(new LoadingView(QStringLiteral("در حال بارگذاری...")));
        return;
    }
    if (error_ && !item_) {
        body_->addWidget(new ErrorBanner(*error_));
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
        retry->setObjectName(QStringLiteral("modifier_item_detail_retry"));
        retry->setOnPressed([this] { common::spawn(loadData(), QStringLiteral("modifier item detail")); });
        body_->addWidget(retry);
        body_->addStretch(1);
        return;
    }
    if (!item_) return;
    const ModifierItem &item = *item_;
    auto *details = new AppCard(nullptr, QMargins(16, 14, 16, 14));
    details->setObjectName(QStringLiteral("modifier_item_detail_card"));
    details->contentLayout()->addWidget(modifierLabel(QStringLiteral("جزئیات گزینه"), 15, 700));
    if (item.description && !item.description->isEmpty())
        details->contentLayout()->addWidget(modifierLabel(*item.description, 13, 400, roles::onSurfaceVariant));
    // The two chips stand side by side, one under the other on a window too narrow for both.
    stackedChips_ = width() > 0 && width() < kStackChipsBelow;
    auto *chips = new QBoxLayout(stackedChips_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    chips->setSpacing(AppSpacing::ml);
    // Colours the chip only for a non-zero price; an empty role leaves the chip its default
    // colour.
    const bool priced = item.price() != 0;
    chips->addWidget(modifierInfoChip(priceChipText(item.priceAdjustment), AppIcon::payments,
                                      priced ? ThemedLabel::ColorRole(tones::info) : ThemedLabel::ColorRole(),
                                      QStringLiteral("modifier_item_detail_price")));
    chips->addWidget(item.isActive ? modifierInfoChip(QStringLiteral("فعال"), AppIcon::checkCircleOutline,
                                                      tones::active, QStringLiteral("modifier_item_detail_status"))
                                   : modifierInfoChip(QStringLiteral("غیرفعال"), AppIcon::cancelCircle, {},
                                                      QStringLiteral("modifier_item_detail_status")));
    chips->addStretch(1);
    details->contentLayout()->addLayout(chips);
    body_->addWidget(details);

    // Inventory.
    auto *stock = new AppCard(nullptr, QMargins(16, 14, 16, 14));
    stock->setObjectName(QStringLiteral("modifier_item_detail_inventory"));
    const bool hasLines = formula_ && !formula_->ingredients.empty();
    // The icon depends on the formula's kind, not on its number of lines: no lines gives the plain
    // inventory icon, a retail formula the box, and any other the grain.
    const AppIcon stockIcon = !hasLines ? AppIcon::inventory : formula_->isRetail() ? AppIcon::box : AppIcon::grain;
    stock->contentLayout()->addWidget(modifierInfoChip(QStringLiteral("وضعیت اتصال به انبار و مواد اولیه"), stockIcon,
                                                       {}, QStringLiteral("modifier_item_detail_stock_title")));
    QString stockText;
    // Three cases follow: no formula or one without lines reads as not linked to stock; a retail
    // formula with exactly one line is told in a single sentence; everything else is listed line
    // by line, including a retail formula with two or more lines.
    if (!formula_ || formula_->ingredients.empty()) {
        stockText = QStringLiteral(
            "این گزینه به انبار متصل نیست و هنگام سفارش، ماده‌ای کسر نمی‌شود.");
        stock->contentLayout()->addWidget(modifierLabel(stockText, 13, 400, roles::onSurfaceVariant));
    } else if (formula_->isRetail() && formula_->ingredients.size() == 1) {
        const ModifierFormulaIngredient &line = formula_->ingredients.front();
        // A line may come without its ingredient. A general name then stands in and the unit is
        // left empty, while the quantity is still shown.
        const QString name = line.ingredient ? line.ingredient->name : QStringLiteral("ماده متصل");
        const QString unit = line.ingredient ? line.ingredient->displayUnit() : QString();
        stockText = QStringLiteral("کالای انبار: ") + name + QStringLiteral(" (") + quantityText(line.quantity) +
                    QStringLiteral(" ") + unit + QStringLiteral(" به ازای هر سفارش)");
        auto *retail = new QHBoxLayout;
        retail->setSpacing(AppSpacing::s);
        retail->addWidget(modifierStatusIcon(true), 0, Qt::AlignTop);
        retail->addWidget(modifierLabel(stockText, 13, 500, tones::active), 1);
        stock->contentLayout()->addLayout(retail);
    } else {
        // In this case stockText holds only the heading with the number of ingredients, so the
        // card's accessible description set below gives the count and not the separate lines.
        stockText = QStringLiteral("فرمولاسیون و دستور تهیه (") +
                    common::toPersianDigits(QString::number(formula_->ingredients.size())) +
                    QStringLiteral(" قلم ماده اولیه):");
        stock->contentLayout()->addWidget(modifierLabel(stockText, 13, 600));
        for (const ModifierFormulaIngredient &line : formula_->ingredients) {
            auto *r = new QHBoxLayout;
            r->addWidget(modifierLabel(QStringLiteral("• ") +
                                           (line.ingredient ? line.ingredient->name : QStringLiteral("ماده اولیه")),
                                       13, 400),
                         1);
            auto *q = modifierLabel(quantityText(line.quantity) + QStringLiteral(" ") +
                                        (line.ingredient ? line.ingredient->displayUnit() : QString()),
                                    13, 700);
            // The name beside it has the stretch and may wrap; the quantity and its unit stay
            // together on one line.
            q->setWordWrap(false);
            r->addWidget(q);
            stock->contentLayout()->addLayout(r);
        }
        if (formula_->notes && !formula_->notes->isEmpty()) {
            auto *notes =
                modifierLabel(QStringLiteral("دستور تهیه: ") + *formula_->notes, 12, 400, roles::onSurfaceVariant);
            // font() returns a copy, so the change has to be set back on the label to take effect.
            QFont italic = notes->font();
            italic.setItalic(true);
            notes->setFont(italic);
            stock->contentLayout()->addWidget(notes);
        }
    }
    // Done after the branches because each of them fills stockText with its own wording.
    stock->setAccessibleDescription(stockText);
    body_->addWidget(stock);

    body_->addWidget(
        modifierLabel(QStringLiteral("زیرگروه‌ها (گزینه‌های تودرتو)"), 15, 700));
    if (item.childModifierGroups.empty()) {
        auto *none = modifierLabel(QStringLiteral("هیچ زیرگروهی برای این گزینه انتخاب نشده است."), 13, 500,
                                   roles::onSurfaceVariant);
        none->setAlignment(Qt::AlignCenter);
        body_->addWidget(none);
    }
    for (const ModifierGroup &child : item.childModifierGroups) {
        auto *card = new AppCard(nullptr, QMargins(14, 10, 14, 10));
        card->setObjectName(QStringLiteral("modifier_item_detail_child_") + child.id);
        // A tap opens the child group's own page.
        card->setTappable(true);
        // The id is copied into the handler because child refers into item_, which a later load
        // replaces.
        connect(card, &AppCard::tapped, this, [this, gid = child.id] {
            common::spawn(openGroupPage(QStringLiteral("/modifier-groups/") + gid), QStringLiteral("child group page"));
        });
        auto *r = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(modifierLabel(child.name, 14, 700));
        // The rule line writes its limits in ASCII digits.
        const QString rule =
            child.isRequired
                ? QStringLiteral("اجباری (حداقل ") + QString::number(child.minSelections) +
                      QStringLiteral(" - حداکثر ") + QString::number(child.maxSelections) + QStringLiteral(")")
                : QStringLiteral("اختیاری (حداکثر ") + QString::number(child.maxSelections) + QStringLiteral(")");
        auto *ruleLabel = modifierLabel(rule, 12, 500, tones::info);
        ruleLabel->setObjectName(QStringLiteral("modifier_item_detail_child_rule_") + child.id);
        texts->addWidget(ruleLabel);
        r->addLayout(texts, 1);
        // Editing and removing the link need the manage right; opening the child group by tapping
        // the card does not.
        if (manage) {
            const QString cid = child.id;
            auto *edit = new AppIconButton(AppIcon::edit, 18, 34);
            edit->setObjectName(QStringLiteral("modifier_item_detail_child_edit"));
            edit->setTooltip(QStringLiteral("ویرایش ارتباط"));
            edit->setOnPressed([this, cid] {
                common::spawn(openBelow(QStringLiteral("/child-groups/") + cid + QStringLiteral("/edit")),
                              QStringLiteral("child link edit"));
            });
            r->addWidget(edit);
            auto *unlink = new AppIconButton(AppIcon::linkOff, 18, 34, roles::error);
            unlink->setObjectName(QStringLiteral("modifier_item_detail_child_unlink"));
            unlink->setTooltip(QStringLiteral("حذف ارتباط"));
            unlink->setOnPressed(
                [this, cid] { common::spawn(unlinkChildGroup(cid), QStringLiteral("child link remove")); });
            r->addWidget(unlink);
        }
        card->contentLayout()->addLayout(r);
        body_->addWidget(card);
    }
    body_->addStretch(1);
}

void ModifierItemDetailPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the limit for the chips, in either direction, so
    // dragging the window's edge does not rebuild the page at every step. Before an item is loaded
    // there are no chips to restack.
    if (item_ && (width() < kStackChipsBelow) != stackedChips_) render();
    // Still needed when no rebuild took place, as the button's position depends on the page's
    // height.
    placeFab();
}

// Same placing rule as on the group's page: 16 from the left, and a bottom gap that never falls
// under 16.
void ModifierItemDetailPage::placeFab() {
    if (!fab_) return;
    const QSize size = fab_->sizeHint();
    const int bottom = int(scrollableBottomPadding(AppBreakpoints::windowWidth(this), true)) - size.height() - 8;
    fab_->setGeometry(16, height() - size.height() - std::max(16, bottom), size.width(), size.height());
    fab_->raise();
}

// Opens a route below this item's own path and loads again only on a true result. For group 7 and
// item 42 the suffix "/edit" gives "/modifier-items/7/42/edit". The suffix must begin with a
// slash, as none is added here.
QCoro::Task<void> ModifierItemDetailPage::openBelow(QString suffix) {
    QPointer<ModifierItemDetailPage> self(this);
    if (!deps_.router) co_return;
    const QString path = QStringLiteral("/modifier-items/") + groupId_ + QLatin1Char('/') + itemId_ + suffix;
    Router *router = deps_.router;
    const QVariant result = co_await router->push(path);
    if (!self || !result.toBool()) co_return;
    co_await loadData();
}

// Unlike openBelow(), takes a full path and loads again whatever the result.
QCoro::Task<void> ModifierItemDetailPage::openGroupPage(QString path) {
    QPointer<ModifierItemDetailPage> self(this);
    if (!deps_.router) co_return;
    Router *router = deps_.router;
    co_await router->push(path);
    // The group's page may have changed what this item shows of it.
    if (self) co_await loadData();
}

// Removes the link between this item and the child group after a confirmation; the child group
// itself stays. On success the page loads again, so the card disappears with the fresh list and
// not before.
QCoro::Task<void> ModifierItemDetailPage::unlinkChildGroup(QString childGroupId) {
    QPointer<ModifierItemDetailPage> self(this);
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف ارتباط"),
        QStringLiteral(
            "آیا از حذف ارتباط این زیرگروه اطمینان دارید؟ خود گروه گزینه‌ها حذف نمی‌شود."),
        QStringLiteral("حذف زیرگروه"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    loading_ = true;
    std::exception_ptr failure;
    // The item's id is copied before the wait, so the request does not lean on the page's member
    // while it runs.
    const QString parent = itemId_;
    try {
        co_await deps_.repository().api().removeChildGroup(parent, childGroupId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        // loadData() is not reached on this path, so the loading flag set above has to be cleared
        // here. The content was never redrawn, so the toast is the only visible change.
        loading_ = false;
        QiroToast::showError(QStringLiteral("خطا در حذف ارتباط"), this,
                             userMessage(failure, QStringLiteral("خطا در حذف زیرگروه")));
        co_return;
    }
    co_await loadData();
}

// Follows the same course as deleting a group: confirm, hand over to the shared state with undo,
// then leave without waiting.
QCoro::Task<void> ModifierItemDetailPage::deleteItem() {
    QPointer<ModifierItemDetailPage> self(this);
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف"),
        QStringLiteral(
            "آیا از حذف این گزینه اطمینان دارید؟ تمامی وابستگی‌های زیرگروهی آن نیز حذف خواهند شد."),
        QStringLiteral("حذف گزینه"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    deps_.state.deleteModifierItemWithUndo(this, itemId_);
    // A caller that awaits the push gets true and can load again. With nothing to go back to, the
    // router goes to the page of the group that was given for this item.
    if (deps_.router && deps_.router->canPop())
        deps_.router->pop(QVariant(true));
    else if (deps_.router)
        deps_.router->go(QStringLiteral("/modifier-groups/") + groupId_);
}

} // namespace qiro::app::modifiers
