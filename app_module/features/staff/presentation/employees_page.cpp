/*
 * Shows a vendor's staff as two searchable tabs, employees and roles, and runs the sheets, menus
 * and confirmations opened from them. The data lives in the shared lists of d_, while the page
 * keeps the open tab and the search text. A change of tab, search text or vendor context goes
 * through rebuildList, which settles visibility and syncs both list pages; their synced signal
 * then updates the header. Work that waits runs as spawned coroutines holding a QPointer to the
 * page, checked again after a wait before the page is used.
 */
#include "features/staff/presentation/employees_page.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/staff/data/staff_repository.h"
#include "features/staff/presentation/staff_cards.h"
#include "features/staff/presentation/staff_sheets.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/sheet_layer.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::staff {

namespace {

// Case is folded on both sides, so "ALI" finds "Ali". A missing phone number counts as empty text,
// which no non-empty search matches.
bool employeeMatches(const EmployeeModel &e, const QString &search) {
    const QString q = search.toLower();
    return e.displayName().toLower().contains(q) || e.phoneNumber.value_or(QString()).toLower().contains(q);
}

bool roleMatches(const VendorRoleModel &r, const QString &search) {
    const QString q = search.toLower();
    return r.name.toLower().contains(q) || r.description.value_or(QString()).toLower().contains(q);
}

// Placeholder cards while a list has no value: an avatar circle (a rounded
// square for a role), a name bar, a second line and two chip bars, each
// block 0.05 after the one before it, each card 0.1 after the one above.
QWidget *staffListSkeleton(int count, bool employees) {
    // The group has no parent yet: the caller must hand it to an owner, as the constructor does
    // through loadingView.
    auto *group = new AppSkeletonGroup;
    group->setObjectName(employees ? QStringLiteral("employees_loading") : QStringLiteral("roles_loading"));
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppSpacing::sm);
    column->addWidget(new AppSkeleton(96, 14, SkeletonShape::roundedRectangle, std::nullopt, 0, group));
    for (int i = 0; i < count; ++i) {
        // For the third card (i = 2) the phase is 0.2: the avatar starts at 0.2, the name at 0.25,
        // the second line at 0.3 and the chips at 0.35 and 0.4.
        const qreal phase = 0.1 * i;
        auto *card = new compact::Panel(group);
        // Every card carries the same object name, so a lookup by it must expect several results.
        card->setObjectName(QStringLiteral("staff_card_skeleton"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(AppSpacing::card());
        row->setSpacing(AppSpacing::md);
        row->addWidget(new AppSkeleton(employees ? 60 : 48, employees ? 60 : 48,
                                       employees ? SkeletonShape::circle : SkeletonShape::roundedRectangle,
                                       std::nullopt, phase, card),
                       0, Qt::AlignTop);
        auto *text = new QVBoxLayout;
        text->setSpacing(AppSpacing::sm);
        text->addWidget(new AppSkeleton(140, 16, SkeletonShape::roundedRectangle, std::nullopt, phase + 0.05, card));
        text->addWidget(new AppSkeleton(200, 12, SkeletonShape::roundedRectangle, std::nullopt, phase + 0.1, card));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(AppSpacing::sm);
        chips->addWidget(new AppSkeleton(64, 22, SkeletonShape::pill, std::nullopt, phase + 0.15, card));
        chips->addWidget(new AppSkeleton(52, 22, SkeletonShape::pill, std::nullopt, phase + 0.2, card));
        // The stretch takes the spare width, keeping the two chip bars together at the leading
        // edge.
        chips->addStretch(1);
        text->addLayout(chips);
        row->addLayout(text, 1);
        column->addWidget(card);
    }
    return group;
}

} // namespace

EmployeesListPage::EmployeesListPage(EmployeesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("employees_page"));
    // The layer's callback captures the notifier, not the page, so calling it never reads a page
    // member.
    FabVisibilityNotifier *fab = &d_.app.fabVisibility();
    layer_ = new compact::SheetLayer(this, {QStringLiteral("staff"), 620}, [fab](bool shown) { fab->set(shown); });
    connect(layer_, &compact::SheetLayer::sheetClosed, this, &EmployeesListPage::sheetClosed);
    // After the first frame: the tutorial hears this page was shown.
    QTimer::singleShot(0, this, [this] { d_.app.tutorialKeys().reportPageView(QStringLiteral("/employees"), this); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    outer->setSpacing(AppSpacing::sm);
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("کارمندان و نقش‌ها");
    top.leadingType = AppPageHeaderLeadingType::automatic;
    top.backFallbackPath = QStringLiteral("/settings");
    top.services = d_.headerServices;
    top.location = d_.location;
    top.insets = QMargins();
    title_ = new AppPageHeaderTopBar(std::move(top), this);
    title_->setObjectName(QStringLiteral("employees_title"));
    outer->addWidget(title_);
    searchBox_ = new QLineEdit(this);
    AppPageHeaderSearchBar::Params sp;
    // The field is made first and lent to the bar as its controller; the page keeps its own
    // pointer to listen to the text and to clear it on a tab change.
    sp.controller = searchBox_;
    sp.insets = QMargins();
    searchBar_ = new AppPageHeaderSearchBar(std::move(sp), this);
    searchBar_->setObjectName(QStringLiteral("employees_search_bar"));
    searchBox_->setObjectName(QStringLiteral("employees_search"));
    outer->addWidget(searchBar_);
    chips_ = new ChipRow(QStringLiteral("employees_tabs"), 0, this);
    // The chips start without text. Their labels carry the list sizes, so rebuildHeader writes
    // them.
    employeesChip_ = compact::chip({}, QStringLiteral("employees_tab_employees"), chips_->content());
    rolesChip_ = compact::chip({}, QStringLiteral("employees_tab_roles"), chips_->content());
    chips_->addChip(employeesChip_);
    chips_->addChip(rolesChip_);
    outer->addWidget(chips_);

    // Both tabs, and every state of either, reload all three lists on a pull or a retry.
    const QPointer<EmployeesListPage> self(this);
    // The page is checked once, before the wait, and nothing after the wait touches it, so it may
    // be destroyed while the lists are still loading.
    const std::function<QCoro::Task<void>()> reloadAll = [self]() -> QCoro::Task<void> {
        if (self) co_await self->refresh();
    };
    const QMargins margins(0, AppSpacing::sm, 0, AppSpacing::lg);

    PagedListPage::Params ep;
    ep.name = QStringLiteral("employees");
    // The label goes to the list page as its rows header, but the pointer is kept because
    // rebuildHeader rewrites the text as rows and search change.
    employeesCount_ = compact::note({}, QStringLiteral("employees_count"), nullptr);
    ep.rowsHeader = employeesCount_;
    ep.loadingView = staffListSkeleton(6, true);
    ep.errorTitle = QStringLiteral("خطا در دریافت لیست کارمندان.");
    ep.emptyTitle = QStringLiteral("هنوز کارمندی ثبت نشده است");
    ep.emptyIcon = AppIcon::people;
    ep.emptyActionLabel = QStringLiteral("افزودن اولین کارمند");
    ep.onEmptyAction = [self] {
        if (self) self->openAddEmployee();
    };
    ep.moreLabel = {}; // the cloud sends the whole list
    ep.margins = margins;
    ep.refresh = reloadAll;
    PagedListPage::Rows<EmployeeModel> employeeRows;
    // The callbacks capture e by value, since the reference is only good for this call while a tap
    // can come much later. A card therefore opens the employee as it was when the card was built.
    employeeRows.create = [self](const EmployeeModel &e) -> QWidget * {
        auto *card = new EmployeeCard(e);
        card->onTap = [self, e] {
            if (self) self->openEditEmployee(e, 0);
        };
        card->onMore = [self, e] {
            if (self) self->showEmployeeOptions(e);
        };
        return card;
    };
    // Filters by the same rule as shownEmployees, which feeds the count line; change both together
    // or the number and the rows will disagree. If the page is gone, the rows pass unfiltered.
    employeeRows.listed = [self](const QList<EmployeeModel> &all) {
        QList<EmployeeModel> out;
        for (const EmployeeModel &e : all)
            if (!self || self->search_.isEmpty() || employeeMatches(e, self->search_)) out << e;
        return out;
    };

    PagedListPage::Params rp;
    rp.name = QStringLiteral("roles");
    rolesCount_ = compact::note({}, QStringLiteral("roles_count"), nullptr);
    rp.rowsHeader = rolesCount_;
    rp.loadingView = staffListSkeleton(4, false);
    rp.errorTitle = QStringLiteral("خطا در دریافت لیست نقش‌ها و دسترسی‌ها.");
    rp.emptyTitle = QStringLiteral("هنوز نقشی ایجاد نشده است");
    rp.emptyIcon = AppIcon::shield;
    rp.emptyActionLabel = QStringLiteral("افزودن نقش جدید");
    rp.onEmptyAction = [self] {
        if (self) self->openRoleForm(std::nullopt);
    };
    rp.moreLabel = {};
    rp.margins = margins;
    rp.refresh = reloadAll;
    PagedListPage::Rows<VendorRoleModel> roleRows;
    // As with the employee cards, each callback owns a copy of the role. Passing that role to
    // openRoleForm opens it for editing, where the empty view's action passes nullopt to start a
    // new one.
    roleRows.create = [self](const VendorRoleModel &r) -> QWidget * {
        auto *card = new RoleCard(r);
        card->onTap = [self, r] {
            if (self) self->openRoleForm(r);
        };
        card->onMore = [self, r] {
            if (self) self->showRoleOptions(r);
        };
        return card;
    };
    // The counterpart of shownRoles, which must keep the same filter for the roles count to match
    // the rows.
    roleRows.listed = [self](const QList<VendorRoleModel> &all) {
        QList<VendorRoleModel> out;
        for (const VendorRoleModel &r : all)
            if (!self || self->search_.isEmpty() || roleMatches(r, self->search_)) out << r;
        return out;
    };

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("employees_stack"));
    // The parameters and row callbacks are moved into the list pages, so ep, rp and both row sets
    // must be complete by here and not be read afterwards.
    employeesList_ = new PagedListPage(std::move(ep), d_.lists.employees(), std::move(employeeRows), stack_);
    rolesList_ = new PagedListPage(std::move(rp), d_.lists.roles(), std::move(roleRows), stack_);
    stack_->addWidget(employeesList_);
    stack_->addWidget(rolesList_);
    // The pull of each tab, by the name the page always gave it.
    for (PagedListPage *list : {employeesList_, rolesList_})
        if (auto *pull = list->scaffold()->findChild<QiroRefreshIndicator *>())
            pull->setObjectName(list == employeesList_ ? QStringLiteral("employees_refresh")
                                                       : QStringLiteral("roles_refresh"));
    outer->addWidget(stack_, 1);
    // The space below the lists depends on the window's width, so it is worked out again on a
    // resize.
    new WindowResizeWatch(this, [this] { keepListEndsClear(); });
    // The callback needs only the services, so it captures them instead of the page. The router
    // can be null, hence the check before the jump to the dashboard.
    AppServices *app = &d_.app;
    unauthorized_ = new UnauthorizedPageView(
        QStringLiteral("کارمندان و نقش‌ها"),
        [app] {
            if (app->router()) app->router()->go(QStringLiteral("/dashboard"));
        },
        this);
    unauthorized_->setObjectName(QStringLiteral("employees_unauthorized"));
    // Same stretch as the stack: rebuildList shows one and hides the other, so whichever is
    // visible fills the page.
    outer->addWidget(unauthorized_, 1);

    connect(searchBox_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Trimming makes a search of only spaces count as no search, and "  ali " the same as
        // "ali". The other methods rely on search_ being trimmed when they test it for empty.
        search_ = text.trimmed();
        rebuildList();
    });
    connect(employeesChip_, &QPushButton::clicked, this, [this] { setTab(Tab::employees); });
    connect(rolesChip_, &QPushButton::clicked, this, [this] { setTab(Tab::roles); });
    for (PagedListPage *list : {employeesList_, rolesList_})
        connect(list, &PagedListPage::synced, this, [this] {
            // The header is brought up to date before listRebuilt goes out, so its listeners find
            // chips and counts that match the rows.
            rebuildHeader();
            emit listRebuilt();
        });
    // Viewing and managing rights come from the vendor context, so a change there reruns the whole
    // pass, including which parts are visible and whether the dial exists.
    d_.app.vendorContext().watch(
        this, [this] { rebuildList(); }, false);
    // Neither list page is built on the permissions, so their loading is asked for explicitly.
    d_.lists.permissions().ensureLoaded();
    // Comes last because it touches the stack, both lists and the unauthorized view, and because
    // the header texts are written by the synced handler connected above.
    rebuildList();
}

EmployeesListPage::~EmployeesListPage() {
    // The floating button steps aside only while a layer is open; brought
    // back after this pass, since the shell may be going down with the page.
    if (!layer_->isOpen()) return;
    // The timer's context is the notifier and the lambda holds only that pointer. The call
    // therefore outlives the page, and Qt drops it if the notifier is destroyed first.
    FabVisibilityNotifier *fab = &d_.app.fabVisibility();
    QTimer::singleShot(0, fab, [fab] { fab->set(true); });
}

// The cast is unchecked, so only classes derived from StaffSheet may be presented on this layer.
StaffSheet *EmployeesListPage::sheet() const { return static_cast<StaffSheet *>(layer_->sheet()); }

bool EmployeesListPage::closeSheet() { return layer_->close(); }

// One right covers both tabs: managing roles is judged by the employees permission too.
bool EmployeesListPage::canManage() const {
    return d_.app.vendorContext().state().hasManagePermission(QStringLiteral("employees"));
}

void EmployeesListPage::setTab(Tab tab) {
    if (tab != tab_) {
        // The new tab and the empty search must be stored before the field is cleared: clearing
        // emits textChanged, whose handler runs rebuildList at once and would otherwise work with
        // the old tab.
        tab_ = tab;
        search_.clear();
        // Through the field's own signal, so the search bar's clear button follows.
        searchBox_->clear();
    }
    // Runs even when the tab is unchanged, so a click on the current chip also leads to a sync,
    // after which the checked marks are set from tab_ again.
    rebuildList();
}

// Gives copies of the employees that pass the search, or an empty list while there is no value
// yet, so callers need no separate check for loading.
QList<EmployeeModel> EmployeesListPage::shownEmployees() const {
    QList<EmployeeModel> out;
    if (const auto *s = d_.lists.employees().valueOrNull())
        for (const EmployeeModel &e : s->items)
            if (search_.isEmpty() || employeeMatches(e, search_)) out << e;
    return out;
}

// Works as shownEmployees does, with a role's name and description as the searched texts.
QList<VendorRoleModel> EmployeesListPage::shownRoles() const {
    QList<VendorRoleModel> out;
    if (const auto *s = d_.lists.roles().valueOrNull())
        for (const VendorRoleModel &r : s->items)
            if (search_.isEmpty() || roleMatches(r, search_)) out << r;
    return out;
}

QCoro::Task<void> EmployeesListPage::refresh() {
    // The lists are reached through the page only here, before the first wait. Later steps use
    // nothing but the local tasks, so the page may be destroyed while this is suspended.
    StaffLists *lists = &d_.lists;
    // All three at once (a task runs up to its first wait when made); done when the last is.
    QCoro::Task<void> employees = lists->employees().refresh();
    QCoro::Task<void> roles = lists->roles().refresh();
    QCoro::Task<void> permissions = lists->permissions().refresh();
    // Waiting in turn adds no delay, as all three are already running: if they take 100, 300 and
    // 200 ms, this returns after about 300 ms, not 600.
    co_await std::move(employees);
    co_await std::move(roles);
    co_await std::move(permissions);
}

void EmployeesListPage::rebuildHeader() {
    // Null while a list has no value, in which case its chip shows 0.
    const auto *employees = d_.lists.employees().valueOrNull();
    const auto *roles = d_.lists.roles().valueOrNull();
    // The tab counts stay in Latin digits, unlike the count line below.
    employeesChip_->setText(QStringLiteral("کارمندان (") + QString::number(employees ? employees->items.size() : 0) +
                            u')');
    rolesChip_->setText(QStringLiteral("نقش‌ها و دسترسی‌ها (") +
                        QString::number(roles ? roles->items.size() : 0) + u')');
    // The marks follow tab_ rather than the click, so exactly one chip is checked whatever state
    // the button gave itself.
    employeesChip_->setChecked(tab_ == Tab::employees);
    rolesChip_->setChecked(tab_ == Tab::roles);
    // People on the employees chip, the administrator's shield on the roles chip.
    const ThemeData &theme = AppTheme::of(this);
    // The icons are built from the theme on each pass, so one made under an earlier theme is
    // replaced.
    employeesChip_->setIcon(staffTabIcon(AppIcon::people, theme));
    rolesChip_->setIcon(staffTabIcon(AppIcon::shield, theme));
    searchBox_->setPlaceholderText(tab_ == Tab::employees ? QStringLiteral("جستجو در نام یا شماره موبایل...")
                                                          : QStringLiteral("جستجو در نام یا توضیحات نقش..."));
    // Counts the rows left by the search, while the chip counts the whole list. With 12 employees
    // of whom 3 match, the chip reads 12 and this line reads 3.
    employeesCount_->setText(common::toPersianDigits(QString::number(shownEmployees().size())) +
                             QStringLiteral(" کارمند"));
    rolesCount_->setText(common::toPersianDigits(QString::number(shownRoles().size())) +
                         QStringLiteral(" نقش تعریف‌شده"));
}

void EmployeesListPage::keepListEndsClear() {
    // The list's end, and its empty and error views, stay clear of the floating button; on a
    // narrow window the bottom bar floats over the list too.
    const int space = int(
        QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(this), 0, dial_ != nullptr));
    // Both lists get the space, the hidden one too, so switching tabs shows a list that already
    // ends in the right place.
    for (PagedListPage *list : {employeesList_, rolesList_})
        list->setBottomSpace(space);
}

// Brings the dial in line with the wanted state and may be called repeatedly: an existing dial is
// kept, and removing one that is not there does nothing, since deleting null is harmless.
void EmployeesListPage::syncDial(bool shown) {
    if (!shown) {
        delete dial_;
        return;
    }
    // rebuildList runs on each change of the search text; without this return every keystroke
    // would build another dial.
    if (dial_) return;
    SpeedDialOption addEmployee;
    addEmployee.icon = NavGlyph::personAdd;
    addEmployee.label = QStringLiteral("افزودن کارمند");
    // The shell keeps the options a moment after the page has gone.
    const QPointer<EmployeesListPage> self(this);
    addEmployee.onTap = [self] {
        if (self) self->openAddEmployee();
    };
    SpeedDialOption addRole;
    addRole.icon = NavGlyph::addModerator;
    addRole.label = QStringLiteral("افزودن نقش جدید");
    addRole.onTap = [self] {
        if (self) self->openRoleForm(std::nullopt);
    };
    // The employees tutorial points at the dial's button.
    dial_ = SpeedDialRegistrar::options(d_.app.speedDialOptions(), {addEmployee, addRole},
                                        QStringLiteral("fab_add_employee"), this);
    dial_->setObjectName(QStringLiteral("employees_speed_dial"));
}

void EmployeesListPage::syncEmptyTexts() {
    // An empty list means two things: nothing has been added yet, or nothing matches the search.
    // The texts, icons and actions below all follow this one flag.
    const bool searching = !search_.isEmpty();
    EmptyStateView *employees = employeesList_->emptyView();
    employees->setTexts(
        searching ? QStringLiteral("کارمندی با این مشخصات یافت نشد") : QStringLiteral("هنوز کارمندی ثبت نشده است"),
        searching
            ? QStringLiteral("لطفاً عبارت دیگری را برای جستجو وارد کنید.")
            : QStringLiteral(
                  "با افزودن کارمندان، می‌توانید دسترسی آن‌ها به سفارش‌ها و "
                  "بخش‌های مختلف مجموعه را مدیریت کنید."));
    // Both views are updated whichever tab is open, so neither keeps the wording of an earlier
    // search.
    EmptyStateView *roles = rolesList_->emptyView();
    roles->setTexts(
        searching ? QStringLiteral("نقشی با این مشخصات یافت نشد") : QStringLiteral("هنوز نقشی ایجاد نشده است"),
        searching
            ? QStringLiteral("لطفاً عبارت دیگری را برای جستجو وارد کنید.")
            : QStringLiteral(
                  "با ایجاد نقش‌های مختلف مانند مدیر، صندوقدار یا گارسون، "
                  "می‌توانید دسترسی‌های مجاز هر فرد را تفکیک نمایید."));
    // A search that found nothing shows the struck-through magnifier and offers no action;
    // the actions do not depend on the right.
    employees->setIcon(searching ? AppIcon::searchOff : AppIcon::people);
    roles->setIcon(searching ? AppIcon::searchOff : AppIcon::shield);
    for (EmptyStateView *view : {employees, roles})
        if (AppButton *action = view->actionButton()) action->setVisible(!searching);
    if (AppButton *first = employees->actionButton()) first->setObjectName(QStringLiteral("employees_add_first"));
    if (AppButton *first = roles->actionButton()) first->setObjectName(QStringLiteral("employees_add_first_role"));
}

// The one place that turns rights, tab and search into what is on screen. It can be run at any
// time after construction, as it derives everything from current state and not from what changed.
void EmployeesListPage::rebuildList() {
    const bool view = d_.app.vendorContext().state().canView(QStringLiteral("employees"));
    // Visibility is settled before the early return, so losing the viewing right hides the title,
    // search, chips and lists and shows the notice in the same pass.
    unauthorized_->setVisible(!view);
    for (QWidget *w : {static_cast<QWidget *>(title_), static_cast<QWidget *>(searchBar_),
                       static_cast<QWidget *>(chips_), static_cast<QWidget *>(stack_)})
        w->setVisible(view);
    // The dial needs both rights: someone who may view but not manage sees the lists without it,
    // and someone who may not view gets no dial even with the managing right.
    syncDial(view && canManage());
    // Must follow syncDial, because the space to leave depends on whether the dial now exists.
    keepListEndsClear();
    if (!view) return;
    stack_->setCurrentWidget(tab_ == Tab::employees ? employeesList_ : rolesList_);
    // The wording is set before the lists sync, so an empty view that the sync brings up already
    // speaks of the current search.
    syncEmptyTexts();
    // Only the rows the search hides or brings back change; the rest stay.
    employeesList_->sync();
    rolesList_->sync();
}

// ---- the layer: sheets, menus and confirmations ----

void EmployeesListPage::openAddEmployee() {
    layer_->presentSheet(new AddEmployeeSheet(StaffSheetDeps{d_.lists, d_.app, d_.metrics}, this));
}

// The options menu maps to tabs by number: edit opens 0, scope 1, roles 2 and metrics 3.
// Reordering the sheet's tabs means changing showEmployeeOptions as well.
void EmployeesListPage::openEditEmployee(const EmployeeModel &employee, int initialTab) {
    layer_->presentSheet(
        new EditEmployeeSheet(StaffSheetDeps{d_.lists, d_.app, d_.metrics}, employee, initialTab, this));
}

// With nullopt the form starts a new role; with a value it edits that role. The argument is taken
// by value and moved into the sheet.
void EmployeesListPage::openRoleForm(std::optional<VendorRoleModel> role) {
    layer_->presentSheet(new RoleFormSheet(StaffSheetDeps{d_.lists, d_.app, d_.metrics}, std::move(role), this));
}

// Shows a menu for the named card and gives back the key of the chosen entry. The result is
// nullopt when nothing was chosen, the card is not found or the page was destroyed. The arguments
// are taken by value because a coroutine's reference parameters could dangle across the wait.
QCoro::Task<std::optional<QString>> EmployeesListPage::chooseOption(QString cardName, QList<StaffMenuEntry> entries,
                                                                    QWidget *preview) {
    QList<QiroOverlayOption> options;
    for (const StaffMenuEntry &e : entries)
        options << QiroOverlayOption{e.key, e.icon, e.label, e.destructive};
    // The card is looked up by object name when the menu is asked for, so the callers' prefix plus
    // id must equal the name the card carries.
    QWidget *card = findChild<QWidget *>(cardName);
    if (!card) {
        // No overlay will receive the preview on this path, so it is deleted here or it would
        // leak.
        delete preview;
        co_return std::nullopt;
    }
    // The floating button would sit over the menu: hidden until it returns.
    QPointer<EmployeesListPage> self(this);
    FabVisibilityNotifier *fab = &d_.app.fabVisibility();
    fab->set(false);
    const std::optional<QVariant> chosen = co_await showCardOptionsOverlay(this, card, options, preview);
    // The page (and the app with it) may be gone by the time the overlay answers.
    if (!self) co_return std::nullopt;
    // Done before the key is returned: a sheet opened for that key then sets the button through
    // the layer's callback, and this call cannot undo it.
    fab->set(true);
    if (!chosen) co_return std::nullopt;
    co_return chosen->toString();
}

void EmployeesListPage::showEmployeeOptions(const EmployeeModel &employee) {
    QList<StaffMenuEntry> entries;
    // The entries offered come from employeeCardOptions, but acting on them is the chain of key
    // tests below. A new option needs a test there too, or choosing it does nothing.
    for (EmployeeCardOption option : employeeCardOptions(employee))
        entries << employeeMenuEntry(option);
    QPointer<EmployeesListPage> self(this);
    const auto run = [self, employee, entries]() -> QCoro::Task<void> {
        if (!self) co_return;
        const std::optional<QString> key =
            co_await self->chooseOption(QStringLiteral("employee_card_") + employee.id, entries);
        // Two reasons to stop: the page went away during the wait, or no entry was chosen.
        if (!self || !key) co_return;
        if (*key == QLatin1String("edit")) self->openEditEmployee(employee, 0);
        if (*key == QLatin1String("scope")) self->openEditEmployee(employee, 1);
        if (*key == QLatin1String("roles")) self->openEditEmployee(employee, 2);
        if (*key == QLatin1String("metrics")) self->openEditEmployee(employee, 3);
        if (*key == QLatin1String("deactivate")) self->deactivateEmployee(employee);
        // Pushed over the staff page, so going back returns here.
        if (*key == QLatin1String("activity")) {
            // A null router, for instance while the app closes, simply skips the navigation.
            // Nothing after the push uses the page.
            if (QPointer<Router> router = self->d_.app.router())
                (void)co_await router->push(QStringLiteral("/activity-logs?employeeId=") + employee.id);
        }
    };
    // The lambda itself is passed, not the result of calling it. Its captures live in the lambda
    // object and are read after the wait, so a coroutine started from this local would outlive
    // them.
    common::spawn(run, QStringLiteral("employee options"));
}

void EmployeesListPage::showRoleOptions(const VendorRoleModel &role) {
    QList<StaffMenuEntry> entries;
    for (RoleCardOption option : roleCardOptions(role))
        entries << roleMenuEntry(option);
    QPointer<EmployeesListPage> self(this);
    const auto run = [self, role, entries]() -> QCoro::Task<void> {
        if (!self) co_return;
        // Beside the menu, a copy of the card that cannot be opened; its options button closes the menu.
        auto *preview = new RoleCard(role);
        preview->setObjectName(QStringLiteral("role_card_preview"));
        // The raw pointer is sound here because the callback is stored in the very card it points
        // to and cannot outlast it.
        preview->onMore = [preview] {
            if (QiroModalRoute *route = QiroModalRoute::of(preview)) route->pop();
        };
        // From here the preview belongs to chooseOption, which passes it to the overlay or deletes
        // it if the card is not found.
        const std::optional<QString> key =
            co_await self->chooseOption(QStringLiteral("role_card_") + role.id, entries, preview);
        if (!self || !key) co_return;
        if (*key == QLatin1String("edit")) self->openRoleForm(role);
        if (*key == QLatin1String("delete")) self->deleteRole(role);
    };
    common::spawn(run, QStringLiteral("role options"));
}

// Asks for confirmation and runs onOk only if the answer is yes and the page still exists. The
// texts and callback are copied into the coroutine, since the caller's references end long before
// the answer comes.
void EmployeesListPage::confirm(const QString &title, const QString &message, const QString &ok,
                                std::function<void()> onOk) {
    QPointer<EmployeesListPage> self(this);
    const auto ask = [self, title, message, ok, onOk]() -> QCoro::Task<void> {
        if (!self) co_return;
        QWidget *context = self;
        const bool yes =
            co_await QiroConfirmBottomSheet::show(context, ok, message, title, QStringLiteral("انصراف"), true);
        if (self && yes) onOk();
    };
    common::spawn(ask, QStringLiteral("staff confirm"));
}

void EmployeesListPage::deactivateEmployee(const EmployeeModel &employee) {
    QPointer<EmployeesListPage> self(this);
    // Only the id is needed once the question is answered; the display name is used right away to
    // build the message.
    const QString id = employee.id;
    confirm(
        QStringLiteral("غیرفعال‌سازی دسترسی کارمند"),
        QStringLiteral("آیا از غیرفعال‌سازی دسترسی «") + employee.displayName() +
            QStringLiteral(
                "» اطمینان دارید؟ پس از غیرفعال‌سازی، این کارمند امکان ورود به پنل این مجموعه را "
                "نخواهد داشت."),
        QStringLiteral("غیرفعال شود"), [self, id] {
            if (!self) return;
            // Taken while the page is known to exist, so the call below does not go through self.
            StaffLists *lists = &self->d_.lists;
            const auto run = [self, lists, id]() -> QCoro::Task<void> {
                bool failed = false;
                try {
                    co_await lists->deactivateEmployee(id);
                } catch (const common::WaitAbandoned &) {
                    // An abandoned wait is not a failed deactivation, so it is passed on without a
                    // message. This handler must stay ahead of the catch-all, which would
                    // otherwise swallow it and report an error.
                    throw;
                } catch (...) {
                    // The failure is only noted here; the toast follows the handlers and is
                    // skipped if the page has gone, as it needs the page as its context.
                    failed = true;
                }
                if (failed && self)
                    self->d_.app.toastService().showError(
                        self, QStringLiteral("خطا"),
                        QStringLiteral("خطا در غیرفعال‌سازی کارمند."));
            };
            common::spawn(run, QStringLiteral("employee deactivate"));
        });
}

void EmployeesListPage::deleteRole(const VendorRoleModel &role) {
    // The owner role is never deleted from here: the call ends before the question, whatever the
    // menu offered.
    if (role.isOwner()) return;
    QPointer<EmployeesListPage> self(this);
    const QString id = role.id, name = role.name;
    confirm(QStringLiteral("حذف نقش"),
            QStringLiteral("آیا از حذف نقش «") + name +
                QStringLiteral("» اطمینان دارید؟ در صورت حذف، این نقش از تمام کارمندان منتسب حذف خواهد شد."),
            QStringLiteral("حذف شود"), [self, id, name] {
                // Deletion is handed whole to the shared lists, with the page as context and the
                // name alongside the id. Unlike deactivation, no wait or error handling takes
                // place here.
                if (self) self->d_.lists.deleteRoleWithUndo(self, id, name);
            });
}

} // namespace qiro::app::staff
