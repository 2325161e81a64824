#include "features/staff/presentation/edit_employee_sheet.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/lookups_state.h"
#include "features/staff/presentation/staff_sheet.h"
#include "features/staff/presentation/staff_sheet_parts.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/staff/data/staff_repository.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_motion.h"
#include "shared/components/app_switch.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

namespace qiro::app::staff {

using namespace sheet_parts;

EditEmployeeSheet::EditEmployeeSheet(StaffSheetDeps deps, EmployeeModel employee, int initialTab, QWidget *parent)
    : StaffSheet(deps, QStringLiteral("edit_employee"), parent), employee_(std::move(employee)) {
    tab_ = std::clamp(initialTab, 0, 3);
    active_ = employee_.isActive;
    if (employee_.expiresAt) {
        expiryChoice_ = -1;
        fixedExpiry_ = employee_.expiresAt;
    }
    if (!employee_.assignedVenues.isEmpty()) {
        scope_ = EmployeeScopeMode::specificVenues;
        for (const auto &v : employee_.assignedVenues)
            if (!v.id.isEmpty()) venueIds_ << v.id;
    } else if (!employee_.assignedBranches.isEmpty()) {
        scope_ = EmployeeScopeMode::specificBranches;
        for (const auto &b : employee_.assignedBranches)
            if (!b.id.isEmpty()) branchIds_ << b.id;
    }
    for (const auto &r : employee_.roles)
        if (!r.id.isEmpty()) roleIds_ << r.id;
    setTitle(QStringLiteral("مدیریت کارمند"), employee_.displayName());
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("edit_employee_content"));
    new QVBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(content_);
    d_.lists.roles().ensureLoaded();
    d_.app.branchesLookup().ensureLoaded();
    d_.lists.roles().watch(
        this, [this] { rebuild(); }, false);
    d_.app.branchesLookup().watch(
        this, [this] { rebuild(); }, false);
    connect(this, &StaffSheet::accessChanged, this, [this] { rebuild(); });
    rebuild();
}

void EditEmployeeSheet::setActiveTab(int tab) {
    const int next = std::clamp(tab, 0, 3);
    const int ms = appMotionDuration(this, 200);
    // What the old tab showed, to fade out over the new one.
    QPixmap before;
    QRect at;
    if (next != tab_ && ms > 0 && tabBody_ && tabBody_->isVisible() && !tabBody_->size().isEmpty()) {
        before = tabBody_->grab();
        at = QRect(tabBody_->mapTo(this, QPoint()), tabBody_->size());
    }
    tab_ = next;
    rebuild();
    if (before.isNull() || !tabBody_) return;
    auto *old = new QLabel(this);
    old->setObjectName(QStringLiteral("edit_employee_tab_fading"));
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    old->setPixmap(before);
    old->setGeometry(at);
    auto *oldFade = new QGraphicsOpacityEffect(old);
    old->setGraphicsEffect(oldFade);
    old->show();
    old->raise();
    auto *newFade = new QGraphicsOpacityEffect(tabBody_);
    newFade->setOpacity(0);
    tabBody_->setGraphicsEffect(newFade);
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(ms);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InOutCubic);
    const QPointer<QLabel> gone(old);
    const QPointer<QGraphicsOpacityEffect> in(newFade);
    const QPointer<QWidget> body(tabBody_);
    connect(fade, &QVariantAnimation::valueChanged, old, [gone, in](const QVariant &v) {
        const qreal t = v.toReal();
        if (gone) static_cast<QGraphicsOpacityEffect *>(gone->graphicsEffect())->setOpacity(1.0 - t);
        if (in) in->setOpacity(t);
    });
    connect(fade, &QVariantAnimation::finished, this, [gone, in, body] {
        if (gone) gone->deleteLater();
        if (body && in && body->graphicsEffect() == in) body->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditEmployeeSheet::setExpiryChoice(int months) {
    expiryChoice_ = months;
    expiryTouched_ = true;
    if (months >= 0) fixedExpiry_.reset();
    rebuild();
}

void EditEmployeeSheet::setFixedExpiry(std::optional<QDateTime> at) {
    expiryTouched_ = true;
    fixedExpiry_ = at;
    expiryChoice_ = at ? -1 : 0;
    rebuild();
}

std::optional<JalaliDate> EditEmployeeSheet::effectiveExpiry() const {
    if (expiryChoice_ == 0) return std::nullopt;
    if (expiryChoice_ < 0) {
        if (!fixedExpiry_) return std::nullopt;
        return JalaliDate::fromDate(fixedExpiry_->toLocalTime().date());
    }
    return jalaliMonthsAhead(sheetToday(d_.app), expiryChoice_);
}

ExpiryChange EditEmployeeSheet::expiryChange() const {
    // An expiry the user did not touch goes back exactly as the cloud sent it.
    if (!expiryTouched_) return ExpiryChange::unchangedFrom(employee_);
    if (expiryChoice_ == 0 || (expiryChoice_ < 0 && !fixedExpiry_)) return ExpiryChange::clear();
    if (expiryChoice_ < 0) return ExpiryChange::setTo(*fixedExpiry_);
    const JalaliDate day = *effectiveExpiry();
    return ExpiryChange::setTo(JalaliDateTime{day, QTime(0, 0)}.toLocalDateTime());
}

void EditEmployeeSheet::rebuild() {
    const StaffFocusKeeper focus(content_);
    clearLayoutOf(content_);
    auto *v = static_cast<QVBoxLayout *>(content_->layout());
    const bool manage = canManage();
    auto *banner = compact::banner(QStringLiteral("edit_employee_error"), content_);
    banner->setText(error_);
    banner->setVisible(!error_.isEmpty());
    v->addWidget(banner);
    QGridLayout *tabs = compact::grid();
    const QString captions[] = {QStringLiteral("اطلاعات"), QStringLiteral("محدوده دسترسی"),
                                QStringLiteral("نقش‌ها (") +
                                    common::toPersianDigits(QString::number(roleIds_.size())) + u')',
                                QStringLiteral("آمار و کارایی")};
    for (int i = 0; i < 4; ++i) {
        QPushButton *tab = compact::chip(captions[i], QStringLiteral("edit_employee_tab_%1").arg(i), content_);
        tab->setChecked(tab_ == i);
        connect(tab, &QPushButton::clicked, this, [this, i] {
            QMetaObject::invokeMethod(
                this, [this, i] { setActiveTab(i); }, Qt::QueuedConnection);
        });
        const ThemeData &theme = AppTheme::of(this);
        tab->setIcon(i == 0   ? staffChipIcon(AppIcon::clock, theme)
                     : i == 1 ? staffChipIcon(AppIcon::business, theme)
                     : i == 2 ? staffShieldIcon(theme)
                              : staffChipIcon(AppIcon::trendingUp, theme));
        // Four equal buttons on one line.
        tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        tabs->addWidget(tab, 0, i);
        tabs->setColumnStretch(i, 1);
    }
    v->addLayout(tabs);
    // The tab's own content in a box of its own: a change of tab cross-fades it alone.
    auto *tabBody = new QWidget(content_);
    tabBody->setObjectName(QStringLiteral("edit_employee_tab_body"));
    const int gap = v->spacing();
    v->addWidget(tabBody);
    tabBody_ = tabBody;
    v = new QVBoxLayout(tabBody);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(gap);
    if (tab_ == 0) {
        auto *account = new compact::Panel(content_);
        account->setObjectName(QStringLiteral("edit_employee_account"));
        auto *h = new QHBoxLayout(account);
        h->setContentsMargins(AppSpacing::card());
        h->setSpacing(AppSpacing::m);
        auto *who = new AppIconView(
            active_ ? AppIcon::person : AppIcon::personOff, 24,
            active_ ? AppIconView::ColorRole(roles::primary) : AppIconView::ColorRole(roles::error), account);
        who->setObjectName(QStringLiteral("edit_employee_active_icon"));
        h->addWidget(who, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->addWidget(compact::heading(QStringLiteral("وضعیت حساب کارمند"), account, 14));
        texts->addWidget(
            compact::note(active_ ? QStringLiteral("حساب کارمند فعال است") : QStringLiteral("حساب کارمند غیرفعال است"),
                          QStringLiteral("edit_employee_active_text"), account, !active_));
        h->addLayout(texts, 1);
        auto *toggle = new AppSwitch(active_, account);
        toggle->setObjectName(QStringLiteral("edit_employee_active"));
        toggle->setEnabled(manage);
        toggle->setOnChanged([this](bool on) {
            active_ = on;
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        h->addWidget(toggle, 0, Qt::AlignVCenter);
        v->addWidget(account);
        v->addWidget(compact::heading(QStringLiteral("مدت اعتبار دسترسی:"), content_, 13));
        QPointer<EditEmployeeSheet> self(this);
        const std::function<void()> pick = [self] {
            if (!self) return;
            const auto run = [self]() -> QCoro::Task<void> {
                PersianDatePickerDialog::Options options;
                const JalaliDate today = sheetToday(self->d_.app);
                const JalaliDate fallback = JalaliDate::fromDate(today.toGregorian().addDays(30));
                options.initialDate = JalaliDateTime{self->effectiveExpiry().value_or(fallback), QTime(0, 0)};
                options.minDate = JalaliDateTime{today, QTime(0, 0)};
                options.title = QStringLiteral("انتخاب تاریخ انقضای دسترسی");
                options.allowPermanent = true;
                options.clock = &self->d_.app.clock();
                QWidget *context = self;
                const std::optional<PersianDatePickerResult> picked =
                    co_await PersianDatePickerDialog::show(context, options);
                if (!self || !picked) co_return;
                if (picked->isPermanent || !picked->date)
                    self->setFixedExpiry(std::nullopt);
                else
                    self->setFixedExpiry(picked->toDateTime());
            };
            common::spawn(run, QStringLiteral("employee expiry"));
        };
        const bool expiredLook = employee_.isExpired && effectiveExpiry().has_value();
        v->addWidget(
            expiryCard(content_, QStringLiteral("edit_employee"), effectiveExpiry(), expiredLook, manage, pick, [self] {
                if (self) self->setExpiryChoice(0);
            }));
        auto *chips = new ChipRow(QStringLiteral("edit_employee_expiry_chips"), 0, content_);
        for (int months : {0, 1, 3, 6, 12}) {
            QPushButton *chip = compact::chip(monthsChipLabel(months),
                                              QStringLiteral("edit_employee_expiry_") + monthsKey(months), content_);
            chip->setChecked(expiryChoice_ == months);
            chip->setEnabled(manage);
            connect(chip, &QPushButton::clicked, this, [this, months] {
                QMetaObject::invokeMethod(
                    this, [this, months] { setExpiryChoice(months); }, Qt::QueuedConnection);
            });
            chips->addChip(chip);
        }
        v->addWidget(chips);
    } else if (tab_ == 1) {
        v->addWidget(compact::heading(QStringLiteral("سطح دسترسی مکانی کارمند:"), content_, 13));
        addStaffScopeCards(v, content_, QStringLiteral("edit_employee"), scope_, manage,
                           [this](EmployeeScopeMode mode) {
                               scope_ = mode;
                               error_.clear();
                               QMetaObject::invokeMethod(
                                   this, [this] { rebuild(); }, Qt::QueuedConnection);
                           });
        if (scope_ != EmployeeScopeMode::vendorWide)
            v->addWidget(staffScopeList(
                content_, QStringLiteral("edit_employee"), scope_, venues(), venuesLoaded(), venuesFailed(), venueIds_,
                branchIds_, manage,
                QStringLiteral("خطا در دریافت اطلاعات مجموعه‌ها و شعب."),
                QStringLiteral("هیچ مجموعه‌ای تعریف نشده است."),
                [this](const QString &id) { staffToggle(venueIds_, id); },
                [this](const QString &id) { staffToggle(branchIds_, id); }));
    } else if (tab_ == 2) {
        v->addWidget(compact::heading(
            QStringLiteral("نقش‌های منتسب به کارمند را انتخاب کنید:"), content_, 13));
        const auto *roles = d_.lists.roles().valueOrNull();
        if (!roles) {
            v->addWidget(d_.lists.roles().state().hasError()
                             ? compact::note(QStringLiteral("خطا در دریافت لیست نقش‌ها."),
                                             QStringLiteral("edit_employee_roles_error"), content_, true)
                             : staffRowsSkeleton(3, QStringLiteral("edit_employee_roles_loading"), content_));
        } else if (roles->items.isEmpty()) {
            v->addWidget(compact::note(QStringLiteral("نقشی تعریف نشده است."), {}, content_));
        } else {
            for (const VendorRoleModel &role : roles->items) {
                const bool ownerRole = role.code == QLatin1String("owner") || role.name == QLatin1String("Owner");
                const bool locked = employee_.isOwner && ownerRole;
                auto *card = new compact::Panel(content_);
                card->setHighlighted(roleIds_.contains(role.id));
                auto *h = new QVBoxLayout(card);
                h->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
                QString caption = role.displayName();
                if (role.isSystem)
                    caption += ownerRole ? QStringLiteral("  [مالک اصلی]") : QStringLiteral("  [سیستمی]");
                auto *check = new QCheckBox(caption, card);
                check->setObjectName(QStringLiteral("edit_employee_role_") + role.id);
                check->setChecked(roleIds_.contains(role.id));
                check->setEnabled(manage && !locked);
                h->addWidget(check);
                const QString description = role.displayDescription().trimmed();
                if (!description.isEmpty()) h->addWidget(compact::note(description, {}, card));
                if (!role.permissions.isEmpty())
                    h->addWidget(compact::note(common::toPersianDigits(QString::number(role.permissions.size())) +
                                                   QStringLiteral(" دسترسی مجاز"),
                                               {}, card));
                const QString id = role.id;
                connect(check, &QCheckBox::clicked, this, [this, id, locked] {
                    if (locked) return;
                    staffToggle(roleIds_, id);
                    QMetaObject::invokeMethod(
                        this, [this] { rebuild(); }, Qt::QueuedConnection);
                });
                v->addWidget(card);
            }
        }
    } else if (d_.metrics) {
        v->addWidget(compact::heading(QStringLiteral("آمار و کارایی ") + employee_.displayName(), content_, 14));
        auto *metrics = new EntityMetricView(EntityMetricView::Kind::tab, *d_.metrics, QStringLiteral("employees"),
                                             employee_.id, {}, content_);
        metrics->setObjectName(QStringLiteral("edit_employee_metrics"));
        v->addWidget(metrics);
    } else {
        auto *metrics = new compact::Panel(content_);
        metrics->setObjectName(QStringLiteral("edit_employee_metrics"));
        auto *h = new QVBoxLayout(metrics);
        h->setContentsMargins(AppSpacing::all(AppSpacing::md));
        h->addWidget(compact::heading(QStringLiteral("آمار و کارایی ") + employee_.displayName(), metrics, 14));
        h->addWidget(compact::note(
            QStringLiteral(
                "آمار عملکرد این کارمند پس از ثبت سفارش‌ها در این بخش نمایش داده می‌شود."),
            {}, metrics));
        v->addWidget(metrics);
    }
    // Footer: none on the figures tab.
    clearLayout(foot_);
    setFooterShown(tab_ != 3);
    if (tab_ != 3) {
        AppButton *save = compact::button(QStringLiteral("ذخیره تغییرات"), QStringLiteral("edit_employee_save"), this,
                                          AppButtonType::primary, 44);
        save->setEnabled(manage && !saving_);
        save->setLoading(saving_);
        connect(save, &QAbstractButton::clicked, this,
                [this] { common::spawn(submit(), QStringLiteral("employee save")); });
        foot_->addWidget(save);
        if (!manage) {
            QLabel *note = compact::note(kNoRight, QStringLiteral("edit_employee_no_right"), this, true);
            note->setAlignment(Qt::AlignCenter);
            foot_->addWidget(note);
        }
    }
    emit contentChanged();
}

QCoro::Task<void> EditEmployeeSheet::submit() {
    if (saving_) co_return;
    if (scope_ == EmployeeScopeMode::specificVenues && venueIds_.isEmpty()) {
        error_ = QStringLiteral("لطفاً حداقل یک مجموعه را در بخش محدوده دسترسی انتخاب نمایید.");
        setActiveTab(1);
        co_return;
    }
    if (scope_ == EmployeeScopeMode::specificBranches && branchIds_.isEmpty()) {
        error_ = QStringLiteral("لطفاً حداقل یک شعبه را در بخش محدوده دسترسی انتخاب نمایید.");
        setActiveTab(1);
        co_return;
    }
    saving_ = true;
    error_.clear();
    rebuild();
    EmployeeUpdate update;
    update.expiry = expiryChange();
    update.isActive = active_;
    update.branchIds = scope_ == EmployeeScopeMode::specificBranches ? branchIds_ : QStringList();
    update.venueIds = scope_ == EmployeeScopeMode::specificVenues ? venueIds_ : QStringList();
    update.roleIds = roleIds_;
    QPointer<EditEmployeeSheet> self(this);
    StaffLists *lists = &d_.lists;
    const QString id = employee_.id;
    bool failed = false;
    try {
        co_await lists->updateEmployee(id, update);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    saving_ = false;
    if (failed) {
        error_ = QStringLiteral("خطا در ذخیره‌سازی تغییرات کارمند.");
        rebuild();
        co_return;
    }
    // The sheet goes now: the message belongs to the window.
    d_.app.toastService().showMinimal(window(), QStringLiteral("تغییرات کارمند ذخیره شد."));
    finish(true);
}

} // namespace qiro::app::staff
