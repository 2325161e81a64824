#include "features/staff/presentation/employees_page.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/staff/data/staff_repository.h"
#include "features/staff/presentation/staff_cards.h"
#include "features/staff/presentation/staff_sheets.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/sheet_layer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app::staff {

namespace {

bool employeeMatches(const EmployeeModel &e, const QString &search) {
    const QString q = search.toLower();
    return e.displayName().toLower().contains(q) || e.phoneNumber.value_or(QString()).toLower().contains(q);
}

bool roleMatches(const VendorRoleModel &r, const QString &search) {
    const QString q = search.toLower();
    return r.name.toLower().contains(q) || r.description.value_or(QString()).toLower().contains(q);
}

} // namespace

EmployeesListPage::EmployeesListPage(EmployeesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("employees_page"));
    FabVisibilityNotifier *fab = &d_.app.fabVisibility();
    layer_ = new compact::SheetLayer(this, {QStringLiteral("staff"), 620}, [fab](bool shown) { fab->set(shown); });
    connect(layer_, &compact::SheetLayer::sheetClosed, this, &EmployeesListPage::sheetClosed);
    // After the first frame: the tutorial hears this page was shown.
    QTimer::singleShot(0, this, [this] { d_.app.tutorialKeys().reportPageView(QStringLiteral("/employees"), this); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(8);
    title_ = compact::heading(QStringLiteral("کارمندان و نقش‌ها"), this, 20);
    title_->setObjectName(QStringLiteral("employees_title"));
    outer->addWidget(title_);
    searchBox_ = new QLineEdit(this);
    searchBox_->setObjectName(QStringLiteral("employees_search"));
    searchBox_->setClearButtonEnabled(true);
    outer->addWidget(searchBox_);
    auto *chips = new QHBoxLayout;
    employeesChip_ = compact::chip({}, QStringLiteral("employees_tab_employees"), this);
    rolesChip_ = compact::chip({}, QStringLiteral("employees_tab_roles"), this);
    chips->addWidget(employeesChip_);
    chips->addWidget(rolesChip_);
    chips->addStretch(1);
    outer->addLayout(chips);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("employees_scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll_);
    list_->setObjectName(QStringLiteral("employees_list"));
    auto *lv = new QVBoxLayout(list_);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(8);
    scroll_->setWidget(list_);
    // Both tabs and every state of the list reload on a pull.
    pull_ = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { return refresh(); }, this);
    pull_->setObjectName(QStringLiteral("employees_refresh"));
    pull_->setChild(scroll_);
    outer->addWidget(pull_, 1);
    AppServices *app = &d_.app;
    unauthorized_ = new UnauthorizedPageView(
        QStringLiteral("کارمندان و نقش‌ها"),
        [app] {
            if (app->router()) app->router()->go(QStringLiteral("/dashboard"));
        },
        this);
    unauthorized_->setObjectName(QStringLiteral("employees_unauthorized"));
    outer->addWidget(unauthorized_, 1);

    connect(searchBox_, &QLineEdit::textChanged, this, [this](const QString &text) {
        search_ = text.trimmed();
        rebuildList();
    });
    connect(employeesChip_, &QPushButton::clicked, this, [this] { setTab(Tab::employees); });
    connect(rolesChip_, &QPushButton::clicked, this, [this] { setTab(Tab::roles); });
    d_.lists.employees().watch(
        this, [this] { rebuildList(); }, false);
    d_.lists.roles().watch(
        this, [this] { rebuildList(); }, false);
    d_.app.vendorContext().watch(
        this, [this] { rebuildList(); }, false);
    d_.lists.employees().ensureLoaded();
    d_.lists.roles().ensureLoaded();
    d_.lists.permissions().ensureLoaded();
    rebuildList();
}

EmployeesListPage::~EmployeesListPage() {
    // The floating button steps aside only while a layer is open; brought
    // back after this pass, since the shell may be going down with the page.
    if (!layer_->isOpen()) return;
    FabVisibilityNotifier *fab = &d_.app.fabVisibility();
    QTimer::singleShot(0, fab, [fab] { fab->set(true); });
}

StaffSheet *EmployeesListPage::sheet() const { return static_cast<StaffSheet *>(layer_->sheet()); }

bool EmployeesListPage::closeSheet() { return layer_->close(); }

bool EmployeesListPage::canManage() const {
    return d_.app.vendorContext().state().hasManagePermission(QStringLiteral("employees"));
}

void EmployeesListPage::setTab(Tab tab) {
    if (tab != tab_) {
        tab_ = tab;
        const QSignalBlocker block(searchBox_);
        searchBox_->clear();
        search_.clear();
    }
    rebuildList();
}

QList<EmployeeModel> EmployeesListPage::shownEmployees() const {
    QList<EmployeeModel> out;
    if (const auto *s = d_.lists.employees().valueOrNull())
        for (const EmployeeModel &e : s->items)
            if (search_.isEmpty() || employeeMatches(e, search_)) out << e;
    return out;
}

QList<VendorRoleModel> EmployeesListPage::shownRoles() const {
    QList<VendorRoleModel> out;
    if (const auto *s = d_.lists.roles().valueOrNull())
        for (const VendorRoleModel &r : s->items)
            if (search_.isEmpty() || roleMatches(r, search_)) out << r;
    return out;
}

QCoro::Task<void> EmployeesListPage::refresh() {
    StaffLists *lists = &d_.lists;
    co_await lists->employees().refresh();
    co_await lists->roles().refresh();
    co_await lists->permissions().refresh();
}

void EmployeesListPage::rebuildHeader() {
    const auto *employees = d_.lists.employees().valueOrNull();
    const auto *roles = d_.lists.roles().valueOrNull();
    employeesChip_->setText(QStringLiteral("کارمندان (") +
                            common::toPersianDigits(QString::number(employees ? employees->items.size() : 0)) + u')');
    rolesChip_->setText(QStringLiteral("نقش‌ها و دسترسی‌ها (") +
                        common::toPersianDigits(QString::number(roles ? roles->items.size() : 0)) + u')');
    employeesChip_->setChecked(tab_ == Tab::employees);
    rolesChip_->setChecked(tab_ == Tab::roles);
    searchBox_->setPlaceholderText(tab_ == Tab::employees ? QStringLiteral("جستجو در نام یا شماره موبایل...")
                                                          : QStringLiteral("جستجو در نام یا توضیحات نقش..."));
}

void EmployeesListPage::syncDial(bool shown) {
    // The list's end stays clear of the floating button.
    list_->layout()->setContentsMargins(0, 0, 0, shown ? SpeedDialFab::kSize + 24 : 0);
    if (!shown) {
        delete dial_;
        return;
    }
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

void EmployeesListPage::rebuildList() {
    const bool view = d_.app.vendorContext().state().canView(QStringLiteral("employees"));
    unauthorized_->setVisible(!view);
    for (QWidget *w :
         {static_cast<QWidget *>(title_), static_cast<QWidget *>(searchBox_), static_cast<QWidget *>(employeesChip_),
          static_cast<QWidget *>(rolesChip_), static_cast<QWidget *>(pull_)})
        w->setVisible(view);
    syncDial(view && canManage());
    if (!view) return;
    rebuildHeader();
    // The old cards go hidden at once; their deletion waits for the event loop.
    auto *layout = static_cast<QVBoxLayout *>(list_->layout());
    clearLayout(layout);
    const bool employeesTab = tab_ == Tab::employees;
    const bool loading = employeesTab ? !d_.lists.employees().valueOrNull() && !d_.lists.employees().state().hasError()
                                      : !d_.lists.roles().valueOrNull() && !d_.lists.roles().state().hasError();
    const bool failed = employeesTab ? !d_.lists.employees().valueOrNull() && d_.lists.employees().state().hasError()
                                     : !d_.lists.roles().valueOrNull() && d_.lists.roles().state().hasError();
    const auto note = [&](const QString &text, const QString &name) {
        QLabel *l = compact::note(text, name, list_);
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return l;
    };
    if (loading) {
        note(QStringLiteral("در حال بارگذاری..."), QStringLiteral("employees_loading"));
    } else if (failed) {
        QLabel *banner = compact::banner(QStringLiteral("employees_error"), list_);
        banner->setText(
            employeesTab ? QStringLiteral("خطا در دریافت لیست کارمندان.")
                         : QStringLiteral("خطا در دریافت لیست نقش‌ها و دسترسی‌ها."));
        banner->show();
        layout->addWidget(banner);
        auto *retry = compact::button(QStringLiteral("تلاش مجدد"), QStringLiteral("employees_retry"), list_);
        connect(retry, &QAbstractButton::clicked, this,
                [this] { common::spawn(refresh(), QStringLiteral("employees retry")); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (employeesTab) {
        const QList<EmployeeModel> shown = shownEmployees();
        if (shown.isEmpty()) {
            if (!search_.isEmpty()) {
                note(QStringLiteral("کارمندی با این مشخصات یافت نشد"), QStringLiteral("employees_empty_title"));
                note(QStringLiteral("لطفاً عبارت دیگری را برای جستجو وارد کنید."), {});
            } else {
                note(QStringLiteral("هنوز کارمندی ثبت نشده است"), QStringLiteral("employees_empty_title"));
                note(
                    QStringLiteral(
                        "با افزودن کارمندان، می‌توانید دسترسی آن‌ها به سفارش‌ها و بخش‌های مختلف مجموعه را مدیریت "
                        "کنید."),
                    {});
                auto *first = compact::button(QStringLiteral("افزودن اولین کارمند"),
                                              QStringLiteral("employees_add_first"), list_, AppButtonType::primary);
                connect(first, &QAbstractButton::clicked, this, [this] { openAddEmployee(); });
                layout->addWidget(first, 0, Qt::AlignHCenter);
            }
        } else {
            QLabel *count =
                compact::note(common::toPersianDigits(QString::number(shown.size())) + QStringLiteral(" کارمند"),
                              QStringLiteral("employees_count"), list_);
            layout->addWidget(count);
            for (const EmployeeModel &e : shown) {
                auto *card = new EmployeeCard(e, list_);
                card->onTap = [this, e] { openEditEmployee(e, 0); };
                card->onMore = [this, e] { showEmployeeOptions(e); };
                layout->addWidget(card);
            }
        }
    } else {
        const QList<VendorRoleModel> shown = shownRoles();
        if (shown.isEmpty()) {
            if (!search_.isEmpty()) {
                note(QStringLiteral("نقشی با این مشخصات یافت نشد"), QStringLiteral("employees_empty_title"));
                note(QStringLiteral("لطفاً عبارت دیگری را برای جستجو وارد کنید."), {});
            } else {
                note(QStringLiteral("هنوز نقشی ایجاد نشده است"), QStringLiteral("employees_empty_title"));
                note(
                    QStringLiteral(
                        "با ایجاد نقش‌های مختلف مانند مدیر، صندوقدار یا گارسون، می‌توانید "
                        "دسترسی‌های مجاز هر فرد را تفکیک نمایید."),
                    {});
                auto *first =
                    compact::button(QStringLiteral("افزودن نقش جدید"), QStringLiteral("employees_add_first_role"),
                                    list_, AppButtonType::primary);
                connect(first, &QAbstractButton::clicked, this, [this] { openRoleForm(std::nullopt); });
                layout->addWidget(first, 0, Qt::AlignHCenter);
            }
        } else {
            layout->addWidget(compact::note(common::toPersianDigits(QString::number(shown.size())) +
                                                QStringLiteral(" نقش تعریف‌شده"),
                                            QStringLiteral("employees_count"), list_));
            for (const VendorRoleModel &r : shown) {
                auto *card = new RoleCard(r, list_);
                card->onTap = [this, r] { openRoleForm(r); };
                card->onMore = [this, r] { showRoleOptions(r); };
                layout->addWidget(card);
            }
        }
    }
    layout->addStretch(1);
    emit listRebuilt();
}

// ---- the layer: sheets, menus and confirmations ----

void EmployeesListPage::openAddEmployee() {
    layer_->presentSheet(new AddEmployeeSheet(StaffSheetDeps{d_.lists, d_.app, d_.metrics}, this));
}

void EmployeesListPage::openEditEmployee(const EmployeeModel &employee, int initialTab) {
    layer_->presentSheet(
        new EditEmployeeSheet(StaffSheetDeps{d_.lists, d_.app, d_.metrics}, employee, initialTab, this));
}

void EmployeesListPage::openRoleForm(std::optional<VendorRoleModel> role) {
    layer_->presentSheet(new RoleFormSheet(StaffSheetDeps{d_.lists, d_.app, d_.metrics}, std::move(role), this));
}

void EmployeesListPage::showMenu(const QString &prefix, const QList<QPair<QString, QString>> &entries,
                                 const QList<bool> &danger, std::function<void(QString)> onPick) {
    QWidget *layer = layer_->newLayer(QStringLiteral("staff_menu_layer"), false);
    auto *menu = new compact::Panel(layer);
    menu->setObjectName(prefix + QStringLiteral("_menu"));
    auto *v = new QVBoxLayout(menu);
    v->setContentsMargins(8, 8, 8, 8);
    for (int i = 0; i < entries.size(); ++i) {
        const QString key = entries[i].first;
        auto *b = compact::button(entries[i].second, prefix + QStringLiteral("_option_") + key, menu,
                                  danger[i] ? AppButtonType::dangerText : AppButtonType::text);
        connect(b, &QAbstractButton::clicked, this, [this, key, onPick] {
            layer_->drop();
            onPick(key);
        });
        v->addWidget(b);
    }
    menu->setFixedWidth(220);
    layer_->present(layer, menu);
}

void EmployeesListPage::showEmployeeOptions(const EmployeeModel &employee) {
    QList<QPair<QString, QString>> entries;
    QList<bool> danger;
    for (EmployeeCardOption option : employeeCardOptions(employee)) {
        const StaffMenuEntry entry = employeeMenuEntry(option);
        entries.append({entry.key, entry.label});
        danger.append(entry.destructive);
    }
    QPointer<EmployeesListPage> self(this);
    showMenu(QStringLiteral("employee"), entries, danger, [self, employee](const QString &key) {
        if (!self) return;
        if (key == QLatin1String("edit")) self->openEditEmployee(employee, 0);
        if (key == QLatin1String("scope")) self->openEditEmployee(employee, 1);
        if (key == QLatin1String("roles")) self->openEditEmployee(employee, 2);
        if (key == QLatin1String("metrics")) self->openEditEmployee(employee, 3);
        if (key == QLatin1String("deactivate")) self->deactivateEmployee(employee);
        if (key == QLatin1String("activity") && self->d_.app.router())
            self->d_.app.router()->go(QStringLiteral("/activity-logs?employeeId=") + employee.id);
    });
}

void EmployeesListPage::showRoleOptions(const VendorRoleModel &role) {
    QList<QPair<QString, QString>> entries;
    QList<bool> danger;
    for (RoleCardOption option : roleCardOptions(role)) {
        const StaffMenuEntry entry = roleMenuEntry(option);
        entries.append({entry.key, entry.label});
        danger.append(entry.destructive);
    }
    QPointer<EmployeesListPage> self(this);
    showMenu(QStringLiteral("role"), entries, danger, [self, role](const QString &key) {
        if (!self) return;
        if (key == QLatin1String("edit")) self->openRoleForm(role);
        if (key == QLatin1String("delete")) self->deleteRole(role);
    });
}

void EmployeesListPage::confirm(const QString &name, const QString &title, const QString &message, const QString &ok,
                                std::function<void()> onOk) {
    QWidget *layer = layer_->newLayer(QStringLiteral("staff_confirm_layer"), true);
    auto *box = new compact::Panel(layer, 16);
    box->setObjectName(name);
    box->setFixedWidth(std::min(420, width() - 24));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(16, 14, 16, 14);
    v->addWidget(compact::heading(title, box, 16));
    v->addWidget(compact::note(message, name + QStringLiteral("_message"), box));
    auto *row = new QHBoxLayout;
    auto *yes = compact::button(ok, name + QStringLiteral("_ok"), box, AppButtonType::danger);
    auto *no = compact::button(QStringLiteral("انصراف"), name + QStringLiteral("_cancel"), box);
    row->addWidget(yes);
    row->addWidget(no);
    v->addLayout(row);
    connect(yes, &QAbstractButton::clicked, this, [this, onOk] {
        layer_->drop();
        onOk();
    });
    connect(no, &QAbstractButton::clicked, this, [this] { layer_->drop(); });
    layer_->present(layer, box);
}

void EmployeesListPage::deactivateEmployee(const EmployeeModel &employee) {
    QPointer<EmployeesListPage> self(this);
    const QString id = employee.id;
    confirm(
        QStringLiteral("employee_deactivate_confirm"),
        QStringLiteral("غیرفعال‌سازی دسترسی کارمند"),
        QStringLiteral("آیا از غیرفعال‌سازی دسترسی «") + employee.displayName() +
            QStringLiteral(
                "» اطمینان دارید؟ پس از غیرفعال‌سازی، این کارمند امکان ورود به پنل این مجموعه را "
                "نخواهد داشت."),
        QStringLiteral("غیرفعال شود"), [self, id] {
            if (!self) return;
            StaffLists *lists = &self->d_.lists;
            const auto run = [self, lists, id]() -> QCoro::Task<void> {
                bool failed = false;
                try {
                    co_await lists->deactivateEmployee(id);
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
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
    if (role.isOwner()) return;
    QPointer<EmployeesListPage> self(this);
    const QString id = role.id, name = role.name;
    confirm(QStringLiteral("role_delete_confirm"), QStringLiteral("حذف نقش"),
            QStringLiteral("آیا از حذف نقش «") + name +
                QStringLiteral("» اطمینان دارید؟ در صورت حذف، این نقش از تمام کارمندان منتسب حذف خواهد شد."),
            QStringLiteral("حذف شود"), [self, id, name] {
                if (self) self->d_.lists.deleteRoleWithUndo(self, id, name);
            });
}

} // namespace qiro::app::staff
