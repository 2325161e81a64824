/*
 * Lists the menus one branch serves and the catalog menus it could still take, and lets a manager
 * assign, remove, switch or configure them. loadData() fills two lists, and render() rebuilds the
 * whole view from them and from the loading and error state. Card buttons call back into
 * coroutines on the sheet. Assigning, removing and switching change the list and redraw first,
 * then send the request, and put the earlier list back if it throws. The coroutines share a
 * liveness flag that the destructor clears, so after an await they must test it before they touch
 * the sheet.
 */
#include "features/venues/presentation/branch_menus_sheet.h"

#include "common/async/spawn.h"
#include "common/json/json.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/paged_list.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/presentation/branch_menu_form_page.h"
#include "features/venues/presentation/branch_menu_timings_page.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_switch.h"
#include "shared/components/pickers/picker_parts.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// A round-ended wrapping row of small widgets.
QWidget *chipRow(const QList<QWidget *> &chips, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::xs);
    for (auto *c : chips) {
        c->setParent(row);
        l->addWidget(c);
    }
    // The trailing stretch takes the spare width, so the chips keep their own size and stay
    // together at the start of the row.
    l->addStretch(1);
    return row;
}

// Paints one icon in a fixed square. The tint is kept as a function of the theme, not as a colour,
// and is resolved at paint time, so a repaint is enough to pick up another theme.
class MenuIcon : public QWidget {
public:
    MenuIcon(AppIcon icon, int size, ColorRole tint, QWidget *parent)
        : QWidget(parent), icon_(icon), tint_(std::move(tint)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, icon_, QRectF(rect()), tint_(AppTheme::of(this)));
    }

private:
    AppIcon icon_;
    ColorRole tint_;
};

} // namespace

// ---- cards ----

BranchMenuCard::BranchMenuCard(const BranchMenu &menu, const QString &title, const std::optional<QString> &baseName,
                               bool canManage, Actions actions, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("branchMenuCard_") + menu.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(this, QMargins(12, 12, 12, 8));
    outer->addWidget(card);
    auto *l = card->contentLayout();
    l->setSpacing(AppSpacing::sm);

    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::m);
    // Copied into a local because the tint function below outlives the constructor, while menu is
    // a reference that may not.
    const bool active = menu.isActive;
    top->addWidget(new MenuIcon(
        AppIcon::restaurantMenu, 24,
        [active](const ThemeData &t) { return active ? t.colors.primary : t.colors.onSurfaceVariant; }, card));
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xxs);
    auto *name = new ThemedLabel(title, AppTypography::font(14, 700), roles::onSurface, card);
    name->setElide(true);
    name->setObjectName(QStringLiteral("branchMenuTitle"));
    names->addWidget(name);
    if (baseName) {
        auto *base = new ThemedLabel(QStringLiteral("منوی پایه: ") + *baseName, AppTypography::font(11),
                                     roles::onSurfaceVariant, card);
        base->setObjectName(QStringLiteral("branchMenuBaseName"));
        names->addWidget(base);
    }
    top->addLayout(names, 1);
    auto *status =
        new AppStatusChip(active ? QStringLiteral("فعال") : QStringLiteral("غیرفعال"),
                          active ? AppStatusChipType::success : AppStatusChipType::neutral, AppIcon::none, card);
    status->setObjectName(QStringLiteral("branchMenuStatus"));
    top->addWidget(status);
    switch_ = new AppSwitch(active, card);
    switch_->setObjectName(QStringLiteral("branchMenuSwitch"));
    // Without the manage right the switch still shows the state but is disabled and gets no
    // callback.
    switch_->setEnabled(canManage);
    if (canManage && actions.toggle) switch_->setOnChanged(actions.toggle);
    top->addWidget(switch_);
    l->addLayout(top);

    QList<QWidget *> chips;
    // Each chip's text goes into chips_ first and the chip is built from chips_.last(), so
    // chipTexts() matches what is drawn, in the same order. Two serving windows give "2 بازه
    // زمانی"; an empty list means the menu is served without a break and gets the full-time text.
    if (!menu.serveHours.isEmpty()) {
        // The serve-hours count is written in ASCII digits, in the success green.
        chips_ << QString::number(menu.serveHours.size()) + QStringLiteral(" بازه زمانی");
        chips << statChip(
            AppIcon::clock, chips_.last(), [](const ThemeData &t) { return t.status.success; }, card,
            StatChipDigits::ascii);
    } else {
        chips_ << QStringLiteral("سرو پیوسته (تمام‌وقت)");
        chips << statChip(
            AppIcon::clock, chips_.last(), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, card);
    }
    // "hide" adds no second chip. "show_with_price" gets the text with the price, and whatever
    // other value arrives falls through to the text without it.
    if (menu.outOfHoursBehavior != QLatin1String("hide")) {
        chips_ << (menu.outOfHoursBehavior == QLatin1String("show_with_price")
                       ? QStringLiteral("نمایش با قیمت خارج از ساعت")
                       : QStringLiteral("نمایش بدون قیمت"));
        chips << statChip(
            AppIcon::visibility, chips_.last(), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, card);
    }
    l->addWidget(chipRow(chips, card));

    auto *divider = new QWidget(card);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(false);
    l->addWidget(divider);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(AppSpacing::xs);
    // For a viewer unassign_ and dangerRow_ both stay null; code that uses them has to test for
    // that, as resizeEvent does.
    if (canManage) {
        unassign_ = new AppButton(QStringLiteral("حذف از شعبه"), AppButtonType::dangerText, AppIcon::linkOff, card);
        unassign_->setObjectName(QStringLiteral("branchMenuUnassign"));
        // The callback is copied into the lambda because actions ends with the constructor. The
        // test matters: calling an empty std::function throws std::bad_function_call.
        connect(unassign_, &AppButton::clicked, this, [f = actions.unassign] {
            if (f) f();
        });
        // On a narrow card it takes a line of its own (see resizeEvent).
        dangerRow_ = new QHBoxLayout;
        // This row starts with nothing but its stretch. It is added before the buttons row, so the
        // button appears above the other two when it moves here. The button itself begins in the
        // buttons row, which matches unassignAlone_ starting as false.
        dangerRow_->addStretch(1);
        l->addLayout(dangerRow_);
        buttons->addWidget(unassign_);
    }
    buttonsRow_ = buttons;
    buttons->addStretch(1);
    timings_ = new AppButton(QStringLiteral("ساعات سرو"), AppButtonType::text, AppIcon::clock, card);
    timings_->setObjectName(QStringLiteral("branchMenuTimings"));
    connect(timings_, &AppButton::clicked, this, [f = actions.timings] {
        if (f) f();
    });
    buttons->addWidget(timings_);
    settings_ = new AppButton(QStringLiteral("تنظیمات منو"), AppButtonType::secondary, AppIcon::settingsTune, card);
    settings_->setObjectName(QStringLiteral("branchMenuSettings"));
    connect(settings_, &AppButton::clicked, this, [f = actions.settings] {
        if (f) f();
    });
    buttons->addWidget(settings_);
    // Holding each button at its preferred width keeps the layout from squeezing its text. The
    // null test covers unassign_ on a viewer's card.
    for (auto *b : {unassign_, timings_, settings_})
        if (b) b->setMinimumWidth(b->sizeHint().width());
    l->addLayout(buttons);
}

// Moves the unassign button between the shared row and its own row as the width crosses a
// threshold: the three preferred widths plus 48. With hints of 120, 90 and 110 the threshold is
// 368, so a width of 367 gives it a row of its own and 368 keeps the buttons together.
void BranchMenuCard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (!unassign_) return;
    const int needed =
        unassign_->sizeHint().width() + timings_->sizeHint().width() + settings_->sizeHint().width() + 48;
    const bool narrow = width() < needed;
    // Nothing moves unless the mode changes. The flag is set before the widgets move, so a further
    // resize at the same width, caused by the new layout, ends here.
    if (narrow == unassignAlone_) return;
    unassignAlone_ = narrow;
    if (narrow) {
        // The button is taken out of one layout before it enters the other. Index 0 puts it ahead
        // of the stretch in both rows, so it stays at the start side.
        buttonsRow_->removeWidget(unassign_);
        dangerRow_->insertWidget(0, unassign_);
    } else {
        dangerRow_->removeWidget(unassign_);
        buttonsRow_->insertWidget(0, unassign_);
    }
}

AvailableMenuCard::AvailableMenuCard(const catalog::Menu &menu, bool canManage, std::function<void()> onAssign,
                                     QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("availableMenuCard_") + menu.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(this, QMargins(12, 10, 12, 10));
    outer->addWidget(card);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::m);
    row->addWidget(new MenuIcon(
        AppIcon::menuBook, 22, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    auto *name = new ThemedLabel(menu.name, AppTypography::font(12, 700), roles::onSurface, card);
    name->setElide(true);
    texts->addWidget(name);
    // A description that is absent and one that is present but empty are treated alike: no second
    // line, so the card stays compact.
    if (menu.description && !menu.description->isEmpty()) {
        auto *d = new ThemedLabel(*menu.description, AppTypography::font(11), roles::onSurfaceVariant, card);
        d->setElide(true);
        texts->addWidget(d);
    }
    row->addLayout(texts, 1);
    // A viewer's card has no assign button; assign_ stays null and resizeEvent leaves the layout
    // alone.
    if (canManage) {
        assign_ = new AppButton(QStringLiteral("اختصاص به شعبه"), AppButtonType::outline, AppIcon::add, card);
        assign_->setObjectName(QStringLiteral("availableMenuAssign"));
        assign_->setMinimumWidth(assign_->sizeHint().width());
        connect(assign_, &AppButton::clicked, this, [onAssign] {
            if (onAssign) onAssign();
        });
        row->addWidget(assign_);
    }
    card->contentLayout()->addLayout(row);
    row_ = row;
    // An empty row under the main one, holding only a stretch until resizeEvent moves the button
    // into it.
    below_ = new QHBoxLayout;
    below_->addStretch(1);
    card->contentLayout()->addLayout(below_);
}

// Works like the assigned card's resize: it compares the width with a threshold and moves the
// button only when the mode flips. With a button hint of 140 the threshold is 360, so at 359 the
// button goes below the name.
void AvailableMenuCard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (!assign_) return;
    // The name keeps room of its own; the button moves under it otherwise.
    const bool narrow = width() < assign_->sizeHint().width() + 220;
    if (narrow == below_used_) return;
    below_used_ = narrow;
    if (narrow) {
        row_->removeWidget(assign_);
        below_->insertWidget(0, assign_);
    } else {
        below_->removeWidget(assign_);
        // Appending is right here, not inserting at 0: the button's place in the main row is last,
        // after the icon and the texts.
        row_->addWidget(assign_);
    }
}

// ---- the sheet ----

BranchMenusSheet::BranchMenusSheet(VenuePageContext ctx, Branch branch, QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)), branch_(std::move(branch)) {
    setObjectName(QStringLiteral("branchMenusSheet"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(AppSpacing::sm);
    // loading_ starts as true, so this first pass draws the skeleton. Its rendered() signal
    // reaches nobody, as nothing can have connected to the sheet yet.
    render();
    // The view is tracked here and not in loadData(), so reloads of the same sheet do not count as
    // further views.
    if (ctx_.tracker)
        ctx_.tracker->trackView(branch_.id, QStringLiteral("branch_menus"),
                                Json{{"branch_name", branch_.name.toStdString()}});
    common::spawn(loadData(), QStringLiteral("load branch menus"));
}

// Running coroutines hold their own copy of the shared pointer, so the flag itself outlives the
// sheet and can still be read after it is gone.
BranchMenusSheet::~BranchMenusSheet() { *alive_ = false; }

QCoro::Task<void> BranchMenusSheet::showForBranch(QWidget *context, VenuePageContext ctx, Branch branch,
                                                  bool fromList) {
    // The builder captures by value because it runs inside show(), which decides when the widget
    // is made. The result of show() is dropped, since callers wait only for the sheet to finish.
    const auto builder = [ctx, branch, fromList]() -> QWidget * {
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("مدیریت منوهای ") + branch.name;
        p.subtitle = fromList ? QStringLiteral("تخصیص، تنظیم ساعات سرو و مدیریت منوهای فعال در این شعبه")
                              : QStringLiteral("تخصیص، تنظیم ساعات سرو و وضعیت منوهای فعال در این شعبه");
        p.body = new BranchMenusSheet(ctx, branch);
        auto *sheet = new QiroBottomSheet(p);
        sheet->setObjectName(QStringLiteral("branchMenusBottomSheet"));
        return sheet;
    };
    co_await QiroBottomSheet::show(context, builder);
}

// Read from the vendor context at each call and never stored. The methods that change assignments
// ask again when they run, so a card drawn while the right was held does not get past them once
// the right is withdrawn.
bool BranchMenusSheet::canManage() const { return ctx_.vendorContext.state().canManage(QStringLiteral("branches")); }

// The pointer leads into menus_ and goes stale when loadData() replaces that vector, so use it at
// once and never keep it across an await. It is null when the catalog list does not hold the menu,
// for instance when there is no catalog in the context.
const catalog::Menu *BranchMenusSheet::baseMenu(const BranchMenu &bm) const {
    for (const auto &m : menus_)
        if (m.id == bm.menuId) return &m;
    return nullptr;
}

// The branch's own display name wins, then the catalog name, then a generic word. Empty strings
// are skipped like missing ones, so the card title is never blank.
QString BranchMenusSheet::shownName(const BranchMenu &bm) const {
    if (bm.displayName && !bm.displayName->isEmpty()) return *bm.displayName;
    if (const auto *m = baseMenu(bm); m && !m->name.isEmpty()) return m->name;
    return QStringLiteral("منو");
}

// With no display name the title already is the catalog name, so a second line would repeat it;
// the same holds when the two names are equal. A display name "Lunch" over a catalog menu "Main"
// gives "Main", while "Main" over "Main" gives none.
std::optional<QString> BranchMenusSheet::baseName(const BranchMenu &bm) const {
    if (!bm.displayName || bm.displayName->isEmpty()) return std::nullopt;
    const auto *m = baseMenu(bm);
    const QString base = m ? m->name : QString();
    if (*bm.displayName == base) return std::nullopt;
    return base;
}

// The catalog list minus the menus already assigned, matched by catalog menu id and kept in
// catalog order. With A, B and C in the catalog and B assigned, the result is A and C. A
// switched-off menu still counts as assigned.
std::vector<catalog::Menu> BranchMenusSheet::availableMenus() const {
    QSet<QString> assigned;
    for (const auto &bm : branchMenus_)
        assigned.insert(bm.menuId);
    std::vector<catalog::Menu> out;
    for (const auto &m : menus_)
        if (!assigned.contains(m.id)) out.push_back(m);
    return out;
}

// Built from the sizes of the two lists, so 2 assigned out of 5 reads "2 از 5". A pending
// assignment raises the first number before the server has answered.
QString BranchMenusSheet::summaryText() const {
    // Latin digits: the summary bar shows them as they are.
    return QString::number(branchMenus_.size()) + QStringLiteral(" از ") + QString::number(menus_.size()) +
           QStringLiteral(" منو فعال در شعبه");
}

// Marks the catalog and venue data held outside this sheet as outdated; the sheet's own lists are
// not touched. The changing methods call it only after their request succeeded, so a rolled-back
// change invalidates nothing.
void BranchMenusSheet::invalidateCaches() {
    if (ctx_.catalog) ctx_.catalog->state().invalidateCatalog();
    ctx_.venues.invalidateVenues(branch_.venueId, branch_.id);
}

// Fetches the catalog menus, then the branch's assignments, and redraws. The skeleton shows at the
// start of each load, including a retry and the reload after an editor closes.
QCoro::Task<void> BranchMenusSheet::loadData() {
    loading_ = true;
    // Without this a retry that succeeds would still end in the error view, because render()
    // checks the text before it draws the lists.
    error_.clear();
    render();
    const auto alive = alive_;
    const QString id = branch_.id;
    try {
        std::vector<catalog::Menu> menus;
        // Without a catalog the local list stays empty: the assigned menus still appear, under
        // their display name or the generic one, and none are offered for assignment.
        if (ctx_.catalog) {
            // Every page, and only this venue's: a vendor's other venues have
            // menus of their own, and a menu past the first page is assignable too.
            catalog::CatalogRepository *repo = &ctx_.catalog->repository();
            // The lambda is a coroutine, and its captures live in the closure object, not in the
            // coroutine frame. The named local keeps that object alive while the pages are
            // awaited.
            const std::function<QCoro::Task<PageAnswer<catalog::Menu>>(int)> fetch =
                [repo](int page) -> QCoro::Task<PageAnswer<catalog::Menu>> {
                const auto answer = co_await repo->getMenus(page);
                co_return PageAnswer<catalog::Menu>::from(answer);
            };
            const QList<catalog::Menu> all = co_await fetchAllPages(fetch);
            if (!*alive) co_return;
            const QString venue = branch_.venueId;
            // A menu with no venue id, or an empty one, belongs to no particular venue and is
            // kept. For a branch of venue v1, menus with no venue and with v1 pass and one with v2
            // is dropped. If the branch itself has no venue id, nothing is filtered out.
            for (const catalog::Menu &m : all)
                if (!m.venueId || m.venueId->isEmpty() || venue.isEmpty() || *m.venueId == venue) menus.push_back(m);
        }
        if (!*alive) co_return;
        auto assigned = (co_await ctx_.venues.api().getBranchMenus(id)).data;
        if (!*alive) co_return;
        // Both members are replaced only after both requests have succeeded, with no await between
        // them, so the view never pairs a new catalog with old assignments. A failure leaves the
        // previous lists as they were.
        menus_ = std::move(menus);
        branchMenus_ = QList<BranchMenu>(assigned.begin(), assigned.end());
    } catch (const std::exception &e) {
        // The exception can also arrive after the sheet is gone, so the flag is tested here before
        // error_ is written.
        if (!*alive) co_return;
        error_ = QStringLiteral("خطا در بارگذاری منوها: ") + userMessage(e);
    }
    loading_ = false;
    render();
}

QCoro::Task<void> BranchMenusSheet::assignMenu(catalog::Menu menu) {
    if (!canManage()) co_return;
    // The snapshot is taken before the placeholder is appended; the failure branch puts it back.
    const QList<BranchMenu> before = branchMenus_;
    BranchMenu pending;
    // The server has not issued an id yet, so the placeholder carries a temporary one. The success
    // branch uses it to find the entry again.
    pending.id = QStringLiteral("temp_") + QString::number(ctx_.clock.now().toMSecsSinceEpoch());
    pending.branchId = branch_.id;
    pending.menuId = menu.id;
    pending.slug = menu.slug;
    pending.displayName = menu.name;
    // The count before the append, so the new menu goes last: with three menus assigned it gets 3.
    // The same number is sent as sort_order below.
    pending.sortOrder = branchMenus_.size();
    pending.menu = Json{{"name", menu.name.toStdString()}, {"id", menu.id.toStdString()}};
    branchMenus_.append(pending);
    render();
    if (ctx_.tracker)
        ctx_.tracker->trackAction(
            QStringLiteral("assign_to_branch"), menu.id, QStringLiteral("branch_menu"),
            Json{{"branch_id", branch_.id.toStdString()}, {"menu_name", menu.name.toStdString()}});
    const auto alive = alive_;
    const QString branchId = branch_.id;
    Json body = Json::object();
    body["menu_id"] = menu.id.toStdString();
    body["sort_order"] = pending.sortOrder;
    body["is_active"] = true;
    try {
        const BranchMenu saved = (co_await ctx_.venues.api().assignMenuToBranch(branchId, body)).data;
        if (!*alive) co_return;
        // Swaps the placeholder for the server's record, which brings the real id that later
        // updates and deletions need. The search goes by id because the list may have changed
        // during the request; if the placeholder is no longer there, nothing is replaced.
        for (auto &bm : branchMenus_)
            if (bm.id == pending.id) bm = saved;
        render();
        invalidateCaches();
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        branchMenus_ = before;
        render();
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در اختصاص منو به این شعبه: ") + userMessage(e));
    }
}

QCoro::Task<void> BranchMenusSheet::unassignMenu(BranchMenu branchMenu, QString shownName) {
    if (!canManage()) co_return;
    const auto alive = alive_;
    const QString confirm = QStringLiteral("لغو انتساب منو");
    const QString message =
        QStringLiteral("آیا از حذف منوی «") + shownName + QStringLiteral("» از این شعبه اطمینان دارید؟");
    const QString title = QStringLiteral("حذف از شعبه");
    const QString cancel = QStringLiteral("انصراف");
    const bool ok = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, true);
    // The sheet may have closed while the question was open, so the flag is tested along with the
    // answer.
    if (!*alive || !ok) co_return;
    // Taken after the confirmation, not before it, so a rollback returns to the list as it stood
    // when the removal was made.
    const QList<BranchMenu> before = branchMenus_;
    // Matched by the assignment's own id, not the catalog menu id. Once the entry is gone,
    // availableMenus() offers its catalog menu again in the redraw that follows.
    branchMenus_.removeIf([&](const BranchMenu &bm) { return bm.id == branchMenu.id; });
    render();
    if (ctx_.tracker)
        ctx_.tracker->trackAction(
            QStringLiteral("unassign_from_branch"), branchMenu.id, QStringLiteral("branch_menu"),
            Json{{"branch_id", branch_.id.toStdString()}, {"menu_name", shownName.toStdString()}});
    const QString branchId = branch_.id;
    const QString id = branchMenu.id;
    try {
        co_await ctx_.venues.api().deleteBranchMenu(branchId, id);
        if (!*alive) co_return;
        // No redraw is needed on success, since the list already shows the menu as removed.
        invalidateCaches();
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        branchMenus_ = before;
        render();
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در حذف منو از شعبه: ") + userMessage(e));
    }
}

// The arguments are taken by value because render() replaces the card whose switch started this
// call, and the coroutine still needs them afterwards.
QCoro::Task<void> BranchMenusSheet::toggleBranchMenuStatus(BranchMenu branchMenu, bool isActive) {
    if (!canManage()) co_return;
    const QList<BranchMenu> before = branchMenus_;
    for (auto &bm : branchMenus_)
        if (bm.id == branchMenu.id) bm.isActive = isActive;
    render();
    if (ctx_.tracker)
        ctx_.tracker->trackAction(
            isActive ? QStringLiteral("activate_branch_menu") : QStringLiteral("deactivate_branch_menu"), branchMenu.id,
            QStringLiteral("branch_menu"), Json{{"branch_id", branch_.id.toStdString()}});
    const auto alive = alive_;
    const QString branchId = branch_.id;
    const QString id = branchMenu.id;
    // Only the changed field is sent. The answer's content is not used: the list already holds the
    // new state, and a failure shows up as an exception.
    const Json body{{"is_active", isActive}};
    try {
        co_await ctx_.venues.api().updateBranchMenu(branchId, id, body);
        if (!*alive) co_return;
        invalidateCaches();
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        branchMenus_ = before;
        render();
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در بروزرسانی وضعیت منو: ") + userMessage(e));
    }
}

// Has no permission test, since the card offers serving hours to viewers too and the page has its
// own canManage(). The catalog menu id is left out because the assignment id already names the
// menu.
QCoro::Task<void> BranchMenusSheet::openBranchMenuTimings(BranchMenu branchMenu) {
    const auto alive = alive_;
    const VenuePageContext ctx = ctx_;
    const BranchMenuTimingsPage::Ids ids{branch_.venueId, branch_.id, branchMenu.id, std::nullopt};
    const auto builder = [ctx, ids]() -> QWidget * { return new BranchMenuTimingsPage(ctx, ids); };
    const auto result = co_await QiroBottomSheet::show(this, builder);
    if (!*alive) co_return;
    // A missing result or false means there is nothing new to show. Otherwise the lists are
    // fetched again, because the card's first chip depends on the serving hours in the loaded
    // record.
    if (result && result->toBool()) co_await loadData();
}

QCoro::Task<void> BranchMenusSheet::openBranchMenuForm(BranchMenu branchMenu) {
    const auto alive = alive_;
    const VenuePageContext ctx = ctx_;
    const QString venue = branch_.venueId, branch = branch_.id, id = branchMenu.id;
    const auto builder = [ctx, venue, branch, id]() -> QWidget * {
        return new BranchMenuFormPage(ctx, venue, branch, id);
    };
    const auto result = co_await QiroBottomSheet::show(this, builder);
    if (!*alive) co_return;
    // The same contract as the timings page: a true result triggers a reload, so a changed name or
    // out-of-hours choice reaches the card.
    if (result && result->toBool()) co_await loadData();
}

QCoro::Task<void> BranchMenusSheet::createNewMenu() {
    if (!ctx_.openNewMenuForm || !ctx_.catalog) co_return;
    const auto alive = alive_;
    // A copy, because the form can stay open longer than the sheet lives, and ctx_ with its
    // function would go with the sheet.
    const auto open = ctx_.openNewMenuForm;
    const auto result = co_await open(this);
    // Closing the form without a result ends here, with no request and no reload.
    if (!*alive || !result || !result->canConvert<QString>()) co_return;
    try {
        // The form hands back the new menu as JSON text. Parsing sits inside the try block so that
        // malformed text is reported with the same toast as a failed request.
        const Json payload = common::json::parseStrict(result->toString().toUtf8());
        co_await ctx_.catalog->menuMutations().createMenu(payload);
    } catch (const std::exception &e) {
        // An offline queue counts as a failure here: the menu cannot be assigned yet.
        if (*alive)
            QiroToast::showError(QStringLiteral("خطا در ایجاد"), this,
                                 QStringLiteral("خطا در ایجاد منو: ") + userMessage(e));
    }
    if (!*alive) co_return;
    // Runs after a failure as well as a success. It stands outside the handler because C++ does
    // not allow co_await in a catch block. A created menu is not assigned to the branch by this;
    // it is offered among the available ones if it passes the venue filter.
    co_await loadData();
}

// Draws exactly one of three states, checked in this order: loading, error, content. Everything is
// rebuilt from the members, so a change to the lists becomes visible only through a call to this
// method, and pointers to earlier cards must not be kept across it.
void BranchMenusSheet::render() {
    clearLayout(layout_);
    const bool manage = canManage();
    if (loading_) {
        auto *group = new AppSkeletonGroup(this);
        auto *gl = new QVBoxLayout(group);
        gl->setContentsMargins(0, 0, 0, 0);
        gl->setSpacing(AppSpacing::sm);
        gl->addWidget(new AppSkeleton(-1, 48, SkeletonShape::roundedRectangle, CornerRadii::all(12), 0, group));
        gl->addSpacing(4);
        for (int i = 0; i < 3; ++i)
            gl->addWidget(
                new AppSkeleton(-1, 120, SkeletonShape::roundedRectangle, CornerRadii::all(16), i * 0.1, group));
        group->setObjectName(QStringLiteral("branchMenusSkeleton"));
        layout_->addWidget(group);
        emit rendered();
        return;
    }
    // The error view replaces the lists even when an earlier load left data in them; a retry has
    // to succeed before they show again.
    if (!error_.isEmpty()) {
        auto *box = new QWidget(this);
        auto *bl = new QVBoxLayout(box);
        bl->setAlignment(Qt::AlignCenter);
        bl->addWidget(new MenuIcon(AppIcon::errorOutline, 40, roles::error, box), 0, Qt::AlignHCenter);
        auto *text = new ThemedLabel(error_, AppTypography::font(13), roles::error, box);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setObjectName(QStringLiteral("branchMenusError"));
        bl->addWidget(text);
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::secondary, AppIcon::refresh, box);
        retry->setObjectName(QStringLiteral("branchMenusRetry"));
        connect(retry, &AppButton::clicked, this,
                [this] { common::spawn(loadData(), QStringLiteral("reload menus")); });
        bl->addWidget(retry, 0, Qt::AlignHCenter);
        layout_->addWidget(box);
        emit rendered();
        return;
    }
    // The summary bar.
    auto *summary = new AppCard(this, QMargins(12, 8, 12, 8));
    summary->setObjectName(QStringLiteral("branchMenusSummary"));
    auto *sl = new QHBoxLayout;
    // The text face, not the figures one, so the counts show as the Latin digits they are.
    auto *count = new ThemedLabel(summaryText(), AppTypography::font(13, 600), roles::onSurface, summary);
    count->setObjectName(QStringLiteral("branchMenusSummaryText"));
    sl->addWidget(count, 1);
    if (manage && ctx_.openNewMenuForm) {
        auto *add = new AppButton(QStringLiteral("منوی جدید"), AppButtonType::text, AppIcon::add, summary);
        add->setObjectName(QStringLiteral("branchMenusNew"));
        connect(add, &AppButton::clicked, this, [this] { common::spawn(createNewMenu(), QStringLiteral("new menu")); });
        sl->addWidget(add);
    }
    summary->contentLayout()->addLayout(sl);
    layout_->addWidget(summary);

    // Adds its row to the layout straight away, so it must be called just before the cards it
    // introduces.
    const auto heading = [this](AppIcon icon, const QString &text) {
        auto *row = new QWidget(this);
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, AppSpacing::sm, 0, 0);
        rl->setSpacing(AppSpacing::s);
        rl->addWidget(new MenuIcon(icon, 18, roles::primary, row));
        rl->addWidget(new ThemedLabel(text, AppTypography::font(13, 700), roles::onSurface, row), 1);
        layout_->addWidget(row);
    };
    if (!branchMenus_.isEmpty()) {
        heading(AppIcon::checkCircleOutline,
                QStringLiteral("منوهای اختصاص‌یافته به این شعبه"));
        for (const auto &bm : branchMenus_) {
            // Worked out once and shared by the card title and the unassign callback, so the
            // confirmation question and the tracking entry use the name the user sees.
            const QString name = shownName(bm);
            BranchMenuCard::Actions a;
            // The callbacks below capture bm by value. A reference into branchMenus_ would dangle
            // once the list is changed or replaced, which happens while cards are on screen.
            a.toggle = [this, bm](bool on) { common::spawn(toggleBranchMenuStatus(bm, on), QStringLiteral("toggle")); };
            a.settings = [this, bm] { common::spawn(openBranchMenuForm(bm), QStringLiteral("branch menu form")); };
            a.timings = [this, bm] { common::spawn(openBranchMenuTimings(bm), QStringLiteral("branch menu hours")); };
            a.unassign = [this, bm, name] { common::spawn(unassignMenu(bm, name), QStringLiteral("unassign")); };
            layout_->addWidget(new BranchMenuCard(bm, name, baseName(bm), manage, a, this));
        }
    }
    // Computed once and used both for the cards and for the empty-state test below.
    const auto available = availableMenus();
    if (!available.empty()) {
        heading(AppIcon::add, QStringLiteral("سایر منوهای قابل اختصاص"));
        for (const auto &m : available)
            layout_->addWidget(new AvailableMenuCard(
                m, manage, [this, m] { common::spawn(assignMenu(m), QStringLiteral("assign menu")); }, this));
    }
    // Both lists have to be empty. When the branch already serves the whole catalog, nothing is
    // left to assign, but the assigned cards are there and this view must not appear.
    if (branchMenus_.isEmpty() && available.empty()) {
        auto *empty = new EmptyStateView(
            QStringLiteral("هیچ منویی تعریف نشده است"),
            QStringLiteral("برای این مجموعه منویی وجود ندارد. منوی جدید ایجاد کنید."), AppIcon::menuBook,
            manage && ctx_.openNewMenuForm ? QStringLiteral("ساخت اولین منو") : QString(),
            [this] { common::spawn(createNewMenu(), QStringLiteral("first menu")); }, this);
        empty->setObjectName(QStringLiteral("branchMenusEmpty"));
        layout_->addWidget(empty);
    }
    // Sent last, so a listener finds the finished set of widgets. The two early returns above send
    // it too, which gives one signal for each pass.
    emit rendered();
}

} // namespace qiro::app
