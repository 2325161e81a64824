#include "features/qr_codes/presentation/qr_code_form.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/render/qr_export.h"
#include "features/qr_codes/render/qr_renderer.h"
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

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::qr {

namespace {

const QString kQrModule = QStringLiteral("qr_codes");

AppButton *qrFormButton(const QString &text, const QString &name, QWidget *parent, AppButtonType type) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel *qrFormLabel(const QString &text, QWidget *parent, bool bold = false) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLabel *qrErrorLine(const QString &key, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("qr_form_error_") + key);
    l->setStyleSheet(QStringLiteral("color:#DC2626;font-size:12px;"));
    l->setWordWrap(true);
    l->hide();
    return l;
}

QString qrStatusLabel(const QString &status) {
    if (status == QLatin1String("active")) return QStringLiteral("فعال");
    if (status == QLatin1String("inactive")) return QStringLiteral("غیرفعال");
    return QStringLiteral("بایگانی");
}

void qrStyleChip(QLabel *chip, const QString &status) {
    const bool ok = status == QLatin1String("active");
    chip->setText(qrStatusLabel(status));
    chip->setStyleSheet(ok ? QStringLiteral("QLabel{color:#2E9C7C;background:rgba(94,187,157,45);border-radius:8px;"
                                            "padding:2px 8px;font-size:11px;font-weight:600;}")
                           : QStringLiteral("QLabel{color:#64748B;background:rgba(100,116,139,40);border-radius:8px;"
                                            "padding:2px 8px;font-size:11px;font-weight:600;}"));
}

// The technical details' box: a tint of the highest surface over the divider's border.
class QrTechBox : public QFrame {
public:
    explicit QrTechBox(QWidget *parent = nullptr) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.colors.surfaceContainerHighest;
        fill.setAlphaF(0.4);
        p.setPen(QPen(t.dividerColor, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadius::md, AppRadius::md);
    }
};

// "مشخصات فنی QR": scope and status; the page adds the code and its link.
QWidget *qrTechnicalRows(const QrCode &code, bool withLink, QWidget *parent) {
    auto *rows = new QrTechBox(parent);
    rows->setObjectName(QStringLiteral("qr_detail_rows"));
    auto *rv = new QVBoxLayout(rows);
    rv->setContentsMargins(AppSpacing::all(AppSpacing::md));
    rv->setSpacing(AppSpacing::sm);
    rv->addWidget(
        new ThemedLabel(QStringLiteral("مشخصات فنی QR"), AppTypography::font(14, 700), roles::onSurface, rows));
    auto *line = new QFrame(rows);
    line->setFrameShape(QFrame::HLine);
    rv->addWidget(line);
    const auto row = [&](const QString &label, const QString &value, const QString &name) {
        auto *h = new QHBoxLayout;
        auto *l =
            new ThemedLabel(label + QStringLiteral(":"), AppTypography::font(13, 600), roles::onSurfaceVariant, rows);
        l->setFixedWidth(100);
        auto *val = new ThemedLabel(value, AppTypography::font(14, 600), roles::onSurface, rows);
        val->setObjectName(name);
        // Beside its label, also for a Latin value ("active", a code) that would sit at the far end.
        val->setAlignment(Qt::AlignAbsolute | (rows->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignVCenter);
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);
        val->setWordWrap(true);
        h->addWidget(l, 0, Qt::AlignTop);
        h->addWidget(val, 1);
        rv->addLayout(h);
        return val;
    };
    row(QStringLiteral("دامنه و مقصد"), common::toPersianDigits(code.scopeDisplayName()),
        QStringLiteral("qr_detail_scope"));
    // The technical rows show the stored key ("active", ...); the chips say it in words.
    row(QStringLiteral("وضعیت"), code.status, QStringLiteral("qr_detail_status"));
    if (withLink) {
        row(QStringLiteral("کد"), code.code, QStringLiteral("qr_detail_code"));
        QLabel *link = row(QStringLiteral("پیوند"), code.landingLink(), QStringLiteral("qr_detail_link"));
        // A web address reads left to right and breaks nowhere.
        link->setWordWrap(false);
        link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        link->setLayoutDirection(Qt::LeftToRight);
        link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return rows;
}

// Whose code it is: the branch's (by name) or the whole venue's.
QString qrOwnerLine(const QrCode &code) {
    const bool ofBranch = code.type != QLatin1String("venue") && code.branchId && !code.branchId->isEmpty();
    const QString branchName = code.branchName.value_or(QString());
    if (!ofBranch) return QStringLiteral("کد QR سراسری مجموعه");
    return branchName.isEmpty() ? QStringLiteral("کد QR اختصاصی شعب") : branchName;
}

// Places the layer again when the sheet's height changes: its lists arrive
// after it opened. Only a new height counts, since placing asks for a layout too.
class QrSheetFollower : public QObject {
public:
    explicit QrSheetFollower(compact::LayerSheet *sheet) : QObject(sheet), sheet_(sheet) {
        sheet->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == sheet_ && event->type() == QEvent::LayoutRequest && sheet_->layout() &&
            sheet_->layout()->sizeHint().height() != height_) {
            height_ = sheet_->layout()->sizeHint().height();
            emit sheet_->contentChanged();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    compact::LayerSheet *sheet_;
    int height_ = -1;
};

std::optional<QString> qrNonEmpty(const std::optional<QString> &v) {
    if (!v || v->isEmpty()) return std::nullopt;
    return v;
}

} // namespace

// ---- values ----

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

std::optional<QString> QrFormValues::scopeProblem() const {
    if (type != QLatin1String("venue") && !qrNonEmpty(branchId))
        return QStringLiteral("برای کد غیر سراسری، انتخاب شعبه الزامی است.");
    if (type == QLatin1String("table_group") && !qrNonEmpty(tableGroupId))
        return QStringLiteral("لطفاً یک بخش میز (Table Group) انتخاب کنید.");
    if (type == QLatin1String("table") && !qrNonEmpty(tableId)) return QStringLiteral("لطفاً یک میز انتخاب کنید.");
    return std::nullopt;
}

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

// ---- form ----

QrCodeForm::QrCodeForm(QrFormDeps deps, std::optional<QrCode> code, QWidget *parent)
    : QWidget(parent), d_(deps), code_(std::move(code)) {
    setObjectName(QStringLiteral("qr_code_form"));
    values_ = QrFormValues::of(code_);
    initial_ = values_;
    const auto &state = d_.app.vendorContext().state();
    manage_ = state.canManage(kQrModule);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
    v->setSpacing(AppSpacing::sm);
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
    if (!manage_) {
        auto *note = qrFormLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), footer_);
        note->setObjectName(QStringLiteral("qr_form_no_manage"));
        note->setAlignment(Qt::AlignCenter);
        note->setStyleSheet(QStringLiteral("color:#DC2626;font-size:12px;"));
        fv->addWidget(note);
    }
    v->addWidget(footer_);
    // Extra height goes below the form, not between its rows.
    v->addStretch(1);
    for (QWidget *w : {static_cast<QWidget *>(name_), static_cast<QWidget *>(type_), static_cast<QWidget *>(status_)})
        w->setEnabled(manage_);

    connect(name_, &QLineEdit::textChanged, this, [this](const QString &text) {
        values_.name = text;
        refreshHeader();
    });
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
    rebuildScope();
    refreshHeader();
    common::spawn(loadBranches(), QStringLiteral("qr form branches"));
}

bool QrCodeForm::isDirty() const { return !(values_ == initial_); }

QWidget *QrCodeForm::takeFooter() {
    // The sheet's header carries the title.
    if (sheetTitle_) sheetTitle_->hide();
    if (!footer_) return nullptr;
    if (layout()) layout()->removeWidget(footer_);
    footer_->setParent(nullptr);
    return footer_;
}

void QrCodeForm::refreshHeader() {
    if (!title_) return;
    title_->setText(values_.name.isEmpty() ? QStringLiteral("کد QR جدید") : values_.name);
    qrStyleChip(chip_, values_.status);
    const bool dirty = isDirty();
    submit_->setEnabled(manage_ && !submitting_ && dirty);
    if (dirty != shownDirty_) {
        shownDirty_ = dirty;
        emit dirtyChanged(dirty);
    }
}

void QrCodeForm::requestClose() {
    if (!isDirty()) {
        emit done(false);
        return;
    }
    if (askingToLeave_) return;
    askingToLeave_ = true;
    QPointer<QrCodeForm> self(this);
    const std::function<QCoro::Task<void>()> ask = [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        const bool leave = co_await AppConfirmDialog::show(
            self, QStringLiteral("لغو تغییرات"),
            QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ذخیره را بزنید. آیا از لغو تغییرات اطمینان "
                           "دارید؟"),
            QStringLiteral("خروج بدون ذخیره"), QStringLiteral("ادامه ویرایش"), true);
        if (!self) co_return;
        self->askingToLeave_ = false;
        if (leave) emit self->done(false);
    };
    common::spawn(ask, QStringLiteral("qr form close"));
}

void QrCodeForm::showBanner(const QString &text) {
    banner_->setText(text);
    banner_->setVisible(!text.isEmpty());
}

void QrCodeForm::setFieldErrors(const QMap<QString, QString> &errors) {
    fieldErrors_ = errors;
    if (auto *l = findChild<QLabel *>(QStringLiteral("qr_form_error_name"))) {
        l->setText(errors.value(QStringLiteral("name")));
        l->setVisible(errors.contains(QStringLiteral("name")));
    }
    rebuildScope();
}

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
    refreshVenueBranch();
    if (values_.type == QLatin1String("venue")) return;
    const QString branchId = values_.branchId.value_or(QString());
    const bool wantsSection = values_.type == QLatin1String("table_group");
    const bool wantsTable = values_.type == QLatin1String("table");
    if (branchId.isEmpty() || (!wantsSection && !wantsTable)) return;
    if (listsBranch_ != branchId) {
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
        if (!sectionsError_.isEmpty()) {
            scopeLayout_->addWidget(qrFormLabel(
                QStringLiteral("خطا در دریافت بخش‌های میز: ") + sectionsError_, scope_));
            return;
        }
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
        section->setValue(values_.tableGroupId);
        section->setErrorText(fieldErrors_.contains(QStringLiteral("table_group_id"))
                                  ? std::optional<QString>(fieldErrors_.value(QStringLiteral("table_group_id")))
                                  : std::nullopt);
        section->setEnabled(enabled);
        scopeLayout_->addWidget(section);
        section->setOnChanged([this](const std::optional<QString> &id) {
            values_.tableGroupId = qrNonEmpty(id);
            refreshHeader();
        });
        return;
    }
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
    table->setOnChanged([this](const std::optional<QString> &id) {
        values_.tableId = qrNonEmpty(id);
        refreshHeader();
    });
}

void QrCodeForm::placeVenueBranch() {
    if (venueBranch_ || !branches_ || !venueBranchLayout_) return;
    clearLayout(venueBranchLayout_);
    std::vector<VenueBranchChoice> choices;
    for (const BranchChoice &b : *branches_)
        choices.push_back({b.id, b.name, b.venueId, b.venueName});
    venueBranch_ = new VenueBranchPicker(std::move(choices), QStringLiteral("qr_venue_branch"), venueBranchHost_);
    // A code kept without its venue takes its branch's; a choice the screen
    // makes alone (one venue, one branch) is the form's start, not a change.
    if (!qrNonEmpty(values_.venueId) && qrNonEmpty(values_.branchId)) {
        values_.venueId = venueBranch_->venueOf(*values_.branchId);
        if (initial_.branchId == values_.branchId) initial_.venueId = values_.venueId;
    }
    if (const std::optional<QString> only = venueBranch_->onlyVenue();
        only && !qrNonEmpty(values_.venueId) && values_.venueId == initial_.venueId) {
        values_.venueId = only;
        initial_.venueId = only;
        if (const std::optional<QString> branch = venueBranch_->onlyBranchOf(*only);
            branch && !qrNonEmpty(values_.branchId) && values_.type != QLatin1String("venue") &&
            values_.branchId == initial_.branchId) {
            values_.branchId = branch;
            initial_.branchId = branch;
        }
    }
    venueBranch_->onVenueChanged = [this](const std::optional<QString> &id) {
        values_.venueId = qrNonEmpty(id);
        refreshHeader();
    };
    venueBranch_->onBranchChanged = [this](const std::optional<QString> &id) {
        if (qrNonEmpty(id) == qrNonEmpty(values_.branchId)) return;
        values_.branchId = qrNonEmpty(id);
        values_.tableGroupId.reset();
        values_.tableId.reset();
        refreshHeader();
        QMetaObject::invokeMethod(
            this, [this] { rebuildScope(); }, Qt::QueuedConnection);
    };
    venueBranchLayout_->addWidget(venueBranch_);
    refreshVenueBranch();
}

void QrCodeForm::refreshVenueBranch() {
    if (!venueBranchHost_) return;
    const bool shown = values_.type != QLatin1String("venue");
    venueBranchHost_->setVisible(shown);
    if (!venueBranch_) {
        // The selects' place while the branches load.
        if (shown && venueBranchLayout_->isEmpty()) {
            venueBranchLayout_->addWidget(qrFormLabel(QStringLiteral("شعبه *"), venueBranchHost_, true));
            auto *bar = new QFrame(venueBranchHost_);
            bar->setFixedHeight(48);
            bar->setStyleSheet(QStringLiteral("background:rgba(148,163,184,50);border-radius:10px;"));
            venueBranchLayout_->addWidget(bar);
        }
        return;
    }
    const auto errorOf = [this](const QString &key) -> std::optional<QString> {
        if (!fieldErrors_.contains(key)) return std::nullopt;
        return fieldErrors_.value(key);
    };
    venueBranch_->set(values_.venueId, values_.branchId, errorOf(QStringLiteral("venue_id")),
                      errorOf(QStringLiteral("branch_id")), manage_ && !submitting_);
}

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
    placeVenueBranch();
    rebuildScope();
}

QCoro::Task<void> QrCodeForm::loadScopeLists() {
    QPointer<QrCodeForm> self(this);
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
    if (!self || token != self->listsToken_) co_return;
    // The branch's tables, every page of them.
    std::vector<std::tuple<QString, QString, QString>> tableItems;
    QString tablesError;
    tables::TablesRepository *tablesRepo = &d_.tables;
    try {
        const std::optional<QString> branchArg = branch;
        const std::optional<int> perPage = 100;
        const QString noSearch;
        for (int page = 1; page <= 50; ++page) {
            const tables::TablesPageResult result = co_await tablesRepo->list(branchArg, page, perPage, noSearch);
            if (!self || token != self->listsToken_) co_return;
            for (const tables::TableModel &t : result.tables) {
                const QString label = t.name && !t.name->isEmpty() ? *t.name : t.tableNumber;
                tableItems.emplace_back(t.id, label.isEmpty() ? QStringLiteral("میز") : label,
                                        t.branchName.value_or(QString()));
            }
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
    sectionsError_ = sectionsError;
    tablesError_ = tablesError;
    if (sectionsError.isEmpty()) sections_ = std::move(sections);
    if (tablesError.isEmpty()) tables_ = std::move(tableItems);
    rebuildScope();
}

QCoro::Task<void> QrCodeForm::submit() {
    if (!manage_ || submitting_) co_return;
    if (values_.name.trimmed().isEmpty()) {
        setFieldErrors({{QStringLiteral("name"), QStringLiteral("نام QR الزامی است.")}});
        co_return;
    }
    if (const std::optional<QString> problem = values_.scopeProblem()) {
        setFieldErrors({});
        showBanner(*problem);
        co_return;
    }
    submitting_ = true;
    submit_->setLoading(true);
    showBanner(QString());
    setFieldErrors({});
    QPointer<QrCodeForm> self(this);
    QrCodesRepository *codes = &d_.codes;
    CacheInvalidationRegistry &registry = d_.app.cloud().cacheInvalidation();
    const QrCodePayload payload = values_.payload();
    const std::optional<QString> id = code_ ? std::optional<QString>(code_->id) : std::nullopt;
    std::exception_ptr failure;
    try {
        if (id)
            co_await codes->update(*id, payload);
        else
            co_await codes->create(payload);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Every QR list and this code's kept copy read the cloud again.
    if (!failure) AppCacheInvalidationRef(registry).invalidateQrCodes(id);
    if (!self) co_return;
    submitting_ = false;
    submit_->setLoading(false);
    if (!failure) {
        const QString name = values_.name.trimmed();
        if (id)
            FormSaveBar::saved(window(), QStringLiteral("تغییرات کد QR «%1» با موفقیت ذخیره شد.").arg(name));
        else
            FormSaveBar::saved(window(), QStringLiteral("کد QR «%1» با موفقیت ایجاد شد.").arg(name),
                               QStringLiteral("کد QR ایجاد شد"));
        emit done(true);
        co_return;
    }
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
    refreshHeader();
}

compact::SheetLayer *showQrSheetLayer(compact::LayerSheet *sheet, QWidget *host) {
    auto *layer = new compact::SheetLayer(host, {QStringLiteral("qr"), 560}, [](bool) {});
    new QrSheetFollower(sheet);
    layer->presentSheet(sheet);
    QObject::connect(layer, &compact::SheetLayer::sheetClosed, layer, &QObject::deleteLater);
    return layer;
}

void showQrCodeFormSheet(QrFormDeps deps, std::optional<QrCode> code, QWidget *host, std::function<void(bool)> done) {
    const QPointer<QWidget> context(host);
    const std::function<QWidget *()> builder = [deps, code]() -> QWidget * {
        auto *form = new QrCodeForm(deps, code);
        QiroBottomSheet::Params p;
        p.title = code ? QStringLiteral("ویرایش QR") : QStringLiteral("افزودن QR");
        p.footer = form->takeFooter();
        p.body = form;
        p.contentPadding = QMargins(); // the form keeps its own 16 at each side
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("qr_form_sheet"));
        const QPointer<QiroBottomSheet> held(sheet);
        // While the form has changes the sheet asks before it closes by its own means.
        QObject::connect(form, &QrCodeForm::dirtyChanged, sheet, [held](bool dirty) {
            if (held) held->setHasUnsavedChanges(dirty);
        });
        QObject::connect(form, &QrCodeForm::done, sheet, [held](bool saved) {
            if (held) held->closeWith(QVariant(saved));
        });
        return sheet;
    };
    const std::function<QCoro::Task<void>()> run = [context, builder, done]() -> QCoro::Task<void> {
        if (!context) co_return;
        const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
        if (done) done(result && result->toBool());
    };
    common::spawn(run, QStringLiteral("qr code form sheet"));
}

// ---- detail page ----

QrCodeDetailPage::QrCodeDetailPage(QrDetailDeps deps, QString id, QWidget *parent)
    : QWidget(parent), d_(deps), id_(std::move(id)) {
    setObjectName(QStringLiteral("qr_code_detail_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(AppSpacing::xxl, AppSpacing::lg, AppSpacing::xxl, AppSpacing::xxl);
    body_->setSpacing(AppSpacing::lg);
    scroll->setWidget(content);
    QPointer<QrCodeDetailPage> self(this);
    auto *pull = new QiroRefreshIndicator([self]() -> QCoro::Task<void> {
        if (self) co_await self->refresh();
    });
    pull->setObjectName(QStringLiteral("qr_detail_refresh"));
    pull->setChild(scroll);
    outer->addWidget(pull, 1);
    rebuild();
    common::spawn(reload(), QStringLiteral("qr detail"));
}

QCoro::Task<void> QrCodeDetailPage::refresh() {
    // The loaded and failed states only; a load under way is not started again.
    if (loading_) co_return;
    d_.codes.refreshDetail(id_); // read from the cloud, not the kept copy
    co_await reload();
}

QCoro::Task<void> QrCodeDetailPage::reload() {
    QPointer<QrCodeDetailPage> self(this);
    loading_ = true;
    rebuild();
    QrCodesRepository *codes = &d_.codes;
    const QString id = id_;
    std::optional<QrCode> code;
    QString error;
    try {
        code = co_await codes->cachedDetail(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        error = e.message();
    } catch (...) {
        error = QStringLiteral("QR پیدا نشد.");
    }
    if (!self) co_return;
    loading_ = false;
    code_ = code;
    error_ = error;
    rebuild();
    emit loaded();
}

void QrCodeDetailPage::rebuild() {
    clearLayout(body_);
    QWidget *content = body_->parentWidget();
    const auto &state = d_.app.vendorContext().state();
    if (!state.canView(kQrModule)) {
        auto *denied = qrFormLabel(QStringLiteral("شما به بخش «کدهای QR» دسترسی ندارید."), content, true);
        denied->setObjectName(QStringLiteral("qr_detail_unauthorized"));
        body_->addWidget(denied);
        body_->addStretch(1);
        return;
    }
    if (loading_) {
        auto *wait = qrFormLabel(QStringLiteral("در حال بارگذاری..."), content);
        wait->setObjectName(QStringLiteral("qr_detail_loading"));
        wait->setAlignment(Qt::AlignCenter);
        body_->addWidget(wait, 1);
        return;
    }
    auto *head = new QHBoxLayout;
    auto *title = qrFormLabel(code_ ? code_->name : QStringLiteral("جزئیات QR Code"), content, true);
    title->setObjectName(QStringLiteral("qr_detail_title"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    title->setFont(tf);
    head->addWidget(title, 1);
    if (!code_) {
        body_->addLayout(head);
        auto *error = qrFormLabel(error_, content);
        error->setObjectName(QStringLiteral("qr_detail_error"));
        body_->addWidget(error);
        auto *retry = qrFormButton(QStringLiteral("تلاش مجدد"), QStringLiteral("qr_detail_retry"), content,
                                   AppButtonType::outline);
        retry->setMaxWidth(200);
        connect(retry, &QAbstractButton::clicked, this,
                [this] { common::spawn(refresh(), QStringLiteral("qr detail")); });
        body_->addWidget(retry, 0, Qt::AlignLeading);
        body_->addStretch(1);
        return;
    }
    if (state.canManage(kQrModule)) {
        auto *edit =
            qrFormButton(QStringLiteral("ویرایش"), QStringLiteral("qr_detail_edit"), content, AppButtonType::outline);
        edit->setToolTip(QStringLiteral("ویرایش / بازتخصیص"));
        auto *del = qrFormButton(QStringLiteral("حذف"), QStringLiteral("qr_detail_delete"), content,
                                 AppButtonType::dangerOutline);
        del->setToolTip(QStringLiteral("حذف دائمی"));
        head->addWidget(edit);
        head->addWidget(del);
        connect(edit, &QAbstractButton::clicked, this, [this] { this->edit(); });
        connect(del, &QAbstractButton::clicked, this, [this] { requestDelete(); });
    }
    body_->addLayout(head);
    auto *subtitle = qrFormLabel(qrOwnerLine(*code_), content);
    subtitle->setObjectName(QStringLiteral("qr_detail_subtitle"));
    body_->addWidget(subtitle);
    auto *preview = new QrCodePreviewCard(*code_, d_.app, d_.output, content);
    preview_ = preview;
    body_->addWidget(preview);
    QWidget *rows = qrTechnicalRows(*code_, true, content);
    rows->setMaximumWidth(720);
    auto *centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(rows, 1);
    centre->addStretch(0);
    body_->addLayout(centre);
    body_->addStretch(1);
}

QString QrCodeDetailPage::safeFileName(const QString &name) { return qrSafeFileName(name); }

void QrCodeDetailPage::exportImage() {
    if (preview_) preview_->exportImage();
}

void QrCodeDetailPage::printCard() {
    if (preview_) preview_->printCard();
}

void QrCodeDetailPage::openStudio() {
    if (preview_) preview_->openStudio();
}

QrCodePreviewCard::QrCodePreviewCard(const QrCode &code, AppServices &app, tables::TablesOutput &output,
                                     QWidget *parent)
    : QWidget(parent), code_(code), app_(app), output_(output) {
    setObjectName(QStringLiteral("qr_preview_card"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::lg);
    // The code's card in its design.
    auto *preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("qr_detail_preview"));
    // The card at scale 1 with a code of 190, as it will look on paper.
    const QImage card = renderQrCardView(code_, code_.effectiveConfig(), 1.0, 190, 2.0);
    if (card.isNull()) {
        preview->setText(QStringLiteral("خطا در تولید QR"));
    } else {
        QPixmap pm = QPixmap::fromImage(card);
        pm.setDevicePixelRatio(2.0);
        preview->setPixmap(pm);
    }
    preview->setAlignment(Qt::AlignCenter);
    v->addWidget(preview);
    // The card's own ways out: the studio, an image and a printed page.
    auto *actionRow = new QWidget(this);
    actionRow->setObjectName(QStringLiteral("qr_detail_actions"));
    auto *actions = new QBoxLayout(QBoxLayout::LeftToRight, actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(AppSpacing::m);
    auto *designButton = qrFormButton(QStringLiteral("طراحی QR"), QStringLiteral("qr_detail_studio"), actionRow,
                                      AppButtonType::secondary);
    auto *exportButton = qrFormButton(QStringLiteral("خروجی عکس (PNG)"), QStringLiteral("qr_detail_export"), actionRow,
                                      AppButtonType::outline);
    auto *printButton = qrFormButton(QStringLiteral("چاپ کارت (PDF)"), QStringLiteral("qr_detail_print"), actionRow,
                                     AppButtonType::primary);
    designButton->setLeadingIcon(AppIcon::palette);
    exportButton->setLeadingIcon(AppIcon::image);
    actions->addWidget(designButton);
    actions->addWidget(exportButton);
    actions->addWidget(printButton);
    v->addWidget(actionRow, 0, Qt::AlignHCenter);
    actions_ = actionRow;
    output_label_ = new QLabel(this);
    output_label_->setObjectName(QStringLiteral("qr_detail_output"));
    output_label_->setAlignment(Qt::AlignCenter);
    output_label_->setWordWrap(true);
    // A line kept for it: a message appearing later does not push the sheet's footer down.
    output_label_->setMinimumHeight(output_label_->fontMetrics().height() + 4);
    v->addWidget(output_label_);
    connect(designButton, &QAbstractButton::clicked, this, [this] { openStudio(); });
    connect(exportButton, &QAbstractButton::clicked, this, [this] { exportImage(); });
    connect(printButton, &QAbstractButton::clicked, this, [this] { printCard(); });
}

void QrCodePreviewCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Side by side while all three fit whole; on a phone-wide window one above the other.
    auto *box = static_cast<QBoxLayout *>(actions_->layout());
    int wanted = box->spacing() * (box->count() - 1);
    for (int i = 0; i < box->count(); ++i)
        if (QWidget *w = box->itemAt(i)->widget()) wanted += w->sizeHint().width();
    box->setDirection(width() < wanted ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void QrCodePreviewCard::showOutput(const QString &text, bool failed) {
    output_label_->setText(text);
    output_label_->setStyleSheet(failed ? QStringLiteral("color:#DC2626;") : QString());
    output_label_->show();
}

void QrCodePreviewCard::exportImage() {
    if (!output_.savePath) return;
    const QString safe = qrSafeFileName(code_.name);
    const QString path = output_.savePath(safe.isEmpty() ? QStringLiteral("qr_code.png") : safe + ".png");
    if (path.isEmpty()) return;
    // The preview as shown, at four times its size.
    const QImage card = renderQrCardView(code_, code_.effectiveConfig(), 1.0, 190, 4.0);
    QByteArray png;
    if (!card.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        card.save(&buffer, "PNG");
    }
    QFile file(path);
    if (png.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        showOutput(QStringLiteral("ذخیره تصویر ممکن نشد."), true);
        return;
    }
    showOutput(QStringLiteral("تصویر کد «%1» ذخیره شد.").arg(common::toPersianDigits(code_.name)), false);
}

void QrCodePreviewCard::printCard() {
    if (!output_.preparePrinter) return;
    const QString safe = qrSafeFileName(code_.name);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("QR_") + (safe.isEmpty() ? QStringLiteral("code") : safe) +
                       QStringLiteral(".pdf"));
    if (!output_.preparePrinter(printer)) return;
    // The card as shown, drawn at three times its size, 320 points wide in
    // the middle of an A4 page inside 2 cm margins.
    const QImage card = renderQrCardView(code_, code_.effectiveConfig(), 1.0, 190, 3.0);
    QPainter p;
    if (card.isNull() || !p.begin(&printer)) {
        showOutput(QStringLiteral("کد «%1» قابل ساخت نبود.").arg(common::toPersianDigits(code_.name)), true);
        return;
    }
    const double points = printer.resolution() / 72.0;
    p.scale(points, points);
    constexpr double pageW = 595.28, pageH = 841.89, margin = 56.69;
    QSizeF size(320, 320.0 * card.height() / card.width());
    size = size.scaled(QSizeF(std::min(320.0, pageW - 2 * margin), pageH - 2 * margin), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF((pageW - size.width()) / 2, (pageH - size.height()) / 2), size), card);
    p.end();
    showOutput(QStringLiteral("کارت به چاپگر فرستاده شد."), false);
}

void QrCodePreviewCard::openStudio() {
    if (beforeStudio) beforeStudio();
    // Once this click has returned: the route change deletes this page.
    if (Router *router = app_.router())
        QMetaObject::invokeMethod(
            router,
            [router, to = QStringLiteral("/qr-codes/") + code_.id + QStringLiteral("/design")] { router->go(to); },
            Qt::QueuedConnection);
}

QCoro::Task<std::optional<QString>> showQrCodeDetailSheet(QWidget *context, QrDetailDeps deps, QrCode code) {
    const QPointer<QWidget> host(context);
    const std::function<QWidget *()> builder = [deps, code]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("qr_detail_sheet_body"));
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(AppSpacing::lg);
        auto *edit = new AppButton(QStringLiteral("ویرایش QR"), AppButtonType::primary, AppIcon::edit);
        edit->setObjectName(QStringLiteral("qr_detail_sheet_edit"));
        edit->setCursor(Qt::PointingHandCursor);
        edit->setFullWidth(true);
        QiroBottomSheet::Params p;
        p.title = common::toPersianDigits(code.name);
        p.subtitle = qrOwnerLine(code);
        p.body = body;
        p.footer = edit;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("qr_detail_sheet"));
        const QPointer<QiroBottomSheet> held(sheet);
        // The card and the details of one copy of the code.
        const auto fill = [deps, held, body](const QrCode &shown) {
            clearLayout(body->layout());
            auto *column = static_cast<QVBoxLayout *>(body->layout());
            auto *preview = new QrCodePreviewCard(shown, deps.app, deps.output, body);
            preview->beforeStudio = [held] {
                if (held) held->closeWith(std::nullopt);
            };
            column->addWidget(preview);
            column->addWidget(qrTechnicalRows(shown, false, body));
        };
        fill(code);
        QObject::connect(edit, &QAbstractButton::clicked, sheet, [held] {
            if (held) held->closeWith(QVariant(QStringLiteral("edit")));
        });
        // The cloud's fresh copy replaces the list's once it comes; a failed read keeps the list's.
        const std::function<QCoro::Task<void>()> fresh = [deps, held, fill,
                                                          id = code.id]() mutable -> QCoro::Task<void> {
            QrCodesRepository *codes = &deps.codes;
            std::optional<QrCode> loaded;
            try {
                loaded = co_await codes->cachedDetail(id);
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (...) {
                co_return;
            }
            if (!held || !loaded) co_return;
            held->setTitle(common::toPersianDigits(loaded->name));
            held->setSubtitle(qrOwnerLine(*loaded));
            fill(*loaded);
        };
        common::spawn(fresh, QStringLiteral("qr detail sheet"));
        return sheet;
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    if (!host || !result || result->toString() != QLatin1String("edit")) co_return std::nullopt;
    co_return QStringLiteral("edit");
}

void QrCodeDetailPage::edit() {
    if (!code_) return;
    QPointer<QrCodeDetailPage> self(this);
    showQrCodeFormSheet(QrFormDeps{d_.codes, d_.tables, d_.groups, d_.app}, code_, this, [self](bool saved) {
        if (self && saved) common::spawn(self->reload(), QStringLiteral("qr detail"));
    });
}

void QrCodeDetailPage::requestDelete() {
    if (!code_ || confirmingDelete_) return;
    confirmingDelete_ = true;
    QPointer<QrCodeDetailPage> self(this);
    const QString name = code_->name;
    const std::function<QCoro::Task<void>()> ask = [self, name]() -> QCoro::Task<void> {
        if (!self) co_return;
        const bool yes = co_await AppConfirmDialog::show(
            self, QStringLiteral("حذف"), QStringLiteral("آیا از حذف دائمی \"%1\" اطمینان دارید؟").arg(name),
            QStringLiteral("حذف کد QR"), QStringLiteral("انصراف"), true);
        if (!self) co_return;
        self->confirmingDelete_ = false;
        if (yes) self->deleteWithUndo();
    };
    common::spawn(ask, QStringLiteral("qr detail delete"));
}

void QrCodeDetailPage::deleteWithUndo() {
    if (!code_) return;
    QrCodesRepository *codes = &d_.codes;
    const QString id = code_->id;
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = code_->name;
    request.entityType = QStringLiteral("qr_code");
    CacheInvalidationRegistry *registry = &d_.app.cloud().cacheInvalidation();
    request.commit = [codes, id, registry]() -> QCoro::Task<void> {
        co_await codes->remove(id);
        AppCacheInvalidationRef(*registry).invalidateQrCodes(id);
    };
    // The undo notice stays on the window after the page has gone.
    scheduleDeleteWithUndo(&d_.app.undoDeleteManager(), window(), std::move(request));
    // Once this has returned: the route change deletes this page.
    if (Router *router = d_.app.router())
        QMetaObject::invokeMethod(
            router, [router] { router->go(QStringLiteral("/qr-codes")); }, Qt::QueuedConnection);
}

} // namespace qiro::app::qr
