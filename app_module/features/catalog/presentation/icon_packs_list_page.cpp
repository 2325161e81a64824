/*
 * Builds the icon packs page: a search field, three filter chips, a count line and a list with one
 * card per pack, plus the sheets and dialogs for details, upload, creation and deletion. The packs
 * come from a shared state; filter_ and query_ only narrow what is shown, through
 * visibleIconPacks. A change of either calls render(), which syncs the list, and the list's synced
 * signal leads to showSynced(), which sets the count line and the empty view and emits rendered.
 * After a successful change the page calls refresh() to load the packs again and then shows a
 * toast. Its coroutines hold a QPointer to the page, since it may be destroyed while they wait.
 */
#include "features/catalog/presentation/icon_packs_list_page.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/icon_tile.h"
#include "features/catalog/presentation/icon_upload_sheet.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app::catalog {

namespace {

const QString kTitle = QStringLiteral("بسته‌های آیکون");
const QString kRoute = QStringLiteral("/catalog/icon-packs");

// Wrapping is on from the start, so a long text grows in height instead of pushing its row wider.
// A caller that needs a single line turns it off afterwards, as the details sheet does for its
// values.
ThemedLabel *label(const QString &text, int size, int weight, ThemedLabel::ColorRole color = roles::onSurface) {
    auto *l = new ThemedLabel(text, AppTypography::font(size, weight), color);
    l->setWordWrap(true);
    return l;
}

// A rounded pill with a short text ("۴ آیکون").
class Pill : public QWidget {
public:
    explicit Pill(const QString &text) : text_(text) {
        setFixedHeight(22);
        // Measured with the same font that paintEvent draws with, so the two must change together.
        // The extra 16 leaves 8 pixels on each side of the centred text: a text 30 pixels wide
        // gives a minimum width of 46.
        setMinimumWidth(QFontMetrics(AppTypography::font(11, 600)).horizontalAdvance(text) + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.surfaceContainerHigh);
        // Half the height as radius makes the ends full half circles: 11 for the fixed height of
        // 22.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(t.colors.onSurfaceVariant);
        p.setFont(AppTypography::font(11, 600));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// A one-pixel line in the theme's divider colour.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const ThemeData &t = AppTheme::of(this);
        // A theme may leave its divider colour unset; the line then falls back to the outline
        // colour instead of being painted with an invalid one.
        p.fillRect(rect(), t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant);
    }
};

// The placeholder cards: a title bar, two pills and eight tiles each.
QWidget *iconPacksSkeleton(int topInset) {
    // topInset is added to the usual top margin; both callers in this file pass 0 because their
    // own layouts already place the group.
    auto *group = new AppSkeletonGroup;
    group->setObjectName(QStringLiteral("iconPacksSkeleton"));
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, topInset + AppSpacing::md, 0,
                            48); // 48: room under the last pack for the floating button
    col->setSpacing(AppSpacing::md);
    for (int c = 0; c < 2; ++c) {
        // The card margins here and the grid argument below are the ones packCard uses, so the
        // real cards take over the same layout when the packs arrive.
        auto *card = new AppCard(nullptr, QMargins(12, 12, 12, 12));
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::sm);
        row->addWidget(new AppSkeleton(140, 20));
        row->addWidget(new AppSkeleton(50, 20, SkeletonShape::roundedRectangle, CornerRadii::all(10)));
        row->addStretch(1);
        row->addWidget(new AppSkeleton(60, 20, SkeletonShape::roundedRectangle, CornerRadii::all(10)));
        card->contentLayout()->addLayout(row);
        card->contentLayout()->addSpacing(12);
        auto *grid = new IconTileGrid(90);
        for (int i = 0; i < 8; ++i)
            grid->addTile(AppIconTile::skeleton());
        card->contentLayout()->addWidget(grid);
        col->addWidget(card);
    }
    // Takes up the spare height, so the two cards stay at the top instead of being spread over the
    // page.
    col->addStretch(1);
    return group;
}

// The dialog of a new pack: one name field, "انصراف" and "ایجاد بسته".
class CreatePackDialog : public QWidget {
public:
    // `create` answers the failure's text, empty on success.
    explicit CreatePackDialog(std::function<QCoro::Task<QString>(QString)> create) : create_(std::move(create)) {
        setObjectName(QStringLiteral("iconPackCreateDialog"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(AppSpacing::xl, AppSpacing::xl, AppSpacing::xl, AppSpacing::lg);
        col->setSpacing(AppSpacing::lg);
        col->addWidget(label(QStringLiteral("ایجاد بسته آیکون جدید"), 16, 700));
        name_ = new AppTextField;
        name_->setObjectName(QStringLiteral("iconPackCreateName"));
        name_->setLabel(QStringLiteral("نام بسته"));
        name_->setHint(QStringLiteral("مثال: آیکون‌های منو اختصاصی"));
        name_->setAutofocus(true); // a name typed at once lands in the field
        col->addWidget(name_);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::text);
        cancel->setObjectName(QStringLiteral("iconPackCreateCancel"));
        cancel->setOnPressed([this] {
            // The route is looked up when the button is pressed, not in the constructor, because
            // the dialog is built before the route that hosts it. The false tells
            // openCreatePackDialog that nothing was created.
            if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(false));
        });
        row->addWidget(cancel);
        auto *createButton = new AppButton(QStringLiteral("ایجاد بسته"), AppButtonType::primary);
        createButton->setObjectName(QStringLiteral("iconPackCreateSubmit"));
        createButton->setOnPressed([this] { common::spawn(submit(), QStringLiteral("icon pack create")); });
        row->addWidget(createButton);
        col->addLayout(row);
    }
    AppTextField *nameField() const { return name_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        p.setPen(Qt::NoPen);
        // The widget paints its own rounded background, with the plain surface colour where the
        // theme sets no dialog colour.
        p.setBrush(t.dialogBackground.isValid() ? t.dialogBackground : t.colors.surface);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }

private:
    // Checks the name, runs create_ and closes the dialog only on success. After a failure the
    // dialog stays open with the typed name in place, so the user can submit again.
    QCoro::Task<void> submit() {
        // Trimming comes before the check, so a name made of spaces alone counts as empty, and the
        // name that is sent has no blanks at its ends.
        const QString name = name_->text().trimmed();
        if (name.isEmpty()) {
            name_->setErrorText(QStringLiteral("نام بسته الزامی است"));
            co_return;
        }
        // Clears the message of an earlier empty attempt before the request starts.
        name_->setErrorText(std::nullopt);
        QPointer<CreatePackDialog> self(this);
        // The copy lives in the coroutine's frame. create_ is destroyed with the dialog, and the
        // running task still needs its callable and captures if the dialog closes during the wait.
        const std::function<QCoro::Task<QString>(QString)> create = create_;
        const QString failure = co_await create(name);
        // Must come before any use of a member or of this: the dialog may have been closed while
        // the request ran. The pack may exist by then, but nothing is left here to report it.
        if (!self) co_return;
        if (!failure.isEmpty()) {
            QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("خطا در ایجاد بسته: ") + failure);
            co_return;
        }
        // The true is what openCreatePackDialog waits for before it reloads the packs and shows
        // the success toast.
        if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(true));
    }
    std::function<QCoro::Task<QString>(QString)> create_;
    AppTextField *name_;
};

} // namespace

// Needs neither a page context nor the packs state, so it can stand in before either is available.
// Its outer margins equal those of the list page, which keeps the title and cards from shifting
// when that page takes its place.
IconPacksLoadingPage::IconPacksLoadingPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("iconPacksLoadingPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    outer->setSpacing(0);
    auto *title = parts::heading(kTitle, 20, this);
    title->setObjectName(QStringLiteral("iconPacksLoadingTitle"));
    title->setMinimumHeight(48);
    outer->addWidget(title);
    outer->addWidget(iconPacksSkeleton(0), 1);
}

// The order matters. count_ and emptyBox_ must exist before list_, which receives both, and the
// synced signal must be connected before the closing render() asks for the first sync.
IconPacksListPage::IconPacksListPage(CatalogPageContext ctx, QWidget *parent) : QWidget(parent), ctx_(std::move(ctx)) {
    setObjectName(QStringLiteral("icon_packs_list_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    outer->setSpacing(AppSpacing::md);
    // Without the right to view, the page holds this notice alone. The early return skips the
    // list, the search and the view tracking, and render() tests list_ because of this case.
    if (!ctx_.canView()) {
        outer->addWidget(new UnauthorizedPageView(kTitle));
        return;
    }
    // Uploading and a new pack are the speed dial's actions, for a role that manages the menus.
    if (ctx_.speedDial && ctx_.canManage()) {
        QList<SpeedDialOption> options;
        options << SpeedDialOption{NavGlyph::addPhoto, QStringLiteral("بارگذاری آیکون جدید"),
                                   [this] { common::spawn(openUploadSheet(), QStringLiteral("icon upload")); }};
        options << SpeedDialOption{NavGlyph::newFolder, QStringLiteral("ایجاد بسته جدید"), [this] {
                                       common::spawn(openCreatePackDialog(), QStringLiteral("icon pack dialog"));
                                   }};
        auto *dial = SpeedDialRegistrar::options(*ctx_.speedDial, options, std::nullopt, this);
        dial->setObjectName(QStringLiteral("iconPacksSpeedDial"));
    }
    outer->addWidget(catalogPageHeader(ctx_, kTitle, kRoute, {}, true));
    search_ = new AppTextField;
    search_->setObjectName(QStringLiteral("iconPacksSearch"));
    search_->setHint(QStringLiteral("جستجو در آیکون‌ها و بسته‌ها..."));
    search_->setPrefixIcon(AppIcon::search);
    outer->addWidget(search_);
    chips_ = new QWidget;
    chips_->setFixedHeight(40);
    auto *chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(AppSpacing::sm);
    const QList<std::pair<IconPackFilter, QString>> filters = {{IconPackFilter::all, QStringLiteral("همه")},
                                                               {IconPackFilter::system, QStringLiteral("عمومی")},
                                                               {IconPackFilter::custom, QStringLiteral("اختصاصی من")}};
    for (const auto &[value, text] : filters) {
        auto *chip = new AppSelectableChip(text, value == filter_);
        // setFilter() rebuilds this same name to find the chip to select, so the two patterns must
        // stay equal.
        chip->setObjectName(QStringLiteral("iconPacksFilter_%1").arg(int(value)));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const IconPackFilter v = value;
        // The chip's own flag is ignored. A tap on the chip that is already selected sets the same
        // filter again and marks it selected once more, so the page never ends up without a
        // filter.
        chip->setOnSelected([this, v](bool) { setFilter(v); });
        chipRow->addWidget(chip);
    }
    // Takes the spare width, so the fixed-size chips stay together at the start of the row.
    chipRow->addStretch(1);
    outer->addWidget(chips_);
    count_ = label(QString(), 13, 600, roles::onSurfaceVariant);
    count_->setObjectName(QStringLiteral("iconPacksCount"));
    // Mirrors the loaded list: one bar where the count line will be, then the placeholder cards.
    auto *loading = new QWidget;
    auto *lv = new QVBoxLayout(loading);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(AppSpacing::md);
    lv->addWidget(new AppSkeleton(130, 16));
    lv->addWidget(iconPacksSkeleton(0), 1);
    // The list keeps this one box as its empty view. It starts out blank, and showSynced() swaps
    // the content inside it without the list having to know.
    emptyBox_ = new QWidget;
    emptyBox_->setObjectName(QStringLiteral("iconPacksEmptyBox"));
    new QVBoxLayout(emptyBox_);
    emptyBox_->layout()->setContentsMargins(0, 0, 0, 0);

    PagedListPage::Params lp;
    lp.name = QStringLiteral("iconPacks");
    lp.rowsHeader = count_;
    lp.loadingView = loading;
    lp.emptyContent = emptyBox_;
    lp.moreLabel = QString();
    lp.spacing = AppSpacing::md;
    lp.margins = QMargins(0, 0, 0, 0);
    // A push past the list's top (or F5) loads the packs again; the list stays until they come.
    lp.refresh = [this]() -> QCoro::Task<void> {
        // The task ends as soon as the reload has been requested; it does not wait for the packs
        // to arrive.
        refresh();
        co_return;
    };
    PagedListPage::Rows<IconPack> rows;
    rows.create = [this](const IconPack &pack) { return packCard(pack, ctx_.canManage()); };
    // Narrows the full list to the rows shown. The filter, query and last argument must be the
    // ones showSynced() and visiblePacks() use, or the count line would disagree with the cards
    // below it. The conversions are there because visibleIconPacks works on std::vector and the
    // list on QList.
    rows.listed = [this](const QList<IconPack> &all) {
        const auto visible = visibleIconPacks(std::vector<IconPack>(all.begin(), all.end()), filter_, query_, true);
        return QList<IconPack>(visible.begin(), visible.end());
    };
    list_ = new PagedListPage(std::move(lp), ctx_.catalog.iconPacks().packs(), std::move(rows), this);
    list_->scaffold()->scrollArea()->setObjectName(QStringLiteral("iconPacksScroll"));
    list_->scaffold()->refreshIndicator()->setObjectName(QStringLiteral("iconPacksRefresh"));
    // The last card clears the narrow window's bottom bar, which floats over the
    // page's end, and the speed dial's button where the page has one.
    const bool withDial = ctx_.speedDial && ctx_.canManage();
    const auto keepEndClear = [this, withDial] {
        list_->setBottomSpace(int(QiroBottomNavigation::scrollableBottomPadding(this, withDial)));
    };
    // Run once for the present size, then again through the watch below whenever the window is
    // resized, since the padding is worked out from the page's current surroundings.
    keepEndClear();
    new WindowResizeWatch(this, keepEndClear);
    outer->addWidget(list_, 1);
    connect(list_, &PagedListPage::synced, this, [this] { showSynced(); });

    connect(search_->controller(), &AppTextController::textChanged, this, [this](const QString &t) { setQuery(t); });
    // The first sync, placed after the connections so that its signal finds showSynced()
    // listening.
    render();
    // The tracker is optional. A visit that ended at the unauthorized notice does not get this far
    // and is not counted as a view.
    if (ctx_.tracker) ctx_.tracker->trackView(QStringLiteral("icon_packs_list"), QStringLiteral("catalog"));
}

IconPacksListPage::~IconPacksListPage() { *alive_ = false; }

// Serves the pull gesture and every successful change made from this page. A state that has
// already started is invalidated; one that never started has nothing to invalidate, so it gets its
// first load instead.
void IconPacksListPage::refresh() {
    IconPacksState &packs = ctx_.catalog.iconPacks().packs();
    if (packs.wasStarted())
        packs.invalidate();
    else
        packs.ensureLoaded();
}

void IconPacksListPage::setQuery(const QString &query) {
    // An unchanged text needs no new sync of the list.
    if (query == query_) return;
    query_ = query;
    render();
}

// Goes over all the chips, not just the tapped one, so the chip selected before is switched off
// and exactly the one named after the filter stays on.
void IconPacksListPage::setFilter(IconPackFilter filter) {
    filter_ = filter;
    const auto chips = chips_->findChildren<AppSelectableChip *>();
    for (auto *chip : chips)
        chip->setSelected(chip->objectName() == QStringLiteral("iconPacksFilter_%1").arg(int(filter)));
    render();
}

// Gives an empty result both while no packs are loaded and when nothing matches. A caller that
// must tell the two apart has to ask valueOrNull() itself, as showSynced() does.
std::vector<IconPack> IconPacksListPage::visiblePacks() const {
    const auto *list = ctx_.catalog.iconPacks().packs().valueOrNull();
    if (!list) return {};
    return visibleIconPacks(*list, filter_, query_, true);
}

// Sums displayedIconCount over the given packs: two packs with 4 and 7 icons read "۲ بسته · ۱۱
// آیکون". It takes the list as an argument so that showSynced() can reuse the one it has already
// narrowed.
QString IconPacksListPage::countLine(const std::vector<IconPack> &visible) {
    int icons = 0;
    for (const auto &p : visible)
        icons += displayedIconCount(p);
    return QStringLiteral("%1 بسته · %2 آیکون")
        .arg(common::toPersianDigits(int(visible.size())), common::toPersianDigits(icons));
}

QString IconPacksListPage::countText() const { return countLine(visiblePacks()); }

// Draws nothing itself: the list syncs its rows and its synced signal then brings showSynced().
// list_ is missing when the user may not view the page.
void IconPacksListPage::render() {
    if (list_) list_->sync();
}

// Brings the count line and the empty view in step with the rows just synced. Each way out emits
// rendered(), so a listener hears of every pass, including those that changed nothing.
void IconPacksListPage::showSynced() {
    const auto *list = ctx_.catalog.iconPacks().packs().valueOrNull();
    // No packs yet: the count and the empty view stay as they are, because an empty message now
    // would claim there are no packs while they may still be loading.
    if (!list) {
        emit rendered();
        return;
    }
    const bool manage = ctx_.canManage();
    const auto visible = visibleIconPacks(*list, filter_, query_, true);
    count_->setText(countLine(visible));
    // The empty view for what left the list empty; built again only when that changes.
    const QString kind = visible.empty() ? QString::number(int(filter_)) + QString::number(manage) + query_ : QString();
    // The key joins the filter's number, the manage flag as 0 or 1, and the query: filter 2, a
    // manager and the query "tea" give "21tea". When packs are visible, emptyShown_ keeps its old
    // key and the old view stays in the box, so coming back to the same empty search reuses it.
    if (!visible.empty() || kind == emptyShown_) {
        emit rendered();
        return;
    }
    emptyShown_ = kind;
    // The previous message must go first, or the new one would be stacked below it.
    clearLayout(emptyBox_->layout());
    {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("iconPacksEmpty"));
        auto *el = new QVBoxLayout(empty);
        el->setSpacing(AppSpacing::sm);
        el->addStretch(1);
        auto *glyph = new IconGlyph(int(AppIcon::collection), 56);
        glyph->setObjectName(QStringLiteral("iconPacksEmptyIcon"));
        el->addWidget(glyph, 0, Qt::AlignHCenter);
        // A query decides the title ahead of the filter. Only with no query does the custom filter
        // get its own wording, and the other two filters share the last one.
        const QString title =
            !query_.isEmpty() ? QStringLiteral("هیچ آیکونی با عبارت «%1» یافت نشد.").arg(query_)
            : filter_ == IconPackFilter::custom
                ? QStringLiteral("هنوز آیکون اختصاصی بارگذاری نکرده‌اید.")
                : QStringLiteral("هیچ بسته آیکونی موجود نیست.");
        auto *t = label(title, 15, 700);
        t->setObjectName(QStringLiteral("iconPacksEmptyTitle"));
        t->setAlignment(Qt::AlignCenter);
        el->addWidget(t);
        auto *sub = label(
            filter_ == IconPackFilter::custom
                ? QStringLiteral(
                      "می‌توانید آیکون‌های وکتور SVG یا تصاویر اختصاصی منوی خود را بارگذاری نمایید.")
                : QStringLiteral(
                      "برای مشاهده آیکون‌ها، فیلتر یا عبارت جستجو را تغییر دهید."),
            13, 400, roles::onSurfaceVariant);
        sub->setAlignment(Qt::AlignCenter);
        el->addWidget(sub);
        // The button needs the right to manage, which is why that flag is part of the key above: a
        // changed right rebuilds the view.
        if (filter_ == IconPackFilter::custom && manage) {
            auto *first = new AppButton(QStringLiteral("بارگذاری اولین آیکون اختصاصی"), AppButtonType::primary);
            first->setObjectName(QStringLiteral("iconPacksFirstUpload"));
            first->setOnPressed([this] { common::spawn(openUploadSheet(), QStringLiteral("icon upload")); });
            el->addSpacing(8);
            el->addWidget(first, 0, Qt::AlignHCenter);
        }
        // Against the single stretch at the top, this puts a third of the spare height above the
        // content and two thirds below: 300 spare pixels split into 100 and 200.
        el->addStretch(2);
        emptyBox_->layout()->addWidget(empty);
        empty->show(); // at once, not when the layout next runs
    }
    emit rendered();
}

// Builds the card from the query in force at this moment. The pill's number comes from
// displayedIconCount and the tiles from iconsMatching, so they are worked out separately. Editing
// controls need both a custom pack and the right to manage; a system pack gets none whatever the
// role.
QWidget *IconPacksListPage::packCard(const IconPack &pack, bool canManage) {
    const bool custom = isCustomPack(pack);
    auto *card = new AppCard(nullptr, QMargins(12, 12, 12, 12));
    card->setObjectName(QStringLiteral("iconPackCard_") + pack.id);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    auto *name = label(pack.name, 15, 700); // a long name wraps rather than being cut
    row->addWidget(name, 1);
    row->addWidget(new AppStatusChip(custom ? QStringLiteral("اختصاصی") : QStringLiteral("عمومی"),
                                     custom ? AppStatusChipType::info : AppStatusChipType::neutral));
    auto *pill = new Pill(common::toPersianDigits(displayedIconCount(pack)) + QStringLiteral(" آیکون"));
    pill->setObjectName(QStringLiteral("iconPackCount_") + pack.id);
    row->addWidget(pill);
    // A custom pack's own actions close its first row.
    if (custom && canManage) {
        auto *add = new AppButton(QStringLiteral("افزودن"), AppButtonType::text, AppIcon::add);
        add->setObjectName(QStringLiteral("iconPackAdd_") + pack.id);
        add->setLabelFont(AppTypography::font(13, 600));
        // The handlers run long after this call, when the pack reference may no longer be valid,
        // so they hold copies: here the id alone, below the whole pack.
        const QString id = pack.id;
        add->setOnPressed([this, id] { common::spawn(openUploadSheet(id), QStringLiteral("icon upload")); });
        row->addWidget(add);
        auto *remove =
            new AppIconButton(AppIcon::deleteOutline, 20, 36, [](const ThemeData &t) { return t.colors.error; });
        remove->setObjectName(QStringLiteral("iconPackDelete_") + pack.id);
        remove->setToolTip(QStringLiteral("حذف بسته"));
        const IconPack copy = pack;
        remove->setOnPressed(
            [this, copy] { common::spawn(confirmDeletePack(copy), QStringLiteral("icon pack delete")); });
        row->addWidget(remove);
    }
    card->contentLayout()->addLayout(row);
    if (pack.description && !pack.description->isEmpty()) {
        card->contentLayout()->addSpacing(4);
        card->contentLayout()->addWidget(label(*pack.description, 12, 400, roles::onSurfaceVariant));
    }
    card->contentLayout()->addSpacing(10);
    const auto icons = iconsMatching(pack, query_);
    // The two messages separate a pack with nothing in it from one whose icons do not match the
    // search. The card is returned without a grid in both cases.
    if (icons.empty()) {
        auto *none = label(query_.isEmpty() ? QStringLiteral("این بسته در حال حاضر خالی است.")
                                            : QStringLiteral("هیچ آیکونی در این بسته با عبارت جستجو مطابقت ندارد."),
                           12, 400, roles::onSurfaceVariant);
        none->setObjectName(QStringLiteral("iconPackNoIcons_") + pack.id);
        none->setAlignment(Qt::AlignCenter);
        card->contentLayout()->addWidget(none);
        return card;
    }
    auto *grid = new IconTileGrid(90);
    for (const IconItem &icon : icons) {
        AppIconTile::Params tp;
        tp.icon = icon;
        tp.isCustom = custom;
        tp.showName = true;
        tp.showTypeBadge = true;
        const IconPack copy = pack;
        // Every tile carries its own icon and pack, so the details sheet shows what was tapped
        // even if the packs are reloaded in between.
        tp.onTap = [this, icon, copy] { common::spawn(showIconDetails(icon, copy), QStringLiteral("icon details")); };
        // onDelete stays unset on all other tiles, so they carry no handler for a deletion.
        if (custom && canManage) {
            const QString id = pack.id;
            tp.onDelete = [this, id, icon] {
                common::spawn(deleteCustomIcon(id, icon), QStringLiteral("icon delete"));
            };
        }
        grid->addTile(new AppIconTile(std::move(tp)));
    }
    card->contentLayout()->addWidget(grid);
    return card;
}

// Shows the sheet, waits for its result and passes on to deleteCustomIcon() when the user asked
// for that. The icon and pack are taken by value because the coroutine goes on after the tile that
// started it may have been rebuilt.
QCoro::Task<void> IconPacksListPage::showIconDetails(IconItem icon, IconPack pack) {
    const bool custom = isCustomPack(pack);
    const bool manage = ctx_.canManage();
    QPointer<IconPacksListPage> self(this);
    // Captures copies and not the page, so building the sheet does not depend on any member.
    std::function<QWidget *()> builder = [icon, pack, custom, manage]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        // No tap or delete handler is set: here the tile is only a picture.
        AppIconTile::Params tp;
        tp.icon = icon;
        auto *tile = new AppIconTile(std::move(tp));
        tile->setFixedSize(88, 88);
        col->addWidget(tile, 0, Qt::AlignHCenter);
        auto *name = label(icon.name, 16, 700);
        name->setAlignment(Qt::AlignCenter);
        col->addWidget(name);
        auto *card = new AppCard(nullptr, QMargins(12, 8, 12, 8));
        const QList<std::pair<QString, QString>> rows = {
            {QStringLiteral("نوع فرمت"), icon.type.toUpper()},
            {QStringLiteral("بسته"), pack.name},
            {QStringLiteral("نوع مالکیت"), custom ? QStringLiteral("اختصاصی فروشگاه") : QStringLiteral("عمومی سیستم")}};
        for (int i = 0; i < rows.size(); ++i) {
            // Lines go between rows, not around them: three rows get two dividers.
            if (i > 0) {
                card->contentLayout()->addWidget(new Divider);
            }
            auto *r = new QHBoxLayout;
            r->setContentsMargins(AppSpacing::insets(0, AppSpacing::s));
            r->addWidget(label(rows[i].first, 13, 400, roles::onSurfaceVariant), 1);
            auto *v = label(rows[i].second, 13, 700);
            // Undoes the wrapping that label() turns on. The caption has the stretch and takes the
            // remaining width, while the value keeps to one line.
            v->setWordWrap(false);
            r->addWidget(v);
            card->contentLayout()->addLayout(r);
        }
        col->addWidget(card);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("مشخصات آیکون");
        p.body = body;
        if (custom && manage) {
            auto *footer = new QWidget;
            auto *fl = new QVBoxLayout(footer);
            fl->setContentsMargins(0, 0, 0, 0);
            auto *remove =
                new AppButton(QStringLiteral("حذف این آیکون"), AppButtonType::danger, AppIcon::deleteOutline);
            remove->setObjectName(QStringLiteral("iconDetailsDelete"));
            remove->setFullWidth(true);
            remove->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            fl->addWidget(remove);
            p.footer = footer;
        } else {
            p.showFooter = false;
        }
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("iconDetailsSheet"));
        // Wired up only now because the handler needs the sheet, which does not exist while the
        // footer is being built. Without the footer the lookup finds nothing and the step is
        // skipped.
        if (auto *remove = sheet->findChild<AppButton *>(QStringLiteral("iconDetailsDelete")))
            remove->setOnPressed([sheet] { sheet->closeWith(QVariant(QStringLiteral("delete"))); });
        return sheet;
    };
    const auto result = co_await QiroBottomSheet::show(this, builder);
    // A sheet that was dismissed gives no result, so that is tested before the value is read. Only
    // the word sent by the delete button leads further.
    if (!self || !result || result->toString() != u"delete") co_return;
    // The details sheet has closed by now, and deleteCustomIcon() still asks for confirmation, so
    // the button there does not delete by itself.
    co_await deleteCustomIcon(pack.id, icon);
}

// Reached from a tile's delete handler and from the details sheet. It asks first, sends the
// deletion, and reloads the packs only when that succeeded.
QCoro::Task<void> IconPacksListPage::deleteCustomIcon(QString packId, IconItem icon) {
    QPointer<IconPacksListPage> self(this);
    const bool confirmed = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("حذف"), QStringLiteral("آیا از حذف آیکون «%1» اطمینان دارید؟").arg(icon.name),
        QStringLiteral("حذف آیکون اختصاصی"), QStringLiteral("انصراف"), true);
    // The page is checked before ctx_ is touched on the next line, since it may have gone while
    // the question was open.
    if (!confirmed || !self) co_return;
    IconPackMutations &mutations = ctx_.catalog.iconPacks().mutations();
    // The exception is carried out of the catch block so that the check for a destroyed page comes
    // before either outcome is shown.
    std::exception_ptr failure;
    try {
        co_await mutations.deleteIcon(packId, icon.id);
    } catch (...) {
        failure = std::current_exception();
    }
    // A second check, because the request was another wait. If the page is gone the deletion has
    // still been sent; only the reload and the toast are dropped.
    if (!self) co_return;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در حذف آیکون: ") +
                                 userMessage(failure, QStringLiteral("خطای ناشناخته")));
        co_return;
    }
    refresh();
    QiroToast::showSuccess(this, QStringLiteral("آیکون با موفقیت حذف شد."), QStringLiteral("حذف شد"));
}

// Follows the same steps as deleteCustomIcon(), but for a whole pack, and the question warns that
// every icon inside goes too. The pack is passed by value because its name is needed for the
// question and its id again after the wait.
QCoro::Task<void> IconPacksListPage::confirmDeletePack(IconPack pack) {
    QPointer<IconPacksListPage> self(this);
    const bool confirmed = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("حذف بسته"),
        QStringLiteral(
            "آیا از حذف بسته «%1» و تمام آیکون‌های درون آن اطمینان دارید؟")
            .arg(pack.name),
        QStringLiteral("حذف بسته آیکون"), QStringLiteral("انصراف"), true);
    if (!confirmed || !self) co_return;
    IconPackMutations &mutations = ctx_.catalog.iconPacks().mutations();
    std::exception_ptr failure;
    try {
        co_await mutations.deleteIconPack(pack.id);
    } catch (...) {
        failure = std::current_exception();
    }
    // As with a single icon, nothing of the page may be used before this check.
    if (!self) co_return;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا"), this,
                             QStringLiteral("خطا در حذف بسته: ") +
                                 userMessage(failure, QStringLiteral("خطای ناشناخته")));
        co_return;
    }
    refresh();
    QiroToast::showSuccess(this, QStringLiteral("بسته آیکون با موفقیت حذف شد."), QStringLiteral("حذف شد"));
}

// packId is set when the upload starts from a custom pack's own add button; the speed dial and the
// empty view name no pack.
QCoro::Task<void> IconPacksListPage::openUploadSheet(std::optional<QString> packId) {
    QPointer<IconPacksListPage> self(this);
    const auto icon = co_await UploadIconBottomSheet::show(this, ctx_, packId);
    // No icon came back, so there is nothing new to load or announce.
    if (!icon || !self) co_return;
    refresh();
    QiroToast::showSuccess(this, QStringLiteral("آیکون «%1» با موفقیت افزوده شد.").arg(icon->name),
                           QStringLiteral("بارگذاری شد"));
}

QCoro::Task<void> IconPacksListPage::openCreatePackDialog() {
    QPointer<IconPacksListPage> self(this);
    // The callable below captures this pointer and not the page, so a request under way does not
    // reach into a page that has been destroyed. The mutations object itself must outlive the
    // request.
    IconPackMutations *mutations = &ctx_.catalog.iconPacks().mutations();
    // Turns an exception into the text the dialog expects: empty for success, otherwise a message
    // for the user. The dialog therefore needs no error handling of its own.
    auto *dialog = new CreatePackDialog([mutations](QString name) -> QCoro::Task<QString> {
        // Taken from the clock and not from the name, so two packs with the same name still get
        // different slugs unless they are made within the same millisecond. At 1700000000000 ms
        // the slug is "pack-1700000000000".
        const std::optional<QString> slug =
            QStringLiteral("pack-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        std::exception_ptr failure;
        try {
            co_await mutations->createIconPack(name, slug);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) co_return QString();
        co_return userMessage(failure, QStringLiteral("خطای ناشناخته"));
    });
    // The route is hosted by the whole window, so the dialog is not confined to the page's area.
    QWidget *host = window();
    QiroModalOptions o;
    o.presentation = QiroModalPresentation::dialog;
    o.dialogMaxWidth = 420;
    auto *route = new QiroModalRoute(host, dialog, o);
    const auto result = co_await route->result();
    // Only a true from the dialog's submit() goes on. Cancel answers false, and a missing result
    // is treated the same way, so neither causes a reload.
    if (!self || !result || !result->toBool()) co_return;
    refresh();
    QiroToast::showSuccess(this, QStringLiteral("بسته آیکون جدید با موفقیت ایجاد شد."),
                           QStringLiteral("بسته ایجاد شد"));
}

} // namespace qiro::app::catalog
