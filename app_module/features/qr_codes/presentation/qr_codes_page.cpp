#include "features/qr_codes/presentation/qr_codes_page.h"
#include "features/qr_codes/presentation/qr_claim_sheet.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/widgets/chip_row.h"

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
    auto *title = new QLabel(QStringLiteral("مدیریت کدهای QR"), this);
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

    // The adds and the sheets: the shell's speed dial, for those who may manage.
    if (d_.app.vendorContext().state().canManage(QStringLiteral("qr_codes"))) {
        const QPointer<QrCodesPage> self(this);
        const auto option = [self](NavGlyph icon, const QString &label, std::function<void(QrCodesPage &)> run) {
            SpeedDialOption o;
            o.icon = icon;
            o.label = label;
            // The shell keeps the options a moment after the page has gone.
            o.onTap = [self, run] {
                if (self) run(*self);
            };
            return o;
        };
        dial_ = SpeedDialRegistrar::options(
            d_.app.speedDialOptions(),
            {option(NavGlyph::qrCode, QStringLiteral("QR جدید"), [](QrCodesPage &p) { p.openNewForm(); }),
             option(NavGlyph::add, QStringLiteral("اتصال کد QR فیزیکی"), [](QrCodesPage &p) { p.openClaim(); }),
             option(NavGlyph::sparkle, QStringLiteral("طراحی قالب QR"), [](QrCodesPage &p) { p.openStudio(); }),
             option(NavGlyph::print, QStringLiteral("چاپ و خروجی گروهی"), [](QrCodesPage &p) { p.openBatchExport(); })},
            std::nullopt, this);
        dial_->setObjectName(QStringLiteral("qr_speed_dial"));
    }

    // The list: search, scope filter and a new code.
    auto *listBar = new QHBoxLayout;
    search_ = new QLineEdit(body);
    search_->setObjectName(QStringLiteral("qr_search"));
    search_->setPlaceholderText(QStringLiteral("جستجو در کدهای QR..."));
    search_->setMinimumHeight(36);
    // The scope chips under the search bar.
    filterChips_ = new ChipRow(QStringLiteral("qr_filter"), 0, body);
    const std::tuple<QString, QString, AppIcon> scopes[] = {
        {QStringLiteral("all"), QStringLiteral("همه"), AppIcon::grid},
        {QStringLiteral("venue"), QStringLiteral("مجموعه"), AppIcon::storefront},
        {QStringLiteral("branch"), QStringLiteral("شعبه‌ها"), AppIcon::menuBook},
        {QStringLiteral("table_group"), QStringLiteral("بخش‌ها"), AppIcon::grid},
        {QStringLiteral("table"), QStringLiteral("میزها"), AppIcon::category}};
    for (const auto &[value, label, icon] : scopes) {
        auto *chip = new AppSelectableChip(label, value == filterType_);
        chip->setObjectName(QStringLiteral("qr_filter_") + value);
        chip->setIcon(icon);
        const QString type = value;
        // Choosing the chosen chip again, or letting it go, changes nothing.
        chip->setOnSelected([this, type](bool on) {
            if (on) setFilterType(type);
        });
        filterChips_->addChip(chip);
    }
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
    bodyLayout->addLayout(listBar);
    bodyLayout->addWidget(filterChips_);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildList(); });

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
    // On a phone-wide window a row's buttons stand under its name.
    const bool narrow = width() < 720;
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
    const bool unfiltered =
        filterType_ == QLatin1String("all") && (!search_ || search_->text().isEmpty()) && hidden_.isEmpty();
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

QrClaimSheet *QrCodesPage::openClaim() {
    auto *sheet = new QrClaimSheet(QrClaimDeps{d_.codes, d_.tables, d_.groups, d_.app});
    QWidget *layer = showQrSheetLayer(sheet, this);
    QPointer<QWidget> layerRef(layer);
    QPointer<QrCodesPage> self(this);
    connect(sheet, &QrClaimSheet::done, layer, [self, layerRef](bool claimed, const QrCode &code) {
        if (layerRef) {
            layerRef->hide();
            layerRef->deleteLater();
        }
        if (!self || !claimed) return;
        const QString text = QStringLiteral("کد «%1» به %2 متصل شد.").arg(code.code, code.scopeDisplayName());
        const std::function<QCoro::Task<void>()> after = [self, text]() -> QCoro::Task<void> {
            if (!self) co_return;
            co_await self->reload();
            if (self) self->report(text);
        };
        common::spawn(after, QStringLiteral("qr claimed"));
    });
    return sheet;
}

void QrCodesPage::openStudio() {
    if (Router *router = d_.app.router())
        QMetaObject::invokeMethod(
            router, [router] { router->go(QStringLiteral("/qr-codes/preview/design")); }, Qt::QueuedConnection);
}

void QrCodesPage::setFilterType(const QString &type) {
    if (type == filterType_) return;
    filterType_ = type;
    for (QWidget *w : filterChips_->chips())
        if (auto *chip = qobject_cast<AppSelectableChip *>(w))
            chip->setSelected(chip->objectName() == QStringLiteral("qr_filter_") + type);
    rebuildList();
}

std::vector<QrCode> QrCodesPage::shownCodes() const {
    std::vector<QrCode> out;
    const QString filter = filterType_;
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
