/*
 * Shows a vendor's venues as searchable, filterable cards and starts what can be done with them:
 * add, edit, options, menu preview, filter sheet and trash. The search text, the sheet's filter
 * and the type chip are the page's own state; a change to them leads to render(), which syncs the
 * paged list, and the list's synced signal then runs showSynced() to bring chips, filter badge,
 * count line and empty view into step. Sheets and overlays are coroutines that hold the page
 * weakly across their waits. Edits and the trash end in refresh(), which drops cached answers
 * before the list is read again.
 */
#include "features/venues/presentation/venues_list_page.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/network_online_notifier.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/venue_appearance_page.h"
#include "features/venues/presentation/venue_domain_gateway_sheet.h"
#include "features/venues/presentation/venue_form_page.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/state/venue_appearance_state.h"
#include "features/venues/state/venue_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/url_utils.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QDesktopServices>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// Router and path are taken by value because this coroutine is spawned and runs on after its
// caller returned; the weak pointer turns the push into a no-op when the router is gone by then.
QCoro::Task<void> pushRoute(QPointer<Router> router, QString path) {
    if (router) co_await router->push(path);
}

// Asks for the router at the moment of the tap, not when the card is made, and does nothing when
// there is no getter or it gives null. The path carries no venue id, so the branches page opens
// the same way from any card.
void pushBranches(const VenuePageContext &ctx) {
    if (auto *r = ctx.router ? ctx.router() : nullptr)
        common::spawn(pushRoute(r, QStringLiteral("/branches")), QStringLiteral("open branches"));
}

} // namespace

// Builds the fixed parts once; what depends on the venues is filled in later through render(). The
// order matters at the end: the list is made, synced is connected, and just then the first
// render() runs, so that the first sync can already reach showSynced().
VenuesListPage::VenuesListPage(VenuePageContext ctx, QWidget *parent) : QWidget(parent), ctx_(std::move(ctx)) {
    setObjectName(QStringLiteral("venuesListPage"));
    searchText_ = new AppTextController({}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The view permission is read here, once. On this path the list, chips and filter button are
    // not made and no watches are set, which is why render(), cards() and renderTypeChips() test
    // their widgets for null.
    if (!canView()) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("مجموعه‌ها"), [this] {
            if (auto *r = ctx_.router ? ctx_.router() : nullptr) r->go(QStringLiteral("/dashboard"));
        }));
        return;
    }

    auto *header = new QWidget(this);
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(AppSpacing::xl, AppSpacing::lg, AppSpacing::xl, AppSpacing::sm);
    hv->setSpacing(AppSpacing::md);
    auto *titleRow = new QHBoxLayout;
    auto *title = new ThemedLabel(
        QStringLiteral("مجموعه‌ها"), AppTypography::font(22, 800),
        [](const ThemeData &t) { return t.colors.onSurface; }, header);
    title->setObjectName(QStringLiteral("venuesTitle"));
    // Narrow: the locations section's pages, this one marked.
    titleRow->addWidget(locationSidebarButton(QStringLiteral("/venues"), ctx_.router, header));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    trash_ = new AppIconButton(
        AppIcon::deleteOutline, 22, 40, [](const ThemeData &t) { return t.colors.onSurface; }, header);
    trash_->setObjectName(QStringLiteral("venuesTrashButton"));
    trash_->setToolTip(QStringLiteral("سطل زباله / مجموعه‌های در صف حذف"));
    connect(trash_, &AppIconButton::clicked, this,
            [this] { common::spawn(openTrash(), QStringLiteral("venue trash")); });
    titleRow->addWidget(trash_);
    // Adding is the speed dial's one action, for a role that manages the venues.
    if (ctx_.speedDial && ctx_.vendorContext.state().hasManagePermission(QStringLiteral("venues"))) {
        const SpeedDialOption add{NavGlyph::storefront, QStringLiteral("افزودن مجموعه"),
                                  [this] { common::spawn(openVenueForm(std::nullopt), QStringLiteral("new venue")); }};
        auto *dial = SpeedDialRegistrar::options(*ctx_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("venuesSpeedDial"));
    }
    hv->addLayout(titleRow);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(AppSpacing::sm);
    search_ = new AppTextField(searchText_, header);
    search_->setObjectName(QStringLiteral("venuesSearchField"));
    search_->setHint(QStringLiteral("جستجو در مجموعه‌ها..."));
    search_->setPrefixIcon(AppIcon::search);
    searchRow->addWidget(search_, 1);
    filterButton_ =
        new AppFilterButton([this] { common::spawn(openFilter(), QStringLiteral("venue filter")); }, header);
    filterButton_->setObjectName(QStringLiteral("venuesFilterButton"));
    searchRow->addWidget(filterButton_);
    hv->addLayout(searchRow);
    // "همه" and one chip per kind of venue; sideways on a narrow window.
    typeChips_ = new ChipRow(QStringLiteral("venuesTypeChips"));
    hv->addWidget(typeChips_);
    outer->addWidget(header);

    // The count line over the cards, shown with them.
    countLine_ = new ThemedLabel(QString(), AppTypography::font(12, 600),
                                 [](const ThemeData &t) { return t.colors.onSurfaceVariant; });
    countLine_->setObjectName(QStringLiteral("venuesCountLine"));
    // While loading: the count line's place, then the cards'.
    auto *skeleton = new QWidget;
    auto *sv = new QVBoxLayout(skeleton);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->addWidget(new AppSkeleton(120, 14, SkeletonShape::roundedRectangle, std::nullopt, 0, skeleton));
    // The delays step by 0.1 per card: 0, 0.1, 0.2 and 0.3, so the four placeholders do not pulse
    // in unison.
    for (int i = 0; i < 4; ++i)
        sv->addWidget(venueCardSkeleton(i * 0.1, skeleton));
    auto *offline = new AppOfflineIndicator([this] { common::spawn(refresh(), QStringLiteral("venues retry")); },
                                            QStringLiteral("عدم اتصال به اینترنت"),
                                            QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."));
    offline->setObjectName(QStringLiteral("venuesOffline"));
    // None listed: offline with nothing held, nothing matching, or none yet; one of them at a time.
    emptyBox_ = new QWidget;
    emptyBox_->setObjectName(QStringLiteral("venuesEmptyBox"));
    auto *ev = new QVBoxLayout(emptyBox_);
    ev->setContentsMargins(0, 0, 0, 0);

    PagedListPage::Params lp;
    lp.name = QStringLiteral("venues");
    lp.rowsHeader = countLine_;
    lp.loadingView = skeleton;
    lp.offlineView = offline;
    // Without an offline notifier in the context the page counts as online, the same rule as in
    // offlineWithoutVenues().
    lp.offline = [this] { return ctx_.offline && ctx_.offline->value(); };
    lp.emptyContent = emptyBox_;
    lp.moreLabel = QString();
    // Two abreast from 900 px; a lone venue keeps the whole width.
    lp.columnsFor = [this](int width) { return width >= 900 && list_ && list_->rowIds().size() > 1 ? 2 : 1; };
    lp.spacing = AppSpacing::s; // the count line sits close over the cards
    lp.columnSpacing = AppSpacing::md;
    lp.rowSpacingFor = [](int) { return AppSpacing::md; };
    lp.margins = QMargins(AppSpacing::xl, AppSpacing::sm, AppSpacing::xl, AppSpacing::xxl);
    // A push past the list's top (or F5) reads the venues again.
    lp.refresh = [this]() -> QCoro::Task<void> { co_await refresh(); };
    PagedListPage::Rows<Venue> rows;
    rows.create = [this](const Venue &v) { return newCard(v); };
    // Runs over the whole held list and keeps its order. Filter, chip and search text are read
    // from the page at call time, so a caller changes those first and then calls render(); the
    // venues themselves are not fetched again for a search.
    rows.listed = [this](const QList<Venue> &all) {
        QList<Venue> shown;
        for (const Venue &v : all)
            if (filter_.matches(v, typeChip_, searchText_->text())) shown << v;
        return shown;
    };
    // What a card shows; a venue that changed elsewhere keeps its card.
    rows.same = [](const Venue &a, const Venue &b) {
        // Reduces the branches to their active flags in order, so both their number and each flag
        // count: [true, false] differs from [true] and from [false, true], while a renamed branch
        // leaves the venue the same for its card.
        const auto activeBranches = [](const Venue &v) {
            QList<bool> active;
            for (const Branch &br : v.branches)
                active << br.isActive;
            return active;
        };
        return a.name == b.name && a.types == b.types && a.description == b.description && a.isActive == b.isActive &&
               a.foodsCount == b.foodsCount && a.coverImageUrl == b.coverImageUrl &&
               a.coverMediumUrl == b.coverMediumUrl && a.logoUrl == b.logoUrl && a.publicUrl == b.publicUrl &&
               a.slug == b.slug && a.updatedAt == b.updatedAt && activeBranches(a) == activeBranches(b);
    };
    // Params and rows are moved into the list, so everything on lp and rows has to be set above
    // this point.
    list_ = new PagedListPage(std::move(lp), ctx_.venues.venuesList(), std::move(rows), this);
    list_->scaffold()->refreshIndicator()->setObjectName(QStringLiteral("venuesRefresh"));
    outer->addWidget(list_, 1);
    connect(list_, &PagedListPage::synced, this, [this] { showSynced(); });

    // Filters as the user types: the search text is not stored a second time but read from the
    // controller by rows.listed and showSynced().
    connect(searchText_, &AppTextController::textChanged, this, [this] { render(); });
    // The role can change while the page is open; the next sync then chooses again between the
    // empty view with an add button and the one without.
    ctx_.vendorContext.watch(
        this, [this] { render(); }, false);
    // Going on or off line changes no venue, yet the chips and the empty view depend on it, so it
    // needs a render of its own.
    if (ctx_.offline) connect(ctx_.offline, &StateBase::changed, this, [this] { render(); });
    // Set before the first render() so that newCard() gives the cards made there the right minimum
    // height; resizeEvent() keeps it up to date afterwards.
    wide_ = width() >= 900;
    render();
}

// Makes the card for one row. The callbacks copy the id since v is a reference into a list that a
// refresh may replace long before the tap.
QWidget *VenuesListPage::newCard(const Venue &v) {
    auto *card = new VenueCard(
        v, [this, id = v.id] { common::spawn(openVenueForm(id), QStringLiteral("edit venue")); },
        [this, id = v.id] { common::spawn(openOptions(id), QStringLiteral("venue options")); },
        [this] { pushBranches(ctx_); });
    // Side by side the cards of a row share the taller one's height; a fixed
    // one cut the footer off a card with a description.
    if (wide_) card->setMinimumHeight(240);
    return card;
}

// The cards of the rows now listed, in their order. Ids for which the list has no widget are left
// out, so the result can be shorter than rowIds().
QList<QWidget *> VenuesListPage::cards() const {
    QList<QWidget *> shown;
    if (!list_) return shown;
    for (const QString &id : list_->rowIds())
        if (QWidget *card = list_->row(id)) shown << card;
    return shown;
}

// True just when offline and there is nothing to show: no value yet, or an empty one. Venues held
// from before going offline make it false, so they stay on view with their chips.
bool VenuesListPage::offlineWithoutVenues() const {
    if (!ctx_.offline || !ctx_.offline->value()) return false;
    const auto &state = ctx_.venues.venuesList().state();
    return !state.hasValue() || state.value().isEmpty();
}

bool VenuesListPage::canView() const { return ctx_.vendorContext.state().canView(QStringLiteral("venues")); }
bool VenuesListPage::canManage() const { return ctx_.vendorContext.state().canManage(QStringLiteral("venues")); }

// The colour is looked up at each paint, so a theme switch shows with the next repaint and nothing
// has to be stored.
void VenuesListPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

void VenuesListPage::resizeEvent(QResizeEvent *) {
    // Cards are touched only when the width crosses 900: from 1000 to 950 nothing happens, from
    // 950 to 880 the minimum of 240 is dropped to 0. New cards get theirs in newCard(), so both
    // places must use the same height.
    const bool wide = width() >= 900;
    if (wide != wide_) {
        wide_ = wide;
        for (QWidget *card : cards())
            card->setMinimumHeight(wide_ ? 240 : 0);
    }
}

// Takes filter and chip together so that the two change in one render and no list is shown for a
// half-applied choice. The search text is left alone; a caller that wants it gone clears it
// separately.
void VenuesListPage::setFilter(VenuesFilterState filter, std::optional<QString> typeChip) {
    filter_ = std::move(filter);
    typeChip_ = std::move(typeChip);
    render();
}

// Brings the chip row in line with the state of the list: placeholders while loading, the kinds
// once there is a value, and an empty row on error or when offline with nothing held.
void VenuesListPage::renderTypeChips() {
    if (!typeChips_) return;
    const auto &state = ctx_.venues.venuesList().state();
    // Offline with nothing held: the body says so, and there are no kinds to choose.
    const QString phase = offlineWithoutVenues() ? QStringLiteral("offline")
                          : state.hasValue()     ? QStringLiteral("kinds:") + typeChip_.value_or(QStringLiteral("-"))
                          : state.hasError()     ? QStringLiteral("error")
                                                 : QStringLiteral("loading");
    // Built again only when what they show changed, not on every change of the list.
    if (phase == chipsShown_) return;
    chipsShown_ = phase;
    typeChips_->clearChips();
    if (offlineWithoutVenues()) return;
    if (!state.hasValue()) {
        if (state.hasError()) return;
        int i = 0;
        // Four placeholders of unequal width, with delays of 0, 0.1, 0.2 and 0.3 as for the
        // skeleton cards.
        for (int w : {60, 80, 90, 100})
            typeChips_->addChip(AppSelectableChip::skeleton((i++) * 0.1, w));
        return;
    }
    // Adds one chip; a code of nullopt stands for all kinds, and it compares equal to an unset
    // typeChip_, which marks that chip when nothing is chosen.
    const auto add = [this](const std::optional<QString> &code, const QString &label, AppIcon icon) {
        auto *chip = new AppSelectableChip(label, typeChip_ == code);
        chip->setObjectName(QStringLiteral("venuesTypeChip_") + code.value_or(QStringLiteral("all")));
        chip->setIcon(icon);
        chip->setOnSelected([this, code, chip](bool) {
            if (typeChip_ == code) {
                chip->setSelected(true); // a selected chip stays selected
                return;
            }
            if (ctx_.tracker)
                ctx_.tracker->trackClick(code.value_or(QStringLiteral("all")), QStringLiteral("venue_type_chip"));
            // After the tap returns: the chips are made again.
            QTimer::singleShot(0, this, [this, code] { setFilter(filter_, code); });
        });
        typeChips_->addChip(chip);
    };
    add(std::nullopt, QStringLiteral("همه"), AppIcon::storefront);
    for (VenueType t : venue_type::all())
        add(venue_type::code(t), venue_type::label(t), venue_type::icon(t));
}

// The one way to bring the page up to date after a change of its state. The header and the empty
// view follow through synced, so showSynced() must not call this, or the two would run in a
// circle.
void VenuesListPage::render() {
    if (list_) list_->sync();
}

// Updates everything around the rows after the list has synced, when rowIds() already holds the
// new result. The chips and the filter badge come first because they also apply while no venues
// are held; the count and the empty view need a value and are skipped without one.
void VenuesListPage::showSynced() {
    renderTypeChips();
    // A chip chosen apart from the sheet's type counts as one more filter.
    const int active = filter_.activeCount() + (typeChip_ && !filter_.typeCode ? 1 : 0);
    if (filterButton_) filterButton_->setActive(active > 0, active);
    const QList<Venue> *all = ctx_.venues.venuesList().valueOrNull();
    if (!all) return;
    // Spaces alone in the search field do not count as a search, so the count line and the empty
    // view then keep their plain wording.
    const bool narrowed = !searchText_->text().trimmed().isEmpty() || !filter_.isEmpty() || typeChip_.has_value();
    const QString total = QString::number(all->size());
    const QString shown = QString::number(list_->rowIds().size());
    // With 12 venues held and 3 rows left by a search the line reads "۳ از ۱۲ مجموعه"; with
    // nothing narrowing the list it reads "۱۲ مجموعه ثبت شده". The digits are converted last, over
    // the finished text.
    countLine_->setText(MoneyFormatter::convertEnglishToPersianNumbers(
        narrowed ? shown + QStringLiteral(" از ") + total + QStringLiteral(" مجموعه")
                 : total + QStringLiteral(" مجموعه ثبت شده")));
    if (!list_->rowIds().isEmpty()) return;
    // The empty view for what left the list empty; built again only when that changes.
    const bool canAdd = ctx_.vendorContext.state().hasManagePermission(QStringLiteral("venues"));
    // 0 offline, 1 nothing matches, 2 none yet with an add button, 3 none yet without one. The
    // order decides between them: an empty list that is offline gives 0 even with a search typed,
    // and 1 comes before the add button is offered.
    const int kind = offlineWithoutVenues() ? 0 : narrowed ? 1 : canAdd ? 2 : 3;
    if (kind == emptyKind_) return;
    emptyKind_ = kind;
    clearLayout(emptyBox_->layout());
    QWidget *view = nullptr;
    if (kind == 0) {
        view = new AppOfflineIndicator([this] { common::spawn(refresh(), QStringLiteral("venues retry")); },
                                       QStringLiteral("عدم اتصال به اینترنت"),
                                       QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."),
                                       emptyBox_);
    } else if (kind == 1) {
        view = new EmptyStateView(
            QStringLiteral("موردی یافت نشد"),
            QStringLiteral(
                "هیچ مجموعه‌ای با فیلترها و عبارت جستجوی فعلی همخوانی ندارد."),
            AppIcon::searchOff, QStringLiteral("پاک کردن فیلترها"),
            [this] {
                searchText_->setText(QString());
                // Renders even if the search field was already empty, so clearing works when just
                // the filter or the chip hid the venues.
                setFilter(VenuesFilterState{}, std::nullopt);
            },
            emptyBox_);
        view->setObjectName(QStringLiteral("venuesEmpty"));
    } else {
        std::function<void()> add;
        if (canAdd) add = [this] { common::spawn(openVenueForm(std::nullopt), QStringLiteral("new venue")); };
        view = new EmptyStateView(QStringLiteral("مجموعه‌ای یافت نشد"),
                                  QStringLiteral("هنوز هیچ مجموعه‌ای ثبت نشده است."),
                                  AppIcon::storefront, canAdd ? QStringLiteral("افزودن مجموعه") : QString(), add,
                                  emptyBox_);
        view->setObjectName(QStringLiteral("venuesEmpty"));
    }
    emptyBox_->layout()->addWidget(view);
    view->show(); // at once, not when the layout next runs
}

// Both cache groups are dropped before the read, so that it is not answered from what was cached
// earlier. Branches go too because the venues carry them and the cards compare their active flags.
QCoro::Task<void> VenuesListPage::refresh() {
    auto &cache = ctx_.venues.api().client();
    cache.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/venues"));
    cache.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/branches"));
    co_await ctx_.venues.venuesList().refresh();
}

// Opens the form in a full-screen sheet, for a new venue when there is no id. The builder holds a
// copy of the context instead of the page. The list is read again only when the sheet returns
// true; a dismissed sheet gives no result and costs no request.
QCoro::Task<void> VenuesListPage::openVenueForm(std::optional<QString> venueId, int initialScreen) {
    QPointer<VenuesListPage> self(this);
    VenuePageContext ctx = ctx_;
    const auto builder = [ctx, venueId, initialScreen]() -> QWidget * {
        return new VenueFormPage(ctx, venueId, initialScreen);
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const auto result = co_await QiroBottomSheet::show(this, builder, options);
    if (!self) co_return;
    if (result && result->toBool()) co_await refresh();
}

// Shows the option overlay on the venue's card and carries out the choice. It ends quietly when
// the venue is no longer held or has no card in the list, for example because a filter hides it.
QCoro::Task<void> VenuesListPage::openOptions(QString venueId) {
    const Venue *venue = nullptr;
    if (const auto *list = ctx_.venues.venuesList().valueOrNull())
        for (const Venue &v : *list)
            if (v.id == venueId) venue = &v;
    if (!venue) co_return;
    // The pointer leads into the held list, which can be replaced while the overlay is open; the
    // copy is what the steps after the wait work with.
    const Venue copy = *venue;
    QWidget *card = list_ ? list_->row(venueId) : nullptr;
    if (!card) co_return;
    QList<QiroOverlayOption> options{
        {QStringLiteral("menu"), copy.isActive ? AppIcon::openInNew : AppIcon::visibility,
         copy.isActive ? QStringLiteral("مشاهده منو") : QStringLiteral("پیش‌نمایش منو")},
        {QStringLiteral("metrics"), AppIcon::analytics, QStringLiteral("آمار و عملکرد")},
        {QStringLiteral("domain"), AppIcon::business, QStringLiteral("دامنه و درگاه")},
    };
    if (ctx_.appearance)
        options << QiroOverlayOption{QStringLiteral("appearance"), AppIcon::palette, QStringLiteral("طراحی و قالب")};
    options << QiroOverlayOption{QStringLiteral("branches"), AppIcon::branch, QStringLiteral("مدیریت شعب")}
            << QiroOverlayOption{QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش مجموعه")};
    QPointer<VenuesListPage> self(this);
    const auto chosen = co_await QiroCardOptionsOverlay::show(card, options);
    if (!self || !chosen) co_return;
    const QString action = chosen->toString();
    if (action == QLatin1String("menu")) {
        co_await previewMenu(copy);
    } else if (action == QLatin1String("appearance")) {
        co_await openAppearance(copy.id);
    } else if (action == QLatin1String("branches")) {
        pushBranches(ctx_);
    } else if (action == QLatin1String("edit")) {
        co_await openVenueForm(copy.id);
    } else if (action == QLatin1String("domain")) {
        co_await openDomainGateway(copy.id);
    } else if (action == QLatin1String("metrics")) {
        // Metrics has no page of its own here: it is the venue form opened at screen 2, where edit
        // opens the same form without naming a screen.
        co_await openVenueForm(copy.id, 2);
    }
}

// The name is looked up for the sheet and stays empty if the venue is no longer held; the sheet
// opens all the same.
QCoro::Task<void> VenuesListPage::openDomainGateway(QString venueId) {
    QString name;
    if (const auto *list = ctx_.venues.venuesList().valueOrNull())
        for (const Venue &v : *list)
            if (v.id == venueId) name = v.name;
    co_await VenueDomainGatewaySheet::show(this, ctx_, venueId, name);
}

QCoro::Task<void> VenuesListPage::openAppearance(QString venueId) {
    co_await VenueAppearanceBottomSheet::show(this, ctx_, venueId);
}

// Takes the venue by value because it is read across a wait. Without the appearance feature there
// is no preview link to ask for, so the public address is the one thing tried, and an empty or
// refused one ends in the error toast.
QCoro::Task<void> VenuesListPage::previewMenu(Venue venue) {
    if (!ctx_.appearance) {
        const QString url = venue.publicUrl.value_or(QString());
        if (url.isEmpty() || !QDesktopServices::openUrl(QUrl(url)))
            QiroToast::showError(QStringLiteral("خطا در باز کردن منو"), this);
        co_return;
    }
    // An active venue's public address first; else a preview link from the
    // cloud. A link the browser cannot take is skipped.
    QPointer<VenuesListPage> self(this);
    // Fetched before the wait, so that the lines after it do not go through ctx_; the toast in the
    // handler reaches the page through self.
    UrlLauncher &launcher = ctx_.appearance->launcher();
    try {
        const QUrl address(UrlUtils::normalizeWebUrl(venue.publicUrl.value_or(QString()).trimmed()));
        // An inactive venue skips this even with a public address, and goes on to the preview
        // link.
        if (venue.isActive && !address.isEmpty() && launcher.canLaunch(address)) {
            launcher.launch(address);
            co_return;
        }
        const QString id = venue.id;
        const QString link = co_await ctx_.appearance->repository().getVenuePreviewUrl(id);
        const QUrl preview(UrlUtils::normalizeWebUrl(link.trimmed()));
        if (!link.isEmpty() && launcher.canLaunch(preview)) launcher.launch(preview);
    } catch (...) {
        if (self) QiroToast::showError(QStringLiteral("خطا در باز کردن منو"), self);
    }
}

// Fills the sheet from the current filter and turns its answer back into one. The field keys have
// to match those read from the result below, as they are the only tie between the two.
QCoro::Task<void> VenuesListPage::openFilter() {
    auto status = std::make_shared<ChoiceFilterField>();
    status->key = QStringLiteral("status");
    status->label = QStringLiteral("وضعیت فعالیت");
    // An invalid QVariant stands for no restriction. That keeps "all" apart from false, which
    // means inactive venues only; the type field uses the same convention.
    status->options = {{QStringLiteral("همه"), QVariant()},
                       {QStringLiteral("فقط فعال"), true},
                       {QStringLiteral("فقط غیرفعال"), false}};
    status->initialValue = filter_.status ? QVariant(*filter_.status) : QVariant();
    auto type = std::make_shared<ChoiceFilterField>();
    type->key = QStringLiteral("typeCode");
    type->label = QStringLiteral("نوع مجموعه");
    type->options << FilterOption{QStringLiteral("همه انواع"), QVariant()};
    for (VenueType t : venue_type::all())
        type->options << FilterOption{venue_type::label(t), venue_type::code(t)};
    type->initialValue = filter_.typeCode ? QVariant(*filter_.typeCode) : QVariant();
    auto online = std::make_shared<SwitchFilterField>();
    online->key = QStringLiteral("onlineOrderingOnly");
    online->label = QStringLiteral("فقط مجموعه‌های واجد شرایط سفارش آنلاین");
    online->subtitle =
        QStringLiteral("مجموعه‌های دارای درگاه پرداخت و دامنه فعال");
    online->initialValue = filter_.onlineOrderingOnly;
    QPointer<VenuesListPage> self(this);
    const FilterFields fields{status, type, online};
    const QString title = QStringLiteral("فیلتر مجموعه‌ها");
    const QString subtitle =
        QStringLiteral("محدودسازی لیست مجموعه‌ها بر اساس نوع و وضعیت");
    const auto result = co_await QiroFilterBottomSheet::show(this, fields, title, subtitle);
    // A dismissed sheet gives no result and leaves filter and chip as they were, unlike a reset,
    // which clears both.
    if (!self || !result) co_return;
    if (QiroFilterBottomSheet::isReset(*result)) {
        if (ctx_.tracker) ctx_.tracker->trackClick(QStringLiteral("reset"), QStringLiteral("venues_filter"));
        setFilter({}, std::nullopt);
        co_return;
    }
    VenuesFilterState next;
    const QVariant s = result->value(QStringLiteral("status"));
    if (s.isValid() && !s.isNull()) next.status = s.toBool();
    const QVariant t = result->value(QStringLiteral("typeCode"));
    if (t.isValid() && !t.isNull()) next.typeCode = t.toString();
    next.onlineOrderingOnly = result->value(QStringLiteral("onlineOrderingOnly")).toBool();
    if (ctx_.tracker) ctx_.tracker->trackClick(QStringLiteral("apply"), QStringLiteral("venues_filter"));
    // A sheet without a type leaves the chosen chip as it was.
    const std::optional<QString> chip = next.typeCode ? next.typeCode : typeChip_;
    setFilter(next, chip);
}

// Shows the venues waiting for deletion, with a way to restore each. The builder and its lambdas
// use the feature, the clock and the pending state, not the page.
QCoro::Task<void> VenuesListPage::openTrash() {
    QPointer<VenuesListPage> self(this);
    VenuesFeature *feature = &ctx_.venues;
    common::Clock *clock = &ctx_.clock;
    auto &pending = feature->pendingDeletionVenues();
    // Started before the sheet opens and not awaited: the sheet shows a spinner, or the value
    // already held, until the answer arrives.
    pending.refresh();
    const auto builder = [feature, clock, &pending]() -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("venueTrashContent"));
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(AppSpacing::m);
        // Rebuilds the whole content from the pending state. A value is tested before an error, so
        // the banner appears only when there is no list to show.
        const auto render = [content, layout, feature, clock, &pending] {
            clearLayout(layout);
            const auto &s = pending.state();
            if (!s.hasValue()) {
                if (s.hasError())
                    layout->addWidget(new ErrorBanner(userMessage(s.error()), content));
                else
                    layout->addWidget(new AppSpinner(36, content), 0, Qt::AlignHCenter);
                return;
            }
            if (s.value().isEmpty()) {
                auto *empty = new EmptyStateView(
                    QStringLiteral("سطل زباله خالی است"),
                    QStringLiteral("هیچ مجموعه‌ای در صف حذف ۳ روزه وجود ندارد."),
                    AppIcon::deleteOutline, {}, {}, content);
                empty->setObjectName(QStringLiteral("venueTrashEmpty"));
                layout->addWidget(empty);
                return;
            }
            for (const Venue &v : s.value()) {
                QPointer<QWidget> guard(content);
                const QString id = v.id;
                layout->addWidget(new PendingDeletionCard(
                    v, clock->now().toUTC(),
                    [feature, guard, id]() -> QCoro::Task<void> {
                        try {
                            co_await feature->venueMutations().cancelVenueDeletion(id);
                        } catch (...) {
                            if (guard)
                                QiroToast::showError(QStringLiteral("خطا در بازیابی"), guard,
                                                     QStringLiteral("امکان بازیابی مجموعه وجود ندارد."));
                            // Thrown on after the toast, so that whoever awaits the restore learns
                            // that it failed; it also keeps the sheet open, as the pop below is
                            // not reached.
                            throw;
                        }
                        if (guard)
                            if (auto *route = QiroModalRoute::of(guard)) route->pop(true);
                    },
                    content));
            }
        };
        // The watch is what runs render, and it is tied to content, since render uses content and
        // its layout through plain pointers.
        pending.watch(content, render);
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("مجموعه‌های در صف حذف (سطل زباله)");
        params.body = content;
        auto *sheet = new QiroBottomSheet(params);
        sheet->setObjectName(QStringLiteral("venueTrashSheet"));
        return sheet;
    };
    co_await QiroBottomSheet::show(this, builder);
    // Reads the venues again however the sheet was closed, as the result is not looked at; a
    // restored venue can then return to the list.
    if (self) co_await refresh();
}

} // namespace qiro::app
