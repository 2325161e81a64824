#include "features/qr_codes/presentation/qr_codes_page.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "core/platform/media/image_picker.h"
#include "core/state/paged_list.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_batch_export_dialog.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/presentation/qr_studio.h"
#include "features/qr_codes/render/qr_export.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qiro::app::qr {

namespace {

AppButton *qrButton(const QString &text, const QString &name, QWidget *parent,
                    AppButtonType type = AppButtonType::outline, AppIcon icon = AppIcon::none) {
    auto *b = new AppButton(text, type, icon, parent);
    b->setObjectName(name);
    b->setHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The scope's colour (Material 700 in light, 200 in dark).
QColor scopeColour(const QString &type, bool dark) {
    if (type == QLatin1String("venue")) return dark ? QColor(0x9F, 0xA8, 0xDA) : QColor(0x30, 0x3F, 0x9F);
    if (type == QLatin1String("table_group")) return dark ? QColor(0xFF, 0xE0, 0x82) : QColor(0xFF, 0xA0, 0x00);
    if (type == QLatin1String("table")) return dark ? QColor(0x80, 0xCB, 0xC4) : QColor(0x00, 0x79, 0x6B);
    return dark ? QColor(0x90, 0xCA, 0xF9) : QColor(0x19, 0x76, 0xD2);
}

} // namespace

QString qrScopeBadgeText(const QString &type) {
    if (type == QLatin1String("venue")) return QStringLiteral("مجموعه");
    if (type == QLatin1String("table_group")) return QStringLiteral("بخش");
    if (type == QLatin1String("table")) return QStringLiteral("میز");
    return QStringLiteral("شعبه");
}

QString qrStatusText(const QString &status) {
    if (status == QLatin1String("inactive")) return QStringLiteral("غیرفعال");
    if (status == QLatin1String("archived")) return QStringLiteral("بایگانی");
    return QStringLiteral("فعال");
}

QrCodeCard::QrCodeCard(const QrCode &code, QWidget *parent) : AppCard(parent, AppSpacing::all(AppSpacing::sm)) {
    setObjectName(QStringLiteral("qr_row_") + code.id);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::md);
    auto *icon = new QLabel(this);
    icon->setFixedSize(36, 36);
    const bool dark = AppTheme::of(this).isDark;
    QrDesignConfig plain;
    plain.fgColor = scopeColour(code.type, dark).name();
    plain.bgColor = QStringLiteral("#00FFFFFF");
    plain.logo.enabled = false;
    const QImage image = renderQrImage(code.landingLink(), plain, 72, false);
    if (!image.isNull()) {
        QPixmap pm = QPixmap::fromImage(image);
        pm.setDevicePixelRatio(2);
        icon->setPixmap(pm);
    }
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    QFont nameFont = font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::ExtraBold);
    auto *name = new ThemedLabel(common::toPersianDigits(code.name), nameFont, roles::onSurface, this);
    name->setObjectName(QStringLiteral("qr_row_name_") + code.id);
    col->addWidget(name);
    col->addSpacing(AppSpacing::xs);
    QFont lineFont = font();
    lineFont.setPixelSize(12);
    lineFont.setWeight(QFont::Medium);
    auto *line =
        new ThemedLabel(common::toPersianDigits(qrCardScopeLine(code)), lineFont, roles::onSurfaceVariant, this);
    line->setObjectName(QStringLiteral("qr_row_text_") + code.id);
    col->addWidget(line);
    col->addSpacing(AppSpacing::s);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::xs);
    auto *badge = new QLabel(qrScopeBadgeText(code.type), this);
    badge->setObjectName(QStringLiteral("qr_row_scope_") + code.id);
    QFont bf = font();
    bf.setPixelSize(12);
    bf.setWeight(QFont::DemiBold);
    badge->setFont(bf);
    badge->setStyleSheet(QStringLiteral("QLabel{color:white;background:#5EBB9D;border-radius:10px;padding:2px 8px;}"));
    chips->addWidget(badge);
    const bool active = code.status != QLatin1String("inactive") && code.status != QLatin1String("archived");
    auto *status =
        new AppStatusChip(qrStatusText(code.status), active ? AppStatusChipType::success : AppStatusChipType::neutral,
                          AppIcon::none, this);
    status->setObjectName(QStringLiteral("qr_row_status_") + code.id);
    chips->addWidget(status);
    chips->addStretch(1);
    col->addLayout(chips);
    row->addLayout(col, 1);
    auto *more = new AppIconButton(AppIcon::moreVert, 20, 36, {}, this);
    more->setObjectName(QStringLiteral("qr_row_more_") + code.id);
    more->setTooltip(QStringLiteral("عملیات بیشتر"));
    more->setOnPressed([this] {
        if (onMore) onMore();
    });
    row->addWidget(more, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);
}

void QrCodeCard::mouseReleaseEvent(QMouseEvent *event) {
    AppCard::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
}

namespace {} // namespace

bool qrCodeMatches(const QrCode &code, const QString &filter, const QString &search) {
    const bool noBranch = !code.branchId || code.branchId->isEmpty();
    if (filter == QLatin1String("venue") || filter == QLatin1String("global")) {
        if (code.type != QLatin1String("venue") && !noBranch) return false;
    } else if (filter == QLatin1String("branch") || filter == QLatin1String("table_group") ||
               filter == QLatin1String("table")) {
        if (code.type != filter) return false;
    }
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    return code.name.toLower().contains(q) || code.code.toLower().contains(q) ||
           code.branchName.value_or(QString()).toLower().contains(q);
}

QString qrCardScopeLine(const QrCode &code) {
    const QString branch = code.branchName.value_or(QString());
    if (code.type == QLatin1String("venue")) return QStringLiteral("کل مجموعه (سراسری)");
    if (code.type == QLatin1String("table_group"))
        return (branch.isEmpty() ? QStringLiteral("شعبه") : branch) + QStringLiteral(" • بخش ") +
               code.tableGroupName.value_or(QString());
    if (code.type == QLatin1String("table")) {
        QString table = code.tableNumber.value_or(QString());
        if (table.isEmpty()) table = code.tableName.value_or(QString());
        return (branch.isEmpty() ? QStringLiteral("شعبه") : branch) + QStringLiteral(" • میز ") + table;
    }
    return branch.isEmpty() ? QStringLiteral("شعبه اختصاصی") : branch;
}

QrCodesPage::QrCodesPage(QrCodesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("qr_codes_page"));
    QrCodesRepository *repo = &d_.codes;
    AppServices *app = &d_.app;
    const PagedList<QrCode, QString>::Fetch fetch = [repo, app](QString, int page) -> QCoro::Task<PageAnswer<QrCode>> {
        const std::optional<QString> branch = app->vendorContext().state().selectedBranchId;
        const QrCodesBatchPage answer = co_await repo->list(page, branch);
        co_return PageAnswer<QrCode>{QList<QrCode>(answer.codes.begin(), answer.codes.end()), answer.meta, false};
    };
    pages_ = std::make_unique<PagedList<QrCode, QString>>(fetch, PageWithoutMeta::NoMore);
    connect(pages_.get(), &AsyncStateBase::changed, this, [this] { listChanged(); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    auto *title = new QLabel(QStringLiteral("کدهای QR"), this);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    auto *titleRow = new QHBoxLayout;
    // Narrow: the locations section's pages, this one marked.
    titleRow->addWidget(locationSidebarButton(
        QStringLiteral("/qr-codes"), [this] { return d_.app.router(); }, this));
    titleRow->addWidget(title, 1);
    outer->addLayout(titleRow);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("qr_status"));
    status_->setWordWrap(true);
    outer->addWidget(status_);

    auto *scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("qr_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    // Every state of the list reloads on a pull.
    pull_ = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { return reload(); }, this);
    pull_->setObjectName(QStringLiteral("qr_refresh"));
    pull_->setChild(scroll);
    outer->addWidget(pull_, 1);

    // The design studio on its sample and the batch sheet.
    auto *actions = new QHBoxLayout;
    auto *design = qrButton(QStringLiteral("طراحی قالب QR"), QStringLiteral("qr_open_studio"), body,
                            AppButtonType::outline, AppIcon::palette);
    auto *batch = qrButton(QStringLiteral("چاپ و خروجی گروهی"), QStringLiteral("qr_batch_export"), body,
                           AppButtonType::outline, AppIcon::grid);
    actions->addWidget(design);
    actions->addWidget(batch);
    bodyLayout->addLayout(actions);
    connect(design, &QAbstractButton::clicked, this, [this] {
        if (Router *router = d_.app.router())
            QMetaObject::invokeMethod(
                router, [router] { router->go(QStringLiteral("/qr-codes/preview/design")); }, Qt::QueuedConnection);
    });
    connect(batch, &QAbstractButton::clicked, this, [this] { openBatchExport(); });

    // Claim of a printed label.
    auto *claimBox = new QWidget(body);
    claimBox->setObjectName(QStringLiteral("qr_claim"));
    auto *claimLayout = new QHBoxLayout(claimBox);
    claimLayout_ = claimLayout;
    claimLayout->setContentsMargins(0, 0, 0, 0);
    claimCode_ = new QLineEdit(claimBox);
    claimCode_->setObjectName(QStringLiteral("qr_claim_code"));
    claimCode_->setPlaceholderText(QStringLiteral("QRO-XXXXXX"));
    claimCode_->setToolTip(QStringLiteral("کد روی برچسب (مثلاً QRO-8KM72P)"));
    claimCode_->setAccessibleName(QStringLiteral("کد روی برچسب (مثلاً QRO-8KM72P)"));
    claimCode_->setLayoutDirection(Qt::LeftToRight);
    claimType_ = new QComboBox(claimBox);
    claimType_->setObjectName(QStringLiteral("qr_claim_type"));
    claimType_->setToolTip(QStringLiteral("نوع اتصال و سطح دسترسی"));
    claimType_->addItem(QStringLiteral("میز اختصاصی"), QStringLiteral("table"));
    claimType_->addItem(QStringLiteral("بخش / سالن"), QStringLiteral("table_group"));
    claimType_->addItem(QStringLiteral("کل شعبه"), QStringLiteral("branch"));
    claimType_->addItem(QStringLiteral("کل مجموعه"), QStringLiteral("venue"));
    claimTable_ = new QComboBox(claimBox);
    claimTable_->setObjectName(QStringLiteral("qr_claim_table"));
    claimSection_ = new QComboBox(claimBox);
    claimSection_->setObjectName(QStringLiteral("qr_claim_section"));
    auto *scan = qrButton(QStringLiteral("اسکن با دوربین"), QStringLiteral("qr_claim_scan"), claimBox);
    claimName_ = new QLineEdit(claimBox);
    claimName_->setObjectName(QStringLiteral("qr_claim_name"));
    claimName_->setPlaceholderText(QStringLiteral("مثلاً: میز ۱۲ - فضای باز"));
    claimName_->setToolTip(QStringLiteral("نام یا عنوان نمایشی کارت (اختیاری)"));
    claimName_->setAccessibleName(QStringLiteral("نام یا عنوان نمایشی کارت (اختیاری)"));
    auto *claimButton = qrButton(QStringLiteral("ثبت و اتصال کد QR"), QStringLiteral("qr_claim_submit"), claimBox);
    claimLayout->addWidget(claimCode_, 1);
    claimLayout->addWidget(claimType_);
    claimLayout->addWidget(claimTable_);
    claimLayout->addWidget(claimSection_);
    claimLayout->addWidget(claimName_);
    claimLayout->addWidget(scan);
    claimLayout->addWidget(claimButton);
    auto *claimTitle = new QLabel(QStringLiteral("اتصال کد QR فیزیکی به میز یا منو"), body);
    QFont ct = claimTitle->font();
    ct.setBold(true);
    claimTitle->setFont(ct);
    bodyLayout->addWidget(claimTitle);
    auto *claimIntro = new ThemedLabel(
        QStringLiteral("کد QR یا برچسب از پیش چاپ شده را اسکن کرده و به بخش یا میز مورد نظرتان اختصاص دهید."), font(),
        roles::onSurfaceVariant, body);
    claimIntro->setWordWrap(true);
    bodyLayout->addWidget(claimIntro);
    bodyLayout->addWidget(claimBox);
    connect(claimType_, &QComboBox::currentIndexChanged, this, [this] { showClaimTargets(); });
    showClaimTargets();
    connect(claimButton, &QAbstractButton::clicked, this, [this] {
        const QString type = claimType_->currentData().toString();
        const QString target = type == QLatin1String("table")         ? claimTable_->currentData().toString()
                               : type == QLatin1String("table_group") ? claimSection_->currentData().toString()
                                                                      : QString();
        common::spawn(claimAs(claimCode_->text(), type, target), QStringLiteral("qr claim"));
    });
    connect(scan, &QAbstractButton::clicked, this,
            [this] { common::spawn(scanAndClaim(), QStringLiteral("qr scan")); });

    // The list: search, scope filter and a new code.
    auto *listBar = new QHBoxLayout;
    search_ = new QLineEdit(body);
    search_->setObjectName(QStringLiteral("qr_search"));
    search_->setPlaceholderText(QStringLiteral("جستجو در کدهای QR..."));
    search_->setMinimumHeight(36);
    filter_ = new QComboBox(body);
    filter_->setObjectName(QStringLiteral("qr_filter"));
    filter_->addItem(QStringLiteral("همه"), QStringLiteral("all"));
    filter_->addItem(QStringLiteral("کل مجموعه"), QStringLiteral("venue"));
    filter_->addItem(QStringLiteral("شعبه"), QStringLiteral("branch"));
    filter_->addItem(QStringLiteral("بخش"), QStringLiteral("table_group"));
    filter_->addItem(QStringLiteral("میز"), QStringLiteral("table"));
    filter_->setMinimumHeight(36);
    auto *add = qrButton(QStringLiteral("کد QR جدید"), QStringLiteral("qr_add"), body, AppButtonType::primary);
    add->setEnabled(d_.app.vendorContext().state().canManage(QStringLiteral("qr_codes")));
    // The search bar's filter button: its sheet says more filters are to come.
    auto *filterSheet = new AppIconButton(AppIcon::settingsTune, 20, 36, {}, body);
    filterSheet->setObjectName(QStringLiteral("qr_filter_sheet"));
    filterSheet->setTooltip(QStringLiteral("فیلتر کدهای QR"));
    filterSheet->setOnPressed([this] {
        QPointer<QrCodesPage> self(this);
        const auto open = [self]() -> QCoro::Task<void> {
            if (!self) co_return;
            auto builder = []() -> QWidget * {
                auto *line = new ThemedLabel(
                    QStringLiteral(
                        "گزینه‌های فیلتر پیشرفته در آینده اضافه می‌شوند."),
                    QFont(), roles::onSurfaceVariant);
                line->setAlignment(Qt::AlignCenter);
                line->setWordWrap(true);
                line->setContentsMargins(0, AppSpacing::lg, 0, AppSpacing::lg);
                QiroBottomSheet::Params p;
                p.title = QStringLiteral("فیلتر کدهای QR");
                p.body = line;
                p.showFooter = false;
                auto *sheet = new QiroBottomSheet(std::move(p));
                sheet->setObjectName(QStringLiteral("qr_filter_sheet_view"));
                return sheet;
            };
            co_await QiroBottomSheet::show(self, builder);
        };
        common::spawn(open, QStringLiteral("qr filter sheet"));
    });
    listBar->addWidget(search_, 1);
    listBar->addWidget(filterSheet);
    listBar->addWidget(filter_);
    listBar->addWidget(add);
    bodyLayout->addLayout(listBar);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { rebuildList(); });
    connect(add, &QAbstractButton::clicked, this, [this] { openNewForm(); });

    list_ = new QWidget(body);
    list_->setObjectName(QStringLiteral("qr_list"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(list_);
    bodyLayout->addStretch(1);
    bodyLayout_ = bodyLayout;

    // The next page comes as the list nears its end, or while it is too short to scroll.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreNearEnd(); });
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreNearEnd(); });
    connect(&d_.app.cloud().isOffline(), &StateBase::changed, this, [this] { rebuildList(); });

    rebuildList();
    common::spawn(reload(), QStringLiteral("qr codes"));
}

QrCodesPage::~QrCodesPage() = default;

bool QrCodesPage::hasMoreCodes() const { return pages_->hasMore(); }

void QrCodesPage::listChanged() {
    if (const PaginatedState<QrCode> *state = pages_->valueOrNull())
        codes_.assign(state->items.begin(), state->items.end());
    rebuildList();
}

void QrCodesPage::loadMoreNearEnd() {
    if (!scroll_ || !pages_->hasMore() || pages_->isLoadingMore() || pages_->isLoading()) return;
    const QScrollBar *bar = scroll_->verticalScrollBar();
    if (bar->maximum() - bar->value() > 200) return;
    common::spawn(loadMore(), QStringLiteral("qr codes more"));
}

QCoro::Task<void> QrCodesPage::loadMore() {
    QPointer<QrCodesPage> self(this);
    std::exception_ptr failure;
    try {
        co_await pages_->loadMore();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        report(QStringLiteral("خطا در دریافت کدهای QR: ") + userMessage(failure, UserMessageDetail::firstField), true);
}

void QrCodesPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Room under the list's end for the bottom bar and the floating button.
    if (bodyLayout_) bodyLayout_->setContentsMargins(0, 0, 0, int(scrollableBottomPadding(window()->width(), true)));
    // On a phone-wide window the claim's field stands above its buttons, and
    // a row's buttons under its name.
    const bool narrow = width() < 720;
    claimLayout_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (narrow != narrowRows_) {
        narrowRows_ = narrow;
        rebuildList();
    }
}

void QrCodesPage::openBatchExport() {
    // The page's batch uses the default design; the studio passes its own.
    common::spawn(showQrBatchExportDialog(this, QrBatchExportDeps{d_.codes, d_.app, d_.output}, QrConfig{}),
                  QStringLiteral("qr batch export"));
}

void QrCodesPage::report(const QString &text, bool failed) {
    status_->setText(text);
    status_->setStyleSheet(failed ? QStringLiteral("color:#DC2626;") : QString());
    if (failed)
        d_.app.toastService().showError(this, QStringLiteral("کدهای QR"), text);
    else
        d_.app.toastService().showMinimal(this, text);
    emit finished(text);
}

QCoro::Task<void> QrCodesPage::reload() {
    QPointer<QrCodesPage> self(this);
    const std::optional<QString> branch = d_.app.vendorContext().state().selectedBranchId;
    co_await pages_->refresh();
    if (!self) co_return;
    if (const std::exception_ptr failure = pages_->error()) {
        // With nothing loaded the list's own error view says it; over a shown
        // list the line and a toast do.
        if (pages_->valueOrNull())
            report(QStringLiteral("خطا در دریافت کدهای QR: ") + userMessage(failure, UserMessageDetail::firstField),
                   true);
        co_return;
    }
    // A code whose delete waits for its undo time stays out of sight.
    if (const PendingDeleteAction *pending = d_.app.undoDeleteManager().pendingAction();
        pending && pending->entityType == QLatin1String("qr_code") && !pending->isCommitted && !pending->isUndone)
        hidden_.insert(pending->entityId);
    rebuildList();
    // The sections and tables a label may be claimed for.
    std::vector<tables::TableGroupModel> sections;
    try {
        const QString noSearch;
        sections = co_await d_.groups.list(branch, noSearch);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    if (!self) co_return;
    claimSection_->clear();
    for (const tables::TableGroupModel &g : sections)
        claimSection_->addItem(QStringLiteral("بخش ") + g.name, g.id);
    tables::TablesPageResult tables;
    std::exception_ptr tablesFailure;
    try {
        tables = co_await d_.tables.list(branch, 1, 100);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        tablesFailure = std::current_exception();
    }
    if (!self) co_return;
    if (tablesFailure)
        report(QStringLiteral("خطا در دریافت میزها: ") + userMessage(tablesFailure, UserMessageDetail::firstField),
               true);
    claimTable_->clear();
    for (const tables::TableModel &t : tables.tables)
        claimTable_->addItem(t.name && !t.name->isEmpty() ? *t.name : QStringLiteral("میز ") + t.tableNumber, t.id);
    emit loaded();
}

void QrCodesPage::rebuildList() {
    clearLayout(listLayout_);
    const bool hasData = pages_->valueOrNull() != nullptr;
    const bool manage = d_.app.vendorContext().state().canManage(QStringLiteral("qr_codes"));
    const auto retry = [this] { common::spawn(reload(), QStringLiteral("qr codes")); };
    if (!hasData && d_.app.cloud().isOffline().value()) {
        auto *offline =
            new AppOfflineIndicator(retry, QStringLiteral("عدم اتصال به اینترنت"),
                                    QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."), list_);
        offline->setObjectName(QStringLiteral("qr_list_offline"));
        listLayout_->addWidget(offline);
        return;
    }
    if (!hasData && !pages_->state().hasError()) {
        // The first page is on its way: the count line and four cards in outline.
        auto *skeleton = new AppSkeletonGroup(list_, 1500);
        skeleton->setObjectName(QStringLiteral("qr_list_skeleton"));
        auto *sv = new QVBoxLayout(skeleton);
        sv->setContentsMargins(0, 0, 0, 0);
        sv->setSpacing(8);
        sv->addWidget(new AppSkeleton(120, 16, SkeletonShape::roundedRectangle, CornerRadii::all(6), 0, skeleton), 0,
                      Qt::AlignLeading);
        for (int i = 0; i < 4; ++i)
            sv->addWidget(
                new AppSkeleton(-1, 56, SkeletonShape::roundedRectangle, CornerRadii::all(12), i * 0.1, skeleton));
        listLayout_->addWidget(skeleton);
        return;
    }
    if (!hasData) {
        auto *failed = new QWidget(list_);
        failed->setObjectName(QStringLiteral("qr_list_error"));
        auto *fv = new QVBoxLayout(failed);
        fv->setContentsMargins(0, 0, 0, 0);
        fv->setSpacing(16);
        fv->addWidget(new ErrorBanner(userMessage(pages_->error(), UserMessageDetail::firstField), failed));
        auto *again =
            qrButton(QStringLiteral("تلاش مجدد"), QStringLiteral("qr_list_retry"), failed, AppButtonType::primary);
        again->setMaxWidth(200);
        connect(again, &QAbstractButton::clicked, this, retry);
        fv->addWidget(again, 0, Qt::AlignHCenter);
        listLayout_->addWidget(failed);
        return;
    }
    const std::vector<QrCode> shown = shownCodes();
    if (shown.empty()) {
        auto *empty = new EmptyStateView(
            QStringLiteral("کد QR یافت نشد"), QStringLiteral("هنوز کد QR ثبت نشده است یا با فیلتر مطابقت ندارد."),
            AppIcon::grid, manage ? QStringLiteral("QR جدید") : QString(),
            manage ? std::function<void()>([this] { openNewForm(); }) : std::function<void()>(), list_);
        empty->setObjectName(QStringLiteral("qr_list_empty"));
        listLayout_->addWidget(empty);
        return;
    }
    // Unfiltered, the count is the cloud's total, pages not loaded yet included.
    const bool unfiltered = (!filter_ || filter_->currentData().toString() == QLatin1String("all")) &&
                            (!search_ || search_->text().isEmpty()) && hidden_.isEmpty();
    const ListCount total = pages_->count();
    const qsizetype counted = unfiltered && total.of == ListCountOf::Cloud ? total.value : qsizetype(shown.size());
    const QString countText = common::toPersianDigits(QStringLiteral("%1 کد QR").arg(counted));
    auto *count = new QLabel(countText, list_);
    count->setObjectName(QStringLiteral("qr_count"));
    listLayout_->addWidget(count);
    for (const QrCode &code : shown) {
        auto *card = new QrCodeCard(code, list_);
        card->setMaximumWidth(1408);
        const QString id = code.id;
        card->onTap = [this, id] {
            if (Router *router = d_.app.router())
                QMetaObject::invokeMethod(
                    router, [router, id] { router->go(QStringLiteral("/qr-codes/") + id); }, Qt::QueuedConnection);
        };
        const QrCode copy = code;
        QPointer<QWidget> pressed(card);
        card->onMore = [this, copy, pressed, manage] {
            QPointer<QrCodesPage> self(this);
            QList<QiroOverlayOption> options{
                {QStringLiteral("details"), AppIcon::infoOutline, QStringLiteral("نمایش جزئیات"), false}};
            if (manage) {
                options.push_back({QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش QR"), false});
                options.push_back(
                    {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف کد QR"), true});
            }
            const std::function<QCoro::Task<void>()> run = [self, pressed, options, copy]() -> QCoro::Task<void> {
                if (!pressed) co_return;
                const std::optional<QVariant> chosen = co_await QiroCardOptionsOverlay::show(pressed, options);
                if (!self || !chosen) co_return;
                const QString what = chosen->toString();
                if (what == QLatin1String("details")) {
                    if (Router *router = self->d_.app.router()) router->go(QStringLiteral("/qr-codes/") + copy.id);
                } else if (what == QLatin1String("edit")) {
                    self->openEditForm(copy);
                } else if (what == QLatin1String("delete")) {
                    self->deleteCode(copy);
                }
            };
            common::spawn(run, QStringLiteral("qr card options"));
        };
        listLayout_->addWidget(card);
    }
    if (pages_->isLoadingMore()) {
        auto *more = new QLabel(QStringLiteral("در حال بارگذاری..."), list_);
        more->setObjectName(QStringLiteral("qr_loading_more"));
        more->setAlignment(Qt::AlignCenter);
        listLayout_->addWidget(more);
    }
}

QCoro::Task<void> QrCodesPage::claim(QString code, QString tableId) {
    const QString type = QStringLiteral("table");
    co_await claimAs(code, type, tableId);
}

void QrCodesPage::showClaimTargets() {
    const QString type = claimType_->currentData().toString();
    claimTable_->setVisible(type == QLatin1String("table"));
    claimSection_->setVisible(type == QLatin1String("table_group"));
}

QCoro::Task<void> QrCodesPage::claimAs(QString code, QString type, QString targetId) {
    QPointer<QrCodesPage> self(this);
    // Checked here before anything is sent, as the claim's own form does.
    if (code.trimmed().isEmpty()) {
        report(QStringLiteral("لطفاً کد QR فیزیکی را وارد یا اسکن کنید."), true);
        co_return;
    }
    if (type == QLatin1String("table") && targetId.isEmpty()) {
        report(QStringLiteral("لطفاً میز مورد نظر را انتخاب کنید."), true);
        co_return;
    }
    if (type == QLatin1String("table_group") && targetId.isEmpty()) {
        report(QStringLiteral("لطفاً بخش مورد نظر را انتخاب کنید."), true);
        co_return;
    }
    QrCodeClaimPayload payload;
    payload.code = code;
    payload.type = type;
    if (claimName_) payload.name = claimName_->text().trimmed();
    if (type == QLatin1String("table")) payload.tableId = targetId;
    if (type == QLatin1String("table_group")) payload.tableGroupId = targetId;
    // A venue-wide label belongs to no branch.
    if (type != QLatin1String("venue"))
        payload.branchId = d_.app.vendorContext().state().selectedBranchId.value_or(QString());
    std::exception_ptr failure;
    QrCode claimed;
    try {
        claimed = co_await d_.codes.claim(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        report(userMessage(failure, UserMessageDetail::firstField), true);
        co_return;
    }
    claimCode_->clear();
    if (claimName_) claimName_->clear();
    co_await reload();
    if (self) report(QStringLiteral("کد «%1» به %2 متصل شد.").arg(claimed.code, claimed.scopeDisplayName()));
}

QCoro::Task<void> QrCodesPage::scanAndClaim() {
    QPointer<QrCodesPage> self(this);
    const QString title = QStringLiteral("اسکن برچسب QR");
    const std::optional<QString> scanned = co_await AppQrScannerDialog::show(this, title);
    if (!self || !scanned || scanned->trimmed().isEmpty()) co_return;
    // A label's code, or a landing link that ends with it.
    QString code = scanned->trimmed();
    const int slash = code.lastIndexOf(u'/');
    if (slash >= 0) code = code.mid(slash + 1);
    claimCode_->setText(code);
    const QString type = claimType_->currentData().toString();
    const QString target = type == QLatin1String("table")         ? claimTable_->currentData().toString()
                           : type == QLatin1String("table_group") ? claimSection_->currentData().toString()
                                                                  : QString();
    co_await claimAs(code, type, target);
}

std::vector<QrCode> QrCodesPage::shownCodes() const {
    std::vector<QrCode> out;
    const QString filter = filter_ ? filter_->currentData().toString() : QStringLiteral("all");
    const QString search = search_ ? search_->text() : QString();
    for (const QrCode &c : codes_)
        if (!hidden_.contains(c.id) && qrCodeMatches(c, filter, search)) out.push_back(c);
    return out;
}

void QrCodesPage::openNewForm() {
    QPointer<QrCodesPage> self(this);
    showQrCodeFormSheet(QrFormDeps{d_.codes, d_.tables, d_.groups, d_.app}, std::nullopt, this, [self](bool saved) {
        if (self && saved) common::spawn(self->reload(), QStringLiteral("qr codes"));
    });
}

void QrCodesPage::openEditForm(const QrCode &code) {
    QPointer<QrCodesPage> self(this);
    showQrCodeFormSheet(QrFormDeps{d_.codes, d_.tables, d_.groups, d_.app}, code, this, [self](bool saved) {
        if (self && saved) common::spawn(self->reload(), QStringLiteral("qr codes"));
    });
}

void QrCodesPage::deleteCode(const QrCode &code) {
    if (!d_.app.vendorContext().state().canManage(QStringLiteral("qr_codes"))) return;
    QPointer<QrCodesPage> self(this);
    QrCodesRepository *codes = &d_.codes;
    const QString id = code.id;
    UndoDeleteManager::Request request;
    request.entityId = id;
    request.entityName = code.name;
    request.entityType = QStringLiteral("qr_code");
    request.onRemove = [self, id] {
        if (!self) return;
        self->hidden_.insert(id);
        self->rebuildList();
    };
    request.onRestore = [self, id] {
        if (!self) return;
        self->hidden_.remove(id);
        self->rebuildList();
    };
    request.onCommit = [self, codes, id]() -> QCoro::Task<void> {
        co_await codes->remove(id);
        if (self) co_await self->reload();
    };
    d_.app.undoDeleteManager().scheduleDelete(this, std::move(request));
}

} // namespace qiro::app::qr
