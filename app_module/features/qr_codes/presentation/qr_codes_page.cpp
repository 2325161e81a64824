/*
 * Lists the QR codes with search and scope chips, and starts the actions on them: new, edit,
 * claim, design, batch export and delete. The repository's pages pass through qrCodeMatches into
 * pages_, whose change signal drives listChanged, while the list widget builds a card for a code
 * through newCard. The scope and search live together in key_, and a change goes through setKey,
 * which starts a new query. Sheets and loads run as spawned coroutines that check a QPointer to
 * the page after waiting, since the page may be gone by then. Without the view right only a
 * refusal is built and pages_ stays null.
 */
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
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "core/platform/media/image_picker.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/state/paged_list.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_codes_repository.h"
#include "features/qr_codes/presentation/qr_batch_export_dialog.h"
#include "features/qr_codes/presentation/qr_code_detail_sheet.h"
#include "features/qr_codes/presentation/qr_code_form.h"
#include "features/qr_codes/presentation/qr_studio.h"
#include "features/qr_codes/render/qr_export.h"
#include "features/qr_codes/render/qr_renderer.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/unauthorized_page_view.h"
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
#include <cmath>

#include <optional>

namespace qiro::app::qr {

namespace {

// The scope's colour: a hue of the theme the card sits in.
QColor scopeColour(const QString &type, const ThemeData &t) {
    // A type not named here, "branch" among them, gets the sky hue.
    if (type == QLatin1String("venue")) return t.hues.indigo;
    if (type == QLatin1String("table_group")) return t.hues.amber;
    if (type == QLatin1String("table")) return t.hues.teal;
    return t.hues.sky;
}

} // namespace

// The badge's word for a scope. An unknown type reads as a branch, the same fallback scopeColour
// and qrCardScopeLine use.
QString qrScopeBadgeText(const QString &type) {
    if (type == QLatin1String("venue")) return QStringLiteral("مجموعه");
    if (type == QLatin1String("table_group")) return QStringLiteral("بخش");
    if (type == QLatin1String("table")) return QStringLiteral("میز");
    return QStringLiteral("شعبه");
}

// Only "inactive" and "archived" have words of their own; another value, an empty one too, reads
// as active. The card's chip colour follows the same rule, so a new status has to be added in both
// places.
QString qrStatusText(const QString &status) {
    if (status == QLatin1String("inactive")) return QStringLiteral("غیرفعال");
    if (status == QLatin1String("archived")) return QStringLiteral("بایگانی");
    return QStringLiteral("فعال");
}

// Builds one row: the code's glyph, then name, scope line and chips, then the options button. The
// object names end in the code's id, so one row's parts can be told from another's.
QrCodeCard::QrCodeCard(const QrCode &code, QWidget *parent) : AppCard(parent, AppSpacing::all(AppSpacing::sm)) {
    setObjectName(QStringLiteral("qr_row_") + code.id);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::md);
    auto *icon = new QLabel(this);
    icon->setFixedSize(36, 36);
    // The glyph is drawn in the scope's hue again when the theme switches.
    followThemeOf(icon, [icon, type = code.type, link = code.landingLink(),
                         drawnDark = std::optional<bool>()](const ThemeData &t) mutable {
        // `drawnDark` starts empty, so the first call draws. After that the glyph is rendered
        // again only when the theme goes between light and dark, which spares a render on other
        // theme calls.
        if (drawnDark == t.isDark) return;
        drawnDark = t.isDark;
        QrDesignConfig plain;
        plain.fgColor = scopeColour(type, t).name();
        // Read as Qt's #AARRGGBB, the leading 00 is the alpha: the background is fully transparent
        // and the card's surface shows through.
        plain.bgColor = QStringLiteral("#00FFFFFF");
        plain.logo.enabled = false;
        // 72 pixels at a device ratio of 2 cover 36 by 36, the label's fixed size. A change to one
        // of the three numbers needs the others changed too.
        const QImage image = renderQrImage(link, plain, 72, false);
        if (image.isNull()) return;
        QPixmap pm = QPixmap::fromImage(image);
        pm.setDevicePixelRatio(2);
        icon->setPixmap(pm);
    });
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    QFont nameFont = font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::ExtraBold);
    auto *name = new ThemedLabel(common::toPersianDigits(code.name), nameFont, roles::onSurface, this);
    name->setObjectName(QStringLiteral("qr_row_name_") + code.id);
    name->setElide(true);
    col->addWidget(name);
    col->addSpacing(AppSpacing::xs);
    QFont lineFont = font();
    lineFont.setPixelSize(12);
    lineFont.setWeight(QFont::Medium);
    auto *line =
        new ThemedLabel(common::toPersianDigits(qrCardScopeLine(code)), lineFont, roles::onSurfaceVariant, this);
    line->setObjectName(QStringLiteral("qr_row_text_") + code.id);
    line->setElide(true);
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
    styleSheetFromTheme(badge, [](const ThemeData &t) {
        return QStringLiteral("QLabel{color:%1;background:%2;border-radius:10px;padding:2px 8px;}")
            .arg(t.colors.onPrimary.name(), t.colors.primary.name());
    });
    chips->addWidget(badge);
    // Must agree with qrStatusText, or the chip's colour would contradict its word.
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
    // The handler is looked up at the press, not now, so it can be set or replaced after the card
    // is built.
    more->setOnPressed([this] {
        if (onMore_) onMore_();
    });
    // Stays off until setOnMore gives it something to do.
    more->setEnabled(false);
    more_ = more;
    row->addWidget(more, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);
}

// An empty function switches the button off again.
void QrCodeCard::setOnMore(std::function<void()> onMore) {
    onMore_ = std::move(onMore);
    more_->setEnabled(bool(onMore_));
}

// A tap counts when the left button is let go inside the card, so dragging out before the release
// cancels it. The base class handles the event first, and onTap comes last so that nothing of the
// card is used after the handler has run.
void QrCodeCard::mouseReleaseEvent(QMouseEvent *event) {
    AppCard::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
}

namespace {} // namespace

// A code is kept when it passes both the scope and the search. A filter not named here, such as
// "all", lets every scope through.
bool qrCodeMatches(const QrCode &code, const QString &filter, const QString &search) {
    const bool noBranch = !code.branchId || code.branchId->isEmpty();
    if (filter == QLatin1String("venue") || filter == QLatin1String("global")) {
        // A code with no branch id counts as the whole venue's, whatever its type. A "table" code
        // without a branch is therefore kept under "venue" and under "table" alike.
        if (code.type != QLatin1String("venue") && !noBranch) return false;
    } else if (filter == QLatin1String("branch") || filter == QLatin1String("table_group") ||
               filter == QLatin1String("table")) {
        if (code.type != filter) return false;
    }
    // Spaces at the ends and letter case are ignored: " Tab " becomes "tab" and finds a code named
    // "Table 4". An empty search keeps whatever the scope has let through.
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    return code.name.toLower().contains(q) || code.code.toLower().contains(q) ||
           code.branchName.value_or(QString()).toLower().contains(q);
}

// The card's second line, saying where the code belongs. A missing branch name is replaced by a
// general word, so the line does not begin with a bare separator.
QString qrCardScopeLine(const QrCode &code) {
    const QString branch = code.branchName.value_or(QString());
    if (code.type == QLatin1String("venue")) return QStringLiteral("کل مجموعه (سراسری)");
    if (code.type == QLatin1String("table_group"))
        return (branch.isEmpty() ? QStringLiteral("شعبه") : branch) + QStringLiteral(" • بخش ") +
               code.tableGroupName.value_or(QString());
    if (code.type == QLatin1String("table")) {
        // The table's number is preferred and its name is used only when the number is missing or
        // empty. With number "12" and name "Window" the line ends in 12.
        QString table = code.tableNumber.value_or(QString());
        if (table.isEmpty()) table = code.tableName.value_or(QString());
        return (branch.isEmpty() ? QStringLiteral("شعبه") : branch) + QStringLiteral(" • میز ") + table;
    }
    return branch.isEmpty() ? QStringLiteral("شعبه اختصاصی") : branch;
}

// The first page on its way: the count line and four cards in outline, inside `outer`.
QWidget *qrCodesSkeleton(QMargins outer) {
    // Created without a parent: whoever receives the widget has to place it in a layout or delete
    // it.
    auto *skeleton = new AppSkeletonGroup(nullptr, 1500);
    skeleton->setObjectName(QStringLiteral("qr_list_skeleton"));
    auto *sv = new QVBoxLayout(skeleton);
    sv->setContentsMargins(outer);
    sv->setSpacing(AppSpacing::sm);
    sv->addWidget(new AppSkeleton(120, 16, SkeletonShape::roundedRectangle, CornerRadii::all(6), 0, skeleton), 0,
                  Qt::AlignLeading);
    // Each in the code card's shape: the code's square, the name and scope lines, the round button.
    for (int i = 0; i < 4; ++i) {
        const double p = i * 0.1;
        auto *card = new AppCard(skeleton, AppSpacing::all(AppSpacing::sm));
        card->setObjectName(QStringLiteral("qr_skeleton_card"));
        // The same limit as in newCard, so the cards keep their width when the real ones replace
        // the outline.
        card->setMaximumWidth(1408);
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::md);
        row->addWidget(new AppSkeleton(36, 36, SkeletonShape::roundedRectangle, CornerRadii::all(8), p, card));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(AppSpacing::xs);
        lines->addWidget(new AppSkeleton(160, 14, SkeletonShape::roundedRectangle, CornerRadii::all(6), p + 0.1, card));
        lines->addWidget(new AppSkeleton(110, 12, SkeletonShape::roundedRectangle, CornerRadii::all(6), p + 0.2, card));
        row->addLayout(lines, 1);
        row->addWidget(new AppSkeleton(28, 28, SkeletonShape::circle, CornerRadii::all(14), p + 0.3, card));
        card->contentLayout()->addLayout(row);
        sv->addWidget(card, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, so the outlines stay at the top instead of spreading out.
    sv->addStretch(1);
    return skeleton;
}

// A stand-alone page with the header's frame around the same skeleton the list uses. It needs no
// repository or services, so it can be shown before those exist.
QWidget *qrCodesLoadingPage() {
    QiroHeaderLayout::Params p;
    p.config.title = QStringLiteral("کدهای QR");
    p.config.leadingType = QiroHeaderLeadingType::none;
    p.config.tabAlignment = QiroHeaderTabAlignment::right;
    p.config.toolbarHeight = 44;
    p.config.expandedHeight = 152;
    p.config.sectionKey = QStringLiteral("catalog");
    p.routePath = QStringLiteral("/qr-codes");
    p.spacing = 12;
    p.headerHeight = 160;
    // Less the two side margins of 16 given to the skeleton below, this leaves 1408, the cards'
    // own maximum width.
    p.maxWidth = 1440;
    p.bodyBuilder = [](QWidget *, double topInset) {
        // The header reports its height as a fraction while margins are whole pixels; rounding to
        // the nearest keeps the first row within half a pixel of it.
        QWidget *outline = qrCodesSkeleton(QMargins(16, int(std::lround(topInset)), 16, 80));
        outline->setObjectName(QStringLiteral("qr_codes_loading_skeleton"));
        return outline;
    };
    auto *page = new QiroHeaderLayout(std::move(p));
    page->setObjectName(QStringLiteral("qrCodesLoadingPage"));
    return page;
}

// The order matters here: the rights check first, then pages_, then the widgets that read it, and
// listChanged last, when the count line and the list exist.
QrCodesPage::QrCodesPage(QrCodesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("qr_codes_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto &context = d_.app.vendorContext().state();
    if (!context.canView(QStringLiteral("qr_codes"))) {
        auto *denied = new UnauthorizedPageView(QStringLiteral("کدهای QR"), [this] {
            if (Router *router = d_.app.router()) router->go(QStringLiteral("/dashboard"));
        });
        denied->setObjectName(QStringLiteral("qr_unauthorized"));
        outer->addWidget(denied);
        // Leaves before pages_ and the list widgets are made. Methods that can be called on this
        // page from outside have to allow for that, as hasMoreCodes and reload do.
        return;
    }
    // The fetch holds the repository rather than the page, so a request still running when the
    // page goes does not reach into it. The repository has to outlive the request.
    QrCodesRepository *repo = &d_.codes;
    // One page of the cloud's list, left to the key's scope and search; the
    // count stays the cloud's total.
    const PagedList<QrCode, QrListKey>::Fetch fetch = [repo](QrListKey key,
                                                             int page) -> QCoro::Task<PageAnswer<QrCode>> {
        const QrCodesBatchPage answer = co_await repo->list(page);
        QList<QrCode> kept;
        // The filter works on a page already received, so a page of 20 codes with 3 matches yields
        // 3 rows. The answer's meta is passed on unchanged, so paging still follows the cloud's
        // pages and not the rows kept.
        for (const QrCode &code : answer.codes)
            if (qrCodeMatches(code, key.filter, key.search)) kept << code;
        co_return PageAnswer<QrCode>{kept, answer.meta, false};
    };
    pages_ = std::make_unique<PagedList<QrCode, QrListKey>>(fetch, PageWithoutMeta::NoMore, key_);
    // A code whose delete (from its detail page) waits for its undo time stays out of sight.
    if (const PendingDeleteAction *pending = d_.app.undoDeleteManager().pendingAction();
        pending && pending->entityType == QLatin1String("qr_code") && !pending->isCommitted && !pending->isUndone) {
        // Remembered so that reload can lift the hiding once this delete is undone or is no longer
        // the pending one.
        pendingHidden_ = pending->entityId;
        pages_->hide(pendingHidden_);
    }
    connect(pages_.get(), &AsyncStateBase::changed, this, [this] { listChanged(); });
    // A code written or deleted anywhere in the app reloads this list.
    const QPointer<QrCodesPage> watcher(this);
    // The callback may be called after the page is gone, so it holds a QPointer and answers false
    // from then on.
    d_.codes.watchLists([watcher] {
        if (!watcher) return false;
        if (watcher->pages_) common::spawn(watcher->pages_->refresh(), QStringLiteral("qr list reload"));
        return true;
    });

    auto *header = new QWidget;
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    hv->setSpacing(AppSpacing::sm);
    auto *title = new QLabel(QStringLiteral("مدیریت کدهای QR"), header);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    auto *titleRow = new QHBoxLayout;
    // Narrow: the locations section's pages, this one marked.
    titleRow->addWidget(locationSidebarButton(
        QStringLiteral("/qr-codes"), [this] { return d_.app.router(); }, header));
    titleRow->addWidget(title, 1);
    hv->addLayout(titleRow);
    AppPageHeaderSearchBar::Params sp;
    sp.hintText = QStringLiteral("جستجو در کدهای QR...");
    sp.showFilterButton = true;
    sp.insets = QMargins(0, 0, 0, 0);
    sp.onFilterPressed = [this] {
        // The sheet is opened from a coroutine, which may start or resume when the page no longer
        // exists; the pointer is tested before it is used as the sheet's parent.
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
        // The captures of a coroutine lambda live in the lambda object, not in the coroutine's
        // frame. The callable itself is handed over instead of the task from calling it here,
        // because `open` ends with this handler.
        common::spawn(open, QStringLiteral("qr filter sheet"));
    };
    searchBar_ = new AppPageHeaderSearchBar(std::move(sp), header);
    searchBar_->setObjectName(QStringLiteral("qr_search_bar"));
    search_ = searchBar_->field();
    search_->setObjectName(QStringLiteral("qr_search"));
    if (QWidget *filter = searchBar_->filterButton()) filter->setObjectName(QStringLiteral("qr_filter_sheet"));
    hv->addWidget(searchBar_);
    // Every change of the text, typed or cleared, is a new key at once.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The change is made on a copy. setKey compares it with key_ and does nothing when they
        // are equal, so editing key_ in place would leave the list on the old query.
        QrListKey key = key_;
        key.search = text;
        setKey(std::move(key));
    });

    // The scope chips under the search bar.
    filterChips_ = new ChipRow(QStringLiteral("qr_filter"), 16);
    const std::tuple<QString, QString, AppIcon> scopes[] = {
        {QStringLiteral("all"), QStringLiteral("همه"), AppIcon::qrCode},
        {QStringLiteral("venue"), QStringLiteral("مجموعه"), AppIcon::storefront},
        {QStringLiteral("branch"), QStringLiteral("شعبه‌ها"), AppIcon::restaurantMenu},
        {QStringLiteral("table_group"), QStringLiteral("بخش‌ها"), AppIcon::eventSeat},
        {QStringLiteral("table"), QStringLiteral("میزها"), AppIcon::dinnerDining}};
    for (const auto &[value, label, icon] : scopes) {
        auto *chip = new AppSelectableChip(label, value == key_.filter);
        // The name does more than label the chip: setFilterType rebuilds it from the type to find
        // which chip to mark. The prefix must stay the same in both places.
        chip->setObjectName(QStringLiteral("qr_filter_") + value);
        chip->setIcon(icon);
        // A copy for the handler, which runs long after the loop's own variable has ended.
        const QString type = value;
        // Choosing the chosen chip again, or letting it go, changes nothing.
        chip->setOnSelected([this, type](bool on) {
            if (on) setFilterType(type);
        });
        filterChips_->addChip(chip);
    }
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("qr_status"));
    status_->setWordWrap(true);
    status_->setContentsMargins(AppSpacing::insets(AppSpacing::lg, 0));
    status_->hide();
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("qr_count"));

    // Read once while the page is built; a right that changes later does not add or remove the
    // empty view's button or the speed dial.
    const bool manage = context.canManage(QStringLiteral("qr_codes"));
    const QPointer<QrCodesPage> self(this);
    PagedListPage::Params lp;
    lp.name = QStringLiteral("qr_list");
    lp.header = header;
    lp.above = {filterChips_, status_};
    lp.rowsHeader = count_;
    lp.errorTitle = QStringLiteral("خطا در دریافت کدهای QR");
    lp.emptyTitle = QStringLiteral("کد QR یافت نشد");
    lp.emptyDescription = QStringLiteral("هنوز کد QR ثبت نشده است یا با فیلتر مطابقت ندارد.");
    lp.emptyIcon = AppIcon::grid;
    // Those who may only view get the empty text without a button.
    if (manage) {
        lp.emptyActionLabel = QStringLiteral("QR جدید");
        lp.onEmptyAction = [self] {
            if (self) self->openNewForm();
        };
    }
    // No margins here, unlike the loading page.
    lp.loadingView = qrCodesSkeleton(QMargins());
    const auto retry = [self] {
        if (self) common::spawn(self->reload(), QStringLiteral("qr codes"));
    };
    auto *offline = new AppOfflineIndicator(retry, QStringLiteral("عدم اتصال به اینترنت"),
                                            QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."));
    offline->setObjectName(QStringLiteral("qr_list_offline"));
    lp.offlineView = offline;
    AppServices *app = &d_.app;
    // Asked afresh at each call rather than stored, and the connection below calls sync when the
    // connection state changes, so the offline view can come and go without a reload.
    lp.offline = [app] { return app->cloud().isOffline().value(); };
    lp.refresh = [self]() -> QCoro::Task<void> {
        if (self) co_await self->reload();
    };
    lp.reserveBottomNavigation = true;
    PagedListPage::Rows<QrCode> rows;
    // Uses `this` directly because the list is this page's child and does not outlive it.
    rows.create = [this](const QrCode &code) { return newCard(code); };
    // Compares the whole JSON rather than the id: a code whose name or status changed has the same
    // id but no longer counts as the same row.
    rows.same = [](const QrCode &a, const QrCode &b) { return a.toJson() == b.toJson(); };
    list_ = new PagedListPage(std::move(lp), *pages_, std::move(rows), this);
    // The shell's floating buttons (the speed dial, the assistant's) stand over the list's end,
    // above the room kept for the bottom bar: the last card's chips scroll clear of them.
    list_->setBottomSpace(SpeedDialFab::kSize + AppSpacing::xl);
    outer->addWidget(list_);
    connect(&d_.app.cloud().isOffline(), &StateBase::changed, list_, [this] { list_->sync(); });

    // The adds and the sheets: the shell's speed dial, for those who may manage.
    if (manage) {
        // Builds one dial option. `run` receives the page as a reference, which is sound because
        // onTap calls it only after the pointer test.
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
             option(NavGlyph::qrScanner, QStringLiteral("اتصال کد QR فیزیکی"), [](QrCodesPage &p) { p.openClaim(); }),
             option(NavGlyph::palette, QStringLiteral("طراحی قالب QR"), [](QrCodesPage &p) { p.openStudio(); }),
             option(NavGlyph::print, QStringLiteral("چاپ و خروجی گروهی"), [](QrCodesPage &p) { p.openBatchExport(); })},
            std::nullopt, this);
        dial_->setObjectName(QStringLiteral("qr_speed_dial"));
    }
    // Brings codes_ and the count line in step with the state pages_ already has, without waiting
    // for its next change signal.
    listChanged();
}

// Destroying the unique_ptr in pages_ needs the complete PagedList type, which this file includes.
QrCodesPage::~QrCodesPage() = default;

// False also on the refused page, where pages_ was not made.
bool QrCodesPage::hasMoreCodes() const { return pages_ && pages_->hasMore(); }

// Runs at every change of pages_: it copies the loaded rows into codes_, writes the count,
// announces a finished load and, if needed, asks for the next page.
void QrCodesPage::listChanged() {
    // Emptied first, so codes_ holds nothing while no page is loaded, instead of the rows of an
    // earlier state.
    codes_.clear();
    if (const PaginatedState<QrCode> *state = pages_->valueOrNull())
        codes_.assign(state->items.begin(), state->items.end());
    // The cloud's total, pages not loaded yet and codes the key leaves out included.
    const ListCount total = pages_->count();
    // With 45 codes in the cloud and 3 matching the search, the line still says 45.
    count_->setText(common::toPersianDigits(QStringLiteral("%1 کد QR").arg(total.value)));
    // Sent whenever a change leaves a value and no load running, so a listener can hear it more
    // than once.
    if (pages_->valueOrNull() && !pages_->isLoading()) emit loaded();
    // The scope and search filter each page here: a page with no match of
    // its own is no "none found" while later pages follow, so read on.
    const PaginatedState<QrCode> *state = pages_->valueOrNull();
    // With the "table" chip on and a first page of venue codes only, there are no rows but more
    // pages, so page 2 is asked for, and so on until a row matches or the pages end. The error
    // test stops a failing page from being requested again and again. The call is queued so that
    // the new load does not start inside the signal that reported the last one.
    if (state && state->items.isEmpty() && state->hasMore && !state->isLoadingMore && !pages_->isLoading() &&
        !pages_->error())
        QMetaObject::invokeMethod(
            this, [this] { common::spawn(loadMore(), QStringLiteral("qr codes next page")); }, Qt::QueuedConnection);
}

// The one way to change scope or search. An equal key returns early, so setting the same text
// again costs no request.
void QrCodesPage::setKey(QrListKey key) {
    if (key == key_) return;
    key_ = std::move(key);
    // Only the scope is counted on the filter button, as 1 or 0; search text alone does not mark
    // it as active.
    searchBar_->setFilterActive(key_.filter != QLatin1String("all"), key_.filter != QLatin1String("all") ? 1 : 0);
    common::spawn(pages_->setQuery(key_), QStringLiteral("qr codes key"));
}

// Fetches the next page and reports a failure on the page. The rows already loaded are not touched
// here.
QCoro::Task<void> QrCodesPage::loadMore() {
    QPointer<QrCodesPage> self(this);
    std::exception_ptr failure;
    try {
        co_await pages_->loadMore();
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on, so it is not shown to the user as a loading error.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been deleted during the wait, and report uses its widgets, so the pointer
    // is tested before anything else.
    if (self && failure)
        report(QStringLiteral("خطا در دریافت کدهای QR: ") + userMessage(failure, UserMessageDetail::firstField), true);
}

void QrCodesPage::openBatchExport() {
    // The page's batch uses the default design; the studio passes its own.
    const QPointer<QrCodesPage> self(this);
    // The line under the header then tells this export's outcome, not an earlier save's.
    const auto shown = [self](const QString &text, bool failed) {
        // An empty text leaves the line as it is. Unlike report, this raises no toast and does not
        // emit `finished`.
        if (!self || text.isEmpty()) return;
        self->status_->setText(text);
        self->status_->setVisible(true);
        self->status_->setStyleSheet(failed ? QStringLiteral("color:%1;").arg(AppTheme::of(self).colors.error.name())
                                            : QString());
    };
    common::spawn(showQrBatchExportDialog(this, QrBatchExportDeps{d_.codes, d_.app, d_.output}, QrConfig{}, shown),
                  QStringLiteral("qr batch export"));
}

// One outcome told in three ways: the line under the header, a toast and the `finished` signal,
// which is sent for success and failure alike. An empty text hides the line.
void QrCodesPage::report(const QString &text, bool failed) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
    // The empty sheet on success clears the red left by an earlier failure.
    status_->setStyleSheet(failed ? QStringLiteral("color:%1;").arg(AppTheme::of(this).status.danger.name())
                                  : QString());
    if (failed)
        d_.app.toastService().showError(this, QStringLiteral("کدهای QR"), text);
    else
        d_.app.toastService().showMinimal(this, text);
    emit finished(text);
}

// Loads the list again from the button, the pull or a finished sheet. A failure does not reach the
// caller as an exception; an abandoned wait does.
QCoro::Task<void> QrCodesPage::reload() {
    if (!pages_) co_return; // no view right: nothing to load
    QPointer<QrCodesPage> self(this);
    // Hiding lasts as long as the delete it belongs to. If code A was hidden and its delete is
    // undone, or the pending action is now for code B, A is released; if A's delete is still
    // pending, it stays hidden through the refresh.
    if (!pendingHidden_.isEmpty()) {
        const PendingDeleteAction *pending = d_.app.undoDeleteManager().pendingAction();
        if (!pending || pending->entityId != pendingHidden_ || pending->isUndone) {
            // Done before the refresh, so the rows that come back already include the released
            // code.
            pages_->unhide(pendingHidden_, false);
            pendingHidden_.clear();
        }
    }
    std::exception_ptr failure;
    try {
        co_await pages_->refresh();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // pages_ belongs to the page, so it must not be read once the page has been deleted during the
    // refresh.
    if (!self) co_return;
    // A failure can arrive in two ways, thrown by the refresh or kept in the list's state; looking
    // at both means neither goes unreported.
    if (!failure) failure = pages_->error();
    // With nothing loaded the list's own error view says it; over a shown
    // list the line and a toast do.
    if (failure && pages_->valueOrNull())
        report(QStringLiteral("خطا در دریافت کدهای QR: ") + userMessage(failure, UserMessageDetail::firstField), true);
}

// Builds the widget for one row. The handlers hold their own copy of the code, so they do not
// depend on the list's entry, which listChanged replaces.
QWidget *QrCodesPage::newCard(const QrCode &code) {
    auto *card = new QrCodeCard(code);
    card->setMaximumWidth(1408);
    const QPointer<QrCodesPage> self(this);
    card->onTap = [self, code] {
        if (self) self->openDetail(code);
    };
    // A refresh can delete this card between the press and the opening of the options, and the
    // overlay is shown on the card, so it has its own pointer beside the page's.
    const QPointer<QWidget> pressed(card);
    card->setOnMore([self, code, pressed] {
        // The first string of each option is what the overlay gives back; the comparisons below
        // must use the same "details" and "delete".
        const QList<QiroOverlayOption> options{
            {QStringLiteral("details"), AppIcon::infoOutline, QStringLiteral("نمایش جزئیات"), false},
            {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف کد QR"), true}};
        const std::function<QCoro::Task<void>()> run = [self, pressed, options, code]() -> QCoro::Task<void> {
            if (!self || !pressed) co_return;
            // The floating button would sit over the options; it steps aside while they are open.
            self->d_.app.fabVisibility().set(false);
            const std::optional<QVariant> chosen = co_await QiroCardOptionsOverlay::show(pressed, options);
            // Restored before the choice is looked at, so the floating button also returns when
            // the options are closed without choosing.
            if (self) self->d_.app.fabVisibility().set(true);
            // No value means that nothing was chosen.
            if (!self || !chosen) co_return;
            const QString what = chosen->toString();
            if (what == QLatin1String("details"))
                self->openDetail(code);
            else if (what == QLatin1String("delete"))
                self->deleteCode(code);
        };
        common::spawn(run, QStringLiteral("qr card options"));
    });
    return card;
}

// Opens the sheet that ties a printed code to a place, and returns it to the caller. A sheet that
// ends without a claim changes nothing here.
QrClaimSheet *QrCodesPage::openClaim() {
    auto *sheet = new QrClaimSheet(QrClaimDeps{d_.codes, d_.tables, d_.groups, d_.app});
    showQrSheetLayer(sheet, this);
    QPointer<QrCodesPage> self(this);
    connect(sheet, &QrClaimSheet::done, this, [self](bool claimed, const QrCode &code) {
        if (!self || !claimed) return;
        // The text is made now, while the signal's `code` reference is valid; the coroutine below
        // may run on after the signal has returned and carries only the finished text.
        const QString text = QStringLiteral("کد «%1» به %2 متصل شد.").arg(code.code, code.scopeDisplayName());
        const std::function<QCoro::Task<void>()> after = [self, text]() -> QCoro::Task<void> {
            if (!self) co_return;
            // The list is read again first, so the success message appears once the reload has
            // ended, not over the old rows.
            co_await self->reload();
            if (self) self->report(text);
        };
        common::spawn(after, QStringLiteral("qr claimed"));
    });
    return sheet;
}

void QrCodesPage::openStudio() {
    // Here "preview" stands in the path where the card's button puts a code's id. The change is
    // queued so that the dial's tap has returned before the route moves on.
    if (Router *router = d_.app.router())
        QMetaObject::invokeMethod(
            router, [router] { router->go(QStringLiteral("/qr-codes/preview/design")); }, Qt::QueuedConnection);
}

void QrCodesPage::setFilterType(const QString &type) {
    // Choosing the current scope again ends here, before the chips or the query are touched.
    if (type == key_.filter) return;
    // Selection is set on all the chips, not just the new one, so that exactly one stays marked:
    // going to "table" also clears "all".
    for (QWidget *w : filterChips_->chips())
        if (auto *chip = qobject_cast<AppSelectableChip *>(w))
            chip->setSelected(chip->objectName() == QStringLiteral("qr_filter_") + type);
    QrListKey key = key_;
    key.filter = type;
    setKey(std::move(key));
}

void QrCodesPage::openNewForm() {
    QPointer<QrCodesPage> self(this);
    // std::nullopt in the place of a code opens the form for a new one; openEditForm passes the
    // code there instead. The list is reloaded only when the form reports a save.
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

void QrCodesPage::openDetail(const QrCode &code) {
    const QPointer<QrCodesPage> self(this);
    // Gathered before the coroutine starts and captured by value with the code, so opening the
    // sheet does not depend on the caller's reference still being valid.
    const QrDetailDeps deps{d_.codes, d_.tables, d_.groups, d_.app, d_.output};
    const std::function<QCoro::Task<void>()> run = [self, deps, code]() -> QCoro::Task<void> {
        if (!self) co_return;
        // The sheet gives back what was chosen in it. An empty optional does not equal "edit", so
        // closing it leads nowhere further.
        const std::optional<QString> chosen = co_await showQrCodeDetailSheet(self, deps, code);
        // The edit form of the list's copy of the code.
        if (self && chosen == QStringLiteral("edit")) self->openEditForm(code);
    };
    common::spawn(run, QStringLiteral("qr detail sheet"));
}

void QrCodesPage::deleteCode(const QrCode &code) {
    // The card's options offer the delete without looking at rights; this is where it is decided,
    // from the rights as they are at the tap.
    if (!d_.app.vendorContext().state().canManage(QStringLiteral("qr_codes"))) return;
    const QPointer<QrCodesPage> self(this);
    const std::function<QCoro::Task<void>()> run = [self, code]() -> QCoro::Task<void> {
        if (!self) co_return;
        const bool confirmed = co_await QiroConfirmBottomSheet::show(
            self, QStringLiteral("حذف"), QStringLiteral("آیا از حذف \"%1\" اطمینان دارید؟").arg(code.name),
            QStringLiteral("حذف کد QR"), QStringLiteral("انصراف"), true);
        // Both the page and the answer are tested after the wait, as either a closed page or a
        // refusal ends the delete with nothing scheduled.
        if (!self || !confirmed) co_return;
        // The commit may run after this page has gone, so it is given the repository, the id and
        // the registry, and not the page. Those objects must outlive the undo time.
        QrCodesRepository *codes = &self->d_.codes;
        const QString id = code.id;
        DeleteWithUndo request;
        request.entityId = id;
        request.entityName = code.name;
        // The constructor looks for this same word when it decides whether a pending delete
        // concerns this list; the two must match, or the code would reappear on a new page during
        // its undo time.
        request.entityType = QStringLiteral("qr_code");
        CacheInvalidationRegistry *registry = &self->d_.app.cloud().cacheInvalidation();
        request.commit = [codes, id, registry]() -> QCoro::Task<void> {
            // The removal comes first: if it throws, the invalidation is skipped and other views
            // keep a code that still exists.
            co_await codes->remove(id);
            AppCacheInvalidationRef(*registry).invalidateQrCodes(id);
        };
        // Hands over pages_ together with the request, so the undo helper can work on this list's
        // rows. The delete itself is in `commit` and is not run here.
        scheduleDeleteWithUndo(&self->d_.app.undoDeleteManager(), self, *self->pages_, std::move(request));
    };
    common::spawn(run, QStringLiteral("qr delete"));
}

} // namespace qiro::app::qr
