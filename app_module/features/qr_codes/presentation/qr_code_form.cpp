/*
 * Edits or creates a QR code: its name, its type, the place it points to and its status. The form
 * keeps the user's input in values_ and the starting state in initial_; the difference between
 * them drives the submit button and the question asked before leaving. Widgets write into values_
 * and then call refreshHeader(), while changes that alter which selects are needed queue a
 * rebuildScope(). Branches load once, and sections and tables load for each newly chosen branch,
 * with a token that discards late answers. submit() checks the input, sends a payload trimmed to
 * the type and reports through done(), which the sheet function at the end turns into its
 * callback.
 */
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/presentation/qr_code_parts.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/undo/delete_with_undo.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_picker.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qiro::app::qr {

using namespace code_parts;

namespace {

// Starts hidden and is found again by its object name, so the key given here must match the one
// looked up in setFieldErrors().
QLabel *qrErrorLine(const QString &key, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("qr_form_error_") + key);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(AppTheme::of(parent).status.danger.name()));
    l->setWordWrap(true);
    l->hide();
    return l;
}

// The last return takes every remaining value, so a status other than the first two reads as
// archived on the chip.
QString qrStatusLabel(const QString &status) {
    if (status == QLatin1String("active")) return QStringLiteral("فعال");
    if (status == QLatin1String("inactive")) return QStringLiteral("غیرفعال");
    return QStringLiteral("بایگانی");
}

// Only "active" is green; all other statuses share the grey style and differ by text alone.
void qrStyleChip(QLabel *chip, const QString &status) {
    const bool ok = status == QLatin1String("active");
    chip->setText(qrStatusLabel(status));
    chip->setStyleSheet(ok ? QStringLiteral("QLabel{color:#2E9C7C;background:rgba(94,187,157,45);border-radius:8px;"
                                            "padding:2px 8px;font-size:11px;font-weight:600;}")
                           : QStringLiteral("QLabel{color:#64748B;background:rgba(100,116,139,40);border-radius:8px;"
                                            "padding:2px 8px;font-size:11px;font-weight:600;}"));
}

// Places the layer again when the sheet's height changes: its lists arrive
// after it opened. Only a new height counts, since placing asks for a layout too.
class QrSheetFollower : public QObject {
public:
    // Being a child of the sheet, the follower is deleted along with it, so the caller need not
    // store or free it.
    explicit QrSheetFollower(compact::LayerSheet *sheet) : QObject(sheet), sheet_(sheet) {
        sheet->installEventFilter(this);
    }

protected:
    // Watches without consuming: the event always goes on to the base class. With heights of 300,
    // 300 and 420 in a row the signal goes out for the first, since height_ starts at -1, and for
    // the third.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == sheet_ && event->type() == QEvent::LayoutRequest && sheet_->layout() &&
            sheet_->layout()->sizeHint().height() != height_) {
            // Stored before the signal: placing the layer can bring another layout request, and
            // with the same height that one must find nothing new, or the two would keep calling
            // each other.
            height_ = sheet_->layout()->sizeHint().height();
            emit sheet_->contentChanged();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    compact::LayerSheet *sheet_;
    int height_ = -1;
};

// Treats an empty id like no id, so a cleared select and one never touched compare as equal.
std::optional<QString> qrNonEmpty(const std::optional<QString> &v) {
    if (!v || v->isEmpty()) return std::nullopt;
    return v;
}

} // namespace

// Without a code the struct's own defaults are returned, which become the starting state of a new
// form.
QrFormValues QrFormValues::of(const std::optional<QrCode> &code) {
    QrFormValues v;
    if (!code) return v;
    v.name = code->name;
    v.venueId = code->venueId;
    v.branchId = code->branchId;
    v.tableGroupId = code->tableGroupId;
    v.tableId = code->tableId;
    v.type = code->type;
    v.status = code->status;
    return v;
}

// Drops the ids narrower than the new type and keeps the wider ones. Going from "table" to
// "branch" forgets the table but keeps branchId, so the branch need not be chosen again; going to
// "venue" keeps only venueId.
void QrFormValues::setType(const QString &t) {
    type = t;
    if (t == QLatin1String("venue")) {
        branchId.reset();
        tableGroupId.reset();
        tableId.reset();
    } else if (t == QLatin1String("branch")) {
        tableGroupId.reset();
        tableId.reset();
    } else if (t == QLatin1String("table_group")) {
        tableId.reset();
    }
}

// Returns the first problem only, with the branch ahead of what lies inside it. For type "table"
// with neither branch nor table the user is asked for the branch; once that is set, the next call
// asks for the table.
std::optional<QString> QrFormValues::scopeProblem() const {
    if (type != QLatin1String("venue") && !qrNonEmpty(branchId))
        return QStringLiteral("برای کد غیر سراسری، انتخاب شعبه الزامی است.");
    if (type == QLatin1String("table_group") && !qrNonEmpty(tableGroupId))
        return QStringLiteral("لطفاً یک بخش میز (Table Group) انتخاب کنید.");
    if (type == QLatin1String("table") && !qrNonEmpty(tableId)) return QStringLiteral("لطفاً یک میز انتخاب کنید.");
    return std::nullopt;
}

// Sends just the ids that belong to the type, whatever else values_ still holds. A section chosen
// before the type became "table" stays in tableGroupId, for example, but is left out here.
QrCodePayload QrFormValues::payload() const {
    QrCodePayload p;
    p.name = name.trimmed();
    p.type = type;
    p.venueId = venueId;
    if (type != QLatin1String("venue")) p.branchId = branchId;
    if (type == QLatin1String("table_group")) p.tableGroupId = tableGroupId;
    if (type == QLatin1String("table")) p.tableId = tableId;
    p.status = status;
    return p;
}
QrCodeForm::QrCodeForm(QrFormDeps deps, std::optional<QrCode> code, QWidget *parent)
    : QWidget(parent), d_(deps), code_(std::move(code)) {
    setObjectName(QStringLiteral("qr_code_form"));
    values_ = QrFormValues::of(code_);
    // The snapshot isDirty() compares with. Values the form later fills in by itself must be
    // written to both copies, as placeVenueBranch() does.
    initial_ = values_;
    const auto &state = d_.app.vendorContext().state();
    // Read once when the form is built: a change of rights while it is open has no effect on it.
    manage_ = state.canManage(kQrModule);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
    v->setSpacing(AppSpacing::sm);
    // Leaving here keeps title_, footer_ and scopeLayout_ null, which is why takeFooter(),
    // refreshHeader() and rebuildScope() test for null before they do anything.
    if (!state.canView(kQrModule)) {
        auto *denied = qrFormLabel(QStringLiteral("شما به بخش «کدهای QR» دسترسی ندارید."), this, true);
        denied->setObjectName(QStringLiteral("qr_form_unauthorized"));
        v->addWidget(denied);
        return;
    }
    // The sheet's title, then the header: the name as typed, its status and the close button.
    sheetTitle_ = qrFormLabel(isEditing() ? QStringLiteral("ویرایش QR") : QStringLiteral("افزودن QR"), this);
    sheetTitle_->setObjectName(QStringLiteral("qr_form_sheet_title"));
    sheetTitle_->setAlignment(Qt::AlignCenter);
    v->addWidget(sheetTitle_);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    title_ = qrFormLabel(QString(), this, true);
    title_->setObjectName(QStringLiteral("qr_form_title"));
    QFont tf = title_->font();
    tf.setPixelSize(16);
    title_->setFont(tf);
    chip_ = new QLabel(this);
    chip_->setObjectName(QStringLiteral("qr_form_chip"));
    titleRow->addWidget(title_);
    titleRow->addSpacing(8);
    titleRow->addWidget(chip_);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    auto *sub = qrFormLabel(
        isEditing() ? QStringLiteral("تغییر دامنه و تنظیمات کد QR") : QStringLiteral("ایجاد و تخصیص کد QR جدید"), this);
    QPalette pal = sub->palette();
    pal.setColor(QPalette::WindowText, AppTheme::of(this).colors.onSurfaceVariant);
    sub->setPalette(pal);
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    auto *close = new AppButton(QString(), AppButtonType::secondary, AppIcon::close, this);
    close->setObjectName(QStringLiteral("qr_form_close"));
    close->setHeight(40);
    close->setFixedWidth(44);
    close->setCursor(Qt::PointingHandCursor);
    head->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(head);

    banner_ = new QLabel(this);
    banner_->setObjectName(QStringLiteral("qr_form_banner"));
    banner_->setWordWrap(true);
    banner_->setStyleSheet(QStringLiteral("QLabel{color:#B91C1C;background:rgba(239,68,68,30);border-radius:10px;"
                                          "padding:8px 10px;}"));
    banner_->hide();
    v->addWidget(banner_);

    v->addWidget(qrFormLabel(QStringLiteral("نام / عنوان QR *"), this));
    name_ = new QLineEdit(values_.name, this);
    name_->setObjectName(QStringLiteral("qr_form_name"));
    name_->setPlaceholderText(QStringLiteral("مثلا: پوستر ورودی، منوی سالن اصلی، یا میز ۱۰۱"));
    name_->setMinimumHeight(38);
    v->addWidget(name_);
    v->addWidget(qrErrorLine(QStringLiteral("name"), this));

    type_ = new AppSelectInputField(this);
    type_->setObjectName(QStringLiteral("qr_form_type"));
    type_->setLabel(QStringLiteral("نوع و مقصد کد QR *"));
    type_->setTitle(QStringLiteral("انتخاب نوع و دامنه کد QR"));
    type_->setSearchHint(QStringLiteral("جستجوی نوع کد QR..."));
    type_->setShowSearch(false);
    type_->setItems({
        {QStringLiteral("venue"),
         QStringLiteral("کل مجموعه (پوستر ورودی / بدون شعبه)"),
         QStringLiteral("مشتری پس از اسکن، شعبه مورد نظر را انتخاب می‌کند"),
         AppIcon::storefront,
         {}},
        {QStringLiteral("branch"),
         QStringLiteral("منوی اصلی شعبه"),
         QStringLiteral("هدایت مستقیم به منوی آنلاین فعال شعبه"),
         AppIcon::menuBook,
         {}},
        {QStringLiteral("table_group"),
         QStringLiteral("بخش / سالن میزها (Table Group)"),
         QStringLiteral("اختصاص به کل یک بخش مانند تراس، روفگاردن یا VIP"),
         AppIcon::grid,
         {}},
        {QStringLiteral("table"),
         QStringLiteral("میز اختصاصی (Table)"),
         QStringLiteral("تشخیص هوشمند شماره میز و ثبت سفارش حضوری پای میز"),
         AppIcon::category,
         {}},
    });
    type_->setValue(values_.type);
    v->addWidget(type_);

    scope_ = new QWidget(this);
    scope_->setObjectName(QStringLiteral("qr_form_scope"));
    auto *scopeColumn = new QVBoxLayout(scope_);
    scopeColumn->setContentsMargins(0, 0, 0, 0);
    scopeColumn->setSpacing(AppSpacing::sm);
    // The venue and branch picker has a host of its own, outside scopeLayout_. rebuildScope()
    // clears that layout on each run, and the picker must survive it.
    venueBranchHost_ = new QWidget(scope_);
    venueBranchHost_->setObjectName(QStringLiteral("qr_form_venue_branch"));
    venueBranchLayout_ = new QVBoxLayout(venueBranchHost_);
    venueBranchLayout_->setContentsMargins(0, 0, 0, 0);
    venueBranchLayout_->setSpacing(AppSpacing::sm);
    scopeColumn->addWidget(venueBranchHost_);
    scopeLayout_ = new QVBoxLayout;
    scopeLayout_->setContentsMargins(0, 0, 0, 0);
    scopeLayout_->setSpacing(AppSpacing::sm);
    scopeColumn->addLayout(scopeLayout_);
    v->addWidget(scope_);

    status_ = new AppSelectInputField(this);
    status_->setObjectName(QStringLiteral("qr_form_status"));
    status_->setLabel(QStringLiteral("وضعیت کد QR"));
    status_->setTitle(QStringLiteral("انتخاب وضعیت کد QR"));
    status_->setSearchHint(QStringLiteral("جستجوی وضعیت..."));
    status_->setShowSearch(true);
    QList<SearchSelectItem> statuses{
        {QStringLiteral("active"),
         QStringLiteral("فعال (Active)"),
         QStringLiteral("قابل اسکن و دسترسی بدون محدودیت توسط مشتریان"),
         AppIcon::checkCircleOutline,
         {}},
        {QStringLiteral("inactive"),
         QStringLiteral("غیرفعال (Inactive)"),
         QStringLiteral("به صورت موقت غیرفعال شده"),
         AppIcon::minusCircle,
         {}},
        {QStringLiteral("archived"),
         QStringLiteral("بایگانی‌شده (Archived)"),
         QStringLiteral("از رده خارج و بایگانی شده"),
         AppIcon::inventory,
         {}},
    };
    // A status the cloud knows and this form does not stays choosable as it came.
    if (std::none_of(statuses.begin(), statuses.end(),
                     [this](const SearchSelectItem &i) { return i.value == values_.status; }))
        statuses.append({values_.status, values_.status, QString(), AppIcon::none, {}});
    status_->setItems(statuses);
    status_->setValue(values_.status);
    v->addWidget(status_);
    v->addSpacing(24);

    // The submit row: the sheet's footer, or under the form on its own page.
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("qr_form_footer"));
    footer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *fv = new QVBoxLayout(footer_);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(AppSpacing::xs);
    submit_ = qrFormButton(isEditing() ? QStringLiteral("ذخیره تغییرات QR") : QStringLiteral("ایجاد کد QR"),
                           QStringLiteral("qr_form_submit"), footer_, AppButtonType::primary);
    submit_->setFullWidth(true);
    fv->addWidget(submit_);
    // Without the right to manage, the form still opens for reading: the inputs are disabled
    // below, and submit() refuses as well.
    if (!manage_) {
        auto *note = qrFormLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), footer_);
        note->setObjectName(QStringLiteral("qr_form_no_manage"));
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(AppTheme::of(footer_).status.danger.name()));
        fv->addWidget(note);
    }
    v->addWidget(footer_);
    // Extra height goes below the form, not between its rows.
    v->addStretch(1);
    for (QWidget *w : {static_cast<QWidget *>(name_), static_cast<QWidget *>(type_), static_cast<QWidget *>(status_)})
        w->setEnabled(manage_);

    // The handlers are attached after the starting values were set, so filling the widgets does
    // not count as the user's change.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString &text) {
        values_.name = text;
        refreshHeader();
    });
    // values_ changes at once and the selects follow on the next turn of the event loop, so code
    // running in between sees the new type with the old widgets.
    type_->setOnChanged([this](const std::optional<QString> &value) {
        if (!value) return;
        values_.setType(*value);
        refreshHeader();
        // Not from inside the picker's own report.
        QMetaObject::invokeMethod(
            this, [this] { rebuildScope(); }, Qt::QueuedConnection);
    });
    status_->setOnChanged([this](const std::optional<QString> &value) {
        if (!value) return;
        values_.status = *value;
        refreshHeader();
    });
    connect(close, &QAbstractButton::clicked, this, [this] { requestClose(); });
    connect(submit_, &QAbstractButton::clicked, this,
            [this] { common::spawn(submit(), QStringLiteral("qr code form")); });
    // Runs before the branches are there, so the user sees placeholder bars at first;
    // loadBranches() calls it again with the real list.
    rebuildScope();
    refreshHeader();
    common::spawn(loadBranches(), QStringLiteral("qr form branches"));
}

// A comparison and not a flag: typing a letter and deleting it makes the form unchanged again. The
// name is compared untrimmed, so an added trailing space counts as a change.
bool QrCodeForm::isDirty() const { return !(values_ == initial_); }

// Takes the submit row out of the form and leaves it without a parent, so the caller must give it
// a new one. The form goes on using the submit button inside it, so the row has to live as long as
// the form is in use. Returns null when access was denied.
QWidget *QrCodeForm::takeFooter() {
    if (!footer_) return nullptr;
    if (layout()) layout()->removeWidget(footer_);
    footer_->setParent(nullptr);
    return footer_;
}

// Nothing watches values_, so every handler that writes to it has to call this afterwards;
// otherwise the title, the chip, the submit button and the dirty signal fall behind.
void QrCodeForm::refreshHeader() {
    if (!title_) return;
    title_->setText(values_.name.isEmpty() ? QStringLiteral("کد QR جدید") : values_.name);
    qrStyleChip(chip_, values_.status);
    const bool dirty = isDirty();
    // An untouched form cannot be submitted, not even a new one: with the right to manage and no
    // save under way, dirty alone decides.
    submit_->setEnabled(manage_ && !submitting_ && dirty);
    // The signal goes out only when the state flips. Typing five letters into an unchanged form
    // emits dirtyChanged(true) once, at the first letter.
    if (dirty != shownDirty_) {
        shownDirty_ = dirty;
        emit dirtyChanged(dirty);
    }
}

// An unchanged form leaves at once with done(false). Otherwise the user is asked, and
// askingToLeave_ keeps further clicks on the close button from opening a second question.
void QrCodeForm::requestClose() {
    if (!isDirty()) {
        emit done(false);
        return;
    }
    if (askingToLeave_) return;
    askingToLeave_ = true;
    QPointer<QrCodeForm> self(this);
    // The coroutine reads self from the closure, not from its own frame, so the callable itself is
    // handed to spawn instead of a task made from a temporary lambda.
    const std::function<QCoro::Task<void>()> ask = [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        const bool leave = co_await AppConfirmDialog::show(
            self, QStringLiteral("لغو تغییرات"),
            QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ذخیره را بزنید. آیا از لغو تغییرات اطمینان "
                           "دارید؟"),
            QStringLiteral("خروج بدون ذخیره"), QStringLiteral("ادامه ویرایش"), true);
        // The form can be deleted while the question is open, so neither the flag nor the signal
        // is touched before this check.
        if (!self) co_return;
        self->askingToLeave_ = false;
        if (leave) emit self->done(false);
    };
    common::spawn(ask, QStringLiteral("qr form close"));
}

// An empty text hides the banner, which is how submit() clears an old message.
void QrCodeForm::showBanner(const QString &text) {
    banner_->setText(text);
    banner_->setVisible(!text.isEmpty());
}

// Replaces the whole set of errors, so an empty map clears them all. The name line is updated in
// place; the section and table selects receive their errors only when built, hence the rebuild at
// the end.
void QrCodeForm::setFieldErrors(const QMap<QString, QString> &errors) {
    fieldErrors_ = errors;
    if (auto *l = findChild<QLabel *>(QStringLiteral("qr_form_error_name"))) {
        l->setText(errors.value(QStringLiteral("name")));
        l->setVisible(errors.contains(QStringLiteral("name")));
    }
    rebuildScope();
}

// Draws the selects that the current type and branch call for. The old ones are thrown away first,
// which loses nothing because each choice is already in values_. The outcome is one of: nothing,
// an error line, a placeholder bar, or the section or table select.
void QrCodeForm::rebuildScope() {
    if (!scopeLayout_) return;
    clearLayout(scopeLayout_);
    const bool enabled = manage_ && !submitting_;
    const auto skeleton = [this](const QString &title) {
        scopeLayout_->addWidget(qrFormLabel(title, scope_, true));
        auto *bar = new QFrame(scope_);
        bar->setFixedHeight(48);
        bar->setStyleSheet(QStringLiteral("background:rgba(148,163,184,50);border-radius:10px;"));
        scopeLayout_->addWidget(bar);
    };
    // Comes before the return for "venue", since that type also needs it: this call is what hides
    // the venue and branch picker.
    refreshVenueBranch();
    if (values_.type == QLatin1String("venue")) return;
    const QString branchId = values_.branchId.value_or(QString());
    const bool wantsSection = values_.type == QLatin1String("table_group");
    const bool wantsTable = values_.type == QLatin1String("table");
    // Sections and tables belong to a branch, so until one is chosen there is nothing to load or
    // show below the picker.
    if (branchId.isEmpty() || (!wantsSection && !wantsTable)) return;
    // The lists are kept for one branch at a time. Switching the type between section and table
    // within the same branch reuses them, while a move from branch A to B drops both and loads
    // again.
    if (listsBranch_ != branchId) {
        // Noted before the load is queued, so another rebuild for the same branch in the meantime
        // does not queue a second one.
        listsBranch_ = branchId;
        sections_.reset();
        tables_.reset();
        sectionsError_.clear();
        tablesError_.clear();
        // Not from inside this rebuild: a cached answer would rebuild it again midway.
        QMetaObject::invokeMethod(
            this, [this] { common::spawn(loadScopeLists(), QStringLiteral("qr form scope")); }, Qt::QueuedConnection);
    }
    if (wantsSection) {
        // The error is tested before the list because a failed load leaves the list unset too; in
        // the other order the placeholder bar would stay for good.
        if (!sectionsError_.isEmpty()) {
            scopeLayout_->addWidget(qrFormLabel(
                QStringLiteral("خطا در دریافت بخش‌های میز: ") + sectionsError_, scope_));
            return;
        }
        // Unset means still loading. An empty list is a finished load without sections and gives a
        // select with no entries.
        if (!sections_) {
            skeleton(QStringLiteral("بخش میزها"));
            return;
        }
        auto *section = new AppSelectInputField(scope_);
        section->setObjectName(QStringLiteral("qr_form_section"));
        section->setLabel(QStringLiteral("بخش میزها (Table Group) *"));
        section->setTitle(QStringLiteral("انتخاب بخش میزها"));
        section->setSearchHint(QStringLiteral("جستجوی بخش..."));
        section->setShowSearch(true);
        QList<SearchSelectItem> items;
        for (const auto &[id, name, count] : *sections_)
            items.append({id,
                          QStringLiteral("بخش ") + name,
                          count ? common::toPersianDigits(QStringLiteral("%1 میز در این بخش").arg(*count))
                                : QStringLiteral("تعداد میزها نامشخص"),
                          AppIcon::grid,
                          {}});
        section->setItems(items);
        // The stored choice goes in before the change handler is attached further down, so showing
        // it is not taken for a user's choice.
        section->setValue(values_.tableGroupId);
        section->setErrorText(fieldErrors_.contains(QStringLiteral("table_group_id"))
                                  ? std::optional<QString>(fieldErrors_.value(QStringLiteral("table_group_id")))
                                  : std::nullopt);
        section->setEnabled(enabled);
        scopeLayout_->addWidget(section);
        // A new section alters no other select, so updating the header is enough and no rebuild is
        // queued.
        section->setOnChanged([this](const std::optional<QString> &id) {
            values_.tableGroupId = qrNonEmpty(id);
            refreshHeader();
        });
        return;
    }
    // Only "table" gets this far: the other types returned above. The order of error, placeholder
    // and select is the same as for sections.
    if (!tablesError_.isEmpty()) {
        scopeLayout_->addWidget(qrFormLabel(QStringLiteral("خطا در دریافت لیست میزها: ") + tablesError_, scope_));
        return;
    }
    if (!tables_) {
        skeleton(QStringLiteral("میز"));
        return;
    }
    auto *table = new AppSelectInputField(scope_);
    table->setObjectName(QStringLiteral("qr_form_table"));
    table->setLabel(QStringLiteral("میز *"));
    table->setTitle(QStringLiteral("انتخاب میز"));
    table->setSearchHint(QStringLiteral("جستجوی میز..."));
    table->setShowSearch(true);
    QList<SearchSelectItem> items;
    for (const auto &[id, name, branchName] : *tables_)
        items.append({id,
                      QStringLiteral("میز ") + name,
                      branchName.isEmpty() ? QString() : QStringLiteral("شعبه: ") + branchName,
                      AppIcon::category,
                      {}});
    table->setItems(items);
    table->setValue(values_.tableId);
    table->setErrorText(fieldErrors_.contains(QStringLiteral("table_id"))
                            ? std::optional<QString>(fieldErrors_.value(QStringLiteral("table_id")))
                            : std::nullopt);
    table->setEnabled(enabled);
    scopeLayout_->addWidget(table);
    // An emptied select is stored as no table, which scopeProblem() then reports when the user
    // submits.
    table->setOnChanged([this](const std::optional<QString> &id) {
        values_.tableId = qrNonEmpty(id);
        refreshHeader();
    });
}

// Makes the picker once, as soon as the branches are known; later calls return at the first line.
// Before it is shown, gaps in the starting values are filled from the list.
void QrCodeForm::placeVenueBranch() {
    if (venueBranch_ || !branches_ || !venueBranchLayout_) return;
    // Removes the label and bar that refreshVenueBranch() put here for the time of loading.
    clearLayout(venueBranchLayout_);
    std::vector<VenueBranchChoice> choices;
    for (const BranchChoice &b : *branches_)
        choices.push_back({b.id, b.name, b.venueId, b.venueName});
    venueBranch_ = new VenueBranchPicker(std::move(choices), QStringLiteral("qr_venue_branch"), venueBranchHost_);
    // A code kept without its venue takes its branch's; a choice the screen
    // makes alone (one venue, one branch) is the form's start, not a change.
    if (!qrNonEmpty(values_.venueId) && qrNonEmpty(values_.branchId)) {
        // Example: a code with branch "b1" and no venue, where "b1" belongs to "v1", gets venueId
        // "v1".
        values_.venueId = venueBranch_->venueOf(*values_.branchId);
        // The snapshot follows only while the branch is still the one the form began with. The
        // filled-in venue then does not make an untouched form dirty.
        if (initial_.branchId == values_.branchId) initial_.venueId = values_.venueId;
    }
    // Applies only when there is a single venue, none is set and the user has not changed it. The
    // last comparison protects a deliberate choice from being counted as the starting state.
    if (const std::optional<QString> only = venueBranch_->onlyVenue();
        only && !qrNonEmpty(values_.venueId) && values_.venueId == initial_.venueId) {
        values_.venueId = only;
        initial_.venueId = only;
        // The same for a venue with a single branch, except that type "venue" takes no branch.
        // With one venue "v1" and one branch "b1", a new table code starts with both filled in and
        // is still unchanged.
        if (const std::optional<QString> branch = venueBranch_->onlyBranchOf(*only);
            branch && !qrNonEmpty(values_.branchId) && values_.type != QLatin1String("venue") &&
            values_.branchId == initial_.branchId) {
            values_.branchId = branch;
            initial_.branchId = branch;
        }
    }
    // Records the venue and nothing more; the section and table are dropped by the branch handler
    // below, since they hang on the branch.
    venueBranch_->onVenueChanged = [this](const std::optional<QString> &id) {
        values_.venueId = qrNonEmpty(id);
        refreshHeader();
    };
    venueBranch_->onBranchChanged = [this](const std::optional<QString> &id) {
        // A report of the branch already held must change nothing, or it would wipe the chosen
        // table. An empty id and no id count as the same here.
        if (qrNonEmpty(id) == qrNonEmpty(values_.branchId)) return;
        values_.branchId = qrNonEmpty(id);
        // The section and table were picked from the old branch's lists and would not fit the new
        // one.
        values_.tableGroupId.reset();
        values_.tableId.reset();
        refreshHeader();
        QMetaObject::invokeMethod(
            this, [this] { rebuildScope(); }, Qt::QueuedConnection);
    };
    venueBranchLayout_->addWidget(venueBranch_);
    refreshVenueBranch();
}

// Brings the picker in line with values_, the field errors and the lock during a save. The picker
// is updated in place and not rebuilt, unlike the selects below it.
void QrCodeForm::refreshVenueBranch() {
    if (!venueBranchHost_) return;
    const bool shown = values_.type != QLatin1String("venue");
    venueBranchHost_->setVisible(shown);
    if (!venueBranch_) {
        // The selects' place while the branches load.
        if (shown && venueBranchLayout_->isEmpty()) {
            // Added only while the layout is empty, so repeated rebuilds during loading do not
            // pile up bars.
            venueBranchLayout_->addWidget(qrFormLabel(QStringLiteral("شعبه *"), venueBranchHost_, true));
            auto *bar = new QFrame(venueBranchHost_);
            bar->setFixedHeight(48);
            bar->setStyleSheet(QStringLiteral("background:rgba(148,163,184,50);border-radius:10px;"));
            venueBranchLayout_->addWidget(bar);
        }
        return;
    }
    // No value means no error, so a corrected field loses its message at the next update.
    const auto errorOf = [this](const QString &key) -> std::optional<QString> {
        if (!fieldErrors_.contains(key)) return std::nullopt;
        return fieldErrors_.value(key);
    };
    venueBranch_->set(values_.venueId, values_.branchId, errorOf(QStringLiteral("venue_id")),
                      errorOf(QStringLiteral("branch_id")), manage_ && !submitting_);
}

// A failed fetch counts as an empty list: branches_ is set either way, so the placeholder gives
// way to a picker, if need be one without choices.
QCoro::Task<void> QrCodeForm::loadBranches() {
    QPointer<QrCodeForm> self(this);
    LookupsRepository *lookups = &d_.app.lookupsRepository();
    std::vector<BranchLookupItem> items;
    try {
        items = co_await lookups->fetchBranches();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    if (!self) co_return;
    std::vector<BranchChoice> out;
    for (const BranchLookupItem &b : items)
        out.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
    branches_ = std::move(out);
    // The picker goes first because placing it may fill in the only branch. The rebuild after it
    // then sees that branch and starts loading its sections or tables.
    placeVenueBranch();
    rebuildScope();
}

// Loads sections and then tables for one branch, whichever of the two the type needs now, so that
// a later change of type finds its list ready. Results are gathered in locals and reach the
// members only at the end.
QCoro::Task<void> QrCodeForm::loadScopeLists() {
    QPointer<QrCodeForm> self(this);
    // Each load takes the next number, and only the newest may store its result. If branch A loads
    // as 1 and the user moves to B, which loads as 2, then A's late answer finds 1 against 2 and
    // is dropped.
    const quint64 token = ++listsToken_;
    const QString branch = listsBranch_;
    tables::TableGroupsRepository *groups = &d_.groups;
    std::vector<std::tuple<QString, QString, std::optional<int>>> sections;
    QString sectionsError;
    try {
        const std::optional<QString> branchArg = branch;
        const QString noSearch;
        const std::vector<tables::TableGroupModel> list = co_await groups->list(branchArg, noSearch);
        for (const tables::TableGroupModel &g : list)
            sections.emplace_back(g.id, g.name, g.tablesCount);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        sectionsError = e.message();
    } catch (const std::exception &e) {
        sectionsError = userMessage(e);
    }
    // A failed section load does not stop here: its message is kept and the tables are still
    // fetched. The form is tested before its token is read through the pointer.
    if (!self || token != self->listsToken_) co_return;
    // The branch's tables, every page of them.
    std::vector<std::tuple<QString, QString, QString>> tableItems;
    QString tablesError;
    tables::TablesRepository *tablesRepo = &d_.tables;
    try {
        const std::optional<QString> branchArg = branch;
        const std::optional<int> perPage = 100;
        const QString noSearch;
        // The bound ends the loop even if the reported page count keeps growing: 50 pages of 100
        // give 5000 tables at most.
        for (int page = 1; page <= 50; ++page) {
            const tables::TablesPageResult result = co_await tablesRepo->list(branchArg, page, perPage, noSearch);
            if (!self || token != self->listsToken_) co_return;
            for (const tables::TableModel &t : result.tables) {
                // The label is the table's name, or its number if the name is missing or empty; if
                // both are empty, the next line puts the plain word for table.
                const QString label = t.name && !t.name->isEmpty() ? *t.name : t.tableNumber;
                tableItems.emplace_back(t.id, label.isEmpty() ? QStringLiteral("میز") : label,
                                        t.branchName.value_or(QString()));
            }
            // With 230 tables and a last page of 3, pages 1 to 3 are read. If the answer names no
            // last page, the current one counts as the last, so a single page is read; an empty
            // page also ends the loop.
            if (page >= result.meta.lastPage.value_or(page) || result.tables.empty()) break;
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        tablesError = e.message();
    } catch (const std::exception &e) {
        tablesError = userMessage(e);
    }
    if (!self || token != self->listsToken_) co_return;
    // Everything is stored without a wait in between, so the rebuild sees one consistent result.
    // Each list stands alone: a failed one stays unset beside its message, and table pages read
    // before a failure are discarded.
    sectionsError_ = sectionsError;
    tablesError_ = tablesError;
    if (sectionsError.isEmpty()) sections_ = std::move(sections);
    if (tablesError.isEmpty()) tables_ = std::move(tableItems);
    rebuildScope();
}

// Checks the input, locks the form, saves, then either reports done(true) or shows why it failed.
// A call during a running save returns at once, so a double click does not create two codes.
QCoro::Task<void> QrCodeForm::submit() {
    if (!manage_ || submitting_) co_return;
    // The name is checked in its trimmed form, the same one payload() sends, so a name of blanks
    // alone is refused here without a request.
    if (values_.name.trimmed().isEmpty()) {
        setFieldErrors({{QStringLiteral("name"), QStringLiteral("نام QR الزامی است.")}});
        co_return;
    }
    if (const std::optional<QString> problem = values_.scopeProblem()) {
        // Scope problems go to the banner, so marks left on the fields by an earlier attempt are
        // cleared first.
        setFieldErrors({});
        showBanner(*problem);
        co_return;
    }
    // Set before setFieldErrors() below, whose rebuild reads this flag and draws the selects
    // disabled for the time of the save.
    submitting_ = true;
    submit_->setLoading(true);
    showBanner(QString());
    setFieldErrors({});
    QPointer<QrCodeForm> self(this);
    // The repository, the registry, the payload and the id are all taken before the wait. The form
    // may be closed while the request runs, and the steps that follow it must not need the form.
    QrCodesRepository *codes = &d_.codes;
    CacheInvalidationRegistry &registry = d_.app.cloud().cacheInvalidation();
    const QrCodePayload payload = values_.payload();
    // An id means update, none means create; the same test picks the success message later.
    const std::optional<QString> id = code_ ? std::optional<QString>(code_->id) : std::nullopt;
    // The failure is carried past the try block so that the lock is lifted in one place for both
    // outcomes.
    std::exception_ptr failure;
    try {
        if (id)
            co_await codes->update(*id, payload);
        else
            co_await codes->create(payload);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a failed save: it is passed on, and neither a message nor the
        // signal follows.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Every QR list and this code's kept copy read the cloud again.
    if (!failure) AppCacheInvalidationRef(registry).invalidateQrCodes(id);
    // The form is tested only now, after the invalidation above, so a save that outlives the form
    // still refreshes the cached lists.
    if (!self) co_return;
    submitting_ = false;
    submit_->setLoading(false);
    if (!failure) {
        // The notice goes on the window and not on the form, because done(true) on the next lines
        // makes the sheet close.
        const QString name = values_.name.trimmed();
        if (id)
            FormSaveBar::saved(window(), QStringLiteral("تغییرات کد QR «%1» با موفقیت ذخیره شد.").arg(name));
        else
            FormSaveBar::saved(window(), QStringLiteral("کد QR «%1» با موفقیت ایجاد شد.").arg(name),
                               QStringLiteral("کد QR ایجاد شد"));
        emit done(true);
        co_return;
    }
    // The stored exception is thrown again just to sort it by type. A validation error also marks
    // its fields: "table_id" appears at the table select and "name" under the name, while a key
    // that no field looks up leaves the banner's message alone to explain it.
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        QMap<QString, QString> fields;
        if (e.code() == AppErrorCode::validation)
            for (const auto &[field, message] : e.errors().entries())
                fields.insert(field, message);
        setFieldErrors(fields);
        showBanner(e.message());
    } catch (const std::exception &e) {
        showBanner(QStringLiteral("خطا در ثبت کد QR: ") + userMessage(e));
    }
    // submitting_ is false again and the values still differ from the start, so this turns the
    // submit button back on for another try.
    refreshHeader();
}

// Presents the sheet in a layer over the host. The returned pointer is good only until the sheet
// closes, since the layer then deletes itself; a caller that keeps it longer should hold it in a
// QPointer.
compact::SheetLayer *showQrSheetLayer(compact::LayerSheet *sheet, QWidget *host) {
    auto *layer = new compact::SheetLayer(host, {QStringLiteral("qr"), 560}, [](bool) {});
    new QrSheetFollower(sheet);
    layer->presentSheet(sheet);
    // deleteLater waits for the event loop, so the layer is not destroyed while it is still
    // sending its own signal.
    QObject::connect(layer, &compact::SheetLayer::sheetClosed, layer, &QObject::deleteLater);
    return layer;
}

// Opens the form in a bottom sheet and returns at once; the answer comes later through the
// callback, which may be empty. It receives true only after a save, and false if the sheet was
// closed in another way.
void showQrCodeFormSheet(QrFormDeps deps, std::optional<QrCode> code, QWidget *host, std::function<void(bool)> done) {
    const QPointer<QWidget> context(host);
    const std::function<QWidget *()> builder = [deps, code]() -> QWidget * {
        auto *form = new QrCodeForm(deps, code);
        QiroBottomSheet::Params p;
        p.title = code ? QStringLiteral("ویرایش QR") : QStringLiteral("افزودن QR");
        // Taken out before the form is handed over as the body, so the sheet gets the submit row
        // as a separate footer. It is null when access was denied.
        p.footer = form->takeFooter();
        p.body = form;
        p.contentPadding = QMargins(); // the form keeps its own 16 at each side
        // The form draws its own title and close button: a second header would show two.
        p.hideHeader = true;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("qr_form_sheet"));
        const QPointer<QiroBottomSheet> held(sheet);
        // While the form has changes the sheet asks before it closes by its own means.
        QObject::connect(form, &QrCodeForm::dirtyChanged, sheet, [held](bool dirty) {
            // Follows the flips of dirtyChanged, so undoing the edits by hand also turns the
            // sheet's own question off again.
            if (held) held->setHasUnsavedChanges(dirty);
        });
        // The form has already asked its own question by the time it reports, so the sheet closes
        // directly and carries the saved flag out as its result.
        QObject::connect(form, &QrCodeForm::done, sheet, [held](bool saved) {
            if (held) held->closeWith(QVariant(saved));
        });
        return sheet;
    };
    const std::function<QCoro::Task<void>()> run = [context, builder, done]() -> QCoro::Task<void> {
        // If the host is gone before the task starts, no sheet opens and the callback is not
        // called.
        if (!context) co_return;
        const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
        if (done) done(result && result->toBool());
    };
    common::spawn(run, QStringLiteral("qr code form sheet"));
}

} // namespace qiro::app::qr
