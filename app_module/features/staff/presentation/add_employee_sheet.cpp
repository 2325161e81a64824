#include "features/staff/presentation/add_employee_sheet.h"
#include "core/ui_presentation/toast_service.h"
#include "features/staff/presentation/staff_sheet.h"
#include "features/staff/presentation/staff_sheet_parts.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/lookups_state.h"
#include "features/feature_kit/app_services.h"
#include "features/staff/data/staff_repository.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/pickers/persian_date_picker_dialog.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace qiro::app::staff {

using namespace sheet_parts;

namespace {

// A role's mark on its chip: a shield for the owner's role, a badge for the rest.
QIcon staffRoleIcon(const VendorRoleModel &role, const ThemeData &theme) {
    return role.isOwner() ? staffShieldIcon(theme) : staffChipIcon(AppIcon::badge, theme);
}

} // namespace

AddEmployeeSheet::AddEmployeeSheet(StaffSheetDeps deps, QWidget *parent)
    : StaffSheet(deps, QStringLiteral("add_employee"), parent) {
    debounce_ = d_.app.clock().createTimer();
    countdown_ = d_.app.clock().createTimer();
    countdown_->onTimeout([this] {
        if (resendIn_ < 1) {
            countdown_->stop();
            return;
        }
        --resendIn_;
        refreshState();
    });
    build();
    d_.lists.roles().ensureLoaded();
    d_.app.branchesLookup().ensureLoaded();
    d_.lists.roles().watch(
        this, [this] { rebuildDetails(); }, false);
    d_.app.branchesLookup().watch(
        this, [this] { rebuildDetails(); }, false);
    connect(this, &StaffSheet::accessChanged, this, [this] {
        rebuildDetails();
        refreshState();
    });
}

AddEmployeeSheet::~AddEmployeeSheet() = default;

QString AddEmployeeSheet::phoneText() const { return common::toAsciiDigits(phone_->text()).trimmed(); }

// The number as the screen writes it: Persian digits, kept left to right inside the sentence.
QString AddEmployeeSheet::shownPhone() const {
    return QChar(0x2066) + common::toPersianDigits(phoneText()) + QChar(0x2069);
}

void AddEmployeeSheet::build() {
    setTitle(QStringLiteral("افزودن کارمند جدید"), QStringLiteral("اطلاعات کارمند و مدت اعتبار دسترسی را وارد کنید."));
    // First screen: the details.
    auto *first = new QWidget(this);
    auto *v = new QVBoxLayout(first);
    v->setContentsMargins(0, 0, 0, 0);
    banner0_ = compact::banner(QStringLiteral("add_employee_error"), first);
    v->addWidget(banner0_);
    v->addWidget(compact::heading(QStringLiteral("شماره موبایل"), first, 13));
    auto *phoneRow = new QHBoxLayout;
    phone_ = new QLineEdit(first);
    phone_->setObjectName(QStringLiteral("add_employee_phone"));
    phone_->setLayoutDirection(Qt::LeftToRight);
    phone_->setPlaceholderText(QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"));
    phoneRow->addWidget(phone_, 1);
    checkingMark_ = new AppSpinner(16, first);
    checkingMark_->setObjectName(QStringLiteral("add_employee_checking"));
    checkingMark_->hide();
    phoneRow->addWidget(checkingMark_);
    v->addLayout(phoneRow);
    phoneError_ = compact::note({}, QStringLiteral("add_employee_phone_error"), first, true);
    phoneError_->hide();
    v->addWidget(phoneError_);
    found_ = compact::text({}, QStringLiteral("add_employee_found"), first, compact::Tone::notice);
    {
        // The notice's info mark at its start; the text keeps clear of it.
        auto *mark = new AppIconView(AppIcon::infoOutline, 18, roles::primary, found_);
        mark->setObjectName(QStringLiteral("add_employee_found_mark"));
        auto *row = new QHBoxLayout(found_);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::m, 0));
        row->addWidget(mark, 0, Qt::AlignVCenter);
        row->addStretch(1);
        // The indent sits on the text's leading side in either direction, where the row puts the mark;
        // contents margins would also push the mark in, onto the first word.
        found_->setIndent(24);
    }
    // The notice keeps its place while hidden: a check answered while typing does not push the fields down.
    QSizePolicy foundPolicy = found_->sizePolicy();
    foundPolicy.setRetainSizeWhenHidden(true);
    found_->setSizePolicy(foundPolicy);
    found_->setText(QStringLiteral("حساب کاربری با این شماره از قبل در پلتفرم وجود دارد.")); // one line, as shown
    found_->hide();
    v->addWidget(found_);
    auto *names = new QGridLayout;
    first_ = new QLineEdit(first);
    first_->setObjectName(QStringLiteral("add_employee_first_name"));
    last_ = new QLineEdit(first);
    last_->setObjectName(QStringLiteral("add_employee_last_name"));
    names->addWidget(compact::heading(QStringLiteral("نام"), first, 13), 0, 0);
    names->addWidget(compact::heading(QStringLiteral("نام خانوادگی"), first, 13), 0, 1);
    names->addWidget(first_, 1, 0);
    names->addWidget(last_, 1, 1);
    v->addLayout(names);
    details_ = new QWidget(first);
    details_->setObjectName(QStringLiteral("add_employee_details"));
    new QVBoxLayout(details_);
    details_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(details_);
    body_->addWidget(first);
    steps_[0] = first;

    // Second screen: the code.
    auto *second = new QWidget(this);
    auto *w = new QVBoxLayout(second);
    w->setContentsMargins(0, 0, 0, 0);
    banner1_ = compact::banner(QStringLiteral("add_employee_code_error"), second);
    w->addWidget(banner1_);
    codeHint_ = compact::note({}, QStringLiteral("add_employee_code_hint"), second);
    w->addWidget(codeHint_);
    // The same five boxes as the sign-in's code; Persian digits and a pasted
    // message go through its formatter.
    code_ = new OtpInputWidget(5, second);
    code_->setObjectName(QStringLiteral("add_employee_code"));
    w->addWidget(code_, 0, Qt::AlignHCenter);
    resend_ = new QPushButton(second);
    resend_->setObjectName(QStringLiteral("add_employee_resend"));
    resend_->setFlat(true);
    w->addWidget(resend_, 0, Qt::AlignHCenter);
    auto *back = compact::button(QStringLiteral("بازگشت و ویرایش اطلاعات"), QStringLiteral("add_employee_back"), second,
                                 AppButtonType::text);
    w->addWidget(back, 0, Qt::AlignHCenter);
    body_->addWidget(second);
    steps_[1] = second;

    request_ = compact::button(QStringLiteral("دریافت کد تایید و ادامه"), QStringLiteral("add_employee_request"), this,
                               AppButtonType::primary, 44);
    submit_ = compact::button(QStringLiteral("تایید و افزودن کارمند"), QStringLiteral("add_employee_submit"), this,
                              AppButtonType::primary, 44);
    noRight_ = compact::note(kNoRight, QStringLiteral("add_employee_no_right"), this, true);
    noRight_->setAlignment(Qt::AlignCenter);
    foot_->addWidget(request_);
    foot_->addWidget(submit_);
    foot_->addWidget(noRight_);

    connect(phone_, &QLineEdit::textEdited, this, [this](const QString &text) { onPhoneEdited(text); });
    for (QLineEdit *edit : {first_, last_})
        connect(edit, &QLineEdit::textChanged, this, [this] { refreshState(); });
    connect(code_, &OtpInputWidget::changed, this, [this] {
        if (!error_.isEmpty()) showError({});
    });
    connect(code_, &OtpInputWidget::completed, this,
            [this](const QString &code) { common::spawn(verifyAndCreate(code), QStringLiteral("add employee")); });
    connect(request_, &QAbstractButton::clicked, this,
            [this] { common::spawn(requestOtp(), QStringLiteral("employee code")); });
    connect(submit_, &QAbstractButton::clicked, this,
            [this] { common::spawn(verifyAndCreate(code_->text()), QStringLiteral("add employee")); });
    connect(resend_, &QAbstractButton::clicked, this,
            [this] { common::spawn(resendOtp(), QStringLiteral("employee code again")); });
    connect(back, &QAbstractButton::clicked, this, [this] { goBack(); });
    debounce_->onTimeout([this] {
        const QString phone = phoneText();
        if (phone.size() >= 10) common::spawn(checkPhone(phone), QStringLiteral("employee phone"));
    });
    rebuildDetails();
    refreshState();
}

bool AddEmployeeSheet::isDirty() const {
    return !phone_->text().trimmed().isEmpty() || !first_->text().trimmed().isEmpty() ||
           !last_->text().trimmed().isEmpty() || !roleIds_.isEmpty() || !venueIds_.isEmpty() || !branchIds_.isEmpty() ||
           expiryMonths_ != 0 || scope_ != EmployeeScopeMode::vendorWide;
}

std::optional<JalaliDate> AddEmployeeSheet::effectiveExpiry() const {
    if (expiryMonths_ == 0) return std::nullopt;
    if (expiryMonths_ < 0) {
        if (!customExpiry_) return std::nullopt;
        return JalaliDate::fromDate(customExpiry_->toLocalTime().date());
    }
    return jalaliMonthsAhead(sheetToday(d_.app), expiryMonths_);
}

std::optional<QDateTime> AddEmployeeSheet::expiresAt() const {
    if (expiryMonths_ < 0) return customExpiry_;
    const std::optional<JalaliDate> day = effectiveExpiry();
    if (!day) return std::nullopt;
    return JalaliDateTime{*day, QTime(0, 0)}.toLocalDateTime();
}

void AddEmployeeSheet::setExpiryMonths(int months) {
    expiryMonths_ = months;
    if (months >= 0) customExpiry_.reset();
    rebuildDetails();
    refreshState();
}

void AddEmployeeSheet::setCustomExpiry(std::optional<QDateTime> at) {
    customExpiry_ = at;
    expiryMonths_ = at ? -1 : 0;
    rebuildDetails();
    refreshState();
}

void AddEmployeeSheet::goBack() {
    step_ = 0;
    showError({});
    refreshState();
}

void AddEmployeeSheet::showError(const QString &text) {
    error_ = text;
    refreshState();
}

void AddEmployeeSheet::onPhoneEdited(const QString &text) {
    // Persian and Arabic digits become ASCII as they are typed.
    const QString ascii = common::toAsciiDigits(text);
    if (ascii != text) {
        const int at = phone_->cursorPosition();
        phone_->setText(ascii);
        phone_->setCursorPosition(at);
    }
    const QString phone = ascii.trimmed();
    if (phone.size() < 10) {
        check_.reset();
        debounce_->stop();
    } else {
        debounce_->stop();
        debounce_->start(std::chrono::milliseconds(500), true);
    }
    refreshState();
}

QCoro::Task<void> AddEmployeeSheet::checkPhone(QString phone) {
    QPointer<AddEmployeeSheet> self(this);
    StaffRepository *repo = &d_.lists.repository();
    ++checksInFlight_;
    refreshState();
    std::optional<CheckPhoneResult> result;
    try {
        result = co_await repo->checkPhone(phone);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    if (!self) co_return;
    --checksInFlight_;
    // An answer for a number no longer typed is an older check's: it must not
    // fill in another person's name.
    if (phone != phoneText()) {
        refreshState();
        co_return;
    }
    if (result) {
        check_ = result;
        if (result->exists && result->user) {
            const QString firstName = result->user->firstName.value_or(QString());
            const QString lastName = result->user->lastName.value_or(QString());
            if (first_->text().isEmpty() && !firstName.isEmpty()) first_->setText(firstName);
            if (last_->text().isEmpty() && !lastName.isEmpty()) last_->setText(lastName);
        }
    }
    refreshState();
}

QCoro::Task<void> AddEmployeeSheet::requestOtp() {
    const QString phone = phoneText();
    if (phone.isEmpty()) {
        phoneError_->setText(QStringLiteral("شماره موبایل الزامی است."));
        phoneError_->show();
        co_return;
    }
    if (phone.size() < 10) {
        phoneError_->setText(QStringLiteral("شماره موبایل نامعتبر است."));
        phoneError_->show();
        co_return;
    }
    phoneError_->hide();
    if (scope_ == EmployeeScopeMode::specificVenues && venueIds_.isEmpty()) {
        showError(QStringLiteral("لطفاً حداقل یک مجموعه را انتخاب نمایید."));
        co_return;
    }
    if (scope_ == EmployeeScopeMode::specificBranches && branchIds_.isEmpty()) {
        showError(QStringLiteral("لطفاً حداقل یک شعبه را انتخاب نمایید."));
        co_return;
    }
    sending_ = true;
    showError({});
    QPointer<AddEmployeeSheet> self(this);
    const std::optional<int> seconds =
        co_await sendCode(phone, QStringLiteral("خطا در ارسال کد تایید به شماره وارد شده."));
    if (!self) co_return;
    sending_ = false;
    if (!seconds) co_return;
    startResendTimer(*seconds);
    code_->setText({});
    step_ = 1;
    refreshState();
}

QCoro::Task<void> AddEmployeeSheet::resendOtp() {
    if (resendIn_ >= 1 || resending_ || submitting_) co_return;
    resending_ = true;
    showError({});
    QPointer<AddEmployeeSheet> self(this);
    const std::optional<int> seconds = co_await sendCode(phoneText(), QStringLiteral("خطا در ارسال مجدد کد تایید."));
    if (!self) co_return;
    resending_ = false;
    if (!seconds) co_return;
    startResendTimer(*seconds);
    d_.app.toastService().showMinimal(this, QStringLiteral("کد تایید جدید ارسال شد."));
    refreshState();
}

QCoro::Task<std::optional<int>> AddEmployeeSheet::sendCode(QString phone, QString fallback) {
    QPointer<AddEmployeeSheet> self(this);
    StaffLists *lists = &d_.lists;
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        answer = co_await lists->requestOtp(phone);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return std::nullopt;
    if (failure) {
        showError(userMessage(failure, fallback, UserMessageDetail::firstField));
        co_return std::nullopt;
    }
    // "resend_in" as a number or as text; anything else waits a minute.
    co_return common::json::lenient::integerOr<int>(*answer, "resend_in", 60,
                                                    common::json::lenient::NumericText::accepted);
}

void AddEmployeeSheet::startResendTimer(int seconds) {
    countdown_->stop();
    resendIn_ = seconds;
    countdown_->start(std::chrono::seconds(1));
}

QCoro::Task<void> AddEmployeeSheet::verifyAndCreate(QString code) {
    code = code.trimmed();
    if (code.size() < 5 || submitting_) co_return;
    submitting_ = true;
    showError({});
    NewEmployee e;
    e.phoneNumber = phoneText();
    e.otpCode = code;
    e.firstName = first_->text().trimmed();
    e.lastName = last_->text().trimmed();
    e.expiresAt = expiresAt();
    if (!roleIds_.isEmpty()) e.roleIds = roleIds_;
    if (scope_ == EmployeeScopeMode::specificVenues && !venueIds_.isEmpty()) e.venueIds = venueIds_;
    if (scope_ == EmployeeScopeMode::specificBranches && !branchIds_.isEmpty()) e.branchIds = branchIds_;
    QPointer<AddEmployeeSheet> self(this);
    StaffLists *lists = &d_.lists;
    std::exception_ptr failure;
    try {
        co_await lists->createEmployee(e);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    submitting_ = false;
    if (failure) {
        showError(userMessage(failure, QStringLiteral("کد تایید وارد شده نامعتبر یا منقضی شده است."),
                              UserMessageDetail::firstField));
        co_return;
    }
    // The sheet goes now: the message belongs to the window.
    const QString name = (e.firstName + u' ' + e.lastName).trimmed();
    d_.app.toastService().showMinimal(window(), name.isEmpty() ? QStringLiteral("کارمند جدید اضافه شد.")
                                                               : QStringLiteral("کارمند جدید اضافه شد: ") + name);
    finish(true);
}

void AddEmployeeSheet::rebuildDetails() {
    const StaffFocusKeeper focus(details_);
    clearLayoutOf(details_);
    auto *v = static_cast<QVBoxLayout *>(details_->layout());
    const bool manage = canManage();
    v->addWidget(compact::heading(QStringLiteral("مدت اعتبار دسترسی"), details_, 13));
    QPointer<AddEmployeeSheet> self(this);
    const std::function<void()> pick = [self] {
        if (!self) return;
        const auto run = [self]() -> QCoro::Task<void> {
            PersianDatePickerDialog::Options options;
            const std::optional<JalaliDate> current = self->effectiveExpiry();
            options.initialDate = JalaliDateTime{current.value_or(sheetToday(self->d_.app)), QTime(0, 0)};
            options.minDate = JalaliDateTime{sheetToday(self->d_.app), QTime(0, 0)};
            options.title = QStringLiteral("انتخاب تاریخ انقضای کارمند");
            options.allowPermanent = true;
            options.clock = &self->d_.app.clock();
            QWidget *context = self;
            const std::optional<PersianDatePickerResult> picked =
                co_await PersianDatePickerDialog::show(context, options);
            if (!self || !picked) co_return;
            if (picked->isPermanent || !picked->date)
                self->setCustomExpiry(std::nullopt);
            else
                self->setCustomExpiry(picked->toDateTime());
        };
        common::spawn(run, QStringLiteral("employee expiry"));
    };
    v->addWidget(expiryCard(details_, QStringLiteral("add_employee"), effectiveExpiry(), false, manage, pick, [self] {
        if (self) self->setExpiryMonths(0);
    }));
    // The chips wrap onto a second line rather than run past the sheet's edge: the last,
    // the custom date, was left cut at the row's end.
    auto *chips = new QWidget(details_);
    chips->setObjectName(QStringLiteral("add_employee_expiry_chips"));
    auto *flow = new FlowLayout(chips, AppSpacing::sm);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int months : {0, 1, 3, 6, 12, -1}) {
        QPushButton *chip = compact::chip(monthsChipLabel(months),
                                          QStringLiteral("add_employee_expiry_") + monthsKey(months), details_);
        chip->setChecked(expiryMonths_ == months);
        chip->setEnabled(manage);
        connect(chip, &QPushButton::clicked, this, [this, months, pick] {
            if (months < 0)
                pick();
            else
                setExpiryMonths(months);
        });
        flow->addWidget(chip);
    }
    v->addWidget(chips);

    v->addWidget(compact::heading(QStringLiteral("نقش‌های کارمند (اختیاری)"), details_, 13));
    const auto *roles = d_.lists.roles().valueOrNull();
    if (!roles) {
        if (!d_.lists.roles().state().hasError()) {
            auto *spinner = new AppSpinner(36, details_);
            spinner->setObjectName(QStringLiteral("add_employee_roles_loading"));
            v->addWidget(spinner, 0, Qt::AlignHCenter);
        }
    } else if (roles->items.isEmpty()) {
        v->addWidget(compact::note(QStringLiteral("نقشی تعریف نشده است."), {}, details_));
    } else {
        QGridLayout *row = compact::grid();
        int at = 0;
        for (const VendorRoleModel &role : roles->items) {
            QPushButton *chip =
                compact::chip(role.displayName(), QStringLiteral("add_employee_role_") + role.id, details_);
            chip->setIcon(staffRoleIcon(role, AppTheme::of(this)));
            chip->setChecked(roleIds_.contains(role.id));
            chip->setEnabled(manage);
            const QString id = role.id;
            connect(chip, &QPushButton::clicked, this, [this, id] {
                staffToggle(roleIds_, id);
                refreshState();
            });
            row->addWidget(chip, at / 3, at % 3);
            ++at;
        }
        v->addLayout(row);
    }

    v->addWidget(
        compact::heading(QStringLiteral("محدوده دسترسی (شعب و مجموعه‌ها)"), details_, 13));
    v->addWidget(compact::note(
        QStringLiteral(
            "مشخص کنید کارمند به چه مجموعه‌ها یا شعبی دسترسی دارد."),
        {}, details_));
    addStaffScopeCards(v, details_, QStringLiteral("add_employee"), scope_, manage, [this](EmployeeScopeMode mode) {
        scope_ = mode;
        error_.clear();
        QMetaObject::invokeMethod(
            this,
            [this] {
                rebuildDetails();
                refreshState();
            },
            Qt::QueuedConnection);
    });
    if (scope_ != EmployeeScopeMode::vendorWide) {
        v->addWidget(staffScopeList(
            details_, QStringLiteral("add_employee"), scope_, venues(), venuesLoaded(), venuesFailed(), venueIds_,
            branchIds_, manage, QStringLiteral("خطا در بارگذاری مجموعه‌ها و شعب."),
            QStringLiteral("مجموعه‌ای تعریف نشده است."),
            [this](const QString &id) {
                staffToggle(venueIds_, id);
                refreshState();
            },
            [this](const QString &id) {
                staffToggle(branchIds_, id);
                refreshState();
            }));
    }
    emit contentChanged();
}

void AddEmployeeSheet::refreshState() {
    const bool manage = canManage();
    steps_[0]->setVisible(step_ == 0);
    steps_[1]->setVisible(step_ == 1);
    if (step_ == 0)
        setTitle(QStringLiteral("افزودن کارمند جدید"),
                 QStringLiteral("اطلاعات کارمند و مدت اعتبار دسترسی را وارد کنید."));
    else
        setTitle(QStringLiteral("تایید کد پیامک"), QStringLiteral("ارسال شده به ") + shownPhone());
    banner0_->setText(error_);
    banner0_->setVisible(!error_.isEmpty() && step_ == 0);
    banner1_->setText(error_);
    banner1_->setVisible(!error_.isEmpty() && step_ == 1);
    checkingMark_->setVisible(checksInFlight_ > 0);
    const bool exists = check_ && check_->exists;
    if (exists) {
        const QString name = check_->user ? check_->user->fullName() : QString();
        found_->setText(name.isEmpty() ? QStringLiteral("حساب کاربری با این شماره از قبل در پلتفرم وجود دارد.")
                                       : QStringLiteral("حساب کاربری یافت شد: ") + name);
    }
    found_->setVisible(exists);
    for (QLineEdit *edit : {phone_, first_, last_})
        edit->setEnabled(manage && !sending_);
    codeHint_->setText(QStringLiteral("کد ۵ رقمی ارسال شده به شماره ") + shownPhone() +
                       QStringLiteral(" را وارد کنید. کارمند باید کد ارسال شده را در اختیارتان قرار دهد."));
    code_->setInputEnabled(!submitting_);
    code_->setError(step_ == 1 && !error_.isEmpty());
    // The code's failure shows in the banner above it.
    if (resendIn_ < 1)
        resend_->setText(QStringLiteral("ارسال مجدد کد پیامک"));
    else
        resend_->setText(QStringLiteral("ارسال مجدد کد (") + AppDateFormatter::formatTimerSeconds(resendIn_) + u')');
    resend_->setEnabled(resendIn_ < 1 && !resending_ && !submitting_);
    request_->setVisible(step_ == 0);
    request_->setEnabled(manage && !sending_ && isDirty());
    request_->setLoading(sending_);
    submit_->setVisible(step_ == 1);
    submit_->setEnabled(manage);
    submit_->setLoading(submitting_);
    noRight_->setVisible(!manage);
    emit contentChanged();
}

} // namespace qiro::app::staff
