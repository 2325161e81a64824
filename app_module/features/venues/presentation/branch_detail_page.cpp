/*
 * Shows one branch in a bottom sheet and rebuilds the whole body from a few fields (tab_,
 * loading_, error_, branch_) instead of updating single widgets. A load, a tab change or a change
 * in the vendor context ends in render(), which refreshes the title and the edit button, checks
 * the view permission and adds one freshly built page. The load starts in the constructor and runs
 * again after a failed try or a saved edit. Loading and editing wait on work that can outlast the
 * sheet, so both keep a share of alive_ and test it before they touch the page again.
 */
#include "features/venues/presentation/branch_detail_page.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branch_menus_sheet.h"
#include "features/venues/presentation/branch_overrides_page.h"
#include "features/venues/presentation/delivery_zones_sheet.h"
#include "features/venues/presentation/operating_hours_sheet.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/branch_location_picker_sheet.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/pickers/picker_parts.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"
#include "shared/components/tile_map_view.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app {

namespace {

// Gives the sheet a title before there is a branch; render() later replaces it with sheetTitle().
// Any index other than 1 gets the details title, which matches how the constructor settles tab_.
QiroBottomSheet::Params paramsFor(int tab, bool fullScreen) {
    QiroBottomSheet::Params p;
    p.title = tab == 1 ? QStringLiteral("آمار و کارایی شعبه") : QStringLiteral("جزئیات شعبه");
    p.isFullScreen = fullScreen;
    return p;
}

// A box of a fixed width-to-height ratio around one child.
class RatioBox : public QWidget {
public:
    // The box becomes the child's parent and so owns it. The size policy's height-for-width flag
    // and the override below must agree, so that a layout asks for the height that goes with the
    // width it gives. The ratio is a divisor and must not be zero.
    RatioBox(QWidget *child, double ratio, QWidget *parent) : QWidget(parent), child_(child), ratio_(ratio) {
        child_->setParent(this);
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    // Wide sheets would make the cover most of the screen: it stops at 260.
    int heightForWidth(int w) const override { return std::min(260, int(w / ratio_)); }
    // With the cover's ratio of 1.6 this gives 320 by 200. The 260 limit above is reached at a
    // width of 416 (416 / 1.6 = 260), and wider boxes stay at that height.
    QSize sizeHint() const override { return {320, int(320 / ratio_)}; }

protected:
    // The box has no layout of its own, so the child only gets its size here.
    void resizeEvent(QResizeEvent *) override { child_->setGeometry(rect()); }

private:
    QWidget *child_;
    double ratio_;
};

// Reads its colour from the theme at paint time, so a repaint is enough to pick up a changed
// theme.
class SmallIcon : public QWidget {
public:
    SmallIcon(AppIcon icon, QWidget *parent) : QWidget(parent), icon_(icon) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, icon_, QRectF(rect()), AppTheme::of(this).colors.onSurfaceVariant);
    }

private:
    AppIcon icon_;
};

// The label moves under the new row, which the caller still has to place in a layout. The icon
// sits at the top so that it stays beside the first line when a long address wraps.
QWidget *iconLine(AppIcon icon, ThemedLabel *label, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::sm);
    l->addWidget(new SmallIcon(icon, row), 0, Qt::AlignTop);
    label->setParent(row);
    l->addWidget(label, 1);
    return row;
}

// A service that is off still gets a chip, neutral and with a cross, so the user sees what the
// branch lacks. All the chips share one object name.
QWidget *serviceChip(const QString &label, bool on, QWidget *parent) {
    auto *chip = new AppStatusChip(label, on ? AppStatusChipType::success : AppStatusChipType::neutral,
                                   on ? AppIcon::checkCircleOutline : AppIcon::close, parent);
    chip->setObjectName(QStringLiteral("serviceChip"));
    return chip;
}

} // namespace

// Any start index other than 1 opens the first tab: 5 becomes 0. From here on tab_ is only 0 or 1,
// as setActiveTab() refuses other values.
BranchDetailPage::BranchDetailPage(VenuePageContext ctx, QString venueId, QString branchId, int initialTabIndex,
                                   bool fullScreen, QWidget *parent)
    : QiroBottomSheet(paramsFor(initialTabIndex, fullScreen), parent),
      ctx_(std::move(ctx)),
      venueId_(std::move(venueId)),
      branchId_(std::move(branchId)),
      tab_(initialTabIndex == 1 ? 1 : 0) {
    setObjectName(QStringLiteral("branchDetailPage"));
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("branchDetailBody"));
    auto *l = new QVBoxLayout(body_);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::ml);
    edit_ = new AppIconButton(AppIcon::edit, 22, 40);
    edit_->setObjectName(QStringLiteral("branchDetailEdit"));
    edit_->setTooltip(QStringLiteral("ویرایش اطلاعات شعبه"));
    // Hidden until a branch has arrived; render() then decides from branch_ each time.
    edit_->setVisible(false);
    AppSlidingTabBar::Params tp;
    tp.items = {{0, QStringLiteral("اطلاعات و منوها"), AppIcon::store, nullptr},
                {1, QStringLiteral("آمار و کارایی"), AppIcon::analytics, nullptr}};
    tp.selectedValue = tab_;
    tp.onChanged = [this](const QVariant &v) { setActiveTab(v.toInt()); };
    tabs_ = new AppSlidingTabBar(tp);
    tabs_->setObjectName(QStringLiteral("branchDetailTabs"));
    setActions({edit_});
    setHeaderBottom(tabs_);
    setBody(body_);
    edit_->setOnPressed([this] { common::spawn(openEdit(), QStringLiteral("edit branch")); });
    // The permission to view branches comes from the vendor context, so a change there must draw
    // the body again.
    ctx_.vendorContext.watch(
        this, [this] { render(); }, false);
    // buildInfo() looks up the branch's venue in this list to choose the cover's type.
    ctx_.venues.venuesList().ensureLoaded();
    render();
    common::spawn(loadData(), QStringLiteral("load branch"));
}

// Coroutines still waiting hold their own share of the flag, so they can read false after the page
// itself is gone.
BranchDetailPage::~BranchDetailPage() { *alive_ = false; }

QCoro::Task<void> BranchDetailPage::show(QWidget *context, VenuePageContext ctx, QString venueId, QString branchId) {
    const auto builder = [ctx, venueId, branchId]() -> QWidget * {
        return new BranchDetailPage(ctx, venueId, branchId, 1, true);
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    co_await QiroBottomSheet::show(context, builder, options);
}

// Blank parts are dropped and the others trimmed: province "A", city of spaces and address " B "
// give "A، B". With no usable part the result is empty, and buildInfo() then leaves the address
// line out.
QString BranchDetailPage::addressLine(const Branch &b) {
    QStringList parts;
    for (const auto &p : {b.province, b.city, b.address})
        if (p && !p->trimmed().isEmpty()) parts << p->trimmed();
    return parts.join(QStringLiteral("، "));
}

QString BranchDetailPage::sheetTitle() const {
    if (tab_ == 1) return QStringLiteral("آمار و کارایی ") + (branch_ ? branch_->name : QStringLiteral("شعبه"));
    return branch_ ? branch_->name : QStringLiteral("جزئیات شعبه");
}

// tab_ is set before the tab bar is told, so if the bar reports the same index back through
// onChanged, the first test ends the call instead of looping.
void BranchDetailPage::setActiveTab(int index) {
    if (index == tab_ || (index != 0 && index != 1)) return;
    tab_ = index;
    if (tabs_) tabs_->setSelectedValue(index);
    render();
}

// branch_ is kept while a reload runs, and buildInfo() checks it first. The spinner and the error
// view therefore appear only when no branch has been loaded yet; a failed reload leaves the
// earlier branch on screen and sets error_.
QCoro::Task<void> BranchDetailPage::loadData() {
    loading_ = true;
    error_.clear();
    render();
    const auto alive = alive_;
    // Copies in the coroutine's frame, which stay valid for the request even if the page closes
    // meanwhile.
    const QString venue = venueId_, id = branchId_;
    try {
        Branch loaded = (co_await ctx_.venues.api().getBranch(venue, id)).data;
        // The page may have been destroyed during the wait, so this test must come before any
        // member is used. That is also why the result lands in a local first.
        if (!*alive) co_return;
        branch_ = std::move(loaded);
    } catch (const std::exception &e) {
        // A request can fail after the page has closed too, so the error path needs the same test.
        if (!*alive) co_return;
        error_ = QStringLiteral("خطای سیستمی در دریافت اطلاعات شعبه: ") + userMessage(e);
    }
    loading_ = false;
    render();
}

// Does nothing without a loaded branch. The form gets copies of the context and ids, and the page
// loads again only if the form closes with a true result; a dismissal without a result, or false,
// changes nothing.
QCoro::Task<void> BranchDetailPage::openEdit() {
    if (!branch_) co_return;
    const auto alive = alive_;
    const VenuePageContext ctx = ctx_;
    const QString venue = venueId_, id = branchId_;
    const auto builder = [ctx, venue, id]() -> QWidget * { return new BranchFormPage(ctx, venue, id); };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const auto result = co_await QiroBottomSheet::show(this, builder, options);
    if (!*alive) co_return;
    if (result && result->toBool()) co_await loadData();
}

// Title and edit button are updated before the permission check, so they are current on both
// paths. Each path emits rendered() once, after the new content is in place.
void BranchDetailPage::render() {
    if (auto *title = findChild<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_title"))) title->setText(sheetTitle());
    edit_->setVisible(branch_.has_value());
    // The cast relies on the constructor having given body_ a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    // Guards both tabs, so neither builder has to check the permission itself.
    if (!ctx_.vendorContext.state().canView(QStringLiteral("branches"))) {
        layout->addWidget(new UnauthorizedPageView(QStringLiteral("شعبه‌ها"), {}, body_));
        emit rendered();
        return;
    }
    layout->addWidget(tab_ == 1 ? buildStatistics() : buildInfo());
    emit rendered();
}

// Needs only branchId_, so this tab does not wait for the branch to load. The metric source may be
// null, and the empty state then takes its place.
QWidget *BranchDetailPage::buildStatistics() {
    if (ctx_.metrics)
        return new EntityMetricView(EntityMetricView::Kind::tab, *ctx_.metrics, QStringLiteral("branches"), branchId_,
                                    {}, body_);
    return new EmptyStateView(QStringLiteral("آماری در دسترس نیست"), QStringLiteral("آمار این شعبه هنوز ثبت نشده است."),
                              AppIcon::analytics, {}, {}, body_);
}

QWidget *BranchDetailPage::buildInfo() {
    if (!branch_) {
        if (loading_) return new AppLoadingState(body_);
        if (!error_.isEmpty()) {
            auto *err = new AppErrorState(
                QStringLiteral("خطا"), error_, [this] { common::spawn(loadData(), QStringLiteral("retry branch")); },
                body_);
            err->setObjectName(QStringLiteral("branchDetailError"));
            return err;
        }
        return new AppLoadingState(body_);
    }
    const Branch &b = *branch_;
    auto *page = new QWidget(body_);
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::ml);

    // 1. The cover, after the branch's venue type.
    VenueType type = VenueType::restaurant;
    // Until the list has a value, or if it lacks this venue, the type stays restaurant.
    if (const auto *venues = ctx_.venues.venuesList().valueOrNull())
        for (const auto &v : *venues)
            if (v.id == b.venueId) type = v.primaryType();
    std::optional<QString> cover;
    // An empty string counts as no image: an empty imageUrl with coverImageUrl "b.jpg" gives
    // "b.jpg". If both are missing, cover stays unset and the cover widget has only the venue type
    // to go by.
    if (b.imageUrl && !b.imageUrl->isEmpty())
        cover = b.imageUrl;
    else if (b.coverImageUrl && !b.coverImageUrl->isEmpty())
        cover = b.coverImageUrl;
    auto *image = new VenueCoverImage(type, cover);
    image->setObjectName(QStringLiteral("branchDetailCover"));
    l->addWidget(new RatioBox(image, 1.6, page));

    // 2. Information and services.
    auto *card = new AppCard(page, QMargins(14, 14, 14, 14));
    card->setObjectName(QStringLiteral("branchDetailInfoCard"));
    auto *cl = card->contentLayout();
    cl->setSpacing(AppSpacing::m);
    cl->addWidget(iconLine(
        AppIcon::infoOutline,
        new ThemedLabel(QStringLiteral("اطلاعات و وضعیت خدمات"), AppTypography::font(14, 700), roles::onSurface),
        card));
    const QString address = addressLine(b);
    if (!address.isEmpty()) {
        auto *label = new ThemedLabel(address, AppTypography::figures(13), roles::onSurface);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("branchDetailAddress"));
        cl->addWidget(iconLine(AppIcon::locationOn, label, card));
    }
    // Both coordinates must be present. The test is on presence, not value, so a latitude of 0
    // still shows the map.
    if (b.latitude && b.longitude) {
        auto *map = new AppLocationPreviewCard(GeoPoint{*b.latitude, *b.longitude}, ctx_.tiles.urlTemplates,
                                               QStringLiteral("موقعیت روی نقشه"), 140, card);
        map->setObjectName(QStringLiteral("branchDetailMap"));
        // Copied because b refers into branch_, which a later load replaces, while the tap handler
        // runs at some later time.
        const double lat = *b.latitude, lng = *b.longitude;
        connect(map, &AppLocationPreviewCard::tapped, this, [this, lat, lng] {
            // The point picked there is not used: this page only shows it.
            auto run = [](QWidget *host, double la, double lo, GavrelTileLayer tiles) -> QCoro::Task<void> {
                co_await BranchLocationPickerSheet::show(host, la, lo, tiles);
            };
            // The coroutine lambda takes all it needs as parameters and captures nothing.
            // Parameters are copied into the coroutine's frame, whereas captures would die with
            // the lambda when this handler returns, before the picker closes.
            common::spawn(run(this, lat, lng, ctx_.tiles), QStringLiteral("branch map"));
        });
        cl->addWidget(map);
    }
    if (b.phoneNumber && !b.phoneNumber->isEmpty()) {
        auto *phone = new ThemedLabel(*b.phoneNumber, AppTypography::figures(13), roles::onSurface);
        // Qt mirrors AlignRight in a right-to-left widget; with this direction set, the alignment
        // below means the actual right edge.
        phone->setLayoutDirection(Qt::LeftToRight);
        phone->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // U+2066 and U+2069 open and close a left-to-right isolate, which keeps a leading plus and
        // the groups of digits in dialling order within right-to-left text.
        phone->setText(QChar(0x2066) + common::toPersianDigits(*b.phoneNumber) + QChar(0x2069));
        phone->setObjectName(QStringLiteral("branchDetailPhone"));
        cl->addWidget(iconLine(AppIcon::phone, phone, card));
    }
    auto *chips = new QWidget(card);
    auto *chipsLayout = new QGridLayout(chips);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(AppSpacing::s);
    const QList<std::pair<QString, bool>> services{
        {QStringLiteral("سفارش‌گیری آنلاین"), b.isOrderingEnabled},
        {QStringLiteral("ارسال پیک"), b.hasDelivery},
        {QStringLiteral("بیرون‌بر"), b.hasTakeaway},
        {QStringLiteral("سالن"), b.hasDineIn}};
    // Fills two columns row by row: services 0 and 1 go to row 0, 2 and 3 to row 1.
    for (int i = 0; i < services.size(); ++i)
        chipsLayout->addWidget(serviceChip(services[i].first, services[i].second, chips), i / 2, i % 2, Qt::AlignRight);
    cl->addWidget(chips);
    l->addWidget(card);

    // 3. Hours, delivery zones, overrides.
    auto *hours = new QiroGlanceableHubTile(
        AppIcon::clock, QStringLiteral("ساعات کاری و روزهای فعالیت"),
        QStringLiteral("مشاهده و تنظیم زمان‌های سرویس‌دهی شعبه"), nullptr, page);
    hours->setObjectName(QStringLiteral("branchDetailHoursTile"));
    // Reads branch_ at the tap rather than capturing b, a reference that ends with buildInfo().
    connect(hours, &QiroGlanceableHubTile::tapped, this, [this] {
        if (branch_)
            common::spawn(OperatingHoursSheet::showForBranch(this, ctx_, *branch_), QStringLiteral("branch hours"));
    });
    l->addWidget(hours);
    // The chip only reports whether delivery is on; the tile can be tapped either way.
    auto *zoneChip = b.hasDelivery ? new AppStatusChip(QStringLiteral("فعال"), AppStatusChipType::success)
                                   : new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::neutral);
    auto *zones =
        new QiroGlanceableHubTile(AppIcon::map, QStringLiteral("محدوده‌ها و شعبات ارسال"),
                                  QStringLiteral("تعریف مناطق تحت پوشش و هزینه ارسال"), zoneChip, page);
    zones->setObjectName(QStringLiteral("branchDetailZonesTile"));
    connect(zones, &QiroGlanceableHubTile::tapped, this, [this] {
        // The delivery management page, with this branch chosen, on top of the
        // current route; the sheet goes first, or it would stay over the page.
        const QPointer<Router> router = ctx_.router ? ctx_.router() : nullptr;
        // Without a router there is nowhere to go, so the sheet stays open.
        if (!router) return;
        // Built before closeWith(), since branchId_ belongs to the page being closed.
        const QString path =
            QStringLiteral("/delivery-management?branchId=") + branchId_ + QStringLiteral("&tab=zones");
        closeWith(std::nullopt);
        // Captures nothing, for the same reason as the map's coroutine. The router travels as a
        // QPointer and is tested again, so the push does not depend on this page.
        const auto push = [](QPointer<Router> r, QString to) -> QCoro::Task<void> {
            if (r) co_await r->push(to);
        };
        common::spawn(push(router, path), QStringLiteral("branch zones"));
    });
    l->addWidget(zones);
    auto *overrides = new QiroGlanceableHubTile(
        AppIcon::settingsTune, QStringLiteral("تغییرات اختصاصی منو (Overrides)"),
        QStringLiteral("قیمت‌گذاری ویژه یا پنهان‌سازی اقلام در این شعبه"),
        nullptr, page);
    overrides->setObjectName(QStringLiteral("branchDetailOverridesTile"));
    connect(overrides, &QiroGlanceableHubTile::tapped, this,
            [this] { common::spawn(BranchOverridesPage::show(this, ctx_), QStringLiteral("branch overrides")); });
    l->addWidget(overrides);

    // 4. The branch's menus.
    auto *menus = new BranchMenusSheet(ctx_, b, page);
    // Created anew on each render like the rest of the page, so nothing kept inside this widget
    // carries over to the next one.
    l->addWidget(menus);
    return page;
}

} // namespace qiro::app
