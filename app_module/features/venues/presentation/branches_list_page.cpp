#include "features/venues/presentation/branches_list_page.h"

#include "features/venues/presentation/branch_detail_page.h"
#include "features/venues/presentation/branch_menus_sheet.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cached_api_client.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/delivery_zone_sheets.h"
#include "features/venues/presentation/delivery_zones_sheet.h"
#include "features/venues/presentation/operating_hours_sheet.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/state/venue_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::app {

namespace {} // namespace

BranchOrderingChip branchOrderingChip(const Branch &b) {
    if (b.isOrderingEnabled) return {QStringLiteral("سفارش‌گیری فعال"), true, false};
    if (b.onlineOrderingEligibility && !b.onlineOrderingEligibility->isEligible)
        return {QStringLiteral("نیازمند تنظیم پیش‌نیازها"), false, true};
    return {QStringLiteral("سفارش‌گیری غیرفعال"), false, false};
}

BranchCard::BranchCard(const Branch &b, const QString &venueName, VenueType venueType, std::function<void()> onTap,
                       std::function<void()> onOptions, QWidget *parent)
    : QWidget(parent), id_(b.id) {
    setObjectName(QStringLiteral("branchCard_") + b.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(this);
    card->setTappable(true);
    connect(card, &AppCard::tapped, this, [onTap] {
        if (onTap) onTap();
    });
    outer->addWidget(card);
    auto *column = new QWidget(card);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *cover = new VenueCoverImage(venueType, b.imageUrl, column);
    cover->setFixedHeight(96);
    auto *coverRow = new QHBoxLayout(cover);
    coverRow->setContentsMargins(10, 8, 10, 8);
    auto *status = b.isActive
                       ? new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success, AppIcon::none, cover)
                       : new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::neutral, AppIcon::none, cover);
    coverRow->addWidget(status, 0, Qt::AlignTop);
    coverRow->addStretch(1);
    auto *options = new AppIconButton(
        AppIcon::moreVert, 18, 32, [](const ThemeData &) { return QColor(Qt::white); }, cover);
    options->setObjectName(QStringLiteral("branchCardOptions"));
    connect(options, &AppIconButton::clicked, this, [onOptions] {
        if (onOptions) onOptions();
    });
    coverRow->addWidget(options, 0, Qt::AlignTop);
    v->addWidget(cover);
    auto *body = new QWidget(column);
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(14, 10, 14, 12);
    bl->setSpacing(AppSpacing::s);
    auto *name = new ThemedLabel(
        b.name, AppTypography::font(16, 700), [](const ThemeData &t) { return t.colors.onSurface; }, body);
    name->setElide(true);
    name->setObjectName(QStringLiteral("branchCardName"));
    bl->addWidget(name);
    QString line = venueName;
    if (b.city && !b.city->isEmpty()) line += (line.isEmpty() ? QString() : QStringLiteral("، ")) + *b.city;
    if (!line.isEmpty()) {
        auto *sub = new ThemedLabel(
            line, AppTypography::font(12), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, body);
        sub->setElide(true);
        bl->addWidget(sub);
    }
    if (b.address && !b.address->isEmpty()) {
        auto *addr = new ThemedLabel(
            *b.address, AppTypography::font(12), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, body);
        addr->setElide(true);
        bl->addWidget(addr);
    }
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::s);
    const auto mode = [&](bool on, AppIcon icon, const QString &label) {
        if (on)
            chips->addWidget(statChip(
                icon, label, [](const ThemeData &t) { return t.colors.primary; }, body));
    };
    mode(b.hasDelivery, AppIcon::locationOn, QStringLiteral("دلیوری"));
    mode(b.hasTakeaway, AppIcon::inventory, QStringLiteral("بیرون‌بر"));
    mode(b.hasDineIn, AppIcon::storefront, QStringLiteral("سالن"));
    chips->addStretch(1);
    bl->addLayout(chips);
    // The ordering state has a row of its own: beside three service chips it
    // wrapped to three lines on a phone-wide window.
    chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::s);
    const BranchOrderingChip ordering = branchOrderingChip(b);
    auto *orderingChip = statChip(
        ordering.needsSetup ? AppIcon::warningRounded : AppIcon::checkCircleOutline, ordering.label,
        [state = ordering](const ThemeData &t) {
            if (state.needsSetup) return ThemeContextX::warningText(t);
            return state.on ? ThemeContextX::successText(t) : t.colors.onSurfaceVariant;
        },
        body);
    orderingChip->setObjectName(QStringLiteral("branchCardOrderingChip"));
    chips->addWidget(orderingChip);
    if (b.foodsCount)
        chips->addWidget(statChip(
            AppIcon::fastfood, common::toPersianDigits(QString::number(*b.foodsCount)) + QStringLiteral(" غذا"),
            [](const ThemeData &t) { return t.colors.primary; }, body));
    if (b.menusCount) {
        auto *menus = statChip(
            AppIcon::menuBook, common::toPersianDigits(QString::number(*b.menusCount)) + QStringLiteral(" منو"),
            [](const ThemeData &t) { return t.colors.secondary; }, body);
        menus->setObjectName(QStringLiteral("branchCardMenusChip"));
        chips->addWidget(menus);
    }
    chips->addStretch(1);
    bl->addLayout(chips);
    bl->addStretch(1);
    v->addWidget(body, 1);
    card->setChild(column);
}

BranchesListPage::BranchesListPage(VenuePageContext ctx, QWidget *parent) : QWidget(parent), ctx_(std::move(ctx)) {
    setObjectName(QStringLiteral("branchesListPage"));
    searchText_ = new AppTextController({}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!ctx_.vendorContext.state().canView(QStringLiteral("branches"))) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("شعبه‌ها"), [this] {
            if (auto *r = ctx_.router ? ctx_.router() : nullptr) r->go(QStringLiteral("/dashboard"));
        }));
        return;
    }
    auto *header = new QWidget(this);
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(20, 16, 20, 8);
    hv->setSpacing(AppSpacing::md);
    auto *titleRow = new QHBoxLayout;
    // Narrow: the locations section's pages, this one marked.
    titleRow->addWidget(locationSidebarButton(QStringLiteral("/branches"), ctx_.router, header));
    titleRow->addWidget(new ThemedLabel(
        QStringLiteral("شعبه‌ها"), AppTypography::font(22, 800),
        [](const ThemeData &t) { return t.colors.onSurface; }, header));
    titleRow->addStretch(1);
    titleRow->addWidget(headerSettingsButton(ctx_.router, {}, header));
    // Adding is the speed dial's one action, for a role that manages the branches.
    if (ctx_.speedDial && ctx_.vendorContext.state().hasManagePermission(QStringLiteral("branches"))) {
        const SpeedDialOption add{NavGlyph::storefront, QStringLiteral("افزودن شعبه"),
                                  [this] { common::spawn(addBranch(), QStringLiteral("add branch")); }};
        auto *dial = SpeedDialRegistrar::options(*ctx_.speedDial, {add}, std::nullopt, this);
        dial->setObjectName(QStringLiteral("branchesSpeedDial"));
    }
    hv->addLayout(titleRow);
    auto *searchRow = new QHBoxLayout;
    search_ = new AppTextField(searchText_, header);
    search_->setObjectName(QStringLiteral("branchesSearchField"));
    search_->setHint(QStringLiteral("جستجو در شعبه‌ها..."));
    search_->setPrefixIcon(AppIcon::search);
    searchRow->addWidget(search_, 1);
    filterButton_ =
        new AppFilterButton([this] { common::spawn(openFilter(), QStringLiteral("branch filter")); }, header);
    searchRow->addWidget(filterButton_);
    hv->addLayout(searchRow);
    chips_ = new QWidget(header);
    chips_->setObjectName(QStringLiteral("branchesVenueChips"));
    auto *chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(AppSpacing::sm);
    hv->addWidget(chips_);
    outer->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body_ = new ScaffoldBody;
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(20, 8, 20, 24);
    bodyLayout_->setSpacing(AppSpacing::md);
    scroll->setWidget(body_);
    // A push past the list's top (or F5) reads the venues and the branches again.
    auto *pull = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { co_await refresh(); });
    pull->setObjectName(QStringLiteral("branchesRefresh"));
    pull->setChild(scroll);
    outer->addWidget(pull, 1);

    connect(searchText_, &AppTextController::textChanged, this, [this] { render(); });
    ctx_.venues.venuesList().watch(
        this, [this] { render(); }, false);
    ctx_.venues.venuesList().ensureLoaded();
    selectVenue(QStringLiteral("all"));
}

BranchesListNotifier &BranchesListPage::list() { return ctx_.venues.branchesList(selectedVenue_); }

void BranchesListPage::selectVenue(const QString &venueId) {
    selectedVenue_ = venueId;
    disconnect(listConn_);
    listConn_ = list().watch(
        this, [this] { render(); }, false);
    list().ensureLoaded();
    render();
}

void BranchesListPage::setFilter(BranchesFilterState filter) {
    filter_ = std::move(filter);
    render();
}

void BranchesListPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

void BranchesListPage::resizeEvent(QResizeEvent *) {
    const bool wide = width() >= 900;
    if (wide != wide_) {
        wide_ = wide;
        render();
    }
}

const Branch *BranchesListPage::findBranch(const QString &id) const {
    const auto *state = ctx_.venues.branchesList(selectedVenue_).valueOrNull();
    if (!state) return nullptr;
    for (const Branch &b : state->items)
        if (b.id == id) return &b;
    return nullptr;
}

void BranchesListPage::render() {
    if (!bodyLayout_) return;
    cards_.clear();
    clearLayout(bodyLayout_);
    filterButton_->setActive(!filter_.isEmpty(), filter_.activeCount());
    const QList<Venue> venues =
        ctx_.venues.venuesList().valueOrNull() ? *ctx_.venues.venuesList().valueOrNull() : QList<Venue>();
    // Venue chips, only for a vendor with several venues.
    clearLayout(chips_->layout());
    chips_->setVisible(venues.size() >= 2);
    if (venues.size() >= 2) {
        auto *row = static_cast<QHBoxLayout *>(chips_->layout());
        QList<QPair<QString, QString>> entries{{QStringLiteral("all"), QStringLiteral("همه")}};
        for (const Venue &v : venues)
            entries << qMakePair(v.id, v.name);
        for (const auto &[id, label] : entries) {
            auto *chip = new AppSelectableChip(label, id == selectedVenue_, chips_);
            chip->setObjectName(QStringLiteral("venueChip_") + id);
            chip->setIcon(AppIcon::storefront);
            chip->setOnSelected([this, id = id](bool) {
                if (id != selectedVenue_) selectVenue(id);
            });
            row->addWidget(chip);
        }
        row->addStretch(1);
    }
    const auto &state = list().state();
    if (!state.hasValue()) {
        if (state.hasError()) {
            bodyLayout_->addWidget(new ErrorBanner(userMessage(state.error()), body_));
            auto *retry = new AppButton(QStringLiteral("تلاش مجدد"), AppButtonType::secondary, AppIcon::refresh, body_);
            connect(retry, &AppButton::clicked, this, [this] { common::spawn(refresh(), QStringLiteral("retry")); });
            bodyLayout_->addWidget(retry, 0, Qt::AlignHCenter);
        } else {
            for (int i = 0; i < 3; ++i)
                bodyLayout_->addWidget(venueCardSkeleton(i * 0.1, body_));
        }
        bodyLayout_->addStretch(1);
        return;
    }
    const QList<Branch> &all = state.value().items;
    QList<Branch> shown;
    for (const Branch &b : all)
        if (filter_.matches(b, searchText_->text())) shown << b;
    const bool narrowing = !filter_.isEmpty() || !searchText_->text().trimmed().isEmpty();
    countLine_ = narrowing ? common::toPersianDigits(QString::number(shown.size())) + QStringLiteral(" از ") +
                                 common::toPersianDigits(QString::number(all.size())) + QStringLiteral(" شعبه")
                           : common::toPersianDigits(QString::number(all.size())) + QStringLiteral(" شعبه ثبت شده");
    if (shown.isEmpty()) {
        EmptyStateView *empty;
        if (narrowing)
            empty = new EmptyStateView(
                QStringLiteral("موردی یافت نشد"),
                QStringLiteral(
                    "هیچ شعبه‌ای با فیلترها و عبارت جستجوی فعلی همخوانی ندارد."),
                AppIcon::search, QStringLiteral("پاک کردن فیلترها"),
                [this] {
                    searchText_->clear();
                    setFilter({});
                },
                body_);
        else
            empty = new EmptyStateView(
                QStringLiteral("شعبه‌ای یافت نشد"),
                QStringLiteral("هنوز هیچ شعبه‌ای ثبت نشده است."), AppIcon::storefront,
                QStringLiteral("افزودن شعبه"), [this] { common::spawn(addBranch(), QStringLiteral("add branch")); },
                body_);
        empty->setObjectName(QStringLiteral("branchesEmpty"));
        bodyLayout_->addWidget(empty);
        bodyLayout_->addStretch(1);
        return;
    }
    auto *count = new ThemedLabel(
        countLine_, AppTypography::figures(13, 600), [](const ThemeData &t) { return t.colors.onSurfaceVariant; },
        body_);
    count->setObjectName(QStringLiteral("branchesCountLine"));
    bodyLayout_->addWidget(count);
    auto *grid = new QGridLayout;
    grid->setSpacing(AppSpacing::md);
    const int columns = wide_ ? 2 : 1;
    for (int i = 0; i < shown.size(); ++i) {
        const Branch b = shown[i];
        const Venue *venue = nullptr;
        for (const Venue &v : venues)
            if (v.id == b.venueId) venue = &v;
        if (!venue && !venues.isEmpty()) venue = &venues.first();
        auto *card = new BranchCard(
            b, venue ? venue->name : QString(), venue ? venue->primaryType() : VenueType::restaurant,
            [this, b] { common::spawn(openBranchForm(b.venueId, b.id), QStringLiteral("edit branch")); },
            [this, id = b.id] { common::spawn(openOptions(id), QStringLiteral("branch options")); }, body_);
        if (wide_) card->setFixedHeight(240);
        grid->addWidget(card, i / columns, i % columns);
        cards_ << card;
    }
    bodyLayout_->addLayout(grid);
    bodyLayout_->addStretch(1);
}

QCoro::Task<void> BranchesListPage::refresh() {
    auto &cache = ctx_.venues.api().client();
    cache.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/branches"));
    cache.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/venues"));
    ctx_.venues.forceRefreshVenues();
    co_await list().refresh();
}

QCoro::Task<void> BranchesListPage::openBranchForm(QString venueId, std::optional<QString> branchId) {
    QPointer<BranchesListPage> self(this);
    VenuePageContext ctx = ctx_;
    const auto builder = [ctx, venueId, branchId]() -> QWidget * { return new BranchFormPage(ctx, venueId, branchId); };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const auto result = co_await QiroBottomSheet::show(this, builder, options);
    if (self && result && result->toBool()) co_await refresh();
}

QCoro::Task<void> BranchesListPage::addBranch() {
    const auto *venues = ctx_.venues.venuesList().valueOrNull();
    if (!venues || venues->isEmpty()) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("ابتدا یک مجموعه اضافه کنید"));
        co_return;
    }
    const QString venue = selectedVenue_ == QLatin1String("all") ? venues->first().id : selectedVenue_;
    co_await openBranchForm(venue, std::nullopt);
}

QCoro::Task<void> BranchesListPage::openHours(QString branchId) {
    const Branch *b = findBranch(branchId);
    if (!b) co_return;
    const Branch copy = *b;
    co_await OperatingHoursSheet::showForBranch(this, ctx_, copy);
}

QCoro::Task<void> BranchesListPage::openDeliveryZone(QString branchId) {
    co_await DeliveryZoneFormSheet::show(this, ctx_, branchId);
}

QCoro::Task<void> BranchesListPage::openDeliveryZones(QString branchId) {
    const Branch *b = findBranch(branchId);
    const QString name = b ? b->name : QString();
    co_await DeliveryZonesSheet::show(this, ctx_, branchId, name);
}

QCoro::Task<void> BranchesListPage::openOptions(QString branchId) {
    const Branch *found = findBranch(branchId);
    BranchCard *card = nullptr;
    for (BranchCard *c : cards_)
        if (c->branchId() == branchId) card = c;
    if (!found || !card) co_return;
    const Branch b = *found;
    const QList<QiroOverlayOption> options{
        {QStringLiteral("menus"), AppIcon::menuBook, QStringLiteral("مدیریت منوها")},
        {QStringLiteral("hours"), AppIcon::clock, QStringLiteral("ساعات کاری")},
        {QStringLiteral("metrics"), AppIcon::analytics, QStringLiteral("آمار و کارایی")},
        {QStringLiteral("zones"), AppIcon::map, QStringLiteral("محدوده ارسال")},
        {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش شعبه")},
        {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف شعبه"), true},
    };
    QPointer<BranchesListPage> self(this);
    const auto chosen = co_await QiroCardOptionsOverlay::show(card, options);
    if (!self || !chosen) co_return;
    const QString action = chosen->toString();
    if (action == QLatin1String("menus")) {
        co_await BranchMenusSheet::showForBranch(this, ctx_, b);
    } else if (action == QLatin1String("metrics")) {
        co_await BranchDetailPage::show(this, ctx_, b.venueId, b.id);
    } else if (action == QLatin1String("hours")) {
        co_await openHours(b.id);
    } else if (action == QLatin1String("zones")) {
        co_await openDeliveryZones(b.id);
    } else if (action == QLatin1String("edit")) {
        co_await openBranchForm(b.venueId, b.id);
    } else if (action == QLatin1String("delete")) {
        const QString confirm = QStringLiteral("حذف دائم شعبه");
        const QString message = QStringLiteral("آیا از حذف دائم \"%1\" و تمامی اطلاعات آن اطمینان دارید؟").arg(b.name);
        const QString title = QStringLiteral("حذف دائم");
        const QString cancel = QStringLiteral("انصراف");
        const bool ok = co_await QiroConfirmBottomSheet::show(this, confirm, message, title, cancel, true);
        if (!self || !ok) co_return;
        ctx_.venues.branchMutations().deleteBranchWithUndo(this, b.id, b.name, b, b.venueId);
        // The page shows the list of its selected key; drop the branch there too.
        if (selectedVenue_ != b.venueId) {
            auto &mine = list();
            if (const auto *v = mine.valueOrNull()) {
                QList<Branch> items = v->items;
                items.removeIf([&b](const Branch &x) { return x.id == b.id; });
                mine.setData(v->copyWith(items));
            }
        }
    }
}

QCoro::Task<void> BranchesListPage::openFilter() {
    auto status = std::make_shared<ChoiceFilterField>();
    status->key = QStringLiteral("status");
    status->label = QStringLiteral("وضعیت فعالیت شعبه");
    status->options = {{QStringLiteral("همه"), QVariant()},
                       {QStringLiteral("فقط شعب فعال"), true},
                       {QStringLiteral("فقط شعب غیرفعال"), false}};
    status->initialValue = filter_.status ? QVariant(*filter_.status) : QVariant();
    FilterFields fields{status};
    const auto addSwitch = [&fields](const char *key, const QString &label, const QString &subtitle,
                                     const std::optional<bool> &v) {
        auto f = std::make_shared<SwitchFilterField>();
        f->key = QString::fromLatin1(key);
        f->label = label;
        f->subtitle = subtitle;
        f->initialValue = v.value_or(false);
        fields << f;
    };
    addSwitch("isOrderingEnabled", QStringLiteral("سفارش‌گیری آنلاین فعال"),
              QStringLiteral("امکان ثبت سفارش اینترنتی توسط مشتریان"), filter_.isOrderingEnabled);
    addSwitch("hasDelivery", QStringLiteral("ارسال با پیک (دلیوری)"),
              QStringLiteral("سرویس تحویل درب منزل در این شعبه فعال باشد"), filter_.hasDelivery);
    addSwitch("hasTakeaway", QStringLiteral("تحویل حضوری (بیرون‌بر)"),
              QStringLiteral("امکان دریافت سفارش در محل شعبه"), filter_.hasTakeaway);
    addSwitch("hasDineIn", QStringLiteral("سفارش در سالن (حضوری)"),
              QStringLiteral("سرویس‌دهی و پذیرایی روی میزهای شعبه"), filter_.hasDineIn);
    QPointer<BranchesListPage> self(this);
    const QString title = QStringLiteral("فیلتر شعبه‌ها");
    const QString subtitle = QStringLiteral(
        "محدودسازی لیست شعبه‌ها بر اساس وضعیت و کانال‌های سرویس‌دهی");
    const auto result = co_await QiroFilterBottomSheet::show(this, fields, title, subtitle);
    if (!self || !result) co_return;
    if (QiroFilterBottomSheet::isReset(*result)) {
        if (ctx_.tracker) ctx_.tracker->trackClick(QStringLiteral("reset"), QStringLiteral("branches_filter"));
        setFilter({});
        co_return;
    }
    if (ctx_.tracker) ctx_.tracker->trackClick(QStringLiteral("apply"), QStringLiteral("branches_filter"));
    BranchesFilterState next;
    const QVariant s = result->value(QStringLiteral("status"));
    if (s.isValid() && !s.isNull()) next.status = s.toBool();
    const auto on = [&result](const char *key) -> std::optional<bool> {
        return result->value(QString::fromLatin1(key)).toBool() ? std::optional<bool>(true) : std::nullopt;
    };
    next.isOrderingEnabled = on("isOrderingEnabled");
    next.hasDelivery = on("hasDelivery");
    next.hasTakeaway = on("hasTakeaway");
    next.hasDineIn = on("hasDineIn");
    setFilter(next);
}

} // namespace qiro::app
